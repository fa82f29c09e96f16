#include "EngineCore/HighLevel/AI/API/AIScriptAPI_HashTable.h"

#include "EngineCore/HighLevel/AI/AIRuntime.h"
#include "EngineCore/HighLevel/AI/AIVariable.h"
#include "EngineCore/HighLevel/AI/API/ScriptCollectionTarget.h"
#include "EngineCore/HighLevel/AI/API/ScriptFrame.h"
#include "EngineCore/HighLevel/AI/API/ScriptHandles.h"
#include "EngineCore/HighLevel/AI/API/ScriptPackageRows.h"
#include "EngineCore/HighLevel/AI/API/ScriptPackageTable.h"
#include "EngineCore/HighLevel/AI/API/ScriptValueRules.h"
#include "EngineCore/LowLevel/Core/Memory.h"

#include <cstdint>
#include <cstring>

namespace Corvane::EngineCore {

namespace {

CORVANE_SCRIPT_PACKAGE_TABLES(hashtable, CORVANE_SCRIPT_PACKAGE_HASHTABLE)

using Hashtable = AIVariable::Hashtable;

// The hashtable the first argument names, with the runtime it lives in; null when the handle
// does not name a hashtable.
using Target = ScriptCollectionTarget<Hashtable, AIRuntime::kHandleHashtable>;

// The key argument as text. A value without text (nil, a boolean, a handle) gives the null key,
// which is not the empty text "": the two are stored apart (String lengths 0 and 1).
String ReadKey(const ScriptFrame& frame, u32 position)
{
    u32 length = 0;
    const char* text = frame.ReadString(position, length);
    if (text == nullptr)
        return String();
    String key = String::EmptyText();
    key.AppendBytes(length, text);
    return key;
}

} // namespace

namespace HashtableLookupHints {

// Where each key was last found, by a hash of its text and of the table: games look the same
// keys up again and again, and one compare at the hinted place replaces the search. A hint is
// checked against the table before it is taken, so a stale one (the table changed since) or one
// from another table only costs the full search. Per thread, so natives on any thread may look up.
constexpr u32 kSlotBits = 12;
thread_local u32 slots[1u << kSlotBits];

u64 Load(const char* text, u32 bytes)
{
    u64 value = 0;
    if (bytes == 8) {
        std::memcpy(&value, text, 8);
    } else {
        u32 word;
        std::memcpy(&word, text, 4);
        value = word;
    }
    return value;
}

// From the first and last bytes and the length (a few loads); keys that differ only in their
// middle share a slot, which costs them the search, never a wrong answer.
u32& SlotOf(const Hashtable& table, const char* text, u32 characters)
{
    u64 head = 0;
    u64 tail = 0;
    if (characters >= 8) {
        head = Load(text, 8);
        tail = Load(text + characters - 8, 8);
    } else if (characters >= 4) {
        head = Load(text, 4);
        tail = Load(text + characters - 4, 4);
    } else if (characters > 0) {
        head = u8(text[0]) | u32(u8(text[characters / 2])) << 8;
        tail = u8(text[characters - 1]);
    }
    u64 mixed = (head * 0x9E3779B97F4A7C15ull) ^ ((tail + characters) * 0xC2B2AE3D27D4EB4Full) ^
                reinterpret_cast<std::uintptr_t>(&table);
    mixed ^= mixed >> 31;
    return slots[(mixed * 0x9E3779B97F4A7C15ull) >> (64 - kSlotBits)];
}

} // namespace HashtableLookupHints

namespace {

// Whether the stored key is the argument's text (length counting the terminator, 0 for the null key).
bool KeyIs(const String& key, const char* text, u32 characters, u32 length)
{
    return key.GetLength() == length &&
           (length <= 1 || StringKeyOrder::CompareBytes(key.GetBuffer(), text, characters) == 0);
}

// The key's position by the map's order (shorter keys first, then bytes taken unsigned; lengths
// count the terminator, so the null key comes first), found over the argument's text in place:
// a lookup makes no copy of the key.
bool FindKey(const ScriptFrame& frame, const Target& target, u32& index)
{
    if (!target)
        return false;
    u32 characters = 0;
    const char* text = frame.ReadString(2, characters);
    const u32 length = text != nullptr ? characters + 1 : 0;
    const auto& keys = target.table->GetKeys();
    u32& hint = HashtableLookupHints::SlotOf(*target.table, text, characters);
    if (hint < keys.GetCount() && KeyIs(keys[hint], text, characters, length)) {
        index = hint;
        return true;
    }
    u32 low = 0;
    u32 high = keys.GetCount();
    while (low < high) {
        const u32 middle = low + (high - low) / 2;
        const String& key = keys[middle];
        const u32 count = key.GetLength();
        int order = count < length ? -1 : count > length ? 1 : 0;
        if (order == 0 && length > 1)
            order = StringKeyOrder::CompareBytes(key.GetBuffer(), text, characters);
        if (order == 0) {
            index = middle;
            hint = middle;
            return true;
        }
        if (order < 0)
            low = middle + 1;
        else
            high = middle;
    }
    return false;
}

void ForgetValues(const Target& target)
{
    target.table->GetValues().ForEachRun([&](const AIVariable* values, u32 count) {
        ScriptValueRules::ForgetHandlesInside(target.runtime, values, count);
    });
}

} // namespace

AIScriptAPI_HashTable::AIScriptAPI_HashTable() : ScriptTablePackage("hashtable", hashtableRows) {}

AIScriptAPI_HashTable& AIScriptAPI_HashTable::GetInstance()
{
    static AIScriptAPI_HashTable package;
    return package;
}

int AIScriptAPI_HashTable::IsEmpty(ScriptFrame& frame) { return PushCollectionIsEmpty<Target>(frame); }

int AIScriptAPI_HashTable::GetSize(ScriptFrame& frame) { return PushCollectionSize<Target>(frame); }

int AIScriptAPI_HashTable::Get(ScriptFrame& frame)
{
    const Target target(frame);
    u32 index;
    if (FindKey(frame, target, index))
        ScriptValueRules::Push(frame, *target.runtime, target.table->GetValueAt(index));
    else
        frame.PushNil();
    return 1;
}

int AIScriptAPI_HashTable::GetAt(ScriptFrame& frame)
{
    const Target target(frame);
    const u32 index = frame.ReadIndex(2);
    if (target && index < target.table->GetCount())
        ScriptValueRules::Push(frame, *target.runtime, target.table->GetValueAt(index));
    else
        frame.PushNil();
    return 1;
}

int AIScriptAPI_HashTable::GetIndex(ScriptFrame& frame)
{
    const Target target(frame);
    u32 index;
    frame.PushNumber(FindKey(frame, target, index) ? static_cast<f32>(index) : -1.0f);
    return 1;
}

int AIScriptAPI_HashTable::GetKeyAt(ScriptFrame& frame)
{
    const Target target(frame);
    const u32 index = frame.ReadIndex(2);
    if (target && index < target.table->GetCount()) {
        const String& key = target.table->GetKeyAt(index);
        frame.PushString(key.GetBuffer(), key.GetCharacterCount());
    } else {
        frame.PushString("", 0);
    }
    return 1;
}

int AIScriptAPI_HashTable::Set(ScriptFrame& frame)
{
    const Target target(frame);
    u32 index;
    if (FindKey(frame, target, index))
        ScriptValueRules::Store(frame, 3, *target.runtime, target.table->GetValueAt(index));
    return 0;
}

int AIScriptAPI_HashTable::Empty(ScriptFrame& frame)
{
    const Target target(frame);
    if (target) {
        ForgetValues(target);
        target.table->RemoveAll(false);
    }
    return 0;
}

// The value is made before the key goes in: a hashtable stored into itself is stored as it was.
int AIScriptAPI_HashTable::Add(ScriptFrame& frame)
{
    const Target target(frame);
    if (!target)
        return 0;
    const String key = ReadKey(frame, 2);
    u32 index;
    GameBudgetShare room;
    if (!target.table->SearchInsertionIndex(key, index) || !ScriptValueRules::ReserveRecord(room, "Hash table element"))
        return 0;
    AIVariable value;
    const bool stored = ScriptValueRules::Store(frame, 3, *target.runtime, value, "Hash table element");
    // A text refused by the budget adds no key; a value the store rule leaves nil is added nil.
    if (!stored && frame.GetKind(3) == ScriptFrame::kString)
        return 0;
    if (target.table->AddEmpty(key) && stored)
        ScriptValueRules::Exchange(target.table->GetValueAt(index), value);
    return 0;
}

int AIScriptAPI_HashTable::Remove(ScriptFrame& frame)
{
    const Target target(frame);
    u32 index;
    if (FindKey(frame, target, index)) {
        ScriptValueRules::ForgetHandlesInside(target.runtime, target.table->GetValueAt(index));
        target.table->RemoveAt(index);
    }
    return 0;
}

int AIScriptAPI_HashTable::Contains(ScriptFrame& frame)
{
    const Target target(frame);
    u32 index;
    frame.PushBoolean(FindKey(frame, target, index));
    return 1;
}

int AIScriptAPI_HashTable::NewInstance(ScriptFrame& frame)
{
    AIRuntime* runtime = ScriptHandles::GetCurrentRuntime();
    Hashtable* table = runtime != nullptr ? CORVANE_NEW(Hashtable, MemoryCategory::AI) : nullptr;
    const u32 handle =
        table != nullptr ? runtime->CreateHandle(AIRuntime::kHandleHashtable, table, true) : AIRuntime::kInvalidHandle;
    if (handle == AIRuntime::kInvalidHandle) {
        if (table != nullptr)
            Memory::Free(table, true);
        frame.PushNil();
        return 1;
    }
    frame.PushHandle(handle);
    return 1;
}

// The source is copied before the hashtable is cleared: it may lie inside it, or the other way
// round. Copying a hashtable onto itself changes nothing.
int AIScriptAPI_HashTable::Copy(ScriptFrame& frame)
{
    const Target target(frame);
    if (!target)
        return 0;
    auto* source = static_cast<const Hashtable*>(
        ScriptHandles::ResolvePointer(frame, 2, *target.runtime, AIRuntime::kHandleHashtable));
    if (source == nullptr || source == target.table)
        return 0;
    // Made whole, then exchanged: past the game budget the hashtable stays as it was.
    Hashtable copy;
    if (!copy.Copy(*source) || copy.GetCount() != source->GetCount())
        return 0;
    ForgetValues(target);
    target.table->Exchange(copy);
    return 0;
}

} // namespace Corvane::EngineCore
