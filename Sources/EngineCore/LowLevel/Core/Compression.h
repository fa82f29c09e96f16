#pragma once

#include "EngineCore/LowLevel/Core/Types.h"

namespace Corvane::EngineCore {

// The block codecs of packs, compressed file blocks and saved data, all with one calling shape:
// on entry *destinationSize is the room in the destination; on success it becomes the number
// of bytes produced. Corrupt or truncated input never reads or writes outside the given sizes.
class Compression {
public:
    // Asked while a long decode goes on: once the first `firstStop` bytes are out, then every
    // `step` bytes, with the bytes produced so far. False ends the decode, which then fails
    // (quietly: the watcher knows why). Step 0 asks at the first stop only.
    struct Watch {
        u32 firstStop = 0;
        u32 step = 0;
        bool (*goOn)(void* context, const u8* produced, u32 count) = nullptr;
        void* context = nullptr;
    };

    // NRV2B bit stream, 8-bit bit buffer. On failure *destinationSize is the count produced so far.
    static bool DecompressNRV2B(const u8* source, u32 sourceSize, u8* destination, u32* destinationSize,
                                const Watch* watch = nullptr);
    // zlib stream; a failure logs zlib's code and leaves *destinationSize unchanged.
    static bool DecompressZlib(const u8* source, u32 sourceSize, u8* destination, u32* destinationSize,
                               const Watch* watch = nullptr);
    // zlib stream at `level` (1 fastest to 9 smallest); size the destination as n + n / 1000 + 32
    // for n source bytes. `shouldStop` (a quit request), when given, is asked between megabytes of
    // the source and fails the compression when true.
    static bool CompressZlib(const u8* source, u32 sourceSize, u8* destination, u32* destinationSize,
                             bool (*shouldStop)() = nullptr, int level = 9);
    // Five LZMA properties bytes, then the LZMA stream. Producing nothing counts as a failure.
    static bool DecompressLZMA(const u8* source, u32 sourceSize, u8* destination, u32* destinationSize,
                               const Watch* watch = nullptr);
    // The same stream, held to its end: true only when it decodes to exactly *destinationSize
    // bytes (0 allowed, with a null destination) and ends cleanly there, all its bytes used.
    static bool DecompressLZMAExact(const u8* source, u32 sourceSize, u8* destination, u32 destinationSize,
                                    const Watch* watch = nullptr);
};

} // namespace Corvane::EngineCore
