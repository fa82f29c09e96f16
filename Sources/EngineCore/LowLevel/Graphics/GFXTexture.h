#pragma once

#include "EngineCore/Kernel/Resource.h"
#include "EngineCore/LowLevel/Core/Array.h"
#include "EngineCore/LowLevel/Core/GameBudget.h"
#include "EngineCore/LowLevel/Graphics/ImageUtils.h"

namespace Corvane::EngineCore {

class File;
class GFXDevice;

// A parsed DDS or DDZ picture: every level the file holds, level 0 first, in `data`.
struct GFXTextureDDSImage {
    u32 width = 0;
    u32 height = 0;
    u32 kind = 0;
    u8 mipCount = 1;
    u8* data = nullptr;
};

// A texture: one texture object of the graphics device with its format, size and levels. Every
// creation ends in Initialize, which adapts the pixels to what the device takes (conversion,
// DXT decoding, mip levels built in software) and accounts for the memory.
class GFXTexture : public Resource {
public:
    enum Kind : u8 { kPlain = 0, kRenderTarget = 1, kRenderTargetNoPixels = 2, kDepthRenderbuffer = 3 };
    static constexpr u32 kCreateCompressible = 0x1;
    static constexpr u32 kCreateRawLayout = 0x4 | 0x8;
    // What a texture a game loads holds beside its levels: the texture object, its name and the
    // driver's records of it (100,000 textures of one pixel held 2.45 KB each beside their
    // pixels). Taken by Load before any file is read.
    static constexpr u32 kHeldPerTexture = 2560;
    // The layout of given pixels in the low 32 bits of the packed value, their level count in bits 32 to 39.
    static u64 PackSource(u32 layout, u32 levels) { return u64(layout) | u64(levels & 0xFF) << 32; }

    // The factory's creator for this resource type.
    static Resource* Create();

    GFXTexture();
    ~GFXTexture() override;
    void Release() override;

    // The pixels hold `dataSize` bytes: every level given, level 0 first. Levels the data lacks are
    // never read. A mip count of 0 asks for the full chain.
    bool Initialize(u8 format, u8 kind, u32 createFlags, u32 width, u32 height, u32 depth, const u8* pixels,
                    u32 dataSize, u32 mipCount, u32 deviceParameter, u32 sampleCount);

    bool CreateRGBA(u16 width, u16 height, u16 depth, u8 kind, u32 createFlags, u32 deviceParameter,
                    const u8* pixels, u32 dataSize, u64 source);
    bool CreateRGB(u16 width, u16 height, u16 depth, u8 kind, u32 createFlags, u32 deviceParameter, const u8* pixels,
                   u32 dataSize, u64 source);
    bool CreateRGB565(u16 width, u16 height, u16 depth, u8 kind, u32 createFlags, u32 deviceParameter,
                      const u8* pixels, u32 dataSize, u64 source);
    bool CreateLuminanceAlpha(u16 width, u16 height, u16 depth, u8 kind, u32 createFlags, u32 deviceParameter,
                              const u8* pixels, u32 dataSize);
    bool CreateLuminance(u16 width, u16 height, u16 depth, u8 kind, u32 createFlags, u32 deviceParameter,
                         const u8* pixels, u32 dataSize);
    bool CreateAlpha(u16 width, u16 height, u16 depth, u8 kind, u32 createFlags, u32 deviceParameter,
                     const u8* pixels, u32 dataSize);
    bool CreateDepth16(u16 width, u16 height, u16 depth, u8 kind, u32 createFlags, u32 deviceParameter,
                       u32 sampleCount);
    bool CreateDepth24(u16 width, u16 height, u16 depth, u8 kind, u32 createFlags, u32 deviceParameter,
                       u32 sampleCount);

    bool UpdatePixels(const u8* pixels, u32 x, u32 y, u32 width, u32 height, u32 levelCount);
    u32 GetBytesPerPixel() const;
    static u32 GetBytesPerPixel(u32 format);
    // Bytes of level 0 of a format at a size, by the graphic-memory rule.
    static u64 GetLevelMemorySize(u32 format, u32 width, u32 height);

    // What the device holds for the texture.
    u32 GetGraphicMemorySize() const override;
    bool Load() override;
    bool Reload() override;
    bool Save(const String& path) override;
    bool UpdateAsyncLoad() override { return PollAsyncLoad(); }
    bool IsLoadingAsync() override { return decoder != nullptr; }
    void CancelAsyncLoad() override;
    // True once no decode is pending: a finished decode creates the texture here, unless it
    // was cancelled.
    bool PollAsyncLoad();
    // Cancels a pending decode (its picture would be thrown away) before freeing the texture.
    void Unload();

