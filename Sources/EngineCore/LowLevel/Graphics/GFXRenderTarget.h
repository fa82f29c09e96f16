#pragma once

#include "EngineCore/LowLevel/Core/RefCounter.h"
#include "EngineCore/LowLevel/Core/Types.h"

namespace Corvane::EngineCore {

// A render target with its viewport (fractions of the target). It draws nothing until the
// graphics device lands; the kernel sets, reads and restores its viewport around each user.
class GFXRenderTarget : public RefCounter {
public:
    struct Viewport {
        float x = 0.0f;
        float y = 0.0f;
        float width = 1.0f;
        float height = 1.0f;
    };

    void Release() override { ReleaseReference(this); }

    const Viewport& GetViewport() const { return viewport; }
    void SetViewport(const Viewport& value) { viewport = value; }

    void ApplyAntialiasingFilter();
    void Finish();

    // Settings of the main render target that game options write (stored only until the
    // graphics device lands).
    void SetBloom(bool on) { bloom = on ? 1 : 0; }
    bool GetBloom() const { return bloom != 0; }
    void SetOffscreenRendering(bool on) { offscreen = on ? 1 : 0; }
    bool GetOffscreenRendering() const { return offscreen != 0; }
    void SetOffscreenSize(u16 width, u16 height)
    {
        offscreenWidth = width;
        offscreenHeight = height;
    }
    u16 GetOffscreenWidth() const { return offscreenWidth; }
    u16 GetOffscreenHeight() const { return offscreenHeight; }
    void SetBlitToScreen(bool on) { blitToScreen = on ? 1 : 0; }
    bool GetBlitToScreen() const { return blitToScreen != 0; }
    void SetRetainedBacking(bool on, u8 mode)
    {
        retainedBacking = on ? 1 : 0;
        retainedBackingMode = mode;
    }
    u8 GetRetainedBackingMode() const { return retainedBackingMode; }
    void SetAntialiasingSampleCount(u8 count) { antialiasingSampleCount = count; }
    u8 GetAntialiasingSampleCount() const { return antialiasingSampleCount; }

private:
    Viewport viewport;
    u8 bloom = 0;
    u8 offscreen = 0;
    u16 offscreenWidth = 0;
    u16 offscreenHeight = 0;
    u8 blitToScreen = 0;
    u8 retainedBacking = 0;
    u8 retainedBackingMode = 0;
    u8 antialiasingSampleCount = 0;
};

} // namespace Corvane::EngineCore
