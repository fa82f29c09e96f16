/*
 * Reads one signed 8-bit or 16-bit sample from raw bytes, or gives -1 when it cannot.
 */
#include "EngineCore/LowLevel/Core/Maths/FFTSampleIter.h"

#include <cstring>

namespace Corvane::EngineCore {

i16 FFTSampleIter::GetSample() const
{
    if (data == nullptr || (bytesPerSample != 1 && bytesPerSample != 2))
        return -1;
    // Channel 1 lies one sample further: position 8 with 16-bit samples reads byte 10.
    const u64 offset = static_cast<u64>(position) + (channel == 1 ? bytesPerSample : 0);
    if (offset + bytesPerSample > byteLength)
        return -1;
    if (bytesPerSample == 1)
        return static_cast<i8>(data[offset]);
    i16 sample;
    std::memcpy(&sample, data + offset, sizeof sample);
    return sample;
}

} // namespace Corvane::EngineCore
