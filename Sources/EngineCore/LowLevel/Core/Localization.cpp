/*
 * Stores and finds translated texts by the CRC-32 of their keys. Language 0 is one flat table,
 * while higher numbers pick a language table divided by section. The Add methods fill these tables
 * and GetString reads them, handing back the key itself on a miss. Language selection goes through
 * GetString too, comparing a code with the description entries of the flat table.
 */
#include "EngineCore/LowLevel/Core/Localization.h"

#include "EngineCore/LowLevel/Core/Crc32.h"
#include "EngineCore/LowLevel/System/System.h"

namespace Corvane::EngineCore {

namespace {

constexpr const char* kLanguageSection = "_Localization";
constexpr const char* kLanguageDescriptionKey = "Short_Language_Description_%u";
constexpr const char* kUnknownLanguage = "Unknown";

// Three-letter codes by System language code, 0 to 34.
constexpr const char* kLanguageCodeTexts[] = {
    "Unknown", "ALB", "ARA", "BAH", "BUL", "CAT", "CHI", "CZE", "DAN", "DUT", "US",  "FIN",
    "FR",      "GER", "GRE", "HEB", "HUN", "ICE", "ITA", "JAP", "KOR", "NOR", "POL", "POR",
    "RHA",     "ROM", "RUS", "SER", "SLO", "SPA", "SWE", "THA", "TUR", "URD", "CHI",
};

u32 KeyOf(const String& text)
{
    // Only this hash reaches the tables, so two keys with the same CRC-32 count as one entry.
    return Crc32::ComputeString(text.GetBuffer(), 0);
}

} // namespace

Localization::~Localization()
{
    languages.RemoveAll(true, true);
    texts.RemoveAll(true);
    name.Empty();
}

const String* Localization::FindText(const TextTable& table, const String& key)
{
    u32 index = 0;
    return table.SearchIndex(KeyOf(key), index) ? &table.GetValueAt(index) : nullptr;
}

// The result can be a reference to key itself, so key must outlive every use of it; a temporary
// would leave it dangling.
const String& Localization::GetString(u32 language, const String& section, const String& key) const
{
    if (language == 0)
    {
        const String* text = FindText(texts, key);
        return text != nullptr ? *text : key;
    }
    // A language without a table (none at all, or beyond the last) has no texts.
    if (language > languages.GetCount())
    {
        return key;
    }
    const SectionTable& sections = languages[language - 1];
    u32 index = 0;
    if (!sections.SearchIndex(KeyOf(section), index))
    {
        return key;
    }
    const String* text = FindText(sections.GetValueAt(index), key);
    return text != nullptr ? *text : key;
}

u32 Localization::SelectLanguage(const String& code) const
{
    // Language 1 is the default once a language table exists, otherwise the main table.
    const u32 fallback = languages.IsEmpty() ? 0 : 1;
    if (texts.GetCount() < 2)
    {
        return fallback;
    }
    const String section(kLanguageSection);
    // Half the text count bounds the search: 10 texts try numbers 1 to 5. A missing description
    // comes back as its own key and so does not match an ordinary code.
    for (u32 i = 1; i <= texts.GetCount() / 2; ++i)
    {
        String key;
        key.Format(kLanguageDescriptionKey, i);
        if (GetString(0, section, key) == code)
        {
            return i;
        }
    }
    return fallback;
}

u32 Localization::SelectSystemLanguage() const
{
    if (texts.GetCount() < 3)
    {
        return 1;
    }
    return SelectLanguage(String(GetLanguageCodeText(System::GetLanguage())));
}

bool Localization::AddText(const String& key, const String& text)
{
    return texts.Add(KeyOf(key), text);
}

bool Localization::AddLanguageText(u32 language, const String& section, const String& key, const String& text)
{
    if (language == 0)
    {
        return AddText(key, text);
    }
    // Fills gaps with empty tables: adding to language 3 when none exist also creates 1 and 2.
    while (languages.GetCount() < language)
    {
        if (languages.Add(SectionTable()) == kInvalidIndex)
        {
            return false;
        }
    }
    SectionTable& sections = languages[language - 1];
    TextTable* table = sections.Find(KeyOf(section));
    if (table == nullptr)
    {
        if (!sections.AddEmpty(KeyOf(section)))
        {
            return false;
        }
        table = sections.Find(KeyOf(section));
    }
    return table->Add(KeyOf(key), text);
}

const char* Localization::GetLanguageCodeText(u32 languageCode)
{
    const u32 count = sizeof(kLanguageCodeTexts) / sizeof(kLanguageCodeTexts[0]);
    return languageCode < count ? kLanguageCodeTexts[languageCode] : kUnknownLanguage;
}

} // namespace Corvane::EngineCore
