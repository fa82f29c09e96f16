/*
 * Drives the client through its K7ZClient_ functions one frame at a time and checks the engine's
 * state, log lines, options and environment variables after the steps. Packs are written into a
 * temporary folder and named by file URLs; a request to load them is only taken up by later
 * frames, so each test queues a pack and then runs frames, by hand or through RunUntilState. The
 * fixture starts the client on an empty home folder and shuts it down after each test, so no
 * settings or saves pass between tests. The log collector is the second witness: several tests
 * tell waiting, loading and failing apart by its lines.
 */
#include "ClientCore/Engine/ClientAPI.h"
#include "ClientCore/Engine/ClientEngine.h"
#include "ClientCore/Engine/ClientOptions.h"
#include "ClientCore/Network/HTTP/HTTPConnectionManager.h"
#include "ClientCore/Network/NetworkManager.h"
#include "ClientTestSupport.h"
#include "EngineCore/HighLevel/AI/AIVariable.h"
#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/HighLevel/Game/GamePlayer.h"
#include "EngineCore/Kernel/Kernel.h"

using Corvane::ClientCore::ClientEngine;
using Corvane::ClientCore::GetClientEngine;
using Corvane::ClientCore::HTTPConnectionManager;
using Corvane::EngineCore::AIVariable;
using Corvane::EngineCore::GamePlayer;
using Corvane::EngineCore::Kernel;
using Corvane::EngineCore::Origin;
using Corvane::EngineCore::String;

namespace {

// Holds what the native handler was last given. The test passes its address as user data, so it
// has to outlive the frames that can call the handler.
struct NativeCall {
    int calls = 0;
    unsigned count = 0;
    float number = 0.0f;
    std::string text;
    bool flag = false;
};

void RecordNativeCall(unsigned char count, K7ZClientNativeVariable* arguments, void* userData)
{
    auto* call = static_cast<NativeCall*>(userData);
    ++call->calls;
    call->count = count;
    // The count is recorded for each call, but the arguments are read only when all three are
    // there; a shorter call leaves the three value fields as they were.
    if (count >= 3) {
        call->number = arguments[0].value.number;
        // A std::string cannot be built from a null pointer, so a null string is recorded as
        // empty.
        call->text = arguments[1].value.string != nullptr ? arguments[1].value.string : "";
        call->flag = arguments[2].value.boolean != 0;
    }
}

class ClientEngineStates : public ::testing::Test {
protected:
    // When Init fails, the fatal assertion makes GoogleTest skip the test body, but TearDown still
    // runs.
    void SetUp() override { ASSERT_EQ(K7ZClient_Init(home.Path().c_str()), 1); }
    void TearDown() override
    {
        // The shutdown comes before the printing, so that for a failed test the lines it logs are
        // shown too.
        K7ZClient_Shutdown();
        if (HasFailure())
            for (const std::string& line : log.GetLines())
                std::printf("log: %s\n", line.c_str());
    }

    ClientEngine& Engine() { return *GetClientEngine(); }
    std::string MainURL() const { return "file://" + bundle.Path("K7ZMain.zpq"); }
    std::string StartupURL() const { return "file://" + bundle.Path("K7ZStartup.zpq"); }
    // Null while the engine has no game, for example while it waits for a pack.
    GamePlayer* MainUser() { return Engine().GetGame() != nullptr ? Engine().GetGame()->GetMainUser() : nullptr; }
    // Null both when there is no user yet and when the variable is not set, so a caller has to
    // check the result before reading from it.
    const AIVariable* Variable(const char* name)
    {
        GamePlayer* user = MainUser();
        return user != nullptr ? user->GetEnvironment().variables.Find(name) : nullptr;
    }
    // Frames until the state is reached; false after a bounded number.
    bool RunUntilState(unsigned state)
    {
        // The state is compared before each frame: a state already reached costs no frame, and at
        // most ten are run.
        for (int i = 0; i < 10 && Engine().GetState() != state; ++i)
            K7ZClient_RunOneFrame();
        // Compared once more, because the tenth frame may be the one that reached the state.
        return Engine().GetState() == state;
    }

    // Members are built before SetUp and destroyed after TearDown, in reverse order, so both
    // folders exist from Init to Shutdown and the log still collects during the shutdown.
    TemporaryFolder home{"home"};
    TemporaryFolder bundle{"bundle"};
    ClientTestLog log;
};

} // namespace

