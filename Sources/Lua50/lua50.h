#pragma once
// The core C API of our Lua 5.0 runtime. Numbers are 32-bit floats.

#include <cstdarg>
#include <cstddef>

#define LUA50_VERSION "Lua 5.0.2"
#define LUA50_COPYRIGHT "Copyright (C) 1994-2004 Tecgraf, PUC-Rio"
#define LUA50_AUTHORS "R. Ierusalimschy, L. H. de Figueiredo & W. Celes"

#define LUA50_MULTRET (-1)
#define LUA50_REGISTRYINDEX (-10000)
#define LUA50_GLOBALSINDEX (-10001)
#define lua50_upvalueindex(i) (LUA50_GLOBALSINDEX - (i))

#define LUA50_ERRRUN 1
#define LUA50_ERRFILE 2
#define LUA50_ERRSYNTAX 3
#define LUA50_ERRMEM 4
#define LUA50_ERRERR 5
// An error raised by lua50_abort: no protected call inside the state stops it.
#define LUA50_ERRABORT 7

#define LUA50_TNONE (-1)
#define LUA50_TNIL 0
#define LUA50_TBOOLEAN 1
#define LUA50_TLIGHTUSERDATA 2
#define LUA50_TNUMBER 3
#define LUA50_TSTRING 4
#define LUA50_TTABLE 5
#define LUA50_TFUNCTION 6
#define LUA50_TUSERDATA 7
#define LUA50_TTHREAD 8

#define LUA50_MINSTACK 20
#define LUA50_IDSIZE 60
#define LUA50_NUMBER_FMT "%g"

#define LUA50_HOOKCALL 0
#define LUA50_HOOKRET 1
#define LUA50_HOOKLINE 2
#define LUA50_HOOKCOUNT 3
#define LUA50_HOOKTAILRET 4
#define LUA50_MASKCALL (1 << LUA50_HOOKCALL)
#define LUA50_MASKRET (1 << LUA50_HOOKRET)
#define LUA50_MASKLINE (1 << LUA50_HOOKLINE)
#define LUA50_MASKCOUNT (1 << LUA50_HOOKCOUNT)

struct lua50_State;
struct lua50_Debug;
typedef float lua50_Number;
typedef int (*lua50_CFunction)(lua50_State* L);
typedef const char* (*lua50_Chunkreader)(lua50_State* L, void* data, size_t* size);
typedef int (*lua50_Chunkwriter)(lua50_State* L, const void* p, size_t sz, void* data);
typedef void (*lua50_Hook)(lua50_State* L, lua50_Debug* ar);

// Process-wide memory hooks through which every allocation of every state goes.
// reallocate(block or null, old size, new size > 0) returns the new block or null;
// release(block, size) gives a block back. Null hooks restore malloc/free.
typedef void* (*lua50_Reallocate)(void* block, size_t oldSize, size_t newSize);
typedef void (*lua50_Free)(void* block, size_t size);
void lua50_setallocator(lua50_Reallocate reallocate, lua50_Free release);
/* The bytes a block of `size` bytes really holds with the allocator installed (its header, its
   links, its rounding), which a state counts against its memory limit and reports (gcinfo): a
   pure function of the size. Taken by each state when it opens; null counts the sizes asked for. */
typedef size_t (*lua50_BlockSize)(size_t size);
void lua50_setblocksize(lua50_BlockSize blockSize);

lua50_State* lua50_open();
void lua50_close(lua50_State* L);
/* For a state about to be closed: runs the finalizer of every userdata that has not had it yet,
   as lua50_close does, and empties the stack. Returns how many were due: finalizers may make
   new userdata, which a further call finalizes. A host that runs this while its state's hooks
   are on lets them reach the last finalizers too (lua50_close then has none left to run). */
int lua50_finalizeall(lua50_State* L);
lua50_State* lua50_newthread(lua50_State* L);
lua50_CFunction lua50_atpanic(lua50_State* L, lua50_CFunction panicf);

int lua50_gettop(lua50_State* L);
void lua50_settop(lua50_State* L, int idx);
void lua50_pushvalue(lua50_State* L, int idx);
void lua50_remove(lua50_State* L, int idx);
void lua50_insert(lua50_State* L, int idx);
void lua50_replace(lua50_State* L, int idx);
int lua50_checkstack(lua50_State* L, int sz);
void lua50_xmove(lua50_State* from, lua50_State* to, int n);

