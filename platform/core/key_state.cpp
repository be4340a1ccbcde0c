/*
 * Tracks two flags per scan code: down_ follows the edges, while downSinceTest_ outlives a release
 * until testHeld reads it; out-of-range codes are ignored.
 */
#include "key_state.h"

#include <cstring>

namespace platform {

void KeyState::keyDown(int scanCode) {
    if (!valid(scanCode)) return;
    down_[scanCode] = true;
    downSinceTest_[scanCode] = true;
}

void KeyState::keyUp(int scanCode) {
    if (valid(scanCode)) down_[scanCode] = false;
}

void KeyState::releaseAll() {
    std::memset(down_, 0, sizeof down_);
    // Taps not yet tested are dropped too.
    std::memset(downSinceTest_, 0, sizeof downSinceTest_);
}

bool KeyState::testHeld(int scanCode) {
    if (!valid(scanCode)) return false;
    const bool held = down_[scanCode] || downSinceTest_[scanCode];
    downSinceTest_[scanCode] = false;
    return held;
}

}  // namespace platform
