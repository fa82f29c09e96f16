// The script corpus: each Scripts/NAME.lua prints what Scripts/NAME.expected holds, when run
// from source, when compiled to a chunk and run again, and (for scripts marked "-- oracle")
// when run by Debian's Lua 5.1.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>
#include <unistd.h>

#include "LuaProcess.h"

namespace {

namespace fs = std::filesystem;
using Lua50Test::ReadFile;
using Lua50Test::RunProgram;

// CORVANE_SOURCE_DIR must be a string literal supplied by the build, so the corpus is found
// whatever directory the test program starts in.
const std::string kScripts = std::string(CORVANE_SOURCE_DIR) + "/Tests/Lua/Scripts";

// A directory iterator returns entries in no defined order, so the names are sorted to keep the
// test order stable. Only the .lua files are listed; their .expected partners are read later by
// name.
std::vector<std::string> ScriptNames() {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(kScripts)) {
        if (entry.path().extension() == ".lua") names.push_back(entry.path().stem().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

class ScriptTest : public ::testing::TestWithParam<std::string> {
protected:
    std::string Source() const { return GetParam() + ".lua"; }
    std::string Expected() const { return ReadFile(kScripts + "/" + GetParam() + ".expected"); }
    // Searching backwards from position 0 can match only at position 0, so this is a starts-with
    // test. The marker has to be the very first line with nothing after it, not even a space.
    bool IsOracleScript() const { return ReadFile(kScripts + "/" + Source()).rfind("-- oracle\n", 0) == 0; }
};

TEST_P(ScriptTest, PrintsExpectedOutput) {
    // The script runs from its own directory under its bare file name, so messages that quote the
    // chunk name carry no machine-specific path.
    auto result = RunProgram({LUA50_COMMAND, Source()}, kScripts);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.out, Expected());
}

TEST_P(ScriptTest, DumpedChunkRunsTheSame) {
    // The process id and script name keep test processes running side by side from writing the
    // same file.
    fs::path chunk = fs::temp_directory_path() / ("lua50-" + std::to_string(getpid()) + "-" + GetParam() + ".luc");
    auto compiled = RunProgram({LUA50C_COMMAND, "-o", chunk.string(), Source()}, kScripts);
    // Without a chunk the copy below would throw, so the test stops here and shows the compiler's
    // message.
    ASSERT_EQ(compiled.exitCode, 0) << compiled.err;
    // Run the chunk under the script's own name so that messages name the same chunk.
    fs::path copy = fs::temp_directory_path() / ("lua50-chunks-" + std::to_string(getpid())) / Source();
    fs::create_directories(copy.parent_path());
    fs::copy_file(chunk, copy, fs::copy_options::overwrite_existing);
    auto result = RunProgram({LUA50_COMMAND, Source()}, copy.parent_path().string());
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out, Expected());
    // The checks above are EXPECTs, which do not return, so this cleanup is reached even when the
    // output differs.
    fs::remove(chunk);
    fs::remove(copy);
}

TEST_P(ScriptTest, OracleAgrees) {
    if (!IsOracleScript()) GTEST_SKIP() << "behaviour particular to Lua 5.0";
    // CMake's find_program yields a value ending in -NOTFOUND when it finds nothing, so that text
    // counts as absent, like an empty command.
    if (std::string(LUA51_COMMAND).empty() || std::string(LUA51_COMMAND).find("NOTFOUND") != std::string::npos)
        GTEST_SKIP() << "lua5.1 is not installed";
    auto result = RunProgram({LUA51_COMMAND, Source()}, kScripts);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out, Expected());
}

// The script's stem becomes part of the test name, and GoogleTest accepts only letters, digits and
// underscores there.
INSTANTIATE_TEST_SUITE_P(Corpus, ScriptTest, ::testing::ValuesIn(ScriptNames()),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

TEST(Lua50Command, ReportsErrorsOnStandardErrorWithFailureStatus) {
    fs::path dir = fs::temp_directory_path() / ("lua50-command-" + std::to_string(getpid()));
    fs::create_directories(dir);
    {
        FILE* f = fopen((dir / "bad.lua").c_str(), "w");
        fputs("print('before')\nlocal t = nil\nprint(t.x)\n", f);
        fclose(f);
        f = fopen((dir / "syntax.lua").c_str(), "w");
        fputs("x = = 1\n", f);
        fclose(f);
    }
    auto runtime = RunProgram({LUA50_COMMAND, "bad.lua"}, dir.string());
    EXPECT_NE(runtime.exitCode, 0);
    // Output printed before the error must still arrive, and on standard output only.
    EXPECT_EQ(runtime.out, "before\n");
    EXPECT_EQ(runtime.err, "lua50: bad.lua (Line 3): attempt to index local `t' (a nil value)\n");
    auto syntax = RunProgram({LUA50_COMMAND, "syntax.lua"}, dir.string());
    EXPECT_NE(syntax.exitCode, 0);
    EXPECT_EQ(syntax.err, "lua50: syntax.lua:1: unexpected symbol near `='\n");
    auto missing = RunProgram({LUA50_COMMAND, "missing.lua"}, dir.string());
    EXPECT_NE(missing.exitCode, 0);
    EXPECT_EQ(missing.err, "lua50: cannot read missing.lua: No such file or directory\n");
    auto compiler = RunProgram({LUA50C_COMMAND, "-o", "out.luc", "syntax.lua"}, dir.string());
    EXPECT_NE(compiler.exitCode, 0);
    // A failed compilation must leave no output file that could pass for a chunk.
    EXPECT_FALSE(fs::exists(dir / "out.luc"));
    fs::remove_all(dir);
}

}  // namespace
