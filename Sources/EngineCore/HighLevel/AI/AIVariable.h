#pragma once

#include "EngineCore/LowLevel/Core/Array.h"
#include "EngineCore/LowLevel/Core/GameBudget.h"
#include "EngineCore/LowLevel/Core/Maths/Scalar.h"
#include "EngineCore/LowLevel/Core/MemoryCategory.h"
#include "EngineCore/LowLevel/Core/String.h"
#include "EngineCore/LowLevel/Core/StringHashTable.h"
#include "EngineCore/LowLevel/Core/Types.h"

namespace Corvane::EngineCore {

class AIHashtable;
class AITable;
class File;
class Object;
class XMLObject;

// A script value: a tagged value of eight kinds that owns its payload (string text, table
// elements, hash table, XML document), copies deeply and refers to scene objects by
// identifier. Member variables, model defaults, table elements, environment values and
// handler arguments are all AIVariables, and all engine files store them in one form.
class AIVariable {
public:
    enum Type : u8 {
        kTypeNil = 0,
        kTypeNumber = 1,
        kTypeString = 2,
        kTypeBoolean = 3,
        kTypeTable = 4,
        kTypeObject = 5,
        kTypeHashtable = 6,
        kTypeXML = 7,
    };
    // Saving and loading state of a user environment variable.
    enum Status : u16 {
        kStatusReady = 0,
        kStatusNone = 1,
        kStatusLoading = 2,
        kStatusSaving = 3,
    };

    using Table = AITable;
    using Hashtable = AIHashtable;

    AIVariable() {}
    AIVariable(const AIVariable& other);
    AIVariable& operator=(const AIVariable& other);
    ~AIVariable();

    u8 GetType() const { return type; }
    // Makes the variable of the given kind; the same kind keeps the value. A new table, hash
    // table or XML payload that cannot be allocated leaves the variable nil and answers false,
    // so a table-kind value always has its container.
    bool SetType(u8 newType);

    void SetNumberValue(f32 value);
    void SetBooleanValue(bool value);
    // False when the text block could not be allocated or the game budget has no room for it:
    // the string is then empty.
    bool SetStringValue(const String& value);
    void SetObjectValue(u32 sceneID, u32 objectID);
    // A table of copies of the given elements; false when the table could not be made.
    bool SetTableValue(const AIVariable* elements, u32 count);

    f32 GetNumberValue() const { return type == kTypeNumber ? payload.number : 0.0f; }
    bool GetBooleanValue() const { return type == kTypeBoolean && payload.boolean != 0; }
    // The text of a string value; the empty String for every other kind.
    const String& GetStringValue() const;
    u32 GetObjectSceneID() const { return type == kTypeObject ? payload.object.sceneID : 0; }
    u32 GetObjectID() const { return type == kTypeObject ? payload.object.objectID : 0; }
    // The object referred to through the current game, or null (none, vanished, or pending
    // deletion).
    Object* GetObjectValue() const;
    // The payload containers; null unless the variable is of that kind.
    Table* GetTableValue() { return type == kTypeTable ? payload.table : nullptr; }
    const Table* GetTableValue() const { return type == kTypeTable ? payload.table : nullptr; }
    Hashtable* GetHashtableValue() { return type == kTypeHashtable ? payload.hashtable : nullptr; }
    const Hashtable* GetHashtableValue() const { return type == kTypeHashtable ? payload.hashtable : nullptr; }
    XMLObject* GetXMLValue() { return type == kTypeXML ? payload.xml : nullptr; }
    const XMLObject* GetXMLValue() const { return type == kTypeXML ? payload.xml : nullptr; }

    u16 GetStatus() const { return status; }
    void SetStatus(u16 value) { status = value; }

    // Same kind and equal contents (tables and hash tables element by element, XML documents
    // by their template or their text).
    bool IsEqual(const AIVariable& other) const;
    friend bool operator==(const AIVariable& a, const AIVariable& b) { return a.IsEqual(b); }

    // The stored form; damaged data shows only as the values it yields.
    bool Load(File& file);
    bool Save(File& file) const;
    // Appends to a table value count stored elements, each in its own section, read no further
    // than the file offset end; false when the variable is not a table.
    bool LoadTableElements(File& file, u32 count, u32 end);
    // Tables nested deeper than this in a file load empty.
    static constexpr u32 kMaximumStoredDepth = 32;
    // Scripts nest containers through element handles without any bound, but a copy, a
    // comparison and a save recurse once a level: past this depth a copy is refused whole (the
    // copied container is left empty, with one line), a comparison answers false and a save
    // writes the container empty. Releasing and the walks that only gather have no such limit.
    static constexpr u32 kMaximumNestingDepth = 256;

    // What a deep copy of the value would hold of the game budget: records, texts and hash table
    // keys, nested containers included (documents count themselves as they are copied).
    u64 CopyBytes() const;
    static u64 CopyBytes(const AIVariable* elements, u32 count);

