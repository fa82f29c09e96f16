#pragma once

#include "EngineCore/HighLevel/Scripting/ScriptTablePackage.h"
#include "EngineCore/LowLevel/Core/Maths/Scalar.h"
#include "EngineCore/LowLevel/Core/Types.h"

namespace Corvane::EngineCore {

class ScriptFrame;

// The light package: type, switches, colour, clip mask and shadow clip rectangle of an
// object's light attribute. The renderer reads the fields when it next draws.
class AIScriptAPI_Light final : public ScriptTablePackage {
public:
    AIScriptAPI_Light();

    static AIScriptAPI_Light& GetInstance();

    static int GetType(ScriptFrame& frame);
    static int IsDynamic(ScriptFrame& frame);
    static int SetDynamic(ScriptFrame& frame);
    static int IsActive(ScriptFrame& frame);
    static int SetActive(ScriptFrame& frame);
    static int SetColor(ScriptFrame& frame);
    static int GetColor(ScriptFrame& frame);
    static int SetClipMaskBit(ScriptFrame& frame);
    static int GetClipMaskBit(ScriptFrame& frame);
    static int SetDynamicShadowsViewSpaceClipRectangle(ScriptFrame& frame);
    static int GetDynamicShadowsViewSpaceClipRectangle(ScriptFrame& frame);

    // A colour channel from 0 to 1 as its byte: times 255, truncated, clamped to 0..255.
    static u32 ChannelToByte(f32 value);
};

} // namespace Corvane::EngineCore
