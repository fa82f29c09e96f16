// The auxiliary library: argument checks, errors, references, buffers and loading.

#include <cerrno>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "Lua50/LuaCore.h"
#include "Lua50/lua50aux.h"

namespace {

// Supplies the helpers that C functions use above the core stack API: argument checks, registry
// metatables, array sizes, integer references, string buffers and chunk loading. Failed checks
// pass through lua50L_argerror, which names the function at fault, to lua50L_error, which adds the
// position and raises. References take their numbers from the array sizes, and both keep their
// bookkeeping in tables reached by raw access. Loaders leave one value on the stack, a function or
// a message, and return a status that the dofile family then acts on.
constexpr int FREELIST_REF = 1;
// Registry slot holding the table of array sizes; slots 1 and 2 are reserved, so the first
// reference handed out is 3.
constexpr int ARRAYSIZE_REF = 2;
constexpr int RESERVED_REFS = 2;

// Resolves a relative index before later pushes shift it: with 5 values on the stack, -1 becomes 5
// - 1 + 1 = 5. Indices at or below LUA50_REGISTRYINDEX are pseudo-indices and pass through
// unchanged.
int AbsIndex(lua50_State* L, int i) { return (i > 0 || i <= LUA50_REGISTRYINDEX) ? i : lua50_gettop(L) + i + 1; }

void TagError(lua50_State* L, int narg, int tag) { lua50L_typerror(L, narg, lua50_typename(L, tag)); }

}  // namespace

int lua50L_argerror(lua50_State* L, int narg, const char* extramsg) {
    lua50_Debug ar;
    if (!lua50_getstack(L, 0, &ar)) return lua50L_error(L, "bad argument #%d (%s)", narg, extramsg);
    lua50_getinfo(L, "n", &ar);
    // A name found among the globals points into a key that only the globals table holds, and
    // the position pushed first by lua50L_error may collect (a finalizer may drop that global):
    // the message takes its copy of the name before anything can collect.
    const char* message;
    // In a method call self is argument 1 but is not written between the parentheses, so the
    // number drops by one: argument 2 is reported as #1, and argument 1 becomes 0, a bad self. The
    // decrement runs for methods alone because && stops early.
    if (strcmp(ar.namewhat, "method") == 0 && --narg == 0) {
        message = lua50_pushfstring(L, "calling `%s' on bad self (%s)", ar.name, extramsg);
    } else {
        message = lua50_pushfstring(L, "bad argument #%d to `%s' (%s)", narg, ar.name ? ar.name : "?", extramsg);
    }
    // The message goes in as an argument, not as the format, so a percent sign inside it stays
    // plain text.
    return lua50L_error(L, "%s", message);
}

int lua50L_typerror(lua50_State* L, int narg, const char* tname) {
    const char* msg = lua50_pushfstring(L, "%s expected, got %s", tname, lua50_typename(L, lua50_type(L, narg)));
    return lua50L_argerror(L, narg, msg);
}

// Pushes one string on either path, empty when no line is known (as for a C function), so callers
// can concatenate a fixed number of values. Level 0 is the running function and level 1 its
// caller.
void lua50L_where(lua50_State* L, int level) {
    lua50_Debug ar;
    if (lua50_getstack(L, level, &ar)) {
        lua50_getinfo(L, "Sl", &ar);
        if (ar.currentline > 0) {
            lua50_pushfstring(L, "%s:%d: ", ar.short_src, ar.currentline);
            return;
        }
    }
    lua50_pushliteral(L, "");
}

int lua50L_error(lua50_State* L, const char* fmt, ...) {
    va_list argp;
    va_start(argp, fmt);
    lua50L_where(L, 1);
    lua50_pushvfstring(L, fmt, argp);
    // The argument list is closed before the raise, since control does not come back from
    // lua50_error.
    va_end(argp);
    lua50_concat(L, 2);
    return lua50_error(L);
}

int lua50L_findstring(const char* name, const char* const list[]) {
    for (int i = 0; list[i]; i++) {
        if (strcmp(list[i], name) == 0) return i;
    }
    return -1;
}

