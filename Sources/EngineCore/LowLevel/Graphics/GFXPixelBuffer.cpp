/*
 * Allocates pixel memory and hands out ranges of it through Lock. Create builds the object first
 * and its data second, so a data failure can be undone by releasing the object. An object without
 * data is valid but cannot be locked.
 */
#include "EngineCore/LowLevel/Graphics/GFXPixelBuffer.h"

#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/Memory.h"
#include "EngineCore/LowLevel/Core/MemoryCategory.h"

namespace Corvane::EngineCore {

namespace {
constexpr u32 kLowLevelCategory = 0;
constexpr u32 kDeviceCategory = 1;
} // namespace

// Formats other than the two with alpha get three bytes, so Create must reject unknown ones
// beforehand.
GFXPixelBuffer::GFXPixelBuffer(u32 pixelCount, u32 format)
    : iPixelCount(pixelCount), iBytesPerPixel(format == kRGBA || format == kBGRA ? 4 : 3), iFormat(format)
{
}

GFXPixelBuffer::~GFXPixelBuffer()
{
    if (pData != nullptr)
        Memory::Free(pData, iPixelCount * iBytesPerPixel);
}

void GFXPixelBuffer::Release()
{
    ReleaseReference(this);
}

bool GFXPixelBuffer::Create(u32 pixelCount, u32 format, GFXPixelBuffer*& buffer)
{
    buffer = nullptr;
    // An unknown layout has no pixel size: such a buffer is never made.
    if (format < kRGB || format > kBGRA) {
        Log::Error(kLowLevelCategory, "Unknown pixel buffer pixel format");
        return false;
    }
    GFXPixelBuffer* created = static_cast<GFXPixelBuffer*>(CORVANE_ALLOC(sizeof(GFXPixelBuffer), MemoryCategory::Textures));
    if (created == nullptr) {
        Log::Error(kLowLevelCategory, "Not enough memory to allocate pixel buffer");
        return false;
    }
    new (created) GFXPixelBuffer(pixelCount, format);
    if (!created->AllocateData()) {
        Log::Error(kLowLevelCategory, "Not enough memory to allocate pixel buffer data");
        created->Release();
        return false;
    }
    buffer = created;
    return true;
}

bool GFXPixelBuffer::AllocateData()
{
    const u64 size = u64(iPixelCount) * iBytesPerPixel;
    // A buffer of zero pixels succeeds without memory; Lock later refuses it.
    if (size == 0)
        return true;
    if (size > 0x7FFFFFFFu) {
        // The count goes back to zero so that it never describes pixels that were not allocated.
        iPixelCount = 0;
        return false;
    }
    pData = static_cast<u8*>(CORVANE_ALLOC(static_cast<u32>(size), MemoryCategory::Textures));
    if (pData == nullptr)
        iPixelCount = 0;
    return pData != nullptr;
}

bool GFXPixelBuffer::Lock(u32 mode, u32 first, u32 count)
{
    if (pData == nullptr) {
        Log::Warning(kDeviceCategory, "Locking an empty pixel buffer");
        return false;
    }
    // A count of zero selects the whole buffer and ignores the given start.
    if (count == 0)
        first = 0, count = iPixelCount;
    // Added in 64 bits, so a large start and count cannot wrap round and pass the test.
    if (u64(first) + count > iPixelCount) {
        pLockedData = nullptr;
        return false;
    }
    pLockedData = pData + u64(first) * iBytesPerPixel;
    iLockMode = mode;
    return true;
}

void GFXPixelBuffer::Unlock()
{
    iLockMode = kLockNone;
    pLockedData = nullptr;
}

} // namespace Corvane::EngineCore
