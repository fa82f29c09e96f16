#pragma once

// The fixture game of the application and user packages: the main user (0) runs the probe
// and a "Holder" model with event handlers, a second local user (1) and a remote user (2)
// stand beside it, and the client engine's game manager answers environment saves and loads
// from the data folder, where one environment ("Saved") is already stored.
#include "../NativeAPI/NativeAPITestsSupport.h"

#include "ClientCore/Engine/GameManager.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Application.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_User.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/HighLevel/Scripting/ScriptAPIConstant.h"
#include "EngineCore/HighLevel/Scripting/ScriptAPIFunction.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/Kernel/ResourceType.h"

namespace ApplicationAPITestsSupport {

using namespace NativeAPITestsSupport;

// Names every function and constant of both packages, so that the runtime publishes them to the holder.
inline std::string MentionBothPackages()
{
    std::string source = "function Holder.mention() return {";
    for (const ScriptAPIPackage* package :
         {static_cast<const ScriptAPIPackage*>(&AIScriptAPI_Application::GetInstance()),
          static_cast<const ScriptAPIPackage*>(&AIScriptAPI_User::GetInstance())})
        for (u32 group = 0; group < ScriptAPIPackage::kGroupCount; ++group)
            for (u32 i = 0; i < package->GetFunctionCount(group); ++i)
                source += std::string(package->GetScriptName()) + "." + package->GetFunctionAt(group, i)->name + ",";
    for (const ScriptAPIPackage* package :
         {static_cast<const ScriptAPIPackage*>(&AIScriptAPI_Application::GetInstance()),
          static_cast<const ScriptAPIPackage*>(&AIScriptAPI_User::GetInstance())})
        for (u32 i = 0; i < package->GetPublicConstantCount(); ++i)
            source += std::string(package->GetScriptName()) + "." + package->GetPublicConstantAt(i)->name + ",";
    // The table handles some calls take.
    return source + "table.newInstance, table.add} end";
}

class ApplicationAPITest : public NativeAPIGameTest {
protected:
    void SetUp() override
    {
        NativeAPIGameTest::SetUp();
        // The game manager installs the client's callbacks and starts the game afresh: the main
        // user is made again and takes the probe again.
        manager.SetGame(game, "file:///bundle/K7ZMain.zpq");
        ASSERT_TRUE(game->IsRunning());
        user = game->GetMainUser();
        ASSERT_NE(user, nullptr);
        instance = user->GetAIController().AddAIModel(probe->Get());
        runtime->AddPlugin(&caller);
        KnownObjects()[user] = "user";
        holder = std::make_unique<ModelMaker>("Holder");
        holder->Handler("onRun", "function Holder.onRun(code) out = (loadstring(code))() end", AIHandler::kFlagCustom);
        holder->Handler("onPair", "function Holder.onPair(a, b) return b, a end", AIHandler::kFlagCustom);
        holder->Handler("onCount", "function Holder.onCount(...) heard = arg.n return arg.n end", AIHandler::kFlagCustom);
        holder->Handler("onNote", "function Holder.onNote(x) heard = tostring(x) end", AIHandler::kFlagCustom);
        holder->Handler("onRemoveSelf",
                        "function Holder.onRemoveSelf() user.removeAIModel(application.getCurrentUser(), 'Holder') end",
                        AIHandler::kFlagCustom);
        holder->Function("mention", MentionBothPackages());
        holderInstance = user->GetAIController().AddAIModel(holder->Get());
        ASSERT_NE(holderInstance, nullptr);
        ASSERT_NO_FATAL_FAILURE(AddSecondAndRemote(second, remote));
        RunHere("return nil"); // the holder registers on its first call
        // Two scenes with files, and a model the resource factory holds by name.
        std::filesystem::create_directories(folder + "Scenes");
        for (const char* name : {"Hall", "Yard"}) {
            Scene* scene = game->CreateScene(String(name), Game::kSceneKindScript, String());
            ASSERT_NE(scene, nullptr);
            ASSERT_TRUE(scene->Save(String()));
        }
        extra = static_cast<AIModel*>(
            Kernel::GetInstance()->GetResourceFactory()->CreateNamedResource(ResourceType::AIModel, "Extra", String()));
        ASSERT_NE(extra, nullptr);
        // The stored environment "Saved": level 3 and a name; the user starts on "Default" again.
        user->GetEnvironment().name = "Saved";
        AIVariable level;
        level.SetNumberValue(3.0f);
        user->SetEnvironmentVariable("level", level);
        AIVariable hero;
        hero.SetStringValue("Ada");
        user->SetEnvironmentVariable("hero", hero);
        ASSERT_TRUE(user->SaveEnvironment());
        user->ClearEnvironment();
        user->GetEnvironment().name = "Default";
        user->GetEnvironment().saveResult = 0;
    }
    void TearDown() override
    {
        if (extra != nullptr)
            extra->Release();
        manager.SetGame(nullptr, String());
        game->Stop();
        NativeAPIGameTest::TearDown();
    }

    // Runs Lua code in the holder's handler; the global out as text.
    std::string RunHere(const std::string& code)
    {
        return Run(code, holderInstance);
    }

    // One expression's results, described, as a script call.
    std::string Script(const std::string& call) { return RunHere("return native.describe(" + call + ")"); }
    // The same call through the native twin.
    std::string Native(const std::string& function, const std::string& arguments = "")
    {
        return RunHere("return native.describe(native.call('" + function + "'" + (arguments.empty() ? "" : ", ") +
                       arguments + "))");
    }

    // Runs Lua code in a handler of another instance of the holder.
    std::string RunOn(AIInstance& other, const std::string& code)
    {
        return RunIn(&other, "", code);
    }

    std::unique_ptr<ModelMaker> holder;
    AIModel* extra = nullptr;
    AIInstance* holderInstance = nullptr;
    GamePlayer* second = nullptr;
    GamePlayer* remote = nullptr;
    Corvane::ClientCore::GameManager manager;
};

} // namespace ApplicationAPITestsSupport
