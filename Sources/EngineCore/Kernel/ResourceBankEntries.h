#pragma once

#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Core/String.h"
#include "EngineCore/LowLevel/Core/Types.h"

#include <functional>

namespace Corvane::EngineCore {

class Resource;

// The entry list of a bank file: a count, then for each entry its index (from version 2) and
// the name of the resource stored there, relative to the resource folder. Banks of clips and of
// sounds read and write it alike.
class ResourceBankEntries {
public:
    // Whether the entry read at an index is kept.
    using AcceptIndex = std::function<bool(u32 index)>;
    // Stores a resource that could be had at its index; the bank takes its own reference.
    using StoreEntry = std::function<void(u32 index, Resource* resource)>;
    // Given the list's entry count (already checked against the file's bytes) before any name is
    // looked up: false refuses the list at once, so a bank past the game budget costs no look-ups.
    using ReserveEntries = std::function<bool(u32 count)>;

    // The resource of a type named relative to the resource folder, holding one reference for
    // the caller, or null when it cannot be had.
    static Resource* Find(u8 type, const String& name);

    // False for a malformed list, or one that reserve refuses. An entry that accept refuses, with
    // an empty name, or whose resource cannot be had leaves its index empty. A name that repeats
    // the entry before it is not looked up again.
    static bool Read(File& file, u8 version, u8 type, const AcceptIndex& accept, const StoreEntry& store,
                     const ReserveEntries& reserve = nullptr);

    // Writes the count and the entries of an index table of resources; names that start with
    // folder are written relative to it.
    template <typename Table>
    static bool Write(File& file, const Table& table, const String& folder)
    {
        bool written = file.WriteUInt32(table.GetCount());
        for (u32 i = 0; i < table.GetCount() && written; ++i)
            written = WriteEntry(file, table.GetKeyAt(i), table.GetValueAt(i)->GetName(), folder);
        return written;
    }

    // The bytes left in the section being read.
    using SectionLeft = std::function<u32()>;
    // Takes the bank a controller's record names; the controller takes its own reference.
    using UseBank = std::function<void(Resource* bank)>;
    // Reads the rest of a controller's record after its bank's name: given whether the record is
    // still valid and the bytes left, returns whether it stays valid.
    using ReadRest = std::function<bool(bool valid, const SectionLeft& left)>;

    // A controller's record: a section holding the name of its bank (of `type`, found among the
    // resources; empty for none), then what `rest` reads. Warns `missing` when the section cannot
    // be opened and `malformed` when the record is cut short; false then.
    static bool ReadControllerRecord(File& file, u8 type, const UseBank& use, const ReadRest& rest,
                                     const char* missing, const char* malformed);

private:
    static bool WriteEntry(File& file, u32 index, const String& name, const String& folder);
};

} // namespace Corvane::EngineCore
