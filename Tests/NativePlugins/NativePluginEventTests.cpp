#include "NativePluginTestsSupport.h"

#include "AIModelBuilder.h"
#include "TestPlugin/TestPlugin.h"

#include "EngineCore/HighLevel/AI/AIRuntime.h"
#include "EngineCore/HighLevel/Game/GamePlayer.h"
#include "EngineCore/K7ZX/AIVariable.h"
#include "EngineCore/Kernel/MessageManager.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GLES/GLESRecorder.h"
#include "Lua50/lua50.h"

using namespace NativePluginTestsSupport;
using Corvane::Tools::AIModelBuilder;

namespace {

class NativePluginEventTest : public NativePluginFixture {
protected:
    void TearDown() override
    {
        TestPlugin::Instance().SetEventHook(nullptr);
        TestPlugin::Instance().SetSDKVersion(0x1090009);
        TestPlugin::Instance().ClearEventTrace();
        NativePluginFixture::TearDown();
    }

    // The kernel draws on the recording GL table, so that its frame sends the drawing events.
    void InitDisplay()
    {
        ASSERT_TRUE(kernel->GetGFXDevice()->Init(0, 0, 320, 480, 0, 1, 0, false, nullptr, 0));
        kernel->SetMainRenderTarget(kernel->GetGFXDevice()->GetCurrentRenderTarget());
    }

    void LinkStatically() { EC::StaticNativePluginTable::Add("TestPlugin", AsEnginePlugin(&TestPlugin::Instance())); }

