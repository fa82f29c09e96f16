#pragma once

// The fixture game of the hud package: the main user (0) runs a holder model that names every
// hud function and constant, a second local user (1) and a remote user (2) stand beside it, the
// sound device plays into a loopback output, and the resource factory holds by name a sound
// bank "Bank" (a one-second tone at 0 and 1) and a template "Menu" (a container "panel" with a
// label "ok" inside, an action "show").
#include "../NativeAPI/NativeAPITestsSupport.h"
#include "../Sound/LoopbackOutput.h"

#include "EngineCore/HighLevel/AI/API/AIScriptAPI_HUD.h"
#include "EngineCore/HighLevel/HUD/HUDAction.h"
#include "EngineCore/HighLevel/HUD/HUDElement.h"
#include "EngineCore/HighLevel/HUD/HUDTemplate.h"
#include "EngineCore/HighLevel/HUD/HUDTimer.h"
#include "EngineCore/HighLevel/HUD/HUDTree.h"
#include "EngineCore/HighLevel/Scripting/ScriptAPIConstant.h"
#include "EngineCore/HighLevel/Scripting/ScriptAPIFunction.h"
#include "EngineCore/HighLevel/Sound/SoundBank.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/Kernel/ResourceType.h"
#include "EngineCore/LowLevel/Sound/SNDDevice.h"
#include "EngineCore/LowLevel/Sound/SNDSound.h"
#include "MediaWriter.h"
#include "ResourceWriter.h"

namespace HUDAPITestsSupport {

using namespace NativeAPITestsSupport;
using Corvane::Tools::MediaWriter;
using Corvane::Tools::ResourceWriter;

inline std::string MentionHUDPackage()
{
    return "function Holder.mention() return {application.getUser, application.getCurrentUser, " +
           PackageNames({&AIScriptAPI_HUD::GetInstance()}, true) + "} end";
}

class HUDAPITest : public NativeAPIGameTest {
protected:
    void SetUp() override
    {
        NativeAPIGameTest::SetUp();
        kernel = Kernel::GetInstance();
        ASSERT_NO_FATAL_FAILURE(output.Open());
        sound = kernel->GetSNDDevice();
        ASSERT_TRUE(sound->Init());
        ASSERT_TRUE(ResourceWriter::WriteFile(ResourceWriter::ResourcePath(folder, "Sounds/", "Tone", "snd"),
                                              MediaWriter::Wav(MediaWriter::Tone(440.0, kRate, 1, kRate), 1, kRate)));
        tone = static_cast<SNDSound*>(Factory().GetResource(ResourceType::Sound, String("Tone"), String(), false));
        ASSERT_NE(tone, nullptr);
        bank = static_cast<SoundBank*>(Factory().CreateNamedResource(ResourceType::SoundBank, "Bank", String()));
        ASSERT_NE(bank, nullptr);
        bank->SetSound(0, tone);
        bank->SetSound(1, tone);
        menu = static_cast<HUDTemplate*>(Factory().CreateNamedResource(ResourceType::HUDTemplate, "Menu", String()));
        ASSERT_NE(menu, nullptr);
        HUDTemplate::ElementDesc* panel = menu->AddElementDesc("panel", HUDComponentType::Container);
        HUDTemplate::ElementDesc* ok = menu->AddElementDesc("ok", HUDComponentType::Label);
        ASSERT_NE(panel, nullptr);
        ASSERT_NE(ok, nullptr);
        ok->parent = "panel";
        ASSERT_NE(menu->AddActionDesc("show"), nullptr);

        holder = std::make_unique<ModelMaker>("Holder");
        holder->Handler("onRun", "function Holder.onRun(code) out = (loadstring(code))() end", AIHandler::kFlagCustom);
        holder->Handler("onPing", "function Holder.onPing(x) pinged = tostring(x) end", AIHandler::kFlagCustom);
        holder->Function("mention", MentionHUDPackage());
        holderInstance = user->GetAIController().AddAIModel(holder->Get());
        ASSERT_NE(holderInstance, nullptr);
        ASSERT_NO_FATAL_FAILURE(AddSecondAndRemote(second, remote));
        RunHere("return nil"); // the model registers on its first call
        // The lines outlive a test: an earlier test's warnings must not reach this one.
        Lines().clear();
        Log::SetWarningCallback([](u32, const char* text) { Lines().emplace_back(text); });
    }
    void TearDown() override
    {
        Log::SetWarningCallback(nullptr);
        if (menu != nullptr)
            menu->Release();
        if (bank != nullptr)
            bank->Release();
        if (tone != nullptr)
            tone->Release();
        NativeAPIGameTest::TearDown();
        output.Close();
    }

    static constexpr int kRate = LoopbackOutput::kRate;

    static std::vector<std::string>& Lines()
    {
        static std::vector<std::string> lines;
        return lines;
    }
    ResourceFactory& Factory() { return *kernel->GetResourceFactory(); }
    HUDTree& Tree() { return *user->GetHUDTree(); }

    // Runs Lua code in the holder's handler (one outermost call); the global out as text.
    std::string RunHere(const std::string& code)
    {
        return Run(code, holderInstance);
    }
    // One call after the prelude, described: the script call or the same arguments as a native call.
    std::string Call(const std::string& prelude, const std::string& function, const std::string& arguments, bool native)
    {
        return CallIn(holderInstance, prelude, function, arguments, native);
    }
    void ExpectBoth(const std::string& prelude, const std::string& function, const std::string& arguments,
                    const std::string& expected)
    {
        ExpectBothIn(holderInstance, prelude, function, arguments, expected);
    }

    // Names a HUD object for descriptions of handles to it.
    template <typename T>
    T* Known(T* object, const char* name)
    {
        EXPECT_NE(object, nullptr) << name;
        KnownObjects()[object] = name;
        return object;
    }

    Kernel* kernel = nullptr;
    SNDDevice* sound = nullptr;
    LoopbackOutput output;
    SNDSound* tone = nullptr;
    SoundBank* bank = nullptr;
    HUDTemplate* menu = nullptr;
    std::unique_ptr<ModelMaker> holder;
    AIInstance* holderInstance = nullptr;
    GamePlayer* second = nullptr;
    GamePlayer* remote = nullptr;
};

} // namespace HUDAPITestsSupport
