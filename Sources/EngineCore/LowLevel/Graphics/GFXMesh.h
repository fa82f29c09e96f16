#pragma once

#include "EngineCore/Kernel/Resource.h"
#include "EngineCore/LowLevel/Core/Array.h"
#include "EngineCore/LowLevel/Core/GameBudget.h"
#include "EngineCore/LowLevel/Core/Maths/Box.h"
#include "EngineCore/LowLevel/Core/Maths/Sphere.h"
#include "EngineCore/LowLevel/Core/MemoryCategory.h"

namespace Corvane::EngineCore {

class File;
class GFXMeshSubset;
class GFXSkeleton;

// The mesh resource: an ordered list of subsets, each drawn with its own material, a bounding
// sphere (centred at the mesh origin) and box for culling, and the skeleton its skinned subsets
// deform with (a counted reference).
class GFXMesh : public Resource {
public:
    static constexpr u32 kFlagHasSkeleton = 0x1;
    static constexpr u8 kNewestVersion = 10;
    // Skinned subsets with more joints than this are skinned on the CPU.
    static constexpr u32 kMaxGPUSkinningJoints = 18;

    static Resource* Create();

    GFXMesh();
    ~GFXMesh() override;
    void Release() override;
    u32 GetGraphicMemorySize() const override;
    u32 GetMemorySize() const override { return Resource::GetMemorySize(); }
    bool Load() override;
    bool Reload() override;
    bool Save(const String& path) override;

    // The mesh file's contents after the file is open; false on a malformed or cut record.
    bool LoadFromFile(File& file);

    u32 GetMeshFlags() const { return meshFlags; }
    GFXSkeleton* GetSkeleton() const { return skeleton; }
    void SetSkeleton(GFXSkeleton* value);
    const Box& GetBoundingBox() const { return boundingBox; }
    void SetBoundingBox(const Box& box) { boundingBox = box; }
    const Sphere& GetBoundingSphere() const { return boundingSphere; }

    u32 GetSubsetCount() const { return subsets.GetCount(); }
    GFXMeshSubset* GetSubsetAt(u32 index) const { return subsets[index]; }
    // Appends an empty subset; null when out of memory.
    GFXMeshSubset* AddSubset();
    void RemoveSubset(u32 index);
    void RemoveAllSubsets();

    void ComputeBoundingVolumes(bool keepUnmodified);
    void UpdateBoundingBoxFromSubsets(bool keepUnmodified);
    bool CopyFrom(const GFXMesh* source);

    // What a mesh a script makes at run time holds beside its subsets, which count themselves:
    // its record, its temporary name and its entry in the factory's list, with the allocator's
    // headers; taken from the game budget before it is made (`shape.createRuntimeMesh`).
    static u64 GetRuntimeRecordBytes();
    // Keeps bytes taken for the record (GetRuntimeRecordBytes) until the mesh goes.
    void HoldRuntimeRecordBytes(GameBudgetShare& taken) { recordShare.TakeFrom(taken, GetRuntimeRecordBytes()); }

private:
    u32 meshFlags = 0;
    Sphere boundingSphere;
    Box boundingBox;
    Array<GFXMeshSubset*, MemoryCategory::Meshes> subsets;
    GFXSkeleton* skeleton = nullptr;
    GameBudgetShare recordShare;
};

} // namespace Corvane::EngineCore
