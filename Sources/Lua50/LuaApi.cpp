// The core C API.

#include "Lua50/LuaCore.h"

using namespace Lua50;

namespace {

// Address of a pseudo-index other than the registry (globals, C upvalues), or null.
TValue* PseudoIndexAddr(lua50_State* L, int idx) {
    if (idx == LUA50_GLOBALSINDEX) return &L->gt;
    if (!IsFunction(L->ci->func)) return nullptr;
    Closure* func = CurrFunc(L->ci);
    // The upvalues lie just below the globals index: LUA50_GLOBALSINDEX - 2 gives n = 2, which is
    // upvalue[1].
    int n = LUA50_GLOBALSINDEX - idx;
    if (!func->isC || n > func->nupvalues) return nullptr;
    return &static_cast<CClosure*>(func)->upvalue[n - 1];
}

// Address of an acceptable index, or null when it names no value. Stack slots and the
// registry are what hosts use on every call, so they stay inline.
inline TValue* IndexAddr(lua50_State* L, int idx) {
    // Positive indices count up from base, negative ones down from top. With 3 values on the
    // stack, 1 and -3 name the same slot, while 4 and -4 give null.
    if (idx > 0) {
        StkId o = L->base + (idx - 1);
        return o >= L->top ? nullptr : o;
    }
    if (idx > LUA50_REGISTRYINDEX) {
        if (-idx > L->top - L->base) return nullptr;
        return L->top + idx;
    }
    if (idx == LUA50_REGISTRYINDEX) return &G(L)->registry;
    return PseudoIndexAddr(L, idx);
}

// Address of a valid index; invalid ones read as nil.
inline TValue* ValueAt(lua50_State* L, int idx) {
    TValue* o = IndexAddr(L, idx);
    return o ? o : &G(L)->nilobject;
}

// Does not test for room: a caller that pushes many values must ask lua50_checkstack first.
void ApiIncrTop(lua50_State* L) { L->top++; }

}  // namespace

lua50_CFunction lua50_atpanic(lua50_State* L, lua50_CFunction panicf) {
    lua50_CFunction old = G(L)->panic;
    G(L)->panic = panicf;
    return old;
}

lua50_State* lua50_newthread(lua50_State* L) {
    // Collects before the thread exists. Until SetThread puts it on the stack nothing refers to
    // it, and a collection in between could free it.
    CheckGc(L);
    lua50_State* L1 = NewThread(L);
    SetThread(L->top, L1);
    ApiIncrTop(L);
    return L1;
}

int lua50_gettop(lua50_State* L) { return static_cast<int>(L->top - L->base); }

void lua50_settop(lua50_State* L, int idx) {
    // Growing fills the new slots with nil. A negative index counts from the top: -1 changes
    // nothing and -3 pops two values.
    if (idx >= 0) {
        while (L->top < L->base + idx) SetNil(L->top++);
        L->top = L->base + idx;
    } else {
        L->top += idx + 1;
    }
}

void lua50_remove(lua50_State* L, int idx) {
    // The values above the slot move down by one: removing index 1 from a, b, c leaves b, c.
    StkId p = ValueAt(L, idx);
    while (++p < L->top) SetObj(p - 1, p);
    L->top--;
}

void lua50_insert(lua50_State* L, int idx) {
    StkId p = ValueAt(L, idx);
    // Works from the top down so that no value is overwritten before it is copied, and uses the
    // slot at top as scratch space. Inserting at index 1 turns a, b, c into c, a, b.
    for (StkId q = L->top; q > p; q--) SetObj(q, q - 1);
    SetObj(p, L->top);
}

void lua50_replace(lua50_State* L, int idx) {
    TValue* o = IndexAddr(L, idx);
    // With no slot to write to, the value is still popped, so the stack height after the call does
    // not depend on the index.
    if (o == nullptr) {
        L->top--;
        return;
    }
    // The globals must stay a table, so another value is dropped without being stored.
    if (idx == LUA50_GLOBALSINDEX && !IsTable(L->top - 1)) {
        L->top--;
        return;
    }
    SetObj(o, L->top - 1);
    L->top--;
}

