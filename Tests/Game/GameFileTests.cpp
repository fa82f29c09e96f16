#include "GameTestsSupport.h"

#include "GameDescription.h"

#include "EngineCore/HighLevel/AI/AIVariable.h"
#include "EngineCore/HighLevel/Game/GamePlayer.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/LowLevel/Core/Crc32.h"

#include <cstring>
#include <fstream>

using namespace GameTestsSupport;

namespace {

u32 Bits(float value)
{
    u32 bits;
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}

const AIVariable* Find(const StringHashTable<AIVariable>& table, const char* name)
{
    u32 index;
    return table.SearchIndex(String(name), index) ? &table.GetValueAt(index) : nullptr;
}

u32 SceneID(const char* name)
{
    return Crc32::Compute(static_cast<u32>(std::strlen(name)), name, 0);
}

// Every field a game file can carry, with the empty names and duplicates readers must drop.
GameWriter::Game FullGame(u8 version)
{
    GameWriter::Game game;
    game.version = version;
    game.identifier = 77;
    game.identifierText = "unused";
    game.identifierByte = 9;
    game.aiModels = {"Missing"};
    game.legacyText = "old";
    game.scenes = {{"Intro", 0}, {"Level", 2}, {"Intro", 5}, {"", 0}};
    game.resources = {{3, "Rock"}, {3, "Rock"}, {8, ""}};
    game.models = {"Hero", "Hero", "Enemy"};
    GameWriter::Variable number;
    number.type = GameWriter::Variable::kNumber;
    number.number = 3.5f;
    GameWriter::Variable text;
    text.type = GameWriter::Variable::kString;
    text.text = "Ann";
    GameWriter::Variable flag;
    flag.type = GameWriter::Variable::kBoolean;
    flag.boolean = true;
    GameWriter::Variable list;
    list.type = GameWriter::Variable::kTable;
    list.items = {number, text};
    game.environment = {{"score", number}, {"name", text}, {"on", flag}, {"list", list}};
    game.options[17] = 2048;
    game.options[10] = static_cast<u32>(-3);
    game.options[24] = Bits(0.5f);
    game.skippedSection = "skip me";
    game.plugins = {"Alpha", "", "Alpha", "Beta"};
    game.shaderInfos = {{1, 2, 0x0000000100000002ull}};
    game.shaderLinks = {{0, {0x0102030405060708ull, 0x1112131415161718ull}}};
    return game;
}

class GameFileTest : public GameFixture {};

TEST_F(GameFileTest, EveryVersionLoadsWhatItCarries)
{
    for (u32 v = 0; v <= 19; ++v) {
        SCOPED_TRACE("version " + std::to_string(v));
        Lines().clear();
        const std::string name = "Full" + std::to_string(v);
        const std::string path = WriteGame(name, FullGame(static_cast<u8>(v)));
        Game* game = LoadGame(name);
        ASSERT_NE(game, nullptr);
        const u32 read = v > 18 ? 18 : v;

        ASSERT_EQ(game->GetScenes().GetCount(), 2u);
        EXPECT_NE(game->FindScene(SceneID("Intro")), nullptr);
        const Game::SceneRef* level = game->GetScenes().GetValues().GetItems() +
                                      (game->GetScenes().GetKeyAt(0) == SceneID("Level") ? 0 : 1);
        EXPECT_EQ(level->kind, read >= 10 ? 2u : 0u);
        EXPECT_EQ(CountLogged("W Invalid Scene reference, discarding it"), 1u);

        EXPECT_EQ(game->GetReferencedResources().GetCount(), read >= 5 ? 1u : 0u);
        EXPECT_EQ(game->IsResourceReferenced(3, "Rock"), read >= 5);
        EXPECT_EQ(game->GetReferencedModels().GetCount(), read >= 7 ? 2u : 0u);
        EXPECT_EQ(game->IsModelReferenced("Enemy"), read >= 7);

        const auto& environment = game->GetDefaultEnvironment();
        ASSERT_EQ(environment.GetCount(), read >= 9 ? 4u : 0u);
        if (read >= 9) {
            EXPECT_EQ(Find(environment, "score")->GetNumberValue(), 3.5f);
            EXPECT_STREQ(Find(environment, "name")->GetStringValue().GetBuffer(), "Ann");
            EXPECT_TRUE(Find(environment, "on")->GetBooleanValue());
            EXPECT_EQ(Find(environment, "list")->GetTableValue()->GetCount(), 2u);
        }

        EXPECT_EQ(game->GetOption(17), read >= 12 ? 2048u : 1024u);
        EXPECT_EQ(static_cast<i32>(game->GetOption(10)), read >= 12 ? -3 : 1);
        EXPECT_EQ(game->GetFloatOption(24), read >= 14 ? 0.5f : 0.0f);
        EXPECT_EQ(game->GetIdentifier(), read >= 11 ? 77u : 0u);

        const auto& plugins = game->GetReferencedPlugins();
        ASSERT_EQ(plugins.GetCount(), read >= 15 ? 2u : 0u);
        if (read >= 15) {
            EXPECT_STREQ(plugins[0].GetBuffer(), "Alpha");
            EXPECT_STREQ(plugins[1].GetBuffer(), "Beta");
            EXPECT_TRUE(Logged("W Invalid native plugin reference, discarding it"));
        }
        ASSERT_EQ(game->GetShaderInfos().GetCount(), read >= 17 ? 1u : 0u);
        if (read >= 17) {
            EXPECT_EQ(game->GetShaderInfos()[0].value, 0x0000000100000002ull);
        }
        ASSERT_EQ(game->GetShaderLinks().GetCount(), read >= 18 ? 1u : 0u);
        if (read >= 18) {
            EXPECT_EQ(game->GetShaderLinks()[0].key[0], 0x0102030405060708ull);
            EXPECT_EQ(game->GetShaderLinks()[0].key[1], 0x1112131415161718ull);
        }
        EXPECT_EQ(Logged("W Trying to load file '" + path + "' which has been saved in a more recent format..."),
                  v == 19);
        EXPECT_TRUE(Logged("M Loading game '" + name + "'"));
    }
}

TEST_F(GameFileTest, StartedGameGivesTheMainUserTheDefaultEnvironment)
{
    Game* game = MakeGame("Env", FullGame(18));
    ASSERT_NE(game, nullptr);
    ASSERT_TRUE(game->Start());
    GamePlayer* user = game->FindPlayer(0);
    ASSERT_NE(user, nullptr);
    AIVariable* score = user->GetEnvironment().variables.Find("score");
    ASSERT_NE(score, nullptr);
    EXPECT_EQ(score->GetNumberValue(), 3.5f);
    EXPECT_EQ(game->GetRenderOrder().GetCount(), 1u);
    game->Stop();
}

TEST_F(GameFileTest, HeaderTagsAndRefusals)
{
    for (const char* tag : {"QvX", "QvI", "QvP"}) {
        GameWriter::Game description;
        description.tag = tag;
        EXPECT_NE(MakeGame(std::string("Tag") + tag, description), nullptr) << tag;
    }
    GameWriter::Game bad;
    bad.tag = "QvZ";
    const std::string path = WriteGame("Bad", bad);
    EXPECT_EQ(LoadGame("Bad"), nullptr);
    EXPECT_TRUE(Logged("W Trying to load game file '" + path + "' with a bad magic number"));
    EXPECT_EQ(LoadGame("Absent"), nullptr);
    EXPECT_TRUE(Logged("W Cannot open " + folder + "Games/Absent.gam"));
    EXPECT_EQ(LoadGame(""), nullptr);
    EXPECT_TRUE(Logged("W Trying to load a game file an empty file name"));
    EXPECT_EQ(kernel->GetGameFactory()->GetGameCount(), 3u);
}

TEST_F(GameFileTest, FactoryHandsOutOneGamePerExactName)
{
    WriteGame("Shared", GameWriter::Game());
    Game* first = LoadGame("Shared");
    Game* second = LoadGame("Shared");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first, second);
    EXPECT_EQ(first->GetRefCount(), 2u);
    EXPECT_EQ(CountLogged("M Loading game 'Shared'"), 1u);
    WriteGame("shared", GameWriter::Game());
    EXPECT_NE(LoadGame("shared"), first);
}

