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

bool ImageUtils::TGADecompressor::DecodeInto(u8* destination)
{
    TGAHeader header{};
    if (!ParseTGAHeader(GetInput(), GetInputSize(), header))
        return false;
    const u32 pixelStart = kTGAHeaderSize + header.idLength;
    const u8* pixels = GetInput() + (pixelStart < GetInputSize() ? pixelStart : GetInputSize());
    const u32 available = pixelStart < GetInputSize() ? GetInputSize() - pixelStart : 0;
    const u32 bytes = header.depth == 32 ? 4 : 3;
    // A picture cut short still becomes a texture: the decode's answer only says it stopped.
    if (header.width == GetWidth() && header.height == GetHeight()) {
        DecodeTGAPixelData(pixels, available, header, destination, &Thread::IsCurrentStopRequested);
        return !IsCancelled();
    }
    // The picture at its own size first, counted in the decode's work by the texture.
    const u64 pictureBytes = u64(header.width) * header.height * bytes;
    if (pictureBytes == 0 || pictureBytes > kMaxDecodedBytes)
        return false;
    u8* picture = static_cast<u8*>(CORVANE_ALLOC(static_cast<u32>(pictureBytes), MemoryCategory::Textures));
    if (picture == nullptr)
        return false;
    std::memset(picture, 0, static_cast<size_t>(pictureBytes));
    DecodeTGAPixelData(pixels, available, header, picture, &Thread::IsCurrentStopRequested);
    const bool done = !IsCancelled() && Resize(header.width, header.height, bytes, picture, GetWidth(),
                                               GetHeight(), destination, 0,
                                               &Thread::IsCurrentStopRequested);
    Memory::Free(picture, static_cast<u32>(pictureBytes));
    return done;
}

} // namespace Corvane::EngineCore
