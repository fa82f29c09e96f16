#pragma once

#include "EngineCore/LowLevel/Core/SortedHashTable.h"
#include "EngineCore/LowLevel/Core/String.h"

#include <cstring>

namespace Corvane::EngineCore {

// Order of String keys: shorter first, then bytes compared unsigned from the first. Not
// alphabetical: "b" < "zz" < "abc", and "Z" < "a". Lengths count the terminator, so the key
// without text (length 0) sorts before the empty text "" (length 1, String::EmptyText) and
// matches only itself.
struct StringKeyOrder {
    static bool Less(const String& a, const String& b)
    {
        u32 n = a.GetLength();
        u32 m = b.GetLength();
        if (n != m)
            return n < m;
        return n > 1 && std::memcmp(a.GetBuffer(), b.GetBuffer(), n - 1) < 0;
    }
    static bool Equal(const String& a, const String& b)
    {
        return a.GetLength() == b.GetLength() &&
               (a.GetLength() <= 1 || std::memcmp(a.GetBuffer(), b.GetBuffer(), a.GetLength() - 1) == 0);
    }
};

// Sorted table with String keys; its insertion search tests the two ends from 2 keys on.
template <typename V, MemoryTag tag = MemoryCategory::None>
class StringHashTable : public SortedHashTable<String, V, tag, StringKeyOrder, 2, true> {};

} // namespace Corvane::EngineCore
