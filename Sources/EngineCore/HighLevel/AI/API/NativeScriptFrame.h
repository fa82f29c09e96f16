#pragma once

#include "EngineCore/HighLevel/AI/API/NativeAPIRow.h"
#include "EngineCore/HighLevel/AI/API/ScriptFrame.h"
#include "EngineCore/HighLevel/Scripting/ScriptAPIFunction.h"
#include "EngineCore/K7ZX/AIVariable.h"

namespace Corvane::EngineCore {

// The frame over native records: argument position p is record p - 1, and positions past the
// argument count read as nil. Results are written from record 0 up to the room the caller
// gives; texts go through the string pool and handles are indexes of the game's handle table.
class NativeScriptFrame final : public ScriptFrame {
public:
    NativeScriptFrame(u32 argumentCount, const K7ZX::AIVariable* arguments, K7ZX::AIVariable* results, u32 room)
        : argumentCount(arguments != nullptr ? argumentCount : 0), arguments(arguments), results(results),
          room(results != nullptr ? room : 0)
    {
    }

    u32 GetArgumentCount() const override { return argumentCount; }
    ValueKind GetKind(u32 position) const override;
    bool IsNumber(u32 position) const override { return Argument(position).IsNumeric(); }
    bool IsString(u32 position) const override;
    f32 ReadNumber(u32 position) const override { return Argument(position).ToNumber(); }
    bool ReadBoolean(u32 position) const override { return Argument(position).ToBoolean(); }
    const char* ReadString(u32 position, u32& length) const override;
    u32 ReadHandle(u32 position) const override;

    // Defined here so that a body folded into its adapter writes its results in place.
    void PushNil() override
    {
        if (K7ZX::AIVariable* result = NextResult())
            result->SetNil();
    }
    void PushNumber(f32 value) override
    {
        if (K7ZX::AIVariable* result = NextResult())
            result->SetNumber(value);
    }
    void PushString(const char* text, u32 length) override;
    void PushBoolean(bool value) override
    {
        if (K7ZX::AIVariable* result = NextResult())
            result->SetBoolean(value);
    }
    void PushHandle(u32 handle) override
    {
        if (K7ZX::AIVariable* result = NextResult())
            result->SetHandleIndex(handle);
    }

    // Results the body pushed, whether or not they had room.
    u32 GetPushedCount() const { return pushed; }
    // Results written into the records.
    u32 GetWrittenCount() const { return pushed < room ? pushed : room; }
    // Fills the records the body left unwritten with nil, up to count.
    void PadResults(u32 count)
    {
        for (u32 i = GetWrittenCount(); i < count && i < room; ++i)
            results[i].SetNil();
    }

private:
    const K7ZX::AIVariable& Argument(u32 position) const;
    // The next result record, null past the room (the push is then counted and dropped).
    K7ZX::AIVariable* NextResult()
    {
        const u32 index = pushed++;
        return index < room ? &results[index] : nullptr;
    }

    u32 argumentCount;
    const K7ZX::AIVariable* arguments;
    K7ZX::AIVariable* results;
    u32 room;
    u32 pushed = 0;
};

// The native function of a body: every call writes exactly resultCount results (nil where the
// body pushed fewer); a negative count (a count that depends on the call) gives the body room
// for NativeAPITable::kMaxVariableResults results and returns what it pushed.
// Flattened: the body folds into its adapter, so its pushes write the records directly.
template <ScriptAPIFunction::Body body, int resultCount>
[[gnu::flatten]] u32 NativeScriptAdapter(u32 argumentCount, const K7ZX::AIVariable* arguments, K7ZX::AIVariable* results)
{
    constexpr u32 room = resultCount >= 0 ? static_cast<u32>(resultCount) : NativeAPITable::kMaxVariableResults;
    NativeScriptFrame frame(argumentCount, arguments, results, room);
    body(frame);
    if constexpr (resultCount >= 0) {
        frame.PadResults(room);
        return room;
    } else {
        return frame.GetWrittenCount();
    }
}

} // namespace Corvane::EngineCore
