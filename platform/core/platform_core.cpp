#include "platform_core.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "geometry/convex_model.h"
#include "geometry/view_volume.h"
#include "model/gpu_model.h"
#include "model/model_checks.h"
#include "file_access.h"
#include "model/model_loader.h"
#include "png_file.h"

namespace platform {
namespace {

// The code is a float because it travels in the fourth component of the light's direction. A value
// outside the three cases gives SHADER_LIGHT_NONE.
float lightTypeCode(LightType type) {
    switch (type) {
        case LightType::Point: return SHADER_LIGHT_POINT;
        case LightType::Spot: return SHADER_LIGHT_SPOT;
        case LightType::Directional: return SHADER_LIGHT_DIRECTIONAL;
    }
    return SHADER_LIGHT_NONE;
}

// Position and direction are moved into view space, so the result is good only for the view it was
// made with: a camera move makes sceneConstants() convert the lights again. Spare fourth
// components carry the type (direction) and the range (attenuation).
shader::ShaderLight toShaderLight(const Light& light, const Matrix& view) {
    shader::ShaderLight out{};
    const Vector p = transformPoint(light.position, view);
    const Vector d = normalize(transformDirection(light.direction, view));
    out.position = {p.x, p.y, p.z, 1.0f};
    out.direction = {d.x, d.y, d.z, lightTypeCode(light.type)};
    out.diffuse = toFloat4(light.diffuse);
    out.specular = toFloat4(light.specular);
    out.ambient = toFloat4(light.ambient);
    out.attenuation = {light.attenuation0, light.attenuation1, light.attenuation2, light.range};
    // The angles are full cone angles in radians, stored as cosines of their halves, which can be
    // compared with a dot product directly. An outer angle of 90 degrees gives cos 45 = 0.707 and
    // an inner one of 60 gives cos 30 = 0.866: the narrower cone has the larger number.
    out.spot = {std::cos(light.outerAngle * 0.5f), std::cos(light.innerAngle * 0.5f), light.falloff, 0.0f};
    return out;
}

// A data file missing from the working folder most often means a start from another folder: the reason names
// the folder looked in, and stderr says so too, since the window shows nothing of it.
std::string notFoundHere(const char* fileName, const std::string& reason) {
    // Other failures, such as a file that is there but malformed, keep their reason unchanged,
    // since the folder would not explain them.
    if (reason != file_reason::kNotFound) return reason;
    const std::string folder = currentFolder();
    std::fprintf(stderr, "Point Lights: %s not found in %s (data files are read from the working folder)\n",
                 fileName, folder.c_str());
    return reason + " in " + folder;
}

// A null name becomes an empty pair of quotes, so the log line can be built before the name is
// checked; adding a null pointer to a std::string is undefined.
std::string quoted(const char* fileName) { return std::string("\"") + (fileName ? fileName : "") + "\""; }

// "1 frame", "2 frames": the log reads as plain English.
std::string counted(long long count, const char* singular, const char* plural) {
    // Only exactly 1 takes the singular: 0 gives "0 frames".
    return std::to_string(count) + " " + (count == 1 ? singular : plural);
}

}  // namespace

// The counts restart for each device tried, so the summary speaks of the last one alone. Only the
// pointer to the name is kept, and printSummary() reads it after the device is destroyed, so the
// text must outlive the device.
void PlatformCore::DeviceReports::begin(const char* api) {
    api_ = api;
    errors_ = 0;
    warnings_ = 0;
}

void PlatformCore::DeviceReports::failure(const std::string& what) { log_->write("Graphics device: " + what); }

void PlatformCore::DeviceReports::validationMessage(bool error, const char* text) {
    // The conditional yields one of the two counters itself, not a copy, and that one is
    // incremented.
    ++(error ? errors_ : warnings_);
    std::fprintf(stderr, "%s validation %s: %s\n", api_, error ? "error" : "warning", text ? text : "");
}

void PlatformCore::DeviceReports::printSummary() const {
    std::fprintf(stderr, "%s validation: %d errors, %d warnings\n", api_, errors_.load(), warnings_.load());
}

// Nothing is opened here: the window, log and device wait for initialise(), which leaves room for
// changeWindowMode() before it.
PlatformCore::PlatformCore(BackendFactory factory, EnvironmentReader environment)
    : factory_(std::move(factory)), environment_(environment) {}

// After end() or a refused start running_ is false, so nothing is torn down twice.
PlatformCore::~PlatformCore() {
    if (running_) end();
}

// resetState() leaves the choice alone, so it also holds for a later start in the same process.
int PlatformCore::changeWindowMode(int windowed) {
    if (running_) return -1;  // the mode is chosen once, before the window exists
    windowedRequested_ = windowed != 0;
    return 0;
}

// Shared by end() and refuseStart(), so it must work from any half-started state: the device,
// window system or pacer may not exist yet, and resetting an empty pointer does nothing.
void PlatformCore::resetState() {
    captureBuffer_.clear();
    shaders_.clear();
    models_.clear();
    // Detaches the table from the device before the device goes. end() has already destroyed the
    // pipelines through destroyAll(), and a refused start never drew, so it has none.
    pipelines_.reset(nullptr);
    currentPairKnown_ = false;
    frame_.presented(false);
    pacer_.reset();
    // The device goes while the window it was started on still exists; os_ is released further
    // down.
    gpu_.reset();
    // After the device is gone: its teardown is validated too.
    if (validating_) deviceReports_.printSummary();
    // Cleared so that a later start refused before it has a device does not print the old counts
    // again.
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
    // A refused start comes here without having turned the watch on, so the hook must accept an
    // "off" with no "on" before it.
    if (factory_.watchStopRequests) factory_.watchStopRequests(false);
}

// Paints the last presented frame again: not a frame of the run (not counted, captured or paced).
void PlatformCore::repaint() {
    // The window gets this callback when it is created, before there is a device. running_ turns
    // true only once gpu_ has started, so this test also guards the pointer.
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
    // std::_Exit runs no destructors and need not flush open files, so the log is closed by hand
    // first.
    log_.close();
    std::_Exit(kExitDisplayLost);
}

// NOTE: as above, from inside the window system's error path; but the display is still there, so this is the
// window's end, as when it is destroyed from outside: a normal end of the run, already logged if it was ending.
void PlatformCore::onWindowKilled(const std::string& reason) {
    // The two flags keep lines from being logged twice. If processMessage() or the frame limit
    // already gave the reason for closing, only the shut-down line is added; if end() is already
    // tearing down, neither is written.
    if (running_ && !shutDownLogged_) {
        if (!closeReported_) log("Window closed: " + reason);
        log("Shut down after " + counted(framesPresented_, "frame", "frames") + " presented");
    }
    log_.close();
    std::_Exit(0);
}

// Goes through instance claim, log, window and device in that order, and a step that cannot be
// done without returns through refuseStart(), which undoes the earlier ones. A missing graphics
// device alone does not stop the start, as the null device takes over.
int PlatformCore::initialise() {
    if (running_) return -1;
    // Read afresh at each start, because resetState() clears the settings. The hook that lists the
    // variable names is optional; without it the list is empty.
    diagnostics_ = readDiagnostics(environment_, factory_.environmentNames ? factory_.environmentNames()
                                                                           : std::vector<std::string>{});
    const bool headless = diagnostics_.headless;

    os_ = headless ? factory_.headlessOs() : factory_.windowOs();
    std::string reason;
    // The log is not open yet at this point; passing true lets refuseStart() open it, so that the
    // reason is written there too.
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
    // Cleared before the window exists, so no key stays held from an earlier run. The window
    // receives a pointer to this member, which must stay valid as long as os_ does.
    keys_ = KeyState{};
    request.keys = &keys_;
    if (!os_->createWindow(request, &reason)) return refuseStart(reason, true);
    const NativeWindow window = os_->nativeWindow();
    // A size of zero or less falls back to the default. These two values then stay fixed for the
    // run and size the device, the camera, the screen rectangles and the capture buffer.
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
    // Creates a new device at each call, because startDevice() destroys one that failed to start
    // and a retry needs another. A build without one gives null, which startDevice() turns into a
    // reason.
    const auto nativeGpu = [&] { return factory_.nativeGpu ? factory_.nativeGpu() : nullptr; };
    bool deviceStarted = startDevice(nativeGpu(), gpuInfo, &reason);
    if (!deviceStarted && gpuInfo.validation) {
        // Validation is a test's request, not a need: a device that starts without it still draws.
        gpuInfo.validation = false;
        // Kept apart from the first reason: if the retry works, the note must say why validation
        // failed, not why the retry did.
        std::string retryReason;
        deviceStarted = startDevice(nativeGpu(), gpuInfo, &retryReason);
        if (deviceStarted) {
            const std::string note = "validation unavailable (" + reason + "); drawing without it";
            log("Graphics device: " + note);
            std::fprintf(stderr, "Point Lights: %s\n", note.c_str());
        } else {
            // With both attempts failed, the second reason counts, since it shows what stops the
            // device even without validation.
            reason = retryReason;
        }
    }
    // The run goes on with a device that draws nothing, so the window and the caller's message
    // loop still work. Only when that device fails as well is the start refused.
    if (!deviceStarted) {
        log("Graphics device unavailable: " + reason +
            "; falling back to black frames, shader and model loads will fail");
        if (!startDevice(factory_.nullGpu(), gpuInfo, &reason))
            return refuseStart("no fallback device: " + reason, true);
    }

    if (!diagnostics_.captureDir.empty()) {
        // A folder that cannot be made costs the captures, not the run: the setting is dropped
        // with a note and the start continues.
        if (!createFolders(diagnostics_.captureDir, &reason)) {
            log_.writeOrSay("Diagnostics: ignored PLATFORM_CAPTURE_DIR: cannot create " + diagnostics_.captureDir +
                            ": " + reason);
            diagnostics_.captureDir.clear();
        } else {
            // Four bytes per pixel, RGBA. The cast comes first so that the whole product is
            // computed in size_t: 1280 x 720 needs 3,686,400 bytes. One buffer serves every
            // capture, as the size does not change during a run.
            captureBuffer_.assign(static_cast<std::size_t>(width_) * height_ * 4, 0);
        }
    }

    lights_.reset();
    pipelines_.reset(gpu_.get());
    frame_.presented(false);
    pacer_ = std::make_unique<FramePacer>(os_->refreshRateHz());
    resetCamera();
    // Set only now that the device, pacer, lights and camera are ready: from here on the public
    // operations and repaint() stop turning calls away and use them without further checks.
    running_ = true;
    if (factory_.watchStopRequests) factory_.watchStopRequests(true);
    // These notes depend on the device's API name, so they cannot be written with the others in
    // startLog().
    for (const std::string& note : deviceNotes(diagnostics_, gpu_->apiName())) log("Diagnostics: " + note);
    char summary[160];
    std::snprintf(summary, sizeof summary, "Initialised: %dx%d, %.2f Hz, ", width_, height_, os_->refreshRateHz());
    log(summary + gpu_->description());
    return 0;
}

// Takes ownership of the device and makes it the current one. On failure gpu_ is left empty and
// *reason is set, so the caller can try another device.
bool PlatformCore::startDevice(std::unique_ptr<GpuDevice> device, const GpuStartInfo& info, std::string* reason) {
    gpu_.reset();
    if (!device) {
        *reason = "none in this build";
        return false;
    }
    // Done before start(), so that messages sent while the device starts are counted as well.
    deviceReports_.begin(device->apiName());
    gpu_ = std::move(device);
    if (!gpu_->start(info, reason)) {
        gpu_.reset();
        return false;
    }
    // Taken from the device rather than from the request, and kept in a member because
    // resetState() needs it after gpu_ is gone.
    validating_ = gpu_->validating();
    return true;
}

// False means one thing only: another copy holds the log in this folder. Any other failure to open
// it is reported on stderr and still returns true, so the run goes on without a log.
bool PlatformCore::startLog(std::string* refused) {
    // refuseStart() may call this after initialise() has; the early return keeps the starting
    // lines from being written twice.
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
    log(std::string("Starting: ") +
        (diagnostics_.headless ? "headless (no window)" : windowedRequested_ ? "windowed" : "full screen"));
    for (const std::string& note : diagnostics_.notes) log("Diagnostics: " + note);
    return true;
}

// A failed start says why on stderr and in the log, unless the log here is a running copy's.
int PlatformCore::refuseStart(const std::string& reason, bool writeLog) {
    std::fprintf(stderr, "Point Lights: cannot start: %s\n", reason.c_str());
    std::string held;
    // startLog() opens the log if the start failed before that step, and simply returns true if it
    // is already open. A refusal here is dropped, because the first reason is already on stderr.
    // This must come before resetState(), which closes the log.
    if (writeLog && startLog(&held)) log("Initialisation failed: " + reason);
    resetState();
    return -1;
}

// Releases the device objects while gpu_ still exists: pipelines first, since they were made from
// the shaders, then models and shaders by their pool slots. Draws still waiting in frame_ are not
// submitted.
int PlatformCore::end() {
    if (!running_) return -1;
    pipelines_.destroyAll();
    models_.forEach([&](Handle handle, ModelObject&) { gpu_->destroyModel(ModelPool::slotOf(handle)); });
    shaders_.forEach([&](Handle handle, ShaderObject&) { gpu_->destroyShader(ShaderPool::slotOf(handle)); });
    // Written before resetState(), which sets the count to zero and closes the log.
    log("Shut down after " + counted(framesPresented_, "frame", "frames") + " presented");
    shutDownLogged_ = true;  // the teardown below may still meet a window killed from outside
    resetState();
    return 0;
}

// Once a close has been reported, by this method or by the frame limit in present(), each later
// call returns -1 at once, so the reason is logged a single time.
int PlatformCore::processMessage() {
    if (!running_ || closeReported_) return -1;
    const bool open = os_->pumpMessages();
    // Checked after the pump: a request that ended a paused wait is seen in the same call.
    const char* stop = factory_.stopRequested ? factory_.stopRequested() : nullptr;
    // Tested before the window's own state: if both end in the same call, the log names the stop
    // request.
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
    // Pumping first brings keys_ up to date, so a loop that only polls keys still sees changes. A
    // closed window reads as "not held"; reporting the close is left to processMessage().
    if (!running_ || !os_->pumpMessages()) return 0;
    return keys_.testHeld(keyCode) ? 1 : 0;
}

// The file is read and checked before a handle is taken, and the handle is taken before the device
// is asked, because the device stores the shader at the handle's slot. Each failure logs its
// reason and returns kInvalidHandle.
Handle PlatformCore::loadShader(ShaderStage stage, const char* fileName) {
    if (!running_) return kInvalidHandle;
    const std::string what = std::string("Load ") + shaderStageName(stage) + " shader " + quoted(fileName);
    std::vector<std::uint8_t> bytes;
    std::string reason;
    if (!fileName) reason = "no file name";
    // The order matters: the null test shields readWholeFile(), and the blob is checked only when
    // the read succeeded. The first test that fails leaves its text in reason.
    if (!fileName || !readWholeFile(fileName, kMaxShaderFileBytes, &bytes, &reason) ||
        !checkShaderBlob(gpu_->shaderFormat(), stage, bytes.data(), bytes.size(), &reason)) {
        log(what + " failed: " + (fileName ? notFoundHere(fileName, reason) : reason));
        return kInvalidHandle;
    }
    const Handle handle = shaders_.add(ShaderObject{stage});
    if (handle == kInvalidHandle) {
        log(what + " failed: too many shaders");
        return kInvalidHandle;
    }
    if (!gpu_->createShader(ShaderPool::slotOf(handle), stage, bytes.data(), bytes.size(), &reason)) {
        // Gives the handle back, or each shader the device refuses would use up a place in the
        // pool.
        shaders_.remove(handle);
        log(what + " failed: " + reason);
        return kInvalidHandle;
    }
    log(what + ": " + std::to_string(bytes.size()) + " bytes");
    return handle;
}

int PlatformCore::deleteShader(Handle shader) {
    if (!running_) return -1;
    if (!shaders_.get(shader)) return -1;
    // Draws recorded with it reach the target before it goes.
    submitFramePart();
    // The pipelines made from the shader go before the shader itself.
    pipelines_.forgetShader(ShaderPool::slotOf(shader));
    gpu_->destroyShader(ShaderPool::slotOf(shader));
    frame_.forget();
    // The remembered pair may be one that forgetShader() has just destroyed, so the next draw must
    // look it up again.
    currentPairKnown_ = false;
    // Deleting a shader in use unsets it: drawModel() then draws nothing until another is chosen.
    if (vertexShader_ == shader) vertexShader_ = 0;
    if (pixelShader_ == shader) pixelShader_ = 0;
    shaders_.remove(shader);
    return 0;
}

int PlatformCore::setShader(ShaderStage stage, Handle shader) {
    if (!running_) return -1;
    Handle& current = stage == ShaderStage::Vertex ? vertexShader_ : pixelShader_;
    // Zero or a negative handle unsets the stage and counts as success, unlike an unknown handle,
    // which gives -1.
    if (shader < 1) {
        current = 0;
        currentPairKnown_ = false;
        return 0;
    }
    const ShaderObject* object = shaders_.get(shader);
    // A live shader of the other stage is refused as well, and the current one stays in place.
    if (!object || object->stage != stage) return -1;
    // Setting the same shader again keeps the remembered pair, so a caller may set its shaders
    // before every draw without causing a new lookup.
    if (current != shader) currentPairKnown_ = false;
    current = shader;
    return 0;
}

// While this is off, drawModel() succeeds without drawing. It is ignored outside a run, and
// resetState() turns it off again.
void PlatformCore::useOwnShaderForModels(bool on) {
    // The frame's draws keep the shaders they were recorded with, so nothing is pending at a switch.
    if (running_) ownShaders_ = on;
}

Handle PlatformCore::loadModel(const char* fileName) {
    if (!running_) return kInvalidHandle;
    const std::string what = "Load model " + quoted(fileName);
    // Tested before the file is touched, so a run on the fallback device does not spend time
    // reading models it cannot hold.
    if (gpu_->shaderFormat() == ShaderFormat::None) {
        log(what + " failed: no graphics device");
        return kInvalidHandle;
    }
    // Textures make a load's time hard to foretell: a line first, so that a slow start shows what it waits on.
    if (fileName) log("Loading model " + quoted(fileName));
    ModelData data;
    std::string reason;
    std::vector<std::string> warnings;
    const bool loaded = fileName && loadModelFile(fileName, &data, &reason, &warnings);
    // Logged before the result is looked at, so the warnings of a load that failed are kept too.
    for (const std::string& warning : warnings) log(what + ": warning: " + warning);
    if (!loaded) {
        log(what + " failed: " + (fileName ? notFoundHere(fileName, reason) : std::string("no file name")));
        return kInvalidHandle;
    }
    if (!checkModelData(data, &reason)) {
        log(what + " failed: " + reason);
        return kInvalidHandle;
    }
    // The loader's warnings are already in the log; without this they would be written a second
    // time below.
    warnings.clear();
    // The limit belongs to the device, so it is applied here, before buildGpuModel() works from
    // the data.
    untextureOversized(&data, gpu_->maxTextureSide(), &warnings);
    for (const std::string& warning : warnings) log(what + ": warning: " + warning);
    const Handle handle = models_.add(ModelObject{});
    if (handle == kInvalidHandle) {
        log(what + " failed: too many models");
        return kInvalidHandle;
    }
    const GpuModel prepared = buildGpuModel(data);
    if (!gpu_->createModel(ModelPool::slotOf(handle), prepared, &reason)) {
        // As with shaders, a model the device refuses must not keep its place in the pool.
        models_.remove(handle);
        log(what + " failed: " + reason);
        return kInvalidHandle;
    }
    ModelObject& object = *models_.get(handle);
    // The per-mesh lists all end up with one entry for each prepared mesh, in the same order.
    // drawModel() and fillDrawConstants() use a single index for all of them and for the mesh on
    // the device.
    object.drawConstants.resize(prepared.meshes.size());
    object.skipped.resize(prepared.meshes.size());
    object.rects.resize(prepared.meshes.size(), kAnywhere);
    // Worked out once at load; drawModel() uses it to mark the draws of one call as not covering
    // each other.
    object.meshesApart = facesNeverOverlap(prepared);
    for (const GpuMesh& mesh : prepared.meshes) {
        const MeshMaterial& material = mesh.material;
        // reach grows by one entry per pass, so its size is the index of the current mesh: with
        // two meshes done it is 2, and the third writes drawConstants[2]. The push_back below must
        // therefore stay after this line.
        shader::DrawConstants& constants = object.drawConstants[object.reach.size()];
        constants.materialDiffuse = material.diffuse;
        constants.materialAmbient = material.ambient;
        constants.materialSpecular = material.specular;
        constants.materialEmissive = material.emissive;
        constants.materialParams = material.params;
        object.reach.push_back(meshReach(prepared, mesh));
        object.state.push_back(MeshState{mesh.cull == CullMode::Back, mesh.textured});
    }
    log(what + ": " + counted(data.vertexCount(), "vertex", "vertices") + ", " +
        counted(data.triangleCount(), "triangle", "triangles") + ", " +
        counted(static_cast<long long>(data.materials.size()), "material", "materials") + ", " +
        counted(static_cast<long long>(data.textures.size()), "texture", "textures"));
    // An empty model is not a failure: the handle is valid and can be drawn and deleted like
    // others.
    if (data.vertexCount() == 0) log(what + ": warning: the model is empty: it has no vertices and draws nothing");
    return handle;
}

int PlatformCore::deleteModel(Handle model) {
    if (!running_) return -1;
    if (!models_.get(model)) return -1;
    // Draws recorded with it reach the target before it goes.
    submitFramePart();
    // Pipelines are left alone here, since they belong to shader pairs and not to models.
    gpu_->destroyModel(ModelPool::slotOf(model));
    frame_.forget();
    models_.remove(model);
    return 0;
}

int PlatformCore::setModelPosition(Handle model, Vector position) {
    if (!running_) return -1;
    ModelObject* object = models_.get(model);
    if (!object) return -1;
    // Only stored: the next drawModel() turns it into the world matrix.
    object->position = position;
    return 0;
}

const shader::SceneConstants& PlatformCore::sceneConstants() {
    // Nothing is rebuilt while both versions match, so many models drawn with one camera and one
    // set of lights share the same constants.
    if (sceneCameraVersion_ == cameraVersion_ && sceneLightsVersion_ == lights_.version()) return scene_;
    scene_.view = view_;
    scene_.projection = projection_;
    const PlacedLights placed = lights_.placeLights();
    // Places past the count are zeroed, or a light that was switched off would stay in the
    // constants. With 2 lights placed, entries 0 and 1 are converted and the rest are cleared.
    for (int place = 0; place < kMaxPlacedLights; ++place)
        scene_.lights[place] = place < placed.count ? toShaderLight(*placed.lights[place], view_) : shader::ShaderLight{};
    sceneCameraVersion_ = cameraVersion_;
    sceneLightsVersion_ = lights_.version();
    // The new number tells frame_ that later draws use other constants than those recorded before.
    ++sceneVersion_;
    return scene_;
}

// What changes per draw in every mesh's draw constants (world, light list) and whether the mesh is culled
// whole, from the current state: sceneConstants() first.
void PlatformCore::fillDrawConstants(ModelObject* model) {
    const Matrix world = translationMatrix(model->position);
    const Matrix worldView = multiply(world, view_);
    const Matrix toClip = multiply(worldView, projection_);
    Vector eye;
    const bool eyeKnown = eyeInModelSpace(worldView, &eye);
    for (std::size_t i = 0; i < model->drawConstants.size(); ++i) {
        const MeshReach& reach = model->reach[i];
        shader::DrawConstants& constants = model->drawConstants[i];
        constants.world = world;
        // A part that faces away from the eye or lies wholly outside the view draws nothing.
        model->skipped[i] =
            (eyeKnown && facesAwayFromEye(reach.plane, eye)) || outsideViewVolume(reach.bounds, toClip);
        if (model->skipped[i]) {
            storeDrawLights(noDrawLights(), &constants);  // culled whole: no light is evaluated
            continue;
        }
        model->rects[i] = screenRectOf(reach.bounds, toClip, width_, height_);
        storeDrawLights(chooseDrawLights(scene_.lights, transformBox(reach.bounds, worldView),
                                         transformCone(reach.normals, worldView), reach.material),
                        &constants);
    }
}

// The pipeline table gives a pair's failure once, for the pair or for one of its pipelines.
void PlatformCore::logPairFailure(const std::string& failure) {
    if (!failure.empty()) log("Graphics device: the shader pair cannot draw: " + failure + "; its draws are skipped");
}

// The pair of the current shaders, made the first time they draw together; its failure logged once.
std::uint32_t PlatformCore::currentPair() {
    // A pair that cannot draw is remembered as well, as kNone, so a broken pair is not looked up
    // again at every draw.
    if (currentPairKnown_) return currentPair_;
    std::string failure;
    // Both handles must be set before their slots mean anything; drawModel() checks that first.
    currentPair_ = pipelines_.pairFor(ShaderPool::slotOf(vertexShader_), ShaderPool::slotOf(pixelShader_), &failure);
    currentPairKnown_ = true;
    logPairFailure(failure);
    return currentPair_;
}

// Hands the device what is recorded of the frame so far, so that it reaches the target before an object it
// names goes, or before more is recorded than a part holds.
void PlatformCore::submitFramePart() {
    // With no draws recorded, nothing waiting can name the object about to go.
    if (!frame_.hasDraws()) return;
    gpu_->submit(frame_.takePart());
    frame_.partTaken();
}

int PlatformCore::drawModel(Handle model) {
    if (!running_) return -1;
    ModelObject* object = models_.get(model);
    if (!object) return -1;
    // Without a shader pair there is nothing to draw with: the platform has no built-in model shaders.
    if (!ownShaders_ || vertexShader_ == 0 || pixelShader_ == 0) return 0;
    const std::uint32_t pair = currentPair();
    if (pair == PipelineTable::kNone) return 0;
    const shader::SceneConstants& scene = sceneConstants();
    fillDrawConstants(object);
    std::size_t parts = 0;
    for (const std::uint8_t skipped : object->skipped) parts += !skipped;
    if (parts == 0) return 0;
    if (!frame_.fits(parts, sceneVersion_)) submitFramePart();
    frame_.useScene(scene, sceneVersion_);
    std::uint32_t apart = 0;
    if (object->meshesApart) {
        if (++apartSerial_ == 0) ++apartSerial_;  // 0 names no model
        apart = apartSerial_;
    }
    const std::uint32_t modelSlot = ModelPool::slotOf(model);
    const std::uint32_t instancesPerDraw = pipelines_.instancesPerDraw(pair);
    for (std::size_t i = 0; i < object->drawConstants.size(); ++i) {
        if (object->skipped[i]) continue;
        const shader::DrawConstants& constants = object->drawConstants[i];
        std::string failure;
        const std::uint32_t pipeline = pipelines_.pipelineFor(pair, object->state[i].cullBackFaces,
                                                              object->state[i].textured,
                                                              constants.drawLightCounts, &failure);
        logPairFailure(failure);
        if (pipeline == PipelineTable::kNone) continue;
        frame_.draw(pipeline, modelSlot, static_cast<std::uint32_t>(i), constants, object->rects[i], apart,
                    instancesPerDraw);
    }
    return 0;
}

// Needs width_ and height_, as the defaults depend on the window's size. Raising the version makes
// the next draw rebuild the scene constants.
void PlatformCore::resetCamera() {
    const CameraDefaults defaults = cameraDefaultsFor(width_, height_);
    view_ = lookAtLeftHanded(defaults.eye, defaults.target, {0, 1, 0});
    projection_ = perspectiveLeftHanded(defaults.xScale, defaults.yScale, defaults.nearPlane, defaults.farPlane);
    ++cameraVersion_;
}

// The back buffer is the only target accepted. Choosing it also puts the default camera back, so a
// caller must set its own camera after this call, not before.
int PlatformCore::setDrawTarget(int target) {
    if (!running_ || target != kBackBuffer) return -1;
    resetCamera();
    return 0;
}

int PlatformCore::setCameraPositionAndTarget(Vector position, Vector target) {
    if (!running_) return -1;
    // Up is fixed to +Y, and the projection is left as resetCamera() made it.
    view_ = lookAtLeftHanded(position, target, {0, 1, 0});
    ++cameraVersion_;
    return 0;
}

int PlatformCore::clearDrawTarget() {
    if (!running_) return -1;
    const float black[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    // Only recorded in frame_; the device sees it when a part is submitted.
    frame_.clear(black, 1.0f);
    return 0;
}

void PlatformCore::captureFrame(long long frame) {
    char name[32];
    // Padding to six digits makes names sort in frame order: frame 12 becomes frame-000012.png.
    // The longest positive number has 19 digits, which makes 30 characters with the terminator and
    // fits the buffer.
    std::snprintf(name, sizeof name, "frame-%06lld.png", frame);
    // UTF-8 throughout: a path's own string() would be in the ANSI code page on Windows.
    const std::string& dir = diagnostics_.captureDir;
    // back() requires a non-empty folder name. A separator is added only where none is present:
    // "out" and "out/" both lead to out/frame-000012.png.
    const std::string path = dir + (dir.back() == '/' || dir.back() == '\\' ? "" : "/") + name;
    std::string reason;
    if (writePngFile(path, width_, height_, captureBuffer_.data(), &reason)) log("Captured " + path);
    else log_.writeOrSay("Capture failed: " + reason);
}

int PlatformCore::present() {
    if (!running_) return -1;
    // Frames are numbered from 1, and the number is kept only if the frame is shown; otherwise the
    // next attempt uses it again.
    const long long frame = framesPresented_ + 1;
    const bool capture = diagnostics_.wantsCapture(frame);
    // Submitted without the hasDraws() test of submitFramePart(), so a frame that holds nothing
    // but a clear goes out as well.
    gpu_->submit(frame_.takePart());
    PresentRequest request;
    request.captureRgba = capture ? captureBuffer_.data() : nullptr;
    // Unpaced frames may reach the window a frame late: the device goes on with the next one meanwhile.
    request.late = diagnostics_.noVsync;
    const bool shown = gpu_->present(request);
    frame_.presented(shown);
    // Called even when the frame was not shown, so a failed present does not hold back the making
    // of further pipelines.
    pipelines_.frameDone();
    if (shown) {
        framesPresented_ = frame;
        // Written only for a frame that was shown, from the buffer the device was given in the
        // request.
        if (capture) captureFrame(frame);
    }
    // The pacer is told whether the present itself waits for the display. Runs without vsync skip
    // pacing altogether.
    if (!diagnostics_.noVsync) pacer_->afterPresent(gpu_->presentWaitsForDisplay());
    // Zero means no limit. With a limit of 3, the third shown frame sets the flag and still
    // returns 0; the next processMessage() returns -1 and so ends the caller's loop.
    if (diagnostics_.maxFrames > 0 && framesPresented_ >= diagnostics_.maxFrames && !closeReported_) {
        closeReported_ = true;
        log("Closing after " + counted(framesPresented_, "frame", "frames") + " (PLATFORM_MAX_FRAMES)");
    }
    return shown ? 0 : -1;
}

Handle PlatformCore::defaultLight() const { return running_ ? lights_.defaultLight() : kInvalidHandle; }

// Any non-zero value switches the light on.
int PlatformCore::setLightEnable(Handle light, int enable) {
    return running_ ? lights_.setEnabled(light, enable != 0) : -1;
}

Handle PlatformCore::createPointLight(Vector position, float range, float attenuation0, float attenuation1,
                                      float attenuation2) {
    if (!running_) return kInvalidHandle;
    return lights_.createPoint(position, range, attenuation0, attenuation1, attenuation2);
}

// Changes only the stored light. sceneConstants() picks it up at the next draw through
// lights_.version(), so a change that did not raise that version would go unseen.
int PlatformCore::setLightDiffuseColor(Handle light, Color color) {
    return running_ ? lights_.setDiffuse(light, color) : -1;
}

int PlatformCore::setLightAmbientColor(Handle light, Color color) {
    return running_ ? lights_.setAmbient(light, color) : -1;
}

// The position is in world space; toShaderLight() applies the camera's view later.
int PlatformCore::setLightPosition(Handle light, Vector position) {
    return running_ ? lights_.setPosition(light, position) : -1;
}

}  // namespace platform
