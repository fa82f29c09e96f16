/*
 * Loads a small plugin through DynamicLibrary and checks symbol lookup, warnings, path handling
 * and lifetime. The fixture routes log warnings into a shared list for the length of each test.
 * Whether the plugin is still in memory is asked of the system loader directly, not of the class
 * under test. The loader counts references for the whole process, so each test must leave none
 * behind or later checks would fail.
 */
#include "EngineCore/LowLevel/Core/DynamicLibrary.h"

#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/String.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Corvane::EngineCore;

namespace {

std::vector<std::string> warnings;

// Keeps category and text in one string, such as "0:message", so a test can check both.
void RecordWarning(u32 category, const char* text)
{
    warnings.push_back(std::to_string(category) + ":" + text);
}

using AnswerFunction = int (*)();

constexpr const char* kPluginPath = CORVANE_TEST_PLUGIN_PATH;
// Must match the function name in the plugin, which is C and therefore exports it unmangled.
constexpr const char* kAnswerSymbol = "CorvaneTestPluginAnswer";

bool IsPluginLoaded()
{
    // RTLD_NOLOAD loads nothing and gives a handle only if the library is already resident. It
    // still adds a reference, which must be closed or the check itself would keep the plugin
    // loaded.
    void* handle = dlopen(kPluginPath, RTLD_LAZY | RTLD_NOLOAD);
    if (handle != nullptr)
    {
        dlclose(handle);
    }
    return handle != nullptr;
}

class DynamicLibraryTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        warnings.clear();
        Log::SetWarningCallback(&RecordWarning);
    }
    // Runs after a failed ASSERT as well, so the callback never outlasts its test.
    void TearDown() override { Log::SetWarningCallback(nullptr); }
};

} // namespace

TEST_F(DynamicLibraryTest, OpensALibraryAndFindsItsSymbols)
{
    DynamicLibrary library;
    EXPECT_EQ(library.GetSymbol(kAnswerSymbol), nullptr); // nothing open: no lookup, no log
    EXPECT_TRUE(warnings.empty());

    // A file URL with a trailing slash is normalised before loading.
    ASSERT_TRUE(library.Open(String((std::string("file://") + kPluginPath + "/").c_str()), 0));
    auto answer = reinterpret_cast<AnswerFunction>(library.GetSymbol(kAnswerSymbol));
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer(), 42);

    EXPECT_EQ(library.GetSymbol("NoSuchSymbol"), nullptr);
    ASSERT_EQ(warnings.size(), 1u);
    // Searching backwards from position 0 can match only at the start, which makes this a prefix
    // test.
    EXPECT_EQ(warnings[0].rfind("0:", 0), 0u); // category 0
    EXPECT_NE(warnings[0].find("NoSuchSymbol"), std::string::npos);

    library.Close();
    EXPECT_FALSE(library.IsOpen());
    EXPECT_FALSE(IsPluginLoaded());
}

TEST_F(DynamicLibraryTest, MissingFileFailsWithOneWarningThenAValidOneOpens)
{
    DynamicLibrary library;
    EXPECT_FALSE(library.Open("/nonexistent/libmissing.so", 0));
    EXPECT_FALSE(library.IsOpen());
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("libmissing.so"), std::string::npos);

    // The same object is used again: a failed Open must leave it able to open another library.
    EXPECT_TRUE(library.Open(kPluginPath, 0));
    EXPECT_NE(library.GetSymbol(kAnswerSymbol), nullptr);
}

TEST_F(DynamicLibraryTest, EmptyPathOpensTheProgramItself)
{
    DynamicLibrary library;
    ASSERT_TRUE(library.Open(String(), 0));
    // The program's own symbols are visible only when it exports them (-rdynamic); what it
    // links against is always in its scope.
    EXPECT_NE(library.GetSymbol("strlen"), nullptr);
    EXPECT_TRUE(warnings.empty());
}

TEST_F(DynamicLibraryTest, KeptLibraryOutlivesItsHolder)
{
    {
        DynamicLibrary plain;
        // Opened with 0, so the destructor at the end of this scope drops the reference and
        // unloads the plugin.
        ASSERT_TRUE(plain.Open(kPluginPath, 0));
    }
    EXPECT_FALSE(IsPluginLoaded());

    DynamicLibrary other;
    ASSERT_TRUE(other.Open(kPluginPath, 0));
    AnswerFunction answer = nullptr;
    {
        DynamicLibrary kept;
        // The 1 asks for the library to stay loaded after its holder is gone. It is already
        // resident through other, so this covers keeping a library that was not newly loaded.
        ASSERT_TRUE(kept.Open(kPluginPath, 1));
        answer = reinterpret_cast<AnswerFunction>(kept.GetSymbol(kAnswerSymbol));
    }
    // Once this reference is gone, only the one left by kept can hold the plugin in memory.
    other.Close();
    EXPECT_TRUE(IsPluginLoaded());
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer(), 42);

    // Release the reference the kept holder left behind, so that other tests start clean.
    void* handle = dlopen(kPluginPath, RTLD_LAZY | RTLD_NOLOAD);
    ASSERT_NE(handle, nullptr);
    // Two closes: one for the dlopen just above, one for the reference kept left behind.
    dlclose(handle);
    dlclose(handle);
    EXPECT_FALSE(IsPluginLoaded());
}
