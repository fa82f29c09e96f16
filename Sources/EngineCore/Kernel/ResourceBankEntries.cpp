#include "EngineCore/Kernel/ResourceBankEntries.h"

#include "EngineCore/HighLevel/AI/ScriptInterrupt.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/Resource.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/LogCategory.h"
#include "EngineCore/LowLevel/Core/ResourceLimits.h"

#include <algorithm>
#include <vector>

namespace Corvane::EngineCore {

namespace {

// The least bytes an entry takes: the name's character count (and the index from version 2).
u32 MinEntrySize(u8 version)
{
    return version >= 2 ? 8 : 4;
}

} // namespace

Resource* ResourceBankEntries::Find(u8 type, const String& name)
{
    ResourceFactory* factory = Kernel::GetInstance()->GetResourceFactory();
    if (factory == nullptr)
        return nullptr;
    String path(Kernel::GetInstance()->GetResourceFolder());
    path.Append(name);
    return factory->GetResource(type, path, String(), false);
}

bool ResourceBankEntries::ReadControllerRecord(File& file, u8 type, const UseBank& use, const ReadRest& rest,
                                               const char* missing, const char* malformed)
{
    if (!file.BeginReadSection()) {
        file.EndReadSection();
        Log::Warning(LogCategory::LoadSave, missing);
        return false;
    }
    const u32 sectionEnd = file.GetCursor() + file.GetCurrentSectionSize();
    const SectionLeft left = [&file, sectionEnd]() {
        return sectionEnd > file.GetCursor() ? sectionEnd - file.GetCursor() : 0u;
    };
    String bankName;
    bool valid = left() >= 4 && file.ReadStringLimited(bankName, left() - 4);
    if (valid && !bankName.IsEmpty())
        if (Resource* found = Find(type, bankName)) {
            use(found);
            found->Release();
        }
    valid = rest(valid, left);
    file.EndReadSection();
    if (!valid)
        Log::Warning(LogCategory::LoadSave, malformed);
    return valid;
}

bool ResourceBankEntries::Read(File& file, u8 version, u8 type, const AcceptIndex& accept, const StoreEntry& store,
                               const ReserveEntries& reserve)
{
    // The entries are gathered in file order and stored once sorted by index, the last entry of
    // an index winning as if each were stored in turn: storing them one by one in descending
    // order would move the bank's sorted table once per entry. A list already in order (as the
    // bank writes it) is not sorted again.
    struct Entry {
        u32 index;
        Resource* resource;
    };
    std::vector<Entry> read;
    // One reference for each name looked up, held until the entries are stored: the entries
    // that name the same resource share it, with no count taken and given back for each.
    std::vector<Resource*> held;
    bool inOrder = true;
    const auto storeRead = [&read, &held, &store, &inOrder] {
        if (!inOrder)
            std::stable_sort(read.begin(), read.end(),
                             [](const Entry& a, const Entry& b) { return a.index < b.index; });
        for (std::size_t i = 0; i < read.size(); ++i)
            if (i + 1 == read.size() || read[i + 1].index != read[i].index)
                store(read[i].index, read[i].resource);
        for (Resource* resource : held)
            resource->Release();
    };
    u32 count = 0;
    if (!file.ReadUInt32(count))
        return false;
    const u32 left = file.GetLength() > file.GetCursor() ? file.GetLength() - file.GetCursor() : 0;
    if (u64(count) * MinEntrySize(version) > left)
        return false;
    if (reserve && !reserve(count))
        return false;
    // The list's bytes bound its count (checked above): room for every entry is taken at once.
    read.reserve(count);
    // Past ResourceLimits::kMaxMissingListedNames names that cannot be had, the rest are not
    // looked up: their indices stay empty, counted in one line.
    u32 missing = 0;
    u32 unlooked = 0;
    // The last name looked up and what it gave (null when it could not be had): a bank that names
    // one resource at every index looks it up once, not once per entry, and an entry that repeats
    // it is passed over in the file without being read into a string.
    String lastName;
    Resource* lastFound = nullptr;
    for (u32 i = 0; i < count; ++i) {
        u32 index = i;
        // A scene's or a script's load runs inside a script call: a quit asked for ends it here.
        if (ScriptInterrupt::Due() || (version >= 2 && !file.ReadUInt32(index))) {
            storeRead();
            return false;
        }
        const bool same = file.SkipStringEqualTo(lastName);
        String resourceName;
        if (!same && !file.ReadString(resourceName)) {
            storeRead();
            return false;
        }
        if ((accept && !accept(index)) || (!same && resourceName.IsEmpty()))
            continue;
        if (missing >= ResourceLimits::kMaxMissingListedNames) {
            ++unlooked;
            continue;
        }
        if (!same) {
            lastFound = Find(type, resourceName);
            lastName = static_cast<String&&>(resourceName);
            if (lastFound != nullptr)
                held.push_back(lastFound);
        }
        if (lastFound != nullptr) {
            inOrder = inOrder && (read.empty() || read.back().index <= index);
            read.push_back({index, lastFound});
        } else {
            ++missing;
        }
    }
    if (unlooked != 0)
        Log::WarningF(LogCategory::LoadSave, "Bank entries: %u names not looked up past %u that could not be had",
                      unlooked, ResourceLimits::kMaxMissingListedNames);
    storeRead();
    return true;
}

bool ResourceBankEntries::WriteEntry(File& file, u32 index, const String& name, const String& folder)
{
    String relative;
    if (!folder.IsEmpty() && name.StartsWith(folder))
        relative.Append(name.GetBuffer() + folder.GetLength() - 1);
    else
        relative = name;
    return file.WriteUInt32(index) && file.WriteString(relative);
}

} // namespace Corvane::EngineCore
