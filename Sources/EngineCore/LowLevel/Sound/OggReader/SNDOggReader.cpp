#include "EngineCore/LowLevel/Sound/SNDOggReader.h"

#include <tremor/ivorbisfile.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace Corvane::EngineCore {

namespace {

OggVorbis_File* Decoder(void* state)
{
    return static_cast<OggVorbis_File*>(state);
}

// Times and positions divide by each logical stream's rate and channel count: a stream that
// states 0 for either is refused.
bool EveryStreamPlays(OggVorbis_File* state)
{
    const long streams = ov_streams(state);
    for (long i = 0; i < (streams > 0 ? streams : 1); ++i) {
        const vorbis_info* info = ov_info(state, static_cast<int>(i));
        if (info == nullptr || info->rate <= 0 || info->channels <= 0)
            return false;
    }
    return true;
}

constexpr u32 kPageHeaderSize = 27;

// The size of the whole page at `page`, or 0 when the bytes there are not one.
u32 PageSize(const u8* page, u32 left)
{
    if (left < kPageHeaderSize || std::memcmp(page, "OggS", 4) != 0 || page[4] != 0)
        return 0;
    const u32 segments = page[26];
    if (left < kPageHeaderSize + segments)
        return 0;
    u32 body = 0;
    for (u32 i = 0; i < segments; ++i)
        body += page[kPageHeaderSize + i];
    const u32 total = kPageHeaderSize + segments + body;
    return total <= left ? total : 0;
}

} // namespace

// Pages are walked from the start; past bytes that are no page the next capture pattern is
// looked for. Each byte is looked at a bounded number of times, so trailing bytes cost one
// forward pass here instead of the decoder's backward search for the last page.
u32 SNDOggReader::FindPagesEnd(const u8* image, u32 imageSize)
{
    if (image == nullptr)
        return 0;
    u32 at = 0;
    u32 end = 0;
    while (imageSize - at >= kPageHeaderSize) {
        if (const u32 page = PageSize(image + at, imageSize - at); page != 0) {
            at += page;
            end = at;
            continue;
        }
        const void* next = memmem(image + at + 1, imageSize - at - 1, "OggS", 4);
        if (next == nullptr)
            break;
        at = static_cast<u32>(static_cast<const u8*>(next) - image);
    }
    return end;
}

void SNDOggReader::Clear()
{
    data = nullptr;
    size = 0;
    position = 0;
    decoder = nullptr;
    channelCount = 0;
    sampleRate = 0;
}

bool SNDOggReader::Open(const u8* image, u32 imageSize)
{
    Close();
    auto* state = static_cast<OggVorbis_File*>(std::calloc(1, sizeof(OggVorbis_File)));
    if (state == nullptr)
        return false;
    data = image;
    size = FindPagesEnd(image, imageSize);
    position = 0;
    const ov_callbacks callbacks = {&ReadCallback, &SeekCallback, &CloseCallback, &TellCallback};
    if (ov_open_callbacks(this, state, nullptr, 0, callbacks) != 0) {
        std::free(state);
        Clear();
        return false;
    }
    if (!EveryStreamPlays(state)) {
        ov_clear(state);
        std::free(state);
        Clear();
        return false;
    }
    decoder = state;
    if (const vorbis_info* info = ov_info(state, -1); info != nullptr) {
        channelCount = info->channels > 0 ? static_cast<u32>(info->channels) : 0;
        sampleRate = info->rate > 0 ? static_cast<u32>(info->rate) : 0;
    }
    return true;
}

void SNDOggReader::Close()
{
    if (decoder != nullptr) {
        ov_clear(Decoder(decoder));
        std::free(decoder);
    }
    Clear();
}

bool SNDOggReader::IsSeekable() const
{
    return decoder != nullptr && channelCount > 0 && ov_seekable(Decoder(decoder)) != 0;
}

