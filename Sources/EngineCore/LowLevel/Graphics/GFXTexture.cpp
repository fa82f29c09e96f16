/*
 * Creates, updates, loads and frees one device texture and keeps the memory accounts for it. The
 * Create methods that take a kind pick a format code and reach Initialize, mostly through
 * CreateFamily. Initialize converts or decodes the pixels, builds mip levels, asks the game budget
 * for room and then makes the device object. Load searches two data roots for a picture and hands
 * the path to the loader for its extension. Unload reverses Initialize, choosing the destroy call
 * from the same kind and depth and giving back the recorded sizes. A format of 0 marks an object
 * that holds no texture.
 */
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"

#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/ResourceType.h"
#include "EngineCore/LowLevel/Core/GameBudget.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/LogCategory.h"
#include "EngineCore/LowLevel/Core/Memory.h"
#include "EngineCore/LowLevel/Core/MemoryCategory.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/ImageUtils.h"

#include <chrono>
#include <cstring>
#include <string>
#include <thread>

namespace Corvane::EngineCore {

namespace {

constexpr u32 kLowLevelCategory = 0;
constexpr u32 kMaxBuffer = 0x7FFFFFFFu;

// Bytes per pixel of decoded pixels, for building mip levels in software.
u32 MipBytesPerPixel(u32 format)
{
    // Compressed codes, for which GetBytesPerPixel gives 0, count here with the 3 or 4 bytes their
    // decoded pixels take.
    switch (format) {
    case 11: case 18: case 19: case 23: case 29: case 34: case 35: return 3;
    case 12: case 13: case 20: case 21: case 30: case 36: case 37: return 4;
    default: return GFXTexture::GetBytesPerPixel(format);
    }
}

bool IsPowerOfTwo16(u32 side)
{
    // Only the low 16 bits are tested, so 0x10001 would pass as 1. Initialize therefore also
    // refuses sides above 0xFFFF.
    const u32 value = side & 0xFFFF;
    return value != 0 && (value & (value - 1)) == 0;
}

u32 ChainLength(u32 side)
{
    if (side == 0)
        return 1;
    // 0 means that no chain exists for this side; Initialize later turns that into a single level.
    if (!IsPowerOfTwo16(side))
        return 0;
    // Counts the levels down to a side of 1: 256 takes eight halvings and gives 9, and 1 gives 1.
    u32 levels = 1;
    while (side > 1)
        side >>= 1, ++levels;
    return levels;
}

// The floor of 1 lets the longer side go on shrinking: 8 × 2 is followed by 4 × 1, 2 × 1 and 1 ×
// 1.
u32 Half(u32 side) { return side / 2 > 0 ? side / 2 : 1; }

// Bytes of a chain of levels of plain pixels.
u64 ChainBytes(u32 width, u32 height, u32 levels, u32 bytesPerPixel)
{
    // 4 × 2 pixels of 4 bytes in 3 levels make 32 + 8 + 4 = 44 bytes. The sum is kept in 64 bits
    // so that AllocTextureBuffer can refuse a large one before it is cut to 32.
    u64 total = 0;
    for (u32 level = 0; level < levels; ++level, width = Half(width), height = Half(height))
        total += u64(width) * height * bytesPerPixel;
    return total;
}

u8* AllocTextureBuffer(u64 size)
{
    // Past this check the cast to u32 loses nothing. The caller owns the buffer and must free it
    // with the same size.
    if (size == 0 || size > kMaxBuffer)
        return nullptr;
    return static_cast<u8*>(CORVANE_ALLOC(static_cast<u32>(size), MemoryCategory::Textures));
}

// Decodes DXT blocks into the new format; false when the data is short of level 0 or the format
// takes no decoding.
bool DecodeBlocks(u32 format, u32 width, u32 height, const u8* blocks, u32 dataSize, u8* destination, u32 layout)
{
    const u32 blockBytes = format == 11 ? 8 : 16;
    // The decoders get no data size of their own, so this check is what keeps them inside the
    // blocks given.
    if (ImageUtils::GetDXTDataSize(width, height, blockBytes) > dataSize)
        return false;
    if (format == 11)
        return ImageUtils::DecodeDXT1(width, height, blocks, destination, layout);
    if (format == 12)
        return ImageUtils::DecodeDXT3(width, height, blocks, destination, layout);
    return ImageUtils::DecodeDXT5(width, height, blocks, destination, layout);
}

} // namespace

Resource* GFXTexture::Create()
{
    GFXTexture* texture = CORVANE_NEW(GFXTexture, MemoryCategory::Textures);
    if (texture == nullptr)
        Log::Error(kLowLevelCategory, "Not enough memory to allocate texture.");
    return texture;
}

GFXTexture::GFXTexture() : Resource(ResourceType::Texture)
{
    Kernel::GetInstance()->AddTexture(this);
}

GFXTexture::~GFXTexture()
{
    // Unload has to come first: it waits for a pending decode, which must not outlive the object,
    // and it still needs the device to destroy the handle.
    Unload();
    Kernel::GetInstance()->RemoveTexture(this);
}

void GFXTexture::Release()
{
    ReleaseReference(this);
}

GFXDevice* GFXTexture::Device()
{
    // May be null, so callers check the result before they use it.
    return Kernel::GetInstance()->GetGFXDevice();
}

u32 GFXTexture::GetBytesPerPixel(u32 code)
{
    // 0 means the code has no whole number of bytes per pixel in this table, as with the
    // block-compressed ones.
    switch (code) {
    case 1: case 2: case 15: return 3;
    case 3: case 4: case 5: case 6: case 7: case 8: case 9: case 10: case 14: case 17: return 4;
    case 16: case 22: case 26: case 27: case 28: case 31: return 2;
    case 32: case 33: return 1;
    default: return 0;
    }
}

u32 GFXTexture::GetBytesPerPixel() const
{
    return GetBytesPerPixel(format);
}

u64 GFXTexture::GetLevelMemorySize(u32 code, u32 w, u32 h)
{
    // Widened before multiplying, since 65535 × 65535 pixels of 4 bytes do not fit in 32 bits.
    // Nothing is rounded up to whole blocks: 256 × 256 of code 11 gives 32768 bytes, but 1 × 1
    // gives 0.
    const u64 pixels = u64(w) * h;
    switch (code) {
    case 11: case 19: case 21: case 23: case 29: case 35: case 37: return pixels / 2;
    case 12: case 13: case 30: case 32: case 33: return pixels;
    case 18: case 20: case 34: case 36: return pixels / 4;
    case 24: case 25: return 0;
    case 38: case 39: case 40: case 41: return pixels * 4;
    default: return pixels * GetBytesPerPixel(code);
    }
}

namespace {

bool IsPVRTCLayout(u32 code) { return code >= 18 && code <= 21; }

// Where the device decodes PVRTC in software, it holds each level as RGBA8 (layout 3).
u32 DeviceLayout(GFXDevice* device, u32 code)
{
    // The whole && chain is the condition of the ?:, so a null device leaves the code unchanged.
    return IsPVRTCLayout(code) && device != nullptr && device->GetCapabilities().bSoftwarePVRTC ? 3 : code;
}

} // namespace

// What the device holds: the decoded texels where it decodes the layout in software.
u32 GFXTexture::GetGraphicMemorySize() const
{
    return GetChainMemorySize(DeviceLayout(Device(), format));
}

u32 GFXTexture::GetChainMemorySize(u32 code) const
{
    // Each further level counts as a quarter of the one before, cut to whole bytes. 256 × 256 of
    // code 3 with 9 levels gives 262144 + 65536 + ... + 4 = 349524. ChainBytes stops halving a
    // side at 1, so for narrow textures it gives more than this; copies into a buffer of this size
    // must clamp their length.
    u64 level = GetLevelMemorySize(code, width, height);
    u64 total = level;
    for (u32 i = 1; i < mipCount; ++i) {
        level /= 4;
        total += level;
    }
    // Saturates instead of wrapping, so a huge texture is not counted as a small one.
    return total > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<u32>(total);
}

bool GFXTexture::CheckSize(GFXDevice& device, bool powerOfTwo) const
{
    // Reads the width and height members, so Initialize must store the new size before calling
    // this.
    const GFXDevice::Capabilities& caps = device.GetCapabilities();
    if (powerOfTwo)
        return width <= caps.iMaxTextureSize && height <= caps.iMaxTextureSize;
    if (!caps.bLimitedNPOT && !caps.bNPOT) {
        Log::Warning(kLowLevelCategory, "Graphic device does not support non power of two textures");
        return false;
    }
    // Full support for other sizes shares the ordinary limit; limited support has a limit of its
    // own.
    const u32 limit = caps.bNPOT ? caps.iMaxTextureSize : caps.iMaxNPOTTextureSize;
    return width <= limit && height <= limit;
}

bool GFXTexture::Initialize(u8 newFormat, u8 newKind, u32 flags, u32 newWidth, u32 newHeight, u32 newDepth,
                            const u8* pixels, u32 dataSize, u32 mips, u32 parameter, u32 samples)
{
    GFXDevice* device = Device();
    if (device == nullptr || !device->IsInitialized()) {
        Log::Warning(kLowLevelCategory, "Graphic device not initialized");
        return false;
    }
    // The object may be used again. Its old texture must go before the fields below are
    // overwritten, because Unload picks the destroy call from kind and depth.
    if (format != 0)
        Unload();
    const GFXDevice::Capabilities& caps = device->GetCapabilities();
    const bool powerOfTwo = IsPowerOfTwo16(newWidth) && IsPowerOfTwo16(newHeight);
    // Stored before anything is checked because CheckSize and the memory size methods read these
    // members; fail takes them back.
    format = newFormat, kind = newKind, createFlags = flags, width = newWidth, height = newHeight;
    depth = static_cast<u16>(newDepth), deviceParameter = parameter;
    sampleCount = static_cast<u8>(samples > caps.iMaxSamples ? caps.iMaxSamples : samples);
    // Puts the object back to the empty state that the format test above relies on. It does not
    // free the conversion buffer, so a path that holds one frees it first.
    auto fail = [this]() {
        format = 0, createFlags = 0, mipCount = 0, kind = 0, width = 0, height = 0, depth = 0;
        return false;
    };
    if (newWidth > 0xFFFF || newHeight > 0xFFFF || newDepth > 0xFFFF || !CheckSize(*device, powerOfTwo))
        return fail();
    // Bit 0 marks a size that is not a power of two, bit 1 a texture with more than one slice.
    textureFlags = powerOfTwo ? 0 : 1;
    u32 uploadFlags = flags;
    if (newDepth > 1) {
        textureFlags = powerOfTwo ? 2 : 3;
        // Cleared in the upload flags alone; createFlags keeps what the caller asked for.
        uploadFlags &= ~kCreateCompressible;
    }
    // A count above the full chain would read levels below 1 × 1.
    const u32 fullChain = ChainLength(newWidth) > ChainLength(newHeight) ? ChainLength(newWidth) : ChainLength(newHeight);
    // For 256 × 64 the full chain is 9 levels, so a request of 0 or 12 becomes 9 while 4 stays 4.
    // When neither side is a power of two, fullChain is 0 and the next test settles on one level.
    if (mips == 0 || mips > fullChain)
        mips = fullChain;
    if (pixels == nullptr || !powerOfTwo || !caps.bMipmaps || newDepth > 1 || mips == 0)
        mips = 1;
    mipCount = static_cast<u8>(mips);

    // The layout of the bytes handed to the device, kept apart from format, which is what the
    // texture is stored as. They differ when the device compresses on upload.
    u32 uploadLayout = format;
    u8* buffer = nullptr;
    u64 bufferSize = 0;
    const u8* upload = pixels;
    u64 uploadSize = pixels != nullptr ? dataSize : 0;
    // Slices are treated as one tall picture: 64 × 64 with 4 slices is converted as 64 × 256.
    const u64 pictureHeight = u64(newDepth > 1 ? newDepth : 1) * newHeight;
    // A picture's conversion and mip buffers count against the game's budget while they live,
    // and what the texture keeps (device memory, CPU copy) from before it is made: a picture the
    // budget has no room for is refused before the buffer or the texture is made. Textures
    // without pixels (render targets, depth buffers) are the engine's own and only counted.
    GameBudgetShare work;
    const String what = pixels != nullptr ? BudgetName() : String();
    auto take = [&](u64 bytes) { return pixels == nullptr || work.Take(bytes, what.GetBuffer()); };
    // Either raw-layout bit is enough to leave the pixels in the layout they came in.
    if (pixels != nullptr && (flags & kCreateRawLayout) == 0) {
        u32 target = format;
        bool decode = false;
        const bool deviceCompresses = (uploadFlags & kCreateCompressible) != 0 && powerOfTwo && caps.bCompressOnUpload;
        if (format == 3 || format == 1) {
            // The device will compress, so format moves to 13 or 11 while target keeps the old
            // code. Target then still equals uploadLayout and the conversion below is skipped.
            if (caps.bS3TC && deviceCompresses)
                format = format == 3 ? 13 : 11;
            else
                target = format == 3 ? caps.iDefaultRGBAFormat : caps.iDefaultRGBFormat;
        } else if (!caps.bS3TC && (format == 11 || format == 12 || format == 13)) {
            // Without S3TC the blocks are decoded here, code 11 to the device's RGB default and
            // codes 12 and 13 to its RGBA default.
            target = format == 11 ? caps.iDefaultRGBFormat : caps.iDefaultRGBAFormat;
            decode = true;
        }
        if (target != uploadLayout) {
            const u32 bytes = GetBytesPerPixel(target);
            // With mip levels wanted, the buffer is made large enough for the whole chain at once.
            // The conversion fills level 0 and the mip step below writes the rest behind it.
            bufferSize = mips > 1 ? ChainBytes(newWidth, static_cast<u32>(pictureHeight), mips, bytes)
                                  : u64(newWidth) * pictureHeight * bytes;
            if (!take(bufferSize))
                return fail();
            buffer = AllocTextureBuffer(bufferSize);
            if (buffer == nullptr)
                return fail();
            const u64 sourceBytes = u64(newWidth) * pictureHeight * GetBytesPerPixel(uploadLayout);
            // Both branches check that the source holds the picture before reading it:
            // DecodeBlocks by its block size, the plain conversion by sourceBytes.
            const bool converted =
                decode ? DecodeBlocks(uploadLayout, newWidth, static_cast<u32>(pictureHeight), pixels, dataSize, buffer,
                                      target)
                       : sourceBytes <= dataSize && ImageUtils::ConvertPixels(newWidth, static_cast<u32>(pictureHeight),
                                                                              pixels, uploadLayout, buffer, target);
            if (!converted) {
                Memory::Free(buffer, static_cast<u32>(bufferSize));
                return fail();
            }
            format = static_cast<u8>(target);
            uploadLayout = target;
            upload = buffer;
            // Counts the converted picture without further levels; the mip step replaces it with
            // the size of the chain.
            uploadSize = u64(newWidth) * pictureHeight * bytes;
        }
    }
    // Tests the layout of the bytes at hand, so pixels of layout 3 that the device will compress
    // to 13 still get their levels here. Layouts from 11 up are uploaded with the levels they came
    // with.
    if (mips > 1 && uploadLayout < 11 && format != 14 && format != 15 && format != 16 && format != 17 && format != 24 &&
        format != 25) {
        const u32 bytes = MipBytesPerPixel(uploadLayout);
        const u64 levelBytes = u64(newWidth) * newHeight * bytes;
        const u64 chainBytes = ChainBytes(newWidth, newHeight, mips, bytes);
        // A chain of 4 × 4 pixels of 4 bytes takes 64 + 16 + 4 = 84 bytes; with givenLevels at 3
        // and that much data it is uploaded directly. After a conversion the given levels are in
        // the wrong layout, so the buffer must be null.
        if (buffer == nullptr && givenLevels == mips && chainBytes <= dataSize) {
            // A decoder thread built this very chain from level 0.
            upload = pixels;
            uploadSize = chainBytes;
        } else {
            if (buffer == nullptr) {
                // The copy below reads all of level 0, so shorter data has to fail here.
                if (levelBytes > dataSize) {
                    return fail();
                }
                bufferSize = chainBytes;
                if (!take(bufferSize))
                    return fail();
                buffer = AllocTextureBuffer(bufferSize);
                if (buffer == nullptr) {
                    Log::WarningF(kLowLevelCategory, "Could not allocate memory for texture (%dx%d)", int(newWidth),
                                  int(newHeight));
                    return fail();
                }
                std::memcpy(buffer, pixels, static_cast<size_t>(levelBytes));
            }
            // Each level is scaled from the one just before it and written right behind it, so
            // previous must point at a finished level. Steps and sizes follow ChainBytes, which is
            // what keeps the last write inside the buffer.
            u8* previous = buffer;
            u32 w = newWidth, h = newHeight;
            for (u32 level = 1; level < mips; ++level) {
                u8* next = previous + u64(w) * h * bytes;
                ImageUtils::Resize(w, h, bytes, previous, Half(w), Half(h), next, 0);
                previous = next, w = Half(w), h = Half(h);
            }
            upload = buffer;
            uploadSize = bufferSize;
        }
    }

    const bool keepsCopy = kind != kDepthRenderbuffer && caps.bKeepTextureCopies && (GetFlags() & kFlagRegistered) == 0;
    // A software decode works one level at a time, level 0 the largest.
    const u64 decodeScratch =
        upload != nullptr && DeviceLayout(device, uploadLayout) != uploadLayout ? GetLevelMemorySize(3, width, height) : 0;
    // Asked for while the conversion buffer is still held, so the budget has to fit both at once.
    // It must follow the conversion, because the sizes are computed from the final format.
    if (!take(u64(GetGraphicMemorySize()) + (keepsCopy ? GetChainMemorySize(format) : 0) + decodeScratch)) {
        if (buffer != nullptr)
            Memory::Free(buffer, static_cast<u32>(bufferSize));
        return fail();
    }
    bool created = false;
    // Unload repeats this choice from kind and depth, so a new case here needs its counterpart
    // there.
    if (kind == kDepthRenderbuffer)
        created = device->CreateRenderbuffer(&deviceHandle, format, newWidth, newHeight, sampleCount);
    else if (newDepth <= 1)
        created = device->CreateTexture(&deviceHandle, format, newWidth, newHeight, mips, kind, uploadFlags, upload,
                                        static_cast<u32>(uploadSize), uploadLayout);
    else
        created = device->CreateVolumeTexture();
    if (created && keepsCopy) {
        const u32 size = GetChainMemorySize(format);
        // The copy is optional: if memory is short, cpuCopy stays null and the texture still
        // counts as created.
        cpuCopy = size > 0 ? static_cast<u8*>(CORVANE_ALLOC(size, MemoryCategory::Textures)) : nullptr;
        if (cpuCopy != nullptr) {
            cpuCopySize = size;
            // Zeroed first because the upload may be absent or shorter than the copy, which would
            // leave bytes undefined.
            std::memset(cpuCopy, 0, size);
            if (upload != nullptr)
                std::memcpy(cpuCopy, upload, static_cast<size_t>(uploadSize < size ? uploadSize : size));
        }
    }
    // Freed this late because upload may point into the buffer, and both the device call and the
    // CPU copy read from it.
    if (buffer != nullptr)
        Memory::Free(buffer, static_cast<u32>(bufferSize));
    // The buffer is gone: what was taken becomes the texture's own charges, which Unload gives back.
    work.Give();
    if (!created)
        return fail();
    // Remembered rather than computed again later, so that Unload subtracts exactly what was added
    // here.
    accountedMemory = GetGraphicMemorySize();
    Memory::AddGraphicMemory(MemoryCategory::Textures, accountedMemory);
    // One charge covers both parts; Unload releases them separately, as accountedMemory and
    // cpuCopySize.
    GameBudget::Charge(u64(accountedMemory) + cpuCopySize);
    return true;
}

void GFXTexture::Unload()
{
    // Cancelling comes before polling, because a poll that finds an uncancelled finished decode
    // would create the texture. The loop then blocks the caller until the decoder is done.
    CancelAsyncLoad();
    while (!PollAsyncLoad())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    GFXDevice* device = Device();
    // Without a handle there is nothing to destroy, so a second Unload releases nothing twice.
    if (deviceHandle != 0 && device != nullptr) {
        if (kind == kDepthRenderbuffer)
            device->DestroyRenderbuffer(&deviceHandle);
        else if (depth <= 1)
            device->DestroyTexture(&deviceHandle);
        else
            device->DestroyVolumeTexture();
        deviceHandle = 0, secondHandle = 0;
        Memory::RemoveGraphicMemory(MemoryCategory::Textures, accountedMemory);
        GameBudget::Release(accountedMemory);
        accountedMemory = 0;
    }
    // With format at 0, the next Initialize skips its own Unload. The share held for the object
    // itself is left alone, so it survives a reload.
    format = 0, width = 0, height = 0, mipCount = 0, textureFlags = 0;
    if (cpuCopy != nullptr) {
        Memory::Free(cpuCopy, cpuCopySize);
        GameBudget::Release(cpuCopySize);
    }
    cpuCopy = nullptr, cpuCopySize = 0;
}

bool GFXTexture::CreateFamily(u8 pixelFormat, u8 noPixelFormat, u32 blankBytes, u16 w, u16 h, u16 d, u8 newKind,
                              u32 flags, u32 parameter, const u8* pixels, u32 dataSize, u64 source, u32 samples,
                              bool acceptsPixels)
{
    // Reverses PackSource: a layout of 31 with 1 level arrives as 0x10000001F. A layout of 0 falls
    // back to the family's pixel format, and a level count of 0 asks Initialize for the full
    // chain.
    const u32 layout = static_cast<u32>(source & 0xFFFFFFFFu);
    const u32 levels = static_cast<u32>((source >> 32) & 0xFF);
    // These kinds are made without data, so pixels passed for them are dropped here. A depth
    // renderbuffer gets through only for a family that takes no pixels.
    if (newKind == kRenderTarget || newKind == kRenderTargetNoPixels || (newKind == kDepthRenderbuffer && !acceptsPixels))
        return Initialize(noPixelFormat, newKind, flags, w, h, d, nullptr, 0, 1, parameter, samples);
    if (newKind != kPlain)
        return false;
    if (pixels != nullptr && acceptsPixels)
        return Initialize(static_cast<u8>(layout != 0 ? layout : pixelFormat), newKind, flags, w, h, d, pixels, dataSize,
                          levels, parameter, samples);
    // A plain texture without usable pixels is filled with 0xFF bytes: 2 × 2 RGBA gives 16 of
    // them, opaque white.
    const u64 size = u64(w) * h * blankBytes;
    u8* blank = AllocTextureBuffer(size);
    if (blank == nullptr)
        return false;
    std::memset(blank, 0xFF, static_cast<size_t>(size));
    const bool created = Initialize(pixelFormat, newKind, flags, w, h, d, blank, static_cast<u32>(size), 1, parameter,
                                    samples);
    // Freed whether or not the creation succeeded; the blank belongs to this method throughout.
    Memory::Free(blank, static_cast<u32>(size));
    return created;
}

bool GFXTexture::CreateRGBA(u16 w, u16 h, u16 d, u8 newKind, u32 flags, u32 parameter, const u8* pixels,
                            u32 dataSize, u64 source)
{
    GFXDevice* device = Device();
    const u8 rgba = static_cast<u8>(device != nullptr ? device->GetCapabilities().iDefaultRGBAFormat : 3);
    // Handled here rather than in CreateFamily, which would drop the pixels and the layout packed
    // in source.
    if (newKind == kRenderTarget) {
        const u32 layout = static_cast<u32>(source & 0xFFFFFFFFu);
        return Initialize(static_cast<u8>(layout != 0 ? layout : rgba), newKind, flags, w, h, d, pixels, dataSize,
                          static_cast<u32>((source >> 32) & 0xFF), parameter, 0);
    }
    if (newKind == kDepthRenderbuffer)
        return false;
    return CreateFamily(rgba, rgba, 4, w, h, d, newKind, flags, parameter, pixels, dataSize, source, 0, true);
}

bool GFXTexture::CreateRGB(u16 w, u16 h, u16 d, u8 newKind, u32 flags, u32 parameter, const u8* pixels,
                           u32 dataSize, u64 source)
{
    GFXDevice* device = Device();
    const u8 rgb = static_cast<u8>(device != nullptr ? device->GetCapabilities().iDefaultRGBFormat : 1);
    if (newKind == kDepthRenderbuffer)
        return false;
    // Plain pixels are declared as code 1 whatever the device prefers, since Initialize converts
    // that code to the device's default. The preferred format goes in directly for render targets,
    // which have no pixels to convert.
    return CreateFamily(1, rgb, 3, w, h, d, newKind, flags, parameter, pixels, dataSize, source, 0, true);
}

bool GFXTexture::CreateRGB565(u16 w, u16 h, u16 d, u8 newKind, u32 flags, u32 parameter, const u8* pixels,
                              u32 dataSize, u64 source)
{
    GFXDevice* device = Device();
    const u8 format16 = static_cast<u8>(device != nullptr ? device->GetCapabilities().iDefault16BitFormat : 22);
    if (newKind == kDepthRenderbuffer)
        return false;
    return CreateFamily(22, format16, 3, w, h, d, newKind, flags, parameter, pixels, dataSize, source, 0, true);
}

bool GFXTexture::CreateLuminanceAlpha(u16 w, u16 h, u16 d, u8 newKind, u32 flags, u32 parameter, const u8* pixels,
                                      u32 dataSize)
{
    if (newKind == kDepthRenderbuffer)
        return false;
    // The packed source names one level, so these textures get no mip chain, even at power-of-two
    // sizes.
    return CreateFamily(31, 31, 2, w, h, d, newKind, flags, parameter, pixels, dataSize, PackSource(31, 1), 0, true);
}

bool GFXTexture::CreateLuminance(u16 w, u16 h, u16 d, u8 newKind, u32 flags, u32 parameter, const u8* pixels,
                                 u32 dataSize)
{
    if (newKind == kDepthRenderbuffer)
        return false;
    return CreateFamily(32, 32, 1, w, h, d, newKind, flags, parameter, pixels, dataSize, PackSource(32, 1), 0, true);
}

bool GFXTexture::CreateAlpha(u16 w, u16 h, u16 d, u8 newKind, u32 flags, u32 parameter, const u8* pixels,
                             u32 dataSize)
{
    if (newKind == kDepthRenderbuffer)
        return false;
    return CreateFamily(33, 33, 1, w, h, d, newKind, flags, parameter, pixels, dataSize, PackSource(33, 1), 0, true);
}

bool GFXTexture::CreateDepth16(u16 w, u16 h, u16 d, u8 newKind, u32 flags, u32 parameter, u32 samples)
{
    // With acceptsPixels false, CreateFamily lets a depth renderbuffer through, and a plain
    // texture gets the 0xFF fill. The sample count is capped to the device's limit in Initialize.
    return CreateFamily(16, 16, 2, w, h, d, newKind, flags, parameter, nullptr, 0, 0, samples, false);
}

bool GFXTexture::CreateDepth24(u16 w, u16 h, u16 d, u8 newKind, u32 flags, u32 parameter, u32 samples)
{
    return CreateFamily(15, 15, 3, w, h, d, newKind, flags, parameter, nullptr, 0, 0, samples, false);
}

bool GFXTexture::UpdatePixels(const u8* pixels, u32 x, u32 y, u32 w, u32 h, u32 levelCount)
{
    // Only formats with a plain pixel layout can be updated; block-compressed ones are refused, as
    // are textures with more than one slice.
    const bool updatable = (format >= 1 && format <= 10) || format == 26 || format == 27 || format == 28 ||
                           (format >= 31 && format <= 33) || (format >= 38 && format <= 41);
    GFXDevice* device = Device();
    if (deviceHandle == 0 || depth > 1 || !updatable || device == nullptr || pixels == nullptr)
        return false;
    // At origin 0, 0 a width and height of 0 stand for the whole texture.
    const bool whole = x + y == 0 && (w + h == 0 || w + h == width + height);
    // With 9 levels in the texture, a count of 3 updates 3, while 0 or 12 updates all 9.
    const u32 levels = levelCount == 1 ? 1 : levelCount >= 2 && levelCount < mipCount ? levelCount : mipCount;
    if (whole && cpuCopy != nullptr) {
        // Only the levels given are read: a level-0 update never reaches past its pixels.
        const u64 given = ChainBytes(width, height, levels, GetBytesPerPixel());
        std::memcpy(cpuCopy, pixels, static_cast<size_t>(given < cpuCopySize ? given : cpuCopySize));
    }
    // A single level accepts a rectangle, with a side of 0 read as the full side. Nothing is
    // converted here: the pixels must already be in the texture's current format, which Initialize
    // may have changed from the one requested.
    if (levelCount == 1)
        return device->UpdateTexture(deviceHandle, 0, x, y, w != 0 ? w : width, h != 0 ? h : height, pixels, format);
    if (!whole)
        return false;
    u32 lw = width, lh = height;
    for (u32 level = 0; level < levels; ++level) {
        // A refusal part way leaves the levels before it already updated.
        if (!device->UpdateTexture(deviceHandle, static_cast<i32>(level), 0, 0, lw, lh, pixels, format))
            return false;
        // The levels lie one behind another without padding, so the next one starts right after
        // this level's pixels.
        pixels += u64(lw) * lh * GetBytesPerPixel();
        lw = Half(lw), lh = Half(lh);
    }
    return true;
}

bool GFXTexture::Load()
{
    Unload();
    const std::string name = GetName().GetBuffer();
    const size_t slash = name.rfind('/');
    // The fixed subfolder goes between the folder and the base name: "a/wall" is looked up as
    // "a/Resources/Textures/wall" plus the extension under each root.
    const std::string folder = slash == std::string::npos ? std::string() : name.substr(0, slash + 1);
    const std::string base =
        slash == std::string::npos || slash + 1 == name.size() ? name : name.substr(slash + 1);
    // The order is the priority within one root: a pvr that loads wins over a dds or png of the
    // same name.
    static const char* const extensions[] = {"gnf", "atf", "gxt", "tpl", "pvr", "etc",
                                             "atc", "ddz", "dds", "jpg", "png", "tga"};
    Kernel& kernel = *Kernel::GetInstance();
    // The second data folder comes first, so a file there takes precedence over one in the main
    // folder, whatever their extensions.
    const String* roots[] = {&kernel.GetSecondDataFolder(), &kernel.GetDataFolder()};
    // A texture a game loads holds its object and the driver's records beside its levels: taken
    // before any file is tried, kept while it lives (a reload keeps it), given back by a load
    // that finds nothing.
    if (objectShare.GetBytes() == 0 && !objectShare.Take(kHeldPerTexture, BudgetName().GetBuffer())) {
        // Both ways out of Load send this notice, failures included.
        NotifyLoaded();
        return false;
    }
    bool loaded = false;
    for (u32 r = 0; r < 2 && !loaded; ++r) {
        if (r == 0 && roots[0]->IsEmpty())
            continue;
        for (const char* extension : extensions) {
            const String path((std::string(roots[r]->GetBuffer()) + folder + "Resources/Textures/" + base + "." +
                               extension)
                                  .c_str());
            // Made a std::string so that == compares the text and not the pointers.
            const std::string ending = extension;
            if (ending == "dds")
                loaded = LoadDDS(path);
            else if (ending == "ddz")
                loaded = LoadDDZ(path);
            else if (ending == "tga")
                loaded = LoadTGA(path);
            else if (ending == "jpg")
                loaded = LoadJPG(path);
            else if (ending == "png")
                loaded = LoadPNG(path);
            else if (ending == "pvr")
                loaded = LoadPVR(path);
            else if (ending == "etc")
                loaded = LoadETC(path);
            else if (ending == "atc")
                loaded = LoadATC(path);
            if (loaded)
                break;
        }
    }
    // A missing or unreadable file fails the load, so that callers can report it.
    if (!loaded)
        objectShare.Give();
    // A picture handed to a decoder thread also counts as loaded here, although PollAsyncLoad
    // creates its texture later.
    NotifyLoaded();
    return loaded;
}

bool GFXTexture::Reload()
{
    // OnReloaded runs only after a load that succeeded.
    return Load() && OnReloaded();
}

bool GFXTexture::Save(const String&)
{
    return false;
}

String GFXTexture::BudgetName() const
{
    String text("Texture '");
    text.Append(GetName()).Append("'");
    return text;
}

bool GFXTexture::TakeForLoad(GameBudgetShare& share, u64 bytes) const
{
    return share.Take(bytes, BudgetName().GetBuffer());
}

bool GFXTexture::KeepImage(u8 imageKind, u32 imageWidth, u32 imageHeight, const u8* pixels)
{
    // The image is kept tightly packed: 128 × 128 in 5-6-5 takes 32768 bytes. The caller's buffer
    // must hold at least that much, since its length is not passed in.
    const u32 bytesPerPixel = imageKind == kImageRGB ? 3 : imageKind == kImageRGB565 ? 2 : 1;
    const u64 size = u64(imageWidth) * imageHeight * bytesPerPixel;
    if (pixels == nullptr || size == 0 || size > kMaxBuffer)
        return false;
    // Emptied first so that the added bytes start at index 0, where the copy below writes them.
    imagePixels.RemoveAll(true, true);
    imagePixels.Grow(static_cast<u32>(size));
    if (imagePixels.AddEmpty(static_cast<u32>(size), false) == kInvalidIndex)
        return false;
    std::memcpy(imagePixels.GetItems(), pixels, static_cast<size_t>(size));
    // Records the picture without making a device texture: format and deviceHandle stay as they
    // were.
    imageFormat = imageKind;
    width = imageWidth;
    height = imageHeight;
    return true;
}

} // namespace Corvane::EngineCore
