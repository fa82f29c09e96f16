/*
 * Runs one Ogg Vorbis decode between two buffers that the object owns. Prepare must succeed before
 * the thread starts or RunHere is called, and is meant for one call per object, as it overwrites
 * both pointers.
 */
#include "EngineCore/LowLevel/Sound/SNDDeviceOGGDecompressor.h"

#include "EngineCore/LowLevel/Core/Memory.h"

#include <cstring>
#include <unistd.h>

namespace Corvane::EngineCore {

SNDDevice::OGGDecompressor::OGGDecompressor()
{
    SetName("OGGDecompressorThread");
    SetProcessorHint(4);
    SetPriority(-0.5f);
}

SNDDevice::OGGDecompressor::~OGGDecompressor()
{
    Cancel();
    // Run uses both buffers, so they are freed only after it has ended.
    while (IsRunning())
        usleep(1000);
    if (source != nullptr)
        Memory::Free(source, sourceSize);
    if (output != nullptr)
        Memory::Free(output, capacity);
}

void SNDDevice::OGGDecompressor::Cancel()
{
    // The flag makes SNDSound::FinishDecoding drop the samples, while the stop request is what the
    // reader polls between packets.
    cancelled.store(true, std::memory_order_release);
    RequestStop();
}

bool SNDDevice::OGGDecompressor::Prepare(const u8* image, u32 size, u32 outputCapacity, u32 rate, u32 channels)
{
    source = static_cast<u8*>(CORVANE_ALLOC(size, MemoryCategory::Sounds));
    if (source == nullptr)
        return false;
    std::memcpy(source, image, size);
    sourceSize = size;
    output = static_cast<u8*>(CORVANE_ALLOC(outputCapacity, MemoryCategory::Sounds));
    if (output == nullptr)
        return false;
    capacity = outputCapacity;
    sampleRate = rate;
    channelCount = channels;
    return true;
}

u32 SNDDevice::OGGDecompressor::Run()
{
    if (!IsCancelled())
        SNDDevice::DecodeOggVorbis(source, sourceSize, capacity, output, decoded, tooSmall, &Thread::IsCurrentStopRequested);
    return 0;
}

} // namespace Corvane::EngineCore