int lua50_isnumber(lua50_State* L, int idx);
int lua50_isstring(lua50_State* L, int idx);
int lua50_iscfunction(lua50_State* L, int idx);
int lua50_isuserdata(lua50_State* L, int idx);
int lua50_type(lua50_State* L, int idx);
const char* lua50_typename(lua50_State* L, int tp);
int lua50_equal(lua50_State* L, int idx1, int idx2);
int lua50_rawequal(lua50_State* L, int idx1, int idx2);
int lua50_lessthan(lua50_State* L, int idx1, int idx2);

lua50_Number lua50_tonumber(lua50_State* L, int idx);
int lua50_toboolean(lua50_State* L, int idx);
const char* lua50_tostring(lua50_State* L, int idx);
size_t lua50_strlen(lua50_State* L, int idx);
lua50_CFunction lua50_tocfunction(lua50_State* L, int idx);
void* lua50_touserdata(lua50_State* L, int idx);
lua50_State* lua50_tothread(lua50_State* L, int idx);
const void* lua50_topointer(lua50_State* L, int idx);

void lua50_pushnil(lua50_State* L);
void lua50_pushnumber(lua50_State* L, lua50_Number n);
void lua50_pushlstring(lua50_State* L, const char* s, size_t l);
void lua50_pushstring(lua50_State* L, const char* s);
const char* lua50_pushvfstring(lua50_State* L, const char* fmt, va_list argp);
const char* lua50_pushfstring(lua50_State* L, const char* fmt, ...);
void lua50_pushcclosure(lua50_State* L, lua50_CFunction fn, int n);
void lua50_pushboolean(lua50_State* L, int b);
void lua50_pushlightuserdata(lua50_State* L, void* p);

void lua50_gettable(lua50_State* L, int idx);
void lua50_rawget(lua50_State* L, int idx);
void lua50_rawgeti(lua50_State* L, int idx, int n);
void lua50_newtable(lua50_State* L);
// The block is aligned as the allocator's blocks are, for 8-byte scalars at least.
void* lua50_newuserdata(lua50_State* L, size_t sz);
int lua50_getmetatable(lua50_State* L, int objindex);
void lua50_getfenv(lua50_State* L, int idx);

void lua50_settable(lua50_State* L, int idx);
void lua50_rawset(lua50_State* L, int idx);
void lua50_rawseti(lua50_State* L, int idx, int n);
int lua50_setmetatable(lua50_State* L, int objindex);
int lua50_setfenv(lua50_State* L, int idx);

void lua50_call(lua50_State* L, int nargs, int nresults);
int lua50_pcall(lua50_State* L, int nargs, int nresults, int errfunc);
int lua50_cpcall(lua50_State* L, lua50_CFunction func, void* ud);
int lua50_load(lua50_State* L, lua50_Chunkreader reader, void* data, const char* chunkname);
int lua50_dump(lua50_State* L, lua50_Chunkwriter writer, void* data);

int lua50_yield(lua50_State* L, int nresults);
int lua50_resume(lua50_State* L, int narg);

int lua50_getgcthreshold(lua50_State* L);
int lua50_getgccount(lua50_State* L);
void lua50_setgcthreshold(lua50_State* L, int newthreshold);

const char* lua50_version();
int lua50_error(lua50_State* L);
// Raises `message` as an error that unwinds through every protected call of the state, pcall,
// xpcall and coroutine.resume included, without running message handlers, up to the host's own
// call: a lua50_pcall or lua50_resume made while no protected call runs on its thread, which
// returns LUA50_ERRABORT with the message on top. A host function that gets LUA50_ERRABORT from
// a nested lua50_pcall may return; the error goes on as soon as control is back in the script.
// The message is kept for the life of the state.
int lua50_abort(lua50_State* L, const char* message);

// A budget for the bytes the state's objects hold (0: none). An allocation past it fails with
// LUA50_ERRMEM, "not enough memory", which pcall catches as it would any error; the state stays
// usable. A collection is made first when a large block would not fit.
void lua50_setmemorylimit(lua50_State* L, size_t bytes);

// Where loadfile, dofile and require take a file's bytes from, for a host that decides what its
// scripts may read. The reader pushes the whole content of the named file as one string and
// returns 1, or pushes nothing and returns 0 when the file is not to be read, for whatever
// reason: every such name then fails as a missing file does, so a script cannot tell a refused
// file from an absent one. With a reader set, standard input is never read, and require tries
// only the names of `path` ("?;?.lua" style, kept by pointer: it must outlive the state), never
// LUA50_PATH. Without one (the default) files are opened directly.
// A name longer than LUA50_MAXREADERNAME bytes is never given to the reader (no file the host
// reads has one): it fails as too long, and require refuses it before composing any path, so a
// huge name costs its length once, not a copy per path and per message.
#define LUA50_MAXREADERNAME 1023
typedef int (*lua50_FileReader)(lua50_State* L, const char* name, void* ud);
void lua50_setfilereader(lua50_State* L, lua50_FileReader reader, void* ud, const char* path);
size_t lua50_getmemorylimit(lua50_State* L);
int lua50_next(lua50_State* L, int idx);
void lua50_concat(lua50_State* L, int n);

