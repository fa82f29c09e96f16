#pragma once

#include "EngineCore/LowLevel/Core/RefCounter.h"
#include "EngineCore/LowLevel/Core/Types.h"

namespace Corvane::EngineCore {

// A counted block of pixels in main memory with a channel layout: the destination of frame
// read-backs. It has no device object and no file.
class GFXPixelBuffer : public RefCounter {
public:
    enum Format : u32 { kRGB = 1, kRGBA = 2, kBGR = 3, kBGRA = 4 };
    enum LockMode : u32 { kLockNone = 0, kLockRead = 1, kLockWrite = 2, kLockReadWrite = 3 };

    // A buffer of count pixels (contents not cleared) with one reference for the caller. False,
    // with a logged error, for an unknown format or when memory is short.
    static bool Create(u32 pixelCount, u32 format, GFXPixelBuffer*& buffer);

    ~GFXPixelBuffer() override;
    void Release() override;

    // Locks count pixels from first (0: the whole buffer); false when the range leaves the buffer.
    bool Lock(u32 mode, u32 first, u32 count);
    void Unlock();

    u32 GetPixelCount() const { return iPixelCount; }
    u32 GetBytesPerPixel() const { return iBytesPerPixel; }
    u32 GetFormat() const { return iFormat; }
    u32 GetLockMode() const { return iLockMode; }
    u8* GetLockedData() const { return pLockedData; }

private:
    GFXPixelBuffer(u32 pixelCount, u32 format);
    bool AllocateData();

    u32 iPixelCount = 0;
    u32 iBytesPerPixel = 0;
    u32 iFormat = 0;
    u32 iLockMode = kLockNone;
    u8* pData = nullptr;
    u8* pLockedData = nullptr;
};

} // namespace Corvane::EngineCore
