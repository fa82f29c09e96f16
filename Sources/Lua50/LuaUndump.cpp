// Reads binary chunks: 4-byte ints, sizes and instructions, 8-byte doubles narrowed to
// floats, either byte order. Every count is checked against the bytes left, so malformed
// input ends in an error, never in a crash or a huge allocation.

#include "Lua50/LuaCore.h"

namespace Lua50 {

namespace {

// Bounds the recursion between LoadFunction and LoadNested. The main function has depth 0, so
// depth 200 still loads and 201 is refused.
constexpr int kMaxNesting = 200;

// Read cursor over the caller's buffer. Each read moves p and left together, so p + left keeps
// marking the end of the data.
struct LoadState {
    lua50_State* L;
    const uint8_t* p;
    size_t left;
    bool swap;
    const char* name;
};

// The message in `what` must hold exactly one %s, which takes the chunk name.
[[noreturn]] void Fail(LoadState* S, const char* what) { RunError(S->L, what, S->name); }

void LoadBlock(LoadState* S, void* b, size_t n) {
    if (n > S->left) Fail(S, "unexpected end of file in %s");
    memcpy(b, S->p, n);
    S->p += n;
    S->left -= n;
}

int LoadByte(LoadState* S) {
    uint8_t b;
    LoadBlock(S, &b, 1);
    return b;
}

// Builds the value by shifts, so the host's own byte order plays no part. The bytes 04 00 00 00
// give 4 without swap, as do 00 00 00 04 with it.
uint32_t LoadWord(LoadState* S) {
    uint8_t b[4];
    LoadBlock(S, b, 4);
    if (S->swap) return (uint32_t{b[0]} << 24) | (uint32_t{b[1]} << 16) | (uint32_t{b[2]} << 8) | b[3];
    return (uint32_t{b[3]} << 24) | (uint32_t{b[2]} << 16) | (uint32_t{b[1]} << 8) | b[0];
}

int LoadInt(LoadState* S) {
    int32_t x = static_cast<int32_t>(LoadWord(S));
    // Words from 0x80000000 up turn negative here and are refused, so callers may use the result
    // as a size.
    if (x < 0) Fail(S, "bad integer in %s");
    return x;
}

// A count of items each taking at least `minBytes` bytes in the file.
int LoadCount(LoadState* S, size_t minBytes) {
    int n = LoadInt(S);
    // Dividing the bytes left avoids the overflow a product could have. With 100 bytes left and 12
    // per item, 100 / 12 is 8, so a count of 9 fails before its vector is allocated.
    if (static_cast<size_t>(n) > S->left / minBytes) Fail(S, "unexpected end of file in %s");
    return n;
}

double LoadDouble(LoadState* S) {
    uint8_t b[8];
    LoadBlock(S, b, 8);
    if (S->swap) {
        for (int i = 0; i < 4; i++) {
            uint8_t t = b[i];
            b[i] = b[7 - i];
            b[7 - i] = t;
        }
    }
    double d;
    memcpy(&d, b, sizeof(d));
    return d;
}

TString* LoadString(LoadState* S) {
    uint32_t size = LoadWord(S);
    // Zero means no string at all, while a size of 1 is an empty string: the stored size counts
    // one trailing byte that is skipped but not kept. Size 6 yields 5 characters.
    if (size == 0) return nullptr;
    if (size > S->left) Fail(S, "unexpected end of file in %s");
    TString* ts = NewLString(S->L, reinterpret_cast<const char*>(S->p), size - 1);
    S->p += size;
    S->left -= size;
    return ts;
}

TString* LoadName(LoadState* S) {
    TString* s = LoadString(S);
    if (s == nullptr) Fail(S, "bad code in %s");
    return s;
}

void LoadLines(LoadState* S, Proto* f) {
    int n = LoadCount(S, 4);
    f->lineinfo = NewVector<int>(S->L, n);
    f->sizelineinfo = n;
    // Read as plain words, since LoadInt would reject a negative line number.
    for (int i = 0; i < n; i++) f->lineinfo[i] = static_cast<int32_t>(LoadWord(S));
}

void LoadLocals(LoadState* S, Proto* f) {
    // An entry takes at least 12 bytes: the name's size word and two ints.
    int n = LoadCount(S, 12);
    f->locvars = NewVector<LocVar>(S->L, n);
    // Names are cleared before the size is set, so an error halfway through the loop below leaves
    // nulls and not stray pointers.
    for (int i = 0; i < n; i++) f->locvars[i].varname = nullptr;
    f->sizelocvars = n;
    for (int i = 0; i < n; i++) {
        f->locvars[i].varname = LoadName(S);
        f->locvars[i].startpc = LoadInt(S);
        f->locvars[i].endpc = LoadInt(S);
    }
}

void LoadUpvalueNames(LoadState* S, Proto* f) {
    int n = LoadInt(S);
    // Zero is accepted as a function without names. Otherwise the count must equal nups, a single
    // byte read earlier, which holds the vector to 255 entries.
    if (n != 0 && n != f->nups) RunError(S->L, "bad nupvalues in %s: read %d; expected %d", S->name, n, f->nups);
    f->upvalues = NewVector<TString*>(S->L, n);
    for (int i = 0; i < n; i++) f->upvalues[i] = nullptr;
    f->sizeupvalues = n;
    for (int i = 0; i < n; i++) f->upvalues[i] = LoadName(S);
}

void LoadConstants(LoadState* S, Proto* f) {
    // A nil constant is just its type byte, hence the minimum of 1.
    int n = LoadCount(S, 1);
    f->k = NewVector<TValue>(S->L, n);
    for (int i = 0; i < n; i++) SetNil(&f->k[i]);
    f->sizek = n;
    for (int i = 0; i < n; i++) {
        int t = LoadByte(S);
        switch (t) {
            case LUA50_TNUMBER: SetNumber(&f->k[i], static_cast<Number>(LoadDouble(S))); break;
            case LUA50_TSTRING: SetString(&f->k[i], LoadName(S)); break;
            // The slot is already nil from the loop above.
            case LUA50_TNIL: break;
            default: RunError(S->L, "bad constant type (%d) in %s", t, S->name);
        }
    }
}

Proto* LoadFunction(LoadState* S, TString* parentSource, int depth);

void LoadNested(LoadState* S, Proto* f, int depth) {
    // A function with no source and six zero counts takes 36 bytes, and one 4-byte instruction
    // makes it 40.
    int n = LoadCount(S, 40);
    f->p = NewVector<Proto*>(S->L, n);
    for (int i = 0; i < n; i++) f->p[i] = nullptr;
    f->sizep = n;
    for (int i = 0; i < n; i++) f->p[i] = LoadFunction(S, f->source, depth + 1);
}

void LoadCode(LoadState* S, Proto* f) {
    int n = LoadCount(S, 4);
    f->code = NewVector<Instruction>(S->L, n);
    for (int i = 0; i < n; i++) f->code[i] = 0;
    f->sizecode = n;
    for (int i = 0; i < n; i++) f->code[i] = LoadWord(S);
}

Proto* LoadFunction(LoadState* S, TString* parentSource, int depth) {
    if (depth > kMaxNesting) Fail(S, "bad code in %s");
    Proto* f = NewProto(S->L);
    // Anchor the prototype while its parts are read: a collection may not happen here,
    // but an error may, and the half-read prototype must stay consistent for the sweep.
    f->source = LoadString(S);
    // A function stored without a source shares its parent's; the main function falls back on the
    // chunk name.
    if (f->source == nullptr) f->source = parentSource;
    f->lineDefined = LoadInt(S);
    f->nups = static_cast<uint8_t>(LoadByte(S));
    f->numparams = static_cast<uint8_t>(LoadByte(S));
    f->is_vararg = static_cast<uint8_t>(LoadByte(S));
    f->maxstacksize = static_cast<uint8_t>(LoadByte(S));
    LoadLines(S, f);
    LoadLocals(S, f);
    LoadUpvalueNames(S, f);
    LoadConstants(S, f);
    LoadNested(S, f, depth);
    LoadCode(S, f);
    // Runs once every part is in place; nested functions have passed their own check by then.
    if (!CheckCode(f)) Fail(S, "bad code in %s");
    return f;
}

void CheckSize(LoadState* S, int expected, const char* what) {
    int r = LoadByte(S);
    if (r != expected)
        RunError(S->L, "virtual machine mismatch in %s: size of %s is %d but read %d", S->name, what, expected, r);
}

void LoadHeader(LoadState* S) {
    static const uint8_t kSignature[4] = {0x1B, 'L', 'u', 'a'};
    for (uint8_t expected : kSignature) {
        // Testing byte by byte makes a file shorter than the signature report a bad signature, not
        // an unexpected end.
        if (S->left == 0 || *S->p != expected) Fail(S, "bad signature in %s");
        S->p++;
        S->left--;
    }
    int version = LoadByte(S);
    // The high four bits are the major version and the low four the minor: 0x51 is reported as 5.1
    // and refused.
    if (version > 0x50)
        RunError(S->L, "%s too new: read version %d.%d; expected at most %d.%d", S->name, version >> 4, version & 15, 5, 0);
    if (version < 0x50)
        RunError(S->L, "%s too old: read version %d.%d; expected at least %d.%d", S->name, version >> 4, version & 15, 5, 0);
    // Must be set before the first multi-byte read, which is the test number below.
    S->swap = LoadByte(S) != 1;
    CheckSize(S, 4, "int");
    CheckSize(S, 4, "lua50_size_t");
    CheckSize(S, 4, "lua50_Instruction");
    CheckSize(S, SIZE_OP, "OP");
    CheckSize(S, SIZE_A, "A");
    CheckSize(S, SIZE_B, "B");
    CheckSize(S, SIZE_C, "C");
    CheckSize(S, 8, "number");
    double x = LoadDouble(S);
    float narrowed = static_cast<float>(x);
    // The range test comes first because casting an out-of-range float to an integer is undefined;
    // NaN fails it too. Floats of this size are 2 apart, so 31415926.5 narrows to 31415926 and
    // passes.
    if (!(narrowed > -2147483648.0f && narrowed < 2147483648.0f) || static_cast<long>(narrowed) != 31415926L)
        Fail(S, "unknown number format in %s");
}

}  // namespace

Proto* UndumpBuffer(lua50_State* L, const uint8_t* data, size_t size, const char* chunkname) {
    // Messages drop the leading mark, so "@a.lua" shows as "a.lua", but the source string keeps
    // it. A name starting with 0x1B is itself binary data and is not printed.
    const char* name = chunkname;
    if (*chunkname == '@' || *chunkname == '=') name = chunkname + 1;
    else if (*chunkname == 0x1B) name = "binary string";
    LoadState S = {L, data, size, false, name};
    LoadHeader(&S);
    Proto* f = LoadFunction(&S, NewString(L, chunkname), 0);
    // The main function has no enclosing function to take upvalues from.
    if (f->nups != 0) Fail(&S, "bad code in %s");
    return f;
}

}  // namespace Lua50
