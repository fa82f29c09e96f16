#include "../Client/ClientTestSupport.h"

#include "MediaWriter.h"

#include <array>
#include <cstdlib>
#include <map>
#include <sstream>
#include <sys/wait.h>

namespace {

// These runs check what the player and the game do, not how the ocean's waves are filtered: the
// software rasteriser's anisotropic filtering, which the ocean asks for, makes a frame of the demo
// about seven times slower, so it is left out here (the reviewed pictures of the renderer's tests
// keep it).
std::string Player()
{
    return std::string("env GALLIUM_DRIVER=llvmpipe LP_NUM_THREADS=1 MESA_EXTENSION_OVERRIDE=-GL_EXT_texture_filter_anisotropic '") +
           CORVANE_K7ZPLAYER + "'";
}

std::string Quote(const std::string& text) { return "'" + text + "'"; }

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The player on a virtual X server. SDL's X11 video layer starts the session-bus library, which
// keeps one block (and two it points to, allocated through the sanitizer's own frames) that no
// call of its releases before the process ends: the leak checker leaves those out, and only in
// these runs.
// Runs a command on a virtual X server of its own; the server's own messages are added to the
// output. A player that could not open the display at all says so and plays nothing: that is a
// server that did not answer (seen a few times in hundreds of runs on a machine loaded past 20,
// outside the player), and the run is made once more on a fresh server, the first attempt's
// output kept in front of the second's.
CommandRun RunOnVirtualDisplay(const TemporaryFolder& home, const std::string& command)
{
    WriteText(home.Path("leaks.supp"), "leak:libdbus-1.so\nleak:libasan.so\n");
    CommandRun run;
    for (int attempt = 0; attempt < 2; ++attempt) {
        const std::string serverLog = home.Path("xvfb-" + std::to_string(attempt) + ".log");
        CommandRun made = RunCommand("env LSAN_OPTIONS=suppressions=" + Quote(home.Path("leaks.supp")) +
                                     " xvfb-run -a -e " + Quote(serverLog) + " -s '-screen 0 800x600x24' " + command);
        made.output = run.output + made.output + "[virtual X server] " + ReadText(serverLog) + "\n";
        run = made;
        if (!Contains(run.output, "k7zplayer: no window: no display could be opened"))
            break;
    }
    return run;
}

CommandRun RunInWindow(const TemporaryFolder& home, const std::string& arguments)
{
    return RunOnVirtualDisplay(home, Player() + arguments);
}

// A bundle with the demo's main pack.
void CopyDemo(const TemporaryFolder& bundle)
{
    std::filesystem::copy_file(CORVANE_BINARY_DIR "/Games/Demo/K7ZMain.zpq", bundle.Path("K7ZMain.zpq"));
}

std::size_t Count(const std::string& text, const std::string& part)
{
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

// The lines of the output that start with the prefix, in order.
std::vector<std::string> LinesStartingWith(const std::string& text, const std::string& prefix)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (line.rfind(prefix, 0) == 0)
            lines.push_back(line);
    return lines;
}

// A game made as a user makes one: model and script files, then the model builder, the game
// writer and the pack writer, into BUNDLE/K7ZMain.zpq. Files are {path under the folder, text};
// the ".model" and ".scene" ones are built (models first), and "GAME.game" is the game.
std::string MakeGame(const TemporaryFolder& folder, const std::string& game,
                     const std::map<std::string, std::string>& files)
{
    std::string commands, scenes;
    const auto endsWith = [](const std::string& path, const std::string& end) {
        return path.size() > end.size() && path.compare(path.size() - end.size(), end.size(), end) == 0;
    };
    for (const auto& [path, text] : files) {
        WriteText(folder.Path(path), text);
        if (endsWith(path, ".model"))
            commands += std::string("'") + CORVANE_DEMO_MODEL_BUILDER + "' " + Quote(folder.Path("stage")) + " " +
                        Quote(folder.Path(path)) + " && ";
        if (endsWith(path, ".scene"))
            scenes += std::string("'") + CORVANE_DEMO_SCENE_BUILDER + "' " + Quote(folder.Path("stage")) + " " +
                      Quote(folder.Path(path)) + " && ";
    }
    commands += scenes;
    commands += std::string("'") + CORVANE_K7ZGAME + "' " + Quote(folder.Path("stage/Games/" + game + ".gam")) + " " +
                Quote(folder.Path(game + ".game")) + " && '" + CORVANE_K7ZPACK + "' " +
                Quote(folder.Path("bundle/K7ZMain.zpq")) + " " + Quote(folder.Path("stage"));
    const CommandRun run = RunCommand(commands);
    return run.status == 0 ? "" : run.output;
}

// A user model that prints what its mouse and touch handlers get.
const std::map<std::string, std::string> kPointerModel = {
    {"AIModels/Pointer.model", "model Pointer\n"
                               "handler onMouseMove Pointer/onMouseMove.lua\n"
                               "handler onMouseButtonDown Pointer/onMouseButtonDown.lua\n"
                               "handler onMouseButtonUp Pointer/onMouseButtonUp.lua\n"
                               "handler onTouchSequenceBegin Pointer/onTouchSequenceBegin.lua\n"
                               "handler onTouchSequenceChange Pointer/onTouchSequenceChange.lua\n"
                               "handler onTouchSequenceEnd Pointer/onTouchSequenceEnd.lua\n"},
    {"AIModels/Pointer/onMouseMove.lua", "function Pointer.onMouseMove ( x, y )\n"
                                         "    print ( string.format ( \"[Pointer] move %.2f %.2f\", x, y ) )\nend\n"},
    {"AIModels/Pointer/onMouseButtonDown.lua",
     "function Pointer.onMouseButtonDown ( b, x, y )\n"
     "    print ( string.format ( \"[Pointer] down %d %.2f %.2f\", b, x, y ) )\nend\n"},
    {"AIModels/Pointer/onMouseButtonUp.lua", "function Pointer.onMouseButtonUp ( b, x, y )\n"
                                             "    print ( string.format ( \"[Pointer] up %d %.2f %.2f\", b, x, y ) )\nend\n"},
    {"AIModels/Pointer/onTouchSequenceBegin.lua",
     "function Pointer.onTouchSequenceBegin ( )\n    print ( \"[Pointer] touches begin\" )\nend\n"},
    {"AIModels/Pointer/onTouchSequenceChange.lua",
     "function Pointer.onTouchSequenceChange ( n0, x0, y0, n1, x1, y1 )\n"
     "    print ( string.format ( \"[Pointer] touches %d %.2f %.2f, %d %.2f %.2f\", n0, x0, y0, n1, x1, y1 ) )\nend\n"},
    {"AIModels/Pointer/onTouchSequenceEnd.lua",
     "function Pointer.onTouchSequenceEnd ( )\n    print ( \"[Pointer] touches end\" )\nend\n"},
};

// The player of a bundle, headless and without graphics: input needs no picture.
CommandRun PlayHeadless(const TemporaryFolder& folder, const std::string& bundle, const std::string& input,
                       unsigned frames)
{
    WriteText(folder.Path("input.txt"), input);
    return RunCommand(Player() + " --headless --driver none --frames " + std::to_string(frames) +
                      " --setting LaunchWait=0 --input " + Quote(folder.Path("input.txt")) + " --home " +
                      Quote(folder.Path("home")) + " " + Quote(bundle));
}

} // namespace

