// Interned strings and full userdata.

#include "Lua50/LuaCore.h"

namespace Lua50 {

// Interns strings, so that equal text is one object, and creates full userdata. NewLString hashes
// the bytes with KeyedStringHash, searches the bucket and falls back on NewStringObject, which
// links the new string and doubles the table through ResizeStringTable once strings outnumber
// buckets. A string carries two hashes: keyed, set at creation, and the StringHash one, filled in
// by FillTableHash. StringHash samples long strings: below 32 bytes it reads each byte, while at
// 64 its step is 3.
uint32_t StringHash(const char* str, size_t l) {
    uint32_t h = static_cast<uint32_t>(l);
    size_t step = (l >> 5) + 1;
    for (size_t i = l; i >= step; i -= step)
        h = h ^ ((h << 5) + (h >> 2) + static_cast<unsigned char>(str[i - 1]));
    return h;
}

namespace {

// b must lie in 1 to 63; a shift by 64 would be undefined.
inline uint64_t RotateLeft(uint64_t x, int b) { return (x << b) | (x >> (64 - b)); }

// SipHash's four state words. Absorb spends one round on a word and the end of KeyedStringHash
// three: the 1-3 variant.
struct SipState {
    uint64_t v0, v1, v2, v3;
    void Round() {
        v0 += v1; v1 = RotateLeft(v1, 13); v1 ^= v0; v0 = RotateLeft(v0, 32);
        v2 += v3; v3 = RotateLeft(v3, 16); v3 ^= v2;
        v0 += v3; v3 = RotateLeft(v3, 21); v3 ^= v0;
        v2 += v1; v1 = RotateLeft(v1, 17); v1 ^= v2; v2 = RotateLeft(v2, 32);
    }
    void Absorb(uint64_t m) {
        v3 ^= m;
        Round();
        v0 ^= m;
    }
};

}  // namespace

// Words are read as little-endian, as the last block's shifts assume.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__);

uint32_t KeyedStringHash(const uint64_t key[2], const char* str, size_t l) {
    SipState s{key[0] ^ 0x736f6d6570736575ull, key[1] ^ 0x646f72616e646f6dull, key[0] ^ 0x6c7967656e657261ull,
               key[1] ^ 0x7465646279746573ull};
    const unsigned char* p = reinterpret_cast<const unsigned char*>(str);
    const size_t whole = l & ~static_cast<size_t>(7);
    for (size_t i = 0; i < whole; i += 8) {
        uint64_t m;
        memcpy(&m, p + i, 8);
        s.Absorb(m);
    }
    // The last block: the length's low byte over the 0-7 bytes left, read in whole words where
    // they overlap (the same byte in the same place twice) rather than one byte at a time.
    const size_t rest = l - whole;
    uint64_t last = static_cast<uint64_t>(l) << 56;
    if (rest != 0) {
        if (l >= 8) {
            // With l = 13, rest is 5: this reads bytes 5 to 12, and shifting out 24 bits drops 5
            // to 7. The top byte stays zero, free for the length.
            uint64_t m;
            memcpy(&m, p + l - 8, 8);
            last |= m >> (8 * (8 - rest));
        } else if (rest >= 4) {
            // With rest = 6, a holds bytes 0 to 3 and b bytes 2 to 5; b moves up 16 bits, so bytes
            // 2 and 3 coincide.
            uint32_t a, b;
            memcpy(&a, p, 4);
            memcpy(&b, p + rest - 4, 4);
            last |= a | static_cast<uint64_t>(b) << (8 * (rest - 4));
        } else {
            // Three bytes give indexes 0, 1, 2; two give 0, 1, 1; one gives 0 three times,
            // unshifted.
            last |= p[0] | static_cast<uint64_t>(p[rest / 2]) << (8 * (rest / 2)) |
                    static_cast<uint64_t>(p[rest - 1]) << (8 * (rest - 1));
        }
    }
    s.Absorb(last);
    s.v2 ^= 0xff;
    s.Round();
    s.Round();
    s.Round();
    const uint64_t h = s.v0 ^ s.v1 ^ s.v2 ^ s.v3;
    return static_cast<uint32_t>(h ^ (h >> 32));
}

uint32_t FillTableHash(TString* s) { return s->hash = StringHash(GetStr(s), s->len); }

size_t LongestStringChain(lua50_State* L) {
    const StringTable* tb = &G(L)->strt;
    size_t longest = 0;
    for (int i = 0; i < tb->size; i++) {
        size_t n = 0;
        for (const GCObject* o = tb->hash[i]; o != nullptr; o = o->next) n++;
        if (n > longest) longest = n;
    }
    return longest;
}

void ResizeStringTable(lua50_State* L, int newsize) {
    // Allocated before the old table is touched, so a raised error leaves that one whole. newsize
    // must be a power of two for the mask below.
    GCObject** newhash = NewVector<GCObject*>(L, newsize);
    StringTable* tb = &G(L)->strt;
    for (int i = 0; i < newsize; i++) newhash[i] = nullptr;
    for (int i = 0; i < tb->size; i++) {
        GCObject* p = tb->hash[i];
        while (p) {
            GCObject* next = p->next;
            // The stored hash saves rereading the text: keyed 37 sits in bucket 5 of 32 and moves
            // to 37 of 64.
            uint32_t h = static_cast<TString*>(p)->keyed;
            int h1 = static_cast<int>(h & static_cast<uint32_t>(newsize - 1));
            p->next = newhash[h1];
            newhash[h1] = p;
            p = next;
        }
    }
    FreeVector(L, tb->hash, tb->size);
    tb->size = newsize;
    tb->hash = newhash;
}

namespace {

TString* NewStringObject(lua50_State* L, const char* str, size_t l, uint32_t keyed) {
    TString* ts = static_cast<TString*>(Realloc(L, nullptr, 0, sizeof(TString) + l + 1));
    ts->len = static_cast<uint32_t>(l);
    ts->hash = 0;  // worked out when the string first meets a table
    ts->keyed = keyed;
    ts->marked = 0;
    ts->tt = LUA50_TSTRING;
    ts->reserved = 0;
    memcpy(GetStr(ts), str, l);
    GetStr(ts)[l] = '\0';
    StringTable* tb = &G(L)->strt;
    int h1 = static_cast<int>(keyed & static_cast<uint32_t>(tb->size - 1));
    ts->next = tb->hash[h1];
    tb->hash[h1] = ts;
    tb->nuse++;
    // The 33rd string in 32 buckets doubles the table. Growth stops at 1 << 30, as another
    // doubling would overflow int.
    if (tb->nuse > static_cast<uint32_t>(tb->size) && tb->size <= (1 << 29)) ResizeStringTable(L, tb->size * 2);
    return ts;
}

}  // namespace

// Strings are interned by a keyed hash of all their bytes, so a chunk or a script cannot pile its
// strings into one bucket; tables keep the language's own hash (TString::hash).
TString* NewLString(lua50_State* L, const char* str, size_t l) {
    if (l > (static_cast<size_t>(1) << 31)) RunError(L, "string size overflow");
    StringTable* tb = &G(L)->strt;
    uint32_t h = KeyedStringHash(tb->key, str, l);
    for (GCObject* o = tb->hash[h & static_cast<uint32_t>(tb->size - 1)]; o != nullptr; o = o->next) {
        TString* ts = static_cast<TString*>(o);
        // Length plus memcmp, not strcmp, because the text may hold zero bytes.
        if (ts->keyed == h && ts->len == l && memcmp(str, GetStr(ts), l) == 0) return ts;
    }
    return NewStringObject(L, str, l, h);
}

// The s bytes after the header are left unset. Userdata go on rootudata, the list
// lua50_finalizeall walks.
Udata* NewUdata(lua50_State* L, size_t s) {
    if (s > (static_cast<size_t>(1) << 31)) RunError(L, "memory allocation error: block too big");
    Udata* u = static_cast<Udata*>(Realloc(L, nullptr, 0, sizeof(Udata) + s));
    u->marked = 0;
    u->tt = LUA50_TUSERDATA;
    u->len = s;
    u->metatable = nullptr;
    u->next = G(L)->rootudata;
    G(L)->rootudata = u;
    return u;
}

}  // namespace Lua50
