/*
 * Checks which events a plug-in receives from a running game, and what it may do with the engine's
 * natives while it handles one. TestPlugin records the events it hears as a text ending each name
 * with a semicolon, and the tests compare that trace after starting, updating, pausing, resuming
 * and stopping a game. The plug-in is either loaded from an extracted pack, which gives a separate
 * instance, or linked in through the static table, which uses the shared TestPlugin::Instance().
 * Event hooks set on that shared instance call natives from inside an event, and the tests then
 * look at the handles and texts left behind.
 */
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

// Adds a display and a statically linked plug-in to the common fixture. InitDisplay has to run
// before the first kernel update of a test that expects drawing events.
class NativePluginEventTest : public NativePluginFixture {
protected:
    // TestPlugin::Instance() outlives each test, so its hook, interface version and trace are put
    // back here; otherwise a hook or a trace from one test would turn up in the next.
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
        // A fatal assertion here leaves only this helper, not the test that called it.
        ASSERT_TRUE(kernel->GetGFXDevice()->Init(0, 0, 320, 480, 0, 1, 0, false, nullptr, 0));
        kernel->SetMainRenderTarget(kernel->GetGFXDevice()->GetCurrentRenderTarget());
    }

    // Must be called before the game starts, since Start is where the entries of the static table
    // are registered.
    void LinkStatically() { EC::StaticNativePluginTable::Add("TestPlugin", AsEnginePlugin(&TestPlugin::Instance())); }

    // A member, so it exists throughout the test and is still there when TearDown runs.
    EC::GLESRecorder gl;
};

// The plug-in stays loaded (persistent), so that what it heard can be read after the stop.
TEST_F(NativePluginEventTest, LoadedPluginHearsTheEightEventsInOrder)
{
    InitDisplay();
    PluginSetup setup;
    // Appended to the attributes already there, because the manifest still needs the plug-in's
    // name.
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
    // One update yields four entries of the trace: frameBegin, frameEnd, beforeDraw and afterDraw.
    ASSERT_TRUE(kernel->Update());
    game->Pause();
    game->Resume();
    game->Stop();
    // The stop entry is readable only because the library is still loaded; had Stop closed it,
    // this pointer would dangle.
    EXPECT_EQ(loaded->GetEventTrace(), "start;frameBegin;frameEnd;beforeDraw;afterDraw;pause;resume;stop;");
    EXPECT_TRUE(TestPlugin::Instance().GetEventTrace().empty()) << "the copy linked here heard nothing";
}

// Runs the same sequence with the plug-in linked in, then has a script read the trace in the
// middle of a frame, which shows where handlers run between the frame events.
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
    // The event name is pushed first and the message then queued for the player's Brain model;
    // nothing runs until the next update.
    game->GetMessageManager()->PushString("onPoke");
    game->GetMessageManager()->QueueMessage(game->FindPlayer(0), "Brain", EC::MessageManager::kUserEvent);
    ASSERT_TRUE(kernel->Update());
    lua50_State* state = game->GetAIRuntime()->GetLuaState();
    lua50_getglobal(state, "result");
    ASSERT_NE(lua50_tostring(state, -1), nullptr);
    // The trace stops at the second frameBegin because the handler runs after that event and
    // before frameEnd. The final 42 is testplugin.add(20, 22), joined straight on after the last
    // semicolon.
    EXPECT_STREQ(lua50_tostring(state, -1), "start;frameBegin;frameEnd;beforeDraw;afterDraw;pause;resume;frameBegin;42");
    lua50_pop(state, 1);
    game->Stop();
    // Read again after the stop, the trace holds the rest of the second frame too, so the
    // handler's reading did not disturb it.
    EXPECT_EQ(TestPlugin::Instance().GetEventTrace(),
              "start;frameBegin;frameEnd;beforeDraw;afterDraw;pause;resume;frameBegin;frameEnd;beforeDraw;afterDraw;stop;");
}

