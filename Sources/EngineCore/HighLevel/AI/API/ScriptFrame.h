#pragma once

#include "EngineCore/LowLevel/Core/Maths/Scalar.h"
#include "EngineCore/LowLevel/Core/String.h"
#include "EngineCore/LowLevel/Core/Types.h"

namespace Corvane::EngineCore {

// The neutral argument frame every script function body is written against: arguments are
// read by 1-based position, results are pushed in order, and the body returns how many it
// pushed. One adapter implements it over the Lua stack, another over native records.
class ScriptFrame {
public:
    // Value kinds as script functions classify them (Lua's nil, boolean, light userdata,
    // number and string; everything else is kOther).
    enum ValueKind : u32 { kNone, kNil, kBoolean, kHandle, kNumber, kString, kOther };

    virtual ~ScriptFrame() = default;

    virtual u32 GetArgumentCount() const = 0;
    virtual ValueKind GetKind(u32 position) const = 0;
    // A number, or a string that converts to one.
    virtual bool IsNumber(u32 position) const = 0;
    // A string, or a number (which reads as its text).
    virtual bool IsString(u32 position) const = 0;
    // 0 when the value is no number and no numeric string.
    virtual f32 ReadNumber(u32 position) const = 0;
    // nil and false are false; every other value is true.
    virtual bool ReadBoolean(u32 position) const = 0;
    // The text in place (numbers converted), null with length 0 when the value has none.
    virtual const char* ReadString(u32 position, u32& length) const = 0;
    // The handle index a value carries: the light userdata's value, 0 for anything else.
    virtual u32 ReadHandle(u32 position) const = 0;

    virtual void PushNil() = 0;
    virtual void PushNumber(f32 value) = 0;
    virtual void PushString(const char* text, u32 length) = 0;
    virtual void PushBoolean(bool value) = 0;
    virtual void PushHandle(u32 handle) = 0;
    // Three numbers in order, as every function giving a vector or a colour returns them: one
    // call where an adapter can push them together.
    virtual void PushNumbers(f32 x, f32 y, f32 z)
    {
        PushNumber(x);
        PushNumber(y);
        PushNumber(z);
    }
    // Room for count more results beyond what every function may push; false when there is none.
    virtual bool ReserveResults(u32 /*count*/) { return true; }

    // The text as an engine String: empty when the value has none.
    String ReadText(u32 position) const;
    // An index or count: truncated toward zero, negative and NaN read as 0, large values saturate.
    u32 ReadIndex(u32 position) const;
    // A C text: null pushes nil.
    void PushText(const char* text);
};

} // namespace Corvane::EngineCore
