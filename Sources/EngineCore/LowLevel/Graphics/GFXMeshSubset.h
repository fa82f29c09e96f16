#pragma once

#include "EngineCore/LowLevel/Core/Types.h"

namespace Corvane::EngineCore {

class GFXIndexBuffer;
class GFXVertexBuffer;

// Stand-in for one part of a mesh drawn with one material until the graphics subsystem lands:
// its flags, primitive kind and buffers (counted references; no index buffer when not indexed).
class GFXMeshSubset {
public:
    static constexpr u8 kFlagKeepNullAreaTriangles = 0x20;
    static constexpr u32 kPrimitiveTriangleList = 0;

    GFXMeshSubset() = default;
    ~GFXMeshSubset();
    GFXMeshSubset(const GFXMeshSubset&) = delete;
    GFXMeshSubset& operator=(const GFXMeshSubset&) = delete;

    void SetVertexBuffer(GFXVertexBuffer* buffer);
    void SetIndexBuffer(GFXIndexBuffer* buffer);
    GFXVertexBuffer* GetVertexBuffer() const { return vertexBuffer; }
    GFXIndexBuffer* GetIndexBuffer() const { return indexBuffer; }

    u8 flags = 0;
    u32 primitiveKind = kPrimitiveTriangleList;

private:
    GFXVertexBuffer* vertexBuffer = nullptr;
    GFXIndexBuffer* indexBuffer = nullptr;
};

} // namespace Corvane::EngineCore
