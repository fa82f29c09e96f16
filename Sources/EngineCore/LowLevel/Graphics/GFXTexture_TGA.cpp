// TGA texture files.
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"

#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/LogCategory.h"
#include "EngineCore/LowLevel/Core/ResourceLimits.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/ImageUtils.h"

#include <cstring>

namespace Corvane::EngineCore {

namespace {

constexpr char kFooter[] = "TRUEVISION-XFILE.";

u32 U32(const u8* p) { return u32(p[0]) | u32(p[1]) << 8 | u32(p[2]) << 16 | u32(p[3]) << 24; }

// A side raised to a power of two (0 becomes 2), then halved down to the device's limit.
u32 TextureSide(u32 side, u32 limit)
{
    u32 raised = side == 0 ? 2 : 1;
    while (raised < side)
        raised <<= 1;
    while (raised > limit && raised > 1)
        raised >>= 1;
    return raised;
}

// The levels of a full mip chain of a power-of-two side.
u32 ChainLength(u32 side)
{
    u32 levels = 1;
    while (side > 1)
        side >>= 1, ++levels;
    return levels;
}

// The slice count of the "K7ZX" tag in the developer area, 1 without one.
u32 SliceCount(const u8* data, u32 size, u32 pixelStart)
{
    const u32 footer = 18;
    if (size < footer + 4 || std::memcmp(data + size - footer, kFooter, footer) != 0)
        return 1;
    const u32 offset = U32(data + size - 22);
    if (offset <= pixelStart || offset >= size || u64(offset) + 7 > size)
        return 1;
    if (std::memcmp(data + offset, "K7ZX", 4) != 0 || (data[offset + 4] != 0 && (data[offset + 4] & 0x80) == 0))
        return 1;
    return u32(data[offset + 5]) | u32(data[offset + 6]) << 8;
}

// What a TGA file's header says about its load, before any pixel: false with the line that
// says why the file is refused. The same judgement serves a pack entry's head, before the rest
// of the entry is inflated.
struct TGAJudge {
    // What may follow a picture's pixels: its extension area, developer tags and footer.
    static constexpr u32 kMaxTrailingBytes = 64u << 10;

    const char* path;
    const char* name;
    // The device's largest side, to which the texture's sides are raised or cut.
    u32 deviceLimit;

    bool Accepts(const u8* data, u32 size, ImageUtils::TGAHeader& header) const
    {
        if (size <= 17 || !ImageUtils::ParseTGAHeader(data, size, header)) {
            Log::WarningF(LogCategory::LoadSave, "Invalid size image file : '%s'", path);
            return false;
        }
        if (header.imageType != 2 && header.imageType != 10) {
            Log::WarningF(LogCategory::LoadSave, "Unknown TGA image format (%d) : '%s'", header.imageType, path);
            return false;
        }
        if (header.colourMapType != 0 || (header.depth != 24 && header.depth != 32)) {
            Log::WarningF(LogCategory::LoadSave, "Unknown TGA image format (%d/%d) : '%s'", header.colourMapType,
                          header.depth, path);
            return false;
        }
        // A picture cut short is made from the pixels that are there, the rest black. Data that
        // could not hold the picture even as runs (at most 128 pixels a packet) is refused, so
        // that a tiny file cannot claim a huge texture.
        const u32 pixelStart = ImageUtils::kTGAHeaderSize + header.idLength;
        const u32 available = pixelStart < size ? size - pixelStart : 0;
        if (u64(header.width) * header.height > u64(available) * 128) {
            Log::WarningF(LogCategory::LoadSave, "Truncated TGA image file : '%s'", path);
            return false;
        }
        // Nor may a file hold more than its picture can take, even as one-pixel packets, and
        // the trailing areas (extension, developer tags, footer): more is no picture of this
        // header, and its bytes would be read and inflated for nothing.
        const u64 perPixel = u64(header.depth / 8) + (header.imageType == 10 ? 1 : 0);
        if (size > u64(pixelStart) + u64(header.width) * header.height * perPixel + kMaxTrailingBytes) {
            Log::WarningF(LogCategory::LoadSave, "Oversized TGA image file (%u bytes) : '%s'", size, path);
            return false;
        }
        // The picture is decoded at its own size and then made a texture of sides raised to
        // powers of two: both must be inside the limit, judged here before any of it is made
        // (4097 x 4095 pixels would become 8192 x 4096).
        return ResourceLimits::AllowsTexture(name, header.width, header.height) &&
               ResourceLimits::AllowsTexture(name, TextureSide(header.width, deviceLimit),
                                             TextureSide(header.height, deviceLimit));
    }

