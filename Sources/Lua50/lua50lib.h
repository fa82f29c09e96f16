#pragma once
// Openers of the libraries of our Lua 5.0 runtime: the base library (with the
// `coroutine` table) and the string functions the engine exposes.

#include "Lua50/lua50.h"

#define LUA50_COLIBNAME "coroutine"
#define LUA50_STRLIBNAME "string"

int lua50open_base(lua50_State* L);
int lua50open_string(lua50_State* L);

// The string functions one by one, for a host that publishes them in tables of its own.
int lua50str_len(lua50_State* L);
int lua50str_sub(lua50_State* L);
int lua50str_char(lua50_State* L);
int lua50str_rep(lua50_State* L);
int lua50str_byte(lua50_State* L);
int lua50str_dump(lua50_State* L);
int lua50str_find(lua50_State* L);
int lua50str_gfind(lua50_State* L);
int lua50str_gsub(lua50_State* L);
