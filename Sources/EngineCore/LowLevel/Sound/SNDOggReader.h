#pragma once

#include "EngineCore/LowLevel/Core/GameBudget.h"
#include "EngineCore/LowLevel/Core/Maths/Scalar.h"
#include "EngineCore/LowLevel/Core/Types.h"

#include <cstddef>

namespace Corvane::EngineCore {

// An Ogg Vorbis reader over a file image in memory, decoding to 16-bit little-endian
// interleaved samples. The image is not owned and must outlive the reader. The decoder is
// linked into this class alone (its own names are hidden from the rest of the program), so
// only these members reach it.
//
// An image is judged from its pages before the decoder opens it: past the bounds below (logical
// streams, codebook entries and values of a setup and of all, a setup's bytes) it is refused
// with one line; otherwise what the decoder is estimated to hold for it is charged to the game
// budget while it is open.
class SNDOggReader {
public:
    // A real file has one stream per chained link (two beside a movie's picture); a few dozen
    // links is already a long one.
    static constexpr u32 kMaxLogicalStreams = 256;
    // Entries of a setup's codebooks, plus the values of those with a lookup table. The
    // encoder's setups hold 12,000 to 73,000; the decoder spends about 30 ns and 10 bytes on
    // each, at the open and again when it starts decoding the link.
    static constexpr u64 kMaxSetupCells = u64(1) << 19;
    // The same over all links of an image: 57 links of the largest real setups, and about
    // 0.13 s of the decoder's time.
    static constexpr u64 kMaxCodebookCells = u64(1) << 22;
    // A setup packet's bytes (the decoder gathers it whole before it reads it): the encoder's
    // are below 64 KiB.
    static constexpr u32 kMaxSetupBytes = 1u << 20;
    // Bytes one Read lets the decoder walk without producing a sample: far past any real page
    // or header (embedded pictures in comments included), and a few tens of milliseconds of
    // the emptiest packets.
    static constexpr u32 kMaxBytesWithoutSamples = 4u << 20;

    SNDOggReader() = default;
    ~SNDOggReader() { Close(); }
    SNDOggReader(const SNDOggReader&) = delete;
    SNDOggReader& operator=(const SNDOggReader&) = delete;

    void Clear();
    bool Open(const u8* data, u32 size);
    void Close();
    bool IsOpen() const { return decoder != nullptr; }

    bool Rewind();
    // Bytes read (fewer than asked only at the end of the stream), -1 on a decode error, when
    // `shouldStop`, asked between packets, answers true, or when the decoder walked
    // kMaxBytesWithoutSamples without a sample (logged once; every later Read fails at once).
    i32 Read(void* destination, u32 maximumBytes, bool (*shouldStop)() = nullptr);

    u32 GetChannelCount() const { return channelCount; }
    u32 GetSampleRate() const { return sampleRate; }
    // -1 without stream information or when the stream cannot seek.
    i32 GetPCMByteLength() const;
    f32 GetDuration() const;
    f32 GetTime() const;
    u32 GetPCMBytePosition() const;
    bool SeekPCMBytes(u32 position);

    // The end of the last whole Ogg page of an image (0 when it holds none): bytes after it are
    // no part of the stream and never reach the decoder.
    static u32 FindPagesEnd(const u8* data, u32 size);
    // Whether an image begins with an Ogg page.
    static bool IsOggImage(const u8* data, u32 size);
    // A sound or music holding more than kMaxBytesWithoutSamples past its last whole page is
    // refused: the decoder would walk no more of them without a sample, so the rest is no audio.
    // PagesWatch judges an image as it is inflated (each step gives the whole image so far, and
    // the pages are walked on from where the last step ended, so that a padded entry is not
    // inflated whole); HasBytesPastPages judges an image read whole. Both log the refusal's one
    // line, naming the resource's kind ("Sound", "Music").
    struct PagesWatch {
        const char* kind;
        const char* name;
        u32 pagesEnd = 0;
        bool Allows(const u8* produced, u32 count);
    };
    static bool HasBytesPastPages(const char* kind, const char* name, const u8* data, u32 size);
    // Judges an image as Open does: false, with one line, when it is past the bounds above;
    // otherwise the end of its pages and the bytes the decoder is estimated to hold for it.
    static bool Judge(const u8* data, u32 size, u32& pagesEnd, u64& decoderBytes);
    // What the open decoder is charged to the game budget for.
    u64 GetDecoderBytes() const { return holdings.GetBytes(); }

    // The in-memory callbacks the decoder reads through.
    static std::size_t ReadCallback(void* destination, std::size_t size, std::size_t count, void* reader);
    static int SeekCallback(void* reader, i64 offset, int origin);
    static int CloseCallback(void* reader);
    static long TellCallback(void* reader);

private:
    bool IsSeekable() const;

    const u8* data = nullptr;
    u32 size = 0;
    u32 position = 0;
    void* decoder = nullptr;
    u32 channelCount = 0;
    u32 sampleRate = 0;
    GameBudgetShare holdings;
    // Bytes the read callback gave since the last samples, counted while a Read runs.
    u32 walked = 0;
    bool walkBounded = false;
    bool walkCut = false;
};

} // namespace Corvane::EngineCore
