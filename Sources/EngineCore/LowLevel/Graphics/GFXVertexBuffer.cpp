#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"

#include "EngineCore/LowLevel/Core/Memory.h"

namespace Corvane::EngineCore {

GFXVertexBuffer* GFXVertexBuffer::Create(u32 format, u8 usage, u32 count)
{
    GFXVertexBuffer* buffer = CORVANE_NEW(GFXVertexBuffer, MemoryCategory::Meshes, format, usage);
    if (buffer != nullptr && !buffer->Resize(count)) {
        buffer->Release();
        return nullptr;
    }
    return buffer;
}

bool GFXVertexBuffer::Resize(u32 count)
{
    if (count < vertices.GetCount()) {
        vertices.RemoveAt(count, vertices.GetCount() - count);
        return true;
    }
    return vertices.AddEmpty(count - vertices.GetCount(), true) != kInvalidIndex || count == vertices.GetCount();
}

bool GFXVertexBuffer::Lock(u8 mode, u32 /*first*/, u32 /*count*/, u32 /*hint*/)
{
    if (lockMode != kLockNone || mode == kLockNone || mode > kLockReadWrite)
        return false;
    lockMode = mode;
    return true;
}

} // namespace Corvane::EngineCore
