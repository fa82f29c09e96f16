#pragma once

#include "EngineCore/LowLevel/Core/Array.h"
#include "EngineCore/LowLevel/Core/Maths/Vector2.h"
#include "EngineCore/LowLevel/Core/Timer.h"
#include "EngineCore/LowLevel/Core/Types.h"

namespace Corvane::EngineCore {

class GFXDevice;
class GFXFont;
class GFXTexture;
class HUDElement;
class HUDOutput;
class HUDTree;
class Renderer;

// Draws the users' HUD trees over the view through the device's screen drawing, in the -1..1
// screen square (x to the right, y up), and their offscreen outputs into render maps.
class RendererHUDManager {
public:
    // A screen rectangle: left, bottom, right, top.
    struct Rect {
        f32 left = -1.0f;
        f32 bottom = -1.0f;
        f32 right = 1.0f;
        f32 top = 1.0f;
    };
    // The share of a rectangle cut away on each side, 0..1 of its width or height.
    struct ClipFractions {
        f32 left = 0.0f;
        f32 right = 0.0f;
        f32 bottom = 0.0f;
        f32 top = 0.0f;
    };

    RendererHUDManager();
    ~RendererHUDManager();
    RendererHUDManager(const RendererHUDManager&) = delete;
    RendererHUDManager& operator=(const RendererHUDManager&) = delete;

    void SetRenderer(Renderer* renderer) { owner = renderer; }
    void AddTree(HUDTree* tree);
    bool IsScreenCovered() const;
    bool Render(bool flush);
    void Clear();
    bool RenderOffscreenOutputs();
    void DrawComponent(HUDElement* element, const Vector2& parentCentre, const Vector2& parentHalfSize,
                       const Rect* clip, f32 parentOpacity, const ClipFractions& fractions);

    void SetHorizontalScale(f32 scale) { horizontalScale = scale; }
    f32 GetHorizontalScale() const { return horizontalScale; }
    f32 GetHUDAspect() const { return hudAspect; }
    f32 GetInverseHUDAspect() const { return inverseHUDAspect; }
    const Array<HUDTree*>& GetTrees() const { return trees; }

    // Alpha byte a drawn at opacity o: the alpha enters squared, 255 x (a / 255)² x o.
    static u32 FadeColor(u32 color, f32 opacity);
    // The rectangle of a component of screen size (width, height) around centre c, placed by its
    // origin code.
    static Rect PlaceByOrigin(u8 origin, const Vector2& c, f32 width, f32 height);

private:
    // What one component's drawing hands to its parts.
    struct Drawn {
        HUDElement* element;
        Rect rect;
        ClipFractions cut;
        f32 opacity;
        Vector2 centre;
        Vector2 halfSize;
    };

    GFXDevice* Device() const;
    void SetHUDAspect(f32 aspect);
    void DrawTreeOutputs(GFXDevice& device, HUDTree* tree);
    void DrawShape(const Drawn& d, const Rect& rect, bool filled, u32 color, GFXTexture* texture, bool clamp,
                   f32 offsetU, f32 offsetV, f32 scaleU, f32 scaleV, u8 filtering, const ClipFractions& cut);
    void DrawImage(const Drawn& d, const Rect& rect, u32 color, GFXTexture* texture, const ClipFractions& cut);
    // The shown bytes, the cursor and the alignment of one text call.
    struct TextSpan {
        u16 first = 0;
        u16 end = 0xFFFF;
        u16 cursor = 0xFFFF;
        u32 cursorColor = 0;
        bool ownAlignment = true;
        u8 horizontalAlignment = 0;
        u8 verticalAlignment = 0;
    };
    static TextSpan DisplayRange(const HUDElement& element);
    void DrawText(const Drawn& d, const Rect& rect, const char* text, u32 color, const ClipFractions& cut,
                  const TextSpan& span, bool shadow, bool always);
    void DrawContent(const Drawn& d);
    void DrawSliderThumb(const Drawn& d);
    void DrawCheck(const Drawn& d);
    void DrawMedia(const Drawn& d);
    void DrawList(const Drawn& d);
    void DrawListScrollBar(const Drawn& d);
    void DrawListRow(const Drawn& d, u32 row, const ClipFractions& cut);
    GFXFont* FontOf(const HUDElement* element) const;
    static void ReportMissingFont(const HUDElement& element, const char* text);
    u32 ShadowColor(const Drawn& d, u32 foreground) const;
    Rect SnapToPixels(const Rect& rect) const;

    Renderer* owner = nullptr;
    Array<HUDTree*> trees;
    f32 hudAspect = 1.0f;
    f32 inverseHUDAspect = 1.0f;
    f32 horizontalScale = 1.0f;
    Timer cursorTimer;
    Vector2 textShadowOffset;
    // The tree being drawn, and the pixel size of what is drawn into.
    HUDTree* currentTree = nullptr;
    GFXDevice* drawingDevice = nullptr;
    u32 frameWidth = 0;
    u32 frameHeight = 0;
};

} // namespace Corvane::EngineCore
