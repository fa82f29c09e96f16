// The base library and the `coroutine` table.

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Lua50/LuaCore.h"
#include "Lua50/lua50aux.h"
#include "Lua50/lua50lib.h"

namespace {

// Implements the global functions that scripts call, and the coroutine table, and registers them
// in lua50open_base. Functions read their arguments from index 1 up and return how many values on
// top of the stack are results; the lua50L checks raise on bad arguments. The environment
// functions share GetFunc and PushEnvOf, the loading ones LoadAux, and the coroutine ones
// AuxResume, which carries values between two stacks. Require needs the _LOADED table that
// lua50open_base sets up.
int Print(lua50_State* L) {
    int n = lua50_gettop(L);
    // Looked up on each call, so a script that replaces the global tostring also changes what
    // print shows.
    lua50_getglobal(L, "tostring");
    for (int i = 1; i <= n; i++) {
        lua50_pushvalue(L, -1);
        lua50_pushvalue(L, i);
        lua50_call(L, 1, 1);
        const char* s = lua50_tostring(L, -1);
        if (s == nullptr) return lua50L_error(L, "`tostring' must return a string to `print'");
        if (i > 1) fputs("\t", stdout);
        fputs(s, stdout);
        lua50_pop(L, 1);
    }
    fputs("\n", stdout);
    return 0;
}

// Base 10 accepts whatever converts to a number; other bases parse a string. With base 16, "ff "
// gives 255, as trailing space is skipped, while "fg" stops at the g and gives nil.
int ToNumberFn(lua50_State* L) {
    int base = lua50L_optint(L, 2, 10);
    if (base == 10) {
        lua50L_checkany(L, 1);
        if (lua50_isnumber(L, 1)) {
            lua50_pushnumber(L, lua50_tonumber(L, 1));
            return 1;
        }
    } else {
        const char* s1 = lua50L_checkstring(L, 1);
        lua50L_argcheck(L, 2 <= base && base <= 36, 2, "base out of range");
        char* s2;
        unsigned long n = strtoul(s1, &s2, base);
        // Equal pointers mean that no digit was read.
        if (s1 != s2) {
            while (isspace(static_cast<unsigned char>(*s2))) s2++;
            if (*s2 == '\0') {
                lua50_pushnumber(L, static_cast<lua50_Number>(n));
                return 1;
            }
        }
    }
    lua50_pushnil(L);
    return 1;
}

int Error(lua50_State* L) {
    int level = lua50L_optint(L, 2, 1);
    lua50L_checkany(L, 1);
    // Leaves the error value alone on top, where lua50_error takes it.
    lua50_settop(L, 1);
    // Only strings get a position, and level 0 turns it off; a table raised as an error arrives
    // unchanged.
    if (lua50_isstring(L, 1) && level > 0) {
        lua50L_where(L, level);
        lua50_pushvalue(L, 1);
        lua50_concat(L, 2);
    }
    return lua50_error(L);
}

int GetMetatable(lua50_State* L) {
    lua50L_checkany(L, 1);
    if (!lua50_getmetatable(L, 1)) {
        lua50_pushnil(L);
        return 1;
    }
    lua50_pushliteral(L, "__metatable");
    lua50_rawget(L, -2);
    // Without the field, popping the nil uncovers the real metatable; with it, the field's value
    // is returned and hides the metatable.
    if (lua50_isnil(L, -1)) lua50_pop(L, 1);
    return 1;
}

int SetMetatable(lua50_State* L) {
    // An absent second argument has a type other than nil, so setmetatable(t) is refused while
    // setmetatable(t, nil) removes the metatable.
    int t = lua50_type(L, 2);
    lua50L_checktype(L, 1, LUA50_TTABLE);
    lua50L_argcheck(L, t == LUA50_TNIL || t == LUA50_TTABLE, 2, "nil or table expected");
    if (lua50L_getmetafield(L, 1, "__metatable")) lua50L_error(L, "cannot change a protected metatable");
    // Drops extra arguments so that the metatable is on top; once it is taken, the table itself is
    // what gets returned.
    lua50_settop(L, 2);
    lua50_setmetatable(L, 1);
    return 1;
}

// Pushes the function given as argument 1, or the one at that call level. The default, 1, is the
// function that called getfenv or setfenv.
void GetFunc(lua50_State* L) {
    if (lua50_isfunction(L, 1)) {
        lua50_pushvalue(L, 1);
        return;
    }
    lua50_Debug ar;
    int level = lua50L_optint(L, 1, 1);
    lua50L_argcheck(L, level >= 0, 1, "level must be non-negative");
    if (lua50_getstack(L, level, &ar) == 0) lua50L_argerror(L, 1, "invalid level");
    lua50_getinfo(L, "f", &ar);
    // A level lost to a tail call has no function left to report, so nil comes back.
    if (lua50_isnil(L, -1)) lua50L_error(L, "no function environment for tail call at level %d", level);
}

// Pushes the environment of the function on top (the thread's globals for C functions).
void PushEnvOf(lua50_State* L) {
    if (lua50_iscfunction(L, -1)) lua50_pushvalue(L, LUA50_GLOBALSINDEX);
    else lua50_getfenv(L, -1);
}

int GetFenv(lua50_State* L) {
    GetFunc(L);
    PushEnvOf(L);
    lua50_pushliteral(L, "__fenv");
    lua50_rawget(L, -2);
    // A __fenv field in the environment is returned in its place.
    if (lua50_isnil(L, -1)) lua50_pop(L, 1);
    return 1;
}

int SetFenv(lua50_State* L) {
    lua50L_checktype(L, 2, LUA50_TTABLE);
    GetFunc(L);
    PushEnvOf(L);
    lua50_pushliteral(L, "__fenv");
    lua50_rawget(L, -2);
    if (!lua50_isnil(L, -1)) lua50L_error(L, "`setfenv' cannot change a protected environment");
    // Drops the __fenv result and the old environment, so the function is on top and sits at -2
    // once the new environment is pushed.
    lua50_pop(L, 2);
    lua50_pushvalue(L, 2);
    // Level 0 changes the globals of the running thread instead of one function's environment. The
    // isnumber test is needed because a function also converts to 0.
    if (lua50_isnumber(L, 1) && lua50_tonumber(L, 1) == 0) {
        lua50_replace(L, LUA50_GLOBALSINDEX);
    } else if (lua50_iscfunction(L, -2) || lua50_setfenv(L, -2) == 0) {
        lua50L_error(L, "`setfenv' cannot change environment of given function");
    }
    return 0;
}

int RawEqual(lua50_State* L) {
    lua50L_checkany(L, 1);
    lua50L_checkany(L, 2);
    lua50_pushboolean(L, lua50_rawequal(L, 1, 2));
    return 1;
}

// Like Lua 5.0.2, these use the topmost values as key and value.
int RawGet(lua50_State* L) {
    lua50L_checktype(L, 1, LUA50_TTABLE);
    lua50L_checkany(L, 2);
    lua50_rawget(L, 1);
    return 1;
}

int RawSet(lua50_State* L) {
    lua50L_checktype(L, 1, LUA50_TTABLE);
    lua50L_checkany(L, 2);
    lua50L_checkany(L, 3);
    lua50_rawset(L, 1);
    // The key and value are popped by the store, which leaves the table on top as the result when
    // three arguments were given.
    return 1;
}

int GcInfo(lua50_State* L) {
    lua50_pushnumber(L, static_cast<lua50_Number>(lua50_getgccount(L)));
    lua50_pushnumber(L, static_cast<lua50_Number>(lua50_getgcthreshold(L)));
    return 2;
}

int CollectGarbageFn(lua50_State* L) {
    lua50_setgcthreshold(L, lua50L_optint(L, 1, 0));
    return 0;
}

int Type(lua50_State* L) {
    lua50L_checkany(L, 1);
    lua50_pushstring(L, lua50_typename(L, lua50_type(L, 1)));
    return 1;
}

int Next(lua50_State* L) {
    lua50L_checktype(L, 1, LUA50_TTABLE);
    // Supplies nil for a missing key, which starts the traversal at the first entry.
    lua50_settop(L, 2);
    if (lua50_next(L, 1)) return 2;
    lua50_pushnil(L);
    return 1;
}

int Pairs(lua50_State* L) {
    lua50L_checktype(L, 1, LUA50_TTABLE);
    // The iterator is fetched from the globals by raw access, so a replaced next is picked up.
    lua50_pushliteral(L, "next");
    lua50_rawget(L, LUA50_GLOBALSINDEX);
    lua50_pushvalue(L, 1);
    lua50_pushnil(L);
    return 3;
}

int IPairs(lua50_State* L) {
    lua50_Number n = lua50_tonumber(L, 2);
    lua50L_checktype(L, 1, LUA50_TTABLE);
    // One function plays two parts. With the table alone it returns itself, the table and 0;
    // called by the loop with an index, it steps. The isnone test matters because the first step
    // also passes 0.
    if (n == 0 && lua50_isnone(L, 2)) {
        lua50_pushliteral(L, "ipairs");
        lua50_rawget(L, LUA50_GLOBALSINDEX);
        lua50_pushvalue(L, 1);
        lua50_pushnumber(L, 0);
        return 3;
    }
    // No integer key follows the last int: past it (or at NaN) the walk is over.
    if (!(n >= -2147483648.0f && n < 2147483648.0f)) return 0;
    int i = static_cast<int>(n) + 1;
    lua50_pushnumber(L, static_cast<lua50_Number>(i));
    lua50_rawgeti(L, 1, i);
    // Returning nothing ends the loop. For {5}, index 0 gives 1 and 5, and index 1 finds nil at 2
    // and stops.
    return lua50_isnil(L, -1) ? 0 : 2;
}

// A loaded chunk is returned alone; on failure nil is slipped under the message, so the script
// gets nil and the reason.
int LoadAux(lua50_State* L, int status) {
    if (status == 0) return 1;
    lua50_pushnil(L);
    lua50_insert(L, -2);
    return 2;
}

int LoadString(lua50_State* L) {
    size_t l;
    const char* s = lua50L_checklstring(L, 1, &l);
    const char* chunkname = lua50L_optstring(L, 2, s);
    // The length travels with the text, so zero bytes inside the string are kept.
    return LoadAux(L, lua50L_loadbuffer(L, s, l, chunkname));
}

int LoadFileFn(lua50_State* L) {
    const char* fname = lua50L_optstring(L, 1, nullptr);
    return LoadAux(L, lua50L_loadfile(L, fname));
}

int DoFile(lua50_State* L) {
    const char* fname = lua50L_optstring(L, 1, nullptr);
    int n = lua50_gettop(L);
    if (lua50L_loadfile(L, fname) != 0) lua50_error(L);
    lua50_call(L, 0, LUA50_MULTRET);
    // The arguments are still below the results, so their count is subtracted.
    return lua50_gettop(L) - n;
}

int Assert(lua50_State* L) {
    lua50L_checkany(L, 1);
    if (!lua50_toboolean(L, 1)) return lua50L_error(L, "%s", lua50L_optstring(L, 2, "assertion failed!"));
    // Only the first argument is passed back on success.
    lua50_settop(L, 1);
    return 1;
}

int Unpack(lua50_State* L) {
    lua50L_checktype(L, 1, LUA50_TTABLE);
    int n = lua50L_getn(L, 1);
    // Room for all n values must exist before the pushes below.
    lua50L_checkstack(L, n, "table too big to unpack");
    for (int i = 1; i <= n; i++) lua50_rawgeti(L, 1, i);
    return n;
}

int PCall(lua50_State* L) {
    lua50L_checkany(L, 1);
    // The count leaves out the function itself, which sits below its arguments.
    int status = lua50_pcall(L, lua50_gettop(L) - 1, LUA50_MULTRET, 0);
    lua50_pushboolean(L, status == 0);
    // The function and its arguments are gone by now, so index 1 is where the results or the
    // message begin.
    lua50_insert(L, 1);
    return lua50_gettop(L);
}

int XPCall(lua50_State* L) {
    lua50L_checkany(L, 2);
    lua50_settop(L, 2);
    // Puts the handler at index 1, below the function, so it survives the call and can be named as
    // the error handler. Its slot then receives the success flag.
    lua50_insert(L, 1);
    int status = lua50_pcall(L, 0, LUA50_MULTRET, 1);
    lua50_pushboolean(L, status == 0);
    lua50_replace(L, 1);
    return lua50_gettop(L);
}

int ToString(lua50_State* L) {
    char buff[64];
    lua50L_checkany(L, 1);
    // The metamethod's result is returned unchecked; print tests it for itself.
    if (lua50L_callmeta(L, 1, "__tostring")) return 1;
    switch (lua50_type(L, 1)) {
        case LUA50_TNUMBER: lua50_pushstring(L, lua50_tostring(L, 1)); return 1;
        case LUA50_TSTRING: lua50_pushvalue(L, 1); return 1;
        case LUA50_TBOOLEAN: lua50_pushstring(L, lua50_toboolean(L, 1) ? "true" : "false"); return 1;
        case LUA50_TTABLE: snprintf(buff, sizeof(buff), "table: %p", lua50_topointer(L, 1)); break;
        case LUA50_TFUNCTION: snprintf(buff, sizeof(buff), "function: %p", lua50_topointer(L, 1)); break;
        case LUA50_TUSERDATA:
        case LUA50_TLIGHTUSERDATA: snprintf(buff, sizeof(buff), "userdata: %p", lua50_touserdata(L, 1)); break;
        case LUA50_TTHREAD: snprintf(buff, sizeof(buff), "thread: %p", static_cast<void*>(lua50_tothread(L, 1))); break;
        default: lua50_pushliteral(L, "nil"); return 1;
    }
    lua50_pushstring(L, buff);
    return 1;
}

// False or nil gives a bare userdata, true gives one with a fresh metatable, and an existing proxy
// shares its metatable with the new one. Upvalue 1 records the metatables made here, which is how
// a proxy is told from other values.
int NewProxy(lua50_State* L) {
    lua50_settop(L, 1);
    lua50_newuserdata(L, 0);
    if (lua50_toboolean(L, 1) == 0) return 1;
    if (lua50_isboolean(L, 1)) {
        lua50_newtable(L);
        lua50_pushvalue(L, -1);
        lua50_pushboolean(L, 1);
        // Stores a copy as the key with true as its value, leaving the metatable on top for the
        // call that attaches it.
        lua50_rawset(L, lua50_upvalueindex(1));
    } else {
        int validproxy = 0;
        if (lua50_getmetatable(L, 1)) {
            // Swaps the metatable for its record: true if it was made here, nil if not.
            lua50_rawget(L, lua50_upvalueindex(1));
            validproxy = lua50_toboolean(L, -1);
            lua50_pop(L, 1);
        }
        lua50L_argcheck(L, validproxy, 1, "boolean or proxy expected");
        lua50_getmetatable(L, 1);
    }
    lua50_setmetatable(L, 2);
    return 1;
}

// ---- require ----

// Leaves the search path on the stack, where it stays alive while it is read: a finalizer run
// by a collection may change the global it came from.
const char* PushPath(lua50_State* L) {
    // A host that reads files for its scripts also says where require looks.
    const Lua50::GlobalState* g = Lua50::G(L);
    if (g->fileReader != nullptr) {
        lua50_pushstring(L, g->fileReaderPath != nullptr ? g->fileReaderPath : "");
        return lua50_tostring(L, -1);
    }
    lua50_getglobal(L, "LUA50_PATH");
    if (lua50_isstring(L, -1)) return lua50_tostring(L, -1);
    lua50_pop(L, 1);
    const char* path = getenv("LUA50_PATH");
    // Copying into a Lua string makes the result independent of the environment's own storage.
    lua50_pushstring(L, path != nullptr ? path : "?;?.lua");
    return lua50_tostring(L, -1);
}

// Pushes the next part of the path and returns where it ended. On "?;?.lua" the first call pushes
// "?" and stops at the semicolon, the second skips it and pushes "?.lua", and the third returns
// null with nothing pushed.
const char* PushNextPath(lua50_State* L, const char* path) {
    if (*path == '\0') return nullptr;
    if (*path == ';') path++;
    const char* l = strchr(path, ';');
    if (l == nullptr) l = path + strlen(path);
    lua50_pushlstring(L, path, static_cast<size_t>(l - path));
    return l;
}

// Replaces each "?" in the template on top with the package name at index 1. For "?.lua" and
// "util" the pieces are an empty string, "util" and ".lua", so n = 3. The template stays below the
// result, keeping path valid during the loop.
void PushComposedName(lua50_State* L) {
    const char* path = lua50_tostring(L, -1);
    const char* wild;
    int n = 1;
    while ((wild = strchr(path, '?')) != nullptr) {
        // Two slots for this mark and one for the tail.
        lua50L_checkstack(L, 3, "too many marks in a path component");
        lua50_pushlstring(L, path, static_cast<size_t>(wild - path));
        lua50_pushvalue(L, 1);
        path = wild + 1;
        n += 2;
    }
    lua50_pushstring(L, path);
    lua50_concat(L, n);
}

// Fixed stack slots: 1 the name, 2 _LOADED, 3 the search path, 4 the earlier result. Slot 3 must
// stay in place, since path points into that string.
int Require(lua50_State* L) {
    // Starting as a file error lets the loop run and makes an exhausted path end in the "could not
    // load" case.
    int status = LUA50_ERRFILE;
    lua50L_checkstring(L, 1);
    lua50_settop(L, 1);
    if (Lua50::G(L)->fileReader != nullptr && lua50_strlen(L, 1) > LUA50_MAXREADERNAME) {
        char head[LUA50_IDSIZE];
        snprintf(head, sizeof head, "%s", lua50_tostring(L, 1));
        return lua50L_error(L, "could not load package `%s...': its name is longer than %d bytes", head,
                            LUA50_MAXREADERNAME);
    }
    lua50_getglobal(L, "_LOADED");
    if (!lua50_istable(L, 2)) return lua50L_error(L, "`_LOADED' is not a table");
    const char* path = PushPath(L);
    lua50_pushvalue(L, 1);
    lua50_rawget(L, 2);
    // A stored false counts as not loaded, so such a package runs again.
    if (lua50_toboolean(L, -1)) return 1;
    // Only an unreadable file moves on to the next template; a file that fails to compile ends the
    // search.
    while (status == LUA50_ERRFILE) {
        // Clears the names and message left by the previous try.
        lua50_settop(L, 4);
        if ((path = PushNextPath(L, path)) == nullptr) break;
        PushComposedName(L);
        status = lua50L_loadfile(L, lua50_tostring(L, -1));
    }
    switch (status) {
        case 0:
            lua50_getglobal(L, "_REQUIREDNAME");
            // Keeps the old _REQUIREDNAME below the chunk so it can be put back after the call,
            // which a package that itself calls require depends on.
            lua50_insert(L, -2);
            lua50_pushvalue(L, 1);
            lua50_setglobal(L, "_REQUIREDNAME");
            lua50_call(L, 0, 1);
            // Moves the result under the saved name, so that setglobal takes the name and leaves
            // the result on top.
            lua50_insert(L, -2);
            lua50_setglobal(L, "_REQUIREDNAME");
            if (lua50_isnil(L, -1)) {
                // Nil cannot be stored as a table entry, so true marks the package as loaded.
                lua50_pushboolean(L, 1);
                lua50_replace(L, -2);
            }
            lua50_pushvalue(L, 1);
            lua50_pushvalue(L, -2);
            lua50_rawset(L, 2);
            return 1;
        case LUA50_ERRFILE:
            return lua50L_error(L, "could not load package `%s' from path `%s'", lua50_tostring(L, 1), PushPath(L));
        default:
            return lua50L_error(L, "error loading package `%s' (%s)", lua50_tostring(L, 1), lua50_tostring(L, -1));
    }
}

// The empty last entry stops the loop in lua50L_openlib. A function that needs an upvalue of its
// own, such as newproxy, is registered separately.
const lua50L_reg kBaseFunctions[] = {
    {"error", Error},
    {"getmetatable", GetMetatable},
    {"setmetatable", SetMetatable},
    {"getfenv", GetFenv},
    {"setfenv", SetFenv},
    {"next", Next},
    {"ipairs", IPairs},
    {"pairs", Pairs},
    {"print", Print},
    {"tonumber", ToNumberFn},
    {"tostring", ToString},
    {"type", Type},
    {"assert", Assert},
    {"unpack", Unpack},
    {"rawequal", RawEqual},
    {"rawget", RawGet},
    {"rawset", RawSet},
    {"pcall", PCall},
    {"xpcall", XPCall},
    {"collectgarbage", CollectGarbageFn},
    {"gcinfo", GcInfo},
    {"loadfile", LoadFileFn},
    {"dofile", DoFile},
    {"loadstring", LoadString},
    {"require", Require},
    {nullptr, nullptr},
};

// ---- coroutines ----

int AuxResume(lua50_State* L, lua50_State* co, int narg) {
    if (!lua50_checkstack(co, narg)) lua50L_error(L, "too many arguments to resume");
    lua50_xmove(L, co, narg);
    int status = Lua50::Resume(co, L, narg);
    if (status == 0) {
        // Everything on the coroutine's stack after a yield or return is a result, and moving it
        // all leaves that stack empty.
        int nres = lua50_gettop(co);
        if (!lua50_checkstack(L, nres)) lua50L_error(L, "too many results to resume");
        lua50_xmove(co, L, nres);
        return nres;
    }
    lua50_xmove(co, L, 1);
    // Zero is a valid number of results, so failure needs a negative value; the message is then on
    // top of L.
    return -1;
}

int CoResume(lua50_State* L) {
    lua50_State* co = lua50_tothread(L, 1);
    lua50L_argcheck(L, co, 1, "coroutine expected");
    int r = AuxResume(L, co, lua50_gettop(L) - 1);
    if (r < 0) {
        lua50_pushboolean(L, 0);
        lua50_insert(L, -2);
        return 2;
    }
    lua50_pushboolean(L, 1);
    // Slips true under the results: with r = 2, "a b true" becomes "true a b".
    lua50_insert(L, -(r + 1));
    return r + 1;
}

// Resumes the coroutine held in upvalue 1 with all the arguments. Unlike CoResume it raises a
// failure again instead of returning false, putting the caller's position before a string message.
int AuxWrap(lua50_State* L) {
    lua50_State* co = lua50_tothread(L, lua50_upvalueindex(1));
    int r = AuxResume(L, co, lua50_gettop(L));
    if (r < 0) {
        if (L->status == Lua50::ABORT_PENDING) return 0;  // the abort goes on as this returns
        if (lua50_isstring(L, -1)) {
            lua50L_where(L, 1);
            lua50_insert(L, -2);
            lua50_concat(L, 2);
        }
        lua50_error(L);
    }
    return r;
}

int CoCreate(lua50_State* L) {
    lua50L_argcheck(L, lua50_isfunction(L, 1) && !lua50_iscfunction(L, 1), 1, "Lua function expected");
    lua50_State* NL = lua50_newthread(L);
    lua50_pushvalue(L, 1);
    // Moves the copied function to the new thread, leaving the thread itself on top to be
    // returned.
    lua50_xmove(L, NL, 1);
    return 1;
}

int CoWrap(lua50_State* L) {
    // Called as a plain C++ function, so the new thread stays on top and becomes the closure's
    // upvalue.
    CoCreate(L);
    lua50_pushcclosure(L, AuxWrap, 1);
    return 1;
}

int CoYield(lua50_State* L) { return lua50_yield(L, lua50_gettop(L)); }

int CoStatus(lua50_State* L) {
    lua50_State* co = lua50_tothread(L, 1);
    lua50L_argcheck(L, co, 1, "coroutine expected");
    if (L == co) {
        lua50_pushliteral(L, "running");
    } else {
        lua50_Debug ar;
        // A coroutine that has not started has no active call either, but its function still waits
        // on its stack, so both tests are needed to call it dead.
        if (lua50_getstack(co, 0, &ar) == 0 && lua50_gettop(co) == 0) lua50_pushliteral(L, "dead");
        else lua50_pushliteral(L, "suspended");
    }
    return 1;
}

const lua50L_reg kCoroutineFunctions[] = {
    {"create", CoCreate}, {"wrap", CoWrap}, {"resume", CoResume}, {"yield", CoYield}, {"status", CoStatus},
    {nullptr, nullptr},
};

}  // namespace

