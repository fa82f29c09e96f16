/*
 * Drives the ClientBridge_ functions against a recording client that turns each call it receives
 * into a line of text. A test makes its bridge calls, then compares what client.Take() hands over,
 * mostly as a whole list, so an extra, missing or moved call fails. Later checks rely on Take()
 * emptying the record. Bridge state outlives a single call, which is why some tests reset it
 * between cases. The last test leaves the bridge and starts real processes through
 * OpenURLInApplication, with a script standing in for the desktop's link opener.
 */
#include "RecordingClient.h"

#include "Shell/CloudStore.h"
#include "Shell/GameCenterController.h"
#include "Shell/OpenURL.h"
#include "EngineCore/Kernel/URLOpener.h"
#include "Shell/WakeUpWWAN.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fstream>
#include <sstream>
#include <thread>
#include <unistd.h>

using Strings = std::vector<std::string>;

namespace {

// The tag is set together with the matching value member; the cases below rely on the tag to tell
// the number 0 from the boolean false.
K7ZClientNativeVariable Number(float value)
{
    K7ZClientNativeVariable v;
    v.type = K7ZClientNativeVariable::kTypeNumber;
    v.value.number = value;
    return v;
}

// Keeps the pointer as given, null included, so the text has to outlive the variable; the callers
// pass literals or null.
K7ZClientNativeVariable Text(const char* text)
{
    K7ZClientNativeVariable v;
    v.type = K7ZClientNativeVariable::kTypeString;
    v.value.string = text;
    return v;
}

K7ZClientNativeVariable Boolean(bool value)
{
    K7ZClientNativeVariable v;
    v.type = K7ZClientNativeVariable::kTypeBoolean;
    v.value.boolean = value ? 1 : 0;
    return v;
}

} // namespace

using ClientBridgeTest = RecordingClientTest;

// Pins the whole start-up sequence: a callback or handler installed earlier, later or twice shows
// up as a different list.
TEST_F(ClientBridgeTest, StartsTheClientInTheFixedOrder)
{
    // Set before the start because Start sends the viewport: these two numbers come back in
    // SetViewport.
    ClientBridge_SetBackingSize(480, 320);
    ASSERT_EQ(ClientBridge_Init("/lib", "/docs", "/caches/Cache"), 1);
    // Only the address of this variable matters: it plays the view, which the record prints as
    // "view", or as "null" when none is given.
    int marker = 0;
    ASSERT_EQ(ClientBridge_Start(nullptr, "file:///b/K7ZMain.zpq", &marker), 1);
    const Strings expected = {
        "Init(\"/docs\")",
        "SetCacheFolder(\"/caches/Cache\")",
        "SetViewRotation(0)",
        "SetViewport(view, 0, 0, 480, 320)",
        "SetFullscreen(0)",
        "SetMode(1)",
        "SetOpenURLCallback(bridge)",
        "SetNetworkWakeUpCallback()",
        "SetPlayOverlayMovieCallback(bridge)",
        "SetStopOverlayMovieCallback(bridge)",
        "SetLogCallbacks(bridge x3)",
        "LoadPacks(null, \"file:///b/K7ZMain.zpq\", null)",
        "InstallNativeHandler(\"ios_gamecenter\", \"onLogin\")",
        "InstallNativeHandler(\"ios_gamecenter\", \"onShowGC\")",
        "InstallNativeHandler(\"ios_gamecenter\", \"onReportAchievement\")",
        "InstallNativeHandler(\"ios_iCloud\", \"onGetContent\")",
        "InstallNativeHandler(\"ios_iCloud\", \"onSetContent\")",
        "RegisterClientFunction(\"onEngineEvent\")",
    };
    EXPECT_EQ(client.Take(), expected);
    EXPECT_EQ(client.wakeUp, &WakeUpWWAN);

    // A failed client start stops before the cache folder; the viewport defaults to 320 x 480.
    client.initResult = 0;
    // Forgets the 480 x 320 set above; without this the default viewport could not show.
    ClientBridge_ResetState();
    EXPECT_EQ(ClientBridge_Init("/lib", "/docs", "/c"), 0);
    // Start is called even though Init failed, to show that the view calls still go out while
    // SetCacheFolder is absent between Init and SetViewRotation.
    ClientBridge_Start("file:///s", "file:///m", nullptr);
    const Strings calls = client.Take();
    EXPECT_EQ(calls[0], "Init(\"/docs\")");
    EXPECT_EQ(calls[1], "SetViewRotation(0)");
    EXPECT_EQ(calls[2], "SetViewport(null, 0, 0, 320, 480)");
}

