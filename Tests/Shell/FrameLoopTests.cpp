/*
 * Runs the frame loop with a fake host and a fake movie that write into the client's own record,
 * so one list shows the order of window steps, movie calls and client calls. DrawView is one tick:
 * it returns true when the loop should end, and a pause or a running movie cuts the tick short.
 * Time is passed in as an argument, so the timer tests compute deadlines without waiting. The
 * keyboard test replaces the platform's text input with counters.
 */
#include "RecordingClient.h"

#include "Shell/FrameLoop.h"
#include "Shell/MoviePlayer.h"
#include "Shell/NotificationCenter.h"
#include "Shell/ViewHost.h"

#include <filesystem>
#include <fstream>
#include <unistd.h>

using Strings = std::vector<std::string>;

namespace {

// A host whose steps land in the client's record, between the bridge's calls.
struct FakeHost : ViewHost {
    RecordingClient& client;
    // What CreateFramebuffer answers; set to false to play a failed framebuffer.
    bool framebufferComplete = true;
    explicit FakeHost(RecordingClient& c) : client(c) {}
    void PumpEvents() override { client.Record("host.PumpEvents"); }
    void MakeCurrent() override { client.Record("host.MakeCurrent"); }
    void BindFramebuffer() override { client.Record("host.BindFramebuffer"); }
    // Leaves no record, so the expected lists say nothing about when it is called.
    void FrameWillRun() override {}
    void Resolve() override { client.Record("host.Resolve"); }
    void Discard() override { client.Record("host.Discard"); }
    void Present() override { client.Record("host.Present"); }
    void HideSplash() override { client.Record("host.HideSplash"); }
    void SetMultipleTouchEnabled(bool on) override { client.Record(std::string("host.MultipleTouch ") + (on ? "on" : "off")); }
    bool CreateFramebuffer() override
    {
        client.Record("host.CreateFramebuffer");
        return framebufferComplete;
    }
    void DestroyFramebuffer() override { client.Record("host.DestroyFramebuffer"); }
};

struct FakeMovie : MoviePlayer {
    RecordingClient& client;
    // How many more times Update reports the movie as running.
    int ticksLeft = 2;
    bool accept = true;
    explicit FakeMovie(RecordingClient& c) : client(c) {}
    bool Play(Corvane::EngineCore::Origin, const std::string& location) override
    {
        client.Record("movie.Play " + location);
        return accept;
    }
    // Compares first and then counts down: from 2 it answers true, true, false, and the false
    // tells the loop that the movie has ended.
    bool Update() override { return ticksLeft-- > 0; }
    void Leave() override { ticksLeft = 0; }
    void Stop() override { client.Record("movie.Stop"); }
};

// The notification center is shared by the whole process, so it is reset on both sides of a test;
// registrations from one loop must not reach the next.
class FrameLoopTest : public RecordingClientTest {
protected:
    void SetUp() override
    {
        RecordingClientTest::SetUp();
        NotificationCenter::Shared().Reset();
    }
    void TearDown() override
    {
        NotificationCenter::Shared().Reset();
        RecordingClientTest::TearDown();
    }
    // Host and movie are declared before the loop that is handed them, so they are built first and
    // destroyed last.
    FakeHost host{client};
    FakeMovie movie{client};
    FrameLoop loop{host, &movie};
};

// The record of one undisturbed tick. The frame is drawn between binding and resolving, and
// presented only after the resolve and discard.
const Strings kFullTick = {"host.PumpEvents", "host.MakeCurrent", "host.BindFramebuffer", "RunOneFrame()",
                           "host.Resolve", "host.Discard", "host.Present", "host.MultipleTouch off"};

} // namespace