TEST_F(GameFileTest, FactoryReleasesAGameUntilItGoes)
{
    WriteGame("Held", GameWriter::Game());
    GameFactory* factory = kernel->GetGameFactory();
    Game* game = factory->GetGame("Held");
    factory->GetGame("Held");
    factory->GetGame("Held");
    ASSERT_EQ(game->GetRefCount(), 3u);
    kernel->Shutdown();
    EXPECT_TRUE(Logged("M     -> 'Held' (3)"));
    EXPECT_TRUE(Logged("M Average FPS : 33.333336"));
}

// Counts and lengths larger than the bytes that follow, at every position of a full file, and
// the file cut at every length: each load ends without a crash or a huge allocation.
TEST_F(GameFileTest, DamagedFilesLoadWhatTheyHold)
{
    const std::string bytes = GameWriter::Write(FullGame(18));
    const std::string path = folder + "Games/Damaged.gam";
    std::filesystem::create_directories(folder + "Games");
    auto loadBytes = [&](const std::string& content) {
        std::ofstream(path, std::ios::binary | std::ios::trunc).write(content.data(), std::streamsize(content.size()));
        Game* game = kernel->GetGameFactory()->GetGame("Damaged");
        if (game != nullptr)
            game->Release();
        return game != nullptr;
    };
    for (size_t at = 8; at + 4 <= bytes.size(); ++at) {
        std::string damaged = bytes;
        std::memset(&damaged[at], 0xFF, 4);
        EXPECT_TRUE(loadBytes(damaged)) << at;
    }
    for (size_t length = 0; length < bytes.size(); length += 3)
        EXPECT_EQ(loadBytes(bytes.substr(0, length)), length >= 8) << length;
}

