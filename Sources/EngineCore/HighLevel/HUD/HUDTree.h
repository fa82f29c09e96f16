#pragma once

#include "EngineCore/LowLevel/Core/Types.h"

namespace Corvane::EngineCore {

class AIVariable;
class HUDAction;
class HUDElement;
class String;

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
    void UpdateFromInput(bool /*overlayMoviePlaying*/) {}

    // Actions by tag, their calls and the focused edit field, for the client's HUD calls:
    // stand-in until the HUD lands, a tree without actions that never holds a focus.
    HUDAction* FindAction(const String&) const { return nullptr; }
    static bool IsActionRunning(const HUDAction*) { return false; }
    bool CallAction(HUDAction*, const AIVariable*, u32) { return false; }
    HUDElement* GetFocusedEditField() const { return nullptr; }
    static const char* GetEditText(const HUDElement*) { return ""; }
    static void SetEditText(HUDElement*, const char*) {}
    void ClearFocus() {}
};

} // namespace Corvane::EngineCore
