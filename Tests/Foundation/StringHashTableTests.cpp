/*
 * Checks a table that keeps its string keys sorted: keys go in through Add or AddEmpty, are read
 * back by position, and are found again by SearchIndex or placed by SearchInsertionIndex. The
 * order is length first, then unsigned bytes, so the tests pin down exact positions as well as
 * membership. Each test builds its own table and shares no state with the others.
 */
#include "EngineCore/LowLevel/Core/StringHashTable.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace Corvane::EngineCore;

namespace {

// Reads the keys in table order, so a single comparison checks both content and order.
std::vector<std::string> Keys(const StringHashTable<int>& table)
{
    std::vector<std::string> keys;
    for (u32 i = 0; i < table.GetCount(); ++i)
        keys.push_back(table.GetKeyAt(i).GetBuffer());
    return keys;
}

TEST(StringHashTable, KeysOrderByLengthThenBytes)
{
    StringHashTable<int> table;
    // "\xE9" has to come after "b" although it is negative as a signed char, and "zz" before "abc"
    // because two bytes sort before three.
    for (const char* key : {"abc", "zz", "b", "a", "Z", "\xE9", ""})
        EXPECT_TRUE(table.Add(String(key), 1)) << key;
    EXPECT_EQ(Keys(table), (std::vector<std::string>{"", "Z", "a", "b", "\xE9", "zz", "abc"}));
}

// Keys of every length up to 20 differing in any one byte (high bytes included, which sort
// after low ones) or in none compare as memcmp does, without reading past their bytes.
TEST(StringHashTable, KeyBytesCompareAsMemcmp)
{
    const auto sign = [](int v) { return (v > 0) - (v < 0); };
    for (u32 n = 1; n <= 20; ++n) {
        const std::vector<char> base(n, 'k');
        // The last round, at == n, changes no byte and so covers equal keys.
        for (u32 at = 0; at <= n; ++at) {
            // 0x6a and 0x6c are the direct neighbours of 'k' (0x6b), while 0x80 and 0xff would
            // sort first if bytes were compared as signed.
            for (const unsigned char other : {0x00, 0x6a, 0x6c, 0x80, 0xff}) {
                // Exactly n bytes each on the heap, so a read past them is reported.
                std::vector<char> a(base);
                std::vector<char> b(base);
                if (at < n)
                    b[at] = char(other);
                // The sign is taken of memcmp alone, so CompareBytes itself must return exactly
                // -1, 0 or 1.
                EXPECT_EQ(StringKeyOrder::CompareBytes(a.data(), b.data(), n), sign(std::memcmp(a.data(), b.data(), n)))
                    << n << " bytes, byte " << at << " = " << int(other);
                EXPECT_EQ(StringKeyOrder::CompareBytes(b.data(), a.data(), n), sign(std::memcmp(b.data(), a.data(), n)))
                    << n << " bytes, byte " << at << " = " << int(other) << " (swapped)";
            }
        }
    }
    EXPECT_EQ(StringKeyOrder::CompareBytes("a", "b", 0), 0);
}

TEST(StringHashTable, LookupAndDuplicates)
{
    StringHashTable<int> table;
    table.Add(String("Texture"), 1);
    table.Add(String("texture"), 2);
    EXPECT_FALSE(table.Add(String("Texture"), 3));
    u32 index = 0;
    ASSERT_TRUE(table.SearchIndex(String("texture"), index));
    EXPECT_EQ(table.GetValueAt(index), 2);
    ASSERT_TRUE(table.SearchIndex(String("Texture"), index));
    EXPECT_EQ(table.GetValueAt(index), 1);
    EXPECT_FALSE(table.SearchIndex(String(), index));
    EXPECT_TRUE(table.AddEmpty(String()));
    ASSERT_TRUE(table.SearchIndex(String(), index));
    EXPECT_EQ(index, 0u);
    String emptied("x");
    emptied.RemoveAt(0, 1);
    EXPECT_TRUE(table.SearchIndex(emptied, index)) << "a String emptied by removal is the empty key";
    EXPECT_FALSE(table.SearchInsertionIndex(String("texture"), index));
    // The table holds "", "Texture" and "texture"; "Texturf" belongs between the last two, at
    // index 2.
    ASSERT_TRUE(table.SearchInsertionIndex(String("Texturf"), index));
    EXPECT_EQ(index, 2u);
}

TEST(StringHashTable, ManyKeysStaySortedAndFound)
{
    StringHashTable<int> table;
    // 7919 and 1000 share no factor, so the 300 keys are all different; i = 0 gives "0", the key
    // removed at the end.
    for (int i = 0; i < 300; ++i)
        table.Add(String(u32((i * 7919) % 1000), 10), i);
    for (u32 i = 1; i < table.GetCount(); ++i)
        EXPECT_TRUE(StringKeyOrder::Less(table.GetKeyAt(i - 1), table.GetKeyAt(i)));
    for (int i = 0; i < 300; ++i) {
        u32 index = 0;
        ASSERT_TRUE(table.SearchIndex(String(u32((i * 7919) % 1000), 10), index));
        EXPECT_EQ(table.GetValueAt(index), i);
    }
    EXPECT_TRUE(table.Remove(String("0")));
    EXPECT_FALSE(table.Remove(String("0")));
}

} // namespace
