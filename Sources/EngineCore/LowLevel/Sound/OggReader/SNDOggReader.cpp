#include "EngineCore/LowLevel/Sound/SNDOggReader.h"

#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/LogBudget.h"
#include "EngineCore/LowLevel/Core/LogCategory.h"

#include <tremor/ivorbisfile.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unordered_map>
#include <vector>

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

u32 ReadLE32(const u8* bytes)
{
    return u32(bytes[0]) | (u32(bytes[1]) << 8) | (u32(bytes[2]) << 16) | (u32(bytes[3]) << 24);
}

// The page checksum: a page whose sum is wrong is passed over by the decoder, so the judgement
// must not read its packets either.
u32 PageChecksum(const u8* page, u32 size)
{
    static const auto table = [] {
        struct Table {
            u32 entries[256];
        } t{};
        for (u32 i = 0; i < 256; ++i) {
            u32 r = i << 24;
            for (int k = 0; k < 8; ++k)
                r = (r & 0x80000000u) != 0 ? (r << 1) ^ 0x04C11DB7u : r << 1;
            t.entries[i] = r;
        }
        return t;
    }();
    u32 sum = 0;
    for (u32 i = 0; i < size; ++i) {
        const u8 byte = i >= 22 && i < 26 ? 0 : page[i];
        sum = (sum << 8) ^ table.entries[((sum >> 24) ^ byte) & 0xFF];
    }
    return sum;
}

// Vorbis packs its fields from the least significant bit of each byte.
class BitReader {
public:
    BitReader(const u8* bytes, u64 size) : bytes(bytes), bits(size * 8) {}
    bool Has(u64 count) const { return count <= bits - at; }
    // 0 past the end, where `Ended` then answers true.
    u32 Read(u32 count)
    {
        if (!Has(count)) {
            at = bits;
            ended = true;
            return 0;
        }
        u32 value = 0;
        for (u32 i = 0; i < count; ++i, ++at)
            value |= u32((bytes[at >> 3] >> (at & 7)) & 1) << i;
        return value;
    }
    bool Skip(u64 count)
    {
        if (!Has(count)) {
            at = bits;
            ended = true;
            return false;
        }
        at += count;
        return true;
    }
    bool Ended() const { return ended; }

private:
    const u8* bytes;
    u64 bits;
    u64 at = 0;
    bool ended = false;
};

u32 BitsFor(u32 value)
{
    u32 bits = 0;
    for (; value != 0; value >>= 1)
        ++bits;
    return bits;
}

// The greatest r with r^dimensions <= entries (the values of a lattice codebook).
u64 LatticeValues(u32 entries, u32 dimensions)
{
    if (dimensions == 0 || entries == 0)
        return 0;
    if (dimensions == 1)
        return entries;
    u64 low = 1;
    u64 high = entries;
    while (low < high) {
        const u64 middle = (low + high + 1) / 2;
        u64 power = 1;
        for (u32 d = 0; d < dimensions && power <= entries; ++d)
            power *= middle;
        if (power <= entries)
            low = middle;
        else
            high = middle - 1;
    }
    return low;
}

// What the decoder holds for one link besides its codebooks and comments (its modes, mappings,
// floors and residues, bounded by the format's counts), and for each codebook entry and value:
// measured on encoder output and on links of many large codebooks, rounded up.
constexpr u64 kLinkBytes = 64u << 10;
constexpr u64 kBytesPerEntry = 12;
constexpr u64 kBytesPerValue = 4;

// The header packets of one logical stream, gathered across its pages until the setup. Of the
// identification and comment packets (the latter may carry pictures) only the start is kept:
// their first fields and sizes suffice.
struct StreamHeads {
    std::vector<u8> packet;
    u64 packetBytes = 0;
    u32 packets = 0;
};
constexpr u64 kKeptHeadBytes = 64u << 10;

class ImageJudge {
public:
    // False once the image is past a bound (its line logged).
    bool Page(const u8* page);
    bool HasPendingHeads() const { return !pending.empty(); }
    u64 DecoderBytes() const { return linkBytes + largestBlockBytes; }

private:
    bool Packet(u32 serial, StreamHeads& heads);
    void Identification(const std::vector<u8>& packet);
    void Comment(const std::vector<u8>& packet, u64 size);
    bool Setup(const std::vector<u8>& packet);
    bool Refuse(const char* text);

