#pragma once

#include "EngineCore/Kernel/Resource.h"
#include "EngineCore/LowLevel/Core/Maths/WaveModifier.h"

namespace Corvane::EngineCore {

class File;
class GFXPixelMap;
class GFXRenderMap;
class GFXTexture;
class GFXTextureClip;
class MOVMovie;

// What one map slot of a material or of an instance override holds.
enum GFXMapKind : u8 {
    kMapKindNone = 0,
    kMapKindTexture = 1,
    kMapKindTextureClip = 2,
    kMapKindRenderMap = 3,
    kMapKindMovie = 4,
    kMapKindPixelMap = 5,
};

// Texture-coordinate modifiers of one effect map: where the coordinates come from and the waves
// that scale and scroll them. A channel whose animated bit is clear contributes its neutral value.
struct GFXMapModifier {
    static constexpr u8 kAnimatedOffsetU = 0x1;
    static constexpr u8 kAnimatedOffsetV = 0x2;
    static constexpr u8 kAnimatedScaleU = 0x4;
    static constexpr u8 kAnimatedScaleV = 0x8;
    enum TexCoordMode : u8 {
        kTexCoordOwn = 0,
        kTexCoordSecondSet = 1,
        kTexCoordWorldXY = 2,
        kTexCoordWorldYZ = 3,
        kTexCoordWorldXZ = 4,
        kTexCoordScreen = 5,
        kTexCoordObjectXY = 6,
        kTexCoordObjectYZ = 7,
        kTexCoordObjectXZ = 8,
    };

    GFXMapModifier();

    // Identity: no coordinate source, nothing animated, constant waves at their neutral values.
    bool IsIdentity() const;

    u8 iTexCoordMode = kTexCoordOwn;
    u8 iAnimatedMask = 0;
    WaveModifier oScaleU;
    WaveModifier oScaleV;
    WaveModifier oOffsetU;
    WaveModifier oOffsetV;
    // Kept and saved, never evaluated.
    WaveModifier oWave5;
};

// How one mesh subset looks: lighting colours, opacity, up to two texture layers with the rule
// that combines them, a normal and a specular map, addressing, filtering, modifiers and flags.
// The drawing code reads the fields directly; map slots change only through their setters,
// which keep the kind bits and the references right.
class GFXMaterial : public Resource {
public:
    static constexpr u8 kNewestVersion = 23;

    // iFlags.
    static constexpr u32 kFlagEffectMap0Texture = 0x1;
    static constexpr u32 kFlagEffectMap1Texture = 0x2;
    static constexpr u32 kFlagNormalMapTexture = 0x4;
    static constexpr u32 kFlagSpecularMapTexture = 0x8;
    static constexpr u32 kFlagLightingOption = 0x10;
    static constexpr u32 kFlagDepthWrite = 0x20;
    static constexpr u32 kFlagAdditiveBlending = 0x40;
    static constexpr u32 kFlagTwoSided = 0x80;
    static constexpr u32 kFlagEffectMap0Modifiers = 0x100;
    static constexpr u32 kFlagEffectMap1Modifiers = 0x200;
    static constexpr u32 kFlagFog = 0x400;
    static constexpr u32 kFlagStaticLighting = 0x800;
    static constexpr u32 kFlagKeepVertexColors = 0x1000;
    static constexpr u32 kFlagCastsShadows = 0x2000;
    static constexpr u32 kFlagReceivesShadows = 0x4000;
    static constexpr u32 kFlagLightmap = 0x10000;
    static constexpr u32 kFlagEffectMap0TextureClip = 0x20000;
    static constexpr u32 kFlagEffectMap1TextureClip = 0x40000;
    static constexpr u32 kFlagDynamicLighting = 0x80000;
    static constexpr u32 kFlagNormalMapTextureClip = 0x100000;
    static constexpr u32 kFlagSpecularMapTextureClip = 0x200000;
    static constexpr u32 kFlagNormalMapUsesBaseUV = 0x800000;
    static constexpr u32 kFlagSpecularMapUsesBaseUV = 0x1000000;
    static constexpr u32 kFlagEffectMap0RenderMap = 0x2000000;
    static constexpr u32 kFlagEffectMap1RenderMap = 0x4000000;
    static constexpr u32 kFlagEffectMap0Movie = 0x8000000;
    static constexpr u32 kFlagEffectMap0AlphaMode = 0x30000000;
    static constexpr u32 kEffectMap0AlphaModeShift = 28;
    static constexpr u32 kFlagFresnelAlpha = 0x40000000;
    static constexpr u32 kFlagInverseFresnelAlpha = 0x80000000;
    // iFlags2.
    static constexpr u32 kFlag2Default = 0x1;
    static constexpr u32 kFlag2EffectMap0PixelMap = 0x2;
    static constexpr u32 kFlag2EffectMap1Movie = 0x4;
    static constexpr u32 kFlag2EffectMap1PixelMap = 0x8;
    static constexpr u32 kFlag2EffectMap0FromRenderTarget = 0x10;
    static constexpr u32 kFlag2UseVertexAlpha = 0x20;
    static constexpr u32 kFlag2Kept = 0x40;
    static constexpr u32 kFlag2OpacityThresholdEnabled = 0x80;
    static constexpr u32 kFlag2DepthTest = 0x100;
    static constexpr u32 kFlag2VertexLightmap = 0x200;
    // Every kind bit of a slot, in iFlags and iFlags2.
    static constexpr u32 kEffectMap0KindFlags = 0x1 | 0x20000 | 0x2000000 | 0x8000000;
    static constexpr u32 kEffectMap0KindFlags2 = 0x2 | 0x10;
    static constexpr u32 kEffectMap1KindFlags = 0x2 | 0x40000 | 0x4000000;
    static constexpr u32 kEffectMap1KindFlags2 = 0x4 | 0x8;
    static constexpr u32 kNormalMapKindFlags = 0x4 | 0x100000;
    static constexpr u32 kSpecularMapKindFlags = 0x8 | 0x200000;

