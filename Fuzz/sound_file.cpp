// Sound files as the engine reads them: the first byte picks the reader, the rest is the file.
// 0: a sound resource (RIFF/WAVE, VAG, Ogg Vorbis through its decoder thread, anything the
// back end reads), 1: a sound bank, 2: the image readers called directly, 3: the in-memory Ogg
// reader with seeks. Every malformed file must fail cleanly.

#include "EngineInput.h"

#include "EngineCore/HighLevel/Sound/SoundBank.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/Kernel/ResourceType.h"
#include "EngineCore/LowLevel/Sound/AudioBackend_OpenAL.h"
#include "EngineCore/LowLevel/Sound/SNDDevice.h"
#include "EngineCore/LowLevel/Sound/SNDOggReader.h"

#include <cstdlib>
#include <vector>

using namespace Corvane::EngineCore;

namespace {

constexpr u32 kDecodeLimit = 1u << 24;

void LoadResource(u32 type, const char* suffix)
{
    EngineInput::Current().pathSuffix = suffix;
    Kernel* kernel = Kernel::GetInstance();
    Resource* resource = kernel->GetResourceFactory()->GetResource(type, String("Fuzz"), String(), true);
    if (resource != nullptr)
        resource->Release();
    while (kernel->GetResourceFactory()->UpdateAsyncLoads() > 0) {
    }
}

void ReadImages(const u8* data, u32 size)
{
    u32 channels = 0, rate = 0, dataSize = 0, offset = 0, pcm = 0;
    f32 duration = 0.0f;
    SNDDevice::GetWAVInfo(data, size, channels, rate, duration, dataSize, offset);
    std::vector<u8> vag(size * 8u + 1);
    u32 written = 0;
    AudioBackend_OpenAL::DecodeVAG(data, size, vag.data(), size * 8u, written, rate);
    if (SNDDevice::GetOggVorbisInfo(data, size, channels, rate, duration, pcm) && pcm < kDecodeLimit) {
        std::vector<u8> out(pcm + 128);
        u32 decoded = 0;
        bool tooSmall = false;
        SNDDevice::DecodeOggVorbis(data, size, pcm + 128, out.data(), decoded, tooSmall);
    }
}

void ReadOgg(const u8* data, u32 size)
{
    SNDOggReader reader;
    if (!reader.Open(data, size))
        return;
    u8 buffer[16384];
    for (int i = 0; i < 64 && reader.Read(buffer, sizeof(buffer)) > 0; ++i) {
    }
    reader.SeekPCMBytes(static_cast<u32>(reader.GetPCMByteLength()) / 2);
    reader.Read(buffer, sizeof(buffer));
    reader.Rewind();
    reader.Read(buffer, sizeof(buffer));
    reader.GetTime();
    reader.Close();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    setenv("ALSOFT_DRIVERS", "null", 0);
    EngineInput::Start(".snd", "corvane_fuzz_sound_absent");
    static bool soundStarted = Kernel::GetInstance()->GetSNDDevice()->Init();
    (void)soundStarted;
    if (size < 2 || !EngineInput::Serve(data + 1, size - 1))
        return 0;
    const u8* file = data + 1;
    const u32 length = static_cast<u32>(size - 1);
    switch (data[0] & 3) {
    case 0: LoadResource(ResourceType::Sound, ".snd"); break;
    case 1: LoadResource(ResourceType::SoundBank, ".snb"); break;
    case 2: ReadImages(file, length); break;
    default: ReadOgg(file, length); break;
    }
    return 0;
}
