// Reading and writing files by name when the name leads somewhere unexpected: FIFOs and devices are refused
// without blocking, links are never written through, and a write that fails says so.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/file_access.h"
#include "core/log_file.h"
#include "core/png_file.h"

namespace {

namespace fs = std::filesystem;

// The temporary stream closes at the end of the statement, so the content has been handed to the
// file on return. It writes through links and truncates what is there, which suits setup only.
void writeFile(const fs::path& path, const std::string& content) { std::ofstream(path, std::ios::binary) << content; }

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class Files : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and the test's name keep test programs running at once out of each
        // other's folders; remove_all clears what an earlier process with the same id may have
        // left.
        dir_ = fs::temp_directory_path() /
               ("file-access-test-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        // The handler belongs to the whole process, so one installed during an earlier test would
        // otherwise carry over and hide that the code under test had not dealt with the signal.
        std::signal(SIGXFSZ, SIG_DFL);  // as a program starts
    }
    void TearDown() override { fs::remove_all(dir_); }
    std::string at(const std::string& name) const { return (dir_ / fs::u8path(name)).u8string(); }

    fs::path dir_;
};

// Files may not grow past `bytes` while this lives. SIGXFSZ is left as the test found it (its default, which
// ends the process): the platform itself must turn a write past the limit into a failed write.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        // signal() gives the current handler only in exchange for a new one, so the default goes
        // in for a moment and the old one straight back.
        previousHandler_ = std::signal(SIGXFSZ, SIG_DFL);
        std::signal(SIGXFSZ, previousHandler_);
        getrlimit(RLIMIT_FSIZE, &previous_);
        rlimit limited = previous_;
        // Only the soft limit moves. An unprivileged process cannot raise a hard limit again, so
        // lowering that one would leave the destructor unable to undo it.
        limited.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limited);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &previous_);
        std::signal(SIGXFSZ, previousHandler_);
    }

private:
    rlimit previous_{};
    void (*previousHandler_)(int) = nullptr;
};

TEST_F(Files, OnlyARegularFileIsReadAndEveryOtherKindIsRefusedAtOnce) {
    writeFile(at("plain.bin"), "twelve bytes");
    // One byte past the 1024 allowed below, the smallest size that must be refused.
    writeFile(at("big.bin"), std::string(1025, 'x'));
    writeFile(at("名前.bin"), "utf-8 name");
    fs::create_directory(at("folder"));
    ASSERT_EQ(::mkfifo(at("fifo").c_str(), 0600), 0);  // NOTE: a blocking open would hang this test here
    fs::create_symlink(at("plain.bin"), at("link.bin"));
    fs::create_symlink("/dev/zero", at("device"));
    fs::create_symlink(at("gone"), at("dangling"));
    struct Case {
        const char* name;
        const char* content;  // nullptr: refused with `reason`
        const char* reason;
    };
    // The system reports a missing name and a path that goes through a plain file as different
    // errors, yet both are expected to read as not found. The device is reached by a link, so the
    // kind that counts is the target's.
    const Case cases[] = {
        {"plain.bin", "twelve bytes", ""},
        {"link.bin", "twelve bytes", ""},  // reading through a link is fine: nothing is changed
        {"名前.bin", "utf-8 name", ""},
        {"missing.bin", nullptr, "file not found"},
        {"missing/inner.bin", nullptr, "file not found"},
        {"plain.bin/inner.bin", nullptr, "file not found"},
        {"dangling", nullptr, "file not found"},
        {"folder", nullptr, "not a regular file"},
        {"fifo", nullptr, "not a regular file"},
        {"device", nullptr, "not a regular file"},
        {"big.bin", nullptr, "file is larger than 1 KiB"},
    };
    for (const Case& c : cases) {
        // Filled beforehand, so the check for an empty vector below proves that a refused read
        // clears it.
        std::vector<std::uint8_t> bytes{1, 2, 3};
        std::string reason;
        const bool read = platform::readWholeFile(at(c.name), 1024, &bytes, &reason);
        EXPECT_EQ(read, c.content != nullptr) << c.name << ": " << reason;
        if (c.content) EXPECT_EQ(std::string(bytes.begin(), bytes.end()), c.content) << c.name;
        else EXPECT_EQ(reason, c.reason) << c.name;
        if (!read) {
            EXPECT_TRUE(bytes.empty()) << c.name;
        }
    }
}

TEST_F(Files, TheIdentityOfAFileIsTheSameThroughEverySpelling) {
    writeFile(at("a.png"), "a");
    writeFile(at("b.png"), "b");
    fs::create_directory(at("sub"));
    fs::create_symlink(at("a.png"), at("sub/link.png"));
    fs::create_hard_link(at("a.png"), at("hard.png"));
    std::string reason;
    platform::InputFile a, b;
    ASSERT_TRUE(a.open(at("a.png"), &reason)) << reason;
    ASSERT_TRUE(b.open(at("b.png"), &reason)) << reason;
    // Resolving links and dots would not turn the hard link's name into a.png, so only an identity
    // taken from the file itself can match.
    for (const char* spelling : {"sub/../a.png", "./sub/link.png", "hard.png"}) {
        platform::InputFile same;
        ASSERT_TRUE(same.open(at(spelling), &reason)) << spelling << ": " << reason;
        EXPECT_FALSE(same.identity() < a.identity() || a.identity() < same.identity()) << spelling;
    }
    // Without this, an identity that was the same for every file would pass.
    EXPECT_TRUE(a.identity() < b.identity() || b.identity() < a.identity());
}

