#pragma once

#include "EngineCore/LowLevel/Core/SortedHashTable.h"
#include "EngineCore/LowLevel/Core/String.h"

#include <cstring>

namespace Corvane::EngineCore {

// Order of String keys: shorter first, then bytes compared unsigned from the first. Not
// alphabetical: "b" < "zz" < "abc", and "Z" < "a".
struct StringKeyOrder {
    static bool Less(const String& a, const String& b)
    {
        u32 n = a.GetCharacterCount();
        u32 m = b.GetCharacterCount();
        if (n != m)
            return n < m;
        return n > 0 && std::memcmp(a.GetBuffer(), b.GetBuffer(), n) < 0;
    }
    static bool Equal(const String& a, const String& b) { return a == b; }
};

// Sorted table with String keys; its insertion search tests the two ends from 2 keys on.
template <typename V, MemoryTag tag = MemoryCategory::None>
class StringHashTable : public SortedHashTable<String, V, tag, StringKeyOrder, 2, true> {};

} // namespace Corvane::EngineCore
