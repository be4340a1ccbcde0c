/*
 * Checks how a set of environment variables becomes a Diagnostics value, and which notes explain
 * what was taken, ignored or without effect. Most tests pass a map to read, which makes it the
 * whole fake environment and hands readFake to readDiagnostics as the lookup, so the real process
 * environment never takes part. The results are then compared field by field, and the notes by
 * substring or exact text. Notes that depend on the graphics device come from a second step,
 * deviceNotes, which takes an already read Diagnostics and a device name.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "core/diagnostics.h"

namespace {

using platform::Diagnostics;

// Shared by all tests here because readFake is a plain function with no state of its own; each
// test must fill or clear it before reading.
std::map<std::string, std::string> environment;
// Keeps unset (null) apart from set but empty (""), which the malformed cases with an empty value
// rely on. The pointer refers into the map, so it lasts only until the environment is next
// replaced.
const char* readFake(const char* name) {
    auto found = environment.find(name);
    return found == environment.end() ? nullptr : found->second.c_str();
}

// Replaces the whole map instead of adding to it, so nothing set by an earlier call or test leaks
// into this one.
Diagnostics read(std::map<std::string, std::string> values) {
    environment = std::move(values);
    return platform::readDiagnostics(readFake);
}

bool notesMention(const Diagnostics& d, const std::string& text) {
    for (const std::string& note : d.notes)
        if (note.find(text) != std::string::npos) return true;
    return false;
}

TEST(Diagnostics, NothingSetMeansNothingChanged) {
    const Diagnostics d = read({});
    EXPECT_FALSE(d.headless);
    EXPECT_FALSE(d.noVsync);
    EXPECT_EQ(d.maxFrames, 0);
    EXPECT_TRUE(d.captureDir.empty());
    EXPECT_TRUE(d.notes.empty());
}

TEST(Diagnostics, WellFormedValuesAreTakenAndEachIsNoted) {
    const Diagnostics d = read({{"PLATFORM_HEADLESS", "1"},
                                {"PLATFORM_NO_VSYNC", "1"},
                                {"PLATFORM_VULKAN_VALIDATION", "1"},
                                {"PLATFORM_VULKAN_SWAPCHAIN", "1"},
                                {"PLATFORM_MAX_FRAMES", "120"},
                                {"PLATFORM_CAPTURE_DIR", "out"},
                                {"PLATFORM_CAPTURE_FRAMES", "60,1,60,7"}});
    EXPECT_TRUE(d.headless);
    EXPECT_TRUE(d.noVsync);
    EXPECT_TRUE(d.validation);
    EXPECT_TRUE(d.swapchainOnly);
    EXPECT_EQ(d.maxFrames, 120);
    EXPECT_EQ(d.captureDir, "out");
    // The list comes back sorted and without repeats: 60,1,60,7 gives 1, 7, 60.
    EXPECT_EQ(d.captureFrames, (std::vector<long long>{1, 7, 60}));
    EXPECT_TRUE(d.wantsCapture(7));
    EXPECT_FALSE(d.wantsCapture(8));
    EXPECT_EQ(d.notes.size(), 8u);  // one each, and that the swapchain has no effect headless
    EXPECT_TRUE(notesMention(d, "PLATFORM_MAX_FRAMES=120"));
}

struct Malformed {
    const char* name;
    const char* value;
};

// GoogleTest finds this by argument-dependent lookup and prints a failing case as
// PLATFORM_MAX_FRAMES="12abc" instead of as raw bytes.
void PrintTo(const Malformed& m, std::ostream* out) { *out << m.name << "=\"" << m.value << "\""; }

class DiagnosticsMalformed : public ::testing::TestWithParam<Malformed> {};

TEST_P(DiagnosticsMalformed, IsNotedAndIgnored) {
    std::map<std::string, std::string> values = {{GetParam().name, GetParam().value}};
    // Frames without a folder are ignored whatever their value, so the folder is set here to make
    // the malformed list the only reason for the note. The folder must still come back empty
    // below, since no usable frames are left.
    if (std::string(GetParam().name) == "PLATFORM_CAPTURE_FRAMES") values["PLATFORM_CAPTURE_DIR"] = "out";
    const Diagnostics d = read(values);
    EXPECT_TRUE(notesMention(d, std::string("ignored ") + GetParam().name)) << GetParam().value;
    EXPECT_FALSE(d.headless);
    EXPECT_FALSE(d.noVsync);
    EXPECT_FALSE(d.validation);
    EXPECT_FALSE(d.swapchainOnly);
    EXPECT_EQ(d.maxFrames, 0);
    EXPECT_TRUE(d.captureDir.empty());
    EXPECT_TRUE(d.captureFrames.empty());
}

INSTANTIATE_TEST_SUITE_P(Values, DiagnosticsMalformed,
                         ::testing::Values(Malformed{"PLATFORM_HEADLESS", "yes"}, Malformed{"PLATFORM_HEADLESS", ""},
                                           Malformed{"PLATFORM_NO_VSYNC", "2"},
                                           Malformed{"PLATFORM_VULKAN_VALIDATION", "on"},
                                           Malformed{"PLATFORM_VULKAN_SWAPCHAIN", "yes"},
                                           Malformed{"PLATFORM_MAX_FRAMES", "0"},
                                           Malformed{"PLATFORM_MAX_FRAMES", "-3"},
                                           Malformed{"PLATFORM_MAX_FRAMES", "12abc"},
                                           Malformed{"PLATFORM_MAX_FRAMES", "99999999999999999999"},
                                           Malformed{"PLATFORM_CAPTURE_FRAMES", "1,,2"},
                                           Malformed{"PLATFORM_CAPTURE_FRAMES", "1, 2"},
                                           Malformed{"PLATFORM_CAPTURE_FRAMES", "0"},
                                           Malformed{"PLATFORM_CAPTURE_DIR", ""}),
                         [](const ::testing::TestParamInfo<Malformed>& info) {
                             // GoogleTest allows only letters, digits and underscores in these
                             // names, so the value stays out. Dropping the nine characters of
                             // "PLATFORM_" and adding the index keeps repeated variables unique:
                             // HEADLESS_0, HEADLESS_1.
                             return std::string(info.param.name).substr(9) + "_" + std::to_string(info.index);
                         });

TEST(Diagnostics, ACountTooLargeIsRefusedWithTheLargestThatIsTaken) {
    // The largest accepted count, which needs more than 32 bits, is taken exactly; leading zeros,
    // as in 0007, do not make a value malformed.
    EXPECT_EQ(read({{"PLATFORM_MAX_FRAMES", "999999999999"}}).maxFrames, 999999999999);
    EXPECT_EQ(read({{"PLATFORM_MAX_FRAMES", "0007"}}).maxFrames, 7);
    const Diagnostics tooMany = read({{"PLATFORM_MAX_FRAMES", "99999999999999999999"}});
    EXPECT_TRUE(notesMention(tooMany, "ignored PLATFORM_MAX_FRAMES: 99999999999999999999 is too large; the largest "
                                      "is 999999999999"));
    // The second frame is one past the limit, and it discards the whole list, the valid frame 1
    // included.
    const Diagnostics lateFrame =
        read({{"PLATFORM_CAPTURE_DIR", "out"}, {"PLATFORM_CAPTURE_FRAMES", "1,1000000000000"}});
    EXPECT_TRUE(notesMention(lateFrame, "frame 1000000000000 is too large"));
    EXPECT_TRUE(lateFrame.captureFrames.empty());
}

TEST(Diagnostics, CapturesNeedBothTheFolderAndTheFrames) {
    // A folder alone is dropped as well, so a non-empty captureDir implies that there are frames
    // to capture.
    EXPECT_TRUE(read({{"PLATFORM_CAPTURE_DIR", "out"}}).captureDir.empty());
    const Diagnostics framesOnly = read({{"PLATFORM_CAPTURE_FRAMES", "1"}});
    EXPECT_FALSE(framesOnly.wantsCapture(1));
    EXPECT_TRUE(notesMention(framesOnly, "ignored PLATFORM_CAPTURE_FRAMES"));
}

}  // namespace

namespace {

// Names of other programs pass silently; a near miss or a name in the wrong case is named with its fix.
TEST(Diagnostics, UnknownPlatformVariablesAreNotedWithTheNameMeant) {
    const struct {
        const char* name;
        const char* note;  // null: nothing said
    } cases[] = {
        {"PLATFORM_MAX_FRAME", "unknown variable PLATFORM_MAX_FRAME (ignored; did you mean PLATFORM_MAX_FRAMES?)"},
        {"platform_max_frames", "unknown variable platform_max_frames (ignored; names are upper case: PLATFORM_MAX_FRAMES)"},
        {"PLATFORM_FULL_SCREEN", "unknown variable PLATFORM_FULL_SCREEN (ignored)"},
        {"PLATFORM_HEADLESS", nullptr},
        {"HOME", nullptr},
        {"XPLATFORM_HEADLESS", nullptr},
    };
    for (const auto& c : cases) {
        // With nothing set, the lookup returns null for every name, so any note must come from the
        // list of names passed below. That is why the known PLATFORM_HEADLESS is expected to stay
        // silent.
        environment.clear();
        // PATH goes along in each case, so the expected count of one note also shows that a
        // foreign name adds none.
        const Diagnostics d = platform::readDiagnostics(readFake, {"PATH", c.name});
        if (c.note) {
            // Stops the test on a wrong count, as the next line reads the first note.
            ASSERT_EQ(d.notes.size(), 1u) << c.name;
            EXPECT_EQ(d.notes[0], c.note);
        } else {
            // The message is evaluated only when the check fails, that is, when there is a first
            // note to print.
            EXPECT_TRUE(d.notes.empty()) << c.name << ": " << d.notes[0];
        }
    }
}

TEST(Diagnostics, AVariableThatCannotActInThisRunIsNotedAsHavingNoEffect) {
    const Diagnostics headless = read({{"PLATFORM_HEADLESS", "1"}, {"PLATFORM_VULKAN_SWAPCHAIN", "1"}});
    EXPECT_TRUE(notesMention(headless, "PLATFORM_VULKAN_SWAPCHAIN has no effect here: there is no window"));
    const Diagnostics windowed = read({{"PLATFORM_VULKAN_SWAPCHAIN", "1"}, {"PLATFORM_VULKAN_VALIDATION", "1"}});
    EXPECT_FALSE(notesMention(windowed, "no effect"));
    EXPECT_TRUE(platform::deviceNotes(windowed, "Vulkan").empty());
    // The same settings give no notes for Vulkan but one per Vulkan variable for another device,
    // validation first.
    const std::vector<std::string> d3d = platform::deviceNotes(windowed, "Direct3D 11");
    ASSERT_EQ(d3d.size(), 2u);
    EXPECT_EQ(d3d[0], "PLATFORM_VULKAN_VALIDATION has no effect here: the device is Direct3D 11, not Vulkan");
    EXPECT_EQ(platform::deviceNotes(read({}), "WebGL2").size(), 0u);
}

}  // namespace
