/*
 * Tests the key=value settings file at two levels: ConfigFile, which keeps the entries as text in
 * order, and ClientOptions, which loads them, limits each value and writes back the values in
 * effect. Most cases write a small file, open it, change or save it, and compare the exact text
 * that results. ClientOptions can also save from its destructor, which is why scopes and the final
 * Load calls matter in its tests.
 */
#include "ClientCore/Engine/ClientOptions.h"
#include "ClientCore/Engine/ConfigFile.h"
#include "ClientTestSupport.h"

using Corvane::ClientCore::ClientOptions;
using Corvane::ClientCore::ConfigFile;
using Corvane::EngineCore::i32;
using Corvane::EngineCore::String;

namespace {

// Gives a missing key a text of its own, so that it differs from a key with an empty value.
std::string Value(const ConfigFile& file, const char* key)
{
    String value;
    return file.GetString(key, value) ? value.GetBuffer() : "<absent>";
}

} // namespace

TEST(ConfigFile, KeepsKeysInFileOrderWhenRewritten)
{
    TemporaryFolder folder("config");
    std::string path = folder.Path("K7ZClient.cfg");
    // Lines without an equals sign are no entries: the section heading, the blank line and "not an
    // entry" drop out. "=5" is one, with an empty key, which makes four in all.
    WriteText(path, "[Client]\nCustom = keep me \nRenderLevel=1\n\nnot an entry\nAALevel=2\n=5\n");
    ConfigFile file;
    file.Open(true, path.c_str());
    ASSERT_EQ(file.GetCount(), 4u);
    EXPECT_EQ(Value(file, "Custom"), "keep me");
    EXPECT_EQ(Value(file, ""), "5");

    // A known key is changed in its place, a new one goes to the end; Save then returns the number
    // of entries, 4 + 1 = 5.
    EXPECT_TRUE(file.SetInteger("RenderLevel", 0));
    EXPECT_TRUE(file.SetString("CurrentVersion", "2.2.0.6"));
    EXPECT_EQ(file.Save(), 5u);
    // The rewritten file has only entries, with the spaces around key and value gone.
    EXPECT_EQ(ReadText(path), "Custom=keep me\nRenderLevel=0\nAALevel=2\n=5\nCurrentVersion=2.2.0.6\n");
}

// The last line is an entry even without its line feed, so a save cannot lose it.
TEST(ConfigFile, ReadsAnUnterminatedLastLine)
{
    TemporaryFolder folder("config");
    std::string path = folder.Path("K7ZClient.cfg");
    WriteText(path, "[Client]\nRenderLevel = 7\nAALevel=2");
    ConfigFile file;
    file.Open(true, path.c_str());
    EXPECT_EQ(Value(file, "AALevel"), "2");
    file.Save();
    EXPECT_EQ(ReadText(path), "RenderLevel=7\nAALevel=2\n");

    ClientOptions options;
    options.Load(path.c_str());
    // The store keeps the 7 as text; ClientOptions limits it to 2 when it loads.
    EXPECT_EQ(options.GetRenderLevel(), 2u);
    EXPECT_EQ(options.GetAALevel(), 2u);
}

TEST(ConfigFile, HoldsAtMostSixtyFourEntries)
{
    TemporaryFolder folder("config");
    std::string text;
    // Six lines more than the store holds: Key0 to Key63 are kept and Key64 to Key69 dropped.
    for (int i = 0; i < 70; ++i)
        text += "Key" + std::to_string(i) + "=" + std::to_string(i) + "\n";
    WriteText(folder.Path("many.cfg"), text);
    ConfigFile file;
    file.Open(true, folder.Path("many.cfg").c_str());
    ASSERT_EQ(file.GetCount(), 64u);
    EXPECT_EQ(Value(file, "Key63"), "63");
    EXPECT_EQ(Value(file, "Key64"), "<absent>");
    // A full store refuses a new key but still changes one it has.
    EXPECT_FALSE(file.SetInteger("Another", 1));
    EXPECT_TRUE(file.SetInteger("Key0", 100));
    i32 value = 0;
    EXPECT_TRUE(file.GetInteger("Key0", value));
    EXPECT_EQ(value, 100);
}