bool SNDOggReader::Rewind()
{
    if (decoder == nullptr)
        return true;
    return IsSeekable() && ov_pcm_seek(Decoder(decoder), 0) == 0;
}

i32 SNDOggReader::Read(void* destination, u32 maximumBytes, bool (*shouldStop)())
{
    if (decoder == nullptr)
        return -1;
    auto* out = static_cast<char*>(destination);
    u32 total = 0;
    int section = 0;
    while (total < maximumBytes) {
        if (shouldStop != nullptr && shouldStop())
            return -1;
        const u32 wanted = maximumBytes - total;
        const long got = ov_read(Decoder(decoder), out + total, static_cast<int>(wanted > 0x7FFFFFFF ? 0x7FFFFFFF : wanted),
                                 &section);
        if (got == 0)
            break;
        if (got < 0)
            return -1;
        // The decoder never returns more than asked; a stream that lies about its length
        // must still not push the output past its end.
        total += static_cast<u32>(got) < wanted ? static_cast<u32>(got) : wanted;
    }
    return static_cast<i32>(total);
}

i32 SNDOggReader::GetPCMByteLength() const
{
    if (!IsSeekable())
        return -1;
    const ogg_int64_t samples = ov_pcm_total(Decoder(decoder), -1);
    if (samples < 0)
        return -1;
    const i64 bytes = samples * channelCount * 2;
    return bytes > 0x7FFFFFFF ? -1 : static_cast<i32>(bytes);
}

f32 SNDOggReader::GetDuration() const
{
    if (!IsSeekable())
        return 0.0f;
    const ogg_int64_t ms = ov_time_total(Decoder(decoder), -1);
    return ms > 0 ? static_cast<f32>(ms) * 0.001f : 0.0f;
}

f32 SNDOggReader::GetTime() const
{
    // Before the first decoded sample (or after a failed seek) the position is negative and the
    // decoder would look the time up in a stream before the first.
    if (!IsSeekable() || ov_pcm_tell(Decoder(decoder)) < 0)
        return 0.0f;
    const ogg_int64_t ms = ov_time_tell(Decoder(decoder));
    return ms > 0 ? static_cast<f32>(ms) * 0.001f : 0.0f;
}

u32 SNDOggReader::GetPCMBytePosition() const
{
    if (!IsSeekable())
        return 0;
    const ogg_int64_t sample = ov_pcm_tell(Decoder(decoder));
    return sample > 0 ? static_cast<u32>(sample * channelCount * 2) : 0;
}

bool SNDOggReader::SeekPCMBytes(u32 bytePosition)
{
    if (!IsSeekable())
        return false;
    return ov_pcm_seek(Decoder(decoder), bytePosition / channelCount / 2) == 0;
}

size_t SNDOggReader::ReadCallback(void* destination, size_t elementSize, size_t count, void* state)
{
    auto* reader = static_cast<SNDOggReader*>(state);
    const u64 wanted = u64(elementSize) * count;
    const u32 left = reader->size - reader->position;
    const u32 n = wanted < left ? static_cast<u32>(wanted) : left;
    if (n > 0)
        std::memcpy(destination, reader->data + reader->position, n);
    reader->position += n;
    return n;
}

int SNDOggReader::SeekCallback(void* state, i64 offset, int origin)
{
    auto* reader = static_cast<SNDOggReader*>(state);
    const i64 size = reader->size;
    i64 target = reader->position;
    if (origin == SEEK_SET)
        target = offset;
    else if (origin == SEEK_CUR)
        target = reader->position + offset;
    else if (origin == SEEK_END)
        target = size + offset;
    target = target < 0 ? 0 : (target > size ? size : target);
    reader->position = static_cast<u32>(target);
    return 0;
}

int SNDOggReader::CloseCallback(void*)
{
    return 0;
}

long SNDOggReader::TellCallback(void* state)
{
    return static_cast<SNDOggReader*>(state)->position;
}

} // namespace Corvane::EngineCore
