#pragma once
// The auxiliary library of our Lua 5.0 runtime.

#include <cstdio>

#include "Lua50/lua50.h"

#define LUA50_NOREF (-2)
#define LUA50_REFNIL (-1)
#define LUA50L_BUFFERSIZE BUFSIZ

struct lua50L_reg {
    const char* name;
    lua50_CFunction func;
};

void lua50L_openlib(lua50_State* L, const char* libname, const lua50L_reg* l, int nup);
int lua50L_getmetafield(lua50_State* L, int obj, const char* e);
int lua50L_callmeta(lua50_State* L, int obj, const char* e);
int lua50L_typerror(lua50_State* L, int narg, const char* tname);
int lua50L_argerror(lua50_State* L, int numarg, const char* extramsg);
const char* lua50L_checklstring(lua50_State* L, int numArg, size_t* l);
const char* lua50L_optlstring(lua50_State* L, int numArg, const char* def, size_t* l);
lua50_Number lua50L_checknumber(lua50_State* L, int numArg);
lua50_Number lua50L_optnumber(lua50_State* L, int nArg, lua50_Number def);
// A number argument as an integer, its fraction dropped: a value past the type's range gives the
// nearest limit, and NaN gives 0.
int lua50L_checkint(lua50_State* L, int numArg);
long lua50L_checklong(lua50_State* L, int numArg);
int lua50L_optint(lua50_State* L, int nArg, int def);
long lua50L_optlong(lua50_State* L, int nArg, long def);
void lua50L_checkstack(lua50_State* L, int sz, const char* msg);
void lua50L_checktype(lua50_State* L, int narg, int t);
void lua50L_checkany(lua50_State* L, int narg);
int lua50L_newmetatable(lua50_State* L, const char* tname);
void lua50L_getmetatable(lua50_State* L, const char* tname);
void* lua50L_checkudata(lua50_State* L, int ud, const char* tname);
void lua50L_where(lua50_State* L, int lvl);
int lua50L_error(lua50_State* L, const char* fmt, ...);
int lua50L_findstring(const char* st, const char* const lst[]);
int lua50L_getn(lua50_State* L, int t);
void lua50L_setn(lua50_State* L, int t, int n);
int lua50L_loadfile(lua50_State* L, const char* filename);
int lua50L_loadbuffer(lua50_State* L, const char* buff, size_t sz, const char* name);

#define lua50L_argcheck(L, cond, numarg, extramsg) \
    ((void)((cond) || lua50L_argerror(L, (numarg), (extramsg))))
#define lua50L_checkstring(L, n) (lua50L_checklstring(L, (n), nullptr))
#define lua50L_optstring(L, n, d) (lua50L_optlstring(L, (n), (d), nullptr))

// Strings built in pieces; intermediate pieces live on the Lua stack.
struct lua50L_Buffer {
    char* p;  // current position in buffer
    int lvl;  // number of strings in the stack (level)
    lua50_State* L;
    char buffer[LUA50L_BUFFERSIZE];
};

#define lua50L_putchar(B, c) \
    ((void)((B)->p < ((B)->buffer + LUA50L_BUFFERSIZE) || lua50L_prepbuffer(B)), (*(B)->p++ = (char)(c)))
#define lua50L_addsize(B, n) ((B)->p += (n))

void lua50L_buffinit(lua50_State* L, lua50L_Buffer* B);
char* lua50L_prepbuffer(lua50L_Buffer* B);
void lua50L_addlstring(lua50L_Buffer* B, const char* s, size_t l);
void lua50L_addstring(lua50L_Buffer* B, const char* s);
void lua50L_addvalue(lua50L_Buffer* B);
void lua50L_pushresult(lua50L_Buffer* B);

// Compatibility: load and run, reporting errors through _ALERT or standard error.
int lua50_dofile(lua50_State* L, const char* filename);
int lua50_dostring(lua50_State* L, const char* str);
int lua50_dobuffer(lua50_State* L, const char* buff, size_t sz, const char* n);
