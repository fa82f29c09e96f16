/*
 * Keeps a fixed-capacity list of plug-ins in two parallel arrays, where one index names the same
 * entry in both. Adding appends and removing closes the gap, so valid indices run from zero up to
 * the count without holes. Lookups by identifier compare the text, not the address.
 */
#include "EngineCore/HighLevel/Game/StaticNativePluginTable.h"

#include <cstring>

namespace Corvane::EngineCore {

namespace {

struct Table {
    u32 count = 0;
    K7ZX::Plugin* instance[StaticNativePluginTable::kCapacity] = {};
    const char* identifier[StaticNativePluginTable::kCapacity] = {};
};

// Built on first use: plug-ins add themselves from static initialisers of other files.
Table& TheTable()
{
    static Table table;
    return table;
}

u32 IndexOf(const char* identifier)
{
    Table& table = TheTable();
    for (u32 i = 0; i < table.count; ++i)
        if (std::strcmp(table.identifier[i], identifier) == 0)
            return i;
    return kInvalidIndex;
}

} // namespace

bool StaticNativePluginTable::Add(const char* identifier, K7ZX::Plugin* instance)
{
    Table& table = TheTable();
    // The null test must come before IndexOf, which hands the identifier to strcmp.
    if (identifier == nullptr || identifier[0] == '\0' || table.count == kCapacity || IndexOf(identifier) != kInvalidIndex)
        return false;
    // Only the pointer is kept, so the text must outlive its entry, as a string literal does.
    table.identifier[table.count] = identifier;
    table.instance[table.count] = instance;
    ++table.count;
    return true;
}

bool StaticNativePluginTable::Remove(const char* identifier)
{
    Table& table = TheTable();
    u32 index = identifier != nullptr ? IndexOf(identifier) : kInvalidIndex;
    if (index == kInvalidIndex)
        return false;
    // Shifting keeps the order of adding: removing B from A, B, C moves C to index 1. A caller
    // that removes while walking by index must allow for this.
    for (u32 i = index + 1; i < table.count; ++i) {
        table.identifier[i - 1] = table.identifier[i];
        table.instance[i - 1] = table.instance[i];
    }
    --table.count;
    table.identifier[table.count] = nullptr;
    table.instance[table.count] = nullptr;
    return true;
}

u32 StaticNativePluginTable::GetCount() { return TheTable().count; }

K7ZX::Plugin* StaticNativePluginTable::GetAt(u32 index)
{
    return index < TheTable().count ? TheTable().instance[index] : nullptr;
}

const char* StaticNativePluginTable::GetIdentifierAt(u32 index)
{
    return index < TheTable().count ? TheTable().identifier[index] : nullptr;
}

} // namespace Corvane::EngineCore