    bool CreateFromDDSImage(GFXTextureDDSImage& image, u32 dataSize);
    bool LoadDDS(const String& path);
    bool LoadDDZ(const String& path);
    // JPEG and PNG pictures, and TGA pictures of more than kTGAPixelsInFrame pixels, decode on a
    // thread of their own; the texture is created by the first PollAsyncLoad after the thread ends.
    bool LoadTGA(const String& path);
    static constexpr u64 kTGAPixelsInFrame = 512 * 512;
    bool LoadJPG(const String& path);
    bool LoadPNG(const String& path);
    // Compressed data handed to the device as it is; each gives up silently when the device
    // lacks the compression, so that the next candidate file is tried.
    bool LoadPVR(const String& path);
    bool LoadETC(const String& path);
    bool LoadATC(const String& path);

    u8 GetFormat() const { return format; }
    u8 GetMipCount() const { return mipCount; }
    u8 GetTextureFlags() const { return textureFlags; }
    u8 GetKind() const { return kind; }
    u32 GetWidth() const { return width; }
    u32 GetHeight() const { return height; }
    u16 GetDepth() const { return depth; }
    void SetDepth(u16 value) { depth = value; }
    u32 GetCreateFlags() const { return createFlags; }
    u32 GetDeviceHandle() const { return deviceHandle; }
    const u8* GetCPUCopy() const { return cpuCopy; }

    // Lightmaps keep the image they were given (3-byte RGB, 16-bit RGB 5-6-5 or 8-bit luminance)
    // until they create their textures through the family above. False when the size is zero or
    // memory is short.
    enum ImageFormat : u8 { kImageNone = 0, kImageRGB = 1, kImageRGB565 = 2, kImageLuminance = 3 };
    bool CreateRGB(u32 imageWidth, u32 imageHeight, const u8* pixels)
    {
        return KeepImage(kImageRGB, imageWidth, imageHeight, pixels);
    }
    bool CreateRGB565(u32 imageWidth, u32 imageHeight, const u8* pixels)
    {
        return KeepImage(kImageRGB565, imageWidth, imageHeight, pixels);
    }
    bool CreateLuminance(u32 imageWidth, u32 imageHeight, const u8* pixels)
    {
        return KeepImage(kImageLuminance, imageWidth, imageHeight, pixels);
    }
    u8 GetImageFormat() const { return imageFormat; }
    const Array<u8, MemoryCategory::Textures>& GetImagePixels() const { return imagePixels; }

private:
    friend class Kernel;

    static GFXDevice* Device();
    bool CreateFamily(u8 pixelFormat, u8 noPixelFormat, u32 blankBytes, u16 width, u16 height, u16 depth, u8 kind,
                      u32 createFlags, u32 deviceParameter, const u8* pixels, u32 dataSize, u64 source,
                      u32 sampleCount, bool acceptsPixels);
    bool CheckSize(GFXDevice& device, bool powerOfTwo) const;
    // The texture's levels in a layout, by the graphic-memory rule.
    u32 GetChainMemorySize(u32 code) const;
    bool KeepImage(u8 imageKind, u32 imageWidth, u32 imageHeight, const u8* pixels);
    template <typename Decoder>
    // The decode runs on the decoder's thread, or here when `onThread` is false or the thread
    // cannot start; the texture is then made before the call returns.
    // `levels` above 1: the decoder also builds the mip chain Initialize would, which it then
    // uploads as given.
    bool StartDecoder(const File& file, u32 width, u32 height, u32 channels, u64 workBytes, u32 slices = 1,
                      bool onThread = true, u32 levels = 1);
    bool StartDecoder(ImageUtils::Decompressor* newDecoder, bool onThread);
    // "Texture 'name'", as a budget refusal names it.
    String BudgetName() const;
    // Takes from the game budget what a load will hold before its texture exists (decoded
    // pixels, a decoder's copy of the file and its work), from the picture's header and before
    // any of it is made: a picture the budget has no room for is refused with one line.
    bool TakeForLoad(GameBudgetShare& share, u64 bytes) const;
    bool LoadPVRContainer(const String& path, bool etc);

    u8 format = 0;
    u8 mipCount = 0;
    u8 textureFlags = 0;
    u8 kind = 0;
    u32 width = 0;
    u32 height = 0;
    u16 depth = 1;
    u8 sampleCount = 1;
    u32 createFlags = 0;
    u32 deviceParameter = 0;
    u32 deviceHandle = 0;
    u64 secondHandle = 0;
    u8* cpuCopy = nullptr;
    u32 cpuCopySize = 0;
    u32 accountedMemory = 0;
    // kHeldPerTexture while a loaded texture lives.
    GameBudgetShare objectShare;
    ImageUtils::Decompressor* decoder = nullptr;
    // The levels of the pixels Initialize is given that a decoder built: when they are the chain
    // it would build itself, they are uploaded as they are.
    u32 givenLevels = 1;
    // What the pending decode holds of the game budget.
    GameBudgetShare decodeShare;

    u8 imageFormat = kImageNone;
    Array<u8, MemoryCategory::Textures> imagePixels;
    // Where the kernel's registry of live textures holds this one, so that leaving it costs the
    // same however many textures live.
    u32 registrySlot = kInvalidIndex;
};

} // namespace Corvane::EngineCore
