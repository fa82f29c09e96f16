#pragma once

namespace Corvane::EngineCore {

// The shadow settings of the renderer. Until the renderer lands no shadow is drawn; the
// switch is kept so that the kernel can turn shadows off after a failed frame.
class RendererShadowManager {
public:
    void SetEnabled(bool on) { enabled = on; }
    bool IsEnabled() const { return enabled; }

private:
    bool enabled = true;
};

} // namespace Corvane::EngineCore
