// The dynamic vertex and index buffers that merge small subsets into one draw.
#include "EngineCore/HighLevel/Rendering/Renderer.h"

namespace Corvane::EngineCore {

bool Renderer::CreateDynamicBuffers() { return true; }

void Renderer::DestroyDynamicBuffers()
{
    currentBatchVertexBuffer = nullptr;
    currentBatchIndexBuffer = nullptr;
}

bool Renderer::AppendToDynamicBatch(GFXVertexBuffer*, GFXIndexBuffer*, GFXVertexBuffer*, const Vector2&,
                                    const Vector2&)
{
    return false;
}

void Renderer::ResetDynamicBatch()
{
    currentBatchVertexBuffer = nullptr;
    currentBatchIndexBuffer = nullptr;
}

} // namespace Corvane::EngineCore
