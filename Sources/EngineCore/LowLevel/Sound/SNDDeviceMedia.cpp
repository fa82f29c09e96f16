/*
 * Reads sound images held in memory without keeping any state between calls. Ogg Vorbis images go
 * through a reader opened and closed within each call, either to decode them whole or to report
 * their format. WAV images are parsed by hand from their header bytes, and VAG and AU images are
 * only sized, so that a caller can judge the cost of their samples before loading them.
 */
#include "EngineCore/LowLevel/Sound/SNDDevice.h"
#include "EngineCore/LowLevel/Sound/SNDOggReader.h"

#include <cstring>

namespace Corvane::EngineCore {

namespace {

bool IsOgg(const void* image, u32 size)
{
    return image != nullptr && size > 3 && std::memcmp(image, "OggS", 4) == 0;
}

u16 ReadU16(const u8* bytes)
{
    return static_cast<u16>(bytes[0] | (bytes[1] << 8));
}

u32 ReadU32(const u8* bytes)
{
    // Each byte is widened before its shift: a plain int would take a top byte of 0x80 or more
    // into its sign bit.
    return u32(bytes[0]) | (u32(bytes[1]) << 8) | (u32(bytes[2]) << 16) | (u32(bytes[3]) << 24);
}

} // namespace

bool SNDDevice::DecodeOggVorbis(const void* image, u32 size, u32 capacity, void* output, u32& decoded,
                                bool& tooSmall, bool (*shouldStop)())
{
    decoded = 0;
    tooSmall = false;
    if (!IsOgg(image, size) || output == nullptr)
        return false;
    SNDOggReader reader;
    if (!reader.Open(static_cast<const u8*>(image), size))
        return false;
    bool done = false;
    const i32 total = reader.GetPCMByteLength();
    if (total > 0) {
        // The whole stream must fit before any decoding starts, so a short buffer is reported
        // through tooSmall and left unwritten.
        if (capacity < static_cast<u32>(total)) {
            tooSmall = true;
        } else {
            const i32 got = reader.Read(output, capacity, shouldStop);
            // A stopped or failed read gives -1, which leaves decoded at 0 and the result false.
            if (got > 0) {
                decoded = static_cast<u32>(got);
                done = true;
            }
        }
    }
    reader.Close();
    return done;
}

bool SNDDevice::GetOggVorbisInfo(const void* image, u32 size, u32& channels, u32& rate, f32& duration,
                                 u32& pcmBytes)
{
    if (!IsOgg(image, size))
        return false;
    SNDOggReader reader;
    if (!reader.Open(static_cast<const u8*>(image), size))
        return false;
    channels = reader.GetChannelCount();
    rate = reader.GetSampleRate();
    duration = reader.GetDuration();
    const i32 bytes = reader.GetPCMByteLength();
    // An unknown length (-1) becomes 0, which SNDSound::LoadImage refuses after estimating the
    // size from the duration.
    pcmBytes = bytes > 0 ? static_cast<u32>(bytes) : 0;
    reader.Close();
    return true;
}

// The data chunk must lie inside the image: a header that points past it is refused.
bool SNDDevice::GetWAVInfo(const void* image, u32 size, u32& channels, u32& rate, f32& duration, u32& dataSize,
                           u32& dataOffset)
{
    const auto* bytes = static_cast<const u8*>(image);
    if (bytes == nullptr || size < 36)
        return false;
    if (std::memcmp(bytes, "RIFF", 4) != 0 || std::memcmp(bytes + 8, "WAVE", 4) != 0 ||
        std::memcmp(bytes + 12, "fmt", 3) != 0)
        return false;
    const u32 formatSize = ReadU32(bytes + 16);
    if (ReadU16(bytes + 20) != 1 || ReadU16(bytes + 34) != 16)
        return false;
    // The sum is 64-bit so that a huge format size cannot wrap past the bounds check. A 16-byte
    // format puts the tag at 36 and the samples at 44.
    const u64 dataTag = 20 + u64(formatSize);
    if (dataTag + 8 > size || std::memcmp(bytes + dataTag, "data", 4) != 0)
        return false;
    const u32 statedSize = ReadU32(bytes + dataTag + 4);
    if (dataTag + 8 + statedSize > size)
        return false;
    channels = ReadU16(bytes + 22);
    rate = ReadU32(bytes + 24);
    if (channels == 0 || rate == 0)
        return false;
    dataSize = statedSize;
    dataOffset = static_cast<u32>(dataTag + 8);
    // Half the byte count is the number of 16-bit samples: 176400 bytes at 2 channels and 44100 Hz
    // give 88200 / 88200 = 1 second.
    duration = static_cast<f32>(dataSize) * 0.5f / static_cast<f32>(channels * rate);
    return true;
}

// Only the first 24 bytes may be present, since SNDSound also calls this on an entry's head with
// the full declared size; nothing past them may be read.
u64 SNDDevice::GetDecodedSampleBytes(const void* image, u32 size)
{
    const auto* bytes = static_cast<const u8*>(image);
    if (bytes == nullptr)
        return 0;
    if (size >= kVAGHeaderSize + kVAGBlockSize && std::memcmp(bytes, "VAGp", 4) == 0)
        return u64((size - kVAGHeaderSize - kVAGBlockSize) / kVAGBlockSize) * 28 * 2;
    if (size >= 24 && std::memcmp(bytes, ".snd", 4) == 0) {
        auto big = [bytes](u32 at) {
            return (u32(bytes[at]) << 24) | (u32(bytes[at + 1]) << 16) | (u32(bytes[at + 2]) << 8) | u32(bytes[at + 3]);
        };
        const u64 offset = big(4);
        u64 length = big(8);
        if (offset > size)
            return size;
        // An unstated or overlong length means the rest of the image: 1024 bytes with offset 24
        // leave 1000, counted as 2000 when 8-bit.
        if (length == 0xFFFFFFFFu || offset + length > size)
            length = size - offset;
        // 8-bit samples widen to 16; 16-bit ones stay.
        return big(12) == 2 ? length * 2 : length;
    }
    return size;
}

} // namespace Corvane::EngineCore
