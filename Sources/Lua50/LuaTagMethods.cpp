// Metamethod lookup: raw reads of the event names in a metatable, with a per-table cache
// of the first events known to be absent.

#include "Lua50/LuaCore.h"

namespace Lua50 {

void InitTagMethods(lua50_State* L) {
    static const char* const kEventNames[TM_N] = {"__index", "__newindex", "__gc",  "__mode", "__eq",
                                                  "__add",   "__sub",      "__mul", "__div",  "__pow",
                                                  "__unm",   "__lt",       "__le",  "__concat", "__call"};
    for (int i = 0; i < TM_N; i++) {
        G(L)->tmname[i] = NewString(L, kEventNames[i]);
        G(L)->tmname[i]->reserved = 1;
    }
}

const TValue* GetTMFromTable(Table* events, TMS event, TString* ename) {
    const TValue* tm = TableGetStr(events, ename);
    if (tm == nullptr || IsNil(tm)) {
        if (event < 8) events->flags = static_cast<uint8_t>(events->flags | (1u << event));
        return nullptr;
    }
    return tm;
}

// Returns the handler for `event` of `o`, or the nil object.
const TValue* GetTMByObj(lua50_State* L, const TValue* o, TMS event) {
    Table* mt = nullptr;
    if (IsTable(o)) mt = HValue(o)->metatable;
    else if (o->tt == LUA50_TUSERDATA) mt = UValue(o)->metatable;
    if (mt == nullptr) return &G(L)->nilobject;
    const TValue* tm = TableGetStr(mt, G(L)->tmname[event]);
    return tm ? tm : &G(L)->nilobject;
}

}  // namespace Lua50
