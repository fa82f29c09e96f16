// Interned strings and full userdata.

#include "Lua50/LuaCore.h"

namespace Lua50 {

uint32_t StringHash(const char* str, size_t l) {
    uint32_t h = static_cast<uint32_t>(l);
    size_t step = (l >> 5) + 1;
    for (size_t i = l; i >= step; i -= step)
        h = h ^ ((h << 5) + (h >> 2) + static_cast<unsigned char>(str[i - 1]));
    return h;
}

void ResizeStringTable(lua50_State* L, int newsize) {
    GCObject** newhash = NewVector<GCObject*>(L, newsize);
    StringTable* tb = &G(L)->strt;
    for (int i = 0; i < newsize; i++) newhash[i] = nullptr;
    for (int i = 0; i < tb->size; i++) {
        GCObject* p = tb->hash[i];
        while (p) {
            GCObject* next = p->next;
            uint32_t h = static_cast<TString*>(p)->hash;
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

TString* NewStringObject(lua50_State* L, const char* str, size_t l, uint32_t h) {
    if (l > (static_cast<size_t>(1) << 31)) RunError(L, "string size overflow");
    TString* ts = static_cast<TString*>(Realloc(L, nullptr, 0, sizeof(TString) + l + 1));
    ts->len = l;
    ts->hash = h;
    ts->marked = 0;
    ts->tt = LUA50_TSTRING;
    ts->reserved = 0;
    memcpy(GetStr(ts), str, l);
    GetStr(ts)[l] = '\0';
    StringTable* tb = &G(L)->strt;
    int h1 = static_cast<int>(h & static_cast<uint32_t>(tb->size - 1));
    ts->next = tb->hash[h1];
    tb->hash[h1] = ts;
    tb->nuse++;
    if (tb->nuse > static_cast<uint32_t>(tb->size) && tb->size <= (1 << 29)) ResizeStringTable(L, tb->size * 2);
    return ts;
}

}  // namespace

TString* NewLString(lua50_State* L, const char* str, size_t l) {
    uint32_t h = StringHash(str, l);
    StringTable* tb = &G(L)->strt;
    for (GCObject* o = tb->hash[h & static_cast<uint32_t>(tb->size - 1)]; o != nullptr; o = o->next) {
        TString* ts = static_cast<TString*>(o);
        if (ts->len == l && ts->hash == h && memcmp(str, GetStr(ts), l) == 0) return ts;
    }
    return NewStringObject(L, str, l, h);
}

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