    static bool AcceptsHead(void* context, const u8* head, u32 fileSize)
    {
        ImageUtils::TGAHeader header{};
        return static_cast<const TGAJudge*>(context)->Accepts(head, fileSize, header);
    }
};

} // namespace

// The header is judged on the main thread, with the file's lines; the pixels of a large picture
// are decoded (and scaled to the texture's sides) on a thread of their own, as a JPEG's are, and
// the texture is created by the first PollAsyncLoad after it ends: a 4096 x 4096 picture no longer
// holds the frame that asks for it through its decode.
bool GFXTexture::LoadTGA(const String& path)
{
    File file;
    const u32 limit = Device() != nullptr ? Device()->GetCapabilities().iMaxTextureSize : 0;
    TGAJudge judge{path.GetBuffer(), name.GetBuffer(), limit};
    const EntryHead head{ImageUtils::kTGAHeaderSize, &TGAJudge::AcceptsHead, &judge};
    file.SetEntryHead(&head);
    if (path.IsEmpty() || !file.OpenForLoad(path.GetBuffer(), true))
        return false;
    const u8* data = file.GetData();
    const u32 size = file.GetLength();
    ImageUtils::TGAHeader header{};
    if (!judge.Accepts(data, size, header))
        return false;
    if (header.originX != 0 || header.originY != 0)
        Log::WarningF(LogCategory::LoadSave, "TGA internal offset not supported, image wil be incorrect : '%s'",
                      path.GetBuffer());
    const u32 bytes = header.depth == 32 ? 4 : 3;
    const u32 pixelStart = ImageUtils::kTGAHeaderSize + header.idLength;
    const u32 width = TextureSide(header.width, limit), height = TextureSide(header.height, limit);
    const bool resized = width != header.width || height != header.height;
    if (resized)
        Log::WarningF(LogCategory::LoadSave, "Resizing texture '%s' from %dx%d to %dx%d", path.GetBuffer(),
                      int(header.width), int(header.height), int(width), int(height));
    // No device here makes volume textures: a picture of several slices fails as its texture
    // would, before its pixels are decoded.
    const u32 slices = SliceCount(data, size, pixelStart);
    if (slices > 1)
        return false;
    const u64 workBytes = resized ? u64(header.width) * header.height * bytes : 0;
    // A small picture costs a frame less than a thread's start and a frame's wait would (512 x
    // 512 pixels: a few milliseconds), and appears in the frame that asks for it, as it always did.
    const bool onThread = u64(header.width) * header.height > kTGAPixelsInFrame;
    // The thread also builds the mip chain of a texture that takes its pixels as they are (the
    // frame that makes a 4096 x 4096 texture built it in a fifth of its time); Initialize builds
    // it itself for any other.
    u32 levels = 1;
    const GFXDevice* device = Device();
    if (onThread && device != nullptr && device->GetCapabilities().bMipmaps && slices == 1 &&
        (bytes == 4 ? device->GetCapabilities().iDefaultRGBAFormat == 3 : device->GetCapabilities().iDefaultRGBFormat == 1))
        levels = ChainLength(width > height ? width : height);
    return StartDecoder<ImageUtils::TGADecompressor>(file, width, height, bytes, workBytes, slices, onThread, levels);
}

} // namespace Corvane::EngineCore
