// JPEG and PNG texture files, decoded on threads of their own; the decoder threads' start and
// finish, which TGA files share.
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"

#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Core/GameBudget.h"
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
              sizeof(ImageUtils::PNGDecompressor) == sizeof(ImageUtils::Decompressor) &&
              sizeof(ImageUtils::TGADecompressor) == sizeof(ImageUtils::Decompressor));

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

// A JPEG's frame header may follow segments of any length: a pack entry's head is looked at up
// to here, and a picture whose size is not found within it is judged once read whole.
constexpr u32 kJPGHeadSize = 64u << 10;
// A PNG's signature and its first chunk, which must be the header.
constexpr u32 kPNGHeadSize = 33;

// What a JPEG or PNG file's first bytes say about its load, before the decoder is made: the
// picture (refused past the texture's pixel limit, or a JPEG whose scans ask too much), and the least its decode will hold, its copy
// of the file and its output at the texture's side, which must fit the game budget. The same
// judgement serves the whole file and a pack entry's head, before the rest is inflated.
struct PictureJudge {
    enum class Verdict : u8 { Accepted, Refused, Unseen };

    bool png;
    const char* name;
    const char* budgetName;
    u32 deviceLimit;
    // Bytes the texture's own pending decode holds: they are given back before the next decode takes.
    u64 pendingShare;
    u32 width = 0, height = 0, channels = 0;

    // `fileSize` is the whole file's; `data` may hold only its head, where a JPEG's size may not
    // be seen yet.
    Verdict Judge(const u8* data, u32 size, u32 fileSize)
    {
        static const u8 kSignature[8] = {137, 80, 78, 71, 13, 10, 26, 10};
        width = height = channels = 0;
        if (png) {
            if (size < 8 || std::memcmp(data, kSignature, 8) != 0 ||
                !ImageUtils::GetPNGImageInfo(data, size, width, height, channels) || channels == 0)
                return Verdict::Refused;
        } else {
            if (size == 0 || (data[0] != 0xFF && data[0] != 0xD8))
                return Verdict::Refused;
            if (!ImageUtils::GetJPGImageSizeFromMemory(data, size, width, height))
                // A size read but not of a colour picture is refused; none read is unseen in a head.
                return width == 0 && size < fileSize ? Verdict::Unseen : Verdict::Refused;
            // Scans that ask for too much work are refused before any decoder is made.
            if (!ImageUtils::AllowsJPGScans(data, size))
                return Verdict::Refused;
            channels = 3;
        }
        // The texture's sides are the picture's raised to powers of two: both sizes must be
        // inside the limit, judged before the decoder is made.
        if (!ResourceLimits::AllowsTexture(name, width, height) ||
            !ResourceLimits::AllowsTexture(name, TextureSide(width, deviceLimit), TextureSide(height, deviceLimit)))
            return Verdict::Refused;
        const u64 least = u64(fileSize) + u64(TextureSide(width, deviceLimit)) * TextureSide(height, deviceLimit) * channels;
        if (least > pendingShare && !GameBudget::Fits(least - pendingShare, budgetName))
            return Verdict::Refused;
        return Verdict::Accepted;
    }

    static bool AcceptsHead(void* context, const u8* head, u32 fileSize)
    {
        PictureJudge& judge = *static_cast<PictureJudge*>(context);
        const u32 size = judge.png ? kPNGHeadSize : kJPGHeadSize;
        return judge.Judge(head, size < fileSize ? size : fileSize, fileSize) != Verdict::Refused;
    }
};

// A decoder with its copy of the file and its output of the texture's size.
template <typename Decoder>
Decoder* NewDecoder(const File& file, u32 width, u32 height, u32 channels, u32 levels)
{
    Decoder* decoder = CORVANE_NEW(Decoder, MemoryCategory::Textures);
    if (decoder == nullptr)
        return nullptr;
    if (!decoder->SetInput(file.GetData(), file.GetLength()) || !decoder->AllocateOutput(width, height, channels, levels)) {
        Memory::Free(decoder, true);
        return nullptr;
    }
    return decoder;
}

} // namespace

