// PlatformCore: construction, start-up, messages and the end of a run, and the device's reports. Loads are in
// platform_loads.cpp, the scene (camera, lights, positions) in platform_scene.cpp, draws and present in
// platform_frame.cpp.
#include "platform_core.h"

#include <cstdio>
#include <cstdlib>

#include <point_lights/version.h>

#include "log_words.h"

namespace platform {

void PlatformCore::DeviceReports::begin(const char* api) {
    api_ = api;
    lastFailure_.clear();
    errors_ = 0;
    warnings_ = 0;
}

// A failure that comes back each frame is written once, until another one comes.
void PlatformCore::DeviceReports::failure(const std::string& what) {
    if (what == lastFailure_) return;
    lastFailure_ = what;
    log_->write("Graphics device: " + what);
}

void PlatformCore::DeviceReports::validationMessage(bool error, const char* text) {
    ++(error ? errors_ : warnings_);
    std::fprintf(stderr, "%s validation %s: %s\n", api_, error ? "error" : "warning", text ? text : "");
}

void PlatformCore::DeviceReports::printSummary() const {
    std::fprintf(stderr, "%s validation: %d errors, %d warnings\n", api_, errors_.load(), warnings_.load());
}

PlatformCore::PlatformCore(BackendFactory factory, EnvironmentReader environment)
    : factory_(std::move(factory)), environment_(environment) {}

PlatformCore::~PlatformCore() {
    if (running_) end();
}

int PlatformCore::changeWindowMode(int windowed) {
    if (running_) return -1;  // the mode is chosen once, before the window exists
    windowedRequested_ = windowed != 0;
    return 0;
}

void PlatformCore::resetState() {
    captureBuffer_.clear();
    shaders_.clear();
    models_.clear();
    pipelines_.reset(nullptr);
    currentPairKnown_ = false;
    frame_.presented(false);
    pacer_.reset();
    frameTimes_.reset();
    gpu_.reset();
    // After the device is gone: its teardown is validated too.
    if (validating_) deviceReports_.printSummary();
    validating_ = false;
    os_.reset();
    log_.close();
    diagnostics_ = Diagnostics{};
    vertexShader_ = pixelShader_ = 0;
    ownShaders_ = false;
    framesPresented_ = 0;
    closeReported_ = false;
    shutDownLogged_ = false;
    running_ = false;
    if (factory_.watchStopRequests) factory_.watchStopRequests(false);
}

// Paints the last presented frame again: not a frame of the run (not counted, captured or paced).
void PlatformCore::repaint() {
    if (!running_) return;
    const GpuFrame* last = frame_.replay();
    if (!last) return;
    gpu_->submit(*last);
    gpu_->present(PresentRequest{});
}

// NOTE: called from inside the window system's error path, which cannot go on afterwards: the log says what
// happened and the process ends here, without the shut-down that would talk to the lost display again.
void PlatformCore::onDisplayLost(const std::string& reason) {
    log("Display lost: " + reason + "; ending with exit code " + std::to_string(kExitDisplayLost) + " after " +
        counted(framesPresented_, "frame", "frames") + " presented");
    log_.close();
    std::_Exit(kExitDisplayLost);
}

// NOTE: as above, from inside the window system's error path; but the display is still there, so this is the
// window's end, as when it is destroyed from outside: a normal end of the run, already logged if it was ending.
void PlatformCore::onWindowKilled(const std::string& reason) {
    if (running_ && !shutDownLogged_) {
        if (!closeReported_) log("Window closed: " + reason);
        log(frameTimes_.summary());
        log("Shut down after " + counted(framesPresented_, "frame", "frames") + " presented");
    }
    log_.close();
    std::_Exit(0);
}

int PlatformCore::initialise() {
    if (running_) return -1;
    diagnostics_ = readDiagnostics(environment_, factory_.environmentNames ? factory_.environmentNames()
                                                                           : std::vector<std::string>{});
    const bool headless = diagnostics_.headless;

    os_ = headless ? factory_.headlessOs() : factory_.windowOs();
    std::string reason;
    if (!os_) return refuseStart("this build has no window system; set PLATFORM_HEADLESS=1", true);
    if (!os_->claimInstance(&reason)) return refuseStart(reason, true);
    // A copy running in this folder holds its log, whatever its display: a second one leaves it alone.
    if (!startLog(&reason)) return refuseStart(reason, false);

    WindowRequest request;
    request.width = kDefaultWidth;
    request.height = kDefaultHeight;
    request.windowed = windowedRequested_;
    request.title = kWindowTitle;
    request.displayLost = [this](const std::string& why) { onDisplayLost(why); };
    request.windowKilled = [this](const std::string& why) { onWindowKilled(why); };
    request.repaint = [this] { repaint(); };
    keys_ = KeyState{};
    request.keys = &keys_;
    if (!os_->createWindow(request, &reason)) return refuseStart(reason, true);
    const NativeWindow window = os_->nativeWindow();
    if (!headless && window.window == 0) return refuseStart("the window system gave no window to draw to", true);
    width_ = window.width > 0 ? window.width : kDefaultWidth;
    height_ = window.height > 0 ? window.height : kDefaultHeight;

    GpuStartInfo gpuInfo;
    gpuInfo.window = window;
    gpuInfo.window.width = width_;
    gpuInfo.window.height = height_;
    gpuInfo.headless = headless;
    gpuInfo.vsync = !diagnostics_.noVsync;
    gpuInfo.validation = diagnostics_.validation;
    gpuInfo.swapchainOnly = diagnostics_.swapchainOnly;
    gpuInfo.reporter = &deviceReports_;
    const auto nativeGpu = [&] { return factory_.nativeGpu ? factory_.nativeGpu() : nullptr; };
    bool deviceStarted = startDevice(nativeGpu(), gpuInfo, &reason);
    if (!deviceStarted && gpuInfo.validation) {
        // Validation is a test's request, not a need: a device that starts without it still draws.
        gpuInfo.validation = false;
        std::string retryReason;
        deviceStarted = startDevice(nativeGpu(), gpuInfo, &retryReason);
        if (deviceStarted) {
            const std::string note = "validation unavailable (" + reason + "); drawing without it";
            log("Graphics device: " + note);
            std::fprintf(stderr, "Point Lights: %s\n", note.c_str());
        } else {
            reason = retryReason;
        }
    }
    if (!deviceStarted) {
        log("Graphics device unavailable: " + reason +
            "; falling back to black frames, shader and model loads will fail");
        if (!startDevice(factory_.nullGpu(), gpuInfo, &reason))
            return refuseStart("no fallback device: " + reason, true);
    }

    if (!diagnostics_.captureDir.empty()) {
        if (!createFolders(diagnostics_.captureDir, &reason)) {
            log_.writeOrSay("Diagnostics: ignored PLATFORM_CAPTURE_DIR: cannot create " + diagnostics_.captureDir +
                            ": " + reason);
            diagnostics_.captureDir.clear();
        } else {
            captureBuffer_.assign(static_cast<std::size_t>(width_) * height_ * 4, 0);
        }
    }

    lights_.reset();
    pipelines_.reset(gpu_.get());
    frame_.presented(false);
    pacer_ = std::make_unique<FramePacer>(os_->refreshRateHz());
    resetCamera();
    running_ = true;
    if (factory_.watchStopRequests) factory_.watchStopRequests(true);
    for (const std::string& note : deviceNotes(diagnostics_, gpu_->apiName())) log("Diagnostics: " + note);
    char summary[160];
    std::snprintf(summary, sizeof summary, "Initialised: %dx%d, %.2f Hz, ", width_, height_, os_->refreshRateHz());
    log(summary + gpu_->description());
    return 0;
}

bool PlatformCore::startDevice(std::unique_ptr<GpuDevice> device, const GpuStartInfo& info, std::string* reason) {
    gpu_.reset();
    if (!device) {
        *reason = "none in this build";
        return false;
    }
    deviceReports_.begin(device->apiName());
    gpu_ = std::move(device);
    if (!gpu_->start(info, reason)) {
        gpu_.reset();
        return false;
    }
    validating_ = gpu_->validating();
    return true;
}

bool PlatformCore::startLog(std::string* refused) {
    if (log_.isOpen()) return true;
    std::string reason;
    bool held = false;
    if (!log_.open(kLogFileName, &reason, &held) && held) {
        *refused = std::string("a copy is already running in this folder (it holds ") + kLogFileName + ")";
        return false;
    }
    if (!log_.isOpen())
        std::fprintf(stderr, "Point Lights: cannot create %s; running without a log (%s)\n", kLogFileName,
                     reason.c_str());
    log("Point Lights " POINT_LIGHTS_VERSION);
    log(std::string("Starting: ") +
        (diagnostics_.headless ? "headless (no window)" : windowedRequested_ ? "windowed" : "full screen"));
    for (const std::string& note : diagnostics_.notes) log("Diagnostics: " + note);
    if (factory_.startNotes)
        for (const std::string& note : factory_.startNotes()) log(note);
    return true;
}

// A failed start says why on stderr and in the log, unless the log here is a running copy's.
int PlatformCore::refuseStart(const std::string& reason, bool writeLog) {
    std::fprintf(stderr, "Point Lights: cannot start: %s\n", reason.c_str());
    std::string held;
    if (writeLog && startLog(&held)) log("Initialisation failed: " + reason);
    resetState();
    return -1;
}

int PlatformCore::end() {
    if (!running_) return -1;
    pipelines_.destroyAll();
    models_.forEach([&](Handle handle, ModelObject& model) {
        if (model.onDevice) gpu_->destroyModel(ModelPool::slotOf(handle));
    });
    shaders_.forEach([&](Handle handle, ShaderObject&) { gpu_->destroyShader(ShaderPool::slotOf(handle)); });
    log(frameTimes_.summary());
    log("Shut down after " + counted(framesPresented_, "frame", "frames") + " presented");
    shutDownLogged_ = true;  // the teardown below may still meet a window killed from outside
    resetState();
    return 0;
}

int PlatformCore::processMessage() {
    if (!running_ || closeReported_) return -1;
    const bool open = pumpMessages();
    // Checked after the pump: a request that ended a paused wait is seen in the same call.
    const char* stop = factory_.stopRequested ? factory_.stopRequested() : nullptr;
    if (stop) {
        closeReported_ = true;
        log(std::string("Closing on ") + stop);
        return -1;
    }
    if (!open) {
        closeReported_ = true;
        log("Window closed");
        return -1;
    }
    return 0;
}

int PlatformCore::checkKeyHeld(int keyCode) {
    if (!running_ || !pumpMessages()) return 0;
    return keys_.testHeld(keyCode) ? 1 : 0;
}

// A pump that held the run this long was a pause (the window inactive or minimised), not part of a frame.
bool PlatformCore::pumpMessages() {
    constexpr auto kPause = std::chrono::milliseconds(250);
    const FrameTimes::Clock::time_point before = FrameTimes::Clock::now();
    const bool open = os_->pumpMessages();
    const FrameTimes::Clock::time_point after = FrameTimes::Clock::now();
    if (after - before >= kPause) frameTimes_.paused(after);
    return open;
}

}  // namespace platform