// Leaves one value on the stack in both cases: the value already registered under the name
// (returns 0) or a new table (returns 1). The new table is registered both ways, name to table and
// table to name.
int lua50L_newmetatable(lua50_State* L, const char* tname) {
    lua50_pushstring(L, tname);
    lua50_rawget(L, LUA50_REGISTRYINDEX);
    if (!lua50_isnil(L, -1)) return 0;
    lua50_pop(L, 1);
    lua50_newtable(L);
    lua50_pushstring(L, tname);
    lua50_pushvalue(L, -2);
    lua50_rawset(L, LUA50_REGISTRYINDEX);
    lua50_pushvalue(L, -1);
    lua50_pushstring(L, tname);
    lua50_rawset(L, LUA50_REGISTRYINDEX);
    return 1;
}

void lua50L_getmetatable(lua50_State* L, const char* tname) {
    lua50_pushstring(L, tname);
    lua50_rawget(L, LUA50_REGISTRYINDEX);
}

// Compares the value's metatable with the registered one by raw identity and returns null on a
// mismatch, leaving the error to the caller. Both pushes are popped before lua50_touserdata, so a
// relative ud still names the same value there.
void* lua50L_checkudata(lua50_State* L, int ud, const char* tname) {
    if (!lua50_getmetatable(L, ud)) return nullptr;
    lua50_pushstring(L, tname);
    lua50_rawget(L, LUA50_REGISTRYINDEX);
    if (!lua50_rawequal(L, -1, -2)) {
        lua50_pop(L, 2);
        return nullptr;
    }
    lua50_pop(L, 2);
    return lua50_touserdata(L, ud);
}

void lua50L_checkstack(lua50_State* L, int space, const char* mes) {
    if (!lua50_checkstack(L, space)) lua50L_error(L, "stack overflow (%s)", mes);
}

void lua50L_checktype(lua50_State* L, int narg, int t) {
    if (lua50_type(L, narg) != t) TagError(L, narg, t);
}

// An explicit nil passes; an argument that was not given at all raises.
void lua50L_checkany(lua50_State* L, int narg) {
    if (lua50_type(L, narg) == LUA50_TNONE) lua50L_argerror(L, narg, "value expected");
}

const char* lua50L_checklstring(lua50_State* L, int narg, size_t* len) {
    const char* s = Lua50::ToLString(L, narg, len);
    if (!s) TagError(L, narg, LUA50_TSTRING);
    return s;
}

// Nil and absent arguments both take the default. A null default is allowed and reports length 0.
const char* lua50L_optlstring(lua50_State* L, int narg, const char* def, size_t* len) {
    if (lua50_isnoneornil(L, narg)) {
        if (len) *len = def ? strlen(def) : 0;
        return def;
    }
    return lua50L_checklstring(L, narg, len);
}

lua50_Number lua50L_checknumber(lua50_State* L, int narg) {
    lua50_Number d = lua50_tonumber(L, narg);
    // Zero is also what a failed conversion yields, so the extra test is needed for 0 and is
    // skipped for other numbers.
    if (d == 0 && !lua50_isnumber(L, narg)) TagError(L, narg, LUA50_TNUMBER);
    return d;
}

lua50_Number lua50L_optnumber(lua50_State* L, int narg, lua50_Number def) {
    if (lua50_isnoneornil(L, narg)) return def;
    return lua50L_checknumber(L, narg);
}

// The clamping helper stands in for a plain cast, which is undefined in C++ when the number does
// not fit an int.
int lua50L_checkint(lua50_State* L, int narg) { return Lua50::NumberToIntClamped(lua50L_checknumber(L, narg)); }

long lua50L_checklong(lua50_State* L, int narg) { return Lua50::NumberToLongClamped(lua50L_checknumber(L, narg)); }

int lua50L_optint(lua50_State* L, int narg, int def) {
    return lua50_isnoneornil(L, narg) ? def : lua50L_checkint(L, narg);
}

long lua50L_optlong(lua50_State* L, int narg, long def) {
    return lua50_isnoneornil(L, narg) ? def : lua50L_checklong(L, narg);
}

