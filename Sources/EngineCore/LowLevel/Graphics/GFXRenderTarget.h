#pragma once

#include "EngineCore/LowLevel/Core/RefCounter.h"
#include "EngineCore/LowLevel/Core/Types.h"

namespace Corvane::EngineCore {

class GFXDeviceContext;

// Where a view is drawn: its render-state context (owned; the window's size is the context's
// size), its placement in the window and its viewport (fractions of the target). The kernel
// sets, reads and restores the viewport around each user.
class GFXRenderTarget : public RefCounter {
public:
    struct Viewport {
        float x = 0.0f;
        float y = 0.0f;
        float width = 1.0f;
        float height = 1.0f;
    };

    // Pixel layouts of ReadPixels.
    static constexpr u32 kPixelsRGB = 1;
    static constexpr u32 kPixelsRGBA = 2;
    static constexpr u32 kPixelsBGRA = 4;

    GFXRenderTarget() = default;
    ~GFXRenderTarget() override;
    void Release() override { ReleaseReference(this); }

    // The target owns the context it is given.
    void SetContext(GFXDeviceContext* value);
    GFXDeviceContext* GetContext() const { return context; }
    void SetWindowFields(u16 x, u16 y, u8 fullScreenByte, u8 windowOptionByte)
    {
        windowX = x;
        windowY = y;
        fullScreen = fullScreenByte;
        windowOption = windowOptionByte;
    }
    u16 GetWindowX() const { return windowX; }
    u16 GetWindowY() const { return windowY; }
    u8 GetFullScreen() const { return fullScreen; }
    u8 GetWindowOption() const { return windowOption; }
    // Stored only where a window handle exists (never on this platform); always true.
    bool SetWindowPlacement(u16, u16) { return true; }
    // False without a context or when the size is unchanged.
    bool SetWindowSize(u16 width, u16 height);
    // Copies a rectangle of the current picture, bottom row first, in the given layout into
    // destination (which holds destinationSize bytes); the rectangle is clipped to the target.
    // False for any driver but OpenGL ES, or when the destination cannot hold the rows.
    bool ReadPixels(u8* destination, u32 destinationSize, u32 x, u32 y, u32 width, u32 height, u32 layout);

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
    GFXDeviceContext* context = nullptr;
    u16 windowX = 0;
    u16 windowY = 0;
    u8 fullScreen = 0;
    u8 windowOption = 0;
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
