// The page's turn between two frames. The frame loop blocks (-sASYNCIFY), so the browser runs its events,
// draws and composites only while the program awaits here; the wait for the next animation frame is the
// browser's vertical blank, on any rasteriser.
#include <emscripten/emscripten.h>

#include "core/os_backend.h"

namespace platform {
namespace {

// Resolves at the page's next animation frame, or at once through a message task. NOTE: message tasks alone
// starve the page: the canvas's commands queue up in the GPU process faster than it draws them, and the
// browser neither composites nor reads input (a screenshot took 6 s). The animation frame comes only once the
// browser has drawn the one before, which bounds that queue to a few frames; a browser that does not limit
// its frame rate (--disable-gpu-vsync --disable-frame-rate-limit) gives it at once. Fences bound it too, but
// doubled the GPU process's CPU per frame on SwiftShader.
EM_ASYNC_JS(void, awaitPageTurn, (int untilNextFrame, double framesPresented), {
    Module.framesPresented = framesPresented;
    if (untilNextFrame) {
        await new Promise((resolve) => requestAnimationFrame(() => resolve()));
    } else {
        // NOTE: not setTimeout(0), which the browser clamps to 4 ms once nested.
        await new Promise((resolve) => {
            const channel = new MessageChannel();
            channel.port1.onmessage = () => resolve();
            channel.port2.postMessage(0);
        });
    }
});

}  // namespace

// Unpaced runs wait for an animation frame every second frame: as fast as the page can go while it is still
// composited and still reads keys. Counted here, not by presented frames, which stop when a present fails.
bool yieldBetweenFrames(long long framesPresented, bool waitForDisplay) {
    static unsigned long long turns = 0;
    ++turns;
    const bool untilNextFrame = waitForDisplay || turns % 2 == 0;
    awaitPageTurn(untilNextFrame ? 1 : 0, static_cast<double>(framesPresented));
    return waitForDisplay;
}

}  // namespace platform
