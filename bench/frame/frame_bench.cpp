// Frame benchmark: the demo's own calls, headless on the system's device (lavapipe here).
//
//   exec to first frame   the parent spawns this program in --first-frame mode five times; the child reports
//                         the monotonic time from just before its spawn to the return of its first Present
//   frame times           2,000 frames after 100 warm-up frames, no vsync: median and 99th percentile
//   main-thread CPU       per frame, on the device (platform plus the driver's recording and submission on
//                         the calling thread) and with a device that does nothing (the platform alone)
//   per draw              main-thread CPU per frame at a 30 x 30 grid of the box (900 draws), on the device and
//                         on the device that does nothing, over the 900: the platform's own cost per draw
//                         (culling, light lists, constants, order) and with the driver's recording
//   allocations           per steady-state frame: operator new (C++ code) and the malloc family (all code)
//   peak RSS              of the device run
// Run through scripts/bench-frame.sh, which sets LP_NUM_THREADS=4, PLATFORM_HEADLESS=1, PLATFORM_NO_VSYNC=1.
// Prints figures; asserts nothing.
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "../../demo/light_rig.h"
#include "alloc_counter.h"
#include "platform/core/platform_core.h"
#include <point_lights/platform.h>

extern char** environ;

namespace {

constexpr int kWarmUpFrames = 100;
constexpr int kMeasuredFrames = 2000;
constexpr int kFirstFrameRuns = 5;
constexpr int kLargeGrid = 30;  // boxes a side, for the cost per draw
constexpr int kLargeGridFrames = 500;
const std::string kDataDir = POINT_LIGHTS_DATA_DIR;

// This clock is shared by all processes of the system, which lets a child subtract a reading its
// parent took.
long long monotonicNs() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1000000000LL + t.tv_nsec;
}

// CPU time of the calling thread alone: time spent blocked, and work done on other threads, stays
// out of it.
long long threadCpuNs() {
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1000000000LL + t.tv_nsec;
}

// Nearest-rank percentile, so the result is a value that was really measured. It sorts its own
// copy and leaves the caller's order alone. values must not be empty, or size() - 1 would wrap.
double percentile(std::vector<double> values, double p) {
    std::sort(values.begin(), values.end());
    // For 2,000 values and p = 0.99 the rank is 1980, index 1979. For five values and p = 0.5,
    // ceil(2.5) = 3 gives index 2, the middle one.
    const std::size_t index = std::min(values.size() - 1, static_cast<std::size_t>(std::ceil(p * values.size())) - 1);
    return values[index];
}

// The demo's start-up, through the platform's operations.
struct DemoHandles {
    Handle vertexShader, pixelShader, model;
};

// Follows the order of calls in demo/main.cpp. A failed start ends the process, so callers can use
// the handles without checking for that.
DemoHandles startDemo() {
    ChangeWindowMode(1);
    if (InitPlatform() < 0) {
        std::fprintf(stderr, "frame_bench: the platform did not start\n");
        std::exit(1);
    }
    DemoHandles h;
    h.vertexShader = LoadVertexShader((kDataDir + "/NormalMesh_PointLight6_PhongVS.vso").c_str());
    h.pixelShader = LoadPixelShader((kDataDir + "/NormalMesh_PointLight6_PhongPS.pso").c_str());
    h.model = LoadModel((kDataDir + "/NormalBox.mqo").c_str());
    // Resets the camera, so it has to stay ahead of the camera call below.
    SetDrawTarget(kBackBuffer);
    UseOwnShaderForModels(1);
    SetVertexShader(h.vertexShader);
    SetPixelShader(h.pixelShader);
    SetCameraPositionAndTarget({800.0f, 400.0f, -800.0f}, {0.0f, 0.0f, 0.0f});
    SetUpLightRig();
    return h;
}

// The demo's frame with a grid x grid of its box, 512 apart and centred on the origin (3: the demo's own).
void demoFrame(Handle model, int grid = 3) {
    ProcessMessage();
    CheckKeyHeld(kKeyEscape);
    ClearDrawTarget();
    UpdateLightRig();
    const float first = -256.0f * static_cast<float>(grid - 1);
    for (int row = 0; row < grid; ++row)
        for (int column = 0; column < grid; ++column) {
            SetModelPosition(model, {first + 512.0f * static_cast<float>(column), 0.0f,
                                     first + 512.0f * static_cast<float>(row)});
            DrawModel(model);
        }
    PresentFrame();
}

// Its standard output is the file the parent opened for it, and the parent reads one number from
// there.
int firstFrameChild() {
    const char* spawned = std::getenv("FRAME_BENCH_SPAWN_NS");
    const DemoHandles h = startDemo();
    demoFrame(h.model);
    // Read before printing and shutdown, so neither is timed. Without the variable nothing is
    // subtracted, and the figure is the raw clock reading.
    const long long elapsed = monotonicNs() - (spawned ? std::atoll(spawned) : 0);
    std::printf("%lld\n", elapsed);
    EndPlatform();
    return 0;
}

