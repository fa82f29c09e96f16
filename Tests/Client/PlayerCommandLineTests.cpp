#include "ClientTestSupport.h"

#include <fstream>
#include <iterator>
#include <cstdlib>

namespace {

// Runs the player with the arguments (already quoted for the shell) and collects both streams.
// These runs check what the player and the game do, not how the ocean's waves are filtered: the
// software rasteriser's anisotropic filtering, which the ocean asks for, makes a frame of the demo
// about seven times slower, so it is left out here (the reviewed pictures of the renderer's tests
// keep it).
CommandRun RunPlayer(const std::string& arguments)
{
    return RunCommand(std::string("env MESA_EXTENSION_OVERRIDE=-GL_EXT_texture_filter_anisotropic '") +
                      CORVANE_K7ZPLAYER + "' " + arguments);
}

} // namespace

TEST(PlayerCommandLine, HelpShowsTheUsage)
{
    CommandRun run = RunPlayer("--help");
    EXPECT_EQ(run.status, 0);
    EXPECT_NE(run.output.find("Usage: k7zplayer [--headless] [--frames N] [--home DIR] [--option KEY=VALUE] [--driver NAME]\n"
                                 "                 [--screenshot FILE] [--input FILE] [--setting KEY=VALUE] BUNDLE_DIR"),
              std::string::npos);
    EXPECT_NE(run.output.find("--headless          run without a window"), std::string::npos) << run.output;
}

TEST(PlayerCommandLine, BadArgumentsAreRefusedWithTheUsage)
{
    const char* cases[] = {"", "--frames 0 bundle", "--frames ten bundle", "--frames", "--home",
                           "--option Unknown=1 bundle", "--option K7ZOptionMSAASamples bundle", "--bogus bundle",
                           "one two", "--driver gles2 bundle", "--driver",
                           "--option K7ZOptionMSAASamples=four bundle",
                           "--option K7ZOptionContentScaleFactor=-1 bundle", "--option K7ZOptionForceGLES1=maybe bundle",
                           "--screenshot", "--screenshot shot.png bundle", "--screenshot .bmp bundle",
                           "--setting LaunchWait=-1 bundle", "--setting Bogus=1 bundle", "--input", "--setting"};
    for (const char* arguments : cases) {
        CommandRun run = RunPlayer(arguments);
        EXPECT_EQ(run.status, 2) << arguments;
        EXPECT_NE(run.output.find("Usage: k7zplayer"), std::string::npos) << arguments;
    }
}

// A setting that is refused says why in one line: the argument, then the known keys, or what the
// key takes and its range. --help lists every key with what it takes.
TEST(PlayerCommandLine, RefusedSettingsNameTheArgumentAndWhatTheKeyTakes)
{
    const std::pair<const char*, const char*> cases[] = {
        {"Bogus=1", "k7zplayer: --setting Bogus=1: unknown setting Bogus; the settings are WakeUpHost, LaunchWait, "},
        {"LaunchWait=100", "k7zplayer: --setting LaunchWait=100: LaunchWait takes a number from 0 to 60; 100 is out "
                           "of range\n"},
        {"LaunchWait=-1", "k7zplayer: --setting LaunchWait=-1: LaunchWait takes a number from 0 to 60; -1 is out of "
                          "range\n"},
        {"LaunchWait=soon", "k7zplayer: --setting LaunchWait=soon: LaunchWait takes a number from 0 to 60, not "
                            "\"soon\"\n"},
        {"NullMovieSeconds=-0.5", "NullMovieSeconds takes a number from 0 up; -0.5 is out of range\n"},
        {"LocationLatitude=north", "LocationLatitude takes a number, not \"north\"\n"},
        {"Movies=vlc", "k7zplayer: --setting Movies=vlc: Movies takes one of mpv, null, not \"vlc\"\n"},
        {"Paced=maybe", "Paced takes one of yes, no, not \"maybe\"\n"},
        {"=1", "k7zplayer: --setting needs KEY=VALUE\n"},
    };
    for (const auto& [setting, message] : cases) {
        CommandRun run = RunPlayer(std::string("--setting '") + setting + "' bundle");
        EXPECT_EQ(run.status, 2) << setting;
        EXPECT_NE(run.output.find(message), std::string::npos) << setting << "\n" << run.output;
    }
    CommandRun help = RunPlayer("--help");
    for (const char* line : {"LaunchWait                a number from 0 to 60\n", "Movies                    one of mpv, null\n",
                             "NullMovieSeconds          a number from 0 up\n"})
        EXPECT_NE(help.output.find(line), std::string::npos) << line << help.output;
}

