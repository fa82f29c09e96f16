#include "EngineCore/LowLevel/Graphics/GFXCullingTree.h"

namespace Corvane::EngineCore {

bool GFXCullingTree::Build(GFXCullingTree* /*tree*/, const GFXVertexBuffer* /*vertices*/,
                           const GFXIndexBuffer* /*indices*/, u32 /*buildParameter*/)
{
    return false;
}

} // namespace Corvane::EngineCore