    // Clears every reference to the object inside the value, nested containers included.
    void ForgetObject(const Object* object);

private:
    void ReleasePayload();
    bool AllocatePayload(u8 newType);
    void CopyPayload(const AIVariable& source);
    bool CopyTable(const Table& source);
    void CopyXML(const XMLObject& source);
    void LoadWithin(File& file, u32 end, u32 depth);
    void LoadTableElements(File& file, u32 count, u32 end, u32 depth);
    bool LoadXML(File& file);
    bool SaveXML(File& file) const;

    struct ObjectReference {
        u32 sceneID;
        u32 objectID;
    };

    u8 type = kTypeNil;
    u8 reserved = 0;
    u16 status = kStatusReady;
    // What this value holds of the game budget: its own record while it is not nil, and its
    // text's bytes. Moves with the value's bytes (arrays relocate values byte for byte).
    u32 charged = 0;
    // The first member spans the whole payload, so that Payload{} clears every kind.
    union Payload {
        u64 bits;
        f32 number;
        u8 boolean;
        ObjectReference object;
        Table* table;
        Hashtable* hashtable;
        XMLObject* xml;
    } payload{};
    // Kept beside the union: String has a constructor and destructor of its own.
    String text;
};

// A script table's elements. The values count themselves (records and texts); of the spare slots,
// those the growth of adds leaves (up to twice the count, and the first four) are not counted,
// and the rest are, by the table: room a reserve made ahead of the adds, and the room removals
// leave behind. Filling the slots gives that back, and so does the table when it goes.
class AITable final : public Array<AIVariable, MemoryCategory::None> {
public:
    AITable() = default;
    // A copy cut short by a quit (see CopyFrom) holds fewer elements than its source.
    AITable(const AITable& other) : Array() { CopyFrom(other.GetItems(), other.GetCount()); }
    AITable& operator=(const AITable& other)
    {
        if (this != &other)
            CopyFrom(other.GetItems(), other.GetCount());
        return *this;
    }
    AITable(AITable&&) noexcept = default;
    AITable& operator=(AITable&&) noexcept = default;

    // Makes room for wanted elements in all, by the growth rule as far as adds would grow, and
    // exactly as asked past that, taking the counted slots from the game budget first. False,
    // nothing changed, when the storage could never hold that many, or the budget or the heap
    // has no room.
    bool ReserveRoom(u64 wanted, const char* what);
    // Makes the table copies of the given elements (which must not lie inside it), nested
    // containers deeply. A copy a script asked for stops early once a quit request is due, and
    // so does every copy nested in it: false then, or when an element could not be added, and
    // the caller drops the copy whole.
    bool CopyFrom(const AIVariable* elements, u32 count);
    // Counts the spare slots again after the count changed: they are already held, so this
    // counts whatever the limit.
    void CountSpare()
    {
        // Most tables never pass their growth: no atomic operation for them.
        const u64 spare = SpareBytes(GetCapacity(), GetCount());
        if (spare != spareShare.GetBytes())
            spareShare.Recount(spare);
    }
    u64 GetSpareBytes() const { return spareShare.GetBytes(); }

    // The slots of a table of count elements that no game budget counts: as many again as the
    // count, and at least the first storage block of adds.
    static u64 FreeSlots(u64 count) { return count * 2 > kFirstSlots ? count * 2 : kFirstSlots; }
    static u64 SpareBytes(u64 capacity, u64 count)
    {
        const u64 free = FreeSlots(count);
        return capacity > free ? (capacity - free) * sizeof(AIVariable) : 0;
    }

private:
    static constexpr u64 kFirstSlots = 4;

    GameBudgetShare spareShare;
};

// A script hash table: its keys (their records and texts) count against the game budget, its
// values count themselves. A key that does not fit is not added.
class AIHashtable final : public StringHashTable<AIVariable, MemoryCategory::None> {
public:
    AIHashtable() = default;
    AIHashtable(const AIHashtable& other) : StringHashTable() { Copy(other); }
    AIHashtable& operator=(const AIHashtable& other)
    {
        Copy(other);
        return *this;
    }

    bool Add(const String& key, const AIVariable& value) override;
    bool AddEmpty(const String& key) override;
    void RemoveAt(u32 index) override;
    void RemoveFlagged(const std::vector<bool>& flags) override;
    void RemoveAll(bool freeStorage) override;
    bool Copy(const HashTable& other) override;

    // Adds a key past the key order, charged as Add charges it: a batch of keys is appended so,
    // then put in order once by SortAppended.
    bool AppendUnsorted(const String& key);

    static u64 KeyBytes(const String& key) { return sizeof(String) + key.GetLength(); }
    u64 KeyShareBytes() const { return keyShare.GetBytes(); }
    // Takes the other table's entries and what they hold; the other is left with this one's.
    void Exchange(AIHashtable& other);

private:
    GameBudgetShare keyShare;
};

} // namespace Corvane::EngineCore
