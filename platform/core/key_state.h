// The keyboard as the core sees it: the system layer reports each key's down and up edges, and the key test
// asks whether a key is held now or was tapped (down and up) since the last test of that key, so that a tap
// shorter than a frame is seen once. One rule for every system.
#pragma once

namespace platform {

class KeyState {
public:
    // Scan codes as DirectInput numbers them: set 1, 0xE0-prefixed keys as 0x80 + code.
    static constexpr int kKeyCount = 256;

    void keyDown(int scanCode);
    void keyUp(int scanCode);
    // The window lost the keyboard: the system sends no releases for what was held, so nothing is.
    void releaseAll();
    // Held now, or went down since the last test of this key; clears the latter.
    bool testHeld(int scanCode);

private:
    static bool valid(int scanCode) { return scanCode >= 0 && scanCode < kKeyCount; }

    bool down_[kKeyCount] = {};
    bool downSinceTest_[kKeyCount] = {};
};

}  // namespace platform