void lua50_pushvalue(lua50_State* L, int idx) {
    SetObj(L->top, ValueAt(L, idx));
    ApiIncrTop(L);
}

int lua50_checkstack(lua50_State* L, int size) {
    // Too large a request is answered with 0 and leaves the stack as it was. On success the stack
    // may have moved, so stack pointers taken before the call are stale.
    if (size < 0 || (L->top - L->base + size) > MAXCSTACK) return 0;
    CheckStack(L, size);
    if (L->ci->top < L->top + size) L->ci->top = L->top + size;
    return 1;
}

void lua50_xmove(lua50_State* from, lua50_State* to, int n) {
    // The values are already in place. Going on would only pop them and push them again.
    if (from == to) return;
    CheckStack(to, n);
    from->top -= n;
    // Copies from the lowest slot up, so the values keep their order on the other stack.
    for (int i = 0; i < n; i++) SetObj(to->top++, from->top + i);
}

int lua50_type(lua50_State* L, int idx) {
    TValue* o = IndexAddr(L, idx);
    // LUA50_TNONE tells an index without a value from a slot that holds nil.
    return o == nullptr ? LUA50_TNONE : o->tt;
}

const char* lua50_typename(lua50_State*, int t) { return TypeName(t); }

int lua50_iscfunction(lua50_State* L, int idx) {
    TValue* o = IndexAddr(L, idx);
    return o != nullptr && IsFunction(o) && ClValue(o)->isC;
}

int lua50_isnumber(lua50_State* L, int idx) {
    TValue n;
    TValue* o = IndexAddr(L, idx);
    // A string that reads as a number counts too. The converted value goes into the scratch n, so
    // the stack slot keeps its string.
    return o != nullptr && ToNumber(o, &n) != nullptr;
}

int lua50_isstring(lua50_State* L, int idx) {
    int t = lua50_type(L, idx);
    // A number counts as a string because lua50_tostring can convert it.
    return t == LUA50_TSTRING || t == LUA50_TNUMBER;
}

int lua50_isuserdata(lua50_State* L, int idx) {
    TValue* o = IndexAddr(L, idx);
    return o != nullptr && (o->tt == LUA50_TUSERDATA || o->tt == LUA50_TLIGHTUSERDATA);
}

int lua50_rawequal(lua50_State* L, int index1, int index2) {
    TValue* o1 = IndexAddr(L, index1);
    TValue* o2 = IndexAddr(L, index2);
    // An index without a value equals nothing, not even another such index, although ValueAt would
    // read both as nil.
    return o1 != nullptr && o2 != nullptr && RawEqualObj(o1, o2);
}

int lua50_equal(lua50_State* L, int index1, int index2) {
    TValue* o1 = IndexAddr(L, index1);
    TValue* o2 = IndexAddr(L, index2);
    return o1 != nullptr && o2 != nullptr && EqualObj(L, o1, o2);
}

int lua50_lessthan(lua50_State* L, int index1, int index2) {
    TValue* o1 = IndexAddr(L, index1);
    TValue* o2 = IndexAddr(L, index2);
    return o1 != nullptr && o2 != nullptr && LessThan(L, o1, o2);
}

lua50_Number lua50_tonumber(lua50_State* L, int idx) {
    TValue n;
    TValue* o = IndexAddr(L, idx);
    const TValue* r = o ? ToNumber(o, &n) : nullptr;
    // 0 also stands for "not a number". Callers that must tell the two apart ask lua50_isnumber.
    return r ? NValue(r) : 0;
}

int lua50_toboolean(lua50_State* L, int idx) {
    TValue* o = IndexAddr(L, idx);
    // An index without a value counts as false, like nil.
    return o != nullptr && !IsFalse(o);
}

const char* lua50_tostring(lua50_State* L, int idx) {
    TValue* o = IndexAddr(L, idx);
    if (o == nullptr) return nullptr;
    if (IsString(o)) return GetStr(SValue(o));
    if (!IsNumber(o)) return nullptr;
    // Converts in the slot itself: the number there becomes a string. Do not use it on a key that
    // lua50_next is walking with, since the key would no longer be the one in the table.
    ToString(L, o);
    // The string stays in its slot; the slot itself may move when a finalizer grows the stack.
    TString* s = SValue(o);
    CheckGc(L);
    return GetStr(s);
}