// While paused, each of the six calls in sendAll has to vanish; after the resume the same six have
// to arrive, which proves that the pause caused the silence.
TEST_F(ClientBridgeTest, PauseDropsInputAndFramesInsteadOfQueueingThem)
{
    // One touch is filled in and the other four are zeroed by the initializer, so they are
    // recorded as [0 0 0 0]: the client gets five entries whatever the number of active touches.
    const K7ZClientTouch touches[5] = {{1, 1, 0.5f, -0.5f}};
    auto sendAll = [&] {
        ClientBridge_OnMouseMove(0.25f, 0.5f);
        ClientBridge_OnMouseButtonDown();
        ClientBridge_OnMouseButtonUp();
        ClientBridge_OnAccelerometer(0, 0, 1);
        ClientBridge_OnTouchEvent(touches);
        return ClientBridge_RunOneFrame();
    };
    ClientBridge_SetPaused(true);
    EXPECT_TRUE(ClientBridge_IsPaused());
    // A paused frame answers 1 without asking the client, so the caller sees an ordinary result.
    EXPECT_EQ(sendAll(), 1u);
    EXPECT_EQ(client.Take(), Strings{"Pause(1)"});
    ClientBridge_SetPaused(false);
    EXPECT_EQ(client.Take(), Strings{"Pause(0)"}) << "nothing held back comes out on resume";
    sendAll();
    const Strings expected = {"OnMouseMove(0.25, 0.5)", "OnMouseButtonDown()", "OnMouseButtonUp()",
                              "OnAccelerometer(0, 0, 1)",
                              "OnTouchEvent([1 1 0.5 -0.5] [0 0 0 0] [0 0 0 0] [0 0 0 0] [0 0 0 0])", "RunOneFrame()"};
    EXPECT_EQ(client.Take(), expected);
}

// Presenting is on after a reset. It goes off only for exactly two arguments, a number that
// truncates to 1 and a boolean false; another count or type leaves it alone.
TEST_F(ClientBridgeTest, EngineEventSwitchesPresentingOnlyForOneAndABoolean)
{
    struct Case {
        const char* name;
        std::vector<K7ZClientNativeVariable> arguments;
        bool presenting;
    };
    // Truncation goes towards zero: 1.9 becomes 1 and matches, while 0.5 and -0.5 both become 0
    // and do not.
    const std::vector<Case> cases = {
        {"(1, false)", {Number(1), Boolean(false)}, false},
        {"(1.9, false) truncates to 1", {Number(1.9f), Boolean(false)}, false},
        {"(2, false)", {Number(2), Boolean(false)}, true},
        {"(0.5, false)", {Number(0.5f), Boolean(false)}, true},
        {"(-0.5, false)", {Number(-0.5f), Boolean(false)}, true},
        {"(1, 0) with a number", {Number(1), Number(0)}, true},
        {"(\"1\", false) with a string", {Text("1"), Boolean(false)}, true},
        {"one argument", {Number(1)}, true},
        {"three arguments", {Number(1), Boolean(false), Boolean(false)}, true},
    };
    for (const Case& c : cases) {
        // Without the reset, the first case would leave presenting off and the later cases that
        // expect true would fail.
        ClientBridge_ResetState();
        ClientBridge_OnEngineEvent(static_cast<unsigned>(c.arguments.size()), c.arguments.data(), nullptr);
        EXPECT_EQ(ClientBridge_IsPresentingFrames(), c.presenting) << c.name;
    }
    const K7ZClientNativeVariable on[2] = {Number(1), Boolean(true)};
    const K7ZClientNativeVariable off[2] = {Number(1), Boolean(false)};
    // Switched off first, since presenting is already on here and a lone "on" would prove nothing.
    ClientBridge_OnEngineEvent(2, off, nullptr);
    ClientBridge_OnEngineEvent(2, on, nullptr);
    EXPECT_TRUE(ClientBridge_IsPresentingFrames());
}

