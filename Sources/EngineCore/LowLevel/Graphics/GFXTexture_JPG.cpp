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

bool OpenPicture(const String& path, File& file)
{
    return !path.IsEmpty() && file.OpenForLoad(path.GetBuffer(), true) && file.GetLength() > 0;
}

// A decoder with its copy of the file and its output of the texture's size.
template <typename Decoder>
Decoder* NewDecoder(const File& file, u32 width, u32 height, u32 channels)
{
    Decoder* decoder = CORVANE_NEW(Decoder, MemoryCategory::Textures);
    if (decoder == nullptr)
        return nullptr;
    if (!decoder->SetInput(file.GetData(), file.GetLength()) || !decoder->AllocateOutput(width, height, channels)) {
        Memory::Free(decoder, true);
        return nullptr;
    }
    return decoder;
}

} // namespace

// The header is read from the file as it came from the pack; the decoder, its copy of the file
// and its output are made only once the picture is accepted and its decode has its share of
// the game budget.
bool GFXTexture::LoadJPG(const String& path)
{
    File file;
    if (!OpenPicture(path, file))
        return false;
    u32 w = 0, h = 0;
    const u8 first = file.GetData()[0];
    if ((first != 0xFF && first != 0xD8) || !ImageUtils::GetJPGImageSizeFromMemory(file.GetData(), file.GetLength(), w, h) ||
        !ResourceLimits::AllowsTexture(name.GetBuffer(), w, h))
        return false;
    const u32 limit = DeviceLimit(Device());
    const u32 tw = TextureSide(w, limit), th = TextureSide(h, limit);
    return StartDecoder<ImageUtils::JPGDecompressor>(
        file, tw, th, 3, ImageUtils::GetJPGDecodeWorkBytes(file.GetData(), file.GetLength(), tw, th));
}

bool GFXTexture::LoadPNG(const String& path)
{
    static const u8 kSignature[8] = {137, 80, 78, 71, 13, 10, 26, 10};
    File file;
    if (!OpenPicture(path, file))
        return false;
    u32 w = 0, h = 0, channels = 0;
    if (file.GetLength() < 8 || std::memcmp(file.GetData(), kSignature, 8) != 0 ||
        !ImageUtils::GetPNGImageInfo(file.GetData(), file.GetLength(), w, h, channels) || channels == 0 ||
        !ResourceLimits::AllowsTexture(name.GetBuffer(), w, h))
        return false;
    const u32 limit = DeviceLimit(Device());
    const u32 tw = TextureSide(w, limit), th = TextureSide(h, limit);
    return StartDecoder<ImageUtils::PNGDecompressor>(
        file, tw, th, channels, ImageUtils::GetPNGDecodeWorkBytes(file.GetData(), file.GetLength(), tw, th));
}

template <typename Decoder>
bool GFXTexture::StartDecoder(const File& file, u32 width, u32 height, u32 channels, u64 workBytes)
{
    // A pending decode is finished (and its share given back) before this one takes its own.
    while (!PollAsyncLoad()) {
    }
    const u64 held = u64(file.GetLength()) + u64(width) * height * channels + workBytes;
    if (!TakeForLoad(decodeShare, held))
        return false;
    Decoder* newDecoder = NewDecoder<Decoder>(file, width, height, channels);
    if (newDecoder == nullptr) {
        decodeShare.Give();
        return false;
    }
    return StartDecoder(newDecoder);
}

bool GFXTexture::StartDecoder(ImageUtils::Decompressor* newDecoder)
{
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
    // The decode's work is over; its copy of the file and its output stay counted until freed.
    decodeShare.ShrinkTo(u64(finished->GetInputSize()) + finished->GetOutputSize());
    const u8 pixelFormat = finished->GetChannels() == 4 ? 3 : 1;
    Initialize(pixelFormat, kPlain, kCreateCompressible, finished->GetWidth(), finished->GetHeight(), 1,
               finished->GetOutput(), finished->GetOutputSize(), 0, 0, 0);
    Memory::Free(finished, true);
    decodeShare.Give();
    return true;
}

} // namespace Corvane::EngineCore
