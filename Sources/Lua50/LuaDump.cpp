// Writes binary chunks: little-endian 4-byte ints, sizes and instructions, numbers widened
// to 8-byte doubles, with all debug information.

#include "Lua50/LuaCore.h"

namespace Lua50 {

namespace {

// Serialises a prototype and the prototypes nested in it into bytes, passed piece by piece to a
// caller's writer. Dump sends the header, then DumpFunction writes one prototype field by field
// and calls itself for the nested ones. Each list is preceded by its length, and the order of the
// calls is the format, so a reader has to consume the fields in exactly this sequence.
struct DumpState {
    lua50_State* L;
    lua50_Chunkwriter writer;
    void* data;
};

void DumpBlock(DumpState* D, const void* b, size_t size) { D->writer(D->L, b, size, D->data); }

void DumpByte(DumpState* D, int y) {
    uint8_t x = static_cast<uint8_t>(y);
    DumpBlock(D, &x, 1);
}

void DumpWord(DumpState* D, uint32_t x) {
    // Shifting fixes the byte order whatever the host's own: 0x01020304 goes out as 04 03 02 01.
    uint8_t b[4] = {static_cast<uint8_t>(x), static_cast<uint8_t>(x >> 8), static_cast<uint8_t>(x >> 16),
                    static_cast<uint8_t>(x >> 24)};
    DumpBlock(D, b, 4);
}

void DumpInt(DumpState* D, int x) { DumpWord(D, static_cast<uint32_t>(x)); }

void DumpNumber(DumpState* D, Number x) {
    double d = static_cast<double>(x);
    uint64_t bits;
    memcpy(&bits, &d, sizeof(bits));
    uint8_t b[8];
    for (int i = 0; i < 8; i++) b[i] = static_cast<uint8_t>(bits >> (8 * i));
    DumpBlock(D, b, 8);
}

void DumpString(DumpState* D, const TString* s) {
    if (s == nullptr) {
        DumpWord(D, 0);
        return;
    }
    // The length counts the terminating zero, which leaves 0 free to mean a null string: "abc" is
    // written as 4 and four bytes, an empty string as 1 and one byte.
    DumpWord(D, static_cast<uint32_t>(s->len + 1));
    DumpBlock(D, GetStr(s), s->len + 1);
}

void DumpFunction(DumpState* D, const Proto* f, const TString* parentSource) {
    // Compares pointers, not text: a nested function sharing its parent's source object writes
    // just a zero length. The outermost call passes null as the parent, so its own source is
    // written in full.
    DumpString(D, (f->source == parentSource) ? nullptr : f->source);
    DumpInt(D, f->lineDefined);
    DumpByte(D, f->nups);
    DumpByte(D, f->numparams);
    DumpByte(D, f->is_vararg);
    DumpByte(D, f->maxstacksize);
    DumpInt(D, f->sizelineinfo);
    for (int i = 0; i < f->sizelineinfo; i++) DumpInt(D, f->lineinfo[i]);
    DumpInt(D, f->sizelocvars);
    for (int i = 0; i < f->sizelocvars; i++) {
        DumpString(D, f->locvars[i].varname);
        DumpInt(D, f->locvars[i].startpc);
        DumpInt(D, f->locvars[i].endpc);
    }
    DumpInt(D, f->sizeupvalues);
    for (int i = 0; i < f->sizeupvalues; i++) DumpString(D, f->upvalues[i]);
    DumpInt(D, f->sizek);
    for (int i = 0; i < f->sizek; i++) {
        const TValue* o = &f->k[i];
        DumpByte(D, o->tt);
        // A constant that is neither number nor string, such as nil, consists of its type byte
        // alone.
        if (IsNumber(o)) DumpNumber(D, NValue(o));
        else if (IsString(o)) DumpString(D, SValue(o));
    }
    DumpInt(D, f->sizep);
    for (int i = 0; i < f->sizep; i++) DumpFunction(D, f->p[i], f->source);
    DumpInt(D, f->sizecode);
    for (int i = 0; i < f->sizecode; i++) DumpWord(D, f->code[i]);
}

void DumpHeader(DumpState* D) {
    static const uint8_t kHeader[] = {0x1B, 'L', 'u', 'a', 0x50, 1, 4, 4, 4, SIZE_OP, SIZE_A, SIZE_B, SIZE_C, 8};
    DumpBlock(D, kHeader, sizeof(kHeader));
    DumpNumber(D, static_cast<Number>(3.14159265358979323846e7));
}

}  // namespace

void Dump(lua50_State* L, const Proto* f, lua50_Chunkwriter w, void* data) {
    DumpState D = {L, w, data};
    DumpHeader(&D);
    DumpFunction(&D, f, nullptr);
}

}  // namespace Lua50
