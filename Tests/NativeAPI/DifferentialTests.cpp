// Cases run twice from one handler: as the script call and, with the same arguments, through
// the caller plug-in as a native call. Both must give the expected results and log lines.
// Later packages add their cases to the table.
#include "NativeAPITestsSupport.h"

#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Log.h"

using namespace NativeAPITestsSupport;

namespace {

struct Case {
    const char* function;  // package.name
    std::string arguments; // Lua expressions
    std::string results;   // described
    std::vector<std::string> lines; // logged, every level
};

std::string LongText(size_t length)
{
    std::string text;
    for (size_t i = 0; i < length; ++i)
        text += static_cast<char>('a' + i % 26);
    return text;
}

class DifferentialTest : public NativeAPIGameTest {
protected:
    void SetUp() override
    {
        NativeAPIGameTest::SetUp();
        Run("return nil"); // the model registers on its first call, with a line of its own
        Log::SetWarningCallback([](u32, const char* text) { Lines().emplace_back(text); });
        Log::SetErrorCallback([](u32, const char* text) { Lines().emplace_back(text); });
        Log::SetMessageCallback([](u32, const char* text) { Lines().emplace_back(text); });
    }
    static std::vector<std::string>& Lines()
    {
        static std::vector<std::string> lines;
        return lines;
    }

    // One side of a case: its described results and the lines it logged.
    std::pair<std::string, std::vector<std::string>> RunSide(const std::string& call)
    {
        Lines().clear();
        std::string out = Run("return native.describe(" + call + ")");
        return {out, Lines()};
    }

    void Check(const Case& c)
    {
        const std::string separator = c.arguments.empty() ? "" : ", ";
        const auto script = RunSide(std::string(c.function) + "(" + c.arguments + ")");
        const auto native = RunSide("native.call('" + std::string(c.function) + "'" + separator + c.arguments + ")");
        EXPECT_EQ(script.first, c.results) << "script " << c.function << "(" << c.arguments << ")";
        EXPECT_EQ(native.first, c.results) << "native " << c.function << "(" << c.arguments << ")";
        EXPECT_EQ(script.second, c.lines) << "script " << c.function << "(" << c.arguments << ")";
        EXPECT_EQ(native.second, c.lines) << "native " << c.function << "(" << c.arguments << ")";
    }
};

TEST_F(DifferentialTest, LogPackage)
{
    const std::string long600 = LongText(600);
    const Case cases[] = {
        {"log.message", "'abc'", "", {"abc"}},
        {"log.message", "'x=', 1.5, true, nil", "", {"x=1.5truenil"}},
        {"log.message", "3", "", {"3"}},
        {"log.message", "nil, true, 1.5, 's'", "", {"niltrue1.5s"}},
        {"log.message", "0.1, 1000000, 123456789", "", {"0.11e+061.23457e+08"}},
        {"log.warning", "", "", {}},
        {"log.error", "'bad ', false", "", {"bad false"}},
        {"log.message", "'" + long600 + "'", "", {long600}},
        {"log.message", "'" + long600 + "', 1", "", {long600.substr(0, 512) + "1"}},
        {"log.warning", "this.getUser(), 'x'", "", {"?"}}, // replaced below: a user renders as its address
        {"log.isEnabled", "", "true", {}},
        {"log.enable", "0", "", {}},
        {"log.isEnabled", "", "true", {}},
    };
    for (Case c : cases) {
        if (c.arguments == "this.getUser(), 'x'") {
            char address[32];
            std::snprintf(address, sizeof(address), "%p", static_cast<void*>(user));
            c.lines = {std::string(address) + "x"};
        }
        Check(c);
    }
}

// A switched-off log writes nothing, from any writer, until it is switched on again.
TEST_F(DifferentialTest, SwitchingTheLogOff)
{
    for (const char* off : {"log.enable(false)", "native.call('log.enable', false)"}) {
        Lines().clear();
        Run(std::string(off) + " log.message('a') native.call('log.error', 'b') "
            "application.getCurrentUserAIVariable(nil, nil) return native.describe(log.isEnabled(), "
            "native.call('log.isEnabled'))");
        EXPECT_EQ(Global("out"), "false,false") << off;
        EXPECT_TRUE(Lines().empty()) << off;
        Log::Enable(1);
    }
}

TEST_F(DifferentialTest, ApplicationPackage)
{
    const Case cases[] = {
        {"application.getUserCount", "", "1", {}},
        {"application.getCurrentUser", "", "h3:user", {}},
        {"application.getUserAt", "0", "h3:user", {}},
        {"application.getUserAt", "-1", "h3:user", {}},
        {"application.getUserAt", "1", "nil", {}},
        {"application.getUser", "'0'", "h3:user", {}},
        {"application.getUser", "7", "nil", {}},
        {"application.getCurrentUserAIState", "'Probe'", "''", {}},
        {"application.isOverlayMoviePlaying", "", "false", {}},
        // A script table is no handle, and a user handle is no camera.
        {"application.setCurrentUserActiveCamera", "{}", "", {}},
        {"application.setCurrentUserActiveCamera", "this.getUser()", "", {}},
    };
    for (const Case& c : cases)
        Check(c);
}

// Only light userdata are handles: a table where a handle is expected adds nothing.
TEST_F(DifferentialTest, ScriptTablesAreNoHandles)
{
    Lines().clear();
    Run("log.message({}) log.message({}, 'a')");
    EXPECT_EQ(Lines(), std::vector<std::string>{"a"});
}

// The shared buffer is cut at its end, never written past: many long texts make 2,047 characters.
TEST_F(DifferentialTest, JoinedTextIsCutAtTheBuffer)
{
    const std::string part = LongText(500);
    std::vector<Record> arguments(6);
    for (Record& argument : arguments)
        argument.SetString(part.c_str());
    Lines().clear();
    ASSERT_TRUE(runtime->BeginOutermostCall());
    NativeCaller::Lookup("log.message")(static_cast<u32>(arguments.size()), arguments.data(), nullptr);
    runtime->EndOutermostCall();
    ASSERT_EQ(Lines().size(), 1u);
    EXPECT_EQ(Lines()[0].size(), AIScriptAPI_Log::kTextSize - 1);
    EXPECT_EQ(Lines()[0].substr(0, 500), part);
}

} // namespace

namespace {

// The constants of the table reach scripts as fields of their package (public, hidden and
// deprecated rows alike).
TEST_F(DifferentialTest, PackageConstantsReachScripts)
{
    ModelMaker reader("Reader");
    reader.Handler("onRead",
                   "function Reader.onRead() constants = application.kStatusLoading .. ',' .. "
                   "application.kOptionDumpShaders .. ',' .. application.kResourceTypePixelMap end",
                   AIHandler::kFlagCustom);
    AIInstance* added = user->GetAIController().AddAIModel(reader.Get());
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(added->CallHandler("onRead", 0, nullptr), 0u);
    EXPECT_EQ(Global("constants"), "2,29,24");
}

} // namespace