    EC::GLESRecorder gl;
};

// The plug-in stays loaded (persistent), so that what it heard can be read after the stop.
TEST_F(NativePluginEventTest, LoadedPluginHearsTheEightEventsInOrder)
{
    InitDisplay();
    PluginSetup setup;
    setup.pluginAttributes += " persistent=\"1\"";
    std::string plugins = ExtractFromPack(setup);
    GameWriter::Game description;
    description.plugins = {"TestPlugin"};
    EC::Game* game = MakeGame("Main", description);
    ASSERT_NE(game, nullptr);
    game->SetPluginsFolder(plugins.c_str());
    ASSERT_TRUE(game->Start());
    ASSERT_EQ(game->GetNativePlugins().GetCount(), 1u);
    // The library's own instance of the plug-in, the same code as the one linked here.
    auto* loaded = static_cast<TestPlugin::Plugin*>(
        reinterpret_cast<::K7ZX::Plugin*>(game->GetNativePlugins().GetValueAt(0).plugin));
    ASSERT_TRUE(kernel->Update());
    game->Pause();
    game->Resume();
    game->Stop();
    EXPECT_EQ(loaded->GetEventTrace(), "start;frameBegin;frameEnd;beforeDraw;afterDraw;pause;resume;stop;");
    EXPECT_TRUE(TestPlugin::Instance().GetEventTrace().empty()) << "the copy linked here heard nothing";
}

TEST_F(NativePluginEventTest, StaticPluginHearsTheEightEventsAndAnswersAHandler)
{
    InitDisplay();
    LinkStatically();
    AIModelBuilder brain("Brain");
    brain.Handler("onPoke", "function Brain.onPoke() result = testplugin.getEventTrace() .. testplugin.add(20, 22) end");
    std::string error;
    ASSERT_TRUE(brain.Write(folder, &error)) << error;
    GameWriter::Game description;
    description.aiModels = {"Brain"};
    EC::Game* game = MakeGame("Main", description);
    ASSERT_TRUE(game->Start());
    EXPECT_TRUE(Logged("M Found 1 statically linked native plugin"));
    EXPECT_TRUE(Logged("M Registered statically linked native plugin 0 (TestPlugin)"));
    EXPECT_EQ(TestPlugin::Instance().GetContentsDirectory(), folder + "Plugins/TestPlugin/Contents");
    ASSERT_TRUE(kernel->Update());
    game->Pause();
    game->Resume();
    game->GetMessageManager()->PushString("onPoke");
    game->GetMessageManager()->QueueMessage(game->FindPlayer(0), "Brain", EC::MessageManager::kUserEvent);
    ASSERT_TRUE(kernel->Update());
    lua50_State* state = game->GetAIRuntime()->GetLuaState();
    lua50_getglobal(state, "result");
    ASSERT_NE(lua50_tostring(state, -1), nullptr);
    EXPECT_STREQ(lua50_tostring(state, -1), "start;frameBegin;frameEnd;beforeDraw;afterDraw;pause;resume;frameBegin;42");
    lua50_pop(state, 1);
    game->Stop();
    EXPECT_EQ(TestPlugin::Instance().GetEventTrace(),
              "start;frameBegin;frameEnd;beforeDraw;afterDraw;pause;resume;frameBegin;frameEnd;beforeDraw;afterDraw;stop;");
}

TEST_F(NativePluginEventTest, OlderInterfaceVersionHearsNoEvents)
{
    InitDisplay();
    TestPlugin::Instance().SetSDKVersion(0x1090008);
    LinkStatically();
    EC::Game* game = MakeGame("Main");
    ASSERT_TRUE(game->Start());
    ASSERT_TRUE(kernel->Update());
    game->NotifyNativePlugins(0x12345678);
    game->Stop();
    EXPECT_TRUE(Logged("M Registered statically linked native plugin 0 (TestPlugin)"));
    EXPECT_EQ(TestPlugin::Instance().GetEventTrace(), "");

    TestPlugin::Instance().SetSDKVersion(0x1090009);
    ASSERT_TRUE(game->Start());
    game->NotifyNativePlugins(0x12345678);
    EXPECT_EQ(TestPlugin::Instance().GetEventTrace(), "start;") << "an unknown event reaches no plug-in";
    game->Stop();
}

TEST_F(NativePluginEventTest, StaticTableEntriesWithoutInstanceOrTwiceAreRefused)
{
    LinkStatically();
    EC::StaticNativePluginTable::Add("Empty", nullptr);
    EC::Game* game = MakeGame("Main");
    ASSERT_TRUE(game->Start());
    EXPECT_TRUE(Logged("M Found 2 statically linked native plugin"));
    EXPECT_TRUE(Logged("W Failed to register statically linked native plugin 1 (Empty) : no instance found."));
    EXPECT_TRUE(Logged("M Registered statically linked native plugin 0 (TestPlugin)"));
    EXPECT_TRUE(Logged("W Could not register all referenced native plugins !"));
    // The same instance cannot be added to one runtime twice.
    Lines().clear();
    EXPECT_FALSE(game->RegisterStaticNativePlugin(0));
    EXPECT_TRUE(Logged("W Could not register statically linked native plugin 0 (TestPlugin)"));
    EXPECT_EQ(game->GetNativePlugins().GetCount(), 1u);
    game->Stop();
}

// What a native hands a plug-in during an event outside AI calls: a handle and a text.
void HandOutHandleAndText(std::uint32_t)
{
    EC::Game* game = EC::Kernel::GetInstance()->GetCurrentGame();
    ASSERT_NE(game, nullptr);
    EC::K7ZX::AIVariable record;
    EC::K7ZX::AIVariable::SetHandle(record, EC::AIRuntime::kHandleUser, game->FindPlayer(0));
    EC::K7ZX::AIVariable::SetString(record, "a text handed to the plug-in during an event");
}

TEST_F(NativePluginEventTest, EventTimeNativesLeavePoolAndHandlesBounded)
{
    InitDisplay();
    LinkStatically();
    TestPlugin::Instance().SetEventHook(&HandOutHandleAndText);
    EC::Game* game = MakeGame("Main");
    ASSERT_TRUE(game->Start());
    for (int frame = 0; frame < 100; ++frame)
        ASSERT_TRUE(kernel->Update());
    EXPECT_EQ(TestPlugin::Instance().GetEventTrace().size(), std::string("start;").size() +
                                                                  100 * std::string("frameBegin;frameEnd;beforeDraw;afterDraw;").size());
    EXPECT_EQ(game->GetAIRuntime()->GetHandleCount(), 0u);
    EXPECT_LT(EC::K7ZX::AIVariable::StringPool::GetUsed(), 100u);
    game->Stop();
}

} // namespace
