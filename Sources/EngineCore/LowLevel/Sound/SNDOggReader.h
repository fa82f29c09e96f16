#pragma once

#include "EngineCore/LowLevel/Core/Maths/Scalar.h"
#include "EngineCore/LowLevel/Core/Types.h"

#include <cstddef>

namespace Corvane::EngineCore {

// An Ogg Vorbis reader over a file image in memory, decoding to 16-bit little-endian
// interleaved samples. The image is not owned and must outlive the reader. The decoder is
// linked into this class alone (its own names are hidden from the rest of the program), so
// only these members reach it.
class SNDOggReader {
public:
    SNDOggReader() = default;
    ~SNDOggReader() { Close(); }
    SNDOggReader(const SNDOggReader&) = delete;
    SNDOggReader& operator=(const SNDOggReader&) = delete;

    void Clear();
    bool Open(const u8* data, u32 size);
    void Close();
    bool IsOpen() const { return decoder != nullptr; }

    bool Rewind();
    // Bytes read (fewer than asked only at the end of the stream), -1 on a decode error or when
    // `shouldStop`, asked between packets, answers true.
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
};

} // namespace Corvane::EngineCore
