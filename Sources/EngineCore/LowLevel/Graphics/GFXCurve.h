#pragma once

#include "EngineCore/LowLevel/Graphics/Curve3.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderable.h"

namespace Corvane::EngineCore {

// A curve of a shape, drawn as a line strip whose colour runs from the start colour to the end
// colour (GFXColor values, R << 24 | G << 16 | B << 8 | A).
class GFXCurve : public GFXRenderable, public Curve3 {
public:
    u32 GetStartColor() const { return startColor; }
    u32 GetEndColor() const { return endColor; }
    void SetStartColor(u32 color) { startColor = color; }
    void SetEndColor(u32 color) { endColor = color; }

private:
    u32 startColor = 0xFFFFFFFFu;
    u32 endColor = 0xFFFFFFFFu;
};

} // namespace Corvane::EngineCore