    enum AddressingMode : u8 { kAddressingRepeat = 0, kAddressingClamp = 1, kAddressingMirroredRepeat = 2 };
    enum FilteringMode : u8 {
        kFilteringNearest = 0,
        kFilteringBilinear = 1,
        kFilteringTrilinear = 2,
        kFilteringNearestNoMipmaps = 3,
        kFilteringBilinearNoMipmaps = 4,
    };
    enum AlphaMode : u8 { kAlphaModulate = 0, kAlphaCutOut = 1, kAlphaEffectWeight = 2, kAlphaIgnored = 3 };
    static constexpr u8 kCombineModeCount = 12;

    // The factory's creator for this resource type; null when memory runs out.
    static Resource* Create();

    GFXMaterial();
    ~GFXMaterial() override;
    void Release() override;
    GFXMaterial(const GFXMaterial&) = delete;
    GFXMaterial& operator=(const GFXMaterial&) = delete;

    bool SearchReferencedResources(u32 type, Array<ResourceRef>& resources, bool filter) override;
    u32 GetGraphicMemorySize() const override { return 0; }
    u32 GetMemorySize() const override { return Resource::GetMemorySize(); }
    bool Load() override;
    bool Reload() override;
    bool Save(const String& path) override;

    // The material read from / written to an open file positioned after the resource header.
    bool LoadBody(File& file, u8 version);
    bool SaveBody(File& file);

    // Map slots. Null empties the slot; a slot holds one kind at a time.
    void SetEffectMap0Texture(GFXTexture* texture);
    void SetEffectMap0TextureClip(GFXTextureClip* clip);
    void SetEffectMap0RenderMap(GFXRenderMap* renderMap);
    void SetEffectMap0PixelMap(GFXPixelMap* pixelMap);
    void SetEffectMap0Movie(MOVMovie* movie);
    // The colour texture of the target being drawn into is bound as effect map 0.
    void SetEffectMap0FromRenderTarget(bool on);
    void SetEffectMap1Texture(GFXTexture* texture);
    void SetEffectMap1TextureClip(GFXTextureClip* clip);
    void SetEffectMap1RenderMap(GFXRenderMap* renderMap);
    void SetEffectMap1PixelMap(GFXPixelMap* pixelMap);
    void SetEffectMap1Movie(MOVMovie* movie);
    void SetNormalMapTexture(GFXTexture* texture);
    void SetNormalMapTextureClip(GFXTextureClip* clip);
    void SetSpecularMapTexture(GFXTexture* texture);
    void SetSpecularMapTextureClip(GFXTextureClip* clip);