// Median in milliseconds, or -1 when a spawn fails or no child reported a figure. self must be a
// path that posix_spawn can open, since it does not search PATH.
double firstFrameMs(const char* self) {
    std::vector<double> runs;
    for (int i = 0; i < kFirstFrameRuns; ++i) {
        // The process id keeps two benchmarks running at once apart. The runs of one benchmark can
        // share the name, as they follow one another and each truncates the file.
        const std::string output = "/tmp/frame_bench_first_" + std::to_string(getpid());
        const std::string spawnVariable = "FRAME_BENCH_SPAWN_NS=" + std::to_string(monotonicNs());
        std::vector<char*> env;
        // Only pointers are gathered here: spawnVariable has to outlive the spawn, and the list
        // must end in null.
        for (char** e = environ; *e; ++e) env.push_back(*e);
        env.push_back(const_cast<char*>(spawnVariable.c_str()));
        env.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // Descriptor 1 is redirected in the child alone; the parent keeps its own standard output
        // for the report.
        posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        char* argv[] = {const_cast<char*>(self), const_cast<char*>("--first-frame"), nullptr};
        pid_t child;
        if (posix_spawn(&child, self, &actions, nullptr, argv, env.data()) != 0) return -1;
        posix_spawn_file_actions_destroy(&actions);
        int status = 0;
        // The child must have exited before its file is read, and before the next run starts to
        // compete with it for the processor.
        waitpid(child, &status, 0);
        if (std::FILE* f = std::fopen(output.c_str(), "r")) {
            long long ns = 0;
            // 85,000,000 ns becomes 85.0 ms. A child that ended without printing leaves no number
            // to scan, and its run is left out of the median.
            if (std::fscanf(f, "%lld", &ns) == 1) runs.push_back(ns / 1e6);
            std::fclose(f);
        }
        std::remove(output.c_str());
    }
    return runs.empty() ? -1 : percentile(runs, 0.5);
}

// A device that accepts everything and draws nothing: what the platform costs without a driver.
class IdleDevice final : public platform::GpuDevice {
public:
    bool start(const platform::GpuStartInfo&, std::string*) override { return true; }
    std::string description() const override { return "idle"; }
    const char* apiName() const override { return "idle"; }
    platform::ShaderFormat shaderFormat() const override { return platform::ShaderFormat::Spirv; }
    bool presentWaitsForDisplay() const override { return false; }
    bool validating() const override { return false; }
    bool createShader(std::uint32_t, platform::ShaderStage, const std::uint8_t*, std::size_t, std::string*) override {
        return true;
    }
    void destroyShader(std::uint32_t) override {}
    bool createModel(std::uint32_t, const platform::GpuModel&, std::string*) override { return true; }
    void destroyModel(std::uint32_t) override {}
    int maxTextureSide() const override { return 16384; }
    bool rasterisesInSoftware() const override { return false; }
    bool createPair(std::uint32_t, std::uint32_t, std::uint32_t, std::string*) override { return true; }
    // As the Vulkan device says of itself.
    std::uint32_t maxInstancesPerDraw() const override { return SHADER_DRAW_INSTANCE_COUNT; }
    void destroyPair(std::uint32_t) override {}
    bool createPipeline(std::uint32_t, const platform::PipelineKey&, std::string*) override { return true; }
    void destroyPipeline(std::uint32_t) override {}
    void submit(const platform::GpuFrame& frame) override {
        for (const platform::FrameDraw& draw : frame.draws) checksum_ += frame.drawConstants[draw.constants].world.m[3][0];
        if (!frame.scenes.empty()) checksum_ += frame.scenes[0].lights[0].position.x;
    }
    bool present(const platform::PresentRequest&) override { return true; }
    float checksum_ = 0;
};