TEST_F(FrameLoopTest, ATickRunsItsStepsInOrder)
{
    EXPECT_FALSE(loop.DrawView());
    EXPECT_EQ(client.Take(), kFullTick);

    // The splash goes from the game's second frame; multi-touch follows the game.
    client.frameCount = 2;
    client.multiTouch = true;
    loop.DrawView();
    // The splash is hidden after the present and before the touch setting, so its entry replaces
    // the last one and the touch entry is added again behind it.
    Strings expected = kFullTick;
    expected.back() = "host.HideSplash";
    expected.push_back("host.MultipleTouch on");
    EXPECT_EQ(client.Take(), expected);

    // A script switched presenting off: the frame is drawn, not presented.
    K7ZClientNativeVariable arguments[2];
    // The number 1 with a boolean false is the pair that switches presenting off.
    arguments[0].type = K7ZClientNativeVariable::kTypeNumber;
    arguments[0].value.number = 1;
    arguments[1].type = K7ZClientNativeVariable::kTypeBoolean;
    arguments[1].value.boolean = 0;
    ClientBridge_OnEngineEvent(2, arguments, nullptr);
    loop.DrawView();
    const Strings calls = client.Take();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "host.Present"), 0);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "RunOneFrame()"), 1);

    client.gameEnded = true;
    EXPECT_TRUE(loop.DrawView()) << "the end of the game ends the loop";
}

TEST_F(FrameLoopTest, PausedTicksDoNothingNotEvenTheEndTest)
{
    ClientBridge_SetPaused(true);
    // Drops the Pause(1) entry, so that the empty record below speaks for the tick alone.
    client.Take();
    client.gameEnded = true;
    // The game has ended, yet the tick answers false: the pause is tested before the end, and not
    // even events are pumped.
    EXPECT_FALSE(loop.DrawView());
    EXPECT_TRUE(client.Take().empty());
}