// The demo in a real window on a virtual X server: OpenGL ES 2.0 through SDL, 120 frames.
TEST(PlayerWindow, PlaysTheDemoInAWindow)
{
    if (std::system("command -v xvfb-run > /dev/null 2>&1") != 0)
        GTEST_SKIP() << "xvfb-run is not installed (package xvfb): no X server to open a window on";
    TemporaryFolder home("home");
    CommandRun run = RunInWindow(home, " --frames 120 --setting LaunchWait=0 --home " + Quote(home.Path()) +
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
    CommandRun run = RunInWindow(home, " --frames 10 --setting LaunchWait=0 --home " + Quote(home.Path()) + " " +
                               Quote(bundle.Path()));
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_TRUE(Contains(run.output, "k7zplayer: window of 320x480 points, OpenGL ES 1.1, 320x480 pixels, content "
                                     "scale 1, no multisampling"))
        << run.output;
    EXPECT_TRUE(Contains(run.output, "GPU Driver : OpenGL ES-CM 1.1")) << run.output;
}

// A click on the demo's button in the window: the scripted events go into SDL's queue and come
// out of the window's own event path.
TEST(PlayerWindow, AClickPressesTheDemoButton)
{
    if (std::system("command -v xvfb-run > /dev/null 2>&1") != 0)
        GTEST_SKIP() << "xvfb-run is not installed (package xvfb): no X server to open a window on";
    TemporaryFolder home("home");
    WriteText(home.Path("input.txt"), "200 mousedown 240 294\n204 mouseup 240 294\n");
    CommandRun run = RunInWindow(home, " --frames 260 --setting LaunchWait=0 --input " +
                               Quote(home.Path("input.txt")) + " --home " + Quote(home.Path()) +
                               " '" CORVANE_BINARY_DIR "/Games/Demo'");
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(Count(run.output, "[Demo] Button pressed (start)"), 1u) << run.output;
    EXPECT_EQ(Count(run.output, "[Demo] Button pressed (click)"), 1u) << run.output;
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
    CommandRun run = RunCommand(Player() + " --headless --frames 3 --home " + Quote(home.Path()) + " " +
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
    CommandRun run = RunCommand("timeout 120 " + Player() + " --headless --frames 1000 --input " +
                               Quote(bundle.Path("input.txt")) + " --home " + Quote(home.Path()) + " " +
                               Quote(bundle.Path()));
    EXPECT_EQ(run.status, 0) << run.output;
    // Ticks 5 and 6 pass paused (no frame); the restore comes with tick 6, which runs its frame.
    EXPECT_TRUE(Contains(run.output, "k7zplayer: closed after 11 frames")) << run.output;

    WriteText(bundle.Path("input.txt"), "3 wave 1 2\n");
    run = RunCommand(Player() + " --headless --input " + Quote(bundle.Path("input.txt")) + " --home " +
                     Quote(home.Path()) + " " + Quote(bundle.Path()));
    EXPECT_EQ(run.status, 2) << run.output;
    EXPECT_TRUE(Contains(run.output, "input.txt:1: unknown event \"wave\" (\"3 wave 1 2\")")) << run.output;
}

TEST(PlayerLifeCycle, TerminationSignalsEndTheRunCleanly)
{
    TemporaryFolder home("home");
    TemporaryFolder bundle("bundle");
    ASSERT_TRUE(WriteGamePack(bundle.Path("K7ZMain.zpq"), "Test"));
    // The signal goes once the player has told of its view, which it does after taking the
    // termination signals: sent sooner, on a loaded machine, it would meet the default action.
    TemporaryFolder stream("stream");
    const std::string errors = Quote(stream.Path("player.err"));
    CommandRun run = RunCommand("(" + Player() + " --headless --home " + Quote(home.Path()) + " " +
                               Quote(bundle.Path()) + " 2> " + errors +
                               " & pid=$!; for i in $(seq 1200); do grep -q 'headless view' " + errors +
                               " && break; sleep 0.1; done; kill -TERM $pid; wait $pid; status=$?; cat " + errors +
                               "; exit $status)");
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
    CommandRun run = RunCommand(Player() + " --headless --frames 2 --home " + Quote(home.Path()) + " " + Quote(deep.string()));
    EXPECT_EQ(run.status, 2) << run.output;
    EXPECT_TRUE(Contains(run.output, "k7zplayer: the bundle path is too long")) << run.output;
}

// The demo's "Press" button (centre 240, 294 of the 480 x 320 view) pressed by scripted clicks:
// a click, a double click and a held press each press it once more than the demo's own press at
// the start; a click beside it presses nothing.
TEST(PlayerInput, ScriptedClicksPressTheDemoButton)
{
    TemporaryFolder folder("demo");
    const CommandRun run = PlayHeadless(folder, CORVANE_BINARY_DIR "/Games/Demo",
                                       "200 mousedown 240 294\n204 mouseup 240 294\n"
                                       "220 mousedown 240 150\n224 mouseup 240 150\n"
                                       "240 mousedown 200 300 2\n244 mouseup 200 300\n"
                                       "260 mousedown 280 290\n300 mouseup 280 290\n",
                                       330);
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(Count(run.output, "[Demo] Button pressed (start)"), 1u) << run.output;
    EXPECT_EQ(Count(run.output, "[Demo] Button pressed (click)"), 3u) << run.output;
}

// A game's own mouse handlers get the mouse (a press, a drag, a release) and a lone finger as the
// mouse; once the game turns multi-touch on, its touch handlers get every finger. Positions are
// the engine's -1..1, y upwards, over the 480 x 320 view.
TEST(PlayerInput, MouseAndTouchHandlersGetScriptedInput)
{
    const std::string mouseAndFinger = "10 mousedown 120 80\n14 mousemove 360 240\n18 mouseup 360 240\n"
                                       "30 fingerdown 1 240 160\n34 fingerup 1 240 160\n";
    const std::string twoFingers = "10 fingerdown 1 120 80\n14 fingerdown 2 360 240\n18 fingermove 2 240 160\n"
                                   "22 fingerup 1 120 80\n26 fingerup 2 240 160\n";
    struct Case {
        const char* what;
        bool multiTouch;
        std::string input;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"mouse and one finger", false, mouseAndFinger,
         {"[Pointer] move -0.50 0.50", "[Pointer] down 0 -0.50 0.50", "[Pointer] move 0.50 -0.50",
          "[Pointer] up 0 0.50 -0.50", "[Pointer] move 0.00 0.00", "[Pointer] down 0 0.00 0.00",
          "[Pointer] up 0 0.00 0.00"}},
        {"two fingers with multi-touch on", true, twoFingers,
         {"[Pointer] move -0.50 0.50", "[Pointer] down 0 -0.50 0.50", "[Pointer] touches begin",
          "[Pointer] touches 1 -0.50 0.50, 0 0.00 0.00", "[Pointer] touches 1 -0.50 0.50, 1 0.50 -0.50",
          "[Pointer] touches 1 -0.50 0.50, 1 0.00 0.00", "[Pointer] touches 1 0.00 0.00, 0 0.00 0.00",
          "[Pointer] move 0.00 0.00", "[Pointer] up 0 0.00 0.00", "[Pointer] touches 0 0.00 0.00, 0 0.00 0.00",
          "[Pointer] touches end"}},
    };
    for (const Case& c : cases) {
        TemporaryFolder folder("pointer");
        std::map<std::string, std::string> files = kPointerModel;
        files["Pointer.game"] = "identifier 7\naimodel Pointer\n";
        if (c.multiTouch) {
            files["Pointer.game"] += "aimodel Touch\n";
            files["AIModels/Touch.model"] = "model Touch\nhandler onInit Touch/onInit.lua\n";
            files["AIModels/Touch/onInit.lua"] =
                "function Touch.onInit ( )\n    input.enableMultiTouch ( application.getCurrentUser ( ), true )\nend\n";
        }
        ASSERT_EQ(MakeGame(folder, "Pointer", files), "") << c.what;
        const CommandRun run = PlayHeadless(folder, folder.Path("bundle"), c.input, 50);
        EXPECT_EQ(run.status, 0) << c.what << "\n" << run.output;
        EXPECT_EQ(LinesStartingWith(run.output, "[Pointer]"), c.lines) << c.what << "\n" << run.output;
    }
}

// A click focuses a HUD edit box and the keyboard types into it; Return validates the edit, after
// which typing reaches it no more.
TEST(PlayerInput, KeyboardTypesIntoTheClickedEditBox)
{
    TemporaryFolder folder("form");
    ASSERT_EQ(MakeGame(folder, "Form",
                       {{"Form.game", "identifier 9\naimodel Form\noption 13 1\n"},
                        {"AIModels/Form.model", "model Form\nvariable sSeen string -\n"
                                                "handler onInit Form/onInit.lua\n"
                                                "handler onEnterFrame Form/onEnterFrame.lua\n"},
                        {"AIModels/Form/onInit.lua",
                         "function Form.onInit ( )\n"
                         "    local hEdit = hud.newComponent ( application.getCurrentUser ( ), hud.kComponentTypeEdit, "
                         "\"name\" )\n"
                         "    hud.setComponentPosition ( hEdit, 50, 50 )\n"
                         "    hud.setComponentSize ( hEdit, 60, 20 )\nend\n"},
                        {"AIModels/Form/onEnterFrame.lua",
                         "function Form.onEnterFrame ( )\n"
                         "    local sText = hud.getEditText ( hud.getComponent ( application.getCurrentUser ( ), "
                         "\"name\" ) )\n"
                         "    if ( sText ~= this.sSeen ( ) ) then\n"
                         "        this.sSeen ( sText )\n"
                         "        print ( \"[Form] edit: \" .. sText )\n"
                         "    end\nend\n"}}),
              "");
    const CommandRun run = PlayHeadless(folder, folder.Path("bundle"),
                                       "10 mousedown 240 160\n12 mouseup 240 160\n20 text hello\n22 key backspace\n"
                                       "24 key return\n30 text more\n",
                                       50);
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(LinesStartingWith(run.output, "[Form]"),
              (std::vector<std::string>{"[Form] edit: ", "[Form] edit: hello", "[Form] edit: hell"}))
        << run.output;
}

// Without a graphics device nothing is drawn and nothing is logged frame after frame.
TEST(PlayerInput, NoDriverRunsWithoutAPerFrameLine)
{
    TemporaryFolder folder("none");
    const CommandRun run = PlayHeadless(folder, CORVANE_BINARY_DIR "/Games/Demo", "", 600);
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_TRUE(Contains(run.output, "[Demo] Tick 9")) << run.output;
    std::map<std::string, int> seen;
    std::istringstream in(run.output);
    for (std::string line; std::getline(in, line);)
        ++seen[line];
    for (const auto& [line, count] : seen)
        EXPECT_LT(count, 20) << line;
}

// Misspelt names in a game: each missing resource is one error that names it as the game wrote it.
TEST(PlayerGame, MissingModelsAndScenesAreNamedInOneErrorEach)
{
    TemporaryFolder folder("names");
    ASSERT_EQ(MakeGame(folder, "Names",
                       {{"Names.game", "identifier 10\naimodel Names\naimodel Nmaes\nscene 0 Rom\nscene 1 Cellar\n"},
                        {"Cellar.scene", "scene Cellar\nmusic 0 Tune\n"},
                        {"AIModels/Names.model", "model Names\nhandler onInit Names/onInit.lua\n"},
                        {"AIModels/Names/onInit.lua",
                         "function Names.onInit ( )\n"
                         "    print ( \"[Names] Rom: \" .. tostring ( application.setCurrentUserScene ( \"Rom\" ) ) )\n"
                         "    print ( \"[Names] Hall: \" .. tostring ( application.setCurrentUserScene ( \"Hall\" ) ) )\n"
                         "    application.setCurrentUserScene ( \"Cellar\" )\n"
                         "end\n"}}),
              "");
    const CommandRun run = PlayHeadless(folder, folder.Path("bundle"), "", 10);
    EXPECT_EQ(run.status, 0) << run.output;
    for (const char* line : {"Resource 'Nmaes' (the game's user AI model) not found: the game's packs hold no file of "
                             "that name\n",
                             "Scene 'Rom' not found: the game's packs hold no scene of that name\n",
                             "[Names] Rom: false\n", "Scene 'Hall' not found: the game has no scene of that name\n",
                             "Resource 'Tune' of scene 'Cellar' not found: the game's packs hold no file of that name\n"})
        EXPECT_EQ(Count(run.output, line), 1u) << line << run.output;
    // Nothing else about them: no path inside the player's folders, no second line.
    for (const char* line : {"Cannot open resource file", "Could not load resource"})
        EXPECT_EQ(Count(run.output, line), 0u) << line << run.output;
}

namespace {

// A game whose user model prints the key codes its keyboard handlers get.
const std::map<std::string, std::string> kKeysGame = {
    {"Keys.game", "identifier 11\naimodel Keys\n"},
    {"AIModels/Keys.model", "model Keys\n"
                            "handler onKeyboardKeyDown Keys/onKeyboardKeyDown.lua\n"
                            "handler onKeyboardKeyUp Keys/onKeyboardKeyUp.lua\n"},
    {"AIModels/Keys/onKeyboardKeyDown.lua",
     "function Keys.onKeyboardKeyDown ( k )\n    print ( \"[Keys] down \" .. k )\nend\n"},
    {"AIModels/Keys/onKeyboardKeyUp.lua", "function Keys.onKeyboardKeyUp ( k )\n    print ( \"[Keys] up \" .. k )\nend\n"},
};

bool HasWindowTools()
{
    return std::system("command -v xvfb-run > /dev/null 2>&1 && command -v xdotool > /dev/null 2>&1") == 0;
}

} // namespace

// Scripted keys reach the user's keyboard handlers with the input package's codes; a tap given
// in one tick is down in one frame and up in the next.
TEST(PlayerInput, KeysReachTheKeyboardHandlers)
{
    TemporaryFolder folder("keys");
    ASSERT_EQ(MakeGame(folder, "Keys", kKeysGame), "");
    const CommandRun run = PlayHeadless(folder, folder.Path("bundle"),
                                       "10 keydown a\n20 keyup a\n30 key f12\n40 keydown lshift\n41 keydown 7\n"
                                       "50 keyup lshift\n50 keyup 7\n60 key up\n70 key escape\n",
                                       90);
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(LinesStartingWith(run.output, "[Keys]"),
              (std::vector<std::string>{"[Keys] down 0", "[Keys] up 0", "[Keys] down 55", "[Keys] up 55",
                                        "[Keys] down 28", "[Keys] down 63", "[Keys] up 28", "[Keys] up 63",
                                        "[Keys] down 30", "[Keys] up 30", "[Keys] down 34", "[Keys] up 34"}))
        << run.output;
}

// The player's wrong command lines and input files stop it before it plays, with exit 2 and one
// line that says what is wrong.
TEST(PlayerCommandLine, WrongOptionsSayWhatIsWrong)
{
    TemporaryFolder folder("options");
    WriteText(folder.Path("banana.txt"), "5 keydown banana\n");
    WriteText(folder.Path("wiggle.txt"), "# a comment\n5 wiggle\n");
    WriteText(folder.Path("nothing.txt"), "5 mousedown 10\n");
    struct Case {
        std::string arguments;
        std::string said;
    };
    const Case cases[] = {
        {"--driver vulkan", "k7zplayer: --driver needs gles or none (OpenGL ES 1.1: --option K7ZOptionForceGLES1=1)\n"},
        {"--driver gles1", "k7zplayer: --driver needs gles or none"},
        {"--option K7ZOptionMSAASamples=abc",
         "k7zplayer: --option K7ZOptionMSAASamples=abc: K7ZOptionMSAASamples takes a whole number of samples, not "
         "\"abc\"\n"},
        {"--option K7ZOptionMSAA=4", "k7zplayer: --option K7ZOptionMSAA=4: unknown display option K7ZOptionMSAA; the "
                                     "options are K7ZOptionForceGLES1,"},
        {"--input " + folder.Path("missing.txt"),
         "k7zplayer: cannot read the scripted input " + folder.Path("missing.txt") + ": No such file or directory\n"},
        {"--input " + folder.Path("banana.txt"), "k7zplayer: bad scripted input at " + folder.Path("banana.txt") +
                                                    ":1: unknown key \"banana\"; the keys are a-z, 0-9,"},
        {"--input " + folder.Path("wiggle.txt"),
         "k7zplayer: bad scripted input at " + folder.Path("wiggle.txt") + ":2: unknown event \"wiggle\" (\"5 wiggle\")\n"},
        {"--input " + folder.Path("nothing.txt"),
         "k7zplayer: bad scripted input at " + folder.Path("nothing.txt") + ":1: mousedown takes X Y"},
        {"--screenshot " + folder.Path("no/such/folder.bmp"),
         "k7zplayer: the screenshot " + folder.Path("no/such/folder.bmp") + " cannot be written: there is no such folder\n"},
    };
    for (const Case& c : cases) {
        const CommandRun run = RunCommand(Player() + " --headless --driver none --frames 600 --home " +
                                          Quote(folder.Path("home")) + " " + c.arguments + " '" CORVANE_BINARY_DIR
                                          "/Games/Demo'");
        EXPECT_EQ(run.status, 2) << c.arguments << "\n" << run.output;
        EXPECT_TRUE(Contains(run.output, c.said)) << c.arguments << "\n" << run.output;
        EXPECT_FALSE(Contains(run.output, "[Demo]")) << c.arguments << ": played before it stopped";
    }
}

// A HUD text with no font to draw it with says so once, not once a frame.
TEST(PlayerGame, ATextWithoutAFontIsSaidOnce)
{
    TemporaryFolder folder("font");
    ASSERT_EQ(MakeGame(folder, "Bare",
                       {{"Bare.game", "identifier 12\naimodel Bare\n"},
                        {"AIModels/Bare.model", "model Bare\nhandler onInit Bare/onInit.lua\n"},
                        {"AIModels/Bare/onInit.lua",
                         "function Bare.onInit ( )\n"
                         "    local h = hud.newComponent ( application.getCurrentUser ( ), hud.kComponentTypeButton )\n"
                         "    hud.setComponentPosition ( h, 50, 50 )\n"
                         "    hud.setComponentSize ( h, 40, 20 )\n"
                         "    hud.setButtonText ( h, \"Start\" )\nend\n"}}),
              "");
    const CommandRun run = RunCommand(Player() + " --headless --frames 20 --home " + Quote(folder.Path("home")) + " " +
                                      Quote(folder.Path("bundle")));
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(Count(run.output, "HUD text 'Start' is not drawn: it has no font (give the user one with "
                                "hud.setDefaultFont, or the component one of its own)\n"),
              1u)
        << run.output;
}

// In a window on a virtual X server, as a user plays: the window bears the game's name, keys
// pressed in it reach the game, and the run ends with exit 0 whether the window is closed
// through the window manager's protocol (the last frame is then written) or destroyed
// by another client.
TEST(PlayerWindow, KeysTitleAndTheWindowsEnd)
{
    if (!HasWindowTools())
        GTEST_SKIP() << "xvfb-run or xdotool is not installed (packages xvfb, xdotool): no window to type in";
    TemporaryFolder folder("window");
    ASSERT_EQ(MakeGame(folder, "Keys", kKeysGame), "");
    struct Case {
        const char* ending;
        const char* command; // run with the window's id as $W
    };
    const Case cases[] = {
        {"close", "python3 '" CORVANE_SOURCE_DIR "/Tests/Tools/Peers/close_window.py'"},
        {"destroy", "xdotool windowclose \"$W\""},
    };
    for (const Case& c : cases) {
        const std::string shot = folder.Path(std::string(c.ending) + ".bmp");
        const std::string screenshot = c.ending == std::string("close") ? " --screenshot " + Quote(shot) : "";
        WriteText(folder.Path("window.sh"),
                  "timeout 240 " + Player() + " --setting LaunchWait=0 --home " + Quote(folder.Path("home")) +
                      screenshot + " " + Quote(folder.Path("bundle")) +
                      " &\n"
                      "P=$!\n"
                      "for i in $(seq 1 600); do W=$(xdotool search --name '^Keys$' | head -1); [ -n \"$W\" ] && break; "
                      "kill -0 $P 2> /dev/null || break; sleep 0.2; done\n"
                      "[ -n \"$W\" ] || { echo 'no window named Keys; the windows there:'; "
                      "xdotool search --name '.*' getwindowname %@; kill $P; wait $P; exit 3; }\n"
                      "xdotool windowfocus --sync \"$W\" && xdotool key --window \"$W\" a && sleep 1\n" +
                      c.command + " > /dev/null\nwait $P\n");
        const CommandRun run = RunOnVirtualDisplay(folder, "bash " + Quote(folder.Path("window.sh")));
        EXPECT_EQ(run.status, 0) << c.ending << "\n" << run.output;
        EXPECT_EQ(LinesStartingWith(run.output, "[Keys]"), (std::vector<std::string>{"[Keys] down 0", "[Keys] up 0"}))
            << c.ending << "\n" << run.output;
        EXPECT_FALSE(Contains(run.output, "X Error")) << c.ending << "\n" << run.output;
        if (screenshot.empty())
            continue;
        EXPECT_EQ(ReadText(shot).size(), 54u + 480u * 320u * 4u) << c.ending << "\n" << run.output;
    }
}