    std::unordered_map<u32, StreamHeads> pending;
    u32 streams = 0;
    u64 cells = 0;
    u64 linkBytes = 0;
    u64 largestBlockBytes = 0;
};

bool ImageJudge::Refuse(const char* text)
{
    LogBudget::GameWarning(LogCategory::Sound, text);
    return false;
}

bool ImageJudge::Page(const u8* page)
{
    const u8 flags = page[5];
    const u32 serial = ReadLE32(page + 14);
    if ((flags & 2) != 0) {
        if (++streams > SNDOggReader::kMaxLogicalStreams) {
            char line[128];
            std::snprintf(line, sizeof line, "Ogg Vorbis image refused: more than %u logical streams",
                          SNDOggReader::kMaxLogicalStreams);
            return Refuse(line);
        }
        pending[serial] = StreamHeads();
    }
    const auto found = pending.find(serial);
    if (found == pending.end())
        return true;
    StreamHeads& heads = found->second;
    const u32 segments = page[26];
    const u8* lacing = page + kPageHeaderSize;
    const u8* body = lacing + segments;
    u32 segment = 0;
    // A page that does not continue a packet drops the part of one before it; one that continues
    // a packet nothing began skips that packet's rest, as the decoder's stream does.
    if ((flags & 1) == 0) {
        heads.packet.clear();
        heads.packetBytes = 0;
    } else if (heads.packetBytes == 0) {
        for (; segment < segments; ++segment) {
            body += lacing[segment];
            if (lacing[segment] < 255) {
                ++segment;
                break;
            }
        }
    }
    for (; segment < segments; ++segment) {
        if (heads.packets == 2 || heads.packet.size() < kKeptHeadBytes)
            heads.packet.insert(heads.packet.end(), body, body + lacing[segment]);
        heads.packetBytes += lacing[segment];
        body += lacing[segment];
        if (heads.packets == 2 && heads.packetBytes > SNDOggReader::kMaxSetupBytes) {
            char line[128];
            std::snprintf(line, sizeof line, "Ogg Vorbis image refused: a setup of more than %u bytes",
                          SNDOggReader::kMaxSetupBytes);
            return Refuse(line);
        }
        if (lacing[segment] == 255)
            continue;
        if (!Packet(serial, heads))
            return false;
        if (pending.find(serial) == pending.end())
            break;
    }
    return true;
}

bool ImageJudge::Packet(u32 serial, StreamHeads& heads)
{
    const u32 index = heads.packets++;
    bool keep = true;
    bool judged = true;
    if (index == 0) {
        keep = heads.packet.size() >= 30 && heads.packet[0] == 1 && std::memcmp(heads.packet.data() + 1, "vorbis", 6) == 0;
        if (keep) {
            Identification(heads.packet);
            linkBytes += kLinkBytes;
        }
    } else if (index == 1) {
        Comment(heads.packet, heads.packetBytes);
    } else {
        judged = Setup(heads.packet);
        keep = false;
    }
    heads.packet.clear();
    heads.packetBytes = 0;
    if (!keep)
        pending.erase(serial);
    return judged;
}

// Once it decodes, the decoder keeps for each channel a few long blocks of 32-bit samples (the
// block, its window and the overlap kept for the next): for one link at a time.
void ImageJudge::Identification(const std::vector<u8>& packet)
{
    const u64 channels = packet[11];
    const u64 longBlock = u64(1) << (packet[28] >> 4);
    const u64 bytes = channels * longBlock * 4 * 4;
    if (bytes > largestBlockBytes)
        largestBlockBytes = bytes;
}

// Each comment is kept as its own string with its length and pointer.
void ImageJudge::Comment(const std::vector<u8>& packet, u64 size)
{
    linkBytes += size;
    if (packet.size() < 11)
        return;
    const u64 vendor = ReadLE32(packet.data() + 7);
    if (11 + vendor + 4 > size)
        return;
    const u64 most = (size - 15 - vendor) / 4;
    const u64 count = 11 + vendor + 4 <= packet.size() ? ReadLE32(packet.data() + 11 + vendor) : most;
    linkBytes += (count < most ? count : most) * 48;
}