TEST(ConfigFile, MissingFileGivesAnEmptyStoreAndSaveCreatesItsFolder)
{
    TemporaryFolder folder("config");
    ConfigFile file;
    // Opening creates nothing; both missing folders are made by Save.
    file.Open(true, folder.Path("deep/er/K7ZClient.cfg").c_str());
    EXPECT_EQ(file.GetCount(), 0u);
    file.SetInteger("ShowLog", 0);
    EXPECT_EQ(file.Save(), 1u);
    EXPECT_EQ(ReadText(folder.Path("deep/er/K7ZClient.cfg")), "ShowLog=0\n");
}

TEST(ConfigFile, ParsesIntegersLikeAtoi)
{
    // Leading spaces and a sign are accepted, and reading stops at the first other character, so
    // "+7x" gives 7. Text without digits gives 0, and a value too large is held at the highest
    // 32-bit integer.
    const std::pair<const char*, i32> cases[] = {{"12", 12}, {"  -40", -40}, {"+7x", 7}, {"abc", 0}, {"", 0},
                                                 {"99999999999", 0x7FFFFFFF}};
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(ConfigFile::ParseInteger(text), expected) << text;
}

TEST(ClientOptions, LoadLimitsEachLevel)
{
    struct Case {
        const char* line;
        // The getter to check, as a pointer to member, so that one table covers options with
        // different getters.
        unsigned (ClientOptions::*read)() const;
        unsigned expected;
    };
    // The limits differ by option: a sound level of -40 becomes 40 and a music level of 250
    // becomes 100, while a render level of -1 becomes 2 and a shadow level of -1 becomes 0. An
    // AALevel of 4 becomes 0, not the nearest level.
    const Case cases[] = {
        {"SoundLevel=-40", &ClientOptions::GetSoundLevel, 40},    {"MusicLevel=250", &ClientOptions::GetMusicLevel, 100},
        {"ShadowLevel=-1", &ClientOptions::GetShadowLevel, 0},   {"RenderLevel=-1", &ClientOptions::GetRenderLevel, 2},
        {"RenderLevel=1", &ClientOptions::GetRenderLevel, 1},    {"AALevel=4", &ClientOptions::GetAALevel, 0},
        {"ReflectLevel=1", &ClientOptions::GetReflectLevel, 1},  {"PostRELevel=2", &ClientOptions::GetPostRELevel, 0},
    };
    TemporaryFolder folder("options");
    for (const Case& c : cases) {
        std::string path = folder.Path("one.cfg");
        WriteText(path, std::string(c.line) + "\n");
        ClientOptions options;
        options.Load(path.c_str());
        EXPECT_EQ((options.*c.read)(), c.expected) << c.line;
        options.Load(String()); // keep the destructor from rewriting the file
    }
}

TEST(ClientOptions, SaveWritesEffectiveValuesOnlyToAnExistingFileUnlessForced)
{
    TemporaryFolder folder("options");
    std::string path = folder.Path("K7ZClient.cfg");
    {
        // The inner scope ends before the check, so it covers the destructor as well as the
        // unforced Save: neither may create the file.
        ClientOptions options;
        options.Load(path.c_str());
        options.Save(String(), false);
    }
    EXPECT_FALSE(std::filesystem::exists(path));

    ClientOptions options;
    options.Load(path.c_str());
    options.SetDisplaySize({1136, 640, 326});
    // The requested width of 4000 is beyond the display's 1136, so 1136 is what gets written.
    options.SetResWidth(4000);
    // With failsafe forced, the five graphics levels are written as 0; the sound and music levels
    // stay at 100.
    options.SetForcedFailsafe(true);
    options.Save(String(), true);
    EXPECT_EQ(ReadText(path), "ResWidth=1136\nResHeight=640\nRenderLevel=0\nAALevel=0\nShadowLevel=0\nPostRELevel=0\n"
                              "ReflectLevel=0\nMusicLevel=100\nSoundLevel=100\nEmptyCacheOnQuit=0\nCacheSize=100\n");
}
