#pragma once

#include "EngineCore/LowLevel/Core/Array.h"
#include "EngineCore/LowLevel/Core/Maths/Box.h"
#include "EngineCore/LowLevel/Graphics/GFXStandInResource.h"

namespace Corvane::EngineCore {

class GFXMeshSubset;
class GFXSkeleton;

// Stand-in for the mesh resource until the graphics subsystem lands: it keeps its name, its
// flags, the skeleton it is skinned to, its bounding box and its subsets, and loads no file.
class GFXMesh : public GFXStandInResource {
public:
    static constexpr u32 kFlagHasSkeleton = 0x1;

    static Resource* Create();

    GFXMesh();
    ~GFXMesh() override;
    void Release() override;

    u32 GetMeshFlags() const { return meshFlags; }
    // A counted reference; setting one marks the mesh skinned.
    GFXSkeleton* GetSkeleton() const { return skeleton; }
    void SetSkeleton(GFXSkeleton* value);
    const Box& GetBoundingBox() const { return boundingBox; }
    void SetBoundingBox(const Box& box) { boundingBox = box; }
    u32 GetSubsetCount() const { return subsets.GetCount(); }
    GFXMeshSubset* GetSubsetAt(u32 index) const { return subsets[index]; }
    // Appends a default subset; null when out of memory.
    GFXMeshSubset* AddSubset();
    // The box around every subset's vertex positions (kept as it is without vertices).
    void ComputeBoundingVolumes(bool keepUnmodified);

private:
    u32 meshFlags = 0;
    GFXSkeleton* skeleton = nullptr;
    Box boundingBox;
    Array<GFXMeshSubset*> subsets;
};

} // namespace Corvane::EngineCore