namespace Lua50 {

// Like lua50_tostring, but also gives the length, which strings with embedded zeros need. When it
// returns null, *len is not written.
const char* ToLString(lua50_State* L, int idx, size_t* len) {
    TValue* o = IndexAddr(L, idx);
    if (o == nullptr) return nullptr;
    if (!IsString(o)) {
        if (!IsNumber(o)) return nullptr;
        ToString(L, o);
        TString* s = SValue(o);
        CheckGc(L);  // may move the stack: `o` is not read after it
        if (len != nullptr) *len = s->len;
        return GetStr(s);
    }
    if (len != nullptr) *len = SValue(o)->len;
    return GetStr(SValue(o));
}

}  // namespace Lua50

size_t lua50_strlen(lua50_State* L, int idx) {
    TValue* o = IndexAddr(L, idx);
    if (o == nullptr) return 0;
    if (IsString(o)) return SValue(o)->len;
    if (!IsNumber(o)) return 0;
    // A number is turned into its text in the slot, as in lua50_tostring, and the length is that
    // of the text: 10 gives 2.
    ToString(L, o);
    return SValue(o)->len;
}

lua50_CFunction lua50_tocfunction(lua50_State* L, int idx) {
    TValue* o = IndexAddr(L, idx);
    if (o == nullptr || !IsFunction(o) || !ClValue(o)->isC) return nullptr;
    return static_cast<CClosure*>(ClValue(o))->f;
}

void* lua50_touserdata(lua50_State* L, int idx) {
    TValue* o = IndexAddr(L, idx);
    if (o == nullptr) return nullptr;
    // A full userdata gives the address of its block, a light one the pointer it was pushed with.
    if (o->tt == LUA50_TUSERDATA) return UdataBlock(UValue(o));
    if (o->tt == LUA50_TLIGHTUSERDATA) return o->value.p;
    return nullptr;
}

lua50_State* lua50_tothread(lua50_State* L, int idx) {
    TValue* o = IndexAddr(L, idx);
    return (o == nullptr || o->tt != LUA50_TTHREAD) ? nullptr : ThValue(o);
}

const void* lua50_topointer(lua50_State* L, int idx) {
    TValue* o = IndexAddr(L, idx);
    if (o == nullptr) return nullptr;
    switch (o->tt) {
        case LUA50_TTABLE:
        case LUA50_TFUNCTION:
        case LUA50_TTHREAD: return o->value.gc;
        case LUA50_TUSERDATA:
        case LUA50_TLIGHTUSERDATA: return lua50_touserdata(L, idx);
        default: return nullptr;
    }
}

void lua50_pushnil(lua50_State* L) {
    SetNil(L->top);
    ApiIncrTop(L);
}

void lua50_pushnumber(lua50_State* L, lua50_Number n) {
    SetNumber(L->top, n);
    ApiIncrTop(L);
}

void lua50_pushlstring(lua50_State* L, const char* s, size_t len) {
    MakeRoom(L, len);
    SetString(L->top, NewLString(L, s, len));
    ApiIncrTop(L);
    CheckGc(L);  // after the copy: the collection's finalizers might drop what `s` points into
}

void lua50_pushstring(lua50_State* L, const char* s) {
    // A null pointer becomes nil. Otherwise strlen ends the text at the first zero, so text with
    // embedded zeros has to go through lua50_pushlstring.
    if (s == nullptr) lua50_pushnil(L);
    else lua50_pushlstring(L, s, strlen(s));
}

// Collects after the text is made: the arguments may point into strings a finalizer could drop.
const char* lua50_pushvfstring(lua50_State* L, const char* fmt, va_list argp) {
    const char* ret = PushVFString(L, fmt, argp);
    CheckGc(L);
    return ret;
}

