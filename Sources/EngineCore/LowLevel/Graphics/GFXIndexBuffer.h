#pragma once

#include "EngineCore/LowLevel/Core/Array.h"
#include "EngineCore/LowLevel/Core/RefCounter.h"

namespace Corvane::EngineCore {

// Stand-in for an index buffer until the graphics subsystem lands: its index size (2 or 4
// bytes) and its indices, kept on the CPU.
class GFXIndexBuffer : public RefCounter {
public:
    static GFXIndexBuffer* Create(u8 indexSize, u8 usage, u32 count);

    GFXIndexBuffer(u8 size, u8 bufferUsage) : indexSize(size), usage(bufferUsage) {}
    void Release() override { ReleaseReference(this); }

    bool Resize(u32 count);
    void SetUsage(u8 newUsage) { usage = newUsage; }

    u8 GetIndexSize() const { return indexSize; }
    u8 GetUsage() const { return usage; }
    u32 GetIndexCount() const { return indices.GetCount(); }
    u32& GetIndex(u32 position) { return indices[position]; }
    u32 GetIndex(u32 position) const { return indices[position]; }

private:
    u8 indexSize;
    u8 usage;
    Array<u32> indices;
};

} // namespace Corvane::EngineCore
