#include "EngineCore/LowLevel/Graphics/GFXIndexBuffer.h"

#include "EngineCore/LowLevel/Core/Memory.h"

namespace Corvane::EngineCore {

GFXIndexBuffer* GFXIndexBuffer::Create(u8 indexSize, u8 usage, u32 count)
{
    GFXIndexBuffer* buffer = CORVANE_NEW(GFXIndexBuffer, MemoryCategory::Meshes, indexSize, usage);
    if (buffer != nullptr && !buffer->Resize(count)) {
        buffer->Release();
        return nullptr;
    }
    return buffer;
}

bool GFXIndexBuffer::Resize(u32 count)
{
    if (count < indices.GetCount()) {
        indices.RemoveAt(count, indices.GetCount() - count);
        return true;
    }
    return indices.AddEmpty(count - indices.GetCount(), true) != kInvalidIndex || count == indices.GetCount();
}

} // namespace Corvane::EngineCore
