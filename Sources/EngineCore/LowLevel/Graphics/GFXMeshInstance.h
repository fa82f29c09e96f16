#pragma once

#include "EngineCore/LowLevel/Core/Array.h"
#include "EngineCore/LowLevel/Core/Types.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderable.h"

namespace Corvane::EngineCore {

class File;
class GFXMaterial;
class GFXMesh;
class GFXSkinningData;
class GFXTexture;
class GFXVertexBuffer;

// Stand-in for the per-object drawable of a mesh until the graphics subsystem lands: its
// mesh, per-subset materials, options, opacity and masks, and its block in object records.
// Per-instance vertex colours, lightmap coordinates and overrides are not kept yet: blocks
// that carry colour or lightmap buffers load without them.
class GFXMeshInstance : public GFXRenderable {
public:
    static constexpr u32 kOptionBillboard = 0x2;
    static constexpr u32 kOptionAxisBillboard = 0x10;
    // Options that survive from blocks of version 32 and older.
    static constexpr u32 kOldOptionsMask = 0x12;
    static constexpr u8 kStateColorBuffers = 0x4;
    static constexpr u8 kStateSubsetLightmaps = 0x8;
    static constexpr u8 kStateLightmapTexture = 0x10;
    static constexpr u8 kStateSkinned = 0x20;
    static constexpr u8 kEntryPresent = 0xFF;

    GFXMeshInstance() = default;
    ~GFXMeshInstance() override;
    GFXMeshInstance(const GFXMeshInstance&) = delete;
    GFXMeshInstance& operator=(const GFXMeshInstance&) = delete;

    void SetMesh(GFXMesh* newMesh);
    GFXMesh* GetMesh() const { return mesh; }
    void SetSubsetMaterial(u32 subset, GFXMaterial* material);
    u32 GetMaterialCount() const { return materials.GetCount(); }
    GFXMaterial* GetMaterial(u32 subset) const { return subset < materials.GetCount() ? materials[subset] : nullptr; }
    void DestroyMaterials();

    u32 GetOptions() const { return options; }
    void SetOptions(u32 value) { options = value; }
    bool IsBillboard() const { return (options & (kOptionBillboard | kOptionAxisBillboard)) != 0; }
    u8 GetStateFlags() const { return stateFlags; }
    u8 GetOpacity() const { return opacity; }
    void SetOpacity(u8 value) { opacity = value; }
    u16 GetLightMask() const { return lightMask; }
    void SetLightMask(u16 value) { lightMask = value; }
    u16 GetProjectorMask() const { return projectorMask; }
    void SetProjectorMask(u16 value) { projectorMask = value; }
    // Present exactly while the mesh has a skeleton.
    GFXSkinningData* GetSkinningData() const { return skinningData; }

    // The lightmap texture (a counted reference); setting one marks the instance lightmapped.
    void SetLightmapTexture(GFXTexture* texture);
    GFXTexture* GetLightmapTexture() const { return lightmapTexture; }
    // Stand-in for the per-subset lightmap list: which subsets carry lightmap coordinates.
    void SetSubsetLightmap(u32 subset, bool present);
    bool HasSubsetLightmap(u32 subset) const;
    // Per-subset vertex colour buffers (counted references, valid while kStateColorBuffers is set).
    void SetSubsetColorBuffer(u32 subset, GFXVertexBuffer* buffer);
    u32 GetColorBufferCount() const { return (stateFlags & kStateColorBuffers) != 0 ? colorBuffers.GetCount() : 0; }
    GFXVertexBuffer* GetColorBuffer(u32 subset) const { return subset < GetColorBufferCount() ? colorBuffers[subset] : nullptr; }

    bool CopyFrom(const GFXMeshInstance* source);
    bool Load(File& file, u32 version);
    bool Save(File& file) const;

private:
    void UpdateSkinningData();
    bool LoadOpacity(File& file, u32 version);
    bool LoadMesh(File& file);
    bool LoadMaterials(File& file);
    // firstPresent, when given, receives the index of the first entry that holds a buffer.
    static bool SkipBufferList(File& file, const char* what, u32* firstPresent = nullptr);

    u32 options = 0;
    u8 stateFlags = 0;
    u8 opacity = 255;
    u16 lightMask = 1;
    u16 projectorMask = 1;
    GFXMesh* mesh = nullptr;
    GFXSkinningData* skinningData = nullptr;
    Array<GFXMaterial*> materials;
    GFXTexture* lightmapTexture = nullptr;
    Array<u8> subsetLightmaps;
    Array<GFXVertexBuffer*> colorBuffers;
};

} // namespace Corvane::EngineCore
