#pragma once

#include "EngineCore/LowLevel/Core/Array.h"
#include "EngineCore/LowLevel/Core/GameBudget.h"
#include "EngineCore/LowLevel/Core/Maths/Box.h"
#include "EngineCore/LowLevel/Core/Types.h"

namespace Corvane::EngineCore {

class GFXIndexBuffer;
class GFXVertexBuffer;
struct Frustum;
struct Matrix44;

// Binary tree over the triangles of one mesh subset, so that only the triangles inside the view
// frustum are drawn. A node splits its box across the longest axis; a triangle that fits wholly
// on one side goes down to that child, one that crosses the plane stays in the node. Every
// node's own triangles are stored contiguously, in node pre-order.
class GFXCullingTree {
public:
    struct Node {
        f32 splitValue;   // informational: queries read only boxes, children and index ranges
        u8 splitAxis;     // 1 x, 2 y, 3 z
        i32 upperChild;   // triangles inside [split, max] on the axis, -1 when none
        i32 lowerChild;   // triangles inside [min, split] on the axis, -1 when none
        i32 parent;       // -1 for the root
        u32 firstIndex;
        u32 indexCount;
        Box box;
    };

    // A node stops splitting below this many indices (at most 128 triangles stay in a leaf).
    static constexpr u32 kLeafIndexLimit = 385;
    static constexpr u32 kMaxVertices = 65535;

    GFXCullingTree() = default;
    GFXCullingTree(const GFXCullingTree&) = delete;
    GFXCullingTree& operator=(const GFXCullingTree&) = delete;

    void Clear();
    // Builds over the triangle list of the index buffer, or of the vertices in order without
    // one. False (tree empty) for no or too many vertices, an empty index buffer, an index past
    // the vertices, or geometry whose box is all zeros.
    bool Build(GFXVertexBuffer* vertices, GFXIndexBuffer* indices, u32 depthBudget);
    // Writes the triangles of the nodes whose box meets the frustum into out, never more than
    // it holds, and sets its draw count. With objectInverse, the frustum is first moved into the
    // object's local space (objectInverse its inverse global matrix, object its global matrix).
    bool Cull(GFXIndexBuffer* out, const Frustum& frustum, const Matrix44* objectInverse,
              const Matrix44& object) const;

    const Array<Node>& GetNodes() const { return nodes; }
    const Array<u16>& GetIndices() const { return indices; }
    u32 GetDepth() const { return depth; }

    static Box ComputeBoundingBox(GFXVertexBuffer* vertices, GFXIndexBuffer* indices);
    static u8 GetLongestAxis(const Box& box);

private:
    struct BuildState;
    void SplitNode(BuildState& state, u32 node, u32 budget, u32 first, u32 count);
    void CollectVisibleNodes(const Frustum& frustum, GFXIndexBuffer* out, u32& drawCount) const;

    Array<Node> nodes;
    Array<u16> indices;
    u32 depth = 0;
    // What the tree holds, and while it is built what the build holds, against the game budget.
    GameBudgetShare share;
};

} // namespace Corvane::EngineCore
