#pragma once

namespace Corvane::EngineCore {

// The font resource's engine-wide glyph rasteriser. Until the fonts land there is no
// rasteriser to start or to destroy.
class GFXFont {
public:
    static bool InitializeSystem();
    static void ShutdownSystem();
};

} // namespace Corvane::EngineCore
