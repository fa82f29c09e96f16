#include "EngineCore/LowLevel/Graphics/ImageUtils_Decompressors.h"

#include "EngineCore/LowLevel/Core/Memory.h"
#include "EngineCore/LowLevel/Core/MemoryCategory.h"

#include <chrono>
#include <cstring>
#include <thread>

namespace Corvane::EngineCore {

ImageUtils::Decompressor::Decompressor(const char* threadName)
{
    SetName(threadName);
    SetProcessorHint(4);
}

ImageUtils::Decompressor::~Decompressor()
{
    Cancel();
    while (IsRunning())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (input != nullptr)
        Memory::Free(input, inputSize);
    if (output != nullptr)
        Memory::Free(output, outputSize);
}

void ImageUtils::Decompressor::Cancel()
{
    cancelled.store(true, std::memory_order_release);
    RequestStop();
}

bool ImageUtils::Decompressor::SetInput(const u8* data, u32 size)
{
    if (data == nullptr || size == 0 || input != nullptr)
        return false;
    input = static_cast<u8*>(CORVANE_ALLOC(size, MemoryCategory::Textures));
    if (input == nullptr)
        return false;
    std::memcpy(input, data, size);
    inputSize = size;
    return true;
}

bool ImageUtils::Decompressor::AllocateOutput(u32 textureWidth, u32 textureHeight, u32 channelCount)
{
    const u64 size = u64(textureWidth) * textureHeight * channelCount;
    if (size == 0 || size > kMaxDecodedBytes || output != nullptr)
        return false;
    output = static_cast<u8*>(CORVANE_ALLOC(static_cast<u32>(size), MemoryCategory::Textures));
    if (output == nullptr)
        return false;
    std::memset(output, 0, static_cast<size_t>(size));
    outputSize = static_cast<u32>(size);
    width = textureWidth, height = textureHeight, channels = channelCount;
    return true;
}

bool ImageUtils::Decompressor::Decode()
{
    return input != nullptr && output != nullptr && !IsCancelled() && DecodeInto(output);
}

bool ImageUtils::JPGDecompressor::DecodeInto(u8* destination)
{
    return DecodeJPG(GetInput(), GetInputSize(), GetWidth(), GetHeight(), destination, &Thread::IsCurrentStopRequested);
}

bool ImageUtils::PNGDecompressor::DecodeInto(u8* destination)
{
    return DecodePNG(GetInput(), GetInputSize(), GetWidth(), GetHeight(), destination, &Thread::IsCurrentStopRequested);
}

} // namespace Corvane::EngineCore