// The log and a capture are written the same way: what a name leads to outside the folder is never touched.
TEST_F(Files, AWrittenFileReplacesALinkOrAFileAndRefusesFoldersAndFifos) {
    writeFile(at("outside.txt"), "precious");
    struct Case {
        const char* what;
        void (*make)(const std::string& name, const std::string& outside);
        bool created;
    };
    const Case cases[] = {
        {"nothing there", [](const std::string&, const std::string&) {}, true},
        {"a previous file", [](const std::string& n, const std::string&) { writeFile(n, "old"); }, true},
        {"a symbolic link", [](const std::string& n, const std::string& o) { fs::create_symlink(o, n); }, true},
        {"a dangling link", [](const std::string& n, const std::string&) { fs::create_symlink(n + ".none", n); }, true},
        {"a hard link", [](const std::string& n, const std::string& o) { fs::create_hard_link(o, n); }, true},
        {"a folder", [](const std::string& n, const std::string&) { fs::create_directory(n); }, false},
        {"a FIFO", [](const std::string& n, const std::string&) { ASSERT_EQ(::mkfifo(n.c_str(), 0600), 0); }, false},
    };
    int serial = 0;
    for (const Case& c : cases) {
        const std::string log = at("Log" + std::to_string(++serial) + ".txt");
        const std::string png = at("frame" + std::to_string(serial) + ".png");
        c.make(log, at("outside.txt"));
        c.make(png, at("outside.txt"));
        // symlink_status looks at the name itself; status would follow a link and report its
        // target.
        const fs::file_type logTypeBefore = fs::symlink_status(log).type();

        platform::LogFile file;
        std::string reason;
        EXPECT_EQ(file.open(log, &reason), c.created) << c.what << ": " << reason;
        // These calls run after a refused open too, so on a log that is not open they have to be
        // harmless.
        file.write("a line");
        file.close();
        const std::uint8_t pixel[4] = {255, 0, 0, 255};
        EXPECT_EQ(platform::writePngFile(png, 1, 1, pixel, &reason), c.created) << c.what << ": " << reason;

        // The hard link is the strict case: it shares its content with outside.txt, so truncating
        // and rewriting in place would destroy that, and the name has to be given a new file.
        EXPECT_EQ(readFile(at("outside.txt")), "precious") << c.what;
        if (c.created) {
            EXPECT_EQ(fs::symlink_status(log).type(), fs::file_type::regular) << c.what;
            EXPECT_NE(readFile(log).find("a line"), std::string::npos) << c.what;
            EXPECT_EQ(readFile(png).substr(1, 3), "PNG") << c.what;
        } else {
            EXPECT_EQ(reason, png + ": not a regular file") << c.what;
            EXPECT_EQ(fs::symlink_status(log).type(), logTypeBefore) << c.what << ": left as it was";
        }
    }
}

TEST_F(Files, ALogThatCannotBeWrittenSaysSoOnceAndKeepsWhatItHeld) {
    platform::LogFile log;
    std::string reason;
    ASSERT_TRUE(log.open(at("Log.txt"), &reason)) << reason;
    log.write("first line");
    // NOTE: the limit is on every file this process writes, the file that captures stderr too: the log is
    // made longer than what stderr will get, and the limit set just above the log's size.
    for (int i = 0; i < 40; ++i) log.write("padding line " + std::to_string(i) + std::string(80, '.'));
    ::testing::internal::CaptureStderr();
    {
        // Leaves 10 bytes, fewer than a single line needs, so the first write in the loop already
        // fails.
        FileSizeLimit limit(fs::file_size(at("Log.txt")) + 10);
        for (int i = 0; i < 5; ++i) log.write("a line too long for what is left");
    }
    // The limit is gone and this write could succeed, but a line added after a gap would hide that
    // others were lost.
    log.write("after the disk has room again");
    log.close();
    const std::string stderrText = ::testing::internal::GetCapturedStderr();
    const std::string said = "Point Lights: cannot write " + at("Log.txt") + " (cannot write the file: ";
    ASSERT_NE(stderrText.find(said), std::string::npos) << stderrText;
    // Searches from one character past the first hit: five failed writes must give one message.
    EXPECT_EQ(stderrText.find(said, stderrText.find(said) + 1), std::string::npos) << "said once: " << stderrText;
    const std::string text = readFile(at("Log.txt"));
    EXPECT_NE(text.find("first line"), std::string::npos) << text;
    EXPECT_EQ(text.find("after the disk"), std::string::npos) << "the log stops at the first lost line: " << text;
}

