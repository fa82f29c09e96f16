#pragma once

#include "EngineCore/Kernel/ResourceRef.h"
#include "EngineCore/LowLevel/Core/Array.h"

#include <string>
#include <unordered_set>

namespace Corvane::EngineCore {

// Adds entries to a list of referenced resources that holds no two equal ones, each kept where it
// was first seen. The first few adds search the list; past them, a hash set of the list's keys
// finds the repeats, since a search per entry is quadratic when a bank, a clip, a template or a
// model adds as many entries as its file lists. Entries appended to the list meanwhile (by a
// nested search) join the set before the next look-up; nothing is ever removed from the list.
class ResourceRefAdder {
public:
    explicit ResourceRefAdder(Array<ResourceRef>& target) : list(target) {}

    // True when the entry was added, false when the list held it already (or could not grow).
    bool Add(const ResourceRef& entry)
    {
        if (searchedAdds < kSearchedAdds) {
            ++searchedAdds;
            return list.AddIfNotPresent(entry);
        }
        for (; indexed < list.GetCount(); ++indexed)
            keys.insert(list[indexed].Key());
        std::string key = entry.Key();
        if (keys.count(key) != 0 || list.Add(entry) == kInvalidIndex)
            return false;
        keys.insert(std::move(key));
        ++indexed;
        return true;
    }

private:
    static constexpr u32 kSearchedAdds = 16;

    Array<ResourceRef>& list;
    std::unordered_set<std::string> keys;
    u32 indexed = 0;
    u32 searchedAdds = 0;
};

} // namespace Corvane::EngineCore
