/*
 * Runs the command-line tools through RunTool on inputs built in a scratch folder, then checks the
 * exit code, the two output streams and the files left behind. The tests hold the tools to one
 * convention: 0 for success, 1 when a file or its content is at fault, 2 when the command line is.
 * Many messages are compared word for word, so rewording one in a tool means changing it here too.
 * The pack tests go one step further: they open what k7zpack wrote with the engine's own PakFile
 * and read the entries back. Two other tests measure a Lua run's peak memory and compare the
 * generated script reference with the checked-in one.
 */
#include "ToolProcess.h"

#include "EngineCore/Kernel/KernelSettings.h"
#include "EngineCore/Kernel/PakFile.h"
#include "EngineCore/LowLevel/Core/Buffer.h"
#include "EngineCore/LowLevel/Core/String.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using namespace Corvane::EngineCore;
using namespace ToolTest;

namespace {

// Where a newcomer's game build goes wrong, the tool says what to do, refuses, or cleans up.
TEST(ToolCommandTest, GameBuildMistakesAreExplainedRefusedOrCleaned)
{
    // One scratch folder serves the three parts of this test. They stay apart by using different
    // names in it: missing, bad.game and Stage.
    Folder folder;
    // A model built into a folder whose parent does not exist: make the parent.
    const ToolRun model = RunTool({CORVANE_DEMO_MODEL_BUILDER, folder.Path() + "/missing/Stage",
                                   CORVANE_SOURCE_DIR "/Games/Hello/AIModels/Hello.model"});
    // The command line itself is well formed, so this is exit code 1; code 2 is kept for wrong
    // arguments.
    EXPECT_EQ(model.exitCode, 1);
    // The missing parent appears twice in the advice, once as the folder to make and once inside a
    // mkdir command that can be pasted. The model's own folder, Stage, is not part of it.
    EXPECT_NE(model.err.find("make the folder " + folder.Path() + "/missing first, e.g. mkdir -p " + folder.Path() +
                             "/missing\n"),
              std::string::npos)
        << model.err;

    // Statements that need a name are refused without one.
    for (const char* statement : {"scene 0", "aimodel", "scene 0   "}) {
        WriteText(folder.Path() + "/bad.game", std::string("identifier 1\n") + statement + "\n");
        const ToolRun run = RunTool({CORVANE_K7ZGAME, folder.Path() + "/bad.gam", folder.Path() + "/bad.game"});
        EXPECT_EQ(run.exitCode, 1) << statement;
        EXPECT_NE(run.err.find("line 2: cannot read"), std::string::npos) << statement << run.err;
        EXPECT_NE(run.err.find("needs a name"), std::string::npos) << statement << run.err;
    }

    // A renamed scene: the old scene file leaves the stage of the one game; beside another game
    // of the stage it stays, and k7zgame says so.
    const std::string stage = folder.Path() + "/Stage";
    // The contents are plain words, not scene data: what matters for this step is which file names
    // lie in Scenes. The stage is never an argument of its own; k7zgame has to find Scenes from
    // the OUT path, as the folder beside Games.
    WriteText(stage + "/Scenes/Room.scn", "old");
    WriteText(stage + "/Scenes/Hall.scn", "new");
    WriteText(folder.Path() + "/Hello.game", "identifier 1\nscene 0 Hall\n");
    ToolRun run = RunTool({CORVANE_K7ZGAME, stage + "/Games/Hello.gam", folder.Path() + "/Hello.game"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    // Compared as a whole, so the removal must be reported, and nothing else may be, although the
    // run succeeds.
    EXPECT_EQ(run.err, "k7zgame: removed Scenes/Room.scn: the game has no scene Room\n");
    EXPECT_FALSE(std::filesystem::exists(stage + "/Scenes/Room.scn"));
    // Hall is named by the description, so the clean-up has to leave it alone.
    EXPECT_TRUE(std::filesystem::exists(stage + "/Scenes/Hall.scn"));

    // The first run deleted Room.scn, so it is written again; otherwise the second run would have
    // no leftover to find.
    WriteText(stage + "/Scenes/Room.scn", "old");
    // A second .gam in the same Games folder is enough to change the outcome: Room might belong to
    // that game, so k7zgame may only warn. The text inside is no real game, so the tool has to
    // decide without reading it as one.
    WriteText(stage + "/Games/Other.gam", "another game");
    run = RunTool({CORVANE_K7ZGAME, stage + "/Games/Hello.gam", folder.Path() + "/Hello.game"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "k7zgame: Scenes/Room.scn is no scene of this game: remove it, or it goes into the pack\n");
    EXPECT_TRUE(std::filesystem::exists(stage + "/Scenes/Room.scn"));
}

// Every tool a game author runs: --help goes to standard output and lists the tool's kinds and
// options; a wrong command line says which argument is wrong and what it takes, exits 2 and
// writes nothing.
TEST(ToolCommandTest, HelpListsOptionsAndWrongCommandLinesSayWhatIsWrong)
{
    // One tool and the pieces of text its help must contain. They are searched as substrings, so
    // their order and the layout around them are free.
    struct Help {
        const char* tool;
        std::vector<std::string> listed;
    };
    const Help helps[] = {
        {CORVANE_K7ZPACK, {"--version N", "--compression C", "--sign-key", "--sign-certificate", "--help"}},
        {CORVANE_K7ZGAME, {"--version N", "docs/GameFiles.md", "--help"}},
        {CORVANE_K7ZMEDIA, {"wav", "vag", "ogg", "theora", "--seconds S", "--frequency HZ", "--silent", "--help"}},
        {CORVANE_K7ZLUAC, {"-o OUT", "FILE:LINE", "--help"}},
        {CORVANE_LUA50, {"FILE [ARGS...]", "--help"}},
        {CORVANE_DEMO_MODEL_BUILDER, {"handler NAME FILE", "state NAME ONENTER ONLOOP ONLEAVE", "--help"}},
        {CORVANE_DEMO_SCENE_BUILDER, {"object camera|dummy", "piece NAME", "--help"}},
        {CORVANE_DEMO_FONT_BUILDER, {"DATA_FOLDER NAME TTF_FILE", "--help"}},
    };
    for (const Help& help : helps) {
        for (const char* option : {"--help", "-h"}) {
            SCOPED_TRACE(std::string(help.tool) + " " + option);
            const ToolRun run = RunTool({help.tool, option});
            EXPECT_EQ(run.exitCode, 0);
            // With a start position of 0, rfind can match only at the very beginning, so a result
            // of 0 means that the text starts with the usage line.
            EXPECT_EQ(run.out.rfind("usage: ", 0), 0u) << run.out;
            for (const std::string& word : help.listed)
                EXPECT_NE(run.out.find(word), std::string::npos) << word << " is not in\n" << run.out;
            EXPECT_EQ(run.out.find(".h "), std::string::npos) << "help sends the reader to a source header";
            // Help that was asked for is a result, not an error, so the error stream has to stay
            // empty.
            EXPECT_EQ(run.err, "");
        }
    }

    Folder folder;
    // The tests below name this path as the output but never create it. That lets one existence
    // check after each run show that a refused command wrote nothing.
    const std::string out = folder / "out";
    // A real game description, so that in the rows using it the only thing wrong is the argument
    // under test.
    const std::string description = CORVANE_SOURCE_DIR "/Games/Hello/Hello.game";
    struct Wrong {
        std::vector<std::string> argv;
        std::string message;
    };
    // Each row pairs a command line with the first line it must produce. Several values are close
    // to valid: '44100x' starts with a good number, so the whole argument has to be read; '0x48'
    // has the shape WIDTHxHEIGHT, but its width 0 is below 1; '1,2' lacks the third component. A
    // bad value must be quoted back as typed.
    const Wrong wrongs[] = {
        {{CORVANE_K7ZMEDIA}, "k7zmedia: no kind: wav, vag, ogg or theora"},
        {{CORVANE_K7ZMEDIA, "mp3"}, "k7zmedia: unknown kind 'mp3': wav, vag, ogg or theora"},
        {{CORVANE_K7ZMEDIA, "ogg"}, "k7zmedia: no OUT file after the kind"},
        {{CORVANE_K7ZMEDIA, "ogg", out, "--seconds", "abc"}, "k7zmedia: --seconds takes a number above 0 and up to 3600, not 'abc'"},
        {{CORVANE_K7ZMEDIA, "ogg", out, "--seconds", "-3"}, "k7zmedia: --seconds takes a number above 0 and up to 3600, not '-3'"},
        {{CORVANE_K7ZMEDIA, "ogg", out, "--seconds"}, "k7zmedia: --seconds needs a value"},
        {{CORVANE_K7ZMEDIA, "ogg", out, "--bogus"}, "k7zmedia: unknown option '--bogus'"},
        {{CORVANE_K7ZMEDIA, "wav", out, "--rate", "44100x"}, "k7zmedia: --rate takes a whole number of hertz from 1 to 192000, not '44100x'"},
        {{CORVANE_K7ZMEDIA, "theora", out, "--size", "0x48"}, "k7zmedia: --size takes WIDTHxHEIGHT, each 1 to 4096, not '0x48'"},
        {{CORVANE_K7ZMEDIA, "theora", out, "--color", "1,2"}, "k7zmedia: --color takes Y,CB,CR, each 0 to 255, not '1,2'"},
        {{CORVANE_K7ZPACK, "--bogus"}, "k7zpack: unknown option '--bogus'"},
        {{CORVANE_K7ZPACK, "--version", "99", out, folder.Path()}, "k7zpack: --version takes a whole number from 0 to 15, not '99'"},
        {{CORVANE_K7ZPACK, "--sign-key", "key.pem", out, folder.Path()}, "k7zpack: --sign-key needs --sign-certificate"},
        {{CORVANE_K7ZPACK, out}, "k7zpack: needs OUT.zpq and FOLDER"},
        {{CORVANE_K7ZPACK, "--compression", "brotli", out, folder.Path()}, "k7zpack: --compression takes none, zlib, lzma or nrv2b, not 'brotli'"},
        {{CORVANE_K7ZGAME, "--bogus"}, "k7zgame: unknown option '--bogus'"},
        {{CORVANE_K7ZGAME, "--version", "abc", out, description}, "k7zgame: --version takes a whole number from 0 to 255, not 'abc'"},
        {{CORVANE_K7ZGAME, out}, "k7zgame: needs OUT.gam and DESCRIPTION"},
        {{CORVANE_K7ZLUAC, description}, "k7zluac: no -o OUT"},
        {{CORVANE_K7ZLUAC, "-o"}, "k7zluac: -o needs the OUT file"},
        {{CORVANE_K7ZLUAC, "--bogus"}, "k7zluac: unknown option '--bogus'"},
        {{CORVANE_LUA50}, "lua50: no FILE to run"},
        {{CORVANE_LUA50, "--bogus"}, "lua50: unknown option '--bogus'"},
        {{CORVANE_DEMO_MODEL_BUILDER, "--bogus"}, "demo_model_builder: unknown option '--bogus'"},
        {{CORVANE_DEMO_MODEL_BUILDER, out}, "demo_model_builder: needs DATA_FOLDER and MODEL_FILE"},
        {{CORVANE_DEMO_SCENE_BUILDER, out, "a.scene", "b.scene"}, "demo_scene_builder: too many arguments: 'b.scene'"},
        {{CORVANE_DEMO_FONT_BUILDER, "--bogus"}, "demo_font_builder: unknown option '--bogus'"},
        {{CORVANE_DEMO_FONT_BUILDER, out, "Sans"}, "demo_font_builder: needs DATA_FOLDER, NAME and TTF_FILE"},
    };
    for (const Wrong& wrong : wrongs) {
        SCOPED_TRACE(wrong.message);
        const ToolRun run = RunTool(wrong.argv);
        EXPECT_EQ(run.exitCode, 2);
        // The line break is part of the comparison: the message must open the error stream and end
        // there, with no extra words. The usage text may then follow it.
        EXPECT_EQ(run.err.rfind(wrong.message + "\n", 0), 0u) << run.err;
        EXPECT_NE(run.err.find("usage: "), std::string::npos) << run.err;
        EXPECT_FALSE(std::filesystem::exists(out));
    }
}

// Bad content (a file that is missing, a folder, a line that does not read) is answered with one
// line naming the file and, where there is one, the line; never with an abort.
TEST(ToolCommandTest, BadInputIsOneLineNamingTheFileAndLine)
{
    Folder folder;
    const std::string stage = folder / "Stage";
    const std::string model = folder / "M.model";
    WriteText(folder / "Scripts/bad.lua", "function M.onInit ( )\n  x = = 1\nend\n");
    // A folder where a script is expected. Opening a folder can succeed on some platforms and fail
    // only on reading, so the tools need to recognise it and say what it is.
    std::filesystem::create_directories(folder / "Scripts/Folder");
    // The word Room stands where KIND belongs, so the message has to show the expected form of the
    // statement.
    WriteText(folder / "scene.game", "identifier 1\nscene Room\n");
    WriteText(folder / "statement.game", "identifier 1\nlevel 3\n");
    WriteText(folder / "Scripts/other.lua", "function M.onOther ( )\nend\n");
    // The function is spelt onloop, while a state line looks for the state's name, an underscore
    // and onLoop. For state Idle that is M.Idle_onLoop, so the letter case alone makes this script
    // fail.
    WriteText(folder / "Scripts/loop.lua", "function M.Idle_onloop ( )\nend\n");
    // One failing run. An empty content leaves M.model as the previous row wrote it, which does no
    // harm because those rows do not pass M.model to their tool. The line field is the complete
    // expected error output without its line break.
    struct Case {
        std::string content; // of M.model, when the tool reads it
        std::vector<std::string> argv;
        std::string line;
    };
    const Case cases[] = {
        {"model M\nhandler onInit Scripts/missing.lua\n", {CORVANE_DEMO_MODEL_BUILDER, stage, model},
         model + ":2: cannot read " + folder.Path() + "/Scripts/missing.lua: No such file or directory"},
        {"model M\nhandler onInit Scripts/Folder\n", {CORVANE_DEMO_MODEL_BUILDER, stage, model},
         model + ":2: cannot read " + folder.Path() + "/Scripts/Folder: it is a folder"},
        {"model M\nhandler onInit\n", {CORVANE_DEMO_MODEL_BUILDER, stage, model},
         model + ":2: expected 'handler NAME FILE'"},
        {"model M\nstate Idle - Scripts/Folder -\n", {CORVANE_DEMO_MODEL_BUILDER, stage, model},
         model + ":2: cannot read " + folder.Path() + "/Scripts/Folder: it is a folder"},
        {"model M\nvariable speed number fast\n", {CORVANE_DEMO_MODEL_BUILDER, stage, model},
         model + ":2: 'fast' is no number"},
        {"model M\n\nhandler onInit Scripts/bad.lua\n", {CORVANE_DEMO_MODEL_BUILDER, stage, model},
         model + ":3: " + folder.Path() + "/Scripts/bad.lua:2: unexpected symbol near `='"},
        // A handler named like an engine event but for its letter case would never be called.
        {"model M\nhandler onKeyboardKeydown Scripts/other.lua\n", {CORVANE_DEMO_MODEL_BUILDER, stage, model},
         model + ":2: handler 'onKeyboardKeydown' is no engine event, so the engine never calls it: did you mean "
                 "onKeyboardKeyDown?"},
        // A piece whose file does not define the function its line names would fail on every call.
        {"model M\nhandler onInit Scripts/other.lua\n", {CORVANE_DEMO_MODEL_BUILDER, stage, model},
         model + ":2: " + folder.Path() + "/Scripts/other.lua does not define M.onInit, the function this line "
                 "names: write it as 'function M.onInit ( ) ... end'"},
        {"model M\nhandler onOther Scripts/other.lua\nstate Idle - Scripts/loop.lua -\n",
         {CORVANE_DEMO_MODEL_BUILDER, stage, model},
         model + ":3: " + folder.Path() + "/Scripts/loop.lua does not define M.Idle_onLoop, the function this line "
                 "names: write it as 'function M.Idle_onLoop ( ) ... end'"},
        {"", {CORVANE_DEMO_MODEL_BUILDER, stage, folder / "Scripts"},
         "demo_model_builder: cannot read " + folder.Path() + "/Scripts: it is a folder"},
        {"", {CORVANE_K7ZLUAC, "-o", folder / "bad.lub", folder / "Scripts/bad.lua"},
         "k7zluac: " + folder.Path() + "/Scripts/bad.lua:2: unexpected symbol near `='"},
        {"", {CORVANE_K7ZLUAC, "-o", folder / "bad.lub", folder / "Scripts/Folder"},
         "k7zluac: cannot read " + folder.Path() + "/Scripts/Folder: it is a folder"},
        {"", {CORVANE_K7ZGAME, folder / "Out.gam", folder / "scene.game"},
         "k7zgame: " + folder.Path() + "/scene.game: line 2: cannot read \"scene Room\": expected scene KIND NAME "
         "(KIND 0 for a plain scene)"},
        {"", {CORVANE_K7ZGAME, folder / "Out.gam", folder / "statement.game"},
         "k7zgame: " + folder.Path() + "/statement.game: line 2: cannot read \"level 3\": unknown statement 'level' "
         "(docs/GameFiles.md lists the statements)"},
        {"", {CORVANE_K7ZGAME, folder / "Out.gam", folder / "Scripts"},
         "k7zgame: cannot open " + folder.Path() + "/Scripts: it is a folder"},
        {"", {CORVANE_DEMO_SCENE_BUILDER, stage, folder / "Scripts"},
         "demo_scene_builder: cannot read " + folder.Path() + "/Scripts: it is a folder"},
        {"", {CORVANE_K7ZPACK, "--sign-key", folder / "Scripts", "--sign-certificate", folder / "Scripts",
              folder / "Out.zpq", folder / "Scripts"},
         "k7zpack: cannot read " + folder.Path() + "/Scripts: it is a folder"},
        {"", {CORVANE_DEMO_FONT_BUILDER, stage, "Sans", folder / "Scripts"},
         "demo_font_builder: cannot read " + folder.Path() + "/Scripts: it is a folder"},
        {"", {CORVANE_DEMO_FONT_BUILDER, stage, "Sans", folder / "Sans.ttf"},
         "demo_font_builder: cannot read " + folder.Path() + "/Sans.ttf: No such file or directory"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.line);
        if (!test.content.empty())
            WriteText(model, test.content);
        const ToolRun run = RunTool(test.argv);
        EXPECT_EQ(run.exitCode, 1);
        // Full equality is what proves the single line: a second message, a usage text or a Lua
        // traceback after it would fail here.
        EXPECT_EQ(run.err, test.line + "\n");
        // The rows share one folder, so a file wrongly written by one row would also fail the rows
        // after it. Look at the first failing row first.
        EXPECT_FALSE(std::filesystem::exists(stage + "/Resources"));
        EXPECT_FALSE(std::filesystem::exists(folder / "Out.gam"));
        EXPECT_FALSE(std::filesystem::exists(folder / "Out.zpq"));
    }
}

// A chunk loaded from a string is named by its whole text, and every function in it carries that
// name: they share one copy, so 2,500 functions in a 42 KB chunk cost about what a chunk of the
// same length without functions does, not a copy of the text each (over 100 MB).
TEST(ToolCommandTest, FunctionsOfALoadedStringShareItsName)
{
    Folder folder;
    // Builds a script that loads a piece repeated the given number of times, runs it and returns
    // the peak memory in KiB. The script file is named by the first letter of the piece, so the
    // two calls below write x.lua and f.lua; a further piece needs a different first letter to get
    // its own file.
    auto peak = [&](const std::string& piece, int times) {
        // This is a Lua expression, not the repeated text itself: the script file stays tiny and
        // the long string is made only while the script runs.
        const std::string text = "string.rep(\"" + piece + "\", " + std::to_string(times) + ")";
        const std::string path = folder / (piece.substr(0, 1) + ".lua");
        WriteText(path, "local f = assert(loadstring(" + text + "))\nf()\nprint(string.len(" + text + "))\n");
        const MeasuredRun run = RunMeasured({CORVANE_LUA50, path}, 300);
        EXPECT_EQ(run.exitCode, 0) << run.err;
        // The printed length confirms that the chunk had its intended size, 4 * 10625 = 42500
        // bytes for the plain piece. Without this check a shortened string could make the memory
        // comparison pass for nothing.
        EXPECT_EQ(run.out, std::to_string(piece.size() * static_cast<size_t>(times)) + "\n");
        return run.peakKilobytes;
    };
    const long plain = peak("x=1 ", 10625);
    const long functions = peak("f=function() end ", 2500);  // as long: 42,500 bytes
    // Subtracting the plain run takes out what the interpreter and the text cost in both. A copy
    // of the name in each function would add 2500 * 42500 bytes, about 103,760 KiB, more than four
    // times the 24,576 KiB allowed, so the limit leaves room for the functions themselves and
    // still catches the copies.
    EXPECT_LT(functions - plain, 24 * 1024) << "peak " << functions << " KiB, without functions " << plain << " KiB";
}

// docs/ScriptAPI.md is what the package rows make now: a row added, renamed or removed without
// renewing the file fails here.
TEST(ToolCommandTest, TheScriptReferenceIsTheRowsOwn)
{
    Folder folder;
    const ToolRun run = RunTool({CORVANE_SCRIPTAPIDOC, folder / "ScriptAPI.md"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::string made = ReadText(folder / "ScriptAPI.md");
    // The comparison below would also pass if both files were empty or lacked the same rows, so
    // one function and one constant are looked for by name. The line breaks at both ends make each
    // a match of a whole line.
    EXPECT_NE(made.find("\n- `x, y, z = object.getTranslation ( hObject, kSpace )`\n"), std::string::npos);
    EXPECT_NE(made.find("\n- `object.kGlobalSpace` = 0\n"), std::string::npos);
    std::istringstream madeLines(made);
    std::istringstream checkedLines(ReadText(CORVANE_SOURCE_DIR "/docs/ScriptAPI.md"));
    std::string madeLine;
    std::string checkedLine;
    for (int number = 1;; ++number) {
        // Both streams are read before either result is tested, which keeps them in step. A failed
        // read can leave the previous line in its string, so the two flags, not the strings, tell
        // whether a file has ended.
        const bool moreMade = static_cast<bool>(std::getline(madeLines, madeLine));
        const bool moreChecked = static_cast<bool>(std::getline(checkedLines, checkedLine));
        if (!moreMade && !moreChecked)
            break;
        // Comparing the flags catches a file that is only the beginning of the other: with 10
        // checked lines against 12 made, the loop stops at 11 and reports the end of the checked
        // file. Only the first difference is reported, since one inserted row shifts the lines
        // after it.
        if (moreMade != moreChecked || madeLine != checkedLine) {
            ADD_FAILURE() << "docs/ScriptAPI.md is stale from its line " << number << ": it reads\n  "
                          << (moreChecked ? checkedLine : "(its end)") << "\nwhere the rows make\n  "
                          << (moreMade ? madeLine : "(the end)")
                          << "\nRenew it: build the target ScriptAPIDoc and copy <tree>/docs/ScriptAPI.md to docs/.";
            break;
        }
    }
}

// Gives each pack test its own small data folder, a way to pack it with the tool and helpers to
// read the result through the engine. GoogleTest makes a new fixture object for each test, so
// packs from one test are not seen by another.
class PackCommandTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // 600 equal letters shrink under compression, so the stored size of this entry tells a
        // compressed pack from a stored one.
        WriteText(folder / "Data/Games/Demo.gam", std::string(600, 'g'));
        WriteText(folder / "Data/Resources/small.txt", "small file");
        WriteText(folder / "Data/Resources/empty.txt", "");
    }

    // The options are taken by value because the argument list is built inside them: the tool goes
    // in front, the output and the data folder at the end. {"--version", "3"} becomes k7zpack
    // --version 3 OUTPUT Data.
    ToolRun Pack(std::vector<std::string> options, const std::string& output)
    {
        options.insert(options.begin(), CORVANE_K7ZPACK);
        options.push_back(output);
        options.push_back(folder / "Data");
        return RunTool(options);
    }

    // The pack opened and mounted, or null when it does not open.
    static std::unique_ptr<PakFile> OpenPack(const std::string& path)
    {
        // The caller owns the pack. Null stands for a pack that does not open, so callers assert
        // on the pointer before using it.
        auto pack = std::make_unique<PakFile>();
        if (!pack->Open(String(path.c_str()), 0, nullptr, String("gam"), nullptr))
            return nullptr;
        pack->SetMounted(true);
        return pack;
    }

    static std::string ReadEntry(PakFile& pack, const char* name)
    {
        Buffer out;
        u32 size = 0;
        // A failed read returns a marker text instead of an empty string; otherwise the check of
        // empty.txt would pass on a pack whose entry cannot be read.
        if (!pack.OpenFile(String(name), &out, &size, 0, 0))
            return "(unreadable)";
        // The length is passed explicitly, so the content is not cut at a zero byte.
        return std::string(reinterpret_cast<const char*>(out.GetData()), out.GetLength());
    }

    Folder folder;
};

TEST_F(PackCommandTest, OutputFolderIsCreated)
{
    // Neither Out nor Deeper exists yet. k7zpack has to make both, unlike the model builder, which
    // asks for a missing parent to be made first.
    const std::string output = folder / "Out/Deeper/K7ZMain.zpq";
    const ToolRun run = Pack({}, output);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    auto pack = OpenPack(output);
    ASSERT_NE(pack, nullptr);
    EXPECT_EQ(ReadEntry(*pack, "Resources/small.txt"), "small file");
}

// What the pack writer library writes, the command offers: both header sizes, both forms of
// the table check value, and files stored as they are at every version. Each pack reads back
// what was packed, the empty file included.
TEST_F(PackCommandTest, OptionsReachThePack)
{
    // Options for one pack and what the opened pack must report. Version is the expected result,
    // not always an option: nrv2b alone gives 2, and the defaults give 6. The extended header adds
    // 8 bytes, 25 to 33. The compression bits are 0 for nrv2b as well as for stored packs, so they
    // cannot show whether files were compressed; the stored field covers that through the entry
    // sizes.
    const struct {
        const char* label;
        std::vector<std::string> options;
        u8 version;
        u32 headerSize;
        u8 compressionBits;
        bool stored;
    } cases[] = {
        {"defaults", {}, 6, 25, 0x00, false},
        {"extended header", {"--extended-header"}, 6, 33, 0x00, false},
        {"second check form", {"--second-check-form"}, 6, 25, 0x00, false},
        {"lzma v3", {"--compression", "lzma", "--version", "3"}, 3, 25, 0x10, false},
        {"nrv2b", {"--compression", "nrv2b"}, 2, 25, 0x00, false},
        {"stored v0", {"--compression", "none", "--version", "0"}, 0, 25, 0x00, true},
        {"stored v3 extended", {"--compression", "none", "--version", "3", "--extended-header"}, 3, 33, 0x00, true},
        {"stored v6", {"--compression", "none"}, 6, 25, 0x00, true},
    };
    // Filled by the defaults row and used by the second check form row, so defaults has to stay
    // ahead of it in the table.
    u32 defaultCheck = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string output = folder / (std::string(c.label) + ".zpq");
        const ToolRun run = Pack(c.options, output);
        // ASSERT leaves the whole test, so a row that fails here also hides the results of the
        // rows after it.
        ASSERT_EQ(run.exitCode, 0) << run.err;
        auto pack = OpenPack(output);
        ASSERT_NE(pack, nullptr);
        EXPECT_EQ(pack->GetVersion(), c.version);
        EXPECT_EQ(pack->GetHeaderSize(), c.headerSize);
        EXPECT_EQ(pack->GetFlags() & PakFile::kCompressionMask, c.compressionBits);
        EXPECT_EQ(ReadEntry(*pack, "Games/Demo.gam"), std::string(600, 'g'));
        EXPECT_EQ(ReadEntry(*pack, "Resources/small.txt"), "small file");
        EXPECT_EQ(ReadEntry(*pack, "Resources/empty.txt"), "");
        u32 stored = 0;
        u32 unpacked = 0;
        ASSERT_TRUE(pack->GetFileSizes(String("Games/Demo.gam"), &stored, &unpacked));
        // Equal sizes mean that the 600 bytes were kept as they are; a compressed entry must have
        // a different stored size.
        EXPECT_EQ(stored == unpacked, c.stored);
        // An empty file is written as the compressed form of no bytes.
        ASSERT_TRUE(pack->GetFileSizes(String("Resources/empty.txt"), &stored, &unpacked));
        // This holds in the stored rows too: with --compression none, an empty file still takes up
        // some bytes in the pack while its unpacked size is 0.
        EXPECT_GT(stored, 0u);
        EXPECT_EQ(unpacked, 0u);
        EXPECT_TRUE(PakFile::Verify(String(output.c_str()), 0, true));

        u32 check = 0;
        // Puts the first four key bytes together with byte 0 lowest, by starting at byte 3 and
        // shifting. Bytes 78 56 34 12 in hex, in that order, give 0x12345678.
        for (int i = 3; i >= 0; --i)
            check = check << 8 | pack->GetKey()[i];
        if (std::string(c.label) == "defaults")
            defaultCheck = check;
        if (std::string(c.label) == "second check form") {
            // Both rows pack the same files and differ only in this option, so their check values
            // must lie exactly the engine's offset apart. An option that was accepted but ignored
            // would leave them equal and fail here.
            EXPECT_EQ(check, defaultCheck + KernelSettings::kPakTableCheckOffset);
        }
    }
}

// Each refusal counts as a wrong command line, exit code 2, and must come before the output is
// created. In the first two rows both values are known to the tool and only the pair is
// impossible: nrv2b goes with version 2, as the table above shows, not with 3. Version 16 is the
// first number past the allowed 0 to 15.
TEST_F(PackCommandTest, ImpossibleCombinationsAreRefused)
{
    for (const std::vector<std::string>& options : std::vector<std::vector<std::string>>{
             {"--compression", "zlib", "--version", "2"},
             {"--compression", "nrv2b", "--version", "3"},
             {"--compression", "brotli"},
             {"--version", "16"},
         }) {
        const ToolRun run = Pack(options, folder / "refused.zpq");
        // The second element is the value of the first option, enough to tell the four rows apart.
        // A row added here needs at least two elements.
        EXPECT_EQ(run.exitCode, 2) << options[1];
        EXPECT_FALSE(std::filesystem::exists(folder / "refused.zpq"));
    }
}

} // namespace