// Main-thread CPU per frame, in microseconds, of `frames` frames of a grid x grid of the box.
double platformOnlyCpuUs(int grid, int frames) {
    platform::BackendFactory factory = platform::systemBackends();
    factory.nativeGpu = [] { return std::unique_ptr<platform::GpuDevice>(new IdleDevice); };
    platform::PlatformCore core(factory, [](const char* name) -> const char* { return std::getenv(name); });
    core.changeWindowMode(1);
    if (core.initialise() < 0) return -1;
    const Handle vs = core.loadShader(platform::ShaderStage::Vertex, (kDataDir + "/NormalMesh_PointLight6_PhongVS.vso").c_str());
    const Handle ps = core.loadShader(platform::ShaderStage::Pixel, (kDataDir + "/NormalMesh_PointLight6_PhongPS.pso").c_str());
    const Handle model = core.loadModel((kDataDir + "/NormalBox.mqo").c_str());
    core.setDrawTarget(kBackBuffer);
    core.useOwnShaderForModels(true);
    core.setShader(platform::ShaderStage::Vertex, vs);
    core.setShader(platform::ShaderStage::Pixel, ps);
    core.setCameraPositionAndTarget({800, 400, -800}, {0, 0, 0});
    core.setLightEnable(core.defaultLight(), 0);
    Handle lights[6];
    for (Handle& light : lights) light = core.createPointLight({0, 0, 0}, 1000, 1.016523f, 0.0101f, 0.002f);
    float phase = 0;
    const float first = -256.0f * static_cast<float>(grid - 1);
    const long long start = threadCpuNs();
    for (int frame = 0; frame < frames; ++frame) {
        core.processMessage();
        core.checkKeyHeld(kKeyEscape);
        core.clearDrawTarget();
        phase += 0.02f;
        for (int i = 0; i < 6; ++i) {
            const float angle = static_cast<float>(i * 1.0471975803375244 + phase);
            core.setLightPosition(lights[i], {700 * std::sin(angle), 400, 700 * std::cos(angle)});
        }
        for (int row = 0; row < grid; ++row)
            for (int column = 0; column < grid; ++column) {
                core.setModelPosition(model, {first + 512.0f * column, 0, first + 512.0f * row});
                core.drawModel(model);
            }
        core.present();
    }
    const double us = (threadCpuNs() - start) / 1e3 / frames;
    core.end();
    return us;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::string(argv[1]) == "--first-frame") return firstFrameChild();

    const double firstFrame = firstFrameMs(argv[0]);
    const double platformCpu = platformOnlyCpuUs(3, kMeasuredFrames);
    const double platformLargeCpu = platformOnlyCpuUs(kLargeGrid, kLargeGridFrames);

    const DemoHandles h = startDemo();
    for (int i = 0; i < kWarmUpFrames; ++i) demoFrame(h.model);
    std::vector<double> frameMs;
    frameMs.reserve(kMeasuredFrames);
    const long long cpuStart = threadCpuNs();
    alloc_counter::counting = true;
    for (int i = 0; i < kMeasuredFrames; ++i) {
        const long long start = monotonicNs();
        demoFrame(h.model);
        frameMs.push_back((monotonicNs() - start) / 1e6);
    }
    alloc_counter::counting = false;
    const double deviceCpuUs = (threadCpuNs() - cpuStart) / 1e3 / kMeasuredFrames;
    const long long largeStart = threadCpuNs();
    for (int i = 0; i < kLargeGridFrames; ++i) demoFrame(h.model, kLargeGrid);
    const double deviceLargeCpuUs = (threadCpuNs() - largeStart) / 1e3 / kLargeGridFrames;
    DeleteShader(h.vertexShader);
    DeleteShader(h.pixelShader);
    DeleteModel(h.model);
    EndPlatform();
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);

    std::printf("Frame benchmark (headless, %d frames after %d warm-up)\n", kMeasuredFrames, kWarmUpFrames);
    std::printf("  exec to first presented frame   %8.1f ms (median of %d runs)\n", firstFrame, kFirstFrameRuns);
    std::printf("  frame time, median               %8.3f ms\n", percentile(frameMs, 0.5));
    std::printf("  frame time, 99th percentile      %8.3f ms\n", percentile(frameMs, 0.99));
    std::printf("  main-thread CPU per frame        %8.1f us (platform and the driver's calls on that thread)\n",
                deviceCpuUs);
    std::printf("  platform CPU per frame, no driver%8.1f us (same frames on a device that does nothing)\n",
                platformCpu);
    const int largeDraws = kLargeGrid * kLargeGrid;
    std::printf("  main-thread CPU per draw, %dx%d  %8.2f us (%d draws a frame, %.1f us a frame)\n", kLargeGrid,
                kLargeGrid, deviceLargeCpuUs / largeDraws, largeDraws, deviceLargeCpuUs);
    std::printf("  platform CPU per draw, %dx%d     %8.2f us (no driver; %.1f us a frame)\n", kLargeGrid, kLargeGrid,
                platformLargeCpu / largeDraws, platformLargeCpu);
    std::printf("  operator new per frame           %8.2f (platform and other C++ code)\n",
                double(alloc_counter::newCalls) / kMeasuredFrames);
    std::printf("  malloc family per frame          %8.2f (everything, the driver included)\n",
                double(alloc_counter::mallocCalls) / kMeasuredFrames);
    std::printf("  peak RSS                         %8.1f MiB\n", usage.ru_maxrss / 1024.0);
    return 0;
}