// Pushes the field and returns 1, or pushes nothing and returns 0. The raw lookup ignores any
// __index of the metatable itself.
int lua50L_getmetafield(lua50_State* L, int obj, const char* event) {
    if (!lua50_getmetatable(L, obj)) return 0;
    lua50_pushstring(L, event);
    lua50_rawget(L, -2);
    if (lua50_isnil(L, -1)) {
        lua50_pop(L, 2);
        return 0;
    }
    lua50_remove(L, -2);
    return 1;
}

int lua50L_callmeta(lua50_State* L, int obj, const char* event) {
    // The field pushed next would shift a relative index, so it is fixed first.
    obj = AbsIndex(L, obj);
    if (!lua50L_getmetafield(L, obj, event)) return 0;
    lua50_pushvalue(L, obj);
    lua50_call(L, 1, 1);
    return 1;
}

// Fills a table with functions and leaves it on top, with the upvalues removed. Without a libname
// the caller must have placed the table just below the nup upvalues; with one, the global table of
// that name is reused or created.
void lua50L_openlib(lua50_State* L, const char* libname, const lua50L_reg* l, int nup) {
    if (libname) {
        lua50_pushstring(L, libname);
        lua50_gettable(L, LUA50_GLOBALSINDEX);
        if (lua50_isnil(L, -1)) {
            lua50_pop(L, 1);
            lua50_newtable(L);
            lua50_pushstring(L, libname);
            lua50_pushvalue(L, -2);
            lua50_settable(L, LUA50_GLOBALSINDEX);
        }
        // Moves the table under the upvalues: with nup = 2, "u1 u2 lib" becomes "lib u1 u2".
        lua50_insert(L, -(nup + 1));
    }
    for (; l->name; l++) {
        lua50_pushstring(L, l->name);
        // The same index copies the next upvalue each time, because every push slides the stack by
        // one. Each function so gets its own copies.
        for (int i = 0; i < nup; i++) lua50_pushvalue(L, -(nup + 1));
        lua50_pushcclosure(L, l->func, nup);
        lua50_settable(L, -(nup + 3));
    }
    lua50_pop(L, nup);
}

// ---- sizes of arrays ----

namespace {

// Reads the top value as a size and pops topop values. A non-number gives -1, which keeps a real
// size of 0 apart from a missing one.
int CheckInt(lua50_State* L, int topop) {
    int n = Lua50::NumberToIntClamped(lua50_tonumber(L, -1));
    if (n == 0 && !lua50_isnumber(L, -1)) n = -1;
    lua50_pop(L, topop);
    return n;
}

// Leaves the size table on the stack, creating it on first use. It serves as its own metatable
// with weak keys, so recording a size does not keep an array alive.
void GetSizes(lua50_State* L) {
    lua50_rawgeti(L, LUA50_REGISTRYINDEX, ARRAYSIZE_REF);
    if (lua50_isnil(L, -1)) {
        lua50_pop(L, 1);
        lua50_newtable(L);
        lua50_pushvalue(L, -1);
        lua50_setmetatable(L, -2);
        lua50_pushliteral(L, "__mode");
        lua50_pushliteral(L, "k");
        lua50_rawset(L, -3);
        lua50_pushvalue(L, -1);
        lua50_rawseti(L, LUA50_REGISTRYINDEX, ARRAYSIZE_REF);
    }
}

}  // namespace

// A table that already has a non-negative numeric "n" field keeps its size there; for others it
// goes to the weak size table.
void lua50L_setn(lua50_State* L, int t, int n) {
    t = AbsIndex(L, t);
    lua50_pushliteral(L, "n");
    lua50_rawget(L, t);
    if (CheckInt(L, 1) >= 0) {
        lua50_pushliteral(L, "n");
        lua50_pushnumber(L, static_cast<lua50_Number>(n));
        lua50_rawset(L, t);
    } else {
        GetSizes(L);
        lua50_pushvalue(L, t);
        lua50_pushnumber(L, static_cast<lua50_Number>(n));
        lua50_rawset(L, -3);
        lua50_pop(L, 1);
    }
}