const char* lua50_pushfstring(lua50_State* L, const char* fmt, ...) {
    va_list argp;
    va_start(argp, fmt);
    const char* ret = PushVFString(L, fmt, argp);
    va_end(argp);
    CheckGc(L);
    return ret;
}

void lua50_pushcclosure(lua50_State* L, lua50_CFunction fn, int n) {
    // The collection and the allocation both happen while the upvalues are still on the stack,
    // which keeps them reachable.
    CheckGc(L);
    CClosure* cl = static_cast<CClosure*>(NewCClosure(L, n));
    cl->f = fn;
    L->top -= n;
    for (int i = 0; i < n; i++) SetObj(&cl->upvalue[i], L->top + i);
    // The closure takes the slot of the first upvalue, already copied by now. With n = 2 the stack
    // ends one lower than before, with n = 0 one higher.
    SetClosure(L->top, cl);
    ApiIncrTop(L);
}

void lua50_pushboolean(lua50_State* L, int b) {
    // Any value other than 0 is stored as 1.
    SetBoolean(L->top, b != 0);
    ApiIncrTop(L);
}

void lua50_pushlightuserdata(lua50_State* L, void* p) {
    SetLightUd(L->top, p);
    ApiIncrTop(L);
}

void lua50_gettable(lua50_State* L, int idx) {
    StkId t = ValueAt(L, idx);
    // The key's slot receives the result, so the stack height stays the same.
    GetTable(L, t, L->top - 1, L->top - 1);
}

void lua50_rawget(lua50_State* L, int idx) {
    StkId t = ValueAt(L, idx);
    // A value that is not a table yields nil in the key's slot instead of an error.
    if (!IsTable(t)) {
        SetNil(L->top - 1);
        return;
    }
    const TValue* v = TableGet(HValue(t), L->top - 1);
    if (v) SetObj(L->top - 1, v);
    else SetNil(L->top - 1);
}

void lua50_rawgeti(lua50_State* L, int idx, int n) {
    StkId o = ValueAt(L, idx);
    const TValue* v = IsTable(o) ? TableGetNum(HValue(o), n) : nullptr;
    if (v) SetObj(L->top, v);
    else SetNil(L->top);
    ApiIncrTop(L);
}

// Pushes registry[refs][tableRef][registry[refs][keyRef]] in one call, without metamethods. Both
// references are looked up in the same table r. A missing entry, or a value that is no table where
// one is needed, ends the chain and pushes nil.
void lua50_getrefmember(lua50_State* L, int refs, int tableRef, int keyRef) {
    const TValue* r = TableGetNum(Registry(L), refs);
    const TValue* t = (r != nullptr && IsTable(r)) ? TableGetNum(HValue(r), tableRef) : nullptr;
    const TValue* key = (t != nullptr && IsTable(t)) ? TableGetNum(HValue(r), keyRef) : nullptr;
    const TValue* v = key != nullptr ? TableGet(HValue(t), key) : nullptr;
    if (v) SetObj(L->top, v);
    else SetNil(L->top);
    ApiIncrTop(L);
}

void lua50_newtable(lua50_State* L) {
    CheckGc(L);
    SetTable(L->top, NewTable(L, 0, 0));
    ApiIncrTop(L);
}

int lua50_getmetatable(lua50_State* L, int objindex) {
    TValue* obj = IndexAddr(L, objindex);
    Table* mt = nullptr;
    if (obj != nullptr) {
        if (IsTable(obj)) mt = HValue(obj)->metatable;
        else if (obj->tt == LUA50_TUSERDATA) mt = UValue(obj)->metatable;
    }
    // Without a metatable nothing is pushed, so the caller may pop only after a result of 1.
    if (mt == nullptr) return 0;
    SetTable(L->top, mt);
    ApiIncrTop(L);
    return 1;
}

void lua50_getfenv(lua50_State* L, int idx) {
    StkId o = ValueAt(L, idx);
    // Only a Lua function has an environment of its own. For a C function or another value the
    // thread's globals are pushed.
    if (IsFunction(o) && !ClValue(o)->isC) SetTable(L->top, static_cast<LClosure*>(ClValue(o))->env);
    else SetObj(L->top, &L->gt);
    ApiIncrTop(L);
}

