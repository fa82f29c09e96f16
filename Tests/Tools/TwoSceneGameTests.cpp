// A game of one's own, made from the docs alone: the sources in Tests/Tools/TwoScenes (two scenes,
// a sound, a key handler that switches scenes through the model's states, a HUD label with a font,
// a save kept across runs), built and played with the steps README.md and docs/GameFiles.md give,
// each step citing the lines it follows. The player is driven as a developer drives it: scripted
// keys, two runs with the same home folder.
#include "ToolProcess.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

using namespace ToolTest;

namespace {

const std::string kGame = CORVANE_SOURCE_DIR "/Tests/Tools/TwoScenes";

std::size_t Count(const std::string& text, const std::string& part)
{
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

TEST(TwoSceneGame, MadeFromTheDocsItPlaysAndKeepsItsSave)
{
    Folder out;
    const std::string stage = out / "Stage";
    const std::string font = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    ASSERT_TRUE(std::filesystem::is_regular_file(font)) << "the README's font is not installed";
    // README.md:42-47 ("Make your own game"): a model per demo_model_builder line, a scene per
    // demo_scene_builder line, the game file by k7zgame, the stage packed by k7zpack; README.md:48
    // and the --input bullet below it: the player headless, with a home folder and scripted keys.
    // docs/GameFiles.md:117 (resources table): AI models come from `demo_model_builder STAGE FILE.model`;
    // docs/GameFiles.md:121: a scene's sound is Resources/Sounds/NAME.snd, made by `k7zmedia wav`;
    // docs/GameFiles.md:123: a font is Resources/Fonts/NAME.fnt, made by `demo_font_builder STAGE NAME FILE.ttf`.
    const std::vector<std::vector<std::string>> steps = {
        {CORVANE_DEMO_MODEL_BUILDER, stage, kGame + "/AIModels/Keeper.model"},
        {CORVANE_DEMO_MODEL_BUILDER, stage, kGame + "/AIModels/Lamp.model"},
        {CORVANE_DEMO_SCENE_BUILDER, stage, kGame + "/Scenes/Day.scene"},
        {CORVANE_DEMO_SCENE_BUILDER, stage, kGame + "/Scenes/Night.scene"},
        {CORVANE_K7ZMEDIA, "wav", stage + "/Resources/Sounds/Ping.snd", "--seconds", "0.5"},
        {CORVANE_DEMO_FONT_BUILDER, stage, "Sans", font},
        {CORVANE_K7ZGAME, stage + "/Games/Rooms.gam", kGame + "/Rooms.game"},
        {CORVANE_K7ZPACK, out / "Bundle/K7ZMain.zpq", stage},
    };
    for (const std::vector<std::string>& step : steps) {
        const ToolRun run = RunTool(step);
        ASSERT_EQ(run.exitCode, 0) << step[0] << "\n" << run.out << run.err;
    }

    // docs/GameFiles.md:69: onKeyboardKeyDown takes the `key` lines of `--input`; the keys N and D
    // enter the states Night and Day (docs/GameFiles.md:89, `this.STATE ( )`), whose onEnter takes
    // the user into that scene; Q quits, so that a run ends when the game does, with --frames only a
    // deadline that a fault reaches.
    WriteText(out / "keys.txt", "30 key n\n60 key d\n90 key q\n");
    auto play = [&] {
        return RunTool({CORVANE_K7ZPLAYER, "--headless", "--frames", "100000", "--home", out / "Home", "--input",
                        out / "keys.txt", out / "Bundle"});
    };
    const std::string unlabelled = "is not drawn: it has no font";
    // docs/GameFiles.md:131-146: the environment variable is set, saved under the save's name and
    // loaded in a later run; saves are written to Saves/SAVE.sts of the home folder; the first run
    // logs that none could be loaded, naming that file.
    const std::string firstRun = "Failed to load local player environment " + out.Path() + "/Home/Saves/Progress.sts.";

    const ToolRun first = play();
    ASSERT_EQ(first.exitCode, 0) << first.out << first.err;
    // The day is entered at the start and again after the night, its bell ringing each time.
    const std::pair<const char*, std::size_t> lines[] = {
        {"[Rooms] run 1, saved true\n", 1}, {"[Rooms] in Day\n[Rooms] the bell rings Ping\n", 2},
        {"[Rooms] in Night\n", 1}, {"[Rooms] in ", 3}};
    for (const auto& [line, times] : lines)
        EXPECT_EQ(Count(first.out, line), times) << line << first.out << first.err;
    EXPECT_EQ(Count(first.err, firstRun), 1u) << first.err;
    EXPECT_EQ(Count(first.err, "not found"), 0u) << first.err;
    EXPECT_EQ(Count(first.err, unlabelled), 0u) << first.err;
    EXPECT_TRUE(std::filesystem::is_regular_file(out / "Home/Saves/Progress.sts"));

    const ToolRun second = play();
    ASSERT_EQ(second.exitCode, 0) << second.out << second.err;
    EXPECT_EQ(Count(second.out, "[Rooms] run 2, saved true\n"), 1u) << second.out << second.err;
    EXPECT_EQ(Count(second.err, "Failed to load local player environment"), 0u) << second.err;
    EXPECT_EQ(Count(second.err, unlabelled), 0u) << second.err;
}

} // namespace
