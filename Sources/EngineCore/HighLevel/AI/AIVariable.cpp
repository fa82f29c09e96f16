#include "EngineCore/HighLevel/AI/AIVariable.h"

#include "EngineCore/HighLevel/AI/ScriptInterrupt.h"
#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/HighLevel/XML/XMLObject.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/Resource.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/Kernel/ResourceType.h"
#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Core/GameBudget.h"
#include "EngineCore/LowLevel/Core/Growth.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/LogBudget.h"
#include "EngineCore/LowLevel/Core/LogCategory.h"
#include "EngineCore/LowLevel/Core/Memory.h"

#include <cstdio>
#include <new>
#include <vector>

namespace Corvane::EngineCore {

namespace {

// How deep the copy, comparison or save running on this thread is in nested containers; each
// recurses once a level (see kMaximumNestingDepth). A copy past the limit sets nestingPassed,
// which ends every copy around it; the outermost one empties itself and logs.
thread_local u32 nestingDepth = 0;
thread_local bool nestingPassed = false;

class NestingLevel {
public:
    NestingLevel() { ++nestingDepth; }
    ~NestingLevel() { --nestingDepth; }
    NestingLevel(const NestingLevel&) = delete;
    NestingLevel& operator=(const NestingLevel&) = delete;
    bool IsOutermost() const { return nestingDepth == 1; }
    bool IsTooDeep() const { return nestingDepth > AIVariable::kMaximumNestingDepth; }
};

// Ends a copy at the nesting limit: true when this copy must stop. The outermost copy, once done,
// calls CopyRefused to learn whether it was refused (and then logs once and empties itself).
bool CopyTooDeep(const NestingLevel& level)
{
    if (level.IsTooDeep())
        nestingPassed = true;
    return nestingPassed;
}

bool CopyRefused(const NestingLevel& level)
{
    if (!level.IsOutermost() || !nestingPassed)
        return false;
    nestingPassed = false;
    char line[128];
    std::snprintf(line, sizeof(line), "Script value nested deeper than %u levels: not copied",
                  AIVariable::kMaximumNestingDepth);
    LogBudget::GameWarning(LogCategory::Scripting, line);
    return true;
}

// Containers whose elements are still to be released while a release runs on this thread: nested
// containers are released one after another rather than one inside another, so that depth costs
// a list entry, not a stack frame.
struct PendingRelease {
    u8 type;
    void* container;
};
thread_local std::vector<PendingRelease>* pendingReleases = nullptr;

void FreeContainer(const PendingRelease& release)
{
    if (release.type == AIVariable::kTypeTable) {
        AIVariable::Table* table = static_cast<AIVariable::Table*>(release.container);
        for (AIVariable& element : *table)
            element.SetType(AIVariable::kTypeNil);
        table->RemoveAll(true, true);
        Memory::Free(table, true);
    } else {
        AIVariable::Hashtable* hashtable = static_cast<AIVariable::Hashtable*>(release.container);
        hashtable->RemoveAll(true);
        Memory::Free(hashtable, true);
    }
}

void ReleaseContainer(u8 type, void* container)
{
    if (pendingReleases != nullptr) {
        try {
            pendingReleases->push_back({type, container});
            return;
        } catch (const std::bad_alloc&) {
            // No room to defer it: released here, one level deeper on the stack.
            FreeContainer({type, container});
            return;
        }
    }
    std::vector<PendingRelease> pending;
    pendingReleases = &pending;
    FreeContainer({type, container});
    while (!pending.empty()) {
        const PendingRelease next = pending.back();
        pending.pop_back();
        FreeContainer(next);
    }
    pendingReleases = nullptr;
}

const String& EmptyString()
{
    static const String empty;
    return empty;
}

// What a value that is not nil counts against the game budget besides its text: its own record
// (a table element's slot); containers count their elements, which are values too.
constexpr u32 kRecordBytes = sizeof(AIVariable);

// Each stored element needs at least its section size word and its kind byte.
constexpr u32 kSmallestStoredElement = 5;

// Elements copied between two looks for a quit request that is due: a look is an atomic read
// while none was made, so the interval only keeps the clock out of the copy once one was.
constexpr u32 kCopyStepsPerLook = 256;

bool CopyCutShort(u32 step)
{
    return step % kCopyStepsPerLook == 0 && ScriptInterrupt::Due();
}

// Room for count elements in one step; a failure shows later as elements that cannot be added.
void Reserve(AIVariable::Table& table, u32 count)
{
    if (count > table.GetCapacity())
        table.Grow(count - table.GetCapacity());
}

} // namespace

bool AITable::ReserveRoom(u64 wanted, const char* what)
{
    const u32 capacity = GetCapacity();
    if (capacity >= wanted)
        return true;
    const u32 next = Growth::NextCapacity(capacity, wanted, StorageBlock::MaxCount(sizeof(AIVariable)));
    if (next == 0)
        return false;
    // Doubling keeps a game that reserves one more before each add from copying the whole table
    // every time; room past what adds would grow to is counted, so it is taken exactly as asked.
    const u64 free = FreeSlots(GetCount());
    const u32 room = next <= free ? next : static_cast<u32>(wanted > free ? wanted : free);
    const u64 held = GetSpareBytes();
    const u64 needed = SpareBytes(room, GetCount());
    if (needed > held && !spareShare.Take(needed - held, what))
        return false;
    const bool grown = Grow(room - capacity) || (room > wanted && Grow(static_cast<u32>(wanted) - capacity));
    CountSpare();
    return grown;
}

bool AITable::CopyFrom(const AIVariable* elements, u32 count)
{
    RemoveAll(false, true);
    const NestingLevel level;
    if (CopyTooDeep(level)) {
        CountSpare();
        return false;
    }
    if (count > GetCapacity())
        Grow(count - GetCapacity());
    u32 i = 0;
    for (; i < count && !CopyCutShort(i) && !CopyTooDeep(level); ++i)
        if (Add(elements[i]) == kInvalidIndex)
            break;
    if (CopyRefused(level)) {
        RemoveAll(false, true);
        CountSpare();
        return false;
    }
    CountSpare();
    // A nested copy cut short leaves its element shorter: the request (or the nesting flag) is
    // still set here.
    return i == count && GetCount() == count && !ScriptInterrupt::Due() && !nestingPassed;
}

u64 AIVariable::CopyBytes() const
{
    return CopyBytes(this, 1);
}

// Walked with its own stack: nesting may be deeper than the call stack would bear.
u64 AIVariable::CopyBytes(const AIVariable* elements, u32 count)
{
    struct Span {
        const AIVariable* items;
        u32 count;
    };
    std::vector<Span> pending{{elements, count}};
    u64 bytes = 0;
    while (!pending.empty()) {
        const Span span = pending.back();
        pending.pop_back();
        for (u32 i = 0; i < span.count; ++i) {
            const AIVariable& value = span.items[i];
            if (value.type == kTypeNil)
                continue;
            // A copy holds its own record even where the source's was never charged.
            bytes += value.charged > kRecordBytes ? value.charged : kRecordBytes;
            if (value.type == kTypeTable && value.payload.table != nullptr)
                pending.push_back({value.payload.table->GetItems(), value.payload.table->GetCount()});
            if (value.type == kTypeHashtable && value.payload.hashtable != nullptr) {
                const Hashtable& hashtable = *value.payload.hashtable;
                for (u32 k = 0; k < hashtable.GetCount(); ++k)
                    bytes += AIHashtable::KeyBytes(hashtable.GetKeyAt(k));
                hashtable.GetValues().ForEachRun(
                    [&pending](const AIVariable* values, u32 n) { pending.push_back({values, n}); });
            }
        }
    }
    return bytes;
}

AIVariable::AIVariable(const AIVariable& other)
{
    *this = other;
}

AIVariable::~AIVariable()
{
    ReleasePayload();
}

AIVariable& AIVariable::operator=(const AIVariable& other)
{
    if (this == &other)
        return *this;
    SetType(kTypeNil);
    // A container is copied whole or not at all: past the budget the value stays nil.
    const bool container = other.type == kTypeTable || other.type == kTypeHashtable;
    GameBudgetReservation room(container && !GameBudgetReservation::Active() ? other.CopyBytes() : 0, "Script value copy");
    if (room && SetType(other.type))
        CopyPayload(other);
    reserved = other.reserved;
    status = other.status;
    return *this;
}

bool AIVariable::SetType(u8 newType)
{
    if (type == newType)
        return true;
    ReleasePayload();
    payload = Payload{};
    type = newType;
    if (newType != kTypeNil) {
        // The record exists already (a slot of its container); creating calls reserved it first.
        GameBudget::Charge(kRecordBytes);
        charged = kRecordBytes;
    }
    if (AllocatePayload(newType))
        return true;
    GameBudget::Release(charged);
    charged = 0;
    type = kTypeNil;
    return false;
}

void AIVariable::ReleasePayload()
{
    switch (type) {
    case kTypeString:
        text.Empty();
        break;
    case kTypeTable:
        if (payload.table != nullptr)
            ReleaseContainer(kTypeTable, payload.table);
        payload.table = nullptr;
        break;
    case kTypeHashtable:
        if (payload.hashtable != nullptr)
            ReleaseContainer(kTypeHashtable, payload.hashtable);
        payload.hashtable = nullptr;
        break;
    case kTypeXML:
        Memory::Free(payload.xml, true);
        break;
    default:
        break;
    }
    GameBudget::Release(charged);
    charged = 0;
}

bool AIVariable::AllocatePayload(u8 newType)
{
    switch (newType) {
    case kTypeTable:
        payload.table = CORVANE_NEW(Table, MemoryCategory::AI);
        return payload.table != nullptr;
    case kTypeHashtable:
        payload.hashtable = CORVANE_NEW(Hashtable, MemoryCategory::AI);
        return payload.hashtable != nullptr;
    case kTypeXML:
        payload.xml = CORVANE_NEW(XMLObject, MemoryCategory::AI);
        return payload.xml != nullptr;
    default:
        return true;
    }
}

void AIVariable::SetNumberValue(f32 value)
{
    SetType(kTypeNumber);
    payload.number = value;
}

void AIVariable::SetBooleanValue(bool value)
{
    SetType(kTypeBoolean);
    payload.boolean = value ? 1 : 0;
}

bool AIVariable::SetStringValue(const String& value)
{
    if (&value == &text)
        return true;
    SetType(kTypeString);
    const u32 held = charged - kRecordBytes;
    if (value.IsEmpty()) {
        text.Empty();
        GameBudget::Release(held);
        charged = kRecordBytes;
        return true;
    }
    // The block is reused while the length stays; otherwise a failed allocation must leave
    // the string empty rather than holding the old text.
    const u32 wanted = value.GetCharacterCount() + 1;
    if (text.GetLength() != wanted)
        text.Empty();
    if (wanted > held && !GameBudget::TryCharge(wanted - held, "Script string")) {
        text.Empty();
        GameBudget::Release(held);
        charged = kRecordBytes;
        return false;
    }
    GameBudget::Release(wanted < held ? held - wanted : 0);
    charged = kRecordBytes + wanted;
    text = value;
    if (!text.IsEmpty())
        return true;
    GameBudget::Release(wanted);
    charged = kRecordBytes;
    return false;
}

void AIVariable::SetObjectValue(u32 sceneID, u32 objectID)
{
    SetType(kTypeObject);
    payload.object.sceneID = sceneID;
    payload.object.objectID = objectID;
}

bool AIVariable::SetTableValue(const AIVariable* elements, u32 count)
{
    // The copy is taken whole before anything changes; past the budget the value stays as it was.
    GameBudgetReservation room(GameBudgetReservation::Active() ? 0 : CopyBytes(elements, count), "Table copy");
    if (!room || !SetType(kTypeTable))
        return false;
    // Copied aside first when the source is this variable's own elements.
    if (count > 0 && elements >= payload.table->begin() && elements < payload.table->end()) {
        Table copy;
        const bool copied = copy.CopyFrom(elements, count);
        *payload.table = static_cast<Table&&>(copy);
        return copied;
    }
    return payload.table->CopyFrom(elements, count);
}

const String& AIVariable::GetStringValue() const
{
    return type == kTypeString ? text : EmptyString();
}

Object* AIVariable::GetObjectValue() const
{
    if (type != kTypeObject || payload.object.objectID == 0)
        return nullptr;
    Kernel* kernel = Kernel::GetInstance();
    Game* game = kernel != nullptr ? kernel->GetCurrentGame() : nullptr;
    if (game == nullptr)
        return nullptr;
    Object* object = game->FindObject(payload.object.objectID, payload.object.sceneID);
    if (object == nullptr || (object->GetState() & Object::kStateDestructionPending) != 0)
        return nullptr;
    return object;
}

void AIVariable::CopyPayload(const AIVariable& source)
{
    switch (source.type) {
    case kTypeNumber:
        payload.number = source.payload.number;
        break;
    case kTypeBoolean:
        payload.boolean = source.payload.boolean;
        break;
    case kTypeString:
        SetStringValue(source.text);
        break;
    case kTypeTable:
        CopyTable(*source.payload.table);
        break;
    case kTypeObject: {
        // A reference to a vanished object is not copied.
        Object* object = source.GetObjectValue();
        if (object != nullptr) {
            payload.object.sceneID = object->GetScene() != nullptr ? object->GetScene()->GetID() : 0;
            payload.object.objectID = object->GetID();
        }
        break;
    }
    case kTypeHashtable:
        payload.hashtable->Copy(*source.payload.hashtable);
        break;
    case kTypeXML:
        CopyXML(*source.payload.xml);
        break;
    default:
        break;
    }
}

bool AIVariable::CopyTable(const Table& source)
{
    return payload.table->CopyFrom(source.GetItems(), source.GetCount());
}

void AIVariable::CopyXML(const XMLObject& source)
{
    if (source.GetTemplate() != nullptr)
        payload.xml->CreateFromResource(source.GetTemplate());
    else
        payload.xml->GetDocument().Copy(&source.GetDocument());
}

bool AIVariable::IsEqual(const AIVariable& other) const
{
    if (type != other.type)
        return false;
    switch (type) {
    case kTypeNumber:
        return payload.number == other.payload.number;
    case kTypeString:
        return text == other.text;
    case kTypeBoolean:
        return payload.boolean == other.payload.boolean;
    case kTypeTable: {
        const Table& a = *payload.table;
        const Table& b = *other.payload.table;
        const NestingLevel level;
        if (level.IsTooDeep() || a.GetCount() != b.GetCount())
            return false;
        for (u32 i = 0; i < a.GetCount(); ++i)
            if (!a[i].IsEqual(b[i]))
                return false;
        return true;
    }
    case kTypeObject:
        return payload.object.sceneID == other.payload.object.sceneID &&
               payload.object.objectID == other.payload.object.objectID;
    case kTypeHashtable: {
        const Hashtable& a = *payload.hashtable;
        const Hashtable& b = *other.payload.hashtable;
        const NestingLevel level;
        if (level.IsTooDeep() || a.GetCount() != b.GetCount())
            return false;
        for (u32 i = 0; i < a.GetCount(); ++i)
            if (!StringKeyOrder::Equal(a.GetKeyAt(i), b.GetKeyAt(i)) || !a.GetValueAt(i).IsEqual(b.GetValueAt(i)))
                return false;
        return true;
    }
    case kTypeXML: {
        if (payload.xml->GetTemplate() != other.payload.xml->GetTemplate())
            return false;
        String a;
        String b;
        payload.xml->ToString(a);
        other.payload.xml->ToString(b);
        return a == b;
    }
    default:
        return true;
    }
}

// Walked with its own list: nesting may be deeper than the call stack would bear.
void AIVariable::ForgetObject(const Object* object)
{
    if (object == nullptr)
        return;
    const u32 id = object->GetID();
    // Runtime objects (top bit set) are matched by ID alone, scene objects with their scene.
    const bool runtime = static_cast<i32>(id) < 0;
    const u32 sceneID = object->GetScene() != nullptr ? object->GetScene()->GetID() : 0;
    const bool hasScene = object->GetScene() != nullptr;
    std::vector<AIVariable*> pending{this};
    while (!pending.empty()) {
        AIVariable* value = pending.back();
        pending.pop_back();
        switch (value->type) {
        case kTypeTable:
            for (AIVariable& element : *value->payload.table)
                pending.push_back(&element);
            break;
        case kTypeHashtable:
            for (u32 i = 0; i < value->payload.hashtable->GetCount(); ++i)
                pending.push_back(&value->payload.hashtable->GetValueAt(i));
            break;
        case kTypeObject:
            if (value->payload.object.objectID == id && (runtime || (hasScene && value->payload.object.sceneID == sceneID)))
                value->payload.object = ObjectReference{0, 0};
            break;
        default:
            break;
        }
    }
}

bool AIVariable::Load(File& file)
{
    LoadWithin(file, file.GetLength(), 0);
    return true;
}

void AIVariable::LoadWithin(File& file, u32 end, u32 depth)
{
    u8 kind = 0;
    file.ReadUInt8(kind);
    SetType(kTypeNil);
    // Kinds this engine does not know would reach every switch over kinds: they load as nil.
    if (kind > kTypeXML)
        kind = kTypeNil;
    if (!SetType(kind))
        return;
    switch (kind) {
    case kTypeNumber:
        file.ReadFloat(payload.number);
        break;
    case kTypeString: {
        String value;
        file.ReadString(value);
        SetStringValue(value);
        break;
    }
    case kTypeBoolean: {
        u8 value = 0;
        file.ReadUInt8(value);
        payload.boolean = value != 0 ? 1 : 0;
        break;
    }
    case kTypeTable: {
        u32 count = 0;
        file.ReadUInt32(count);
        LoadTableElements(file, count, end, depth);
        break;
    }
    case kTypeXML:
        LoadXML(file);
        break;
    default:
        break;
    }
}

bool AIVariable::LoadTableElements(File& file, u32 count, u32 end)
{
    if (type != kTypeTable)
        return false;
    LoadTableElements(file, count, end, 0);
    return true;
}

// Each element lies in its own section inside [cursor, end): a count those bytes cannot hold,
// or a nesting deeper than any script builds, comes from a damaged file.
void AIVariable::LoadTableElements(File& file, u32 count, u32 end, u32 depth)
{
    if (depth >= kMaximumStoredDepth) {
        Log::WarningF(LogCategory::LoadSave, "Script table nested deeper than %u levels in file '%s'",
                      kMaximumStoredDepth, file.GetPath().GetBuffer());
        return;
    }
    end = end < file.GetLength() ? end : file.GetLength();
    const u32 room = end > file.GetCursor() ? (end - file.GetCursor()) / kSmallestStoredElement : 0;
    if (count > room) {
        Log::WarningF(LogCategory::LoadSave, "Script table of %u elements passes the end of its data in file '%s'",
                      count, file.GetPath().GetBuffer());
        count = room;
    }
    Table& table = *payload.table;
    Reserve(table, count);
    for (u32 i = 0; i < count; ++i) {
        const u32 start = file.GetCursor();
        file.BeginReadSection();
        const u32 elementEnd = start + 4 + file.GetCurrentSectionSize();
        u32 index = table.AddEmpty(1, true);
        if (index != kInvalidIndex)
            table[index].LoadWithin(file, elementEnd, depth + 1);
        file.EndReadSection();
    }
}

bool AIVariable::LoadXML(File& file)
{
    String stored;
    file.ReadString(stored);
    if (stored.GetLength() < 2)
        return true;
    if (stored.FindFirst("<") != kInvalidIndex) {
        payload.xml->CreateFromString(stored.GetBuffer());
        return true;
    }
    ResourceFactory* factory = Resource::GetFactory();
    Resource* xmlTemplate =
        factory != nullptr ? factory->GetResource(ResourceType::XMLTemplate, stored, String(), false) : nullptr;
    if (xmlTemplate == nullptr)
        return true;
    payload.xml->CreateFromResource(xmlTemplate);
    xmlTemplate->Release();
    return true;
}

bool AIVariable::Save(File& file) const
{
    file.WriteUInt8(type);
    switch (type) {
    case kTypeNumber:
        file.WriteFloat(payload.number);
        break;
    case kTypeString:
        file.WriteString(text);
        break;
    case kTypeBoolean:
        file.WriteUInt8(payload.boolean != 0 ? 1 : 0);
        break;
    case kTypeTable: {
        const NestingLevel level;
        if (level.IsTooDeep()) {
            file.WriteUInt32(0);
            break;
        }
        file.WriteUInt32(payload.table->GetCount());
        for (const AIVariable& element : *payload.table) {
            file.BeginWriteSection();
            element.Save(file);
            file.EndWriteSection();
        }
        break;
    }
    case kTypeXML:
        SaveXML(file);
        break;
    default:
        break;
    }
    return true;
}

bool AIVariable::SaveXML(File& file) const
{
    String stored;
    if (payload.xml->GetTemplate() != nullptr)
        stored = payload.xml->GetTemplate()->GetName();
    else
        payload.xml->ToString(stored);
    return file.WriteString(stored);
}

bool AIHashtable::Add(const String& key, const AIVariable& value)
{
    if (!keyShare.Take(KeyBytes(key), "Hash table key"))
        return false;
    if (StringHashTable::Add(key, value))
        return true;
    keyShare.ShrinkTo(keyShare.GetBytes() - KeyBytes(key));
    return false;
}

bool AIHashtable::AddEmpty(const String& key)
{
    if (!keyShare.Take(KeyBytes(key), "Hash table key"))
        return false;
    if (StringHashTable::AddEmpty(key))
        return true;
    keyShare.ShrinkTo(keyShare.GetBytes() - KeyBytes(key));
    return false;
}

bool AIHashtable::AppendUnsorted(const String& key)
{
    if (!keyShare.Take(KeyBytes(key), "Hash table key"))
        return false;
    if (StringHashTable::AppendUnsorted(key))
        return true;
    keyShare.ShrinkTo(keyShare.GetBytes() - KeyBytes(key));
    return false;
}

void AIHashtable::RemoveAt(u32 index)
{
    if (index >= GetCount())
        return;
    const u64 bytes = KeyBytes(GetKeyAt(index));
    StringHashTable::RemoveAt(index);
    // Never gives back more than the share took, whatever path filled the table.
    keyShare.ShrinkTo(keyShare.GetBytes() > bytes ? keyShare.GetBytes() - bytes : 0);
}

void AIHashtable::RemoveFlagged(const std::vector<bool>& flags)
{
    if (flags.size() < GetCount())
        return;
    u64 bytes = 0;
    for (u32 i = 0; i < GetCount(); ++i)
        if (flags[i])
            bytes += KeyBytes(GetKeyAt(i));
    StringHashTable::RemoveFlagged(flags);
    keyShare.ShrinkTo(keyShare.GetBytes() > bytes ? keyShare.GetBytes() - bytes : 0);
}

void AIHashtable::RemoveAll(bool freeStorage)
{
    StringHashTable::RemoveAll(freeStorage);
    keyShare.Give();
}

void AIHashtable::Exchange(AIHashtable& other)
{
    TieredArray<String, MemoryCategory::None> ownKeys = static_cast<TieredArray<String, MemoryCategory::None>&&>(keys);
    keys = static_cast<TieredArray<String, MemoryCategory::None>&&>(other.keys);
    other.keys = static_cast<TieredArray<String, MemoryCategory::None>&&>(ownKeys);
    TieredArray<AIVariable, MemoryCategory::None> ownValues = static_cast<TieredArray<AIVariable, MemoryCategory::None>&&>(values);
    values = static_cast<TieredArray<AIVariable, MemoryCategory::None>&&>(other.values);
    other.values = static_cast<TieredArray<AIVariable, MemoryCategory::None>&&>(ownValues);
    GameBudgetShare ownShare = static_cast<GameBudgetShare&&>(keyShare);
    keyShare = static_cast<GameBudgetShare&&>(other.keyShare);
    other.keyShare = static_cast<GameBudgetShare&&>(ownShare);
}

bool AIHashtable::Copy(const HashTable& other)
{
    if (this == &other)
        return true;
    // Taken whole before the table changes: past the budget it stays as it was.
    u64 needed = 0;
    if (!GameBudgetReservation::Active()) {
        other.GetValues().ForEachRun(
            [&needed](const AIVariable* values, u32 n) { needed += AIVariable::CopyBytes(values, n); });
        for (u32 i = 0; i < other.GetCount(); ++i)
            needed += KeyBytes(other.GetKeyAt(i));
    }
    GameBudgetReservation room(needed, "Hash table copy");
    if (!room)
        return false;
    // Entry by entry, so that a quit that is due ends a long copy (and every copy nested in it)
    // early; the caller drops a copy cut short.
    const u32 count = other.GetCount();
    keys.RemoveAll(false, true);
    values.RemoveAll(false, true);
    const NestingLevel level;
    u32 i = 0;
    if (!CopyTooDeep(level)) {
        if (count > keys.GetCapacity())
            keys.Grow(count - keys.GetCapacity());
        if (count > values.GetCapacity())
            values.Grow(count - values.GetCapacity());
        for (; i < count && !CopyCutShort(i) && !CopyTooDeep(level); ++i)
            if (keys.Add(other.GetKeyAt(i)) == kInvalidIndex || values.Add(other.GetValueAt(i)) == kInvalidIndex)
                break;
    }
    if (CopyRefused(level)) {
        keys.RemoveAll(false, true);
        values.RemoveAll(false, true);
    }
    KeepInStep();
    const bool copied = i == count && GetCount() == count && !ScriptInterrupt::Due() && !nestingPassed;
    u64 bytes = 0;
    for (u32 k = 0; k < GetCount(); ++k)
        bytes += KeyBytes(GetKeyAt(k));
    // The copy holds its keys already; the copied values count themselves the same way.
    keyShare.Recount(bytes);
    return copied;
}

} // namespace Corvane::EngineCore