void lua50_settable(lua50_State* L, int idx) {
    StkId t = ValueAt(L, idx);
    SetTableValue(L, t, L->top - 2, L->top - 1);
    // Popped after the store, so that the key and value stay on the stack while a metamethod may
    // run.
    L->top -= 2;
}

void lua50_rawset(lua50_State* L, int idx) {
    StkId t = ValueAt(L, idx);
    // Without a table there is nothing to store into, but the key and value are popped all the
    // same.
    if (IsTable(t)) SetObj(TableSet(L, HValue(t), L->top - 2), L->top - 1);
    L->top -= 2;
}

void lua50_rawseti(lua50_State* L, int idx, int n) {
    StkId o = ValueAt(L, idx);
    if (IsTable(o)) SetObj(TableSetNum(L, HValue(o), n), L->top - 1);
    L->top--;
}

int lua50_setmetatable(lua50_State* L, int objindex) {
    TValue* obj = ValueAt(L, objindex);
    TValue* mt = L->top - 1;
    Table* newmt = IsNil(mt) ? nullptr : (IsTable(mt) ? HValue(mt) : nullptr);
    int res = 1;
    // The new metatable must be a table or nil, where nil removes the old one. Anything else, or
    // an object that is neither a table nor a full userdata, gives 0. The value is popped in each
    // case.
    if (!IsNil(mt) && !IsTable(mt)) res = 0;
    else if (IsTable(obj)) HValue(obj)->metatable = newmt;
    else if (obj->tt == LUA50_TUSERDATA) UValue(obj)->metatable = newmt;
    else res = 0;
    L->top--;
    return res;
}

int lua50_setfenv(lua50_State* L, int idx) {
    StkId o = ValueAt(L, idx);
    // Popped after idx was resolved, since a negative index counts from the old top. The popped
    // value can still be read at L->top.
    L->top--;
    if (!IsTable(L->top) || !IsFunction(o) || ClValue(o)->isC) return 0;
    static_cast<LClosure*>(ClValue(o))->env = HValue(L->top);
    return 1;
}

void lua50_call(lua50_State* L, int nargs, int nresults) {
    // The function lies under its arguments: with nargs = 2 it is at top - 3.
    StkId func = L->top - (nargs + 1);
    Call(L, func, nresults);
}

namespace {

// Carries the arguments of Call through the single pointer that ProtectedCall hands to its body.
struct CallS {
    StkId func;
    int nresults;
};

void ProtectedCallBody(lua50_State* L, void* ud) {
    CallS* c = static_cast<CallS*>(ud);
    Call(L, c->func, c->nresults);
}

struct CCallS {
    lua50_CFunction func;
    void* ud;
};

void ProtectedCCallBody(lua50_State* L, void* ud) {
    CCallS* c = static_cast<CCallS*>(ud);
    // The closure is made in here, under protection, so that running out of memory becomes a
    // status from lua50_cpcall instead of an error thrown at the host.
    Closure* cl = NewCClosure(L, 0);
    static_cast<CClosure*>(cl)->f = c->func;
    SetClosure(L->top, cl);
    IncrTop(L);
    SetLightUd(L->top, c->ud);
    IncrTop(L);
    Call(L, L->top - 2, 0);
}

}  // namespace

int lua50_pcall(lua50_State* L, int nargs, int nresults, int errfunc) {
    ptrdiff_t func = 0;
    if (errfunc != 0) {
        TValue* o = IndexAddr(L, errfunc);
        // The handler is kept as an offset because the stack may move during the call. An index
        // that is not a slot of this stack leaves 0, which means no handler.
        if (o != nullptr && o >= L->stack && o < L->top) func = SaveStack(L, o);
    }
    CallS c = {L->top - (nargs + 1), nresults};
    // The function's own offset marks the height to return to after an error: the function and its
    // arguments are then gone.
    return ProtectedCall(L, ProtectedCallBody, &c, SaveStack(L, c.func), func);
}