TEST_F(FrameLoopTest, MoviesHoldTheGameBack)
{
    const std::filesystem::path bundle = std::filesystem::temp_directory_path() / ("k7zloop" + std::to_string(getpid()));
    std::filesystem::create_directories(bundle);
    std::ofstream(bundle / "Default.m4v") << "movie";
    std::ofstream(bundle / "clip.ogv") << "movie";
    // File names in movie requests are looked up from this folder.
    loop.SetBundleFolder(bundle.string());

    // The start-up movie: pending from creation, so that no tick runs a frame until it ends.
    loop.SetStartupMovie((bundle / "Default.m4v").string());
    EXPECT_FALSE(loop.DrawView());
    EXPECT_TRUE(client.Take().empty());
    loop.PlayDefaultMovieIfAny();
    EXPECT_EQ(client.Take(), Strings{"movie.Play " + (bundle / "Default.m4v").string()});
    // ticksLeft starts at 2, so these two ticks find the movie running: events are pumped, but the
    // game gets no frame.
    loop.DrawView();
    loop.DrawView();
    EXPECT_EQ(client.Take(), (Strings{"host.PumpEvents", "host.PumpEvents"}));
    EXPECT_EQ(loop.GetFramesRun(), 0u);
    loop.DrawView(); // the movie reports its end: the game goes on in the same tick
    // The movie is stopped before the client is told, and then a complete tick follows. That is
    // why PumpEvents appears twice in this one call.
    Strings ended = {"host.PumpEvents", "movie.Stop", "OnOverlayMovieStopped()"};
    ended.insert(ended.end(), kFullTick.begin(), kFullTick.end());
    EXPECT_EQ(client.Take(), ended);

    // An overlay movie: frames run without drawing; the end of a movie resumes a paused game.
    struct Case {
        std::string name;
        int started;
        std::string location;
    };
    const std::string clip = (bundle / "clip.ogv").string();
    // A file beside the bundle, outside it and the player's folders: refused as a missing one.
    const std::filesystem::path outside = bundle.string() + "-outside.ogv";
    std::ofstream(outside) << "movie";
    // A plain name is joined to the bundle folder, and a full path is accepted if it lies inside;
    // the ../ form leads out and is refused. In the address with an @, the part before it is only
    // user information: the host is [::1], this machine, so it is refused like 127.0.0.1.
    const std::vector<Case> cases = {
        {"", 0, ""},
        {"file://clip.ogv", 1, clip},
        {"file://" + clip, 1, clip},
        {"file://missing.ogv", 0, ""},
        {"file://" + outside.string(), 0, ""},
        {outside.string(), 0, ""},
        {"file://../" + outside.filename().string(), 0, ""},
        {"https://192.0.2.10/clip.ogv", 1, "https://192.0.2.10/clip.ogv"},
        {"http://127.0.0.1:8/clip.ogv", 0, ""},
        {"http://192.0.2.10@[::1]/clip.ogv", 0, ""},
        // A name is not looked up in the game's call (no wait on the name server there): it
        // starts as an unreachable address does, and its fetch fails.
        {"http://no-such-host.invalid/clip.ogv", 1, "http://no-such-host.invalid/clip.ogv"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(loop.PlayOverlayMovieFile(Corvane::EngineCore::Origin::Game, c.name.c_str()), c.started) << c.name;
        const Strings played = client.Take();
        // A refused name must not even reach the movie player, hence the empty list.
        EXPECT_EQ(played, c.started ? Strings{"movie.Play " + c.location} : Strings{}) << c.name;
        if (!c.started)
            continue;
        // One more running tick, then the end: the first DrawView below sees the movie playing,
        // the second sees it finish.
        movie.ticksLeft = 1;
        loop.DrawView();
        // Unlike the start-up movie, an overlay lets the game's frame run, but nothing is bound,
        // resolved or presented.
        EXPECT_EQ(client.Take(), (Strings{"host.PumpEvents", "RunOneFrame()"})) << c.name;
        // A paused tick normally does nothing. With a movie playing it still has to notice the
        // end, or the game would stay paused; the resume comes after movie.Stop and before the
        // client is told.
        ClientBridge_SetPaused(true);
        loop.DrawView();
        Strings resumed = {"Pause(1)", "host.PumpEvents", "movie.Stop", "Pause(0)", "OnOverlayMovieStopped()"};
        resumed.insert(resumed.end(), kFullTick.begin(), kFullTick.end());
        EXPECT_EQ(client.Take(), resumed) << c.name << ": the game goes on in the tick the movie ended";
        EXPECT_FALSE(loop.IsMoviePlaying());
    }
    std::filesystem::remove_all(bundle);
    std::filesystem::remove(outside);
}

TEST_F(FrameLoopTest, ActiveStateMovesTheTimerAndTheFramebuffer)
{
    using Clock = FrameTimer::Clock;
    // An arbitrary zero point; the times below are offsets from it.
    const Clock::time_point t0{};
    FrameTimer& timer = loop.GetTimer();
    timer.Start(t0);
    loop.ApplicationWillResignActive(t0);
    // The context is made current before the framebuffer is destroyed, and the client is paused
    // first so that it does not draw into it.
    EXPECT_EQ(client.Take(), (Strings{"host.MakeCurrent", "Pause(1)", "host.DestroyFramebuffer"}));
    EXPECT_EQ(timer.GetInterval(), std::chrono::milliseconds(500));
    // The slow interval counts from the moment of resigning, not from the deadline that was
    // pending.
    EXPECT_EQ(timer.GetDeadline(), t0 + std::chrono::milliseconds(500));
    host.framebufferComplete = false;
    loop.ApplicationDidBecomeActive(t0 + std::chrono::seconds(1));
    EXPECT_EQ(client.Take(), (Strings{"host.MakeCurrent", "host.CreateFramebuffer", "Pause(0)"}))
        << "an incomplete framebuffer is only logged";
    // Counted from the activation at 1 s; the 500 ms deadline set while inactive is dropped.
    EXPECT_EQ(timer.GetDeadline(), t0 + std::chrono::seconds(1) + timer.GetInterval());
    // 1/120 s is not a whole number of nanoseconds, so the comparison leaves room for rounding.
    EXPECT_NEAR(std::chrono::duration<double>(timer.GetInterval()).count(), 1.0 / 120.0, 1e-9);
    loop.ApplicationWillStop();
    EXPECT_EQ(client.Take(), Strings{"Shutdown()"});
}

TEST(FrameTimer, OneDeadlineWhateverTheCalls)
{
    using Clock = FrameTimer::Clock;
    using std::chrono::milliseconds;
    const Clock::time_point t0{};
    FrameTimer timer;
    timer.SetInterval(milliseconds(10), t0);
    EXPECT_FALSE(timer.IsRunning()) << "setting the interval of a stopped timer only stores it";
    EXPECT_FALSE(timer.Fire(t0 + milliseconds(100)));
    // The second start at 1 ms replaces the first, giving 1 + 10 = 11; a leftover deadline would
    // fire at 10.
    timer.Start(t0);
    timer.Stop();
    timer.Start(t0 + milliseconds(1));
    EXPECT_EQ(timer.GetDeadline(), t0 + milliseconds(11));
    EXPECT_FALSE(timer.Fire(t0 + milliseconds(10)));
    EXPECT_TRUE(timer.Fire(t0 + milliseconds(11)));
    EXPECT_EQ(timer.GetDeadline(), t0 + milliseconds(21)) << "deadlines, not delays: no drift";
    EXPECT_FALSE(timer.Fire(t0 + milliseconds(20)));
    // A slow tick: one tick at once, no burst of catch-up ticks.
    EXPECT_TRUE(timer.Fire(t0 + milliseconds(75)));
    // The deadline was 21 and the next would be 31, already past at 75, so it is moved up to the
    // current time.
    EXPECT_EQ(timer.GetDeadline(), t0 + milliseconds(75));
    // Due exactly now, so it fires and the deadline becomes 85; the same time asked again gives
    // nothing.
    EXPECT_TRUE(timer.Fire(t0 + milliseconds(75)));
    EXPECT_FALSE(timer.Fire(t0 + milliseconds(75)));
    // A new interval on a running timer takes effect from now.
    timer.SetInterval(milliseconds(500), t0 + milliseconds(80));
    // 80 + 500; the pending deadline of 85 is gone.
    EXPECT_EQ(timer.GetDeadline(), t0 + milliseconds(580));
}

TEST_F(FrameLoopTest, KeyboardFollowsTheFocusedEdit)
{
    VirtualKeyboard& keyboard = loop.GetKeyboard();
    int starts = 0, stops = 0;
    keyboard.startTextInput = [&] {
        ++starts;
        return true;
    };
    keyboard.stopTextInput = [&] { ++stops; };
    // Only the addresses are used, as two distinct edits to hold the focus.
    int first = 0, second = 0;
    client.keyboardNeeded = true;
    client.focusedEdit = &first;
    client.focusedText = "ab";
    // Brings the keyboard into line with what the client asks for. Here it opens the keyboard and
    // takes over the edit's text "ab", to which the typing below is added.
    keyboard.KeepInStep();
    EXPECT_TRUE(keyboard.IsVisible());
    EXPECT_EQ(starts, 1);
    keyboard.OnTextInput("c");
    // One accented letter in two bytes. Backspace has to remove both, or the text would end in a
    // broken character.
    keyboard.OnTextInput("\xc3\xa9");
    keyboard.OnBackspace();
    keyboard.OnReturn();
    EXPECT_EQ(client.Take(), (Strings{"SetFocusedEditText(\"abc\")", "SetFocusedEditText(\"abc\xc3\xa9\")",
                                      "SetFocusedEditText(\"abc\")", "ValidateFocusedEdit()"}))
        << "the whole text after each change; backspace removes a whole character";
    EXPECT_TRUE(keyboard.IsVisible()) << "return keeps the keyboard";

    // Another edit gets the focus: the field takes its text.
    client.focusedEdit = &second;
    client.focusedText = "xy";
    keyboard.KeepInStep();
    keyboard.OnTextInput("z");
    EXPECT_EQ(client.Take(), Strings{"SetFocusedEditText(\"xyz\")"});
    // Moving from one edit to another swaps the text without starting text input a second time.
    EXPECT_EQ(starts, 1);

    client.keyboardNeeded = false;
    keyboard.KeepInStep();
    EXPECT_FALSE(keyboard.IsVisible());
    EXPECT_EQ(stops, 1);
    // The client's focused edit is still set here; the keys are dropped because the keyboard is no
    // longer needed.
    keyboard.OnTextInput("q");
    keyboard.OnReturn();
    EXPECT_TRUE(client.Take().empty()) << "typing without a focused edit goes nowhere";
}