// Tries the "n" field, then the size table, then counts up to the first nil. A recorded size wins
// over the contents; with none recorded, {10, 20} stops at n = 3 and gives 2.
int lua50L_getn(lua50_State* L, int t) {
    t = AbsIndex(L, t);
    lua50_pushliteral(L, "n");
    lua50_rawget(L, t);
    int n = CheckInt(L, 1);
    if (n >= 0) return n;
    GetSizes(L);
    lua50_pushvalue(L, t);
    lua50_rawget(L, -2);
    n = CheckInt(L, 2);
    if (n >= 0) return n;
    for (n = 1;; n++) {
        lua50_rawgeti(L, t, n);
        if (lua50_isnil(L, -1)) break;
        lua50_pop(L, 1);
    }
    lua50_pop(L, 1);
    return n - 1;
}

// ---- references ----

int lua50L_ref(lua50_State* L, int t) {
    t = AbsIndex(L, t);
    // Nil takes no slot and shares one fixed reference.
    if (lua50_isnil(L, -1)) {
        lua50_pop(L, 1);
        return LUA50_REFNIL;
    }
    // Freed slots form a list: slot 1 holds the last one freed, and each freed slot holds the
    // next. After freeing 3 and then 4, slot 1 holds 4 and slot 4 holds 3, so 4 is reused first.
    // An empty list reads as 0.
    lua50_rawgeti(L, t, FREELIST_REF);
    int ref = Lua50::NumberToIntClamped(lua50_tonumber(L, -1));
    lua50_pop(L, 1);
    if (ref != 0) {
        lua50_rawgeti(L, t, ref);
        lua50_rawseti(L, t, FREELIST_REF);
    } else {
        ref = lua50L_getn(L, t);
        if (ref < RESERVED_REFS) ref = RESERVED_REFS;
        ref++;
        // Recording the size keeps new references past the used ones, as counting would stop at a
        // nil in the reserved or freed slots.
        lua50L_setn(L, t, ref);
    }
    lua50_rawseti(L, t, ref);
    return ref;
}

// Puts the slot at the head of the free list, which also drops the stored value. The old head must
// be linked before slot 1 is overwritten. Release each reference once: a second release would link
// the slot to itself.
void lua50L_unref(lua50_State* L, int t, int ref) {
    if (ref < 0) return;
    t = AbsIndex(L, t);
    lua50_rawgeti(L, t, FREELIST_REF);
    lua50_rawseti(L, t, ref);
    lua50_pushnumber(L, static_cast<lua50_Number>(ref));
    lua50_rawseti(L, t, FREELIST_REF);
}

// ---- buffers ----

namespace {

constexpr int kLimit = LUA50_MINSTACK / 2;

size_t BuffLen(const lua50L_Buffer* B) { return static_cast<size_t>(B->p - B->buffer); }
size_t BuffFree(const lua50L_Buffer* B) { return LUA50L_BUFFERSIZE - BuffLen(B); }

// Turns the buffered characters into a string on the stack, counted in lvl. The pieces must stay
// on top of the stack while the buffer is in use.
int EmptyBuffer(lua50L_Buffer* B) {
    size_t l = BuffLen(B);
    if (l == 0) return 0;
    lua50_pushlstring(B->L, B->buffer, l);
    B->p = B->buffer;
    B->lvl++;
    return 1;
}

// Joins pieces from the top while the joined part is longer than the one below, or while too many
// are left. Lengths 100, 20, 30 (top last) become 100, 50: 30 > 20 joins, 50 > 100 does not, and
// lvl goes from 3 to 3 - 2 + 1 = 2. This spares long strings repeated copying.
void AdjustStack(lua50L_Buffer* B) {
    if (B->lvl <= 1) return;
    lua50_State* L = B->L;
    int toget = 1;
    size_t toplen = lua50_strlen(L, -1);
    do {
        size_t l = lua50_strlen(L, -(toget + 1));
        if (B->lvl - toget + 1 >= kLimit || toplen > l) {
            toplen += l;
            toget++;
        } else {
            break;
        }
    } while (toget < B->lvl);
    lua50_concat(L, toget);
    B->lvl = B->lvl - toget + 1;
}

}  // namespace

