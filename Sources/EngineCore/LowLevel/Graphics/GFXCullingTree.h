#pragma once

#include "EngineCore/LowLevel/Core/Types.h"

namespace Corvane::EngineCore {

class GFXIndexBuffer;
class GFXVertexBuffer;

// Per-subset triangle tree for frustum culling. The renderer owns how trees are built and
// queried; until it provides them no tree is ever built, so subsets always draw whole.
class GFXCullingTree {
public:
    GFXCullingTree() = default;
    GFXCullingTree(const GFXCullingTree&) = delete;
    GFXCullingTree& operator=(const GFXCullingTree&) = delete;

    // Builds the tree from the subset's positions and triangles; false when it cannot.
    static bool Build(GFXCullingTree* tree, const GFXVertexBuffer* vertices, const GFXIndexBuffer* indices,
                      u32 buildParameter);
};

} // namespace Corvane::EngineCore