int lua50_cpcall(lua50_State* L, lua50_CFunction func, void* ud) {
    CCallS c = {func, ud};
    return ProtectedCall(L, ProtectedCCallBody, &c, SaveStack(L, L->top), 0);
}

int lua50_load(lua50_State* L, lua50_Chunkreader reader, void* data, const char* chunkname) {
    if (chunkname == nullptr) chunkname = "?";
    // The stream starts with no bytes, so the first read asks the reader.
    ZIO z = {0, nullptr, reader, data, L};
    return LoadChunk(L, &z, chunkname);
}

int lua50_dump(lua50_State* L, lua50_Chunkwriter writer, void* data) {
    TValue* o = L->top - 1;
    // Refuses anything but a Lua function without upvalues on top of the stack. The function stays
    // there after the dump.
    if (L->top <= L->base || !IsFunction(o) || ClValue(o)->isC || ClValue(o)->nupvalues != 0) return 0;
    Dump(L, static_cast<LClosure*>(ClValue(o))->p, writer, data);
    // Says that there was a function to dump, not that the writer succeeded: the writer has to
    // keep track of its own failures.
    return 1;
}

// Thresholds and counts are kept in bytes and shown in units of 1024, rounded down: 2047 bytes
// give 1.
int lua50_getgcthreshold(lua50_State* L) { return static_cast<int>(G(L)->GCthreshold >> 10); }

int lua50_getgccount(lua50_State* L) { return static_cast<int>(G(L)->nblocks >> 10); }

// A threshold too large (a negative int reads as a huge unsigned one) means "never".
void lua50_setgcthreshold(lua50_State* L, int newthreshold) {
    unsigned int kb = static_cast<unsigned int>(newthreshold);
    // -1 reads as 0xFFFFFFFF and is cut to 0x7FFFFFFF, the largest value lua50_getgcthreshold can
    // give back as an int.
    if (kb > 0x7FFFFFFFu) kb = 0x7FFFFFFFu;
    G(L)->GCthreshold = static_cast<size_t>(kb) << 10;
    // A threshold already passed takes effect here, so setting 0 forces a collection.
    CheckGc(L);
}

const char* lua50_version() { return LUA50_VERSION; }

// ErrorMsg throws the value on top of the stack and does not come back, so there is no value to
// return.
int lua50_error(lua50_State* L) { ErrorMsg(L); }

int lua50_abort(lua50_State* L, const char* message) {
    GlobalState* g = G(L);
    // The message must be had even when the budget is spent: the abort cannot fail.
    g->unbudgeted = true;
    TString* text = NewString(L, message);
    g->unbudgeted = false;
    text->reserved = 1;
    // Kept in the state shared by the threads, because Resume puts the same message on the stack
    // of each coroutine the abort ends.
    g->abortMessage = text;
    // On a full stack the top value gives up its slot: growing the stack could itself fail.
    if (L->top >= L->stack_last) L->top--;
    SetString(L->top, text);
    L->top++;
    Throw(L, LUA50_ERRABORT);
}

void lua50_setmemorylimit(lua50_State* L, size_t bytes) { G(L)->memoryLimit = bytes; }

size_t lua50_getmemorylimit(lua50_State* L) { return G(L)->memoryLimit; }

void lua50_setfilereader(lua50_State* L, lua50_FileReader reader, void* ud, const char* path) {
    // Held in the global state, so the setting counts for its coroutines too, and a later call
    // replaces it.
    G(L)->fileReader = reader;
    G(L)->fileReaderData = ud;
    G(L)->fileReaderPath = path;
}

int lua50_next(lua50_State* L, int idx) {
    StkId t = ValueAt(L, idx);
    // Another kind of value acts like an empty table: the key is popped and the walk ends.
    if (!IsTable(t)) {
        L->top--;
        return 0;
    }
    // The key on top is replaced by the next one and its value goes above it. A walk starts with
    // nil as the key, and at the end the key is popped, which leaves the stack as it was before
    // the walk.
    int more = TableNext(L, HValue(t), L->top - 1);
    if (more) ApiIncrTop(L);
    else L->top--;
    return more;
}

