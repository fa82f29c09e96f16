#pragma once

// The fixture game of the system, cache, xml, network, server and session packages: a holder
// model that names every function of these packages, so that one handler runs a call as the
// script function and, through the caller plug-in, as its native twin.
#include "../NativeAPI/NativeAPITestsSupport.h"

#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Cache.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Network.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Server.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Session.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_System.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_XML.h"
#include "EngineCore/HighLevel/Scripting/ScriptAPIFunction.h"

#include <string>
#include <vector>

namespace SystemAPITestsSupport {

using namespace NativeAPITestsSupport;

struct Case {
    const char* function;  // package.name
    std::string arguments; // Lua expressions
    std::string results;   // described
    std::vector<std::string> lines = {};
};

inline std::string MentionPackages()
{
    return "function Holder.mention() return {" +
           PackageNames({&AIScriptAPI_System::GetInstance(), &AIScriptAPI_Cache::GetInstance(),
                         &AIScriptAPI_XML::GetInstance(), &AIScriptAPI_Network::GetInstance(),
                         &AIScriptAPI_Server::GetInstance(), &AIScriptAPI_Session::GetInstance()},
                        false) +
           "table.newInstance, table.add, table.getSize, table.getAt, application.getCurrentUser, "
           "application.getUserAt, application.getCurrentUserScene, table.removeAt} end";
}

class SystemAPITest : public NativeAPIGameTest {
protected:
    void SetUp() override
    {
        NativeAPIGameTest::SetUp();
        holder = std::make_unique<ModelMaker>("Holder");
        AIVariable document; // a document that lives across calls
        document.SetType(AIVariable::kTypeXML);
        holder->Variable("doc", document);
        holder->Handler("onRun", "function Holder.onRun(code) out = (loadstring(code))() end", AIHandler::kFlagCustom);
        holder->Function("mention", MentionPackages());
        holderInstance = user->GetAIController().AddAIModel(holder->Get());
        ASSERT_NE(holderInstance, nullptr);
        RunHere("return nil"); // the model registers on its first call
        Log::SetWarningCallback([](u32, const char* text) { Lines().emplace_back(text); });
        Lines().clear();
    }
    void TearDown() override
    {
        Log::SetWarningCallback(nullptr);
        NativeAPIGameTest::TearDown();
    }
    static std::vector<std::string>& Lines()
    {
        static std::vector<std::string> lines;
        return lines;
    }

    // Runs Lua code in one outermost call; the global out as text.
    std::string RunHere(const std::string& code)
    {
        return RunIn(holderInstance, "", code);
    }

    std::pair<std::string, std::vector<std::string>> RunSide(const std::string& setup, const std::string& call)
    {
        Lines().clear();
        std::string out = RunHere(setup + " return native.describe(" + call + ")");
        return {out, Lines()};
    }

    // The call as script and as native: the same described results and warnings. setup runs
    // first in the same call (it may make handles the arguments name).
    void Check(const Case& c, const std::string& setup = "", bool hasNative = true)
    {
        const std::string separator = c.arguments.empty() ? "" : ", ";
        const auto script = RunSide(setup, std::string(c.function) + "(" + c.arguments + ")");
        EXPECT_EQ(script.first, c.results) << "script " << c.function << "(" << c.arguments << ")";
        EXPECT_EQ(script.second, c.lines) << "script " << c.function << "(" << c.arguments << ")";
        if (!hasNative)
            return;
        const auto native = RunSide(setup, "native.call('" + std::string(c.function) + "'" + separator + c.arguments + ")");
        EXPECT_EQ(native.first, c.results) << "native " << c.function << "(" << c.arguments << ")";
        EXPECT_EQ(native.second, c.lines) << "native " << c.function << "(" << c.arguments << ")";
    }

    std::unique_ptr<ModelMaker> holder;
    AIInstance* holderInstance = nullptr;
};

} // namespace SystemAPITestsSupport
