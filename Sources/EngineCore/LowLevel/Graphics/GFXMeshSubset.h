#pragma once

#include "EngineCore/LowLevel/Core/Array.h"
#include "EngineCore/LowLevel/Core/GameBudget.h"
#include "EngineCore/LowLevel/Core/Maths/Box.h"
#include "EngineCore/LowLevel/Core/Maths/Vector3.h"
#include "EngineCore/LowLevel/Core/MemoryCategory.h"
#include "EngineCore/LowLevel/Core/Types.h"

namespace Corvane::EngineCore {

class File;
class GFXCullingTree;
class GFXIndexBuffer;
class GFXSkeleton;
class GFXVertexBuffer;

// One drawable part of a mesh: a vertex buffer, an optional index buffer, a primitive type and
// a box, with optional extras for drawing: a tangent stream, reduced index buffers for levels of
// detail, the skeleton joints its vertices are skinned to, a culling tree and one-vertex-per-index
// copies of its buffers. Buffers are counted references.
class GFXMeshSubset {
public:
    static constexpr u32 kFlagIndexed = 0x1;
    static constexpr u32 kFlagHasLODs = 0x2;
    static constexpr u32 kFlagSkinned = 0x4;
    static constexpr u32 kFlagHasTangents = 0x10;
    // No triangle has an area below 1e-6; physics then skips its own zero-area filter.
    static constexpr u32 kFlagValidTriangles = 0x20;
    static constexpr u32 kFlagHasCullingTree = 0x40;
    static constexpr u32 kFlagHasExpandedBuffers = 0x80;
    static constexpr u32 kPrimitiveTriangleList = 0;
    static constexpr u32 kPrimitiveTriangleStrip = 1;
    static constexpr u32 kPrimitiveTriangleFan = 2;
    static constexpr u32 kPrimitiveLineList = 3;
    static constexpr u32 kPrimitiveLineStrip = 4;
    static constexpr u32 kUnresolvedJoint = 0xFF;

    struct GFXLODInfo {
        GFXIndexBuffer* pIndexBuffer = nullptr;
        f32 fThreshold = 1.0f;
    };
    struct GFXJointInfo {
        u32 iKey = 0;
        u32 iJointIndex = kUnresolvedJoint;
    };

    GFXMeshSubset() = default;
    ~GFXMeshSubset();

    // Counts the subset's own record against the game budget (its buffers count themselves);
    // false when it does not fit.
    bool TakeRecord() { return recordShare.Take(sizeof(GFXMeshSubset), "Mesh subset"); }
    GFXMeshSubset(const GFXMeshSubset&) = delete;
    GFXMeshSubset& operator=(const GFXMeshSubset&) = delete;

    u32 GetFlags() const { return iFlags; }
    u32 GetPrimitiveType() const { return iPrimitiveType; }
    void SetPrimitiveType(u32 type) { iPrimitiveType = type; }
    const Box& GetBoundingBox() const { return oBoundingBox; }
    void SetBoundingBox(const Box& box) { oBoundingBox = box; }

    void SetVertexBuffer(GFXVertexBuffer* buffer);
    void SetIndexBuffer(GFXIndexBuffer* buffer);
    GFXVertexBuffer* GetVertexBuffer() const { return pVertexBuffer; }
    GFXIndexBuffer* GetIndexBuffer() const { return pIndexBuffer; }
    GFXVertexBuffer* GetTangentBuffer() const { return pTangentBuffer; }
    GFXVertexBuffer* GetExpandedVertexBuffer() const { return pExpandedVertexBuffer; }
    GFXVertexBuffer* GetExpandedTangentBuffer() const { return pExpandedTangentBuffer; }

    // False, nothing added, when the entry does not fit in the game budget.
    bool AddLOD(GFXIndexBuffer* buffer, f32 threshold);
    void SetLOD(u32 index, GFXIndexBuffer* buffer, f32 threshold);
    void RemoveAllLODs();
    u32 GetLODCount() const { return aLODs.GetCount(); }
    const GFXLODInfo& GetLOD(u32 index) const { return aLODs[index]; }
    GFXIndexBuffer* GetIndexBufferForLOD(f32 value) const;