void lua50_concat(lua50_State* L, int n) {
    if (n >= 2) {
        CheckGc(L);
        // Concat takes the index of the last operand, counted from base. With 5 values and n = 3
        // that is 4. The result replaces the first operand, and dropping 2 slots leaves it on top.
        // With n = 1 the value is left as it is.
        Concat(L, n, static_cast<int>(L->top - L->base) - 1);
        L->top -= (n - 1);
    } else if (n == 0) {
        SetString(L->top, NewLString(L, "", 0));
        ApiIncrTop(L);
    }
}

void* lua50_newuserdata(lua50_State* L, size_t size) {
    // Collects first, while the new block does not exist yet. The block belongs to the collector,
    // so its address is good only as long as the userdata stays reachable.
    CheckGc(L);
    Udata* u = NewUdata(L, size);
    SetUdata(L->top, u);
    ApiIncrTop(L);
    return UdataBlock(u);
}

int lua50_pushupvalues(lua50_State* L) {
    // The running function must be a C function, since its upvalues are read as those of a
    // CClosure.
    Closure* func = CurrFunc(L->ci);
    int n = func->nupvalues;
    // Asks for LUA50_MINSTACK slots beyond the upvalues, so the function still has its usual room
    // to push.
    CheckStack(L, n + LUA50_MINSTACK);
    for (int i = 0; i < n; i++) {
        SetObj(L->top, &static_cast<CClosure*>(func)->upvalue[i]);
        L->top++;
    }
    return n;
}

namespace {

const char* AuxUpvalue(lua50_State* L, int funcindex, int n, TValue** val) {
    StkId fi = ValueAt(L, funcindex);
    if (!IsFunction(fi)) return nullptr;
    Closure* f = ClValue(fi);
    if (n < 1 || n > f->nupvalues) return nullptr;
    if (f->isC) {
        *val = &static_cast<CClosure*>(f)->upvalue[n - 1];
        // Upvalues of C functions have no names. The empty string still differs from null, which
        // means that there is no such upvalue.
        return "";
    }
    LClosure* l = static_cast<LClosure*>(f);
    Proto* p = l->p;
    // A function may be without names for its upvalues. The upvalue is then not found, although
    // the closure holds it.
    if (n > p->sizeupvalues) return nullptr;
    *val = l->upvals[n - 1]->v;
    return GetStr(p->upvalues[n - 1]);
}

}  // namespace

const char* lua50_getupvalue(lua50_State* L, int funcindex, int n) {
    TValue* val = nullptr;
    const char* name = AuxUpvalue(L, funcindex, n, &val);
    // Nothing is pushed when there is no such upvalue.
    if (name) {
        SetObj(L->top, val);
        ApiIncrTop(L);
    }
    return name;
}

const char* lua50_setupvalue(lua50_State* L, int funcindex, int n) {
    TValue* val = nullptr;
    const char* name = AuxUpvalue(L, funcindex, n, &val);
    // The value is popped only on success. After a null result it is still on the stack for the
    // caller to remove.
    if (name) {
        L->top--;
        SetObj(val, L->top);
    }
    return name;
}

// ---- coroutines ----

namespace {

void ResumeBody(lua50_State* L, void* ud) {
    int nargs = *static_cast<int*>(ud);
    if (L->status != YIELD_STATUS) {
        StkId func = L->top - (nargs + 1);
        // A true result means that a frame has been set up for Execute to run. Otherwise the call
        // needs nothing more here.
        if (PreCall(L, func, LUA50_MULTRET)) {
            L->ci->fresh = true;
            Execute(L);
        }
        return;
    }
    // Finish the call of the yielding function: the resume arguments are its results.
    L->status = 0;
    CallInfo* ci = L->ci;
    // Read before PosCall, which leaves this frame.
    int wanted = ci->nresults;
    PosCall(L, L->top - nargs);
    // With a fixed number of results the caller's frame gets its full height back. With
    // LUA50_MULTRET the top has to stay, as it marks where the results end.
    if (wanted >= 0) L->top = L->ci->top;
    if (IsLuaFrame(L->ci)) Execute(L);
}

int ResumeError(lua50_State* L, const char* msg) {
    // Drops the arguments, so that the message is the only value the resumer finds.
    L->top = L->ci->base;
    SetString(L->top, NewString(L, msg));
    IncrTop(L);
    return LUA50_ERRRUN;
}

}  // namespace

