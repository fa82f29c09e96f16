#include "EngineCore/HighLevel/AI/API/ScriptFrame.h"

#include <cstring>

namespace Corvane::EngineCore {

u32 ScriptFrame::ReadIndex(u32 position) const
{
    f32 value = ReadNumber(position);
    if (!(value > 0.0f))
        return 0;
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

} // namespace Corvane::EngineCore
