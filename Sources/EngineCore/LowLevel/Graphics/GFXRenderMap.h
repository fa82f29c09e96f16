#pragma once

#include "EngineCore/Kernel/Resource.h"

namespace Corvane::EngineCore {

class GFXDevice;
class GFXTexture;

// A texture the engine draws into (camera views, reflections, HUD outputs) and that materials,
// projectors, backgrounds and HUD components sample. Its file only stores the desired size;
// the colour texture, the depth texture and the device's render-to-texture object are made when
// the map is first drawn into and remade when the size it is drawn at changes.
class GFXRenderMap : public Resource {
public:
    static constexpr u8 kNewestVersion = 1;
    static constexpr u16 kDefaultSize = 256;

    // The factory's creator for this resource type.
    static Resource* Create();

    GFXRenderMap();
    ~GFXRenderMap() override;
    void Release() override;

    bool Load() override;
    bool Reload() override;
    bool Save(const String& path) override;

    // The desired size only; the textures follow at the next draw.
    void SetWidth(u16 width) { desiredWidth = width; }
    void SetHeight(u16 height) { desiredHeight = height; }
    u16 GetWidth() const { return desiredWidth; }
    u16 GetHeight() const { return desiredHeight; }
    u32 GetMapFlags() const { return mapFlags; }
    void SetMapFlags(u32 value) { mapFlags = value; }

    // Makes or remakes the textures for drawing at a surface of that size: each side is rounded
    // down to a power of two, then capped by the desired size. False, the map left without
    // pixels, when the colour texture cannot be made: a side past the device's largest texture
    // (one warning for each size refused) or buffers past the game budget (its refusal line)
    // are refused before anything is made. A missing depth texture or render-to-texture object
    // leaves the map drawable through a copy.
    bool Resize(u32 width, u32 height);
    // Resize at the desired size.
    bool CreateRenderTargetObjects();

    // The texture readers sample: empty (no size) until the map is first drawn.
    GFXTexture* GetTexture() const { return texture; }
    GFXTexture* GetDepthTexture() const { return depthTexture; }
    u64 GetRenderTargetObject() const { return renderTargetObject; }

    // Largest power of two not above value (1 for 0).
    static u32 RoundDownToPowerOfTwo(u32 value);

private:
    void DestroyRenderTargetObject();
    // Whether the device can make a texture of that size; logs the refusal of a new size.
    bool Admits(u32 width, u32 height, const GFXDevice* device);

    u32 mapFlags = 0;
    u16 desiredWidth = kDefaultSize;
    u16 desiredHeight = kDefaultSize;
    GFXTexture* texture = nullptr;
    GFXTexture* depthTexture = nullptr;
    u64 renderTargetObject = 0;
    // The last size refused as past the device's largest texture, told once.
    u32 refusedWidth = 0;
    u32 refusedHeight = 0;
};

} // namespace Corvane::EngineCore
