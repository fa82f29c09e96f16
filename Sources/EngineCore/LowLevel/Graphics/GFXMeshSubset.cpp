#include "EngineCore/LowLevel/Graphics/GFXMeshSubset.h"

#include "EngineCore/LowLevel/Graphics/GFXIndexBuffer.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"

namespace Corvane::EngineCore {

GFXMeshSubset::~GFXMeshSubset()
{
    SetVertexBuffer(nullptr);
    SetIndexBuffer(nullptr);
}

void GFXMeshSubset::SetVertexBuffer(GFXVertexBuffer* buffer)
{
    if (buffer == vertexBuffer)
        return;
    if (vertexBuffer != nullptr)
        vertexBuffer->Release();
    vertexBuffer = buffer;
    if (vertexBuffer != nullptr)
        vertexBuffer->AddRef();
}

void GFXMeshSubset::SetIndexBuffer(GFXIndexBuffer* buffer)
{
    if (buffer == indexBuffer)
        return;
    if (indexBuffer != nullptr)
        indexBuffer->Release();
    indexBuffer = buffer;
    if (indexBuffer != nullptr)
        indexBuffer->AddRef();
}

} // namespace Corvane::EngineCore