TEST_F(NativePluginEventTest, OlderInterfaceVersionHearsNoEvents)
{
    InitDisplay();
    // One below the version the fixture restores, and set before the plug-in is registered. The
    // plug-in is still accepted at this version, but its trace must stay empty.
    TestPlugin::Instance().SetSDKVersion(0x1090008);
    LinkStatically();
    EC::Game* game = MakeGame("Main");
    ASSERT_TRUE(game->Start());
    ASSERT_TRUE(kernel->Update());
    game->NotifyNativePlugins(0x12345678);
    game->Stop();
    EXPECT_TRUE(Logged("M Registered statically linked native plugin 0 (TestPlugin)"));
    EXPECT_EQ(TestPlugin::Instance().GetEventTrace(), "");

    // The same instance with the newer version now hears start, which shows that the version alone
    // made the difference.
    TestPlugin::Instance().SetSDKVersion(0x1090009);
    ASSERT_TRUE(game->Start());
    game->NotifyNativePlugins(0x12345678);
    EXPECT_EQ(TestPlugin::Instance().GetEventTrace(), "start;") << "an unknown event reaches no plug-in";
    game->Stop();
}

// One bad entry in the static table must not stop the game or the good entry: Start still
// succeeds, and the refusal appears in the log.
TEST_F(NativePluginEventTest, StaticTableEntriesWithoutInstanceOrTwiceAreRefused)
{
    LinkStatically();
    // Takes index 1, after TestPlugin at index 0; those are the indexes the log lines carry. It is
    // counted among the two entries found although it has no instance.
    EC::StaticNativePluginTable::Add("Empty", nullptr);
    EC::Game* game = MakeGame("Main");
    ASSERT_TRUE(game->Start());
    EXPECT_TRUE(Logged("M Found 2 statically linked native plugin"));
    EXPECT_TRUE(Logged("W Failed to register statically linked native plugin 1 (Empty) : no instance found."));
    EXPECT_TRUE(Logged("M Registered statically linked native plugin 0 (TestPlugin)"));
    EXPECT_TRUE(Logged("W Could not register all referenced native plugins !"));
    // The same instance cannot be added to one runtime twice.
    Lines().clear();
    // Index 0 was already registered by Start, so this second attempt must fail and leave the
    // count at one.
    EXPECT_FALSE(game->RegisterStaticNativePlugin(0));
    EXPECT_TRUE(Logged("W Could not register statically linked native plugin 0 (TestPlugin)"));
    EXPECT_EQ(game->GetNativePlugins().GetCount(), 1u);
    game->Stop();
}

// A plug-in's event calling the engine's natives as a plug-in does: through the table the
// engine handed it.
::K7ZX::AIVariable CallNative(const char* package, const char* name, std::vector<::K7ZX::AIVariable> arguments = {})
{
    ::K7ZX::NativeAPIFunction function = TestPlugin::Instance().GetEngineAPI().Find(package, name);
    ::K7ZX::AIVariable results[8];
    // A native that is not found leaves results[0] as constructed, so callers get an empty value
    // and not a crash.
    if (function != nullptr)
        function(static_cast<std::uint32_t>(arguments.size()), arguments.data(), results);
    // Only the first result is passed on, which is enough for the natives called here.
    return results[0];
}

::K7ZX::AIVariable Text(const char* text)
{
    ::K7ZX::AIVariable value;
    value.SetStringValue(text);
    return value;
}

// What the nested-call hook saw after the handler it ran had returned.
struct NestedCallOutcome {
    // Also keeps the hook from running its body twice.
    bool ran = false;
    std::string heldText;  // a text the plug-in got before the handler ran
    std::string userID;    // user.getID of a handle it got before the handler ran
    // The reference for userID: the same native asked with the same handle before the handler ran.
    std::string firstUserID;
};
// A global because the hook is a plain function that receives only the event id; the test resets
// it before use.
NestedCallOutcome nested;

// Obtains a handle and two results in an event and drops them all, so that whatever is not
// reclaimed by the engine piles up from frame to frame.
void HandOutHandleAndText(std::uint32_t)
{
    ::K7ZX::AIVariable user = CallNative("application", "getCurrentUser");
    CallNative("string", "upper", {Text("a text handed to the plug-in during an event")});
    CallNative("user", "getID", {user});
}

