#pragma once

#include "EngineCore/HighLevel/AI/API/ScriptFrame.h"
#include "EngineCore/HighLevel/AI/API/ScriptNameArguments.h"
#include "EngineCore/HighLevel/Scripting/ScriptAPIFunction.h"

struct lua50_State;

namespace Corvane::EngineCore {

// The frame over the Lua stack: arguments are the stack positions of the call.
class LuaScriptFrame final : public ScriptFrame {
public:
    explicit LuaScriptFrame(lua50_State* state) : state(state) {}

    u32 GetArgumentCount() const override;
    ValueKind GetKind(u32 position) const override;
    bool IsNumber(u32 position) const override;
    bool IsString(u32 position) const override;
    f32 ReadNumber(u32 position) const override;
    bool ReadBoolean(u32 position) const override;
    const char* ReadString(u32 position, u32& length) const override;
    u32 ReadHandle(u32 position) const override;

    void PushNil() override;
    void PushNumber(f32 value) override;
    void PushString(const char* text, u32 length) override;
    void PushBoolean(bool value) override;
    void PushHandle(u32 handle) override;
    void PushNumbers(f32 x, f32 y, f32 z) override;
    bool ReserveResults(u32 count) override;

    // The Lua state of the call, for bodies that are Lua library functions themselves.
    lua50_State* GetState() const { return state; }

private:
    lua50_State* state;
};

// The Lua host function of a body: the implementation a function row registers with Lua. A
// function that takes names (ScriptNameArguments.h) refuses one longer than any path before its
// body runs, answering the refusal's results.
template <ScriptAPIFunction::Body body, u32 names = 0, u32 refusal = 0>
int LuaScriptAdapter(lua50_State* state)
{
    LuaScriptFrame frame(state);
    if constexpr (names != 0) {
        if (RefuseLongNames(frame, names, refusal))
            return static_cast<int>(refusal & 0xFFu);
    }
    return body(frame);
}

} // namespace Corvane::EngineCore
