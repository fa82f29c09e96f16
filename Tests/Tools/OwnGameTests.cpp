// The README's "Make your own game" steps, run as a newcomer runs them: its shell block, from the
// sources of Games/Hello to a pack that the player plays. Each block is run as written, by a shell
// that goes on past a failed command: the block's own first line must stop it. The tools come from this tree's bin
// folder instead of the release tree's, and the output goes to a scratch folder.
#include "ToolProcess.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>

using namespace ToolTest;

TEST(OwnGame, TheReadmeStepsMakeAPackThatThePlayerPlays)
{
    const std::string block = ShellBlockAfter(ReadText(CORVANE_SOURCE_DIR "/README.md"), "## Make your own game");
    ASSERT_NE(block, "") << "README.md has no sh block under \"## Make your own game\"";
    for (const char* tool : {"k7zluac", "demo_model_builder", "demo_scene_builder", "k7zmedia", "k7zgame", "k7zpack",
                             "k7zplayer"})
        EXPECT_NE(block.find("$bin/" + std::string(tool) + " "), std::string::npos) << tool << " is not a step";

    // The block's own variables stay; bin and out are pointed here once the block has set them.
    Folder out;
    const std::string bin = std::filesystem::path(CORVANE_K7ZPACK).parent_path().string();
    const std::string script = ToolTest::ReadmeScript(block, "bin='" + bin + "' out='" + out.Path() + "/Hello'");
    const ToolRun run = RunTool({"/bin/bash", "-c", script});
    EXPECT_EQ(run.exitCode, 0) << script << run.out << run.err;
    EXPECT_NE(run.out.find("[Hello] Entered Room\n"), std::string::npos) << run.out << run.err;
    EXPECT_NE(run.out.find("[Hello] The camera looks into the room\n"), std::string::npos) << run.out;
    EXPECT_TRUE(std::filesystem::is_regular_file(out.Path() + "/Hello/Bundle/K7ZMain.zpq"));
}

// The README's font and button steps, after the game's own: without the font the player says once
// that the button's text is not drawn; with it, a scripted click on the button reaches the game.
TEST(OwnGame, TheReadmeFontStepsLabelTheButton)
{
    const std::string readme = ReadText(CORVANE_SOURCE_DIR "/README.md");
    const std::string game = ShellBlockAfter(readme, "## Make your own game");
    const std::string font = ShellBlockAfter(readme, "### A font and a button");
    ASSERT_NE(font, "") << "README.md has no sh block under \"### A font and a button\"";
    Folder out;
    const std::string bin = std::filesystem::path(CORVANE_K7ZPACK).parent_path().string();
    const std::string here = "bin='" + bin + "' out='" + out.Path() + "/Hello'";
    const ToolRun bare = RunTool({"/bin/bash", "-c", ToolTest::ReadmeScript(game, here)});
    ASSERT_EQ(bare.exitCode, 0) << bare.out << bare.err;
    const std::string unlabelled = "HUD text 'Hello' is not drawn: it has no font";
    std::size_t said = 0;
    for (std::size_t at = bare.err.find(unlabelled); at != std::string::npos; at = bare.err.find(unlabelled, at + 1))
        ++said;
    EXPECT_EQ(said, 1u) << bare.err;
    const ToolRun labelled = RunTool({"/bin/bash", "-c", ToolTest::ReadmeScript(font, here)});
    EXPECT_EQ(labelled.exitCode, 0) << labelled.out << labelled.err;
    EXPECT_NE(labelled.out.find("[Hello] Button pressed\n"), std::string::npos) << labelled.out << labelled.err;
    EXPECT_EQ(labelled.err.find(unlabelled), std::string::npos) << labelled.err;
}

// A step that fails stops the block there: nothing after it packs or plays. Here a handler named
// like the keyboard's event but for its letter case fails the model's build.
TEST(OwnGame, TheReadmeStepsStopAtTheFirstFailure)
{
    const std::string block = ShellBlockAfter(ReadText(CORVANE_SOURCE_DIR "/README.md"), "## Make your own game");
    Folder out;
    const std::string game = out.Path() + "/Game";
    std::filesystem::copy(CORVANE_SOURCE_DIR "/Games/Hello", game, std::filesystem::copy_options::recursive);
    WriteText(game + "/AIModels/Hello.model", "model Hello\nhandler onInit Hello/onInit.lua\n"
                                              "handler onKeyboardKeydown Hello/onButton.lua\n");
    const std::string bin = std::filesystem::path(CORVANE_K7ZPACK).parent_path().string();
    const std::string script =
        ToolTest::ReadmeScript(block, "bin='" + bin + "' out='" + out.Path() + "/Hello' game='" + game + "'");
    const ToolRun run = RunTool({"/bin/bash", "-c", script});
    EXPECT_NE(run.exitCode, 0) << run.out << run.err;
    EXPECT_NE(run.err.find(game + "/AIModels/Hello.model:3: handler 'onKeyboardKeydown' is no engine event"),
              std::string::npos)
        << run.err;
    EXPECT_FALSE(std::filesystem::exists(out.Path() + "/Hello/Bundle")) << run.out << run.err;
    EXPECT_EQ(run.out.find("[Hello]"), std::string::npos) << run.out;
}