// A home folder the player cannot use stops the run before the game starts, in one line.
TEST(PlayerCommandLine, AnUnusableHomeFolderIsRefused)
{
    TemporaryFolder scratch("scratch");
    TemporaryFolder bundle("bundle");
    ASSERT_TRUE(WriteGamePack(bundle.Path("K7ZMain.zpq"), "Test"));
    WriteText(scratch.Path("file"), "not a folder");
    const std::pair<std::string, std::string> cases[] = {
        {scratch.Path("file"), "it is not a folder"},
        {"/dev/null", "it is not a folder"},
        {scratch.Path("file/home"), "it cannot be made (Not a directory)"},
    };
    for (const auto& [home, why] : cases) {
        CommandRun run = RunPlayer("--headless --frames 2 --home '" + home + "' '" + bundle.Path() + "'");
        EXPECT_EQ(run.status, 2) << home << "\n" << run.output;
        EXPECT_EQ(run.output, "k7zplayer: the home folder " + home + " cannot be used: " + why + "\n") << home;
    }
    // A missing one is made.
    CommandRun run = RunPlayer("--headless --frames 2 --home '" + scratch.Path("new/home") + "' '" + bundle.Path() + "'");
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_TRUE(std::filesystem::exists(scratch.Path("new/home/K7ZClient.log")));
}

TEST(PlayerCommandLine, AMissingBundleIsAClearError)
{
    TemporaryFolder home("home");
    CommandRun run = RunPlayer("--headless --home '" + home.Path() + "' /no/such/bundle");
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.output.find("k7zplayer: no game bundle at /no/such/bundle"), std::string::npos) << run.output;

    TemporaryFolder empty("empty");
    run = RunPlayer("--headless --home '" + home.Path() + "' '" + empty.Path() + "'");
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.output.find("has no K7ZMain.zpq"), std::string::npos) << run.output;
}

TEST(PlayerCommandLine, AMainPackThatCannotBePlayedFailsInOneLine)
{
    TemporaryFolder home("home");
    TemporaryFolder sample("sample");
    ASSERT_TRUE(WriteGamePack(sample.Path("K7ZMain.zpq"), "Test"));
    const std::string pack = ReadText(sample.Path("K7ZMain.zpq"));
    std::string noise(700, '\0');
    for (std::size_t i = 0; i < noise.size(); ++i)
        noise[i] = static_cast<char>((i * 7919u + 13u) >> 3);
    Corvane::Tools::PackWriter withoutGame({});
    withoutGame.AddFile("Resources/readme.txt", {'h', 'i'});
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"random bytes", noise},
        {"an empty file", ""},
        {"a truncated pack", pack.substr(0, pack.size() / 2)},
    };
    auto check = [&](const char* what, const TemporaryFolder& bundle) {
        CommandRun run = RunPlayer("--headless --frames 100 --home '" + home.Path() + "' '" + bundle.Path() + "'");
        EXPECT_EQ(run.status, 1) << what << "\n" << run.output;
        EXPECT_NE(run.output.find("k7zplayer: cannot play " + bundle.Path("K7ZMain.zpq") + ": "), std::string::npos)
            << what << "\n" << run.output;
    };
    for (const auto& [what, bytes] : cases) {
        TemporaryFolder bundle("bundle");
        WriteText(bundle.Path("K7ZMain.zpq"), bytes);
        check(what, bundle);
    }
    TemporaryFolder bundle("bundle");
    ASSERT_TRUE(withoutGame.Write(bundle.Path("K7ZMain.zpq")));
    check("a pack without a game", bundle);
}

