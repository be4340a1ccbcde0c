// The fixture of the core's tests: a PlatformCore on fake backends, in a scratch working directory.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "fake_backends.h"
#include "spirv_words.h"

namespace coretest {

namespace fs = std::filesystem;
using platform::PlatformCore;
using platform::ShaderStage;

// Runs a PlatformCore against fake backends, a faked environment and real files in a per-test
// scratch directory. SetUp makes that directory current, so relative paths passed to writeFile,
// writeSpirv and readFile land there. A test then calls make, or started to have the core
// initialised as well. The core and the test share one record, and TearDown fails the test if it
// holds any contract break.
inline std::map<std::string, std::string> environment;
// The returned pointer refers to the map's own string, so it lasts only until that entry is
// changed or erased. An unset name gives null, while a name set to an empty string gives "".
inline const char* readFake(const char* name) {
    auto found = environment.find(name);
    return found == environment.end() ? nullptr : found->second.c_str();
}

// The temporary stream closes at the end of the statement, so the content is flushed before the
// caller goes on. Binary mode keeps SPIR-V bytes from newline translation.
inline void writeFile(const std::string& path, const std::string& content) { std::ofstream(path, std::ios::binary) << content; }

// A file that cannot be opened reads as an empty string.
inline std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// takesLightCounts: the stage declares the whole light count's specialisation constant. drawBlockEntries > 0:
// it reads a draw constants' block of that many entries (1: one draw's; more: an array read by instance).
inline void writeSpirv(const std::string& path, std::uint32_t executionModel, bool takesLightCounts = false,
                       std::uint32_t drawBlockEntries = 0) {
    auto words = spirvWithEntryPoint(executionModel);
    std::vector<std::vector<std::uint32_t>> decorations, types;
    // Ids are handed out in sequence. With both options on, the constant is %2, its type %3, the
    // block's ids %4 to %10, and next ends at 11.
    std::uint32_t next = 2;  // the entry point's function is %1
    if (takesLightCounts) {
        const std::uint32_t constant = next++, type = next++;
        decorations.push_back(spirvOp(71, {constant, 1, SHADER_SPEC_WHOLE_LIGHTS_ID}));  // OpDecorate SpecId
        types.push_back(spirvOp(21, {type, 32, 1}));                                    // OpTypeInt 32 signed
        types.push_back(spirvOp(50, {type, constant, 0xFFFFFFFFu}));                    // OpSpecConstant -1
    }
    if (drawBlockEntries > 0) {
        const std::uint32_t floatType = next++, uintType = next++, length = next++, array = next++, block = next++,
                            pointer = next++, variable = next++;
        constexpr std::uint32_t kUniform = 2;
        decorations.push_back(spirvOp(71, {variable, 34, 0}));                          // DescriptorSet 0
        decorations.push_back(spirvOp(71, {variable, 33, SHADER_SPIRV_DRAW_BINDING}));  // Binding
        decorations.push_back(spirvOp(71, {block, 2}));                                 // Block
        types.push_back(spirvOp(22, {floatType, 32}));                                  // OpTypeFloat 32
        types.push_back(spirvOp(21, {uintType, 32, 0}));                                // OpTypeInt 32 unsigned
        // With one entry the struct holds the float directly, and the ids for length and array
        // stay unused, which SPIR-V permits. With 4 entries the array spans 16 bytes.
        if (drawBlockEntries > 1) {
            decorations.push_back(spirvOp(71, {array, 6, 4}));                          // ArrayStride 4
            types.push_back(spirvOp(43, {uintType, length, drawBlockEntries}));         // OpConstant
            types.push_back(spirvOp(28, {array, floatType, length}));                   // OpTypeArray
            types.push_back(spirvOp(30, {block, array}));                               // OpTypeStruct
        } else {
            types.push_back(spirvOp(30, {block, floatType}));
        }
        decorations.push_back(spirvOp(72, {block, 0, 35, 0}));                          // member 0 Offset 0
        types.push_back(spirvOp(32, {pointer, kUniform, block}));                       // OpTypePointer
        types.push_back(spirvOp(59, {pointer, variable, kUniform}));                    // OpVariable
    }
    // Word 3 of a SPIR-V header is the id bound, which must be greater than every id in the
    // module.
    words[3] = next;
    // SPIR-V's layout requires annotations before types, constants and global variables, hence two
    // lists joined in this order.
    for (const auto* section : {&decorations, &types})
        for (const auto& op : *section) words.insert(words.end(), op.begin(), op.end());
    std::string bytes(words.size() * 4, '\0');
    std::memcpy(&bytes[0], words.data(), bytes.size());
    writeFile(path, bytes);
}

class Core : public ::testing::Test {
protected:
    void SetUp() override {
        previous_ = fs::current_path();
        scratch_ = fs::temp_directory_path() /
                   ("core-test-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
                    ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears what an earlier run with the same seed and test name left behind.
        fs::remove_all(scratch_);
        fs::create_directories(scratch_);
        fs::current_path(scratch_);
        // The map is global to the test program, so entries would otherwise leak from one test
        // into the next.
        environment.clear();
        record_ = std::make_shared<fakes::Record>();
    }
    void TearDown() override {
        // The core goes first, so that breaks recorded during its destruction are still checked
        // below.
        core_.reset();
        // The streamed message is evaluated only on failure, so front() is not called on an empty
        // list.
        EXPECT_TRUE(record_->contractBreaks.empty()) << record_->contractBreaks.front();
        // Leaves the scratch directory before deleting it, as Windows refuses to remove a current
        // directory.
        fs::current_path(previous_);
        fs::remove_all(scratch_);
    }
    // Calling this again replaces the core and invalidates earlier references, but the new core
    // reports to the same record.
    PlatformCore& make(fakes::OsScript os = {}, fakes::GpuScript gpu = {}) {
        core_ = std::make_unique<PlatformCore>(fakes::fakeBackends(os, gpu, record_), readFake);
        return *core_;
    }
    PlatformCore& started(fakes::OsScript os = {}, fakes::GpuScript gpu = {}) {
        PlatformCore& core = make(os, gpu);
        core.changeWindowMode(1);
        // A non-fatal check: on failure the test is marked failed, yet the caller still receives
        // the core.
        EXPECT_EQ(core.initialise(), 0);
        return core;
    }
    std::string log() const { return readFile("Log.txt"); }

    std::shared_ptr<fakes::Record> record_;
    std::unique_ptr<PlatformCore> core_;
    fs::path previous_;
    fs::path scratch_;
};

// One triangle that faces the default camera.
inline const char* const kTriangleModel =
    "Metasequoia Document\nFormat Text Ver 1.0\n"
    "Material 1 {\n\"m\" col(1 1 1 1) dif(1)\n}\n"
    "Object \"t\" {\n\tvertex 3 {\n\t\t0 0 0\n\t\t1 0 0\n\t\t0 1 0\n\t}\n"
    "\tface 1 {\n\t\t3 V(0 2 1) M(0)\n\t}\n}\nEof\n";  // faces the default camera

}  // namespace coretest