// The handlers' argument test, and what reaches the glue behind them (no achievement controller
// exists: a report is answered at once as a failure; the cloud store has no folder: reads are "").
TEST_F(ClientBridgeTest, NativeHandlersActOnlyOnOneStringArgument)
{
    GameCenter_Destroy();
    ICloud_SetStoreFolder("");
    // The null is in the text pointer, not in the argument list: the handler still acts on it and
    // reports an empty id.
    K7ZClientNativeVariable nullText = Text(nullptr);
    K7ZClientNativeVariable one[1] = {Text("ach.first")};
    K7ZClientNativeVariable two[2] = {Text("a"), Text("b")};
    K7ZClientNativeVariable number[1] = {Number(3)};
    struct Case {
        const char* name;
        // Given apart from the list, so that a count of 1 can come with no list and a count of 0
        // with a valid one; the handler has to check both.
        unsigned char count;
        K7ZClientNativeVariable* arguments;
        Strings sent;
    };
    const std::vector<Case> cases = {
        {"no argument list", 1, nullptr, {}},
        {"no argument", 0, one, {}},
        {"two arguments", 2, two, {}},
        {"a number", 1, number, {}},
        {"a string", 1, one, {"SendEvent(\"ios_gamecenter\", \"onReportAchievementResult\", 0, \"ach.first\")"}},
        {"a null text", 1, &nullText, {"SendEvent(\"ios_gamecenter\", \"onReportAchievementResult\", 0, \"\")"}},
    };
    for (const Case& c : cases) {
        ClientBridge_OnReportAchievement(c.count, c.arguments, nullptr);
        EXPECT_EQ(client.Take(), c.sent) << c.name;
    }
    // These three answer without a string argument: login and content are called with none, ShowGC
    // with two.
    ClientBridge_OnLogin(0, nullptr, nullptr);
    ClientBridge_OnShowGC(2, two, nullptr);
    ClientBridge_OnGetContent(0, nullptr, nullptr);
    const Strings answers = {"SendEvent(\"ios_gamecenter\", \"onLoginResult\", 0)",
                             "SendEvent(\"ios_gamecenter\", \"onGCFinished\")",
                             "SendEvent(\"ios_iCloud\", \"onContentReceived\", \"\")"};
    EXPECT_EQ(client.Take(), answers);
}

// Each sender has a fixed model and event name. The cloud text "50%" has to arrive unchanged, so a
// percent sign in the content must not be read as a format.
TEST_F(ClientBridgeTest, EventSendersUseTheGlueModels)
{
    ClientBridge_SendLoginResult(1);
    ClientBridge_SendReportAchievementResult(1, "id");
    ClientBridge_SendCloudContent("50%");
    ClientBridge_SendGamepadConnected();
    ClientBridge_SendGamepadDisconnected();
    ClientBridge_SendButtonPressed("a");
    ClientBridge_SendButtonReleased("l1");
    const Strings expected = {
        "SendEvent(\"ios_gamecenter\", \"onLoginResult\", 1)",
        "SendEvent(\"ios_gamecenter\", \"onReportAchievementResult\", 1, \"id\")",
        "SendEvent(\"ios_iCloud\", \"onContentReceived\", \"50%\")",
        "SendEvent(\"ios_gamepadMode\", \"onConnect\")",
        "SendEvent(\"ios_gamepadMode\", \"onDisconnected\")",
        "SendEvent(\"ios_gamepadMode\", \"onPressButton\", \"a\")",
        "SendEvent(\"ios_gamepadMode\", \"onReleaseButton\", \"l1\")",
    };
    EXPECT_EQ(client.Take(), expected);
}

TEST_F(ClientBridgeTest, OverlayMoviesNeedAPlayer)
{
    // With no handler set, the callback reports that nothing was played, so this check has to come
    // before the handler is installed.
    EXPECT_FALSE(ClientBridge_PlayOverlayMovieCallback("file://intro.m4v", nullptr));
    // Static because the handler is a lambda without captures, which can reach a static local but
    // not an ordinary one.
    static std::string asked;
    ClientBridge_SetOverlayMovieHandler(
        [](const char* name, void*) {
            asked = name;
            return 1;
        },
        nullptr);
    EXPECT_TRUE(ClientBridge_PlayOverlayMovieCallback("file://intro.m4v", nullptr));
    EXPECT_EQ(asked, "file://intro.m4v");
}

