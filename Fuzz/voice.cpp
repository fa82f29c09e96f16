// Voice bytes as they arrive from the network: the first byte picks the sample rate and the
// pace, the rest is fed in slices to a receive stream that decodes them on its clock.

#include "EngineCore/LowLevel/Sound/SNDStream.h"

#include <cstddef>
#include <cstdint>

using namespace Corvane::EngineCore;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2 || size > (1u << 20))
        return 0;
    static const u16 kRates[4] = {5000, 8000, 11025, 22050};
    SNDStream stream;
    stream.SetFlags(SNDStream::kReceive);
    stream.SetChannelCount(1);
    stream.SetSampleRate(kRates[data[0] & 3]);
    if (!stream.OpenDecoder())
        return 0;
    const f32 step = 0.001f * static_cast<f32>(1 + (data[0] >> 2));
    const u8* bytes = data + 1;
    const u32 length = static_cast<u32>(size - 1);
    const u32 slice = 1 + length / 16;
    u32 at = 0;
    // Every slice, then a few turns more for what is still waiting.
    for (u32 turn = 0; turn < 16 + 64 && (at < length || stream.pendingInput > 0); ++turn) {
        if (at < length) {
            const u32 count = length - at < slice ? length - at : slice;
            stream.Lock();
            stream.CompactInput();
            stream.GetInput().AddData(count, bytes + at);
            stream.Unlock();
            at += count;
        }
        stream.time += step;
        stream.Decode();
        stream.LockOutput();
        stream.ConsumeOutput(stream.GetOutput().samples.GetLength());
        stream.UnlockOutput();
    }
    return 0;
}