bool ImageJudge::Setup(const std::vector<u8>& packet)
{
    if (packet.size() < 7 || packet[0] != 5 || std::memcmp(packet.data() + 1, "vorbis", 6) != 0)
        return true;
    BitReader bits(packet.data() + 7, packet.size() - 7);
    const u32 books = bits.Read(8) + 1;
    u64 setupCells = 0;
    // The fields are read as the decoder reads them; where the packet ends or a field is
    // malformed the decoder stops too, holding no more than was counted up to there.
    for (u32 book = 0; book < books && !bits.Ended(); ++book) {
        if (bits.Read(24) != 0x564342)
            break;
        const u32 dimensions = bits.Read(16);
        const u32 entries = bits.Read(24);
        if (bits.Ended())
            break;
        setupCells += entries;
        linkBytes += u64(entries) * kBytesPerEntry;
        if (setupCells > SNDOggReader::kMaxSetupCells)
            break;
        if (bits.Read(1) == 0) {
            const bool sparse = bits.Read(1) != 0;
            for (u32 entry = 0; entry < entries && !bits.Ended(); ++entry)
                if (!sparse || bits.Read(1) != 0)
                    bits.Read(5);
        } else {
            u32 length = bits.Read(5) + 1;
            for (u32 entry = 0; entry < entries && !bits.Ended() && length <= 32; ++length) {
                const u32 run = bits.Read(BitsFor(entries - entry));
                if (run > entries - entry)
                    break;
                entry += run;
            }
        }
        const u32 lookup = bits.Read(4);
        if (lookup == 0)
            continue;
        if (lookup > 2)
            break;
        bits.Skip(64);
        const u32 valueBits = bits.Read(4) + 1;
        bits.Read(1);
        const u64 values = lookup == 1 ? LatticeValues(entries, dimensions) : u64(entries) * dimensions;
        const u64 unpacked = u64(entries) * dimensions;
        setupCells += unpacked;
        linkBytes += (unpacked + values) * kBytesPerValue;
        if (setupCells > SNDOggReader::kMaxSetupCells || !bits.Skip(values * valueBits))
            break;
    }
    cells += setupCells;
    char line[160];
    if (setupCells > SNDOggReader::kMaxSetupCells) {
        std::snprintf(line, sizeof line, "Ogg Vorbis image refused: a setup's codebooks hold more than %llu entries and values",
                      static_cast<unsigned long long>(SNDOggReader::kMaxSetupCells));
        return Refuse(line);
    }
    if (cells > SNDOggReader::kMaxCodebookCells) {
        std::snprintf(line, sizeof line, "Ogg Vorbis image refused: its codebooks hold more than %llu entries and values",
                      static_cast<unsigned long long>(SNDOggReader::kMaxCodebookCells));
        return Refuse(line);
    }
    return true;
}

// Pages are walked from the start; past bytes that are no page the next capture pattern is
// looked for. Each byte is looked at a bounded number of times, so trailing bytes cost one
// forward pass here instead of the decoder's backward search for the last page. While a
// judge waits for a stream's headers, a page whose checksum is wrong is no page.
bool WalkPages(const u8* image, u32 imageSize, ImageJudge* judge, u32& end)
{
    end = 0;
    if (image == nullptr)
        return true;
    u32 at = 0;
    while (imageSize - at >= kPageHeaderSize) {
        u32 page = PageSize(image + at, imageSize - at);
        if (page != 0 && judge != nullptr && judge->HasPendingHeads() &&
            PageChecksum(image + at, page) != ReadLE32(image + at + 22))
            page = 0;
        if (page != 0) {
            if (judge != nullptr && !judge->Page(image + at))
                return false;
            at += page;
            end = at;
            continue;
        }
        const void* next = memmem(image + at + 1, imageSize - at - 1, "OggS", 4);
        if (next == nullptr)
            break;
        at = static_cast<u32>(static_cast<const u8*>(next) - image);
    }
    return true;
}

} // namespace

