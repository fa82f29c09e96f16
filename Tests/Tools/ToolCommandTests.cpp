#include "ToolProcess.h"

#include "EngineCore/Kernel/KernelSettings.h"
#include "EngineCore/Kernel/PakFile.h"
#include "EngineCore/LowLevel/Core/Buffer.h"
#include "EngineCore/LowLevel/Core/String.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace Corvane::EngineCore;
using namespace ToolTest;

namespace {

// Where a newcomer's game build goes wrong, the tool says what to do, refuses, or cleans up.
TEST(ToolCommandTest, GameBuildMistakesAreExplainedRefusedOrCleaned)
{
    Folder folder;
    // A model built into a folder whose parent does not exist: make the parent.
    const ToolRun model = RunTool({CORVANE_DEMO_MODEL_BUILDER, folder.Path() + "/missing/Stage",
                                   CORVANE_SOURCE_DIR "/Games/Hello/AIModels/Hello.model"});
    EXPECT_EQ(model.exitCode, 1);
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
    WriteText(stage + "/Scenes/Room.scn", "old");
    WriteText(stage + "/Scenes/Hall.scn", "new");
    WriteText(folder.Path() + "/Hello.game", "identifier 1\nscene 0 Hall\n");
    ToolRun run = RunTool({CORVANE_K7ZGAME, stage + "/Games/Hello.gam", folder.Path() + "/Hello.game"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "k7zgame: removed Scenes/Room.scn: the game has no scene Room\n");
    EXPECT_FALSE(std::filesystem::exists(stage + "/Scenes/Room.scn"));
    EXPECT_TRUE(std::filesystem::exists(stage + "/Scenes/Hall.scn"));

    WriteText(stage + "/Scenes/Room.scn", "old");
    WriteText(stage + "/Games/Other.gam", "another game");
    run = RunTool({CORVANE_K7ZGAME, stage + "/Games/Hello.gam", folder.Path() + "/Hello.game"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "k7zgame: Scenes/Room.scn is no scene of this game: remove it, or it goes into the pack\n");
    EXPECT_TRUE(std::filesystem::exists(stage + "/Scenes/Room.scn"));
}

TEST(ToolCommandTest, HelpExitsZeroAndBadOptionsExitTwo)
{
    for (const char* tool :
         {CORVANE_K7ZPACK, CORVANE_K7ZGAME, CORVANE_K7ZLUAC, CORVANE_DEMO_MODEL_BUILDER, CORVANE_DEMO_SCENE_BUILDER}) {
        SCOPED_TRACE(tool);
        for (const char* help : {"--help", "-h"}) {
            const ToolRun run = RunTool({tool, help});
            EXPECT_EQ(run.exitCode, 0);
            EXPECT_EQ(run.out.rfind("usage: ", 0), 0u) << run.out;
            EXPECT_EQ(run.err, "");
        }
        const ToolRun bad = RunTool({tool, "--no-such-option"});
        EXPECT_EQ(bad.exitCode, 2);
        EXPECT_NE(bad.err.find("usage: "), std::string::npos) << bad.err;
    }
}

class PackCommandTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        WriteText(folder / "Data/Games/Demo.gam", std::string(600, 'g'));
        WriteText(folder / "Data/Resources/small.txt", "small file");
        WriteText(folder / "Data/Resources/empty.txt", "");
    }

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
        if (!pack.OpenFile(String(name), &out, &size, 0, 0))
            return "(unreadable)";
        return std::string(reinterpret_cast<const char*>(out.GetData()), out.GetLength());
    }

    Folder folder;
};

TEST_F(PackCommandTest, OutputFolderIsCreated)
{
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
    u32 defaultCheck = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string output = folder / (std::string(c.label) + ".zpq");
        const ToolRun run = Pack(c.options, output);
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
        EXPECT_EQ(stored == unpacked, c.stored);
        // An empty file is written as the compressed form of no bytes.
        ASSERT_TRUE(pack->GetFileSizes(String("Resources/empty.txt"), &stored, &unpacked));
        EXPECT_GT(stored, 0u);
        EXPECT_EQ(unpacked, 0u);
        EXPECT_TRUE(PakFile::Verify(String(output.c_str()), 0, true));

        u32 check = 0;
        for (int i = 3; i >= 0; --i)
            check = check << 8 | pack->GetKey()[i];
        if (std::string(c.label) == "defaults")
            defaultCheck = check;
        if (std::string(c.label) == "second check form") {
            EXPECT_EQ(check, defaultCheck + KernelSettings::kPakTableCheckOffset);
        }
    }
}

TEST_F(PackCommandTest, ImpossibleCombinationsAreRefused)
{
    for (const std::vector<std::string>& options : std::vector<std::vector<std::string>>{
             {"--compression", "zlib", "--version", "2"},
             {"--compression", "nrv2b", "--version", "3"},
             {"--compression", "brotli"},
             {"--version", "16"},
         }) {
        const ToolRun run = Pack(options, folder / "refused.zpq");
        EXPECT_EQ(run.exitCode, 2) << options[1];
        EXPECT_FALSE(std::filesystem::exists(folder / "refused.zpq"));
    }
}

} // namespace