TEST_F(Files, ACaptureThatCannotBeWrittenFailsAndLeavesNoTruncatedFile) {
    std::vector<std::uint8_t> noise(64 * 64 * 4);  // does not compress: the PNG is about 12 KB
    // Each step works on the last state, and a state of 0 would stay 0 and make data that
    // compresses well. The fixed start gives the same bytes on each run.
    std::uint32_t state = 2463534242u;
    for (std::uint8_t& byte : noise) {
        state ^= state << 13, state ^= state >> 17, state ^= state << 5;
        byte = static_cast<std::uint8_t>(state);
    }
    std::string reason;
    {
        FileSizeLimit limit(1000);
        EXPECT_FALSE(platform::writePngFile(at("frame.png"), 64, 64, noise.data(), &reason));
    }
    // The system's own text for this error shows that the write failed in the ordinary way,
    // without the signal ending the process.
    EXPECT_EQ(reason, at("frame.png") + ": cannot write the file: File too large") << reason;
    EXPECT_FALSE(fs::exists(at("frame.png")));
    EXPECT_FALSE(fs::exists(at("frame.png.partial"))) << "the temporary name is cleared too";
    // A picture already at the name stays whole until a new one is complete.
    writeFile(at("frame.png"), "the previous capture");
    {
        // The previous capture has to survive this failure, so new data cannot be written straight
        // to the final name.
        FileSizeLimit limit(1000);
        EXPECT_FALSE(platform::writePngFile(at("frame.png"), 64, 64, noise.data(), &reason));
    }
    EXPECT_EQ(readFile(at("frame.png")), "the previous capture");
    EXPECT_TRUE(platform::writePngFile(at("frame.png"), 64, 64, noise.data(), &reason)) << reason;
    EXPECT_EQ(readFile(at("frame.png")).substr(1, 3), "PNG");
}

// While a copy runs, its log is its own: another LogFile (another copy) cannot replace it.
TEST_F(Files, ALogHeldByARunningCopyIsLeftAlone) {
    platform::LogFile first;
    std::string reason;
    // Starts as true so that the check below shows a successful open setting it to false.
    bool held = true;
    ASSERT_TRUE(first.open(at("Log.txt"), &reason, &held)) << reason;
    EXPECT_FALSE(held);
    first.write("the first copy's line");
    platform::LogFile second;
    // Both logs live in one process, so the hold has to work between two opens of the same
    // process; POSIX record locks, which belong to the process, would let this one through.
    EXPECT_FALSE(second.open(at("Log.txt"), &reason, &held));
    EXPECT_TRUE(held);
    EXPECT_EQ(reason, "another copy of the program holds it");
    // Had the second open replaced the file, this line would go to one no longer reachable by its
    // name, and the read below would miss it.
    first.write("its next line");
    const std::string text = readFile(at("Log.txt"));
    EXPECT_NE(text.find("the first copy's line"), std::string::npos) << text;
    EXPECT_NE(text.find("its next line"), std::string::npos) << "written to the file at the name: " << text;
    first.close();
    EXPECT_TRUE(second.open(at("Log.txt"), &reason, &held)) << "a log left by a copy that ended is replaced";
}

// A line someone must see reaches stderr when nobody can read the log: none could be made, or its folder is gone.
TEST_F(Files, ALineThatMustBeSeenGoesToStderrWhenTheLogCannotBeRead) {
    struct Case {
        const char* what;
        // Returns whether the situation was set up, so in the folder case a failed open counts as
        // true.
        bool (*prepare)(platform::LogFile* log, const fs::path& dir);
        bool toStderr;
    };
    const Case cases[] = {
        {"a log being written", [](platform::LogFile* log, const fs::path& dir) {
             std::string reason;
             return log->open((dir / "Log.txt").string(), &reason);
         }, false},
        {"no log (a folder at its name)", [](platform::LogFile* log, const fs::path& dir) {
             fs::create_directory(dir / "Log.txt");
             std::string reason;
             return !log->open((dir / "Log.txt").string(), &reason);
         }, true},
        {"its folder deleted", [](platform::LogFile* log, const fs::path& dir) {
             std::string reason;
             const bool opened = log->open((dir / "Log.txt").string(), &reason);
             // An open file stays writable on POSIX systems after its name is gone, so no write
             // error gives this away; the log has to find out whether its name still leads
             // anywhere.
             fs::remove_all(dir);
             return opened;
         }, true},
    };
    int serial = 0;
    for (const Case& c : cases) {
        // Each case gets a folder of its own, as they share one log name and the last of them
        // deletes its folder.
        const fs::path dir = dir_ / std::to_string(++serial);
        fs::create_directories(dir);
        platform::LogFile log;
        ASSERT_TRUE(c.prepare(&log, dir)) << c.what;
        ::testing::internal::CaptureStderr();
        log.writeOrSay("Capture failed: frame-000002.png: no room");
        const std::string said = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(said.find("Point Lights: Capture failed: frame-000002.png: no room") != std::string::npos,
                  c.toStderr) << c.what << ": " << said;
    }
}

}  // namespace
