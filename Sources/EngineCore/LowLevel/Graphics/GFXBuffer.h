#pragma once

#include "EngineCore/LowLevel/Core/GameBudget.h"
#include "EngineCore/LowLevel/Core/RefCounter.h"

namespace Corvane::EngineCore {

class GFXDevice;

// Elements of one fixed size kept in main memory and mirrored in a device buffer unless
// CPU-only. Callers touch the data between Lock and Unlock; the unlock uploads the locked range.
// The vertex and index buffers share this life cycle and say only what differs: their counts,
// the device calls and the texts they log.
class GFXBuffer : public RefCounter {
public:
    static constexpr u8 kUsageStatic = 0;
    static constexpr u8 kUsageDynamic = 1;
    static constexpr u8 kUsageCPUOnly = 2;
    enum LockMode : u8 { kLockNone = 0, kLockRead = 1, kLockWrite = 2, kLockReadWrite = 3 };

    // What a kind of buffer logs, and on which channel it logs its errors.
    struct Texts {
        u32 channel;
        const char* noMemory;
        const char* emptyLock;
        const char* outsideLock;
        // What the game budget's refusal line calls this kind of buffer.
        const char* budgetName;
    };

    // While one lives on a thread, the buffers it makes are the engine's own (the renderer's
    // batches, the device's helpers), not a game's: they stay outside the game budget for life.
    class EngineOwned {
    public:
        EngineOwned() { ++depth; }
        ~EngineOwned() { --depth; }
        EngineOwned(const EngineOwned&) = delete;
        EngineOwned& operator=(const EngineOwned&) = delete;

    private:
        friend class GFXBuffer;
        static thread_local u32 depth;
    };

    // While one lives on a thread, the buffers it makes are filled whole by their maker before
    // any other use: their bytes are not zeroed first and their device copy waits for
    // FinishWholeFill, so that a large buffer is written once rather than three times.
    class FilledWhole {
    public:
        FilledWhole() { ++depth; }
        ~FilledWhole() { --depth; }
        FilledWhole(const FilledWhole&) = delete;
        FilledWhole& operator=(const FilledWhole&) = delete;

    private:
        friend class GFXBuffer;
        static thread_local u32 depth;
    };
    // Makes the device copy of a buffer made under FilledWhole from what its maker wrote.
    void FinishWholeFill()
    {
        if (deviceBuffer == nullptr)
            CreateDeviceBuffer(true);
    }

    GFXBuffer(const GFXBuffer&) = delete;
    GFXBuffer& operator=(const GFXBuffer&) = delete;

    // Keeps what fits of the old contents; a failed allocation leaves the buffer empty.
    bool Resize(u32 count);
    bool Lock(u8 mode, u32 first = 0, u32 count = 0, u8 orphan = 0);
    void Unlock();
    // Moves the contents to a device buffer made for the new usage.
    bool SetUsage(u8 newUsage);

    u8 GetUsage() const { return usage; }
    u8 GetLockMode() const { return lockMode; }
    bool HasDeviceBuffer() const { return deviceBuffer != nullptr; }
    const u8* GetData() const { return data; }
    u8* GetLockedData() const { return lockedData; }
    // Bytes from the locked data on that the lock covers; 0 while unlocked.
    u32 GetLockedSize() const { return lockedData != nullptr ? lockSize : 0; }
    // The bytes offset .. offset + bytes - 1 of an element of the locked range (counted from the
    // lock's first element); null while unlocked or when they do not lie whole inside the lock.
    u8* GetLockedElement(u32 element, u32 offset, u32 bytes) const;
    // Changes whenever the contents may have changed (data made or dropped, a writable lock
    // released) and is never the same for two buffers: what was derived from a buffer's contents
    // (a subset's expanded copies) is still valid while the stamp it was derived from holds.
    u64 GetContentStamp() const { return contentStamp; }

    // What a buffer with data holds beside its bytes (the object, its registry places, the
    // device's record and the driver's buffer object, with the allocator's headers of each),
    // charged with them: a mesh of many tiny buffers costs what it holds. A one-index buffer on
    // the software GL driver holds about 1,070 bytes resident.
    static constexpr u64 kHeldPerBuffer = 1280;

protected:
    explicit GFXBuffer(const Texts& texts) : texts(texts), engineOwned(EngineOwned::depth != 0 ? 1 : 0) {}
    ~GFXBuffer() override = default;

    bool AllocateData();
    void DestroyData();
    bool CreateDeviceBuffer(bool fill);
    void ReleaseDeviceBuffer();
    u32 GetByteSize() const { return GetElementCount() * GetElementSize(); }

    virtual u32 GetElementCount() const = 0;
    virtual u8 GetElementSize() const = 0;
    // Sets the element count and every count that follows it.
    virtual void SetElementCount(u32 count) = 0;
    virtual bool CreateOnDevice(GFXDevice& device) = 0;
    virtual void DestroyOnDevice(GFXDevice& device) = 0;
    virtual void UploadOnDevice(GFXDevice& device) = 0;
    // Called after a writable unlock has uploaded the locked range.
    virtual void OnDataWritten() {}
    // Called before the usage changes, while the data still has the old one.
    virtual void OnUsageChanging(u8 /*newUsage*/) {}

    u8 usage = kUsageStatic;
    u8 lockMode = kLockNone;
    u8 lockDiscard = 0;
    u8* data = nullptr;
    u8* lockedData = nullptr;
    u32 lockOffset = 0;
    u32 lockSize = 0;
    u32 deviceHint = 0;
    u64 contentStamp = NextContentStamp();
    void* deviceBuffer = nullptr;

private:
    friend class Kernel;

    static u64 NextContentStamp();

    const Texts& texts;
    // The data and the device's mirror of it (counted for every buffer, so that a change of
    // usage never needs more), against the game budget while the data exists.
    GameBudgetShare budgetShare;
    u8 engineOwned;
    // Where the kernel's registry of live buffers of this kind holds this one, so that leaving it
    // costs the same however many buffers live.
    u32 registrySlot = kInvalidIndex;
};

} // namespace Corvane::EngineCore
