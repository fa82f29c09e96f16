#pragma once

#include "EngineCore/HighLevel/AI/API/ScriptFrame.h"
#include "EngineCore/LowLevel/Core/String.h"
#include "EngineCore/LowLevel/Core/Types.h"

namespace Corvane::EngineCore {

// Argument reading shared by the device packages (input, sound, music, microphone, video and
// pixel map): integers truncated with saturation (NaN gives 0, so no cast leaves its range),
// texts copied into engine strings.
struct DeviceScriptArguments {
    // Truncated to a signed integer; passed on as unsigned, a negative index names no joypad.
    static i32 ReadSigned(const ScriptFrame& frame, u32 position)
    {
        const f32 value = frame.ReadNumber(position);
        if (!(value == value))
            return 0;
        if (value >= 2147483647.0f)
            return 2147483647;
        if (value <= -2147483648.0f)
            return -2147483647 - 1;
        return static_cast<i32>(value);
    }

    static void PushText(ScriptFrame& frame, const String& text)
    {
        frame.PushString(text.GetBuffer(), text.GetCharacterCount());
    }
};

} // namespace Corvane::EngineCore