// Inside an event a plug-in holds a handle and a text, then runs a handler synchronously.
void RunHandlerInsideEvent(std::uint32_t eventID)
{
    // Acts on a single event id and only once, so the outcome describes one nested call.
    if (eventID != 0x6a05f39a || nested.ran)
        return;
    // Set before the handler is sent, so an event arriving during that call would return at once.
    nested.ran = true;
    ::K7ZX::AIVariable user = CallNative("application", "getCurrentUser");
    nested.firstUserID = std::to_string(CallNative("user", "getID", {user}).GetNumberValue());
    // Kept as a bare pointer on purpose. Copying the text now would hide whether its storage
    // survives the handler.
    const char* held = CallNative("string", "upper", {Text("held across the handler")}).GetStringValue();
    // Runs Brain.onPoke before returning, while the outer event is still in progress.
    CallNative("user", "sendEventImmediate", {user, Text("Brain"), Text("onPoke")});
    // Asks for one more text after the handler; if the nested call had emptied the texts, this one
    // could land where the held text lies.
    CallNative("string", "upper", {Text("a later text of the same event")});
    // Copied only now, after both later calls, and still inside the event, since the text need not
    // live longer.
    nested.heldText = held != nullptr ? held : "(null)";
    ::K7ZX::AIVariable id = CallNative("user", "getID", {user});
    // A dropped handle would give no number, and the type check turns that into a text that cannot
    // equal firstUserID.
    nested.userID = id.GetType() == ::K7ZX::AIVariable::kTypeNumber ? std::to_string(id.GetNumberValue()) : "(none)";
}

// Runs many frames with a hook that keeps asking for handles and texts, then checks that neither
// builds up.
TEST_F(NativePluginEventTest, EventTimeNativesLeavePoolAndHandlesBounded)
{
    InitDisplay();
    LinkStatically();
    TestPlugin::Instance().SetEventHook(&HandOutHandleAndText);
    EC::Game* game = MakeGame("Main");
    ASSERT_TRUE(game->Start());
    for (int frame = 0; frame < 100; ++frame)
        ASSERT_TRUE(kernel->Update());
    // Compares lengths instead of the whole text: one start entry plus 100 frames of four entries
    // each, which shows that no frame lost or repeated its events.
    EXPECT_EQ(TestPlugin::Instance().GetEventTrace().size(), std::string("start;").size() +
                                                                  100 * std::string("frameBegin;frameEnd;beforeDraw;afterDraw;").size());
    EXPECT_EQ(game->GetAIRuntime()->GetHandleCount(), 0u);
    // If each of the 100 frames left even one text behind, the use would reach 100, so staying
    // below it means texts are reclaimed along the way.
    EXPECT_LT(EC::K7ZX::AIVariable::StringPool::GetUsed(), 100u);
    game->Stop();
}

// The handler's own call joins the event's: it neither empties the texts nor drops the handles
// the plug-in still holds.
TEST_F(NativePluginEventTest, HandlerRunFromAnEventKeepsThePluginsHandlesAndTexts)
{
    InitDisplay();
    LinkStatically();
    AIModelBuilder brain("Brain");
    brain.Handler("onPoke", "function Brain.onPoke() poked = string.upper('poked') end");
    std::string error;
    ASSERT_TRUE(brain.Write(folder, &error)) << error;
    GameWriter::Game description;
    description.aiModels = {"Brain"};
    EC::Game* game = MakeGame("Main", description);
    // Clears what an earlier run may have left; with ran still true the hook would return without
    // doing anything.
    nested = NestedCallOutcome();
    TestPlugin::Instance().SetEventHook(&RunHandlerInsideEvent);
    ASSERT_TRUE(game->Start());
    ASSERT_TRUE(kernel->Update());
    // Fatal, because the comparisons below would otherwise pass on two empty texts.
    ASSERT_TRUE(nested.ran);
    lua50_State* state = game->GetAIRuntime()->GetLuaState();
    lua50_getglobal(state, "poked");
    EXPECT_STREQ(lua50_tostring(state, -1), "POKED") << "the handler ran";
    lua50_pop(state, 1);
    EXPECT_EQ(nested.heldText, "HELD ACROSS THE HANDLER");
    EXPECT_EQ(nested.userID, nested.firstUserID);
    EXPECT_EQ(game->GetAIRuntime()->GetHandleCount(), 0u) << "released when the event ends";
    game->Stop();
}

} // namespace