char* lua50L_prepbuffer(lua50L_Buffer* B) {
    if (EmptyBuffer(B)) AdjustStack(B);
    return B->buffer;
}

void lua50L_addlstring(lua50L_Buffer* B, const char* s, size_t l) {
    while (l > 0) {
        size_t room = BuffFree(B);
        if (room == 0) {
            lua50L_prepbuffer(B);
            room = BuffFree(B);
        }
        size_t n = l < room ? l : room;
        memcpy(B->p, s, n);
        B->p += n;
        s += n;
        l -= n;
    }
}

void lua50L_addstring(lua50L_Buffer* B, const char* s) { lua50L_addlstring(B, s, strlen(s)); }

// After this the result counts as the single piece, hence lvl = 1.
void lua50L_pushresult(lua50L_Buffer* B) {
    EmptyBuffer(B);
    lua50_concat(B->L, B->lvl);
    B->lvl = 1;
}

void lua50L_addvalue(lua50L_Buffer* B) {
    lua50_State* L = B->L;
    size_t vl = lua50_strlen(L, -1);
    if (vl <= BuffFree(B)) {
        // The bytes are copied before the pop, while the stack still holds the string.
        memcpy(B->p, lua50_tostring(L, -1), vl);
        B->p += vl;
        lua50_pop(L, 1);
    } else {
        // The flushed text came first, so it is moved below the value to keep the order.
        if (EmptyBuffer(B)) lua50_insert(L, -2);
        B->lvl++;
        AdjustStack(B);
    }
}

void lua50L_buffinit(lua50_State* L, lua50L_Buffer* B) {
    B->L = L;
    B->p = B->buffer;
    B->lvl = 0;
}

// ---- loading ----

namespace {

struct LoadFile {
    FILE* f;
    char buff[LUA50L_BUFFERSIZE];
};

// Null ends the chunk, at the end of the file and on a failed read alike; lua50L_loadfile tells
// them apart with ferror.
const char* GetF(lua50_State*, void* ud, size_t* size) {
    LoadFile* lf = static_cast<LoadFile*>(ud);
    if (feof(lf->f)) return nullptr;
    *size = fread(lf->buff, 1, LUA50L_BUFFERSIZE, lf->f);
    return (*size > 0) ? lf->buff : nullptr;
}

// Replaces the chunk name at fnameindex with the message. The + 1 skips the leading "@" or "="
// mark.
int ErrFileWhy(lua50_State* L, int fnameindex, const char* why) {
    const char* filename = lua50_tostring(L, fnameindex) + 1;
    lua50_pushfstring(L, "cannot read %s: %s", filename, why);
    lua50_remove(L, fnameindex);
    return LUA50_ERRFILE;
}

int ErrFile(lua50_State* L, int fnameindex) { return ErrFileWhy(L, fnameindex, strerror(errno)); }

// Through the host's reader: a name it does not give is reported as a missing file, whatever
// the reason, and standard input is not the script's to read.
int LoadThroughReader(lua50_State* L, const char* filename) {
    Lua50::GlobalState* g = Lua50::G(L);
    int fnameindex = lua50_gettop(L) + 1;
    if (filename == nullptr) {
        lua50_pushliteral(L, "=stdin");
        return ErrFileWhy(L, fnameindex, strerror(EACCES));
    }
    // The scan stops one past the limit, so a very long name is not read to its end; a name of
    // exactly the limit passes.
    if (strnlen(filename, LUA50_MAXREADERNAME + 1) > LUA50_MAXREADERNAME) {
        char head[LUA50_IDSIZE];
        snprintf(head, sizeof head, "%s", filename);
        lua50_pushfstring(L, "cannot read %s...: %s", head, strerror(ENAMETOOLONG));
        return LUA50_ERRFILE;
    }
    lua50_pushfstring(L, "@%s", filename);
    if (g->fileReader(L, filename, g->fileReaderData) != 1 || lua50_type(L, -1) != LUA50_TSTRING) {
        // Drops whatever the reader left above the chunk name.
        lua50_settop(L, fnameindex);
        return ErrFileWhy(L, fnameindex, strerror(ENOENT));
    }
    // The bytes stay on the stack during the load, because the loader reads straight from that
    // string.
    int status = lua50L_loadbuffer(L, lua50_tostring(L, -1), lua50_strlen(L, -1), lua50_tostring(L, fnameindex));
    lua50_remove(L, -2);  // the bytes
    lua50_remove(L, fnameindex);
    return status;
}

struct LoadS {
    const char* s;
    size_t size;
};

const char* GetS(lua50_State*, void* ud, size_t* size) {
    LoadS* ls = static_cast<LoadS*>(ud);
    if (ls->size == 0) return nullptr;
    *size = ls->size;
    // The whole block goes out in one call; a size of 0 makes the next call end the chunk.
    ls->size = 0;
    return ls->s;
}

}  // namespace

