#include "../Client/ClientTestSupport.h"

#include "MediaWriter.h"

#include <array>
#include <cstdlib>
#include <sys/wait.h>

namespace {

struct PlayerRun {
    int status = -1;
    std::string output;
};

// Runs a shell command line (already quoted) and collects both streams.
PlayerRun RunCommand(const std::string& command)
{
    PlayerRun run;
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (pipe == nullptr)
        return run;
    std::array<char, 4096> block;
    std::size_t got;
    while ((got = std::fread(block.data(), 1, block.size(), pipe)) > 0)
        run.output.append(block.data(), got);
    const int status = pclose(pipe);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

std::string Player() { return std::string("env GALLIUM_DRIVER=llvmpipe LP_NUM_THREADS=1 '") + CORVANE_K7ZPLAYER + "'"; }

std::string Quote(const std::string& text) { return "'" + text + "'"; }

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The player on a virtual X server. SDL's X11 video layer starts the session-bus library, which
// keeps one block (and two it points to, allocated through the sanitizer's own frames) that no
// call of its releases before the process ends: the leak checker leaves those out, and only in
// these runs.
std::string InWindow(const TemporaryFolder& home)
{
    WriteText(home.Path("leaks.supp"), "leak:libdbus-1.so\nleak:libasan.so\n");
    return "env LSAN_OPTIONS=suppressions=" + Quote(home.Path("leaks.supp")) +
           " xvfb-run -a -s '-screen 0 800x600x24' " + Player();
}

// A bundle with the demo's main pack.
void CopyDemo(const TemporaryFolder& bundle)
{
    std::filesystem::copy_file(CORVANE_BINARY_DIR "/Games/Demo/K7ZMain.zpq", bundle.Path("K7ZMain.zpq"));
}

} // namespace

// The demo in a real window on a virtual X server: OpenGL ES 2.0 through SDL, 120 frames.
TEST(PlayerWindow, PlaysTheDemoInAWindow)
{
    if (std::system("command -v xvfb-run > /dev/null 2>&1") != 0)
        GTEST_SKIP() << "xvfb-run is not installed (package xvfb): no X server to open a window on";
    TemporaryFolder home("home");
    PlayerRun run = RunCommand(InWindow(home) + " --frames 120 --setting LaunchWait=0 --home " + Quote(home.Path()) +
                               " '" CORVANE_BINARY_DIR "/Games/Demo'");
    EXPECT_EQ(run.status, 0) << run.output;
    for (const char* line : {"k7zplayer: window of 480x320 points, OpenGL ES 2.0, 480x320 pixels, content scale 1, "
                             "no multisampling",
                             "GLES2 Extensions :", "[Demo] Welcome! Round 1 is about to start",
                             "K7ZEngine_NotificationCenter flushNotifications", "GC CONTROLLER initialized",
                             "iCloud setup"})
        EXPECT_TRUE(Contains(run.output, line)) << line << "\n" << run.output;
}

// The bundle's options file forces OpenGL ES 1.1, multisampling is clamped away there, and a
// portrait code gives a portrait window.
TEST(PlayerWindow, BundleOptionsShapeTheWindow)
{
    if (std::system("command -v xvfb-run > /dev/null 2>&1") != 0)
        GTEST_SKIP() << "xvfb-run is not installed (package xvfb): no X server to open a window on";
    TemporaryFolder home("home");
    TemporaryFolder bundle("bundle");
    CopyDemo(bundle);
    WriteText(bundle.Path("Info.cfg"), "K7ZOptionForceGLES1=1\nK7ZOptionMSAASamples=4\nK7ZOptionNativeOrientations=4\n");
    PlayerRun run = RunCommand(InWindow(home) + " --frames 10 --setting LaunchWait=0 --home " + Quote(home.Path()) + " " +
                               Quote(bundle.Path()));
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_TRUE(Contains(run.output, "k7zplayer: window of 320x480 points, OpenGL ES 1.1, 320x480 pixels, content "
                                     "scale 1, no multisampling"))
        << run.output;
    EXPECT_TRUE(Contains(run.output, "GPU Driver : OpenGL ES-CM 1.1")) << run.output;
}

// A 10-frame Theora start-up movie through libmpv without a window: the game waits for its end.
TEST(PlayerMovies, StartupMoviePlaysBeforeTheFirstFrame)
{
    TemporaryFolder home("home");
    TemporaryFolder bundle("bundle");
    ASSERT_TRUE(WriteGamePack(bundle.Path("K7ZMain.zpq"), "Test"));
    Corvane::Tools::MediaWriter::Movie movie;
    for (int i = 0; i < 10; ++i)
        movie.pictures.push_back({{{static_cast<std::uint8_t>(20 * i), 128, 128}}, {{235, 128, 128}}});
    const std::string file = Corvane::Tools::MediaWriter::Theora(movie);
    ASSERT_FALSE(file.empty());
    WriteText(bundle.Path("Default.m4v"), file);
    PlayerRun run = RunCommand(Player() + " --headless --frames 3 --home " + Quote(home.Path()) + " " +
                               Quote(bundle.Path()));
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_TRUE(Contains(run.output, "k7zplayer: movie ended after 0 engine frames")) << run.output;
    EXPECT_FALSE(Contains(run.output, "could not")) << run.output;

    // A start-up movie the player cannot read ends at once; the game goes on.
    WriteText(bundle.Path("Default.m4v"), "not a movie");
    run = RunCommand(Player() + " --headless --frames 3 --home " + Quote(home.Path()) + " " + Quote(bundle.Path()));
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_TRUE(Contains(run.output, "k7zplayer: the movie could not be played")) << run.output;
    EXPECT_TRUE(Contains(run.output, "k7zplayer: movie ended after 0 engine frames")) << run.output;
}

TEST(PlayerLifeCycle, ScriptedInputMinimisesRestoresAndQuits)
{
    TemporaryFolder home("home");
    TemporaryFolder bundle("bundle");
    ASSERT_TRUE(WriteGamePack(bundle.Path("K7ZMain.zpq"), "Test"));
    WriteText(bundle.Path("input.txt"), "# life cycle\n2 mousedown 10 10\n3 mouseup 10 10\n4 minimize\n6 restore\n"
                                        "10 text hello\n12 quit\n");
    PlayerRun run = RunCommand("timeout 120 " + Player() + " --headless --frames 1000 --input " +
                               Quote(bundle.Path("input.txt")) + " --home " + Quote(home.Path()) + " " +
                               Quote(bundle.Path()));
    EXPECT_EQ(run.status, 0) << run.output;
    // Ticks 5 and 6 pass paused (no frame); the restore comes with tick 6, which runs its frame.
    EXPECT_TRUE(Contains(run.output, "k7zplayer: closed after 11 frames")) << run.output;

    WriteText(bundle.Path("input.txt"), "3 wave 1 2\n");
    run = RunCommand(Player() + " --headless --input " + Quote(bundle.Path("input.txt")) + " --home " +
                     Quote(home.Path()) + " " + Quote(bundle.Path()));
    EXPECT_EQ(run.status, 2) << run.output;
    EXPECT_TRUE(Contains(run.output, "input.txt:1: 3 wave 1 2")) << run.output;
}

TEST(PlayerLifeCycle, TerminationSignalsEndTheRunCleanly)
{
    TemporaryFolder home("home");
    TemporaryFolder bundle("bundle");
    ASSERT_TRUE(WriteGamePack(bundle.Path("K7ZMain.zpq"), "Test"));
    PlayerRun run = RunCommand("(" + Player() + " --headless --home " + Quote(home.Path()) + " " +
                               Quote(bundle.Path()) + " & pid=$!; sleep 4; kill -TERM $pid; wait $pid)");
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_TRUE(Contains(run.output, "k7zplayer: closed after ")) << run.output;
}

// The names are formatted into 512-byte buffers: a longer bundle path is refused, not cut.
TEST(PlayerLifeCycle, ATooLongBundlePathIsRefused)
{
    TemporaryFolder home("home");
    TemporaryFolder root("root");
    std::filesystem::path deep = root.Path();
    while (deep.string().size() < 520)
        deep /= std::string(60, 'd');
    std::filesystem::create_directories(deep);
    ASSERT_TRUE(WriteGamePack((deep / "K7ZMain.zpq").string(), "Test"));
    PlayerRun run = RunCommand(Player() + " --headless --frames 2 --home " + Quote(home.Path()) + " " + Quote(deep.string()));
    EXPECT_EQ(run.status, 2) << run.output;
    EXPECT_TRUE(Contains(run.output, "k7zplayer: the bundle path is too long")) << run.output;
}