// The header is read from the file as it came from the pack (a pack entry's head first); the
// decoder, its copy of the file and its output are made only once the picture is accepted and its
// decode has its share of the game budget.
bool GFXTexture::LoadJPG(const String& path)
{
    File file;
    const String budgetName = BudgetName();
    PictureJudge judge{false, name.GetBuffer(), budgetName.GetBuffer(), DeviceLimit(Device()), decodeShare.GetBytes()};
    const EntryHead head{kJPGHeadSize, &PictureJudge::AcceptsHead, &judge};
    file.SetEntryHead(&head);
    if (!OpenPicture(path, file) ||
        judge.Judge(file.GetData(), file.GetLength(), file.GetLength()) != PictureJudge::Verdict::Accepted)
        return false;
    const u32 tw = TextureSide(judge.width, judge.deviceLimit), th = TextureSide(judge.height, judge.deviceLimit);
    return StartDecoder<ImageUtils::JPGDecompressor>(
        file, tw, th, 3, ImageUtils::GetJPGDecodeWorkBytes(file.GetData(), file.GetLength(), tw, th));
}

bool GFXTexture::LoadPNG(const String& path)
{
    File file;
    const String budgetName = BudgetName();
    PictureJudge judge{true, name.GetBuffer(), budgetName.GetBuffer(), DeviceLimit(Device()), decodeShare.GetBytes()};
    const EntryHead head{kPNGHeadSize, &PictureJudge::AcceptsHead, &judge};
    file.SetEntryHead(&head);
    if (!OpenPicture(path, file) ||
        judge.Judge(file.GetData(), file.GetLength(), file.GetLength()) != PictureJudge::Verdict::Accepted)
        return false;
    const u32 tw = TextureSide(judge.width, judge.deviceLimit), th = TextureSide(judge.height, judge.deviceLimit);
    return StartDecoder<ImageUtils::PNGDecompressor>(
        file, tw, th, judge.channels, ImageUtils::GetPNGDecodeWorkBytes(file.GetData(), file.GetLength(), tw, th));
}

template <typename Decoder>
bool GFXTexture::StartDecoder(const File& file, u32 width, u32 height, u32 channels, u64 workBytes, u32 slices,
                              bool onThread, u32 levels)
{
    // A pending decode is finished (and its share given back) before this one takes its own.
    while (!PollAsyncLoad()) {
    }
    const u64 held =
        u64(file.GetLength()) + ImageUtils::Decompressor::OutputBytes(width, height, channels, levels) + workBytes;
    if (!TakeForLoad(decodeShare, held))
        return false;
    Decoder* newDecoder = NewDecoder<Decoder>(file, width, height, channels, levels);
    if (newDecoder == nullptr) {
        decodeShare.Give();
        return false;
    }
    newDecoder->SetSlices(slices);
    return StartDecoder(newDecoder, onThread);
}

template bool GFXTexture::StartDecoder<ImageUtils::TGADecompressor>(const File&, u32, u32, u32, u64, u32, bool, u32);

bool GFXTexture::StartDecoder(ImageUtils::Decompressor* newDecoder, bool onThread)
{
    decoder = newDecoder;
    if (onThread && decoder->Start()) {
        Kernel::GetInstance()->GetResourceFactory()->RegisterAsyncLoad(this);
        return true;
    }
    decoder->Decode();
    return PollAsyncLoad() && deviceHandle != 0;
}

void GFXTexture::CancelAsyncLoad()
{
    if (decoder != nullptr)
        decoder->Cancel();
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
    // A cancelled decode's picture is unfinished and nobody wants it.
    if (!finished->IsCancelled()) {
        const u8 pixelFormat = finished->GetChannels() == 4 ? 3 : 1;
        const u32 slices = finished->GetSlices();
        givenLevels = finished->GetLevels();
        Initialize(pixelFormat, kPlain, kCreateCompressible, finished->GetWidth(),
                   slices == 0 ? 0 : finished->GetHeight() / slices, slices, finished->GetOutput(),
                   finished->GetOutputSize(), 0, 0, 0);
        givenLevels = 1;
    }
    Memory::Free(finished, true);
    decodeShare.Give();
    return true;
}

} // namespace Corvane::EngineCore
