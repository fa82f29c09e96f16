#pragma once

#include "EngineCore/LowLevel/Graphics/GFXBuffer.h"

namespace Corvane::EngineCore {

class File;

// 16-bit or 32-bit vertex indices kept in main memory and mirrored in a device buffer unless
// CPU-only. Static buffers keep the range of their values after every writable unlock.
class GFXIndexBuffer : public GFXBuffer {
public:
    // A new buffer holding one reference, or null when out of memory or the size is not 2 or 4.
    static GFXIndexBuffer* Create(u8 indexSize, u8 usage, u32 deviceHint, u32 count);
    static GFXIndexBuffer* Allocate();

    GFXIndexBuffer();
    ~GFXIndexBuffer() override;
    void Release() override { ReleaseReference(this); }
    GFXIndexBuffer(const GFXIndexBuffer&) = delete;
    GFXIndexBuffer& operator=(const GFXIndexBuffer&) = delete;

    bool CopyIndices(const GFXIndexBuffer* source, u32 sourceFirst, u32 destinationFirst, u32 count,
                     const i32* offset = nullptr);
    // Shrinks to 16-bit indices when every value fits; with reorder, also reorders the
    // triangles for a 16-entry post-transform vertex cache. True when the reordering was done
    // (without reorder: when the indices were shrunk).
    bool Optimize(bool reorder);
    bool Load(File& file);
    bool Save(File& file);

    u8 GetIndexSize() const { return indexSize; }
    u32 GetIndexCount() const { return indexCount; }
    u32 GetDrawIndexCount() const { return drawIndexCount; }
    void SetDrawIndexCount(u32 count) { drawIndexCount = count < indexCount ? count : indexCount; }
    u32 GetIndexLimit() const { return indexLimit; }
    // The second count: draws that ask for reduced geometry stop there.
    void SetIndexLimit(u32 count) { indexLimit = count < indexCount ? count : indexCount; }
    u32 GetMinIndex() const { return minIndex; }
    u32 GetMaxIndex() const { return maxIndex; }

    // Index access on the main-memory copy; the position must be below the count. Writers lock
    // around their writes so that the unlock uploads them and updates the range.
    u32 GetIndex(u32 position) const;
    void SetIndex(u32 position, u32 value);

private:
    u32 GetElementCount() const override { return indexCount; }
    u8 GetElementSize() const override { return indexSize; }
    void SetElementCount(u32 count) override { indexCount = drawIndexCount = indexLimit = count; }
    bool CreateOnDevice(GFXDevice& device) override;
    void DestroyOnDevice(GFXDevice& device) override;
    void UploadOnDevice(GFXDevice& device) override;
    void OnDataWritten() override;
    void OnUsageChanging(u8 newUsage) override;
    void ComputeIndexRange();
    bool ReorderForVertexCache();

    u32 indexCount = 0;
    u32 drawIndexCount = 0;
    u32 indexLimit = 0;
    u32 minIndex = 0;
    u32 maxIndex = 0xFFFFFFFFu;
    u8 indexSize = 4;
};

} // namespace Corvane::EngineCore
