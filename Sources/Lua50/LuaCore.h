#pragma once
// Internal object model of the runtime: values, collected objects, threads and the
// shared global state, plus the functions the runtime's modules offer each other.

#include <atomic>
#include <csetjmp>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "Lua50/Opcodes.h"
#include "Lua50/lua50.h"

namespace Lua50 {

using Number = float;

// Internal type tags beyond the public ones.
constexpr int TPROTO = LUA50_TTHREAD + 1;
constexpr int TUPVAL = LUA50_TTHREAD + 2;

struct GCObject {
    GCObject* next;
    uint8_t tt;
    uint8_t marked;
};

union Value {
    GCObject* gc;
    void* p;
    Number n;
    int b;
};

struct TValue {
    Value value;
    int tt;
};
using StkId = TValue*;

struct TString : GCObject {
    uint8_t reserved;  // 1 for strings that must never be collected (event names)
    // The language's own hash: places the string in tables, so pairs order is 5.0's. Worked out
    // when the string first meets a table (TableHash), 0 until then: most strings never do.
    uint32_t hash;
    uint32_t len;      // at most 2^31 (NewLString refuses longer)
    uint32_t keyed;    // the state's keyed hash: places the string in the string table
};
inline char* GetStr(TString* s) { return reinterpret_cast<char*>(s + 1); }
inline const char* GetStr(const TString* s) { return reinterpret_cast<const char*>(s + 1); }

struct Table;

// The user's block follows the header and shares the alignment of the allocator's blocks, 8
// bytes at least (the player's script memory gives no more): enough for every scalar a host
// keeps there (pointers, doubles, 64-bit integers). Asking for more here would only make the
// header misaligned under such an allocator.
struct Udata : GCObject {
    Table* metatable;
    size_t len;
};
static_assert(sizeof(Udata) % alignof(double) == 0 && alignof(Udata) <= 8);
inline void* UdataBlock(Udata* u) { return reinterpret_cast<char*>(u) + sizeof(Udata); }

struct LocVar {
    TString* varname;
    int startpc;
    int endpc;
};

struct Proto : GCObject {
    TValue* k;
    Instruction* code;
    Proto** p;
    int* lineinfo;
    LocVar* locvars;
    TString** upvalues;
    TString* source;
    int sizeupvalues;
    int sizek;
    int sizecode;
    int sizelineinfo;
    int sizep;
    int sizelocvars;
    int lineDefined;
    GCObject* gclist;
    uint8_t nups;
    uint8_t numparams;
    uint8_t is_vararg;
    uint8_t maxstacksize;
};

struct UpVal : GCObject {
    TValue* v;  // points at the stack slot while open, at `value` once closed
    TValue value;
};

struct Closure : GCObject {
    uint8_t isC;
    uint8_t nupvalues;
    GCObject* gclist;
};

struct CClosure : Closure {
    lua50_CFunction f;
    TValue upvalue[1];
};

struct LClosure : Closure {
    Table* env;
    Proto* p;
    UpVal* upvals[1];
};

struct Node {
    TValue key;
    TValue val;
    Node* next;
};

struct Table : GCObject {
    uint8_t flags;  // bit set = metamethod known to be absent
    uint8_t lsizenode;
    Table* metatable;
    TValue* array;
    Node* node;
    Node* firstfree;
    GCObject* gclist;
    int sizearray;
    // Reciprocal of the odd modulus of number and pointer keys, so that finding their main
    // position multiplies instead of dividing (same slot as the division).
    uint64_t modulusReciprocal;
};

// Metamethod events, in the core's order.
enum TMS {
    TM_INDEX, TM_NEWINDEX, TM_GC, TM_MODE, TM_EQ,  // fast-access events
    TM_ADD, TM_SUB, TM_MUL, TM_DIV, TM_POW, TM_UNM, TM_LT, TM_LE, TM_CONCAT, TM_CALL,
    TM_N
};

struct CallInfo {
    StkId func;
    StkId base;
    StkId top;
    const Instruction* savedpc;
    int nresults;
    int tailcalls;
    bool fresh;  // entered from C: its RETURN leaves the interpreter loop
};

struct LongJump {
    LongJump* previous;
    jmp_buf b;
    volatile int status;
};

struct StringTable {
    GCObject** hash;
    uint32_t nuse;
    int size;
    uint64_t key[2];  // drawn from the system's random source when the state opens
};

struct GlobalState {
    StringTable strt;
    TValue registry;
    lua50_State* mainthread;
    GCObject* rootgc;
    GCObject* rootudata;  // newest first
    GCObject* tmudata;    // userdata waiting for their finalizer, newest first
    char* buffer;
    size_t buffsize;
    size_t GCthreshold;
    size_t nblocks;           // the bytes the state's blocks hold (HeldBytes), not those asked for
    lua50_BlockSize blockSize;  // the allocator's rule for HeldBytes, taken at lua50_open (null: the size)
    lua50_CFunction panic;
    TValue nilobject;
    Node dummynode;  // the hash part of every table without one; never written
    TString* tmname[TM_N];
    size_t memoryLimit;       // 0: none
    size_t roomCollectAt;     // MakeRoom collects for an allocation it may not refuse from this use on
    bool unbudgeted;          // while set, allocations are not held to the limit
    TString* abortMessage;    // the message of the last lua50_abort, never collected
    bool finalizedAll;        // lua50_finalizeall ran: the close runs no finalizer of its own
    // The hook that lua50_sethookall spreads to every thread, and the thread running now.
    std::atomic<lua50_Hook> sharedHook;
    std::atomic<int> sharedMask;
    std::atomic<int> sharedCount;
    std::atomic<lua50_State*> running;
    // What loadfile, dofile and require read through, when the host set it (lua50_setfilereader).
    lua50_FileReader fileReader;
    void* fileReaderData;
    const char* fileReaderPath;
#ifdef LUA50_STRESS_MODES
    // Test builds only, set from CORVANE_LUA_STRESS at lua50_open: "gc" collects (finalizers
    // included) at every point that may collect, "stack" moves the stack at every stack check,
    // so that a pointer kept across either is always stale.
    bool stressGc;
    bool stressStack;
#endif
};

}  // namespace Lua50