// A pack file that is missing is waited for, not treated as a failure: the file is written only
// after two frames, and the third one loads it.
TEST_F(ClientEngineStates, WithoutStartupPackWaitsForTheMainPackThenRunsIt)
{
    K7ZClient_LoadPacks(nullptr, MainURL().c_str(), nullptr);
    // A frame returns 0 while no game runs and 1 once one does.
    EXPECT_EQ(K7ZClient_RunOneFrame(), 0);
    EXPECT_TRUE(log.Has("No Loading Pack"));
    EXPECT_EQ(Engine().GetState(), ClientEngine::kStateWaitingForMainPack);

    // A second frame with the file still missing has to change nothing; the absent "Loading file:"
    // line shows that no load was even tried.
    EXPECT_EQ(K7ZClient_RunOneFrame(), 0);
    EXPECT_EQ(Engine().GetState(), ClientEngine::kStateWaitingForMainPack);
    EXPECT_FALSE(log.Mentions("Loading file:"));

    ASSERT_TRUE(WriteGamePack(bundle.Path("K7ZMain.zpq"), "Test"));
    // One frame is enough to find the new file, load it and have its game running.
    EXPECT_EQ(K7ZClient_RunOneFrame(), 1);
    EXPECT_TRUE(log.Has("Loading " + MainURL()));
    EXPECT_TRUE(log.Has(MainURL() + " loaded"));
    EXPECT_EQ(Engine().GetState(), ClientEngine::kStateMainGameRunning);
    ASSERT_NE(Engine().GetGame(), nullptr);
    EXPECT_TRUE(Engine().GetGame()->IsRunning());
    EXPECT_EQ(K7ZClient_HasGameEnded(), 0);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(K7ZClient_RunOneFrame(), 1);
    // Three frames are certain to count. The bound is a minimum, so the test does not depend on
    // whether the loading frame is counted as well.
    EXPECT_GE(K7ZClient_GetGameFrameCount(), 3u);
}

// Follows the whole hand-over: wait for the start-up pack, run it, let it launch the main pack,
// run that. Both files exist from the beginning, so the order comes from the engine and not from
// which file turns up first.
TEST_F(ClientEngineStates, StartupPackRunsFirstWithTheStartupEnvironment)
{
    ASSERT_TRUE(WriteGamePack(bundle.Path("K7ZStartup.zpq"), "Startup"));
    ASSERT_TRUE(WriteGamePack(bundle.Path("K7ZMain.zpq"), "Main"));
    K7ZClient_LoadPacks(StartupURL().c_str(), MainURL().c_str(), nullptr);
    // The first frame only enters the waiting state, although the file is there; the load takes
    // place in the next one.
    EXPECT_EQ(K7ZClient_RunOneFrame(), 0);
    EXPECT_EQ(Engine().GetState(), ClientEngine::kStateWaitingForStartupPack);

    K7ZClient_RunOneFrame();
    EXPECT_TRUE(log.Has("Loading " + StartupURL()));
    EXPECT_TRUE(log.Has(StartupURL() + " loaded"));
    EXPECT_EQ(Engine().GetState(), ClientEngine::kStateStartupGameRunning);
    // The start-up game learns from its environment what to launch: the main pack's URL, and
    // "none" as the configuration because LoadPacks was given a null one.
    const AIVariable* packURI = Variable("K7ZStartUpOptions.PackURI");
    ASSERT_NE(packURI, nullptr);
    EXPECT_EQ(std::string(packURI->GetStringValue().GetBuffer()), MainURL());
    const AIVariable* configURI = Variable("K7ZStartUpOptions.ConfigURI");
    ASSERT_NE(configURI, nullptr);
    EXPECT_EQ(std::string(configURI->GetStringValue().GetBuffer()), "none");

    // The start-up game launches the main pack as a game script would.
    EXPECT_TRUE(Kernel::GetInstance()->LaunchPack(packURI->GetStringValue(), configURI->GetStringValue()));
    // The launch changes the state at once, with no frame in between; only the load itself needs
    // frames.
    EXPECT_EQ(Engine().GetState(), ClientEngine::kStateWaitingForMainPack);
    // The text "none" stands for no configuration and must not be stored as if it were one.
    EXPECT_TRUE(Engine().GetConfiguration().IsEmpty());
    EXPECT_TRUE(RunUntilState(ClientEngine::kStateMainGameRunning));
    // The name tells the two games apart: the start-up pack was written with "Startup", the main
    // one with "Main".
    EXPECT_EQ(std::string(Engine().GetGame()->GetName().GetBuffer()), "Main");
}