namespace {

void LogBytesPastPages(const char* kind, const char* name)
{
    if (LogBudget::Game().Admit(LogBudget::LongQuoteLength(name) + 96))
        Log::WarningF(LogCategory::Sound, "%s '%.*s%s' refused: more than %u bytes past its last Ogg page", kind,
                      LogBudget::LongQuoteLength(name), name, LogBudget::LongQuoteCut(name),
                      SNDOggReader::kMaxBytesWithoutSamples);
}

} // namespace

bool SNDOggReader::IsOggImage(const u8* data, u32 size)
{
    return size >= 4 && std::memcmp(data, "OggS", 4) == 0;
}

bool SNDOggReader::PagesWatch::Allows(const u8* produced, u32 count)
{
    if (count <= pagesEnd)
        return true;
    pagesEnd += FindPagesEnd(produced + pagesEnd, count - pagesEnd);
    if (count - pagesEnd <= kMaxBytesWithoutSamples)
        return true;
    LogBytesPastPages(kind, name);
    return false;
}

bool SNDOggReader::HasBytesPastPages(const char* kind, const char* name, const u8* data, u32 size)
{
    if (!IsOggImage(data, size) || size - FindPagesEnd(data, size) <= kMaxBytesWithoutSamples)
        return false;
    LogBytesPastPages(kind, name);
    return true;
}

u32 SNDOggReader::FindPagesEnd(const u8* image, u32 imageSize)
{
    u32 end = 0;
    WalkPages(image, imageSize, nullptr, end);
    return end;
}

bool SNDOggReader::Judge(const u8* image, u32 imageSize, u32& pagesEnd, u64& decoderBytes)
{
    ImageJudge judge;
    decoderBytes = 0;
    if (!WalkPages(image, imageSize, &judge, pagesEnd))
        return false;
    decoderBytes = judge.DecoderBytes();
    return true;
}

void SNDOggReader::Clear()
{
    holdings.Give();
    walked = 0;
    walkBounded = false;
    walkCut = false;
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
    u32 pagesEnd = 0;
    u64 decoderBytes = 0;
    if (!Judge(image, imageSize, pagesEnd, decoderBytes))
        return false;
    // Taken before the decoder makes anything, so a refusal costs nothing more.
    if (decoderBytes != 0 && !holdings.Take(decoderBytes, "Ogg Vorbis decoder"))
        return false;
    auto* state = static_cast<OggVorbis_File*>(std::calloc(1, sizeof(OggVorbis_File)));
    if (state == nullptr) {
        Clear();
        return false;
    }
    data = image;
    size = pagesEnd;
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
    if (decoder == nullptr || walkCut)
        return -1;
    auto* out = static_cast<char*>(destination);
    u32 total = 0;
    int section = 0;
    walked = 0;
    walkBounded = true;
    bool failed = false;
    while (total < maximumBytes) {
        if (shouldStop != nullptr && shouldStop()) {
            failed = true;
            break;
        }
        const u32 wanted = maximumBytes - total;
        const long got = ov_read(Decoder(decoder), out + total, static_cast<int>(wanted > 0x7FFFFFFF ? 0x7FFFFFFF : wanted),
                                 &section);
        if (walkCut || got < 0) {
            failed = true;
            break;
        }
        if (got == 0)
            break;
        walked = 0;
        // The decoder never returns more than asked; a stream that lies about its length
        // must still not push the output past its end.
        total += static_cast<u32>(got) < wanted ? static_cast<u32>(got) : wanted;
    }
    walkBounded = false;
    if (walkCut) {
        char line[128];
        std::snprintf(line, sizeof line, "Ogg Vorbis stream refused: more than %u bytes without a sample",
                      kMaxBytesWithoutSamples);
        LogBudget::GameWarning(LogCategory::Sound, line);
    }
    return failed ? -1 : static_cast<i32>(total);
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
    u32 left = reader->size - reader->position;
    // Inside a Read the decoder may walk only so far without a sample: past that it is told
    // the stream ended, and the Read fails.
    if (reader->walkBounded) {
        const u32 allowed = kMaxBytesWithoutSamples - reader->walked;
        if (allowed == 0 && left > 0 && wanted > 0) {
            reader->walkCut = true;
            return 0;
        }
        left = left < allowed ? left : allowed;
    }
    const u32 n = wanted < left ? static_cast<u32>(wanted) : left;
    reader->walked += reader->walkBounded ? n : 0;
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
