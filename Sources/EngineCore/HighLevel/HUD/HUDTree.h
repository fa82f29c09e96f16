#pragma once

namespace Corvane::EngineCore {

// The HUD of one user. It shows nothing until the HUD subsystem lands; it keeps the user's
// viewport that the kernel gives it before drawing.
class HUDTree {
public:
    HUDTree();
    ~HUDTree();
    HUDTree(const HUDTree&) = delete;
    HUDTree& operator=(const HUDTree&) = delete;

    void SetViewport(float x, float y, float width, float height);
    void Clear() {}
    void Update(float) {}
};

} // namespace Corvane::EngineCore
