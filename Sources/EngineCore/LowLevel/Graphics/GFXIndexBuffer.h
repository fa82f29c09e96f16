#pragma once

#include "EngineCore/LowLevel/Core/RefCounter.h"

namespace Corvane::EngineCore {

class File;

// 16-bit or 32-bit vertex indices kept in main memory and mirrored in a device buffer unless
// CPU-only. Static buffers keep the range of their values after every writable unlock.
class GFXIndexBuffer : public RefCounter {
public:
    static constexpr u8 kUsageStatic = 0;
    static constexpr u8 kUsageDynamic = 1;
    static constexpr u8 kUsageCPUOnly = 2;
    enum LockMode : u8 { kLockNone = 0, kLockRead = 1, kLockWrite = 2, kLockReadWrite = 3 };

    // A new buffer holding one reference, or null when out of memory or the size is not 2 or 4.
    static GFXIndexBuffer* Create(u8 indexSize, u8 usage, u32 deviceHint, u32 count);
    static GFXIndexBuffer* Allocate();

    GFXIndexBuffer();
    ~GFXIndexBuffer() override;
    void Release() override { ReleaseReference(this); }
    GFXIndexBuffer(const GFXIndexBuffer&) = delete;
    GFXIndexBuffer& operator=(const GFXIndexBuffer&) = delete;

    bool Resize(u32 count);
    bool Lock(u8 mode, u32 first = 0, u32 count = 0, u8 orphan = 0);
    void Unlock();
    bool SetUsage(u8 newUsage);
    bool CopyIndices(const GFXIndexBuffer* source, u32 sourceFirst, u32 destinationFirst, u32 count,
                     const i32* offset = nullptr);
    // Shrinks to 16-bit indices when every value fits; with reorder, also reorders the
    // triangles for a 16-entry post-transform vertex cache. True when the reordering was done
    // (without reorder: when the indices were shrunk).
    bool Optimize(bool reorder);
    bool Load(File& file);
    bool Save(File& file);

    u8 GetIndexSize() const { return indexSize; }
    u8 GetUsage() const { return usage; }
    u32 GetIndexCount() const { return indexCount; }
    u32 GetDrawIndexCount() const { return drawIndexCount; }
    void SetDrawIndexCount(u32 count) { drawIndexCount = count < indexCount ? count : indexCount; }
    u32 GetIndexLimit() const { return indexLimit; }
    // The second count: draws that ask for reduced geometry stop there.
    void SetIndexLimit(u32 count) { indexLimit = count < indexCount ? count : indexCount; }
    u32 GetMinIndex() const { return minIndex; }
    u32 GetMaxIndex() const { return maxIndex; }
    u8 GetLockMode() const { return lockMode; }
    bool HasDeviceBuffer() const { return deviceBuffer != nullptr; }
    const u8* GetData() const { return data; }
    u8* GetLockedData() const { return lockedData; }

    // Index access on the main-memory copy; the position must be below the count. Writers lock
    // around their writes so that the unlock uploads them and updates the range.
    u32 GetIndex(u32 position) const;
    void SetIndex(u32 position, u32 value);

private:
    bool AllocateData();
    void DestroyData();
    void ComputeIndexRange();
    bool CreateDeviceBuffer(bool fill);
    void ReleaseDeviceBuffer();
    void UploadLockedRange();
    bool ReorderForVertexCache();
    u32 GetByteSize() const { return indexCount * indexSize; }

    u32 indexCount = 0;
    u32 drawIndexCount = 0;
    u32 indexLimit = 0;
    u32 minIndex = 0;
    u32 maxIndex = 0xFFFFFFFFu;
    u8 indexSize = 4;
    u8 usage = kUsageStatic;
    u8 lockMode = kLockNone;
    u8 lockDiscard = 0;
    u8* data = nullptr;
    u8* lockedData = nullptr;
    u32 lockOffset = 0;
    u32 lockSize = 0;
    u32 deviceHint = 0;
    void* deviceBuffer = nullptr;
};

} // namespace Corvane::EngineCore