int lua50L_loadfile(lua50_State* L, const char* filename) {
    if (Lua50::G(L)->fileReader != nullptr) return LoadThroughReader(L, filename);
    LoadFile lf;
    int fnameindex = lua50_gettop(L) + 1;
    if (filename == nullptr) {
        lua50_pushliteral(L, "=stdin");
        lf.f = stdin;
    } else {
        lua50_pushfstring(L, "@%s", filename);
        lf.f = fopen(filename, "r");
    }
    if (lf.f == nullptr) return ErrFile(L, fnameindex);
    int c = ungetc(getc(lf.f), lf.f);
    // A first byte that is neither printable nor space suggests a precompiled chunk, so the file
    // is reopened in binary mode, where no line ends are translated. An empty file takes this path
    // too, since EOF is neither. Standard input has no name to reopen.
    if (!(isspace(c) || isprint(c)) && lf.f != stdin) {
        fclose(lf.f);
        lf.f = fopen(filename, "rb");
        if (lf.f == nullptr) return ErrFile(L, fnameindex);
    }
    int status = lua50_load(L, GetF, &lf, lua50_tostring(L, -1));
    // The error flag must be read before fclose ends the stream.
    int readstatus = ferror(lf.f);
    if (lf.f != stdin) fclose(lf.f);
    if (readstatus) {
        // A read error overrides the load's outcome, so its function or message is discarded.
        lua50_settop(L, fnameindex);
        return ErrFile(L, fnameindex);
    }
    lua50_remove(L, fnameindex);
    return status;
}

int lua50L_loadbuffer(lua50_State* L, const char* buff, size_t size, const char* name) {
    LoadS ls = {buff, size};
    return lua50_load(L, GetS, &ls, name);
}

// ---- compatibility ----

namespace {

// Consumes the error message, handing it to the global _ALERT if that is a function and printing
// it to stderr otherwise.
void CallAlert(lua50_State* L, int status) {
    if (status == 0) return;
    lua50_getglobal(L, "_ALERT");
    if (lua50_isfunction(L, -1)) {
        lua50_insert(L, -2);
        lua50_call(L, 1, 0);
    } else {
        fprintf(stderr, "%s\n", lua50_tostring(L, -2));
        lua50_pop(L, 2);
    }
}

// A failed load skips the call, and both kinds of failure are reported. On success the chunk's
// results stay on the stack.
int AuxDo(lua50_State* L, int status) {
    if (status == 0) status = lua50_pcall(L, 0, LUA50_MULTRET, 0);
    CallAlert(L, status);
    return status;
}

}  // namespace

int lua50_dofile(lua50_State* L, const char* filename) { return AuxDo(L, lua50L_loadfile(L, filename)); }

int lua50_dobuffer(lua50_State* L, const char* buff, size_t size, const char* name) {
    return AuxDo(L, lua50L_loadbuffer(L, buff, size, name));
}

// The source text doubles as the chunk name.
int lua50_dostring(lua50_State* L, const char* str) { return lua50_dobuffer(L, str, strlen(str), str); }
