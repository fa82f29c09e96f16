#include "GameTestsSupport.h"

#include "GameDescription.h"

#include "EngineCore/HighLevel/AI/AIVariable.h"
#include "EngineCore/HighLevel/Game/GamePlayer.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/LowLevel/Core/Crc32.h"
#include "EngineCore/LowLevel/Core/GameBudget.h"
#include "EngineCore/LowLevel/Core/LogBudget.h"
#include "EngineCore/LowLevel/Core/ResourceLimits.h"
#include "EngineCore/LowLevel/Core/StringHashTable.h"

#include <cstring>
#include <ctime>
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

double ThreadSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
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
        const Game::SceneRef* level =
            &game->GetScenes().GetValueAt(game->GetScenes().GetKeyAt(0) == SceneID("Level") ? 0 : 1);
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

namespace {

namespace {

enum GameList { kResources, kModels, kPlugins, kEnvironment };

// Adds one entry named `name` to one of a game file's lists (an environment entry with `value`).
void AddToList(GameWriter::Game& description, GameList list, const std::string& name,
               const GameWriter::Variable& value)
{
    if (list == kResources)
        description.resources.push_back({1, name});
    else if (list == kModels)
        description.models.push_back(name);
    else if (list == kPlugins)
        description.plugins.push_back(name);
    else
        description.environment.push_back({name, value});
}

} // namespace

// Long lists of a game file load in time: repeats are dropped by a set, not by a search of the
// list so far (the first of each is kept, in file order), and the default environment is sorted
// once instead of taking each name in its place (a name given again keeps its last value).
TEST_F(GameFileTest, LongListsLoadInTimeAndKeepWhatTheyDidBefore)
{
    constexpr u32 kCount = 80000;
    const auto nameOf = [](char kind, u32 i) {
        char text[16];
        std::snprintf(text, sizeof text, "%c%06u", kind, i);
        return std::string(text);
    };
    for (GameList list : {kResources, kModels, kPlugins, kEnvironment}) {
        SCOPED_TRACE(list);
        GameWriter::Game description;
        GameWriter::Variable value;
        value.type = GameWriter::Variable::kNumber;
        const u32 count = list == kEnvironment ? 3 * kCount : kCount;
        for (u32 i = 0; i < count; ++i) {
            // The environment's names come in zig-zag order, each one landing mid-table.
            const u32 k = list != kEnvironment ? i : i % 2 == 0 ? i / 2 : count - 1 - i / 2;
            value.number = float(k);
            AddToList(description, list, nameOf('n', k), value);
        }
        description.resources.push_back({1, nameOf('n', 7)});
        description.resources.push_back({2, nameOf('n', 7)});
        description.models.push_back(nameOf('n', 7));
        description.plugins.push_back(nameOf('n', 7));
        value.number = -1.0f;
        description.environment.push_back({nameOf('n', 7), value});
        const std::string name = "Long" + std::to_string(int(list));
        WriteGame(name, description);

        const double before = ThreadSeconds();
        Game* game = LoadGame(name);
        // A fault limit, many times what the load takes under the sanitizers.
        EXPECT_LT(ThreadSeconds() - before, 5.0);
        ASSERT_NE(game, nullptr);
        if (list == kResources) {
            const auto& resources = game->GetReferencedResources();
            ASSERT_EQ(resources.GetCount(), kCount + 1);
            EXPECT_EQ(resources[0].name, nameOf('n', 0).c_str());
            EXPECT_EQ(resources[kCount - 1].name, nameOf('n', kCount - 1).c_str());
            EXPECT_EQ(resources[kCount].type, 2u);
            EXPECT_EQ(resources[kCount].name, nameOf('n', 7).c_str());
        } else if (list == kModels || list == kPlugins) {
            const auto& names = list == kModels ? game->GetReferencedModels() : game->GetReferencedPlugins();
            ASSERT_EQ(names.GetCount(), kCount);
            EXPECT_EQ(names[0], nameOf('n', 0).c_str());
            EXPECT_EQ(names[kCount - 1], nameOf('n', kCount - 1).c_str());
        } else {
            const auto& environment = game->GetDefaultEnvironment();
            ASSERT_EQ(environment.GetCount(), count);
            for (u32 i = 1; i < environment.GetCount(); ++i)
                ASSERT_TRUE(StringKeyOrder::Less(environment.GetKeyAt(i - 1), environment.GetKeyAt(i))) << i;
            EXPECT_EQ(Find(environment, nameOf('n', 7).c_str())->GetNumberValue(), -1.0f);
            EXPECT_EQ(Find(environment, nameOf('n', count - 1).c_str())->GetNumberValue(), float(count - 1));
        }
    }
}

// What a game file's lists keep comes from the game budget, an entry at a time before it is added:
// past the budget a list keeps what fit (the first entries, in file order) and the lists after it
// still load; what was taken goes back with the game. Without the charge a 32 MiB game file held
// hundreds of megabytes against a 16 MiB budget.
TEST_F(GameFileTest, ListsTakeTheirEntriesFromTheGameBudget)
{
    constexpr u32 kCount = 20000;
    for (GameList list : {kResources, kModels, kPlugins, kEnvironment}) {
        SCOPED_TRACE(list);
        GameWriter::Game description;
        GameWriter::Variable nil;
        for (u32 i = 0; i < kCount; ++i) {
            AddToList(description, list, "n" + std::to_string(100000 + i), nil);
        }
        // What follows the lists read over past the budget still loads.
        description.options[17] = 2048;
        const std::string name = "Held" + std::to_string(int(list));
        WriteGame(name, description);
        Lines().clear();
        const u64 start = GameBudget::GetUsed();
        GameBudget::Reset();
        GameBudget::SetLimit(start + 200000);
        Game* game = LoadGame(name);
        ASSERT_NE(game, nullptr);
        EXPECT_LE(GameBudget::GetUsed(), start + 200000);
        const u32 kept = list == kResources  ? game->GetReferencedResources().GetCount()
                         : list == kModels   ? game->GetReferencedModels().GetCount()
                         : list == kPlugins  ? game->GetReferencedPlugins().GetCount()
                                             : game->GetDefaultEnvironment().GetCount();
        EXPECT_GT(kept, 100u);
        EXPECT_LT(kept, kCount);
        if (list == kResources) {
            EXPECT_EQ(game->GetReferencedResources()[kept - 1].name, ("n" + std::to_string(100000 + kept - 1)).c_str());
        }
        if (list == kModels) {
            EXPECT_EQ(game->GetReferencedModels()[kept - 1], ("n" + std::to_string(100000 + kept - 1)).c_str());
        }
        EXPECT_EQ(game->GetOption(17), 2048u);
        EXPECT_TRUE(CollectedLog::LoggedContaining("Game file list entry of ")) << list;
        EXPECT_GE(GameBudget::GetUsed(), start + u64(kept) * 20) << "the entries kept are held";
        held.pop_back();
        game->Release();
        EXPECT_EQ(GameBudget::GetUsed(), start) << "the lists' bytes go back with the game";
        GameBudget::Reset();
    }
}

// The shader infos and links keep at most 65,535 records each, past which the infos are read
// over to reach the links, and what they keep is taken from the game budget: past it the rest
// is not kept, and the bytes go back with the game.
TEST_F(GameFileTest, ShaderListsAreCappedAndTakeTheirRecordsFromTheGameBudget)
{
    constexpr u32 kMost = 0xFFFF;
    GameWriter::Game description;
    for (u32 i = 0; i < kMost + 5; ++i)
        description.shaderInfos.push_back({1, 2, i});
    description.shaderLinks = {{0, {7, 8}}, {1, {9, 10}}};
    WriteGame("Shaders", description);
    const u64 start = GameBudget::GetUsed();
    Game* game = LoadGame("Shaders");
    ASSERT_NE(game, nullptr);
    ASSERT_EQ(game->GetShaderInfos().GetCount(), kMost);
    EXPECT_EQ(game->GetShaderInfos()[kMost - 1].value, kMost - 1);
    ASSERT_EQ(game->GetShaderLinks().GetCount(), 2u);
    EXPECT_EQ(game->GetShaderLinks()[1].key[1], 10u);
    EXPECT_TRUE(CollectedLog::LoggedContaining("only the first 65535 shader infos are kept"));
    EXPECT_GE(GameBudget::GetUsed() - start, u64(kMost) * sizeof(Game::ShaderInfo));
    held.pop_back();
    game->Release();
    EXPECT_EQ(GameBudget::GetUsed(), start);

    GameBudget::Reset();
    GameBudget::SetLimit(start + 100000);
    game = LoadGame("Shaders");
    ASSERT_NE(game, nullptr);
    EXPECT_LE(GameBudget::GetUsed(), start + 100000);
    EXPECT_GT(game->GetShaderInfos().GetCount(), 100u);
    EXPECT_LE(game->GetShaderInfos().GetCount(), 100000u / sizeof(Game::ShaderInfo));
    EXPECT_TRUE(CollectedLog::LoggedContaining("Game file shader records of "));
    held.pop_back();
    game->Release();
    EXPECT_EQ(GameBudget::GetUsed(), start);
    GameBudget::Reset();
}

// A line for each entry without a name goes through the game's log budget: a game file of many
// empty names cannot flood the log, whichever list holds them.
TEST_F(GameFileTest, EmptyNamesAreToldWithinTheGameLogBudget)
{
    constexpr u32 kCount = 100000;
    GameWriter::Game description;
    for (u32 i = 0; i < kCount; ++i) {
        description.scenes.push_back({"", 0});
        description.resources.push_back({1, ""});
        description.models.push_back("");
        description.plugins.push_back("");
    }
    WriteGame("Empty", description);
    Lines().clear();
    LogBudget::Game().ResetForTesting();
    ASSERT_NE(LoadGame("Empty"), nullptr);
    std::size_t lines = 0;
    u64 bytes = 0;
    for (const std::string& logged : Lines())
        if (logged.rfind("W Invalid", 0) == 0) {
            ++lines;
            bytes += logged.size() - 2;
        }
    EXPECT_GT(lines, 0u);
    EXPECT_LE(bytes, LogBudget::kGameBytesPerWindow) << lines << " lines";
}

// Each native plug-in the game names that cannot be had costs a look at the disk and a line: past
// the missing-name limit the rest are counted in one line, not looked up.
TEST_F(GameFileTest, NativePluginsPastTheMissingLimitAreNotLookedUp)
{
    const u32 limit = ResourceLimits::kMaxMissingListedNames;
    for (const u32 missing : {limit, limit + 5}) {
        SCOPED_TRACE(missing);
        GameWriter::Game description;
        for (u32 i = 0; i < missing; ++i)
            description.plugins.push_back("p" + std::to_string(i));
        const std::string name = "Plugins" + std::to_string(missing);
        WriteGame(name, description);
        Game* game = LoadGame(name);
        ASSERT_NE(game, nullptr);
        Lines().clear();
        LogBudget::Game().ResetForTesting();
        EXPECT_FALSE(game->RegisterNativePlugins());
        std::size_t manifests = 0;
        for (const std::string& logged : Lines())
            manifests += logged.find("Could not open or parse native plugin manifest file") != std::string::npos;
        EXPECT_EQ(manifests, limit);
        const std::string line = "W Game '" + name + "' : 5 native plugins not looked up past 1024 that could not be had";
        EXPECT_EQ(CountLogged(line), missing > limit ? 1u : 0u);
        EXPECT_EQ(CollectedLog::LoggedContaining("not looked up"), missing > limit);
    }
}

// Each user AI model the game names and no pack holds costs a search of every pack and of the
// disk: past the missing-name limit the rest are counted in one line, not looked up.
TEST_F(GameFileTest, UserAIModelsPastTheMissingLimitAreNotLookedUp)
{
    const u32 limit = ResourceLimits::kMaxMissingListedNames;
    for (const u32 missing : {limit, limit + 5}) {
        SCOPED_TRACE(missing);
        Lines().clear();
        LogBudget::Game().ResetForTesting();
        GameWriter::Game description;
        for (u32 i = 0; i < missing; ++i)
            description.aiModels.push_back("m" + std::to_string(i));
        const std::string name = "Models" + std::to_string(missing);
        const std::string path = WriteGame(name, description);
        ASSERT_NE(LoadGame(name), nullptr);
        const std::string line = "W Game file '" + path + "' : 5 user AI models not looked up past 1024 that could not be had";
        EXPECT_EQ(CountLogged(line), missing > limit ? 1u : 0u);
        EXPECT_EQ(CollectedLog::LoggedContaining("not looked up"), missing > limit);
    }
}

} // namespace
