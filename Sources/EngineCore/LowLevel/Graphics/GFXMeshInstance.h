#pragma once

#include "EngineCore/LowLevel/Core/Array.h"
#include "EngineCore/LowLevel/Core/Maths/Vector2.h"
#include "EngineCore/LowLevel/Core/Maths/Vector3.h"
#include "EngineCore/LowLevel/Core/Types.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderable.h"

namespace Corvane::EngineCore {

class File;
class GFXIndexBuffer;
class GFXMaterial;
class GFXMesh;
class GFXPixelMap;
class GFXRenderMap;
class GFXSkinningData;
class GFXTexture;
class GFXTextureClip;
class GFXVertexBuffer;
class MOVMovie;
class RefCounter;
struct Box;
struct Frustum;
struct Matrix44;

// The per-object drawable of a mesh: the material of each subset, per-subset overrides of material
// values, per-subset vertex colours and lightmap coordinates, the object's lightmap, skinning data
// for a skinned mesh, per-subset culling index buffers, opacity, masks and options. It builds the
// vertex buffers the renderer draws when per-instance colours or lightmap coordinates exist.
class GFXMeshInstance : public GFXRenderable {
public:
    // iOptions.
    static constexpr u32 kOptionDynamicOccluder = 0x1;
    static constexpr u32 kOptionBillboard = 0x2;
    static constexpr u32 kOptionStaticOccluder = 0x4;
    static constexpr u32 kOptionAxisBillboard = 0x10;
    static constexpr u32 kOptionIgnoreShadowsWhenOccluded = 0x20;
    static constexpr u32 kOptionIgnoreShadowsWhenOutOfFrustum = 0x40;
    // Options that survive from blocks of version 32 and older.
    static constexpr u32 kOldOptionsMask = 0x12;
    // iStateFlags.
    static constexpr u8 kStateExpandedColorBuffers = 0x1;
    static constexpr u8 kStateOverriddenParams = 0x2;
    static constexpr u8 kStateColorBuffers = 0x4;
    static constexpr u8 kStateLightmapUVBuffers = 0x8;
    static constexpr u8 kStateLightmapTexture = 0x10;
    static constexpr u8 kStateSkinned = 0x20;
    static constexpr u8 kStateCullingBuffers = 0x80;
    static constexpr u8 kEntryPresent = 0xFF;
    // The vertex formats of per-instance colours and lightmap coordinates.
    static constexpr u8 kColorBufferFormat = 3;
    static constexpr u8 kLightmapUVBufferFormat = 7;

    // Per-subset overrides of material values; a factor of 0 leaves the material value.
    struct OverriddenParams {
        static constexpr u16 kEmissive = 0x2;
        static constexpr u16 kAmbient = 0x4;
        static constexpr u16 kDiffuse = 0x8;
        static constexpr u16 kSpecular = 0x10;
        static constexpr u16 kEffectMap0 = 0x20;
        static constexpr u16 kEffectMap1 = 0x40;
        static constexpr u16 kNormalMap = 0x80;
        static constexpr u16 kSpecularMap = 0x100;
        static constexpr u16 kOpacity = 0x200;
        static constexpr u16 kOpacityThreshold = 0x400;
        static constexpr u16 kEffectMap0UVOffset = 0x800;
        static constexpr u16 kEffectMap0UVScale = 0x1000;
        static constexpr u16 kEffectMap0UVRotation = 0x2000;
        static constexpr u16 kEffectMap1UVOffset = 0x4000;
        static constexpr u16 kEffectMap1UVScale = 0x8000;

