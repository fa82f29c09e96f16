// JPEG and PNG texture files, decoded on threads of their own.
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"

#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Core/Memory.h"
#include "EngineCore/LowLevel/Core/MemoryCategory.h"
#include "EngineCore/LowLevel/Core/ResourceLimits.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/ImageUtils_Decompressors.h"

#include <cstring>

namespace Corvane::EngineCore {

namespace {

// Decoders are released through their base: the two kinds add no fields to it.
static_assert(sizeof(ImageUtils::JPGDecompressor) == sizeof(ImageUtils::Decompressor) &&
              sizeof(ImageUtils::PNGDecompressor) == sizeof(ImageUtils::Decompressor));

// A side raised to a power of two (0 becomes 2), then halved down to the device's limit so that
// no picture asks for more than the device can hold.
u32 TextureSide(u32 side, u32 limit)
{
    u32 raised = side == 0 ? 2 : 1;
    while (raised < side && raised < 0x80000000u)
        raised <<= 1;
    while (raised > limit && raised > 1)
        raised >>= 1;
    return raised;
}

u32 DeviceLimit(GFXDevice* device)
{
    return device != nullptr ? device->GetCapabilities().iMaxTextureSize : 0;
}

template <typename Decoder>
Decoder* NewDecoder(const String& path)
{
    File file;
    if (path.IsEmpty() || !file.OpenForLoad(path.GetBuffer(), true) || file.GetLength() == 0)
        return nullptr;
    Decoder* decoder = CORVANE_NEW(Decoder, MemoryCategory::Textures);
    if (decoder == nullptr)
        return nullptr;
    if (!decoder->SetInput(file.GetData(), file.GetLength())) {
        Memory::Free(decoder, true);
        return nullptr;
    }
    return decoder;
}

} // namespace

bool GFXTexture::LoadJPG(const String& path)
{
    ImageUtils::JPGDecompressor* jpg = NewDecoder<ImageUtils::JPGDecompressor>(path);
    if (jpg == nullptr)
        return false;
    u32 w = 0, h = 0;
    const u8 first = jpg->GetInput()[0];
    const u32 limit = DeviceLimit(Device());
    if ((first != 0xFF && first != 0xD8) || !ImageUtils::GetJPGImageSizeFromMemory(jpg->GetInput(), jpg->GetInputSize(), w, h) ||
        !ResourceLimits::AllowsTexture(name.GetBuffer(), w, h) ||
        !jpg->AllocateOutput(TextureSide(w, limit), TextureSide(h, limit), 3)) {
        Memory::Free(jpg, true);
        return false;
    }
    return StartDecoder(jpg);
}

bool GFXTexture::LoadPNG(const String& path)
{
    static const u8 kSignature[8] = {137, 80, 78, 71, 13, 10, 26, 10};
    ImageUtils::PNGDecompressor* png = NewDecoder<ImageUtils::PNGDecompressor>(path);
    if (png == nullptr)
        return false;
    u32 w = 0, h = 0, channels = 0;
    const u32 limit = DeviceLimit(Device());
    if (png->GetInputSize() < 8 || std::memcmp(png->GetInput(), kSignature, 8) != 0 ||
        !ImageUtils::GetPNGImageInfo(png->GetInput(), png->GetInputSize(), w, h, channels) || channels == 0 ||
        !ResourceLimits::AllowsTexture(name.GetBuffer(), w, h) ||
        !png->AllocateOutput(TextureSide(w, limit), TextureSide(h, limit), channels)) {
        Memory::Free(png, true);
        return false;
    }
    return StartDecoder(png);
}

bool GFXTexture::StartDecoder(ImageUtils::Decompressor* newDecoder)
{
    // A pending decode is finished (and its texture replaced) before the next one starts.
    while (!PollAsyncLoad()) {
    }
    decoder = newDecoder;
    if (decoder->Start()) {
        Kernel::GetInstance()->GetResourceFactory()->RegisterAsyncLoad(this);
        return true;
    }
    decoder->Decode();
    return PollAsyncLoad() && deviceHandle != 0;
}

bool GFXTexture::PollAsyncLoad()
{
    if (decoder == nullptr)
        return true;
    if (decoder->IsRunning())
        return false;
    ImageUtils::Decompressor* finished = decoder;
    decoder = nullptr;
    const u8 pixelFormat = finished->GetChannels() == 4 ? 3 : 1;
    Initialize(pixelFormat, kPlain, kCreateCompressible, finished->GetWidth(), finished->GetHeight(), 1,
               finished->GetOutput(), finished->GetOutputSize(), 0, 0, 0);
    Memory::Free(finished, true);
    return true;
}

} // namespace Corvane::EngineCore
