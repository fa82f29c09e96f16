#pragma once

#include "EngineCore/HighLevel/Scripting/ScriptTablePackage.h"
#include "EngineCore/K7ZX/AIFunction.h"
#include "EngineCore/LowLevel/Core/Types.h"

namespace Corvane::EngineCore {

class ScriptFrame;

// The pixel map package: maps made or found by name, their size and format, pixels written
// while locked, pens, fills, brushes and blend modes, and saving into the cache as a texture.
class AIScriptAPI_PixelMap final : public ScriptTablePackage {
public:
    AIScriptAPI_PixelMap();

    static AIScriptAPI_PixelMap& GetInstance();

    // Colour arguments packed R << 24 | G << 16 | B << 8 | A without masking the channels.
    static u32 PackColour(i32 r, i32 g, i32 b, i32 a);

    static int GetWidth(ScriptFrame& frame);
    static int GetHeight(ScriptFrame& frame);
    static int Resize(ScriptFrame& frame);
    static int Lock(ScriptFrame& frame);
    static int Unlock(ScriptFrame& frame);
    static int SetPixel(ScriptFrame& frame);
    static int GetPixel(ScriptFrame& frame);
    static int CreateBrushFromTexture(ScriptFrame& frame);
    static int CreateBrushFromRectangle(ScriptFrame& frame);
    static int DestroyBrush(ScriptFrame& frame);
    static int GetBrushCount(ScriptFrame& frame);
    static int GetBrushOrigin(ScriptFrame& frame);
    static int SetBrushOrigin(ScriptFrame& frame);
    static int GetBrushWidth(ScriptFrame& frame);
    static int GetBrushHeight(ScriptFrame& frame);
    static int SetPenColor(ScriptFrame& frame);
    static int SetFillColor(ScriptFrame& frame);
    static int SetPenBrush(ScriptFrame& frame);
    static int SetFillBrush(ScriptFrame& frame);
    static int SetPenMode(ScriptFrame& frame);
    static int SetFillMode(ScriptFrame& frame);
    static int SetBlendMode(ScriptFrame& frame);
    static int Clear(ScriptFrame& frame);
    static int DrawPoint(ScriptFrame& frame);
    static int DrawLine(ScriptFrame& frame);
    static int DrawRectangle(ScriptFrame& frame);
    static int SaveToTexture(ScriptFrame& frame);
    static int GetResourceHandle(ScriptFrame& frame);
    static int NewInstance(ScriptFrame& frame);
    static int SetPixelFormat(ScriptFrame& frame);

    // Native only: whole images between plug-in memory and a map. Both need a pixel map handle;
    // setPixels also a non-null address (raw addresses travel as type 0x80 with the address as
    // payload). Anything else does nothing: setPixels writes nothing, getPixels no result.
    static u32 SetPixels(u32 argumentCount, const K7ZX::AIVariable* arguments, K7ZX::AIVariable* results);
    static u32 GetPixels(u32 argumentCount, const K7ZX::AIVariable* arguments, K7ZX::AIVariable* results);
};

} // namespace Corvane::EngineCore
