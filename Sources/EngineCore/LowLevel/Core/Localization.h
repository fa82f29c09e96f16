#pragma once

#include "EngineCore/LowLevel/Core/Array.h"
#include "EngineCore/LowLevel/Core/IntegerHashTable.h"
#include "EngineCore/LowLevel/Core/String.h"
#include "EngineCore/LowLevel/Core/Types.h"

namespace Corvane::EngineCore {

// The kernel's table of translated texts: a main table and one table per language (language 1
// first), keyed by the CRC-32 of their key texts. The main table also holds the three-letter
// code of every language i as "Short_Language_Description_<i>" (section "_Localization").
class Localization
{
public:
    Localization() = default;
    ~Localization();

    Localization(const Localization&) = delete;
    Localization& operator=(const Localization&) = delete;

    // The text of key (language 0: the main table, section unused), or key itself.
    const String& GetString(u32 language, const String& section, const String& key) const;
    u32 SelectLanguage(const String& code) const;
    u32 SelectSystemLanguage() const;

    // Filling the tables; false when the key is there already.
    bool AddText(const String& key, const String& text);
    bool AddLanguageText(u32 language, const String& section, const String& key, const String& text);

    // The three-letter code of a System language code ("Unknown" for 0 and codes without one).
    static const char* GetLanguageCodeText(u32 languageCode);

private:
    using TextTable = IntegerHashTable<String>;
    using SectionTable = IntegerHashTable<TextTable>;

    static const String* FindText(const TextTable& table, const String& key);

    String name;
    TextTable texts;
    Array<SectionTable> languages;
};

} // namespace Corvane::EngineCore