        // Colours hold R, G, B and, in the low byte, the factor (the fresnel intensity for fresnel).
        u32 iEmissiveOverride = 0;
        u32 iAmbientOverride = 0;
        u32 iDiffuseOverride = 0;
        u32 iSpecularOverride = 0;
        u32 iFresnelOverride = 0;
        f32 fFresnelOverrideFactor = 0.0f;
        u8 iEffectMap0OverrideKind = 0;
        u8 iEffectMap1OverrideKind = 0;
        u8 iNormalMapOverrideKind = 0;
        u8 iSpecularMapOverrideKind = 0;
        // Counted references; their kinds say what they are (GFXMapKind).
        RefCounter* pEffectMap0Override = nullptr;
        RefCounter* pEffectMap1Override = nullptr;
        RefCounter* pNormalMapOverride = nullptr;
        RefCounter* pSpecularMapOverride = nullptr;
        f32 fOpacityOverride = 0.0f;
        f32 fOpacityOverrideFactor = 0.0f;
        f32 fOpacityThresholdOverride = 0.0f;
        f32 fOpacityThresholdOverrideFactor = 0.0f;
        Vector2 vEffectMap0UVOffset{0.0f, 0.0f};
        Vector2 vEffectMap0UVScale{1.0f, 1.0f};
        // Centre U, centre V, angle in radians.
        Vector3 vEffectMap0UVRotation{0.0f, 0.0f, 0.0f};
        Vector2 vEffectMap1UVOffset{0.0f, 0.0f};
        Vector2 vEffectMap1UVScale{1.0f, 1.0f};
        Vector3 vEffectMap1UVRotation{0.0f, 0.0f, 0.0f};
        f32 fEffectIntensityOverride = 0.0f;
        f32 fEffectIntensityOverrideFactor = 0.0f;
        u8 iShininessOverride = 0;
        u8 iShininessOverrideFactor = 0;
        u16 iOverrideFlags = 0;
    };

    GFXMeshInstance() = default;
    ~GFXMeshInstance() override;
    GFXMeshInstance(const GFXMeshInstance&) = delete;
    GFXMeshInstance& operator=(const GFXMeshInstance&) = delete;

    void SetMesh(GFXMesh* newMesh);
    GFXMesh* GetMesh() const { return pMesh; }
    bool UpdateSkinningData();
    // Present exactly while the mesh has a skeleton.
    GFXSkinningData* GetSkinningData() const { return pSkinningData; }

    u32 GetOptions() const { return iOptions; }
    void SetOptions(u32 value) { iOptions = value; }
    bool IsBillboard() const { return (iOptions & (kOptionBillboard | kOptionAxisBillboard)) != 0; }
    u8 GetStateFlags() const { return iStateFlags; }
    u8 GetOpacity() const { return iMeshOpacity; }
    void SetOpacity(u8 value) { iMeshOpacity = value; }
    u16 GetLightMask() const { return iLightMask; }
    void SetLightMask(u16 value) { iLightMask = value; }
    u16 GetProjectorMask() const { return iProjectorMask; }
    void SetProjectorMask(u16 value) { iProjectorMask = value; }
    u16 GetShadowCasterMaterialCount() const { return iShadowCasterMaterialCount; }
    u16 GetShadowReceiverMaterialCount() const { return iShadowReceiverMaterialCount; }

    // Materials, one per subset index (entries may be null).
    void SetSubsetMaterial(u32 subset, GFXMaterial* material);
    u32 GetMaterialCount() const { return aSubsetMaterials.GetCount(); }
    GFXMaterial* GetMaterial(u32 subset) const
    {
        return subset < aSubsetMaterials.GetCount() ? aSubsetMaterials[subset] : nullptr;
    }
    void DestroyMaterials();

    // Per-subset colours (vertex format 3) and lightmap coordinates (vertex format 7); a buffer of
    // another format is ignored.
    void SetSubsetVertexColorBuffer(u32 subset, GFXVertexBuffer* buffer);
    void SetSubsetLightmapUVBuffer(u32 subset, GFXVertexBuffer* buffer);
    u32 GetColorBufferCount() const { return aVertexColorBuffers.GetCount(); }
    GFXVertexBuffer* GetColorBuffer(u32 subset) const
    {
        return subset < aVertexColorBuffers.GetCount() ? aVertexColorBuffers[subset] : nullptr;
    }
    u32 GetLightmapUVBufferCount() const { return aLightmapUVBuffers.GetCount(); }
    GFXVertexBuffer* GetLightmapUVBuffer(u32 subset) const
    {
        return subset < aLightmapUVBuffers.GetCount() ? aLightmapUVBuffers[subset] : nullptr;
    }
    // Whether the subset carries lightmap coordinates of its own.
    bool HasSubsetLightmap(u32 subset) const { return GetLightmapUVBuffer(subset) != nullptr; }
    void DestroyVertexColorBuffers();
    void DestroyLightmapUVBuffers();

    // The object's lightmap (a counted reference); every change sets state bit 0x10.
    void SetLightmap(GFXTexture* texture);
    GFXTexture* GetLightmap() const { return pLightmap; }
    GFXTexture* GetLightmapTexture() const { return pLightmap; }