TEST(PlayerCommandLine, PlaysABundleForTheFramesAsked)
{
    TemporaryFolder home("home");
    TemporaryFolder bundle("bundle");
    ASSERT_TRUE(WriteGamePack(bundle.Path("K7ZMain.zpq"), "Test"));
    CommandRun run = RunPlayer("--headless --frames 5 --option K7ZOptionMSAASamples=4 --option "
                              "K7ZOptionContentScaleFactor=0.5 --home '" + home.Path() + "' '" + bundle.Path() + "'");
    EXPECT_EQ(run.status, 0) << run.output;
    // The content scale sizes the viewport; a headless view cannot multisample.
    EXPECT_NE(run.output.find("k7zplayer: headless view of 240x160 pixels, content scale 0.5, no multisampling"),
              std::string::npos)
        << run.output;
    EXPECT_NE(run.output.find("No Loading Pack"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("file://" + bundle.Path("K7ZMain.zpq") + " loaded"), std::string::npos) << run.output;
    EXPECT_TRUE(std::filesystem::exists(home.Path("K7ZClient.log")));
}

// The demo game's own handlers and states run frame by frame in the player, on OpenGL ES 2.0 when
// the driver has it.
TEST(PlayerCommandLine, PlaysTheDemoGame)
{
    TemporaryFolder home("home");
    CommandRun run = RunPlayer("--headless --frames 600 --home '" + home.Path() + "' '" CORVANE_BINARY_DIR "/Games/Demo'");
    EXPECT_EQ(run.status, 0) << run.output;
    for (const char* line : {"[Demo] Welcome! Round 1 is about to start", "[Demo] Warm-up done after 120 frames",
                             "[Demo] Round 1: go!", "[Demo] Round 1 is over after 360 frames",
                             "[Demo] Yard music: playing", "[Demo] Red crate: humming",
                             "[Demo] The camera sees Crate2 at 9.80 units", "[Demo] HUD: 2 components, 3 actions",
                             "[Demo] Button pressed (start)", "GLES2 Extensions :",
                             "Graphic device initialized !"})
        EXPECT_NE(run.output.find(line), std::string::npos) << line << "\n" << run.output;
    EXPECT_EQ(run.output.find("GPU Driver : OpenGL ES-CM 1.1"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("attempt to call"), std::string::npos) << run.output;
}

// The view option keeps the OpenGL ES 1.1 driver although an OpenGL ES 2.0 context exists.
TEST(PlayerCommandLine, ViewOptionForcesOpenGLES11)
{
    TemporaryFolder home("home");
    CommandRun run = RunPlayer("--headless --frames 5 --option K7ZOptionForceGLES1=1 --home '" + home.Path() + "' '"
                              CORVANE_BINARY_DIR "/Games/Demo'");
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("GPU Driver : OpenGL ES-CM 1.1"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("Graphic device initialized !"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("GLES2 Extensions :"), std::string::npos) << run.output;
}

// Without graphics the device refuses to start and the game plays on, drawing nothing.
TEST(PlayerCommandLine, PlaysWithoutGraphicsWhenAsked)
{
    TemporaryFolder home("home");
    CommandRun run = RunPlayer("--headless --driver none --frames 200 --home '" + home.Path() + "' '" CORVANE_BINARY_DIR
                              "/Games/Demo'");
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("Could not create 3D window"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("Cannot create Graphics Device"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("Graphic device initialized !"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("[Demo] Round 1: go!"), std::string::npos) << run.output;
}

// A headless run's last frame, written through the engine's screenshot path, is the same file on
// every run: the clock steps by 1/120 s a frame and the random sequences start from one seed.
TEST(PlayerCommandLine, ScreenshotOfAHeadlessRunIsTheSameOnEveryRun)
{
    for (const char* driver : {"", "--option K7ZOptionForceGLES1=1 "}) {
        std::string shots[2];
        for (int run = 0; run < 2; ++run) {
            TemporaryFolder home("home");
            const std::string file = home.Path("frame.bmp");
            CommandRun played = RunPlayer(std::string("--headless --frames 30 ") + driver + "--screenshot '" + file +
                                         "' --home '" + home.Path() + "' '" CORVANE_BINARY_DIR "/Games/Demo'");
            EXPECT_EQ(played.status, 0) << played.output;
            std::ifstream in(file, std::ios::binary);
            shots[run].assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
        // A BMP of the 320 x 480 view, four bytes a pixel.
        ASSERT_EQ(shots[0].size(), 54u + 320u * 480u * 4u) << driver;
        EXPECT_EQ(shots[0].substr(0, 2), "BM");
        EXPECT_TRUE(shots[0] == shots[1]) << driver;
    }
}
