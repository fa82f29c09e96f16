/*
 * Answers the questions that come up while a draw is set up: what colour a material and an
 * override give together, which texture stands behind an override or effect map 0, which map slots
 * are in use and how many lights there are. The functions keep no state of their own and work from
 * their arguments, the device inputs and caps, and the material. BlendColor passes its work to
 * BlendColorFactor, and EffectMap0TextureForAlpha uses OverrideTexture for overrides that are not
 * clips. Textures are returned without adding a reference here.
 */
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceDraw.h"

#include "EngineCore/LowLevel/Graphics/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXMaterial.h"
#include "EngineCore/LowLevel/Graphics/GFXPixelMap.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderMap.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"
#include "EngineCore/LowLevel/Graphics/GFXTextureClip.h"
#include "EngineCore/LowLevel/Movie/MOVMovie.h"

namespace Corvane::EngineCore::GFXDeviceDraw {

u32 BlendColor(u32 material, u32 override) { return BlendColorFactor(material, override, (override & 0xFF) * kByteScale); }

u32 BlendColorFactor(u32 material, u32 override, f32 factor)
{
    // Both ends return an input unchanged, so a factor of almost 0 or 1 brings no rounding.
    if (factor < 1e-6f)
        return material;
    if (factor > 0.999999f)
        return override;
    const i32 a = static_cast<i32>(factor * 255.0f);
    u32 result = 0;
    for (u32 shift = 0; shift < 32; shift += 8) {
        const i32 m = static_cast<i32>((material >> shift) & 0xFF);
        const i32 o = static_cast<i32>((override >> shift) & 0xFF);
        // Signed arithmetic is needed because o - m may be negative. With m = 200, o = 100 and a =
        // 128 the step is -12800 / 255 = -50, giving 150. The alpha byte is blended like the
        // others.
        result |= static_cast<u32>(m + (o - m) * a / 255) << shift;
    }
    return result;
}

// The kind must match the real type of the object, since the casts are unchecked. noMipmaps is
// only ever set to true here, so the caller has to start it at false.
GFXTexture* OverrideTexture(u8 kind, RefCounter* object, f32 time, bool& noMipmaps)
{
    if (object == nullptr)
        return nullptr;
    switch (kind) {
    case kMapKindTexture: return static_cast<GFXTexture*>(object);
    case kMapKindTextureClip: {
        auto* clip = static_cast<GFXTextureClip*>(object);
        return clip->GetFrameCount() != 0 ? clip->GetFrameAtTime(time) : nullptr;
    }
    case kMapKindRenderMap: noMipmaps = true; return static_cast<GFXRenderMap*>(object)->GetTexture();
    case kMapKindMovie: noMipmaps = true; return static_cast<MOVMovie*>(object)->GetTexture();
    case kMapKindPixelMap: noMipmaps = true; return static_cast<GFXPixelMap*>(object)->GetTexture();
    default: return nullptr;
    }
}

GFXTexture* EffectMap0TextureForAlpha(GFXDevice& device, const GFXMaterial& material)
{
    const GFXDevice::InputDatas& in = device.GetInputs();
    bool noMipmaps = false;
    // An override settles the answer alone: even when it yields no texture, the material's own map
    // is not consulted.
    if (in.apMapOverrides[0] != nullptr) {
        // A clip override counts with its first frame.
        if (in.aMapOverrideKinds[0] == kMapKindTextureClip)
            return static_cast<GFXTextureClip*>(in.apMapOverrides[0])->GetFrameAt(0);
        return OverrideTexture(in.aMapOverrideKinds[0], in.apMapOverrides[0], 0.0f, noMipmaps);
    }
    if (!material.HasEffectMap0())
        return nullptr;
    const GFXMapKind kind = material.GetEffectMap0Kind();
    // The device-supplied map is not counted unless it is one of the kinds that carry an object.
    if (material.IsEffectMap0FromRenderTarget() && kind != kMapKindRenderMap && kind != kMapKindPixelMap &&
        kind != kMapKindTextureClip && kind != kMapKindMovie)
        return nullptr;
    return material.GetEffectMap0Texture(0.0f);
}

bool FormatHasAlpha(u32 format)
{
    static const u8 kAlphaFormats[] = {3, 5, 7, 9, 12, 13, 20, 21, 26, 27, 28, 30, 31, 33, 36, 37};
    for (u8 f : kAlphaFormats)
        if (f == format)
            return true;
    return false;
}

bool Map0Used(const GFXDevice& device, const GFXMaterial& material)
{
    return device.inputs.apMapOverrides[0] != nullptr || (material.iFlags & 0xA020001u) != 0 ||
           (material.iFlags2 & 0x12u) != 0;
}

// Unlike slot 0, this slot also needs a second texture unit, so an override in it counts for
// nothing on a device with one unit.
bool Map1Used(const GFXDevice& device, const GFXMaterial& material)
{
    const bool used = device.inputs.apMapOverrides[1] != nullptr || (material.iFlags & 0x4040002u) != 0 ||
                      (material.iFlags2 & 0xCu) != 0;
    return used && device.caps.iMaxTextureUnits >= 2;
}

u32 LightCount(const GFXDevice& device)
{
    return device.inputs.aLights[6].GetCount() + device.inputs.aLights[7].GetCount() + device.inputs.aLights[8].GetCount();
}

// Leaves out light list 8, which LightCount includes.
u32 DirectionalAndPointCount(const GFXDevice& device)
{
    return device.inputs.aLights[6].GetCount() + device.inputs.aLights[7].GetCount();
}

} // namespace Corvane::EngineCore::GFXDeviceDraw