// Each loaded game's socket time-out reaches the network manager, also the one it holds from
// its load: a shorter one that the start-up game's script set does not carry over.
TEST_F(ClientEngineStates, EachLoadedGameSetsTheNetworkSocketTimeout)
{
    constexpr unsigned kSocketTimeout = 56;
    ASSERT_TRUE(WriteGamePack(bundle.Path("K7ZStartup.zpq"), "Startup"));
    ASSERT_TRUE(WriteGamePack(bundle.Path("K7ZMain.zpq"), "Main"));
    K7ZClient_LoadPacks(StartupURL().c_str(), MainURL().c_str(), nullptr);
    ASSERT_TRUE(RunUntilState(ClientEngine::kStateStartupGameRunning));
    ASSERT_NE(Engine().GetNetworkManager(), nullptr);
    // The value 1 differs from the 5 that the main game holds, so a time-out left over from the
    // start-up game would show in the last check.
    Engine().GetGame()->SetOption(kSocketTimeout, 1, true);
    EXPECT_EQ(Engine().GetNetworkManager()->GetSocketTimeout(), 1);

    EXPECT_TRUE(Kernel::GetInstance()->LaunchPack(String(MainURL().c_str()), String("none")));
    ASSERT_TRUE(RunUntilState(ClientEngine::kStateMainGameRunning));
    // Read from the game first, then compared with the network manager: the first check pins the
    // game's own value, the second that it was passed on.
    const unsigned mainTimeout = Engine().GetGame()->GetOption(kSocketTimeout);
    EXPECT_EQ(mainTimeout, 5u);
    EXPECT_EQ(Engine().GetNetworkManager()->GetSocketTimeout(), int(mainTimeout));
}

// The same for the HTTP redirection switch: the start-up game turns it off, the main game loads
// with it on (its default) and the network manager follows the main game.
TEST_F(ClientEngineStates, EachLoadedGameSetsTheHTTPRedirection)
{
    constexpr unsigned kRedirection = 73;
    ASSERT_TRUE(WriteGamePack(bundle.Path("K7ZStartup.zpq"), "Startup"));
    ASSERT_TRUE(WriteGamePack(bundle.Path("K7ZMain.zpq"), "Main"));
    K7ZClient_LoadPacks(StartupURL().c_str(), MainURL().c_str(), nullptr);
    ASSERT_TRUE(RunUntilState(ClientEngine::kStateStartupGameRunning));
    ASSERT_NE(Engine().GetNetworkManager(), nullptr);
    // This pointer is used again after the main game has loaded, so the test relies on the network
    // manager keeping the same connection manager across the change of games.
    const HTTPConnectionManager* http = Engine().GetNetworkManager()->GetHTTPConnectionManager();
    ASSERT_NE(http, nullptr);
    Engine().GetGame()->SetOption(kRedirection, 0, true);
    EXPECT_FALSE(http->IsRedirectionEnabled());

    EXPECT_TRUE(Kernel::GetInstance()->LaunchPack(String(MainURL().c_str()), String("none")));
    ASSERT_TRUE(RunUntilState(ClientEngine::kStateMainGameRunning));
    // Checks the main game's own option first, so a failure shows whether the default or its
    // passing on to the network is wrong.
    EXPECT_EQ(Engine().GetGame()->GetOption(kRedirection), 1u);
    EXPECT_TRUE(http->IsRedirectionEnabled());
}

// Launch can take the environment itself as XML text in place of a configuration URI. It has to be
// in place when the main game reaches its running state.
TEST_F(ClientEngineStates, InlineEnvironmentIsAppliedBeforeTheMainGameRuns)
{
    ASSERT_TRUE(WriteGamePack(bundle.Path("K7ZMain.zpq"), "Main"));
    K7ZClient_RunOneFrame();
    // The V element becomes the variable "score" with the number 12, and the n attribute of VE
    // becomes the environment's name, "Saved".
    Engine().Launch(MainURL().c_str(), "<Env><VE i=\"0\" n=\"Saved\"><V t=\"1\" n=\"score\">12</V></VE></Env>",
                    Origin::Player);
    EXPECT_TRUE(RunUntilState(ClientEngine::kStateMainGameRunning));
    const AIVariable* score = Variable("score");
    ASSERT_NE(score, nullptr);
    EXPECT_EQ(score->GetNumberValue(), 12.0f);
    EXPECT_EQ(std::string(MainUser()->GetEnvironment().name.GetBuffer()), "Saved");
}

// The counterpart of the missing file: a file that exists but is no pack ends the game instead of
// being waited for.
TEST_F(ClientEngineStates, APackThatDoesNotOpenEndsTheGame)
{
    WriteText(bundle.Path("K7ZMain.zpq"), "not a pack at all");
    K7ZClient_LoadPacks(nullptr, MainURL().c_str(), nullptr);
    // This frame only enters the waiting state; the next one tries the load and fails.
    K7ZClient_RunOneFrame();
    EXPECT_EQ(K7ZClient_RunOneFrame(), 0);
    EXPECT_TRUE(log.Has(MainURL() + " failed to load"));
    EXPECT_EQ(K7ZClient_HasGameEnded(), 1);
    // The end is lasting: a further frame still reports that no game runs.
    EXPECT_EQ(K7ZClient_RunOneFrame(), 0);
}

