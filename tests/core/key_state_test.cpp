// The held-or-tapped rule on key edges, as every system's key test applies it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/key_state.h"

namespace {

using platform::KeyState;
constexpr int kEscape = 0x01;

// Edges between tests: "d" down, "u" up, "r" focus lost; "?" a key test, which must give the next expectation.
struct Sequence {
    const char* name;
    const char* steps;
    std::vector<bool> tests;
};

const Sequence kSequences[] = {
    {"nothing pressed", "??", {false, false}},
    {"held over two tests, then released", "d??u?", {true, true, false}},
    {"a tap between two tests counts once", "du??", {true, false}},
    {"two taps between tests count once", "dudu??", {true, false}},
    {"a tap, then held", "dud??u?", {true, true, false}},
    {"a repeat while held is still one key", "dd?u?", {true, false}},
    {"losing the focus forgets a held key and a tap", "d r?du r?", {false, false}},
    {"a release with no press", "u?", {false}},
};

TEST(KeyState, HeldAtATestOrTappedSinceTheLastOne) {
    for (const Sequence& sequence : kSequences) {
        KeyState keys;
        std::vector<bool> got;
        for (const char* step = sequence.steps; *step; ++step) {
            if (*step == 'd') keys.keyDown(kEscape);
            if (*step == 'u') keys.keyUp(kEscape);
            if (*step == 'r') keys.releaseAll();
            if (*step == '?') got.push_back(keys.testHeld(kEscape));
        }
        EXPECT_EQ(got, sequence.tests) << sequence.name;
    }
}

TEST(KeyState, KeysAreApartAndOutOfRangeCodesAreNeverHeld) {
    KeyState keys;
    keys.keyDown(kEscape);
    keys.keyDown(-1);
    keys.keyDown(KeyState::kKeyCount);
    EXPECT_FALSE(keys.testHeld(0x02));
    EXPECT_FALSE(keys.testHeld(-1));
    EXPECT_FALSE(keys.testHeld(KeyState::kKeyCount));
    EXPECT_TRUE(keys.testHeld(kEscape));
    // The test of one key leaves another's tap for its own test.
    keys.keyDown(0x9C);
    keys.keyUp(0x9C);
    EXPECT_TRUE(keys.testHeld(kEscape));
    EXPECT_TRUE(keys.testHeld(0x9C));
    EXPECT_FALSE(keys.testHeld(0x9C));
}

}  // namespace
