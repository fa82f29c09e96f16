#include "EngineCore/LowLevel/Sound/SNDSound.h"

#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/Kernel/ResourceType.h"
#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/LogBudget.h"
#include "EngineCore/LowLevel/Core/LogCategory.h"
#include "EngineCore/LowLevel/Core/Memory.h"
#include "EngineCore/LowLevel/Core/ResourceLimits.h"
#include "EngineCore/LowLevel/Sound/SNDDeviceOGGDecompressor.h"
#include "EngineCore/LowLevel/Sound/SNDOggReader.h"

#include <cstring>
#include <unistd.h>

namespace Corvane::EngineCore {

namespace {

constexpr u32 kDecodeSlack = 128;

SNDDevice* Device()
{
    return Kernel::GetInstance()->GetSNDDevice();
}

u32 ReadU32(const u8* bytes)
{
    return u32(bytes[0]) | (u32(bytes[1]) << 8) | (u32(bytes[2]) << 16) | (u32(bytes[3]) << 24);
}

// A RIFF/WAVE image whose data chunk starts or ends past the image.
bool LiesAboutItsData(const u8* image, u32 size)
{
    if (size < 20 || std::memcmp(image, "RIFF", 4) != 0 || std::memcmp(image + 8, "WAVE", 4) != 0 ||
        std::memcmp(image + 12, "fmt", 3) != 0)
        return false;
    const u64 dataTag = 20 + u64(ReadU32(image + 16));
    if (dataTag + 8 > size)
        return true;
    return std::memcmp(image + dataTag, "data", 4) == 0 && dataTag + 8 + ReadU32(image + dataTag + 4) > size;
}

// What LoadImage takes from the game budget for an image that is no Ogg Vorbis one: a VAG or
// 8-bit AU image's samples and the back end's copy of them, else the image's bytes.
u64 LoadingBytes(u64 sampleBytes, u32 size)
{
    return sampleBytes > size ? 2 * sampleBytes : size;
}

// A compressed pack entry's head: an image that would be refused for its samples or for the
// budget once read is refused from its declared size before the rest is inflated (the same
// lines as LoadImage). An Ogg Vorbis image is judged once read (its samples are told by its
// pages), but its inflate ends, refused, once it holds too much past its last whole page
// (SNDOggReader::PagesWatch).
struct SoundEntryHead {
    const char* name;
    bool ogg = false;
    SNDOggReader::PagesWatch pages{"Sound", name};
    static constexpr u32 kBytes = 24; // an AU header, the longest one judged
    static bool Accepts(void* context, const u8* head, u32 fileSize)
    {
        SoundEntryHead& self = *static_cast<SoundEntryHead*>(context);
        self.ogg = std::memcmp(head, "OggS", 4) == 0;
        if (self.ogg)
            return true;
        const u64 sampleBytes = SNDDevice::GetDecodedSampleBytes(head, fileSize);
        return ResourceLimits::AllowsSoundSamples(self.name, sampleBytes) &&
               GameBudget::Fits(LoadingBytes(sampleBytes, fileSize), "Sound");
    }
    static bool GoesOn(void* context, const u8* produced, u32 count, u32)
    {
        SoundEntryHead& self = *static_cast<SoundEntryHead*>(context);
        return !self.ogg || self.pages.Allows(produced, count);
    }
};

} // namespace

Resource* SNDSound::Create()
{
    SNDSound* sound = CORVANE_NEW(SNDSound, MemoryCategory::Sounds);
    if (sound == nullptr)
        Log::Error(LogCategory::None, "Not enough memory to allocate sound");
    return sound;
}

SNDSound::SNDSound() : Resource(ResourceType::Sound) {}

SNDSound::~SNDSound()
{
    CancelDecoder();
    LockModified(true);
    if (sample != 0)
        if (SNDDevice* device = Device(); device != nullptr)
            device->FreeSample(sample);
    LockModified(false);
}

void SNDSound::Release()
{
    ReleaseReference(this);
}

void SNDSound::CancelAsyncLoad()
{
    if (decoder != nullptr)
        decoder->Cancel();
}

void SNDSound::CancelDecoder()
{
    CancelAsyncLoad();
    while (!FinishDecoding())
        usleep(1000);
}

bool SNDSound::Load()
{
    SNDDevice* device = Device();
    if (device == nullptr || !device->IsInitialized())
        return false;
    LockModified(true);
    File file;
    SoundEntryHead judge{name.GetBuffer()};
    EntryHead head{SoundEntryHead::kBytes, &SoundEntryHead::Accepts, &judge};
    head.goesOn = &SoundEntryHead::GoesOn;
    if (!OpenFileForLoad(file, &head)) {
        LockModified(false);
        return false;
    }
    // A file read whole (from the disk, a plain entry) is held to its pages in the same way.
    if (SNDOggReader::HasBytesPastPages("Sound", name.GetBuffer(), file.GetData(), file.GetLength())) {
        file.Close();
        LockModified(false);
        return false;
    }
    const u32 size = file.GetLength();
    if (size > kBigFileSize)
        Log::WarningF(LogCategory::LoadSave, "Loading a big sound file : '%s' (%d bytes)", name.GetBuffer(),
                      static_cast<int>(size));
    const bool loaded = LoadImage(file.GetData(), size);
    file.Close();
    LockModified(false);
    SetModified(false, false);
    return loaded;
}

bool SNDSound::LoadImage(const u8* image, u32 size)
{
    SNDDevice* device = Device();
    const bool backendDecodesOgg = device->GetCapabilities().decodesOggSamples != 0;
    u32 channels = 0;
    u32 rate = 0;
    f32 duration = 0.0f;
    u32 pcmBytes = 0;
    if (!backendDecodesOgg && SNDDevice::GetOggVorbisInfo(image, size, channels, rate, duration, pcmBytes)) {
        // The reader tells no sample count past 2 GiB: the stated length gives it then.
        const u64 sampleBytes = pcmBytes != 0 ? pcmBytes : u64(double(duration) * rate) * channels * 2;
        if (!ResourceLimits::AllowsSoundSamples(name.GetBuffer(), sampleBytes))
            return false;
        length = duration;
        // The decoder reads its own copy of the stream's pages (bytes past the last page never
        // reach it) while the samples are made: both are taken before either is made, so sounds
        // started together cannot all pass; the copy is given back once the decode is done.
        const u32 streamBytes = SNDOggReader::FindPagesEnd(image, size);
        if (pcmBytes == 0 || streamBytes == 0 || !budgetShare.Take(u64(pcmBytes) + streamBytes, "Sound"))
            return false;
        if (StartDecoder(image, streamBytes, channels, rate, pcmBytes))
            return true;
        budgetShare.Give();
        return false;
    }
    if (LiesAboutItsData(image, size)) {
        Log::WarningF(LogCategory::Sound, "Sound file '%s' states more data than it holds", name.GetBuffer());
        return false;
    }
    // A VAG or 8-bit AU image widens as it decodes: the sample is judged and taken from its
    // header before any work, with the decoded samples the back end copies into it (both are
    // held while it loads); the sample alone is kept.
    const u64 sampleBytes = SNDDevice::GetDecodedSampleBytes(image, size);
    if (!ResourceLimits::AllowsSoundSamples(name.GetBuffer(), sampleBytes))
        return false;
    const u64 kept = sampleBytes > size ? sampleBytes : size;
    if (!budgetShare.Take(LoadingBytes(sampleBytes, size), "Sound"))
        return false;
    if (!device->LoadSample(sample, name.GetBuffer(), image, size, false, 0, 0)) {
        budgetShare.Give();
        return false;
    }
    budgetShare.ShrinkTo(kept);
    u32 dataSize = 0;
    u32 dataOffset = 0;
    if (!SNDDevice::GetWAVInfo(image, size, channels, rate, duration, dataSize, dataOffset))
        duration = device->GetSampleLength(sample);
    if (backendDecodesOgg && duration == 0.0f)
        SNDDevice::GetOggVorbisInfo(image, size, channels, rate, duration, pcmBytes);
    length = duration;
    return true;
}

bool SNDSound::StartDecoder(const u8* image, u32 size, u32 channels, u32 rate, u32 pcmBytes)
{
    decoder = CORVANE_NEW(SNDDevice::OGGDecompressor, MemoryCategory::Sounds);
    if (decoder == nullptr)
        return false;
    if (pcmBytes > 0xFFFFFFFFu - kDecodeSlack || !decoder->Prepare(image, size, pcmBytes + kDecodeSlack, rate, channels)) {
        Memory::Free(decoder, true);
        return false;
    }
    if (decoder->Start()) {
        if (ResourceFactory* factory = Kernel::GetInstance()->GetResourceFactory(); factory != nullptr)
            factory->RegisterAsyncLoad(this);
        return true;
    }
    decoder->RunHere();
    return FinishDecoding();
}

bool SNDSound::FinishDecoding()
{
    if (decoder == nullptr)
        return true;
    if (decoder->IsRunning())
        return false;
    SNDDevice* device = Device();
    // A cancelled decode's samples are unfinished and nobody wants them.
    if (!decoder->IsCancelled() && device != nullptr && device->LoadSample(sample, name.GetBuffer(), decoder->GetOutput(), decoder->GetDecodedBytes(),
                                                true, decoder->GetChannelCount(), decoder->GetSampleRate()))
        budgetShare.ShrinkTo(decoder->GetDecodedBytes());
    else
        budgetShare.Give();
    Memory::Free(decoder, true);
    return true;
}

bool SNDSound::Reload()
{
    CancelDecoder();
    if (sample != 0)
        if (SNDDevice* device = Device(); device != nullptr)
            device->FreeSample(sample);
    sample = 0;
    budgetShare.Give();
    return Load() && OnReloaded();
}

} // namespace Corvane::EngineCore
