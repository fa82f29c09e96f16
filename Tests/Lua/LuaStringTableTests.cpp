// The string table: strings that share the language's own hash still spread over its buckets,
// so interning stays linear in the strings given.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Lua50/LuaCore.h"
#include "Lua50/lua50.h"

namespace {

using namespace Lua50;

// 64-byte strings that differ only in bytes the language's hash does not read (it reads every
// third byte from the end): all of them share one TString::hash.
std::vector<std::string> SameLanguageHash(int count) {
    std::vector<size_t> free;
    for (size_t i = 0; i < 64; ++i)
        if ((63 - i) % 3 != 0) free.push_back(i);
    std::vector<std::string> out;
    for (int k = 0; k < count; ++k) {
        std::string s(64, 'A');
        size_t j = free.size();
        for (int v = k; v != 0; v /= 26) s[free[--j]] = static_cast<char>('A' + v % 26);
        out.push_back(s);
    }
    return out;
}

const TString* Interned(lua50_State* L, int index) {
    return reinterpret_cast<const TString*>(lua50_tostring(L, index)) - 1;
}

TEST(LuaStringTable, StringsOfOneLanguageHashSpreadOverTheBuckets) {
    constexpr int kCount = 40000;
    const std::vector<std::string> strings = SameLanguageHash(kCount);
    lua50_State* L = lua50_open();
    ASSERT_NE(L, nullptr);
    lua50_setgcthreshold(L, 1 << 30);  // every string stays interned
    ASSERT_TRUE(lua50_checkstack(L, 8));
    lua50_pushlstring(L, strings[0].data(), strings[0].size());
    const TString* first = Interned(L, -1);
    for (int k = 1; k < kCount; ++k) {
        lua50_pushlstring(L, strings[k].data(), strings[k].size());
        ASSERT_EQ(Interned(L, -1)->hash, first->hash) << "the fixture must collide under the language's hash";
        lua50_pop(L, 1);
    }
    // With a uniform hash the longest of ~n chains over n buckets stays near ln n / ln ln n.
    EXPECT_LE(LongestStringChain(L), 16u);
    // Interning finds the string already there.
    lua50_pushlstring(L, strings[0].data(), strings[0].size());
    EXPECT_EQ(Interned(L, -1), first);
    lua50_close(L);
}

TEST(LuaStringTable, KeyedHashReadsEveryByteAndTheKey) {
    const uint64_t key[2] = {0x0123456789ABCDEFull, 0xFEDCBA9876543210ull};
    const uint64_t otherKey[2] = {0x0123456789ABCDEFull, 0xFEDCBA9876543211ull};
    for (size_t length : {0u, 1u, 7u, 8u, 9u, 64u, 1000u}) {
        std::string s(length, 'q');
        const uint32_t h = KeyedStringHash(key, s.data(), s.size());
        EXPECT_NE(h, KeyedStringHash(otherKey, s.data(), s.size())) << length;
        // Strings of one byte value differ by their length alone.
        std::string longer = s + 'q';
        EXPECT_NE(h, KeyedStringHash(key, longer.data(), longer.size())) << length;
        for (size_t i = 0; i < length; ++i) {
            std::string changed = s;
            changed[i] = 'r';
            EXPECT_NE(h, KeyedStringHash(key, changed.data(), changed.size())) << length << " byte " << i;
        }
    }
}

}  // namespace
