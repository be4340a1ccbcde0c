// No window: for tests, captures and benchmarks. Always active, no key ever goes down.
#include <memory>

#include "core/os_backend.h"
#include "frame_heap.h"
#include "timer_period.h"

namespace platform {
namespace {

class HeadlessOs final : public OsBackend {
public:
    bool claimInstance(std::string*) override { return true; }  // no display to share
    bool createWindow(const WindowRequest& request, std::string*) override {
        width_ = request.width;
        height_ = request.height;
        timerPeriod_ = std::make_unique<FineTimerPeriod>();
        return true;
    }
    NativeWindow nativeWindow() const override {
        NativeWindow window;
        window.width = width_;
        window.height = height_;
        return window;
    }
    double refreshRateHz() const override { return 60.0; }
    bool pumpMessages() override { return true; }

private:
    int width_ = 0;
    int height_ = 0;
    std::unique_ptr<FineTimerPeriod> timerPeriod_;
    FrameHeapRetention heapRetention_;
};

}  // namespace

std::unique_ptr<OsBackend> createHeadlessOsBackend() { return std::make_unique<HeadlessOs>(); }

}  // namespace platform