    // The buffer to draw for a subset: the baked one when per-instance data exists, else the
    // subset's own; null without a mesh.
    GFXVertexBuffer* GetSubsetVertexBuffer(u32 subset);
    bool BuildSubsetBakedVertexBuffer(u32 subset);
    bool BuildSubsetExpandedColorBuffer(u32 subset);
    GFXVertexBuffer* GetBakedVertexBuffer(u32 subset) const
    {
        return subset < aBakedVertexBuffers.GetCount() ? aBakedVertexBuffers[subset] : nullptr;
    }
    GFXVertexBuffer* GetExpandedColorBuffer(u32 subset) const
    {
        return subset < aExpandedColorBuffers.GetCount() ? aExpandedColorBuffers[subset] : nullptr;
    }
    void DestroyExpandedColorBuffers();
    void DestroyBakedVertexBuffers();

    // Frustum culling of one subset into its own index buffer.
    bool CreateCullingTree(u32 subset);
    // The visible triangles of the subset into its culling index buffer; false without a tree.
    bool CullSubset(u32 subset, const Frustum& frustum, const Matrix44* objectInverse, const Matrix44& object);
    GFXIndexBuffer* GetCullingIndexBuffer(u32 subset) const
    {
        return (iStateFlags & kStateCullingBuffers) != 0 && subset < aCullingIndexBuffers.GetCount()
                   ? aCullingIndexBuffers[subset]
                   : nullptr;
    }
    void DestroyCullingTrees();

    // Drops per-instance colours and lightmap coordinates that the subsets' materials do not use.
    void PruneStaticLightingData();

    // Overrides. Each setter makes sure the subset's record exists; a record that cannot be made
    // leaves the override unset.
    bool GetOverriddenParams(u32 subset);
    // The subset's record, or null when it has none.
    OverriddenParams* GetSubsetOverriddenParams(u32 subset) const;
    u32 GetOverriddenParamsCount() const { return aOverriddenParams.GetCount(); }
    void DestroyOverriddenParams();
    void OverrideSubsetMaterialEmissive(u32 subset, u32 color);
    void OverrideSubsetMaterialAmbient(u32 subset, u32 color);
    void OverrideSubsetMaterialDiffuse(u32 subset, u32 color);
    void OverrideSubsetMaterialSpecular(u32 subset, u32 color);
    void OverrideSubsetMaterialFresnel(u32 subset, u32 color, f32 factor);
    void OverrideSubsetMaterialShininess(u32 subset, f32 shininess, f32 factor);
    void OverrideSubsetMaterialOpacity(u32 subset, f32 opacity, f32 factor);
    void OverrideSubsetMaterialOpacityThreshold(u32 subset, f32 threshold, f32 factor);
    void OverrideSubsetMaterialEffectIntensity(u32 subset, f32 intensity, f32 factor);
    void OverrideSubsetMaterialEffectMap0Texture(u32 subset, GFXTexture* map);
    void OverrideSubsetMaterialEffectMap0TextureClip(u32 subset, GFXTextureClip* map);
    void OverrideSubsetMaterialEffectMap0RenderMap(u32 subset, GFXRenderMap* map);
    void OverrideSubsetMaterialEffectMap0Movie(u32 subset, MOVMovie* map);
    void OverrideSubsetMaterialEffectMap0PixelMap(u32 subset, GFXPixelMap* map);
    void OverrideSubsetMaterialEffectMap1Texture(u32 subset, GFXTexture* map);
    void OverrideSubsetMaterialEffectMap1TextureClip(u32 subset, GFXTextureClip* map);
    void OverrideSubsetMaterialEffectMap1RenderMap(u32 subset, GFXRenderMap* map);
    void OverrideSubsetMaterialEffectMap1Movie(u32 subset, MOVMovie* map);
    void OverrideSubsetMaterialEffectMap1PixelMap(u32 subset, GFXPixelMap* map);
    void OverrideSubsetMaterialNormalMapTexture(u32 subset, GFXTexture* map);
    void OverrideSubsetMaterialNormalMapTextureClip(u32 subset, GFXTextureClip* map);
    void OverrideSubsetMaterialNormalMapRenderMap(u32 subset, GFXRenderMap* map);
    void OverrideSubsetMaterialNormalMapMovie(u32 subset, MOVMovie* map);
    void OverrideSubsetMaterialNormalMapPixelMap(u32 subset, GFXPixelMap* map);
    void OverrideSubsetMaterialSpecularMapTexture(u32 subset, GFXTexture* map);
    void OverrideSubsetMaterialSpecularMapTextureClip(u32 subset, GFXTextureClip* map);
    void OverrideSubsetMaterialSpecularMapRenderMap(u32 subset, GFXRenderMap* map);
    void OverrideSubsetMaterialSpecularMapMovie(u32 subset, MOVMovie* map);
    void OverrideSubsetMaterialSpecularMapPixelMap(u32 subset, GFXPixelMap* map);
    void SetSubsetMaterialEffectMap0AdditionalUVOffset(u32 subset, const Vector2& offset);
    void SetSubsetMaterialEffectMap0AdditionalUVScale(u32 subset, const Vector2& scale);
    void SetSubsetMaterialEffectMap0AdditionalUVRotation(u32 subset, const Vector3& rotation);
    void SetSubsetMaterialEffectMap1AdditionalUVOffset(u32 subset, const Vector2& offset);
    void SetSubsetMaterialEffectMap1AdditionalUVScale(u32 subset, const Vector2& scale);
    void SetSubsetMaterialEffectMap1AdditionalUVRotation(u32 subset, const Vector3& rotation);
    // The texture of a subset's effect map 0 override at a time in seconds, or null.
    GFXTexture* GetSubsetEffectMap0OverrideTexture(u32 subset, f32 time) const;
    // The texture an override map of a kind yields at a time (a movie advances on every call).
    static GFXTexture* GetOverrideMapTexture(RefCounter* map, u8 kind, f32 time);

