/*
 * Checks a table of texts with a main set, read as language 0, and further sets reached by
 * language number, section and key. A lookup that finds nothing gives back the key, and selecting
 * a language compares a code with description entries kept among the main texts. Each test builds
 * its own table, while the locale is state of System, set around a single query.
 */
#include "EngineCore/LowLevel/Core/Localization.h"

#include "EngineCore/LowLevel/Core/String.h"
#include "EngineCore/LowLevel/System/System.h"

#include <gtest/gtest.h>

using namespace Corvane::EngineCore;

namespace {

// Four main-table entries: the descriptions of languages 1 ("FR") and 2 ("Unknown") and two texts.
void AddDescriptions(Localization& table)
{
    EXPECT_TRUE(table.AddText(String("Short_Language_Description_1"), String("FR")));
    EXPECT_TRUE(table.AddText(String("Short_Language_Description_2"), String("Unknown")));
    // These two texts bring the entry count to four. Half of it, two, is how many descriptions a
    // selection tries, so without them language 2 would not be found.
    EXPECT_TRUE(table.AddText(String("title"), String("Title")));
    EXPECT_TRUE(table.AddText(String("quit"), String("Quit")));
}

u32 SystemLanguageFor(const Localization& table, const char* locale)
{
    // The locale goes to System, not to the table, so it has to be set before the selection runs.
    System::SetLanguageFromLocale(locale);
    const u32 language = table.SelectSystemLanguage();
    System::SetLanguageFromLocale(nullptr);
    return language;
}

} // namespace

TEST(Localization, EmptyTablesGiveKeysAndLanguageOne)
{
    Localization table;
    const String key("menu.start");
    // Addresses are compared, not texts: a miss returns a reference to the caller's own key, so
    // the result lives no longer than that key.
    EXPECT_EQ(&table.GetString(0, String("any"), key), &key);
    EXPECT_EQ(&table.GetString(1, String("any"), key), &key);
    EXPECT_EQ(table.SelectSystemLanguage(), 1u);
    EXPECT_EQ(table.SelectLanguage(String("FR")), 0u);
}

TEST(Localization, LooksTextsUpByLanguageSectionAndKey)
{
    Localization table;
    ASSERT_TRUE(table.AddLanguageText(2, String("menu"), String("start"), String("Commencer")));
    EXPECT_TRUE(table.AddLanguageText(2, String("menu"), String("quit"), String("Quitter")));
    EXPECT_FALSE(table.AddLanguageText(2, String("menu"), String("quit"), String("Sortir")));
    EXPECT_TRUE(table.AddText(String("start"), String("Start")));
    EXPECT_FALSE(table.AddText(String("start"), String("Begin")));

    const String menu("menu");
    EXPECT_STREQ(table.GetString(2, menu, String("start")).GetBuffer(), "Commencer");
    EXPECT_STREQ(table.GetString(2, menu, String("quit")).GetBuffer(), "Quitter");
    EXPECT_STREQ(table.GetString(2, menu, String("help")).GetBuffer(), "help");
    EXPECT_STREQ(table.GetString(2, String("hud"), String("start")).GetBuffer(), "start");
    EXPECT_STREQ(table.GetString(1, menu, String("start")).GetBuffer(), "start"); // empty language 1
    EXPECT_STREQ(table.GetString(0, menu, String("start")).GetBuffer(), "Start"); // section unused
    EXPECT_STREQ(table.GetString(7, menu, String("start")).GetBuffer(), "start"); // no such language
}

TEST(Localization, SelectsTheLanguageWhoseDescriptionMatches)
{
    Localization table;
    AddDescriptions(table);
    EXPECT_EQ(table.SelectLanguage(String("FR")), 1u);
    EXPECT_EQ(table.SelectLanguage(String("FRA")), 0u); // no language tables: 0
    EXPECT_EQ(table.SelectLanguage(String("title")), 0u); // only descriptions are compared

    ASSERT_TRUE(table.AddLanguageText(1, String("menu"), String("start"), String("Commencer")));
    EXPECT_EQ(table.SelectLanguage(String("FRA")), 1u); // language tables exist: 1

    // 1 is both the match for "FR" and the fallback, so the 2 for en_GB is the answer that can
    // only come from a description.
    EXPECT_EQ(SystemLanguageFor(table, "fr_FR"), 1u);
    EXPECT_EQ(SystemLanguageFor(table, "en_GB"), 2u); // en-GB looks for "Unknown"
    EXPECT_EQ(SystemLanguageFor(table, "de_DE"), 1u); // "GER" is not described
}

TEST(Localization, FewerThanThreeEntriesNeverReadTheDevice)
{
    Localization table;
    EXPECT_TRUE(table.AddText(String("Short_Language_Description_1"), String("US")));
    EXPECT_TRUE(table.AddText(String("Short_Language_Description_2"), String("Unknown")));
    // Two entries halve to one, so description 2 is out of reach and en_GB gets 1, where four
    // entries gave it 2.
    EXPECT_EQ(SystemLanguageFor(table, "en_GB"), 1u);
    EXPECT_EQ(table.SelectLanguage(String("US")), 1u);
    EXPECT_EQ(table.SelectLanguage(String("Unknown")), 0u); // only half the entry count is tried
}

TEST(Localization, LanguageCodeTexts)
{
    // Codes can share a text, as 6 and 34 do, so a text does not lead back to one code.
    const struct
    {
        u32 code;
        const char* text;
    } cases[] = {{0, "Unknown"}, {3, "BAH"}, {10, "US"},       {12, "FR"},        {24, "RHA"},
                 {34, "CHI"},    {6, "CHI"}, {35, "Unknown"}, {36, "Unknown"}, {1000, "Unknown"}};
    for (const auto& c : cases)
    {
        EXPECT_STREQ(Localization::GetLanguageCodeText(c.code), c.text) << c.code;
    }
}
