/*
 * Holds the conversions that work on any frame, built on its virtual reads and pushes, and a
 * shared check that refuses a call whose name argument is too long to be a path.
 */
#include "EngineCore/HighLevel/AI/API/ScriptFrame.h"

#include "EngineCore/HighLevel/AI/API/ScriptNameArguments.h"
#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/LogBudget.h"

#include <cstring>

namespace Corvane::EngineCore {

u32 ScriptFrame::ReadIndex(u32 position) const
{
    f32 value = ReadNumber(position);
    // Written as a negated test so that NaN, which fails every comparison, also returns 0.
    if (!(value > 0.0f))
        return 0;
    // The constant rounds to 2^32 as a float, so whatever passes this test fits the cast below.
    if (value >= 4294967295.0f)
        return 0xFFFFFFFFu;
    return static_cast<u32>(value);
}

void ScriptFrame::PushText(const char* text)
{
    if (text == nullptr)
        PushNil();
    else
        PushString(text, static_cast<u32>(std::strlen(text)));
}

String ScriptFrame::ReadText(u32 position) const
{
    u32 length = 0;
    const char* text = ReadString(position, length);
    String value;
    if (text != nullptr)
        value.AppendBytes(length, text);
    return value;
}

// Returns true once it has pushed the call's complete set of failure results, so the caller must
// then push nothing more. On false the frame is untouched.
bool RefuseLongNames(ScriptFrame& frame, u32 positions, u32 results)
{
    const u32 count = frame.GetArgumentCount();
    for (u32 position = 1; position <= count && position < 32; ++position) {
        if ((positions & NameAt(position)) == 0 || frame.GetKind(position) != ScriptFrame::kString)
            continue;
        u32 length = 0;
        const char* name = frame.ReadString(position, length);
        if (name == nullptr || length <= File::kMaxPathLength)
            continue;
        // The budget limits only the warning; the name is refused either way.
        if (LogBudget::Game().Admit(LogBudget::kQuotedBytes + 96))
            Log::WarningF(LogCategory::Scripting, "Name '%.*s...' of %u bytes refused: no path is longer than %u bytes",
                          LogBudget::kQuotedBytes, name, length, File::kMaxPathLength);
        // The low byte of results is the count, and bit 8 + i makes result i false instead of nil:
        // 0x102 pushes false, then nil.
        for (u32 i = 0; i < (results & 0xFFu); ++i) {
            if ((results >> 8) & (1u << i))
                frame.PushBoolean(false);
            else
                frame.PushNil();
        }
        return true;
    }
    return false;
}

} // namespace Corvane::EngineCore