TEST_F(GameFileTest, HugeListCountIsBoundedByTheData)
{
    GameWriter::Game description;
    description.version = 10;
    std::string bytes = GameWriter::Write(description);
    // Header (8), one AI model count (4), two object model names (8), then the scene count.
    std::memset(&bytes[20], 0xFF, 4);
    const std::string path = folder + "Games/Huge.gam";
    std::filesystem::create_directories(folder + "Games");
    std::ofstream(path, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
    Game* game = LoadGame("Huge");
    ASSERT_NE(game, nullptr);
    // The 16 bytes after the count could hold two entries of a name and a kind: both empty.
    EXPECT_EQ(game->GetScenes().GetCount(), 0u);
    EXPECT_EQ(CountLogged("W Invalid Scene reference, discarding it"), 2u);
    EXPECT_TRUE(Logged("W Game file '" + path + "' : scene count 4294967295 passes the end of its data, 2 read"));
}

TEST_F(GameFileTest, DescriptionTextBecomesTheSameFile)
{
    const std::string text = "# demo\n"
                             "version 18\n"
                             "identifier 42\n"
                             "scene 0 Level One\n"
                             "variable score number 3.5\n"
                             "variable list table\n"
                             "item string hi there\n"
                             "option 24 -0.5\n"
                             "plugin Foo\n"
                             "shaderlink 0 00112233445566778899aabbccddeeff\n";
    GameWriter::Game parsed;
    std::string error;
    ASSERT_TRUE(Corvane::Tools::GameDescription::Parse(text, parsed, error)) << error;
    WriteGame("Described", parsed);
    Game* game = LoadGame("Described");
    ASSERT_NE(game, nullptr);
    EXPECT_EQ(game->GetIdentifier(), 42u);
    EXPECT_NE(game->FindScene(SceneID("Level One")), nullptr);
    EXPECT_EQ(game->GetFloatOption(24), -0.5f);
    EXPECT_EQ(game->GetShaderLinks()[0].key[1], 0x8899aabbccddeeffull);

    const char* wrong[] = {"scene Level", "option 5 1", "variable x number abc", "item number 1", "tag QQQ",
                           "shaderlink 0 123", "version 256", "bogus"};
    for (const char* line : wrong) {
        GameWriter::Game ignored;
        EXPECT_FALSE(Corvane::Tools::GameDescription::Parse(line, ignored, error)) << line;
        EXPECT_EQ(error.rfind("line 1: ", 0), 0u) << error;
    }
}

} // namespace
