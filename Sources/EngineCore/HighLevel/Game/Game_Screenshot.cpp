// Screenshots: the last frame read back, scaled, turned upright and encoded as BMP, JPEG or TGA.
#include "EngineCore/HighLevel/Game/Game.h"

#include "EngineCore/HighLevel/AI/ScriptInterrupt.h"

#include "EngineCore/Kernel/GameLimits.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/Kernel/ResourceType.h"
#include "EngineCore/LowLevel/Core/Buffer.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/Memory.h"
#include "EngineCore/LowLevel/Core/MemoryCategory.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceContext.h"
#include "EngineCore/LowLevel/Graphics/GFXPixelBuffer.h"
#include "EngineCore/LowLevel/Graphics/GFXPixelMap.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderTarget.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"
#include "EngineCore/LowLevel/Graphics/ImageUtils.h"

#include <cstring>
#include <string>

namespace Corvane::EngineCore {

namespace {

// The 14-byte file header followed by the 40-byte info header, which is also the offset at which
// the pixel rows start.
constexpr u32 kBMPHeaderSize = 54;
// Added to the pixel room both in ScreenshotBytes and where the TGA file is reserved, so that the
// budget check and the real buffer agree.
constexpr u32 kTGARoom = 128;

// Releases the buffers of a screenshot whatever path it ends on.
struct Buffers {
    // Both stay null until GFXPixelBuffer::Create fills them, so the destructor releases just what
    // was made.
    GFXPixelBuffer* frame = nullptr;
    GFXPixelBuffer* scaled = nullptr;
    ~Buffers()
    {
        if (frame != nullptr)
            frame->Release();
        if (scaled != nullptr)
            scaled->Release();
    }
};

// The bytes a screenshot holds at once: the frame read back, the scaled picture when there is
// one, and the encoded file with what its encoder needs beside it.
u64 ScreenshotBytes(u32 frameWidth, u32 frameHeight, u32 width, u32 height, bool scaled, u32 bytes,
                    const std::string& kind)
{
    // Widened before multiplying, because the sizes are not yet checked here and a 32-bit product
    // could wrap to a small total that passes the budget. An unscaled 1920x1080 TGA at 3 bytes a
    // pixel counts 6220800 for the frame and 12441600 + 128 for the file, 18662528 in all.
    const u64 pixels = u64(width) * height;
    u64 total = u64(frameWidth) * frameHeight * bytes + (scaled ? pixels * bytes : 0);
    if (kind == "bmp") {
        const u64 rowSize = (u64(bytes) * width + 3) & ~u64(3);
        // The extra row at the end is the scratch row AppendBMP fills before each append.
        total += kBMPHeaderSize + rowSize * height + rowSize;
    } else if (kind == "jpg") {
        // Four-byte pixels need a three-byte copy beside the output, since the JPEG encoder is
        // given RGB; three-byte pixels are passed to it directly.
        total += (bytes == 4 ? 3 * pixels : 0) + 3 * pixels + ImageUtils::kJPGHeaderRoom;
    } else {
        total += 6 * pixels + kTGARoom;
    }
    return total;
}

// Both writers store the low byte first, as BMP wants, whatever the byte order of the machine.
// PutU32 of 0x12345678 gives 78 56 34 12.
void PutU16(u8* p, u32 v) { p[0] = static_cast<u8>(v), p[1] = static_cast<u8>(v >> 8); }
void PutU32(u8* p, u32 v) { PutU16(p, v), PutU16(p + 2, v >> 16); }

bool AppendBMP(Buffer& file, u32 width, u32 height, u32 bytes, bool swapRedBlue, const u8* pixels)
{
    // BMP rows are padded to a multiple of four bytes: 5 pixels of 3 bytes are 15, and (15 + 3) &
    // ~3 gives 16. ScreenshotBytes repeats this formula and must change with it.
    const u32 rowSize = (bytes * width + 3) & ~3u;
    const u32 imageSize = rowSize * height;
    // The fields not written below stay zero, which among others declares the pixels uncompressed.
    u8 header[kBMPHeaderSize] = {'B', 'M'};
    PutU32(header + 2, kBMPHeaderSize + imageSize);
    PutU32(header + 10, kBMPHeaderSize);
    PutU32(header + 14, 40);
    PutU32(header + 18, width);
    PutU32(header + 22, height & 0xFFFF);
    PutU16(header + 26, 1);
    PutU16(header + 28, bytes * 8);
    PutU32(header + 34, imageSize);
    // The header goes in first, then room for the whole file is taken at once so that appending
    // the rows does not have to grow the buffer each time.
    if (!file.AddData(kBMPHeaderSize, header) || !file.Reserve(kBMPHeaderSize + imageSize))
        return false;
    // Starts zeroed and is reused for each row; the copy covers just the pixels, so the padding
    // bytes at its end stay zero.
    std::string row(rowSize, '\0');
    for (u32 y = 0; y < height; ++y) {
        const u8* source = pixels + u64(y) * width * bytes;
        std::memcpy(row.data(), source, size_t(width) * bytes);
        // BMP stores blue first, so the first and third byte of each pixel change places; a fourth
        // byte, when there is one, stays put.
        if (swapRedBlue)
            for (u32 x = 0; x < width; ++x)
                std::swap(row[x * bytes], row[x * bytes + 2]);
        if (!file.AddData(rowSize, row.data()))
            return false;
    }
    return true;
}

// The lower-case extension of a name whose fourth character from the end is '.', or empty.
std::string Extension(const String& name)
{
    // The length is tested first so that count - 4 cannot wrap. "a.bmp" gives "bmp", while
    // "a.jpeg" has 'j' in the tested place and gives the empty string.
    const u32 count = name.GetCharacterCount();
    if (count < 4 || name.GetBuffer()[count - 4] != '.')
        return std::string();
    std::string extension(name.GetBuffer() + count - 3, 3);
    for (char& c : extension)
        c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return extension;
}

void ReloadTexture(const String& textureName)
{
    ResourceFactory* factory = Kernel::GetInstance()->GetResourceFactory();
    // A texture that is not loaded is left alone, so that saving a screenshot does not load it as
    // a side effect.
    if (factory == nullptr || !factory->IsResourceLoaded(ResourceType::Texture, textureName, String()))
        return;
    Resource* texture = factory->GetResource(ResourceType::Texture, textureName, String(), true);
    if (texture != nullptr) {
        texture->Reload();
        // Gives back the reference obtained from GetResource above; the texture stays with its
        // other holders.
        texture->Release();
    }
}

} // namespace

// Refuses bad names and oversized pictures before taking any buffer, then reads the frame, scales
// it, turns it and encodes it. The encoded file goes either to the registered screenshot function,
// whose result is returned, or to the cache, where a loaded texture of the same name is refreshed.
// The width and height variables follow the picture through these steps, so each step must update
// them before the next one uses them.
bool Game::SaveScreenshot(const String& fileName, bool toCache, u32 requestedWidth, u32 requestedHeight)
{
    GamePlayer* user = GetMainUser();
    if (user == nullptr || screenshot.function == nullptr)
        return false;
    Kernel& kernel = *Kernel::GetInstance();
    GFXDevice* device = kernel.GetGFXDevice();
    GFXRenderTarget* target = kernel.GetMainRenderTarget();
    if (device == nullptr)
        return false;
    u32 width = 0, height = 0;
    if (target != nullptr && target->GetContext() != nullptr)
        width = target->GetContext()->iWidth, height = target->GetContext()->iHeight;
    // OpenGL ES guarantees reading back RGBA with byte components but not RGB, so those drivers
    // use four bytes a pixel and the others three.
    const u8 driver = GFXDeviceContext::GetDriverType();
    const u32 format = driver == GFXDeviceContext::kDriverGLES || driver == GFXDeviceContext::kDriverGLES2
                           ? GFXPixelBuffer::kRGBA
                           : GFXPixelBuffer::kRGB;

    const std::string extension = Extension(fileName);
    std::string kind = extension;
    if (extension.empty()) {
        if (!toCache)
            return false;
        // Without a recognised extension a cached screenshot becomes a TGA, and the suffix is
        // added to the cache name at the end. The variable extension stays empty to remember this
        // case.
        kind = "tga";
    }
    // Past this test the kind is one of three, which lets ScreenshotBytes and the encoding below
    // treat their last branch as TGA.
    if (kind != "bmp" && kind != "jpg" && kind != "tga")
        return false;

    // Scripts give the size: it is held to what the device could show, and the screenshot's
    // buffers share the budget of the game's pixel maps.
    const u32 limit = device->GetCapabilities().iMaxTextureSize;
    requestedWidth = requestedWidth < limit ? requestedWidth : limit;
    requestedHeight = requestedHeight < limit ? requestedHeight : limit;
    // A zero in either requested size keeps the frame's own size.
    const bool scale = requestedWidth != 0 && requestedHeight != 0 && requestedWidth != width && requestedHeight != height;
    // Needed before a buffer exists to ask; once the frame buffer is made, its own
    // GetBytesPerPixel is used instead.
    const u32 pixelBytes = format == GFXPixelBuffer::kRGBA ? 4 : 3;
    const u64 needed = ScreenshotBytes(width, height, scale ? requestedWidth : width, scale ? requestedHeight : height,
                                       scale, pixelBytes, kind);
    const u64 budget = GameLimits::GetPixelMapBytes();
    const u64 held = GFXPixelMap::GetHeldBytes();
    // The first test protects the subtraction: with 120 held of a budget of 100, the unsigned
    // difference would wrap to a huge allowance. Comparing against the remainder also avoids
    // adding needed to held, which could overflow.
    if (held > budget || needed > budget - held) {
        Log::WarningF(LogCategory::None, "Screenshot of %ux%u refused: with the game's pixel maps it would pass %llu bytes",
                      scale ? requestedWidth : width, scale ? requestedHeight : height,
                      static_cast<unsigned long long>(budget));
        return false;
    }
    // The buffers' sizes are 32-bit: past 2 GiB in all they would wrap, however large the budget.
    if (needed > 0x7FFFFFFFull) {
        Log::WarningF(LogCategory::None, "Screenshot of %ux%u refused: its buffers would pass 2 GiB",
                      scale ? requestedWidth : width, scale ? requestedHeight : height);
        return false;
    }

    // Declared before the first Create so that each return below releases what has been made so
    // far.
    Buffers buffers;
    if (!GFXPixelBuffer::Create(width * height, format, buffers.frame) ||
        !buffers.frame->Lock(GFXPixelBuffer::kLockWrite, 0, 0))
        return false;
    const u32 bytes = buffers.frame->GetBytesPerPixel();
    const bool read = target->ReadPixels(buffers.frame->GetLockedData(), width * height * bytes, 0, 0, width, height,
                                         format == GFXPixelBuffer::kRGBA ? GFXRenderTarget::kPixelsRGBA
                                                                        : GFXRenderTarget::kPixelsRGB);
    // The screen shows the frame opaque, whatever alpha its pixels were drawn with: so does its
    // picture (HUD pixels blended over the scene keep a partial alpha in the frame buffer).
    if (read && format == GFXPixelBuffer::kRGBA) {
        u8* pixels = buffers.frame->GetLockedData();
        // Alpha is the fourth byte of each pixel, so the walk starts at 3 and steps by 4.
        for (u64 p = 3; p < u64(width) * height * 4; p += 4)
            pixels[p] = 255;
    }
    // Unlocked before the result is tested, so a failed read does not leave the buffer locked when
    // it is released.
    buffers.frame->Unlock();
    if (!read)
        return false;

    GFXPixelBuffer* picture = buffers.frame;
    if (scale) {
        if (!GFXPixelBuffer::Create(requestedWidth * requestedHeight, format, buffers.scaled) ||
            !buffers.frame->Lock(GFXPixelBuffer::kLockRead, 0, 0))
            return false;
        const u8* source = buffers.frame->GetLockedData();
        if (!buffers.scaled->Lock(GFXPixelBuffer::kLockWrite, 0, 0))
            return false;
        // A large picture takes a while to scale: a quit ends it, and the picture is not made.
        const bool scaled = ImageUtils::Resize(width, height, bytes, source, requestedWidth, requestedHeight,
                                               buffers.scaled->GetLockedData(), 0, &ScriptInterrupt::WorkDue);
        // Both locks end before the result is looked at, so an interrupted scaling leaves neither
        // buffer locked.
        buffers.frame->Unlock();
        buffers.scaled->Unlock();
        if (!scaled)
            return false;
        picture = buffers.scaled;
        // From here on the sizes are those of the scaled picture, which the rotation and the
        // encoders rely on.
        width = requestedWidth, height = requestedHeight;
    }

    const i32 rotation = device->GetViewportRotation();
    if (rotation != 0 && picture->Lock(GFXPixelBuffer::kLockReadWrite, 0, 0)) {
        // A quarter turn exchanges the sides, so 1280x720 becomes 720x1280, and the sign of the
        // rotation picks the direction. For 180 a second turn in the same direction follows and
        // the sides are exchanged back.
        ImageUtils::Rotate90(width, height, bytes, picture->GetLockedData(), rotation < 0);
        std::swap(width, height);
        if (rotation == 180) {
            ImageUtils::Rotate90(width, height, bytes, picture->GetLockedData(), false);
            std::swap(width, height);
        }
        picture->Unlock();
    }

    // The lock is held until the encoding is over, because pixels points into the locked data; the
    // early return in the JPEG branch therefore unlocks for itself.
    if (!picture->Lock(GFXPixelBuffer::kLockRead, 0, 0))
        return false;
    const u8* pixels = picture->GetLockedData();
    Buffer file;
    bool encoded = false;
    if (kind == "bmp") {
        encoded = AppendBMP(file, width, height, bytes, format == GFXPixelBuffer::kRGB || format == GFXPixelBuffer::kRGBA,
                            pixels);
    } else if (kind == "jpg") {
        const u8* rgb = pixels;
        u8* converted = nullptr;
        if (format == GFXPixelBuffer::kRGBA) {
            // A temporary copy without the alpha byte. Memory::Free is told the size again, so the
            // three expressions of width * height * 3 must stay equal.
            converted = static_cast<u8*>(CORVANE_ALLOC(width * height * 3, MemoryCategory::Textures));
            if (converted == nullptr || !ImageUtils::ConvertPixels(width, height, pixels, 3, converted, 1)) {
                if (converted != nullptr)
                    Memory::Free(converted, width * height * 3);
                picture->Unlock();
                return false;
            }
            rgb = converted;
        }
        // The output holds the pixels and room for the file's headers and tables; it is
        // encoded straight into the file.
        u32 size = width * height * 3 + ImageUtils::kJPGHeaderRoom;
        // The order matters: GetData is asked for after Reserve has provided the block, and the
        // data size is set only once the encoder has succeeded.
        encoded = file.Reserve(size) &&
                  ImageUtils::EncodeJPG(width & 0xFFFF, height & 0xFFFF, 3, rgb, file.GetData(), size, 90) &&
                  file.SetDataSize(size);
        if (converted != nullptr)
            Memory::Free(converted, width * height * 3);
    } else {
        // The same sum as in ScreenshotBytes; the 2 GiB limit checked there keeps it from wrapping
        // in 32 bits. A 100x100 picture reserves 60128 bytes.
        u32 size = kTGARoom + 6 * width * height;
        encoded = file.Reserve(size) &&
                  ImageUtils::EncodeTGA(width & 0xFFFF, height & 0xFFFF, bytes, pixels, file.GetData(), size, true,
                                        false) &&
                  file.SetDataSize(size);
    }
    picture->Unlock();
    if (!encoded)
        return false;

    if (!toCache)
        return screenshot.function(user, fileName, file, screenshot.userData);
    // The cache file carries an extension and the texture name does not. "shot" is written as
    // "shot.tga" and "shot.bmp" under its own name, and both refresh the texture "shot".
    String cacheName(fileName);
    String textureName;
    if (extension.empty()) {
        cacheName.Append(".tga");
        textureName = fileName;
    } else {
        textureName.AppendBytes(fileName.GetCharacterCount() - 4, fileName.GetBuffer());
    }
    if (!kernel.CacheWriteFile(cacheName, file))
        return false;
    // Comes after the write, so that the reload does not run before the new file is in the cache.
    // A texture that is not loaded does not change the result.
    ReloadTexture(textureName);
    return true;
}

} // namespace Corvane::EngineCore