    GFXMapKind GetEffectMap0Kind() const;
    GFXMapKind GetEffectMap1Kind() const;
    GFXMapKind GetNormalMapKind() const;
    GFXMapKind GetSpecularMapKind() const;
    // The texture a map of a kind gives at a time: the texture itself, a clip's frame, or a
    // render map's, movie's or pixel map's texture; null without a map or for no kind.
    static GFXTexture* GetMapTexture(RefCounter* map, u8 kind, f32 time);
    bool IsEffectMap0FromRenderTarget() const { return (iFlags2 & kFlag2EffectMap0FromRenderTarget) != 0; }
    // Effect map 0 is present: a resource in the slot, or the render target's colour.
    bool HasEffectMap0() const { return pEffectMap0 != nullptr || IsEffectMap0FromRenderTarget(); }
    bool HasEffectMap1() const { return pEffectMap1 != nullptr; }
    Resource* GetEffectMap0() const { return pEffectMap0; }
    Resource* GetEffectMap1() const { return pEffectMap1; }
    Resource* GetNormalMap() const { return pNormalMap; }
    Resource* GetSpecularMap() const { return pSpecularMap; }

    // The texture to bind for a layer at a time in seconds (a movie advances on every call).
    GFXTexture* GetEffectMap0Texture(f32 time) const;
    GFXTexture* GetEffectMap1Texture(f32 time) const;
    // The map's texture, or a clip's first frame.
    GFXTexture* GetNormalMapTexture() const;
    GFXTexture* GetSpecularMapTexture() const;

    // Modifiers records: created on demand (false when memory runs out), freed when identity.
    bool CreateEffectMap0Modifiers();
    bool CreateEffectMap1Modifiers();
    void FreeEffectMap0ModifiersIfIdentity();
    void FreeEffectMap1ModifiersIfIdentity();
    GFXMapModifier* GetEffectMap0Modifiers() const { return pEffectMap0Modifiers; }
    GFXMapModifier* GetEffectMap1Modifiers() const { return pEffectMap1Modifiers; }

    void SetDepthWrite(bool on) { SetFlag(iFlags, kFlagDepthWrite, on); }
    void SetTwoSided(bool on) { SetFlag(iFlags, kFlagTwoSided, on); }
    void SetFog(bool on) { SetFlag(iFlags, kFlagFog, on); }
    void SetStaticLighting(bool on) { SetFlag(iFlags, kFlagStaticLighting, on); }
    void SetCastsShadows(bool on) { SetFlag(iFlags, kFlagCastsShadows, on); }
    void SetReceivesShadows(bool on) { SetFlag(iFlags, kFlagReceivesShadows, on); }
    void SetDynamicLighting(bool on) { SetFlag(iFlags, kFlagDynamicLighting, on); }
    void SetNormalMapUsesBaseUV(bool on) { SetFlag(iFlags, kFlagNormalMapUsesBaseUV, on); }
    void SetEffectMap0AlphaMode(u8 mode)
    {
        iFlags = (iFlags & ~kFlagEffectMap0AlphaMode) | (u32(mode & 3) << kEffectMap0AlphaModeShift);
    }
    void SetUseVertexAlpha(bool on) { SetFlag(iFlags2, kFlag2UseVertexAlpha, on); }
    void SetOpacityThresholdEnabled(bool on) { SetFlag(iFlags2, kFlag2OpacityThresholdEnabled, on); }
    // Also sets the lightmap bits that follow from modes 0 to 7.
    void SetStaticLightingMode(u8 mode);
    void SetTextureAddressingMode(u8 mode) { iTextureAddressingMode = mode; }
    void SetTextureFilteringMode(u8 mode) { iTextureFilteringMode = mode; }
    void SetTextureCombineMode(u8 mode) { iTextureCombineMode = mode; }
    void SetEmissive(u32 color) { iEmissive = color; }
    void SetAmbient(u32 color) { iAmbient = color; }
    void SetDiffuse(u32 color) { iDiffuse = color; }
    void SetSpecular(u32 color) { iSpecular = color; }