// The URL reaches the handler as its one argument, escaped, without a shell in between: a fake
// xdg-open first on the PATH writes what it was given, and waits for a go-ahead file before it
// ends. Only one runs at a time and only a few start a minute; a web link whose host is this
// machine never reaches it.
TEST(OpenURL, HandsTheEscapedURLToOneHandlerAtATime)
{
    using Corvane::EngineCore::URLOpener;
    // The process id keeps test runs going on at the same time out of each other's folder.
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / ("k7zurl" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    const std::filesystem::path out = folder / "args";
    const std::filesystem::path go = folder / "go";
    const std::filesystem::path done = folder / "done";
    {
        std::ofstream script(folder / "xdg-open");
        // The arguments go to a .part file that is then renamed, so args appears complete and a
        // waiting test cannot read half of it. Each argument gets its own brackets: a URL split in
        // two would show as two pairs. The script removes the go file so that the next run waits
        // again, and writes done last.
        script << "#!/bin/sh\nfor a in \"$@\"; do printf '[%s]' \"$a\"; done >> '" << out.string() << ".part'\n"
               << "mv '" << out.string() << ".part' '" << out.string() << "'\n"
               << "while [ ! -e '" << go.string() << "' ]; do sleep 0.05; done\n"
               << "rm -f '" << go.string() << "'\n: > '" << done.string() << "'\n";
    }
    std::filesystem::permissions(folder / "xdg-open", std::filesystem::perms::owner_all);
    const std::string savedPath = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "";
    // The old PATH stays behind the new folder because the script itself needs mv, rm and sleep.
    setenv("PATH", (folder.string() + ":" + savedPath).c_str(), 1);
    // Asks until the answer is yes (each question asked once), or a fault's deadline passes.
    const auto waitFor = [](const std::function<bool()>& finished) {
        // The question is asked before the clock is read, so it is asked at least once. A yes
        // returns at once, so polling with OpenURLInApplication stops at the first accepted open.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        for (;;) {
            if (finished())
                return true;
            if (std::chrono::steady_clock::now() >= end)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    };
    const auto read = [&out] {
        std::ifstream in(out);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    };
    struct Case {
        const char* url;
        int result;
        const char* received; // null: the handler is not started
    };
    // A space becomes %20, a quote %22 and the two bytes of the accented letter %C3%A9, while the
    // ready-made %41 is not escaped again. The $(...) arrives as plain text, since no shell reads
    // it. The loopback link is accepted with 1 although no handler runs for it; "--help" and the
    // empty text are refused at once with 0.
    const Case cases[] = {
        {"http://198.51.100.7/a b?q=\"x\";$(touch /tmp/no)&r=%41", 1,
         "[http://198.51.100.7/a%20b?q=%22x%22;$(touch%20/tmp/no)&r=%41]"},
        {"https://198.51.100.7/caf\xc3\xa9", 1, "[https://198.51.100.7/caf%C3%A9]"},
        {"http://127.0.0.1:9/x", 1, nullptr},
        {"--help", 0, nullptr},
        {"", 0, nullptr},
    };
    // Counts accepted opens, not handler runs: two web links, the loopback link and the mailto
    // link that follows it make 4, the figure compared with the limit below.
    int started = 0;
    // Lets the running handler end, and waits until it has.
    const auto release = [&] {
        // Removed before the go-ahead is given; a done file left from the run before would end the
        // wait too early.
        std::filesystem::remove(done);
        std::ofstream(go.string()).put('\n');
        return waitFor([&done] { return std::filesystem::exists(done); });
    };
    for (const Case& c : cases) {
        // Clears the previous output, so that waiting for the file means waiting for this case's
        // handler.
        std::filesystem::remove(out);
        if (c.result == 0) {
            EXPECT_EQ(OpenURLInApplication(c.url), 0) << c.url;
            continue;
        }
        // The one before may still be ending: handed over once it has.
        EXPECT_TRUE(waitFor([&c] { return OpenURLInApplication(c.url) == 1; })) << c.url;
        ++started;
        if (c.received == nullptr) {
            // Refused on its thread, after its address: nothing runs, the next one goes at once.
            EXPECT_TRUE(waitFor([] { return OpenURLInApplication("mailto:a@example.test") == 1; })) << c.url;
            ++started;
            ASSERT_TRUE(waitFor([&out] { return std::filesystem::exists(out); }));
            // The mailto link is alone in the file, so the loopback link before it wrote nothing.
            EXPECT_EQ(read(), "[mailto:a@example.test]") << c.url;
            EXPECT_TRUE(release());
            continue;
        }
        ASSERT_TRUE(waitFor([&out] { return std::filesystem::exists(out); })) << c.url;
        EXPECT_EQ(read(), c.received) << c.url;
        // While it runs, another is refused.
        EXPECT_EQ(OpenURLInApplication("http://198.51.100.7/second"), 0);
        EXPECT_TRUE(release());
    }
    // The minute's opens are used up: refused even once the last one has ended.
    ASSERT_EQ(started, URLOpener::kOpensPerMinute);
    std::filesystem::remove(out);
    EXPECT_EQ(OpenURLInApplication("http://198.51.100.7/fifth"), 0);
    EXPECT_FALSE(std::filesystem::exists(out));
    // PATH belongs to the whole process, so it is put back before the folder it names is deleted.
    setenv("PATH", savedPath.c_str(), 1);
    std::filesystem::remove_all(folder);
}