#define lua50_boxpointer(L, u) (*(void**)(lua50_newuserdata(L, sizeof(void*))) = (u))
#define lua50_unboxpointer(L, i) (*(void**)(lua50_touserdata(L, i)))
#define lua50_pop(L, n) lua50_settop(L, -(n)-1)
#define lua50_register(L, n, f) (lua50_pushstring(L, n), lua50_pushcfunction(L, f), lua50_settable(L, LUA50_GLOBALSINDEX))
#define lua50_pushcfunction(L, f) lua50_pushcclosure(L, f, 0)
#define lua50_isfunction(L, n) (lua50_type(L, n) == LUA50_TFUNCTION)
#define lua50_istable(L, n) (lua50_type(L, n) == LUA50_TTABLE)
#define lua50_islightuserdata(L, n) (lua50_type(L, n) == LUA50_TLIGHTUSERDATA)
#define lua50_isnil(L, n) (lua50_type(L, n) == LUA50_TNIL)
#define lua50_isboolean(L, n) (lua50_type(L, n) == LUA50_TBOOLEAN)
#define lua50_isnone(L, n) (lua50_type(L, n) == LUA50_TNONE)
#define lua50_isnoneornil(L, n) (lua50_type(L, n) <= 0)
#define lua50_pushliteral(L, s) lua50_pushlstring(L, "" s, (sizeof(s) / sizeof(char)) - 1)
#define lua50_getregistry(L) lua50_pushvalue(L, LUA50_REGISTRYINDEX)
#define lua50_getglobal(L, s) (lua50_pushstring(L, s), lua50_gettable(L, LUA50_GLOBALSINDEX))
#define lua50_setglobal(L, s) (lua50_pushstring(L, s), lua50_insert(L, -2), lua50_settable(L, LUA50_GLOBALSINDEX))
#define lua50_ref(L, lock) ((lock) ? lua50L_ref(L, LUA50_REGISTRYINDEX) : (lua50_pushstring(L, "unlocked references are obsolete"), lua50_error(L), 0))
#define lua50_unref(L, ref) lua50L_unref(L, LUA50_REGISTRYINDEX, (ref))
#define lua50_getref(L, ref) lua50_rawgeti(L, LUA50_REGISTRYINDEX, ref)

int lua50_pushupvalues(lua50_State* L);

// Host extension. With r the table that the registry reference `refs` names, pushes
// r[tableRef][r[keyRef]], read without metamethods; nil when either is not found or
// r[tableRef] is not a table. A host calling a member of a table it keeps a reference to
// (lua50L_ref on r) does in one call what would otherwise take six.
void lua50_getrefmember(lua50_State* L, int refs, int tableRef, int keyRef);

// Debug API.
struct lua50_Debug {
    int event;
    const char* name;
    const char* namewhat;
    const char* what;
    const char* source;
    int currentline;
    int nups;
    int linedefined;
    char short_src[LUA50_IDSIZE];
    int i_ci;  // private
};

int lua50_getstack(lua50_State* L, int level, lua50_Debug* ar);
// The name "n" finds may be a key of the globals table, which lives only as long as that global:
// copy it before anything that may collect.
int lua50_getinfo(lua50_State* L, const char* what, lua50_Debug* ar);
const char* lua50_getlocal(lua50_State* L, const lua50_Debug* ar, int n);
const char* lua50_setlocal(lua50_State* L, const lua50_Debug* ar, int n);
const char* lua50_getupvalue(lua50_State* L, int funcindex, int n);
const char* lua50_setupvalue(lua50_State* L, int funcindex, int n);
int lua50_sethook(lua50_State* L, lua50_Hook func, int mask, int count);
// Sets a hook on every thread of the state: the main one and the one running now at once, and
// any other when it is next resumed or created (a null func takes such a hook off again). Safe
// inside a signal handler. A count hook set this way also runs, now and then, inside the string
// matcher's long searches.
void lua50_sethookall(lua50_State* L, lua50_Hook func, int mask, int count);
lua50_Hook lua50_gethook(lua50_State* L);
int lua50_gethookmask(lua50_State* L);
int lua50_gethookcount(lua50_State* L);

// Declared here for the compatibility macros above.
int lua50L_ref(lua50_State* L, int t);
void lua50L_unref(lua50_State* L, int t, int ref);
