#pragma once

#include "EngineCore/LowLevel/Core/Array.h"
#include "EngineCore/LowLevel/Core/Types.h"

namespace Corvane::EngineCore {

class File;
class GFXMaterial;
class GFXMesh;
class GFXSkinningData;

// Stand-in for the per-object drawable of a mesh until the graphics subsystem lands: its
// mesh, per-subset materials, options, opacity and masks, and its block in object records.
// Per-instance vertex colours, lightmap coordinates and overrides are not kept yet: blocks
// that carry colour or lightmap buffers load without them.
class GFXMeshInstance {
public:
    static constexpr u32 kOptionBillboard = 0x2;
    static constexpr u32 kOptionAxisBillboard = 0x10;
    // Options that survive from blocks of version 32 and older.
    static constexpr u32 kOldOptionsMask = 0x12;
    static constexpr u8 kStateSkinned = 0x20;
    static constexpr u8 kEntryPresent = 0xFF;

    GFXMeshInstance() = default;
    ~GFXMeshInstance();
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

    bool CopyFrom(const GFXMeshInstance* source);
    bool Load(File& file, u32 version);
    bool Save(File& file) const;

private:
    void UpdateSkinningData();
    bool LoadOpacity(File& file, u32 version);
    bool LoadMesh(File& file);
    bool LoadMaterials(File& file);
    static bool SkipBufferList(File& file, const char* what);

    u32 options = 0;
    u8 stateFlags = 0;
    u8 opacity = 255;
    u16 lightMask = 1;
    u16 projectorMask = 1;
    GFXMesh* mesh = nullptr;
    GFXSkinningData* skinningData = nullptr;
    Array<GFXMaterial*> materials;
};

} // namespace Corvane::EngineCore