namespace Lua50 {

// Resumes `L`; `from` is the resuming thread (null for the host), whose depth of nested
// C calls the coroutine continues so that resume chains cannot exhaust the C stack.
int Resume(lua50_State* L, lua50_State* from, int nargs) {
    if (L->status != YIELD_STATUS) {
        // Without a yield, a coroutine can start only from its base frame. In any other frame it
        // is already running or is itself resuming another one.
        if (L->ci != L->base_ci) return ResumeError(L, "cannot resume non-suspended coroutine");
        // A fresh coroutine holds its function under the arguments. A finished one has no function
        // left: with nargs = 1 and just that argument on the stack, top - 2 lies below base.
        if (L->top - (nargs + 1) < L->base) return ResumeError(L, "cannot resume dead coroutine");
    }
    int depth = from ? from->nCcalls + 1 : 0;
    if (depth >= MAXCCALLS) return ResumeError(L, "C stack overflow");
    // Both start equal. lua50_yield compares them later: nCcalls above baseCcalls means a C call
    // was entered inside this resume.
    L->nCcalls = L->baseCcalls = depth;
    GlobalState* g = G(L);
    g->running.store(L, std::memory_order_seq_cst);
    SyncSharedHook(L);
    int status = RawRunProtected(L, ResumeBody, &nargs);
    // RawRunProtected returns errors as a status, so the resumer, or the main thread for the host,
    // is put back as the running thread on every outcome.
    lua50_State* back = from != nullptr ? from : g->mainthread;
    g->running.store(back, std::memory_order_seq_cst);
    SyncSharedHook(back);
    if (status != 0 && (status == LUA50_ERRABORT || L->status == ABORT_PENDING)) {
        // Ended by an abort: the coroutine is dead, and the resumer goes on with the abort.
        status = LUA50_ERRABORT;
        if (L->top >= L->stack_last) L->top--;
        SetString(L->top, g->abortMessage);
        L->top++;
        // Marks the resumer, so that whatever error it ends with is again taken as an abort by its
        // own resumer. The abort thus passes up through the whole chain.
        if (from != nullptr) from->status = ABORT_PENDING;
    }
    if (status != 0) {
        L->ci = L->base_ci;
        L->base = L->ci->base;
        // Closures that outlive the coroutine keep their upvalues' values. This must come before
        // the error value is written over the slot at base.
        CloseUpvals(L, L->base);
        // Held outside the stack while the top is lowered. For the two statuses below the message
        // is made anew, for the others it is the value on top.
        TValue err;
        if (status == LUA50_ERRMEM) SetString(&err, NewString(L, "not enough memory"));
        else if (status == LUA50_ERRERR) SetString(&err, NewString(L, "error in error handling"));
        else err = *(L->top - 1);
        L->top = L->base;
        SetObj(L->top, &err);
        L->top++;
        L->status = 0;
    }
    L->nCcalls = L->baseCcalls = 0;
    return status;
}

}  // namespace Lua50

int lua50_resume(lua50_State* L, int nargs) { return Resume(L, nullptr, nargs); }

int lua50_yield(lua50_State* L, int nresults) {
    CallInfo* ci = L->ci;
    // A C function between the resume and the yield has its frame on the C stack, which is lost by
    // yielding, so the call could not be finished later.
    if (L->nCcalls > L->baseCcalls) RunError(L, "attempt to yield across metamethod/C-call boundary");
    // The yielding C function must have been called from a Lua function, because ResumeBody
    // continues by running that caller in Execute.
    if (ci - 1 == L->base_ci || !IsLuaFrame(ci - 1)) RunError(L, "cannot yield a C function");
    L->base = L->top - nresults;  // the yielded values are all the resumer sees
    L->status = YIELD_STATUS;
    // The C function must pass this on as its own return value. A negative count stands for a
    // yield, not for a number of results.
    return -1;
}
