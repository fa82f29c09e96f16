/*
 * Decodes pictures on threads of their own, with one base class owning the buffers and a derived
 * class per format filling the first level. The owner must call SetInput and AllocateOutput before
 * the thread starts, because Decode fails without both buffers. Decode clears the output, passes
 * it to DecodeInto and then builds each smaller level from the one before. Cancel reaches a
 * running decode through the thread's stop request, which the decoding and scaling functions
 * receive as a callback.
 */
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
    // The decode uses both buffers until the thread ends, so they may be freed only after this
    // loop.
    while (IsRunning())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (input != nullptr)
        Memory::Free(input, inputSize);
    if (output != nullptr)
        Memory::Free(output, outputSize);
}

void ImageUtils::Decompressor::Cancel()
{
    // Both signals are needed: Decode tests this flag between steps, while the format decoders and
    // Resize are given the thread's stop request.
    cancelled.store(true, std::memory_order_release);
    RequestStop();
}

bool ImageUtils::Decompressor::SetInput(const u8* data, u32 size)
{
    // A second call is refused, so an input the thread may be reading is never replaced.
    if (data == nullptr || size == 0 || input != nullptr)
        return false;
    input = static_cast<u8*>(CORVANE_ALLOC(size, MemoryCategory::Textures));
    if (input == nullptr)
        return false;
    std::memcpy(input, data, size);
    inputSize = size;
    return true;
}

// Halved sides stop at 1: 4 x 2 with 3 channels and 3 levels takes 24 + 6 + 3 = 33 bytes.
u64 ImageUtils::Decompressor::OutputBytes(u32 textureWidth, u32 textureHeight, u32 channelCount, u32 levelCount)
{
    u64 total = 0;
    for (u32 level = 0; level < levelCount; ++level) {
        total += u64(textureWidth) * textureHeight * channelCount;
        textureWidth = textureWidth / 2 > 0 ? textureWidth / 2 : 1;
        textureHeight = textureHeight / 2 > 0 ? textureHeight / 2 : 1;
    }
    return total;
}

bool ImageUtils::Decompressor::AllocateOutput(u32 textureWidth, u32 textureHeight, u32 channelCount, u32 levelCount)
{
    const u64 size = OutputBytes(textureWidth, textureHeight, channelCount, levelCount);
    // The limit is tested on the 64-bit sum, before the size is narrowed for the allocation.
    if (size == 0 || size > kMaxDecodedBytes || output != nullptr)
        return false;
    // Cleared by Decode, on the decoder's thread: the pages of a large picture are first touched
    // there, not in the frame that asks for it.
    output = static_cast<u8*>(CORVANE_ALLOC(static_cast<u32>(size), MemoryCategory::Textures));
    if (output == nullptr)
        return false;
    outputSize = static_cast<u32>(size);
    width = textureWidth, height = textureHeight, channels = channelCount, levels = levelCount;
    return true;
}

bool ImageUtils::Decompressor::Decode()
{
    if (input == nullptr || output == nullptr || IsCancelled())
        return false;
    std::memset(output, 0, outputSize);
    // The result is kept while the smaller levels are built, and returned after them.
    const bool decoded = DecodeInto(output);
    // The levels past the first, as the texture would build them from it (a picture that failed
    // to decode has them too, black or partly so), off the frame that makes the texture.
    u8* previous = output;
    // Levels lie back to back without padding. The halving here must match OutputBytes, or the
    // last levels would run past the buffer.
    u32 w = width, h = height;
    for (u32 level = 1; level < levels && !IsCancelled(); ++level) {
        u8* next = previous + u64(w) * h * channels;
        const u32 halfWidth = w / 2 > 0 ? w / 2 : 1, halfHeight = h / 2 > 0 ? h / 2 : 1;
        if (!Resize(w, h, channels, previous, halfWidth, halfHeight, next, 0, &Thread::IsCurrentStopRequested))
            return false;
        previous = next, w = halfWidth, h = halfHeight;
    }
    return decoded;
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
    // The optional ID field sits between header and pixels. If it reaches past the file, the
    // pointer is held at the end and `available` becomes 0.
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
    // Checked before the cast to u32, as the header's size comes from the file and not from
    // AllocateOutput.
    if (pictureBytes == 0 || pictureBytes > kMaxDecodedBytes)
        return false;
    u8* picture = static_cast<u8*>(CORVANE_ALLOC(static_cast<u32>(pictureBytes), MemoryCategory::Textures));
    if (picture == nullptr)
        return false;
    // Pixels that a short file lacks are then scaled as black instead of as leftover memory.
    std::memset(picture, 0, static_cast<size_t>(pictureBytes));
    DecodeTGAPixelData(pixels, available, header, picture, &Thread::IsCurrentStopRequested);
    // A cancelled decode skips the scaling, but the temporary picture is freed below either way.
    const bool done = !IsCancelled() && Resize(header.width, header.height, bytes, picture, GetWidth(),
                                               GetHeight(), destination, 0,
                                               &Thread::IsCurrentStopRequested);
    Memory::Free(picture, static_cast<u32>(pictureBytes));
    return done;
}

} // namespace Corvane::EngineCore
