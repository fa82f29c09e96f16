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
        return n > 1 && CompareBytes(a.GetBuffer(), b.GetBuffer(), n - 1) < 0;
    }
    static bool Equal(const String& a, const String& b)
    {
        return a.GetLength() == b.GetLength() &&
               (a.GetLength() <= 1 || CompareBytes(a.GetBuffer(), b.GetBuffer(), a.GetLength() - 1) == 0);
    }

    // n bytes of each side compared unsigned from the first, as memcmp orders them (the sign
    // only). Keys are mostly a few bytes long, and a search compares many of them: a few loads
    // of whole words beat a call. Reads exactly the n bytes of each side, never past them.
    static int CompareBytes(const char* a, const char* b, u32 n)
    {
        u64 x = 0;
        u64 y = 0;
        if (n >= 8) {
            // Whole words, the last one overlapping its neighbour when n is no multiple of 8:
            // where all before it are equal, the overlap is too.
            for (u32 i = 0; i + 8 < n; i += 8) {
                x = BigEndian64(a + i);
                y = BigEndian64(b + i);
                if (x != y)
                    return x < y ? -1 : 1;
            }
            x = BigEndian64(a + n - 8);
            y = BigEndian64(b + n - 8);
        } else if (n >= 4) {
            x = u64(BigEndian32(a)) << 32 | BigEndian32(a + n - 4);
            y = u64(BigEndian32(b)) << 32 | BigEndian32(b + n - 4);
        } else if (n >= 2) {
            x = u32(BigEndian16(a)) << 16 | BigEndian16(a + n - 2);
            y = u32(BigEndian16(b)) << 16 | BigEndian16(b + n - 2);
        } else if (n == 1) {
            x = u8(a[0]);
            y = u8(b[0]);
        }
        return x < y ? -1 : x > y ? 1 : 0;
    }

private:
    static u64 BigEndian64(const char* p)
    {
        u64 v;
        std::memcpy(&v, p, sizeof v);
        return __builtin_bswap64(v);
    }
    static u32 BigEndian32(const char* p)
    {
        u32 v;
        std::memcpy(&v, p, sizeof v);
        return __builtin_bswap32(v);
    }
    static u16 BigEndian16(const char* p)
    {
        u16 v;
        std::memcpy(&v, p, sizeof v);
        return __builtin_bswap16(v);
    }
};

// Sorted table with String keys; its insertion search tests the two ends from 2 keys on.
template <typename V, MemoryTag tag = MemoryCategory::None>
class StringHashTable : public SortedHashTable<String, V, tag, StringKeyOrder, 2, true> {};

} // namespace Corvane::EngineCore