struct lua50_State : Lua50::GCObject {
    Lua50::StkId top;
    Lua50::StkId base;
    Lua50::GlobalState* l_G;
    Lua50::CallInfo* ci;
    Lua50::StkId stack_last;
    Lua50::StkId stack;
    int stacksize;
    Lua50::CallInfo* end_ci;
    Lua50::CallInfo* base_ci;
    int size_ci;
    int nCcalls;
    int baseCcalls;  // nCcalls when the current resume began: yield needs nCcalls == baseCcalls
    uint8_t status;  // 0 or LUA50_YIELD
    uint8_t hookmask;
    uint8_t allowhook;
    uint8_t sharedhook;  // the hook came from lua50_sethookall
    int basehookcount;
    int hookcount;
    lua50_Hook hook;
    Lua50::TValue gt;  // table of globals
    Lua50::GCObject* openupval;
    Lua50::GCObject* gclist;
    Lua50::LongJump* errorJmp;
    ptrdiff_t errfunc;
};

namespace Lua50 {

constexpr int YIELD_STATUS = LUA50_ERRERR + 1;
// The thread status while a host function that got LUA50_ERRABORT from a nested protected
// call is on its way back to the script, where the abort goes on.
constexpr int ABORT_PENDING = LUA50_ERRABORT + 1;
constexpr int EXTRA_STACK = 5;
constexpr int BASIC_STACK_SIZE = 2 * LUA50_MINSTACK;
constexpr int BASIC_CI_SIZE = 8;
constexpr int MAXCALLS = 4096;
constexpr int MAXCCALLS = 200;
constexpr int MAXCSTACK = 2048;
constexpr int MAXTAGLOOP = 100;
constexpr int MAXBITS = 24;
constexpr int IDSIZE = LUA50_IDSIZE;

// ---- value helpers ----
inline bool IsNil(const TValue* o) { return o->tt == LUA50_TNIL; }
inline bool IsNumber(const TValue* o) { return o->tt == LUA50_TNUMBER; }
inline bool IsString(const TValue* o) { return o->tt == LUA50_TSTRING; }
inline bool IsTable(const TValue* o) { return o->tt == LUA50_TTABLE; }
inline bool IsFunction(const TValue* o) { return o->tt == LUA50_TFUNCTION; }
inline bool IsBoolean(const TValue* o) { return o->tt == LUA50_TBOOLEAN; }
inline bool IsFalse(const TValue* o) { return o->tt == LUA50_TNIL || (o->tt == LUA50_TBOOLEAN && o->value.b == 0); }
inline bool IsCollectable(const TValue* o) { return o->tt >= LUA50_TSTRING; }

inline Number NValue(const TValue* o) { return o->value.n; }
inline TString* SValue(const TValue* o) { return static_cast<TString*>(o->value.gc); }
inline Table* HValue(const TValue* o) { return static_cast<Table*>(o->value.gc); }
inline Closure* ClValue(const TValue* o) { return static_cast<Closure*>(o->value.gc); }
inline Udata* UValue(const TValue* o) { return static_cast<Udata*>(o->value.gc); }
inline lua50_State* ThValue(const TValue* o) { return static_cast<lua50_State*>(o->value.gc); }

inline void SetNil(TValue* o) { o->tt = LUA50_TNIL; }
// A number is stored as its 4 bytes alone, and copied the same way: the processor forwards
// a store only to a load no wider than it, and arithmetic results are often copied at once.
inline void SetNumber(TValue* o, Number n) {
    o->value.n = n;
    o->tt = LUA50_TNUMBER;
}
inline void SetBoolean(TValue* o, int b) {
    Value v;
    v.gc = nullptr;
    v.b = b;
    o->value = v;
    o->tt = LUA50_TBOOLEAN;
}
inline void SetLightUd(TValue* o, void* p) { o->value.p = p; o->tt = LUA50_TLIGHTUSERDATA; }
inline void SetGc(TValue* o, GCObject* g, int tt) { o->value.gc = g; o->tt = tt; }
inline void SetString(TValue* o, TString* s) { SetGc(o, s, LUA50_TSTRING); }
inline void SetTable(TValue* o, Table* t) { SetGc(o, t, LUA50_TTABLE); }
inline void SetClosure(TValue* o, Closure* c) { SetGc(o, c, LUA50_TFUNCTION); }
inline void SetUdata(TValue* o, Udata* u) { SetGc(o, u, LUA50_TUSERDATA); }
inline void SetThread(TValue* o, lua50_State* t) { SetGc(o, t, LUA50_TTHREAD); }
inline void SetObj(TValue* to, const TValue* from) {
    int tt = from->tt;
    if (tt == LUA50_TNUMBER) to->value.n = from->value.n;
    else to->value = from->value;
    to->tt = tt;
}

inline GlobalState* G(lua50_State* L) { return L->l_G; }
inline Table* Globals(lua50_State* L) { return HValue(&L->gt); }
inline Table* Registry(lua50_State* L) { return HValue(&G(L)->registry); }

inline Closure* CurrFunc(const CallInfo* ci) { return ClValue(ci->func); }
inline bool IsLuaFrame(const CallInfo* ci) { return IsFunction(ci->func) && !ClValue(ci->func)->isC; }
inline LClosure* LuaFunc(const CallInfo* ci) { return static_cast<LClosure*>(ClValue(ci->func)); }

// Float to int conversions that never overflow.
inline bool NumberToInt(Number n, int* out) {
    if (!(n >= -2147483648.0f && n < 2147483648.0f)) return false;
    int i = static_cast<int>(n);
    *out = i;
    return static_cast<Number>(i) == n;
}
inline int NumberToIntClamped(Number n) {
    if (n != n) return 0;
    if (n >= 2147483648.0f) return 2147483647;
    if (n <= -2147483648.0f) return -2147483647 - 1;
    return static_cast<int>(n);
}
inline long NumberToLongClamped(Number n) {
    if (n != n) return 0;
    if (n >= 9.2e18f) return 9200000000000000000L;
    if (n <= -9.2e18f) return -9200000000000000000L;
    return static_cast<long>(n);
}

// ---- memory (LuaMemory.cpp) ----
void* Realloc(lua50_State* L, void* block, size_t oldsize, size_t size);
void FreeBlock(lua50_State* L, void* block, size_t size);
void* RawAllocate(size_t size);
lua50_BlockSize InstalledBlockSize();
// What a block of `size` bytes holds with the allocator the state was opened with.
inline size_t HeldBytes(const GlobalState* g, size_t size) { return g->blockSize ? g->blockSize(size) : size; }
void RawFree(void* block, size_t size);
template <typename T>
T* NewVector(lua50_State* L, int n) {
    return static_cast<T*>(Realloc(L, nullptr, 0, sizeof(T) * static_cast<size_t>(n)));
}
template <typename T>
void ReallocVector(lua50_State* L, T*& v, int oldn, int n) {
    v = static_cast<T*>(Realloc(L, v, sizeof(T) * static_cast<size_t>(oldn), sizeof(T) * static_cast<size_t>(n)));
}
template <typename T>
void FreeVector(lua50_State* L, T* v, int n) {
    FreeBlock(L, v, sizeof(T) * static_cast<size_t>(n));
}
char* OpenBuffer(lua50_State* L, size_t n);

// ---- objects, numbers and text (LuaObject.cpp) ----
extern const char* const kTypeNames[];
inline const char* TypeName(int t) { return t == LUA50_TNONE ? "no value" : kTypeNames[t]; }
bool StrToNumber(const char* s, Number* result);
int NumberToText(Number n, char* buffer);  // buffer of at least 32 bytes
bool RawEqualObj(const TValue* a, const TValue* b);
const char* PushFString(lua50_State* L, const char* fmt, ...);
const char* PushVFString(lua50_State* L, const char* fmt, va_list argp);
void ChunkId(char* out, const char* source, size_t bufflen);
int CeilLog2(unsigned int x);

// ---- strings (LuaString.cpp) ----
TString* NewLString(lua50_State* L, const char* str, size_t l);
inline TString* NewString(lua50_State* L, const char* s) { return NewLString(L, s, strlen(s)); }
void ResizeStringTable(lua50_State* L, int newsize);
Udata* NewUdata(lua50_State* L, size_t s);
uint32_t StringHash(const char* str, size_t l);
// The string table's hash of every byte of a string under a 128-bit key (SipHash-1-3): without
// the key, strings that share a bucket cannot be chosen.
uint32_t KeyedStringHash(const uint64_t key[2], const char* str, size_t l);
// The longest chain of the string table's buckets.
size_t LongestStringChain(lua50_State* L);

// ---- tables (LuaTable.cpp) ----
Table* NewTable(lua50_State* L, int narray, int lnhash);
void FreeTable(lua50_State* L, Table* t);
const TValue* TableGet(Table* t, const TValue* key);
// The hash part's slot for an integer key outside the array part, or null.
const TValue* TableGetNumHashed(Table* t, int key);
inline const TValue* TableGetNum(Table* t, int key) {
    if (static_cast<unsigned>(key) - 1u < static_cast<unsigned>(t->sizearray)) return &t->array[key - 1];
    return TableGetNumHashed(t, key);
}
// A string's place in tables. A string whose hash is 0 has it worked out again at each use: the
// sampled hash reads a few dozen bytes at most.
[[gnu::cold]] uint32_t FillTableHash(TString* s);
inline uint32_t TableHash(TString* s) {
    const uint32_t h = s->hash;
    return __builtin_expect(h == 0, 0) ? FillTableHash(s) : h;
}
inline const TValue* TableGetStr(Table* t, TString* key) {
    for (Node* n = &t->node[TableHash(key) & static_cast<uint32_t>((1 << t->lsizenode) - 1)]; n != nullptr; n = n->next) {
        if (n->key.tt == LUA50_TSTRING && n->key.value.gc == key) return &n->val;
    }
    return nullptr;
}
// TableGetStr for the interpreter's in-line lookups, whose null result sends them to the full
// path: without the test of the hash. A string in any table has its hash worked out (inserting
// it did), so one whose hash is still 0 is in no table and the lookup under 0 misses, as it must.
inline const TValue* TableGetStrInLine(Table* t, TString* key) {
    for (Node* n = &t->node[key->hash & static_cast<uint32_t>((1 << t->lsizenode) - 1)]; n != nullptr; n = n->next) {
        if (n->key.tt == LUA50_TSTRING && n->key.value.gc == key) return &n->val;
    }
    return nullptr;
}
// The array-part slot of a number key, or null when the key has none.
inline const TValue* TableArraySlot(Table* t, Number n) {
    if (!(n >= 1.0f && n <= static_cast<Number>(t->sizearray))) return nullptr;
    int k = static_cast<int>(n);
    return static_cast<Number>(k) == n ? &t->array[k - 1] : nullptr;
}
// TableGet with the interpreter's common keys (strings, array indices) looked up in line. Null
// may also mean "not found in line": the caller then takes its full path.
inline const TValue* TableGetFast(Table* t, const TValue* key) {
    if (key->tt == LUA50_TSTRING) return TableGetStrInLine(t, static_cast<TString*>(key->value.gc));
    if (key->tt == LUA50_TNUMBER) {
        const TValue* slot = TableArraySlot(t, key->value.n);
        if (slot != nullptr) return slot;
    }
    return TableGet(t, key);
}
TValue* TableSet(lua50_State* L, Table* t, const TValue* key);
TValue* TableSetNum(lua50_State* L, Table* t, int key);
int TableNext(lua50_State* L, Table* t, StkId key);
Node* MainPosition(const Table* t, const TValue* key);
inline int SizeNode(const Table* t) { return 1 << t->lsizenode; }

// ---- functions and upvalues (LuaFunction.cpp) ----
Proto* NewProto(lua50_State* L);
void FreeProto(lua50_State* L, Proto* f);
Closure* NewCClosure(lua50_State* L, int nelems);
Closure* NewLClosure(lua50_State* L, int nelems, Table* env);
void FreeClosure(lua50_State* L, Closure* c);
UpVal* FindUpval(lua50_State* L, StkId level);
void CloseUpvals(lua50_State* L, StkId level);
const char* GetLocalName(const Proto* f, int localNumber, int pc);

// ---- metamethods (LuaTagMethods.cpp) ----
void InitTagMethods(lua50_State* L);
const TValue* GetTMByObj(lua50_State* L, const TValue* o, TMS event);
const TValue* GetTMFromTable(Table* events, TMS event, TString* ename);
inline const TValue* FastTM(lua50_State* L, Table* et, TMS e) {
    if (et == nullptr || (et->flags & (1u << e))) return nullptr;
    return GetTMFromTable(et, e, G(L)->tmname[e]);
}

// ---- collector (LuaGc.cpp) ----
void CollectGarbage(lua50_State* L);
// A collection while the state's buffer holds text still to be read (a chunk being compiled): the
// buffer keeps its size, and finalizers wait for the next collection, since one could load a
// chunk of its own into that buffer. Runs no script code, so it raises no error.
void CollectGarbageKeepingBuffer(lua50_State* L);
void CallGcTM(lua50_State* L);
void FreeAll(lua50_State* L);
void LinkObject(lua50_State* L, GCObject* o, uint8_t tt);
inline void CheckGc(lua50_State* L) {
#ifdef LUA50_STRESS_MODES
    if (G(L)->stressGc) {
        CollectGarbage(L);
        return;
    }
#endif
    if (G(L)->nblocks >= G(L)->GCthreshold) CollectGarbage(L);
}
// Whether an allocation made now is refused past the memory limit: only one that can fail as a
// catchable error is, one inside a protected call while the state is budgeted.
inline bool HeldToLimit(lua50_State* L) { return !G(L)->unbudgeted && L->errorJmp != nullptr; }
// Before `size` bytes are asked for at a point where a collection is safe: collects first when
// they would not fit the state's memory limit, so that garbage does not make them fail. An
// allocation that would be refused always gets its collection; one that is not (the host's own,
// outside every protected call) gets it only once the heap has grown by a step since the last
// collection that freed less than a step (`roomCollectAt`, set by `CollectGarbage`): a heap full
// of live objects at its limit would otherwise pay a full collection for every such allocation.
// Returns whether it collected: finalizers then ran, and pointers into the stack or to objects
// taken before are stale.
inline bool MakeRoom(lua50_State* L, size_t size) {
    GlobalState* g = G(L);
#ifdef LUA50_STRESS_MODES
    if (g->stressGc) {
        CollectGarbage(L);
        return true;
    }
#endif
    if (__builtin_expect(g->memoryLimit != 0, 0) && g->nblocks + size > g->memoryLimit &&
        (g->nblocks >= g->roomCollectAt || HeldToLimit(L))) {
        CollectGarbage(L);
        return true;
    }
    return false;
}

// ---- calls, stack and errors (LuaDo.cpp) ----
using ProtectedFunction = void (*)(lua50_State* L, void* ud);
[[noreturn]] void Throw(lua50_State* L, int errcode);
int RawRunProtected(lua50_State* L, ProtectedFunction f, void* ud);
int ProtectedCall(lua50_State* L, ProtectedFunction func, void* u, ptrdiff_t oldtop, ptrdiff_t ef);
void SetErrorObj(lua50_State* L, int errcode, StkId oldtop);
void ReallocStack(lua50_State* L, int newsize);
void GrowStack(lua50_State* L, int n);
void ReallocCI(lua50_State* L, int newsize);
#ifdef LUA50_STRESS_MODES
void MoveStack(lua50_State* L);
#endif
inline void CheckStack(lua50_State* L, int n) {
    if (L->stack_last - L->top <= n) GrowStack(L, n);
#ifdef LUA50_STRESS_MODES
    else if (G(L)->stressStack) MoveStack(L);
#endif
}
inline ptrdiff_t SaveStack(lua50_State* L, StkId p) { return reinterpret_cast<char*>(p) - reinterpret_cast<char*>(L->stack); }
inline StkId RestoreStack(lua50_State* L, ptrdiff_t n) { return reinterpret_cast<TValue*>(reinterpret_cast<char*>(L->stack) + n); }
inline void IncrTop(lua50_State* L) {
    CheckStack(L, 1);
    L->top++;
}
// Starts a call of the function at `func`. Returns true when a Lua frame was pushed (the
// interpreter must run it); false when a C function ran and its results are in place.
bool PreCall(lua50_State* L, StkId func, int nresults);
void PosCall(lua50_State* L, StkId firstResult);
StkId ResolveCallable(lua50_State* L, StkId func);  // applies `__call` to a non-function
void Call(lua50_State* L, StkId func, int nResults);
void CallHook(lua50_State* L, int event, int line);
void HookCall(lua50_State* L);
void HookReturn(lua50_State* L);
int Protected(lua50_State* L, ProtectedFunction f, void* ud);
// Raises the state's abort message again (a status of ABORT_PENDING was found).
[[noreturn]] void RaisePendingAbort(lua50_State* L);
// Gives a thread that is about to run the hook that lua50_sethookall spread, or takes it off.
void SyncSharedHook(lua50_State* L);

// ---- interpreter (LuaVm.cpp) ----
void Execute(lua50_State* L);
const TValue* ToNumber(const TValue* obj, TValue* n);
bool ToString(lua50_State* L, StkId obj);
bool LessThan(lua50_State* L, const TValue* l, const TValue* r);
bool EqualObj(lua50_State* L, const TValue* t1, const TValue* t2);
void GetTable(lua50_State* L, const TValue* t, const TValue* key, StkId val);
void SetTableValue(lua50_State* L, const TValue* t, const TValue* key, const TValue* val);
void Concat(lua50_State* L, int total, int last);
void Arith(lua50_State* L, StkId ra, const TValue* rb, const TValue* rc, TMS op);

// ---- debug support and errors (LuaDebug.cpp) ----
[[noreturn]] void RunError(lua50_State* L, const char* fmt, ...);
[[noreturn]] void ErrorMsg(lua50_State* L);
[[noreturn]] void TypeError(lua50_State* L, const TValue* o, const char* opname);
[[noreturn]] void ConcatError(lua50_State* L, StkId p1, StkId p2);
[[noreturn]] void ArithError(lua50_State* L, const TValue* p1, const TValue* p2);
[[noreturn]] void OrderError(lua50_State* L, const TValue* p1, const TValue* p2);
int CurrentLine(CallInfo* ci);
int CurrentPc(CallInfo* ci);
bool CheckCode(const Proto* pt);
void FormatRuntimeError(char* out, size_t outSize, const char* source, int line, const char* message);

// ---- chunks (LuaUndump.cpp, LuaDump.cpp, LuaLoad.cpp) ----
struct ZIO {
    size_t n;
    const char* p;
    lua50_Chunkreader reader;
    void* data;
    lua50_State* L;
};
int ZFill(ZIO* z);
inline int ZGetc(ZIO* z) { return (z->n-- > 0) ? static_cast<unsigned char>(*z->p++) : ZFill(z); }
Proto* UndumpBuffer(lua50_State* L, const uint8_t* data, size_t size, const char* chunkname);
void Dump(lua50_State* L, const Proto* f, lua50_Chunkwriter w, void* data);
int LoadChunk(lua50_State* L, ZIO* z, const char* chunkname);

// ---- C API helpers (LuaApi.cpp) ----
// lua50_tostring and lua50_strlen in one look-up (the auxiliary library's string checks).
const char* ToLString(lua50_State* L, int idx, size_t* len);

// ---- threads (LuaState.cpp, LuaApi.cpp) ----
int Resume(lua50_State* L, lua50_State* from, int nargs);
lua50_State* NewThread(lua50_State* L);
void FreeThread(lua50_State* L, lua50_State* L1);

}  // namespace Lua50
