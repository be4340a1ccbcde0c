// The platform's state and rules, behind the operations of platform.h.
//
// Everything that is not an API call lives here, written once for every backend: argument checks, handle
// lookup, defaults, light placement, matrices, the log, captures and pacing. The backends are made through a
// BackendFactory so that tests can put their own in.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "../gpu/gpu_device.h"
#include "../os/os_backend.h"
#include "../platform.h"
#include "diagnostics.h"
#include "frame_pacer.h"
#include "handle_pool.h"
#include "light_table.h"
#include "log_file.h"
#include "transform.h"

namespace platform {

struct BackendFactory {
    std::function<std::unique_ptr<OsBackend>()> windowOs;
    std::function<std::unique_ptr<OsBackend>()> headlessOs;
    std::function<std::unique_ptr<GpuDevice>()> nativeGpu;
    std::function<std::unique_ptr<GpuDevice>()> nullGpu;
    // Requests from outside to end the run (see os_backend.h); empty: none are watched.
    std::function<void(bool watch)> watchStopRequests;
    std::function<const char*()> stopRequested;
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

    // For tests and backends: the state a draw would use now.
    const Matrix& viewMatrix() const { return view_; }
    const Matrix& projectionMatrix() const { return projection_; }
    const shader::SceneConstants& sceneConstants();
    long long framesPresented() const { return framesPresented_; }

private:
    struct ShaderObject {
        ShaderStage stage = ShaderStage::Vertex;
        GpuShaderId gpu = 0;
    };
    struct ModelObject {
        GpuModelId gpu = 0;
        Vector position{0, 0, 0};
    };

    void log(const std::string& line) { log_.write(line); }
    void resetState();
    void onDisplayLost(const std::string& reason);
    void resetCamera();
    void captureFrame(long long frame);

    BackendFactory factory_;
    EnvironmentReader environment_;
    bool windowedRequested_ = false;
    bool running_ = false;

    Diagnostics diagnostics_;
    LogFile log_;
    std::unique_ptr<OsBackend> os_;
    std::unique_ptr<GpuDevice> gpu_;
    std::unique_ptr<LightTable> lights_;
    std::unique_ptr<FramePacer> pacer_;
    HandlePool<ShaderObject, HandleKind::Shader> shaders_;
    HandlePool<ModelObject, HandleKind::Model> models_;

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

    long long framesPresented_ = 0;
    bool closeReported_ = false;
    std::vector<std::uint8_t> captureBuffer_;
};

}  // namespace platform