    void AddJoint(u32 key);
    void ResolveJoints(const GFXSkeleton* skeleton);
    void RemoveAllJoints();
    u32 GetJointCount() const { return aJoints.GetCount(); }
    const GFXJointInfo& GetJoint(u32 index) const { return aJoints[index]; }

    bool CreateCullingTree(u32 buildParameter);
    void DestroyCullingTree();
    GFXCullingTree* GetCullingTree() const { return pCullingTree; }

    // One vertex (and tangent) per index, for draws whose per-vertex data is per corner (a
    // lightmap's coordinates). Kept while the buffers they were filled from hold the same
    // contents, so a draw that asks again costs nothing; remade when one changed.
    bool BuildExpandedBuffers();
    void ReleaseExpandedBuffers();

    bool CopyFrom(const GFXMeshSubset* source);
    u32 GetGraphicMemorySize() const;
    u32 GetMemorySize() const { return 0; }

    // The record inside a mesh file of the given version; false when a part of it cannot be read.
    bool Load(File& file, u8 version);
    bool Save(File& file);
    void ComputeValidTrianglesFlag();

    // Derived vertex data, recomputed in place.
    bool ComputeBoundingBox();
    bool ComputeFlatNormals();
    // `shouldStop`, when given, is asked now and then: true ends the work early, false returned
    // and no normal changed.
    bool BuildSmoothNormals(Array<Vector3, MemoryCategory::Meshes>& normals, bool (*shouldStop)() = nullptr);
    bool ComputeSmoothNormals(bool (*shouldStop)() = nullptr);
    // Each normal summed with those of the vertices at its position (within 0.00001 on each
    // axis) whose directions are within the angle. Copies (equal position and normal) share one
    // sum, so a heap of them costs its size; in a crowd of more than 1,024 different vertices so
    // close together, with those of the first 1,024 kinds only. `shouldStop`, when given, is asked
    // now and then: true ends the work early (false returned), the normals not reached yet left
    // as they were.
    bool SmoothNormalsWithinAngle(f32 radians, bool (*shouldStop)() = nullptr);
    bool ComputeVertexTangents();
    bool Morph(const GFXMeshSubset* a, const GFXMeshSubset* b, u32 positionMode, bool normals, bool tangents,
               f32 factor, f32 maxDistance);

    // Storage changes that draw the same triangles (the sort changes their order only).
    bool CreateSequentialIndexBuffer();
    bool Optimize();
    void ConvertToNonIndexed();
    bool SortIndexBuffersFromAxis(const Vector3& axis);

private:
    GameBudgetShare recordShare;
    // The levels of detail's entries (GFXMeshSubset.cpp, kHeldPerLOD).
    GameBudgetShare lodShare;

    // The joint list's storage, as allocated.
    GameBudgetShare jointShare;
    // Room for count joints in all, charged before it is taken; false (logged) when it does not fit.
    bool ReserveJoints(u32 count);
    void SetTangentBuffer(GFXVertexBuffer* buffer);
    void ReleaseAll();
    // Triangle corners as vertex numbers: the index list, or 0..n-1 without one. False when the
    // index buffer cannot be read or names a vertex past the count.
    bool CollectCorners(Array<u32, MemoryCategory::Meshes>& corners) const;

    u32 iFlags = 0;
    u32 iPrimitiveType = kPrimitiveTriangleList;
    Box oBoundingBox;
    GFXIndexBuffer* pIndexBuffer = nullptr;
    GFXVertexBuffer* pVertexBuffer = nullptr;
    GFXVertexBuffer* pTangentBuffer = nullptr;
    Array<GFXLODInfo, MemoryCategory::Meshes> aLODs;
    Array<GFXJointInfo, MemoryCategory::Meshes> aJoints;
    GFXCullingTree* pCullingTree = nullptr;
    GFXVertexBuffer* pExpandedVertexBuffer = nullptr;
    GFXVertexBuffer* pExpandedTangentBuffer = nullptr;
    // The content stamps of the source and the index buffer each expanded copy was filled from.
    u64 aExpandedVertexFrom[2] = {0, 0};
    u64 aExpandedTangentFrom[2] = {0, 0};
};

} // namespace Corvane::EngineCore
