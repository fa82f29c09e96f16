/*
 * Keeps a main-memory block and its device copy in step. The memory block is the master: the
 * device copy is dropped and made again from it when the usage or size changes, and Unlock uploads
 * what was written under Lock. Byte sizes are computed from the current element count, so that
 * count has to stay as it was until the data made with it is gone.
 */
#include "EngineCore/LowLevel/Graphics/GFXBuffer.h"

#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/Memory.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice.h"

#include <atomic>
#include <cstring>

namespace Corvane::EngineCore {

namespace {

GFXDevice* Device()
{
    return Kernel::GetInstance()->GetGFXDevice();
}

} // namespace

thread_local u32 GFXBuffer::EngineOwned::depth = 0;
thread_local u32 GFXBuffer::FilledWhole::depth = 0;

u64 GFXBuffer::NextContentStamp()
{
    // Buffers are made on loading threads too.
    static std::atomic<u64> last{0};
    // Relaxed order is enough: stamps only have to differ, and they order no other memory.
    return last.fetch_add(1, std::memory_order_relaxed) + 1;
}

bool GFXBuffer::AllocateData()
{
    const u64 bytes = u64(GetElementCount()) * GetElementSize();
    if (bytes == 0)
        return true;
    // The data counts twice, for memory and device copy: 1000 bytes charge 2000 + 1280 = 3280. A
    // size past 32 bits skips the charge and fails in the next test.
    if (bytes <= 0xFFFFFFFFu && engineOwned == 0 && !budgetShare.Take(bytes * 2 + kHeldPerBuffer, texts.budgetName))
        return false;
    if (bytes > 0xFFFFFFFFu || (data = static_cast<u8*>(CORVANE_ALLOC(u32(bytes), MemoryCategory::Meshes))) == nullptr) {
        budgetShare.Give();
        Log::Error(texts.channel, texts.noMemory);
        return false;
    }
    contentStamp = NextContentStamp();
    if (FilledWhole::depth != 0)
        return true;
    std::memset(data, 0, bytes);
    CreateDeviceBuffer(false);
    return true;
}

void GFXBuffer::DestroyData()
{
    if (data != nullptr)
        Memory::Free(data, GetByteSize());
    data = nullptr;
    contentStamp = NextContentStamp();
    budgetShare.Give();
    // A lock pointed into the data that just went: it ends here, so no caller writes through it.
    lockMode = kLockNone;
    lockDiscard = 0;
    lockedData = nullptr;
    lockOffset = 0;
    lockSize = 0;
    ReleaseDeviceBuffer();
}

bool GFXBuffer::CreateDeviceBuffer(bool fill)
{
    GFXDevice* device = Device();
    if (usage == kUsageCPUOnly || device == nullptr || GetByteSize() == 0)
        return false;
    if (!CreateOnDevice(*device)) {
        deviceBuffer = nullptr;
        return false;
    }
    Memory::AddGraphicMemory(MemoryCategory::Meshes, GetByteSize());
    // Filling goes through a whole-buffer write lock, so the unlock uploads everything, renews the
    // stamp and calls OnDataWritten.
    if (fill && Lock(kLockWrite))
        Unlock();
    return true;
}

void GFXBuffer::ReleaseDeviceBuffer()
{
    if (deviceBuffer == nullptr)
        return;
    if (GFXDevice* device = Device())
        DestroyOnDevice(*device);
    deviceBuffer = nullptr;
    Memory::RemoveGraphicMemory(MemoryCategory::Meshes, GetByteSize());
}

bool GFXBuffer::SetUsage(u8 newUsage)
{
    if (newUsage == usage)
        return true;
    OnUsageChanging(newUsage);
    ReleaseDeviceBuffer();
    usage = newUsage;
    CreateDeviceBuffer(true);
    return true;
}

bool GFXBuffer::Lock(u8 mode, u32 first, u32 count, u8 orphan)
{
    const u32 elementCount = GetElementCount();
    if (elementCount == 0) {
        Log::Warning(1, texts.emptyLock);
        return false;
    }
    // A count of 0 stands for all the elements, not the rest after first: on 10 elements, first 2
    // with count 0 asks for 12 and is refused.
    const u32 lockCount = count != 0 ? count : elementCount;
    // A range past the end would let callers and the upload run off the data.
    if (u64(first) + lockCount > elementCount) {
        Log::Warning(1, texts.outsideLock);
        return false;
    }
    lockOffset = first * GetElementSize();
    lockSize = lockCount * GetElementSize();
    if (lockSize == 0) {
        lockedData = nullptr;
        return false;
    }
    lockedData = data + lockOffset;
    lockMode = mode;
    lockDiscard = orphan;
    return lockedData != nullptr;
}

void GFXBuffer::Unlock()
{
    // A read lock uploads nothing and keeps the stamp, so copies derived from the contents stay
    // valid.
    if (lockedData != nullptr && lockMode != kLockRead) {
        if (deviceBuffer != nullptr)
            if (GFXDevice* device = Device())
                UploadOnDevice(*device);
        contentStamp = NextContentStamp();
        OnDataWritten();
    }
    lockMode = kLockNone;
    lockDiscard = 0;
    lockedData = nullptr;
    lockOffset = 0;
    lockSize = 0;
}

u8* GFXBuffer::GetLockedElement(u32 element, u32 offset, u32 bytes) const
{
    if (lockedData == nullptr)
        return nullptr;
    const u64 start = u64(element) * GetElementSize() + offset;
    // In a lock of three 12-byte elements, 36 bytes, element 2 at offset 8 has room for 4 bytes:
    // 32 + 4 = 36.
    return start + bytes <= lockSize ? lockedData + start : nullptr;
}

bool GFXBuffer::Resize(u32 count)
{
    if (count == GetElementCount())
        return true;
    if (count == 0) {
        DestroyData();
        SetElementCount(0);
        return true;
    }
    const u64 newBytes = u64(count) * GetElementSize();
    if (newBytes > 0xFFFFFFFFu)
        return false;
    const u32 oldBytes = GetByteSize();
    u8* saved = oldBytes != 0 ? static_cast<u8*>(CORVANE_ALLOC(oldBytes, MemoryCategory::Meshes)) : nullptr;
    if (oldBytes != 0 && saved == nullptr)
        return false;
    if (oldBytes != 0)
        std::memcpy(saved, data, oldBytes);
    // Failures above leave the old contents in place; from here on a failed allocation leaves the
    // buffer empty. The old data goes before the count changes, because its size is computed from
    // the count.
    DestroyData();
    SetElementCount(count);
    const bool allocated = AllocateData();
    if (allocated && saved != nullptr && Lock(kLockWrite)) {
        std::memcpy(lockedData, saved, oldBytes < newBytes ? oldBytes : u32(newBytes));
        Unlock();
    }
    if (saved != nullptr)
        Memory::Free(saved, oldBytes);
    if (!allocated)
        SetElementCount(0);
    return allocated;
}

} // namespace Corvane::EngineCore
