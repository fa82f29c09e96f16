#pragma once

#include "EngineCore/LowLevel/Core/Array.h"
#include "EngineCore/LowLevel/Core/Maths/Scalar.h"
#include "EngineCore/LowLevel/Core/Maths/Vector2.h"
#include "EngineCore/LowLevel/Core/Timer.h"
#include "EngineCore/LowLevel/Core/Types.h"

namespace Corvane::EngineCore {

class HUDElement;
class HUDTree;
class Renderer;

// Draws the users' HUD trees over the view: the kernel adds the trees of a frame, the renderer
// asks whether one covers the screen, draws their offscreen outputs before the scene and the
// trees themselves after it.
class RendererHUDManager {
public:
    RendererHUDManager() = default;
    ~RendererHUDManager();
    RendererHUDManager(const RendererHUDManager&) = delete;
    RendererHUDManager& operator=(const RendererHUDManager&) = delete;

    void SetRenderer(Renderer* owner) { renderer = owner; }
    // Lists the tree for this frame (once), holding a reference.
    void AddTree(HUDTree* tree);
    bool IsScreenCovered() const;
    // Draws every listed tree; with flush the trees are released and the list emptied.
    bool Render(bool flush);
    // Releases every listed tree and empties the list.
    void Clear();
    // Clip rectangle and fractions: left, right, bottom, top.
    void DrawComponent(HUDElement* element, const Vector2& parentCentre, const Vector2& parentHalfSize,
                       const f32* clipRectangle, f32 parentOpacity, const f32 clipFractions[4]);
    bool RenderOffscreenOutputs();

    void SetHorizontalScale(f32 scale) { horizontalScale = scale; }
    f32 GetHorizontalScale() const { return horizontalScale; }
    const Array<HUDTree*>& GetTrees() const { return trees; }

private:
    Renderer* renderer = nullptr;
    Array<HUDTree*> trees;
    f32 hudAspect = 1.0f;
    f32 inverseHUDAspect = 1.0f;
    f32 horizontalScale = 1.0f;
    Timer cursorTimer;
    Vector2 textShadowOffset{0.0f, 0.0f};
};

} // namespace Corvane::EngineCore