    bool CopyFrom(const GFXMeshInstance* source);
    // The block inside an object record of the given version.
    bool Load(File& file, u32 version);
    bool Save(File& file);

private:
    void OverrideSubsetColor(u32 subset, u32 OverriddenParams::*field, u16 bit, u32 color);
    // Grows a per-subset array with empty entries up to and including the index.
    template <typename T> static bool GrowTo(Array<T*>& array, u32 index);
    static void ReleaseAll(Array<GFXVertexBuffer*>& array);
    static void ReleaseTail(Array<GFXVertexBuffer*>& array, u32 count);
    void SetBuffer(Array<GFXVertexBuffer*>& array, u32 subset, GFXVertexBuffer* buffer, u8 format, u8 stateBit);
    void TrimToMesh();
    void OverrideMap(u32 subset, u32 slot, RefCounter* map, u8 kind);
    // Sets one value of the subset's overrides and, with a bit, whether that override is on.
    template <typename V>
    void OverrideValue(u32 subset, V OverriddenParams::*field, const V& value, u16 bit, bool on);
    void CountMaterial(const GFXMaterial* material, int step);
    bool LoadOpacity(File& file, u32 version);
    bool LoadMesh(File& file);
    bool LoadMaterials(File& file);
    bool LoadVertexColors(File& file, u32 version);
    bool LoadLightmapUVs(File& file);
    void ConvertOldVertexColors();
    bool SaveBuffers(File& file, Array<GFXVertexBuffer*>& array, const char* failure);

    u32 iOptions = 0;
    u8 iStateFlags = 0;
    u8 iMeshOpacity = 255;
    u16 iShadowCasterMaterialCount = 0;
    u16 iShadowReceiverMaterialCount = 0;
    u16 iLightMask = 1;
    u16 iProjectorMask = 1;
    GFXMesh* pMesh = nullptr;
    Array<GFXMaterial*> aSubsetMaterials;
    Array<OverriddenParams> aOverriddenParams;
    Array<GFXVertexBuffer*> aVertexColorBuffers;
    Array<GFXVertexBuffer*> aLightmapUVBuffers;
    GFXTexture* pLightmap = nullptr;
    GFXSkinningData* pSkinningData = nullptr;
    Array<GFXVertexBuffer*> aExpandedColorBuffers;
    // The content stamps of the colour and index buffers each expanded colour buffer was filled
    // from, two a subset: a draw that asks again with both unchanged fills nothing.
    Array<u64> aExpandedColorFrom;
    Array<GFXVertexBuffer*> aBakedVertexBuffers;
    Array<GFXIndexBuffer*> aCullingIndexBuffers;
};

} // namespace Corvane::EngineCore
