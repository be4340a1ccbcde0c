// The platform's state and rules, behind the operations of platform.h.
//
// Everything that is not an API call lives here, written once for every backend: argument checks, handle
// lookup, defaults, light placement, matrices, the log, captures and pacing. The backends are made through a
// BackendFactory so that tests can put their own in. One class, its definitions in a file per job:
// platform_core.cpp (start-up, messages, the end of a run), platform_loads.cpp (shaders and models),
// platform_scene.cpp (camera, lights, positions) and platform_frame.cpp (draws, clear, present).
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <point_lights/platform.h>
#include "diagnostics.h"
#include "lights/draw_lights.h"
#include "frame/frame_pacer.h"
#include "frame/frame_recorder.h"
#include "frame/frame_times.h"
#include "gpu_device.h"
#include "handle_pool.h"
#include "lights/light_table.h"
#include "log_file.h"
#include "geometry/mesh_summary.h"
#include "os_backend.h"
#include "frame/pipeline_table.h"
#include "shader/compile_budget.h"
#include "geometry/transform.h"

namespace platform {

struct BackendFactory {
    std::function<std::unique_ptr<OsBackend>()> windowOs;
    std::function<std::unique_ptr<OsBackend>()> headlessOs;
    std::function<std::unique_ptr<GpuDevice>()> nativeGpu;
    std::function<std::unique_ptr<GpuDevice>()> nullGpu;
    // Requests from outside to end the run (see os_backend.h); empty: none are watched.
    std::function<void(bool watch)> watchStopRequests;
    std::function<const char*()> stopRequested;
    // The names of the environment's variables, for noting misspelt diagnostic ones; empty: none are looked at.
    std::function<std::vector<std::string>()> environmentNames;
    // The system's turn between frames (see os_backend.h); empty: none, the pacer alone paces.
    std::function<bool(long long framesPresented, bool waitForDisplay)> yieldBetweenFrames;
    // What the system found before the start, for the log (see os_backend.h); empty: nothing.
    std::function<std::vector<std::string>()> startNotes;
};

// The backends this build was made with.
BackendFactory systemBackends();

constexpr const char* kLogFileName = "Log.txt";
constexpr const char* kWindowTitle = "Point Lights";
constexpr int kDefaultWidth = 640;
constexpr int kDefaultHeight = 480;
// The exit code of a run whose display went away under it: neither 0 (a normal end) nor -1 (no start).
constexpr int kExitDisplayLost = 3;

class PlatformCore {
public:
    PlatformCore(BackendFactory factory, EnvironmentReader environment);
    ~PlatformCore();

    int changeWindowMode(int windowed);
    int initialise();
    int end();
    bool isRunning() const { return running_; }

    int processMessage();
    int checkKeyHeld(int keyCode);

    Handle loadShader(ShaderStage stage, const char* fileName);
    int deleteShader(Handle shader);
    int setShader(ShaderStage stage, Handle shader);
    void useOwnShaderForModels(bool on);

    Handle loadModel(const char* fileName);
    int deleteModel(Handle model);
    int setModelPosition(Handle model, Vector position);
    int drawModel(Handle model);

    int setDrawTarget(int target);
    int setCameraPositionAndTarget(Vector position, Vector target);
    int clearDrawTarget();
    int present();

    Handle defaultLight() const;
    int setLightEnable(Handle light, int enable);
    Handle createPointLight(Vector position, float range, float attenuation0, float attenuation1,
                            float attenuation2);
    int setLightDiffuseColor(Handle light, Color color);
    int setLightAmbientColor(Handle light, Color color);
    int setLightPosition(Handle light, Vector position);

