// The string table: strings that share the language's own hash still spread over its buckets,
// so interning stays linear in the strings given.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Lua50/LuaCore.h"
#include "Lua50/lua50.h"
#include "Lua50/lua50aux.h"
#include "Lua50/lua50lib.h"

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
        ASSERT_EQ(StringHash(strings[k].data(), strings[k].size()), StringHash(strings[0].data(), strings[0].size()))
            << "the fixture must collide under the language's hash";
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

// SipHash-1-3 as its description gives it, one byte at a time, folded to 32 bits as the string
// table folds it.
uint32_t ReferenceSipHash13(const uint64_t key[2], const unsigned char* p, size_t l) {
    auto rotl = [](uint64_t x, int b) { return (x << b) | (x >> (64 - b)); };
    uint64_t v0 = key[0] ^ 0x736f6d6570736575ull, v1 = key[1] ^ 0x646f72616e646f6dull;
    uint64_t v2 = key[0] ^ 0x6c7967656e657261ull, v3 = key[1] ^ 0x7465646279746573ull;
    auto round = [&] {
        v0 += v1; v1 = rotl(v1, 13); v1 ^= v0; v0 = rotl(v0, 32);
        v2 += v3; v3 = rotl(v3, 16); v3 ^= v2;
        v0 += v3; v3 = rotl(v3, 21); v3 ^= v0;
        v2 += v1; v1 = rotl(v1, 17); v1 ^= v2; v2 = rotl(v2, 32);
    };
    auto absorb = [&](uint64_t m) { v3 ^= m; round(); v0 ^= m; };
    uint64_t m = 0;
    for (size_t i = 0; i < l; ++i) {
        m |= static_cast<uint64_t>(p[i]) << (8 * (i % 8));
        if (i % 8 == 7) {
            absorb(m);
            m = 0;
        }
    }
    absorb(m | static_cast<uint64_t>(l) << 56);
    v2 ^= 0xff;
    round();
    round();
    round();
    const uint64_t h = v0 ^ v1 ^ v2 ^ v3;
    return static_cast<uint32_t>(h ^ (h >> 32));
}

TEST(LuaStringTable, KeyedHashIsSipHash13OfEveryLength) {
    const uint64_t key[2] = {0x0706050403020100ull, 0x0F0E0D0C0B0A0908ull};
    unsigned char bytes[40];
    for (size_t i = 0; i < sizeof bytes; ++i) bytes[i] = static_cast<unsigned char>(0xA5 ^ (i * 37));
    // Every length of the last block, from a few offsets so that words are read unaligned.
    for (size_t offset : {0u, 1u, 3u})
        for (size_t length = 0; length + offset <= sizeof bytes; ++length)
            EXPECT_EQ(KeyedStringHash(key, reinterpret_cast<const char*>(bytes + offset), length),
                      ReferenceSipHash13(key, bytes + offset, length))
                << "offset " << offset << " length " << length;
}

// A string's table hash is worked out when it first meets a table; strings made at run time and
// the empty string (whose hash is 0) are found again by get, next and rawget.
TEST(LuaStringTable, StringsMadeAtRunTimeAreFoundAsKeys) {
    lua50_State* L = lua50_open();
    ASSERT_NE(L, nullptr);
    const char* script =
        "local t, n = {}, 0\n"
        "for i = 1, 200 do t['k' .. i] = i end\n"
        "t[''] = -1\n"
        "for i = 1, 200 do if t['k' .. i] == i and rawget(t, 'k' .. i) == i then n = n + 1 end end\n"
        "local seen = 0\n"
        "for k, v in pairs(t) do seen = seen + 1 end\n"
        "if t[''] ~= -1 or t[string.sub('xk1', 2)] ~= 1 or t['k201'] ~= nil then return -1 end\n"
        "return n + seen\n";
    lua50open_base(L);
    lua50open_string(L);
    ASSERT_EQ(lua50L_loadbuffer(L, script, strlen(script), "=keys"), 0);
    ASSERT_EQ(lua50_pcall(L, 0, 1, 0), 0) << lua50_tostring(L, -1);
    EXPECT_EQ(lua50_tonumber(L, -1), 401);
    lua50_close(L);
}

}  // namespace