TEST_F(ClientEngineStates, APackWithoutAGameEndsTheGame)
{
    Corvane::Tools::PackWriter writer({});
    // The pack itself is valid and opens, but it has no file under Games/, so the failure comes
    // one step later than for a broken pack.
    writer.AddFile("Resources/readme.txt", {'h', 'i'});
    ASSERT_TRUE(writer.Write(bundle.Path("K7ZMain.zpq")));
    K7ZClient_LoadPacks(nullptr, MainURL().c_str(), nullptr);
    K7ZClient_RunOneFrame();
    EXPECT_EQ(K7ZClient_RunOneFrame(), 0);
    // Has compares whole lines, so the logged line ends right after the colon, with no name behind
    // it.
    EXPECT_TRUE(log.Has("Cannot load Application : "));
    EXPECT_EQ(K7ZClient_HasGameEnded(), 1);
}

TEST_F(ClientEngineStates, NativeHandlerFiresOnSendEvent)
{
    ASSERT_TRUE(WriteGamePack(bundle.Path("K7ZMain.zpq"), "Test"));
    NativeCall call;
    // Installed before any pack is loaded, so the handler has to survive the load to receive the
    // event.
    ASSERT_EQ(K7ZClient_InstallNativeHandler("Native", "onPing", RecordNativeCall, &call), 1);
    K7ZClient_LoadPacks(nullptr, MainURL().c_str(), nullptr);
    ASSERT_TRUE(RunUntilState(ClientEngine::kStateMainGameRunning));

    // The order of number, string and boolean is the one RecordNativeCall reads back.
    K7ZClientNativeVariable arguments[3];
    arguments[0].SetNumber(1.5f);
    arguments[1].SetString("hi");
    arguments[2].SetBoolean(true);
    // An event without a model name comes first: it must not spoil the one after it.
    ASSERT_EQ(K7ZClient_SendEvent(nullptr, "onNothing", 1, arguments), 1);
    ASSERT_EQ(K7ZClient_SendEvent("Native", "onPing", 3, arguments), 1);
    // Events are delivered by frames, not by SendEvent itself. The loop stops at the first call
    // and allows up to four frames, so the exact delay is left open.
    for (int i = 0; i < 4 && call.calls == 0; ++i)
        K7ZClient_RunOneFrame();
    EXPECT_EQ(call.calls, 1);
    EXPECT_EQ(call.count, 3u);
    EXPECT_EQ(call.number, 1.5f);
    EXPECT_EQ(call.text, "hi");
    EXPECT_TRUE(call.flag);
}

// The settings screen is a start-up game that talks to the engine through K7ZOption variables: the
// engine publishes its options there, and a frame reads the changed ones back and saves them.
TEST_F(ClientEngineStates, SettingsScreenPublishesOptionsAndReadsBackOnlyNumbers)
{
    ASSERT_TRUE(WriteGamePack(bundle.Path("K7ZStartup.zpq"), "Settings"));
    // Set before the load, so that the game finds "options" in K7ZOption.Mode.
    K7ZClient_SetMode(2);
    K7ZClient_LoadPacks(StartupURL().c_str(), nullptr, nullptr);
    ASSERT_TRUE(RunUntilState(ClientEngine::kStateStartupGameRunning));
    const AIVariable* mode = Variable("K7ZOption.Mode");
    ASSERT_NE(mode, nullptr);
    EXPECT_EQ(std::string(mode->GetStringValue().GetBuffer()), "options");
    ASSERT_NE(Variable("K7ZOption.RenderType"), nullptr);
    // The home folder was empty at Init, so this 2 does not come from a saved file.
    EXPECT_EQ(Variable("K7ZOption.RenderType")->GetNumberValue(), 2.0f);

    GamePlayer* user = MainUser();
    AIVariable text;
    // A digit held as a string is still a string: AALevel stays 0, while the number given for
    // RenderType below is taken over.
    text.SetStringValue("7");
    user->SetEnvironmentVariable("K7ZOption.AALevel", text);
    AIVariable number;
    number.SetNumberValue(1.0f);
    user->SetEnvironmentVariable("K7ZOption.RenderType", number);
    AIVariable yes;
    yes.SetBooleanValue(true);
    // This flag asks the engine to act on the screen's values; one frame handles it.
    user->SetEnvironmentVariable("K7ZOption.Message_QuitOnOK", yes);
    K7ZClient_RunOneFrame();

    EXPECT_EQ(Engine().GetOptions()->GetRenderLevel(), 1u);
    EXPECT_EQ(Engine().GetOptions()->GetAALevel(), 0u);
    // The engine lowers the flag itself, so one request is not handled again in the next frame.
    EXPECT_FALSE(Variable("K7ZOption.Message_QuitOnOK")->GetBooleanValue());
    std::string config = ReadText(home.Path("K7ZClient.cfg"));
    // The line feed is part of the search, so a longer value such as 10 would not match.
    EXPECT_NE(config.find("RenderLevel=1\n"), std::string::npos) << config;
}