    // The state a draw would use now (tests read it too).
    const Matrix& viewMatrix() const { return view_; }
    const Matrix& projectionMatrix() const { return projection_; }
    const shader::SceneConstants& sceneConstants();

private:
    struct ShaderObject {
        ShaderStage stage = ShaderStage::Vertex;
        ShaderInterface interface;  // what pairs and pipelines are decided from
    };
    struct MeshState {
        bool cullBackFaces;
        bool textured;
    };
    struct ModelObject {
        Vector position{0, 0, 0};
        std::vector<MeshSummary> summaries;  // per mesh, as the device got the meshes
        std::vector<MeshState> state;   // per mesh: what its pipeline is made for
        // Per mesh, for each draw: the material set at load, the rest for each draw.
        std::vector<shader::DrawConstants> drawConstants;
        std::vector<std::uint8_t> skipped;
        std::vector<ScreenRect> rects;
        bool meshesApart = false;
        bool onDevice = false;  // false: no meshes, so nothing was made on the device
    };
    using ShaderPool = HandlePool<ShaderObject, HandleKind::Shader>;
    using ModelPool = HandlePool<ModelObject, HandleKind::Model>;

    // What the device reports outside its calls: failures to the log, validation messages to stderr.
    class DeviceReports final : public GpuReporter {
    public:
        explicit DeviceReports(LogFile* log) : log_(log) {}
        void begin(const char* api);
        void failure(const std::string& what) override;
        void validationMessage(bool error, const char* text) override;
        void printSummary() const;

    private:
        LogFile* log_;
        const char* api_ = "";
        std::string lastFailure_;
        std::atomic<int> errors_{0};
        std::atomic<int> warnings_{0};
    };

    void log(const std::string& line) { log_.write(line); }
    void resetState();
    void onDisplayLost(const std::string& reason);
    void onWindowKilled(const std::string& reason);
    void repaint();
    bool startLog(std::string* refused);
    int refuseStart(const std::string& reason, bool writeLog);
    void resetCamera();
    bool startDevice(std::unique_ptr<GpuDevice> device, const GpuStartInfo& info, std::string* reason);
    void fillDrawConstants(ModelObject* model);
    std::uint32_t currentPair();
    void logPairFailure(const std::string& failure);
    void submitFramePart();
    void captureFrame(long long frame);
    bool pumpMessages();

    BackendFactory factory_;
    EnvironmentReader environment_;
    bool windowedRequested_ = false;
    bool running_ = false;

    Diagnostics diagnostics_;
    LogFile log_;
    DeviceReports deviceReports_{&log_};
    bool validating_ = false;
    std::unique_ptr<OsBackend> os_;
    KeyState keys_;  // fed by the OS backend's key edges
    std::unique_ptr<GpuDevice> gpu_;
    // The pools and the light table outlive a run, so that no handle of one run names anything in the next.
    LightTable lights_;
    std::unique_ptr<FramePacer> pacer_;
    FrameTimes frameTimes_;
    ShaderPool shaders_;
    ModelPool models_;
    static_assert(ShaderPool::kMaxSlots <= kMaxGpuSlots && ModelPool::kMaxSlots <= kMaxGpuSlots,
                  "pool slots are device slots");

    Handle vertexShader_ = 0;  // 0: none current
    Handle pixelShader_ = 0;
    bool ownShaders_ = false;
    int width_ = kDefaultWidth;
    int height_ = kDefaultHeight;

    Matrix view_{};
    Matrix projection_{};
    std::uint64_t cameraVersion_ = 1;
    shader::SceneConstants scene_{};
    std::uint64_t sceneVersion_ = 0;
    std::uint64_t sceneCameraVersion_ = 0;
    std::uint64_t sceneLightsVersion_ = 0;
    FrameRecorder frame_;  // the frame being drawn, then the last presented one (for repainting a paused window)
    PipelineTable pipelines_;
    std::uint32_t currentPair_ = PipelineTable::kNone;  // of the current shaders; kNone: not looked up yet
    bool currentPairKnown_ = false;
    std::uint32_t apartSerial_ = 0;  // names each draw whose meshes never overlap (FrameRecorder::draw)

    long long framesPresented_ = 0;
    bool closeReported_ = false;
    bool shutDownLogged_ = false;
    std::vector<std::uint8_t> captureBuffer_;
};

}  // namespace platform