    bool GetDepthWrite() const { return (iFlags & kFlagDepthWrite) != 0; }
    bool GetDepthTest() const { return (iFlags2 & kFlag2DepthTest) != 0; }
    bool GetTwoSided() const { return (iFlags & kFlagTwoSided) != 0; }
    bool GetAdditiveBlending() const { return (iFlags & kFlagAdditiveBlending) != 0; }
    bool GetFog() const { return (iFlags & kFlagFog) != 0; }
    bool GetStaticLighting() const { return (iFlags & kFlagStaticLighting) != 0; }
    bool GetCastsShadows() const { return (iFlags & kFlagCastsShadows) != 0; }
    bool GetReceivesShadows() const { return (iFlags & kFlagReceivesShadows) != 0; }
    bool GetDynamicLighting() const { return (iFlags & kFlagDynamicLighting) != 0; }
    bool GetNormalMapUsesBaseUV() const { return (iFlags & kFlagNormalMapUsesBaseUV) != 0; }
    bool GetSpecularMapUsesBaseUV() const { return (iFlags & kFlagSpecularMapUsesBaseUV) != 0; }
    u8 GetEffectMap0AlphaMode() const { return u8((iFlags & kFlagEffectMap0AlphaMode) >> kEffectMap0AlphaModeShift); }
    bool GetFresnelAlpha() const { return (iFlags & kFlagFresnelAlpha) != 0; }
    bool GetInverseFresnelAlpha() const { return (iFlags & kFlagInverseFresnelAlpha) != 0; }
    bool GetUseVertexAlpha() const { return (iFlags2 & kFlag2UseVertexAlpha) != 0; }
    bool GetOpacityThresholdEnabled() const { return (iFlags2 & kFlag2OpacityThresholdEnabled) != 0; }
    u8 GetStaticLightingMode() const { return iStaticLightingMode; }
    u8 GetTextureAddressingMode() const { return iTextureAddressingMode; }
    u8 GetTextureFilteringMode() const { return iTextureFilteringMode; }
    u8 GetTextureCombineMode() const { return iTextureCombineMode; }
    f32 GetEffectIntensity() const { return fEffectParams[0]; }

    // The byte that collider ray hits report as the surface of a subset.
    u8 GetSurfaceID() const { return iSpareByte; }
    void SetSurfaceID(u8 value) { iSpareByte = value; }

    // Fields, read directly by the drawing code. Colours are R<<24 | G<<16 | B<<8 | A.
    u32 iFlags = kFlagDepthWrite;
    u32 iFlags2 = kFlag2Default | kFlag2DepthTest;
    u8 iTextureAddressingMode = kAddressingRepeat;
    u8 iTextureFilteringMode = kFilteringBilinear;
    u8 iTextureCombineMode = 1;
    u8 iSortKey = 127;
    u8 iDepthBias = 0;
    u8 iShininess = 128;
    u8 iOpacity = 255;
    u8 iOpacityThreshold = 0;
    u32 iEmissive = 0x000000FF;
    u32 iAmbient = 0x3F3F3FFF;
    u32 iDiffuse = 0x7F7F7FFF;
    u32 iSpecular = 0x000000FF;
    u32 iFresnel = 0x00000000;
    f32 fEffectParams[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    u8 iStaticLightingMode = 1;
    u8 iSpareByte = 0;
    // Effect-layer bits. kEffectLayerNoCutOutShadow: effect map 0 does not cut the shadow the
    // subset casts (its alpha is ignored there). Set at run time; the material file carries no
    // such byte, so a loaded or saved material keeps 0.
    static constexpr u8 kEffectLayerNoCutOutShadow = 0x20;
    u8 iEffectLayerFlags = 0;

private:
    static void SetFlag(u32& word, u32 bit, bool on) { word = on ? (word | bit) : (word & ~bit); }
    // One slot assignment: releases another kind first, keeps a same resource, takes a reference.
    void AssignSlot(Resource*& slot, Resource* value, u32 kindFlag, u32 kindFlag2, u32 slotFlags, u32 slotFlags2);
    void ClearMaps();
    void FreeModifiers();
    bool ReadMapNames(File& file);
    bool ReadModifiers(File& file, u8 version, bool present, bool created, GFXMapModifier* modifiers);
    void WriteMapNames(File& file) const;

    Resource* pEffectMap0 = nullptr;
    Resource* pEffectMap1 = nullptr;
    Resource* pNormalMap = nullptr;
    Resource* pSpecularMap = nullptr;
    GFXMapModifier* pEffectMap0Modifiers = nullptr;
    GFXMapModifier* pEffectMap1Modifiers = nullptr;
};

} // namespace Corvane::EngineCore
