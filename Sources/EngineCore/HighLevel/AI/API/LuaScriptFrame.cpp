/*
 * Implements the script frame directly on the Lua stack, so positions are Lua's own, counted from
 * 1, and each push adds a result on top of the arguments. Nothing is cached: every read asks Lua
 * again.
 */
#include "EngineCore/HighLevel/AI/API/LuaScriptFrame.h"

#include "Lua50/lua50.h"

#include <cstdint>
#include <cstring>

namespace Corvane::EngineCore {

// This is the height of the stack, so it counts pushed results too; read it before the first push.
u32 LuaScriptFrame::GetArgumentCount() const { return static_cast<u32>(lua50_gettop(state)); }

ScriptFrame::ValueKind LuaScriptFrame::GetKind(u32 position) const
{
    switch (lua50_type(state, static_cast<int>(position))) {
    case LUA50_TNONE: return kNone;
    case LUA50_TNIL: return kNil;
    case LUA50_TBOOLEAN: return kBoolean;
    case LUA50_TLIGHTUSERDATA: return kHandle;
    case LUA50_TNUMBER: return kNumber;
    case LUA50_TSTRING: return kString;
    default: return kOther;
    }
}

// Follows Lua's conversion rules, not GetKind: the text "12" counts as a number here, and a number
// counts as a string in IsString.
bool LuaScriptFrame::IsNumber(u32 position) const { return lua50_isnumber(state, static_cast<int>(position)) != 0; }

bool LuaScriptFrame::IsString(u32 position) const { return lua50_isstring(state, static_cast<int>(position)) != 0; }

f32 LuaScriptFrame::ReadNumber(u32 position) const { return lua50_tonumber(state, static_cast<int>(position)); }

// Only nil, false and an absent argument read as false; the number 0 and the empty text are true.
bool LuaScriptFrame::ReadBoolean(u32 position) const { return lua50_toboolean(state, static_cast<int>(position)) != 0; }

const char* LuaScriptFrame::ReadString(u32 position, u32& length) const
{
    // Texts end at their first zero byte, as plug-ins see them: a key or a name never carries
    // bytes a C text would drop.
    const char* text = lua50_tostring(state, static_cast<int>(position));
    // Measured up to the first zero byte, not by Lua's own length: "ab", a zero byte and "cd" give
    // 2.
    length = text != nullptr ? static_cast<u32>(std::strlen(text)) : 0;
    return text;
}

u32 LuaScriptFrame::ReadHandle(u32 position) const
{
    // Any other kind reads as 0, the same answer as a pushed handle of 0.
    if (lua50_type(state, static_cast<int>(position)) != LUA50_TLIGHTUSERDATA)
        return 0;
    return static_cast<u32>(reinterpret_cast<std::uintptr_t>(lua50_touserdata(state, static_cast<int>(position))));
}

bool LuaScriptFrame::ReserveResults(u32 count)
{
    // Makes room for count further values; false means the stack could not grow, and the values
    // must not be pushed.
    return lua50_checkstack(state, static_cast<int>(count)) != 0;
}

void LuaScriptFrame::PushNil() { lua50_pushnil(state); }

void LuaScriptFrame::PushNumber(f32 value) { lua50_pushnumber(state, value); }

void LuaScriptFrame::PushNumbers(f32 x, f32 y, f32 z)
{
    lua50_pushnumber(state, x);
    lua50_pushnumber(state, y);
    lua50_pushnumber(state, z);
}

// With length 0 the text pointer is not used, so it may be null.
void LuaScriptFrame::PushString(const char* text, u32 length) { lua50_pushlstring(state, length > 0 ? text : "", length); }

void LuaScriptFrame::PushBoolean(bool value) { lua50_pushboolean(state, value ? 1 : 0); }

void LuaScriptFrame::PushHandle(u32 handle)
{
    lua50_pushlightuserdata(state, reinterpret_cast<void*>(static_cast<std::uintptr_t>(handle)));
}

} // namespace Corvane::EngineCore