int lua50open_base(lua50_State* L) {
    lua50_pushliteral(L, "_G");
    lua50_pushvalue(L, LUA50_GLOBALSINDEX);
    // With no library name the functions go into the table on top, here the globals.
    lua50L_openlib(L, nullptr, kBaseFunctions, 0);
    lua50_pushliteral(L, "_VERSION");
    lua50_pushliteral(L, LUA50_VERSION);
    lua50_rawset(L, -3);
    // newproxy keeps the metatables it made in a weak-keyed table.
    lua50_pushliteral(L, "newproxy");
    lua50_newtable(L);
    lua50_pushvalue(L, -1);
    lua50_setmetatable(L, -2);
    lua50_pushliteral(L, "__mode");
    lua50_pushliteral(L, "k");
    lua50_rawset(L, -3);
    // The weak table becomes upvalue 1, where NewProxy looks for it.
    lua50_pushcclosure(L, NewProxy, 1);
    lua50_rawset(L, -3);
    // The "_G" key pushed at the start is still below the globals table, which here is both the
    // target and the value.
    lua50_rawset(L, -1);
    lua50L_openlib(L, LUA50_COLIBNAME, kCoroutineFunctions, 0);
    // Require raises an error unless this table exists.
    lua50_newtable(L);
    lua50_setglobal(L, "_LOADED");
    return 0;
}
