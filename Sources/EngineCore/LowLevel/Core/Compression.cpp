#include "EngineCore/LowLevel/Core/Compression.h"

#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/LogBudget.h"
#include "EngineCore/LowLevel/Core/Memory.h"

#include <lzma/LzmaDec.h>
#include <zlib.h>

#include <cstring>

namespace Corvane::EngineCore {

namespace {

// The NRV2B bit buffer: a byte enters with a marker bit below it, and bits leave from the
// most significant down; the marker reaching the top means the next byte is needed.
struct NRV2BBits {
    const u8* source;
    u32 sourceSize;
    u32 position = 0;
    u32 buffer = 0;

    // False when a byte is needed and the input is exhausted.
    bool Next(u32& bit)
    {
        if (buffer & 0x7F) {
            buffer <<= 1;
        } else {
            if (position >= sourceSize)
                return false;
            buffer = source[position++] * 2u + 1u;
        }
        bit = (buffer >> 8) & 1;
        return true;
    }
};

constexpr u64 kOffsetCodeLimit = 0x1000003;
constexpr u32 kEndMarker = 0xFFFFFFFFu;
constexpr u32 kFarOffset = 0xD00;

// Copies count bytes from offset bytes back; the copy may overlap what it produces.
inline void CopyMatch(u8* destination, u32 position, u32 offset, u32 count, u32 room)
{
    u8* to = destination + position;
    const u8* from = to - offset;
    u8* const end = to + count;
    if (offset >= 8 && room - position - count >= 7) {
        // Whole words: each one reads bytes at least a word behind what it writes.
        do {
            std::memcpy(to, from, 8);
            to += 8;
            from += 8;
        } while (to < end);
        return;
    }
    do
        *to++ = *from++;
    while (to < end);
}

bool DecodeNRV2B(const u8* source, u32 sourceSize, u8* destination, u32 room, u32& produced)
{
    NRV2BBits in{source, sourceSize};
    u32 position = 0;
    u32 lastOffset = 1;
    u32 bit = 0;
    auto fail = [&] {
        produced = position;
        return false;
    };
    for (;;) {
        for (;;) {
            if (!in.Next(bit))
                return fail();
            if (bit == 0)
                break;
            if (in.position >= sourceSize || position >= room)
                return fail();
            destination[position++] = source[in.position++];
        }

        u64 offset = 1;
        do {
            if (!in.Next(bit))
                return fail();
            offset = offset * 2 + bit;
            if (in.position >= sourceSize || offset >= kOffsetCodeLimit)
                return fail();
            if (!in.Next(bit))
                return fail();
        } while (bit == 0);

        if (offset == 2) {
            offset = lastOffset;
        } else {
            if (in.position >= sourceSize)
                return fail();
            offset = (offset - 3) * 256 + source[in.position++];
            if (offset == kEndMarker) {
                produced = position;
                return in.position == sourceSize;
            }
            lastOffset = static_cast<u32>(++offset);
        }

        u32 high = 0;
        u32 low = 0;
        if (!in.Next(high) || !in.Next(low))
            return fail();
        u64 length = high * 2 + low;
        if (length == 0) {
            length = 1;
            do {
                if (!in.Next(bit))
                    return fail();
                length = length * 2 + bit;
                if (in.position >= sourceSize || length >= room)
                    return fail();
                if (!in.Next(bit))
                    return fail();
            } while (bit == 0);
            length += 2;
        }
        if (offset > kFarOffset)
            ++length;
        if (position + length + 1 > room || offset > position)
            return fail();
        CopyMatch(destination, position, static_cast<u32>(offset), static_cast<u32>(length + 1), room);
        position += static_cast<u32>(length + 1);
    }
}

// The LZMA decoder's probability tables come from the engine allocator; the block keeps its
// size in front because the decoder releases without one.
void* LzmaAlloc(void*, size_t size)
{
    if (size > 0xFFFFFFFFu - 8)
        return nullptr;
    u8* block = static_cast<u8*>(CORVANE_ALLOC(static_cast<u32>(size + 8), MemoryCategory::None));
    if (block == nullptr)
        return nullptr;
    const u32 stored = static_cast<u32>(size);
    std::memcpy(block, &stored, sizeof stored);
    return block + 8;
}

void LzmaFree(void*, void* address)
{
    if (address == nullptr)
        return;
    u8* block = static_cast<u8*>(address) - 8;
    u32 stored = 0;
    std::memcpy(&stored, block, sizeof stored);
    Memory::Free(block, stored + 8);
}

constexpr u32 kLzmaPropertiesSize = LZMA_PROPS_SIZE;

} // namespace

bool Compression::DecompressNRV2B(const u8* source, u32 sourceSize, u8* destination, u32* destinationSize)
{
    if (destinationSize == nullptr)
        return false;
    if (source == nullptr || (destination == nullptr && *destinationSize > 0)) {
        *destinationSize = 0;
        return false;
    }
    u32 produced = 0;
    const bool decoded = DecodeNRV2B(source, sourceSize, destination, *destinationSize, produced);
    *destinationSize = produced;
    return decoded;
}

bool Compression::DecompressZlib(const u8* source, u32 sourceSize, u8* destination, u32* destinationSize)
{
    if (destinationSize == nullptr || source == nullptr || destination == nullptr)
        return false;
    uLongf produced = *destinationSize;
    const int code = uncompress(destination, &produced, source, sourceSize);
    if (code != Z_OK) {
        // Streams come from a game's packs and downloads, which can fail in a loop: the line goes
        // through the game's log budget.
        if (LogBudget::Game().Admit(48))
            Log::WarningF(LogCategory::None, "ZLIB decompression code failed with code: %d", code);
        return false;
    }
    *destinationSize = static_cast<u32>(produced);
    return true;
}

bool Compression::CompressZlib(const u8* source, u32 sourceSize, u8* destination, u32* destinationSize,
                               bool (*shouldStop)())
{
    if (destinationSize == nullptr || source == nullptr || destination == nullptr)
        return false;
    if (shouldStop == nullptr) {
        uLongf produced = *destinationSize;
        if (compress2(destination, &produced, source, sourceSize, 9) != Z_OK)
            return false;
        *destinationSize = static_cast<u32>(produced);
        return true;
    }
    // The same stream fed a megabyte at a time: level 9 takes seconds over tens of megabytes of
    // varied text, and a quit asked for meanwhile ends it between two pieces.
    constexpr u32 kPiece = 1u << 20;
    z_stream stream{};
    if (deflateInit(&stream, 9) != Z_OK)
        return false;
    stream.next_out = destination;
    stream.avail_out = *destinationSize;
    u32 fed = 0;
    int result = Z_OK;
    while (result == Z_OK) {
        if (shouldStop()) {
            result = Z_STREAM_ERROR;
            break;
        }
        const u32 piece = sourceSize - fed < kPiece ? sourceSize - fed : kPiece;
        stream.next_in = const_cast<Bytef*>(source + fed);
        stream.avail_in = piece;
        fed += piece;
        const bool last = fed == sourceSize;
        result = deflate(&stream, last ? Z_FINISH : Z_NO_FLUSH);
        if (!last && result == Z_OK && stream.avail_in != 0)
            result = Z_BUF_ERROR; // the destination is full before the end
        if (last && result == Z_OK)
            result = Z_BUF_ERROR; // Z_FINISH without the stream's end: no room left
    }
    const uLong produced = stream.total_out;
    deflateEnd(&stream);
    if (result != Z_STREAM_END)
        return false;
    *destinationSize = static_cast<u32>(produced);
    return true;
}

bool Compression::DecompressLZMA(const u8* source, u32 sourceSize, u8* destination, u32* destinationSize)
{
    if (destinationSize == nullptr || source == nullptr || destination == nullptr)
        return false;
    if (sourceSize < kLzmaPropertiesSize)
        return false;
    ISzAlloc allocator = {LzmaAlloc, LzmaFree};
    SizeT produced = *destinationSize;
    SizeT streamSize = sourceSize - kLzmaPropertiesSize;
    ELzmaStatus status = LZMA_STATUS_NOT_SPECIFIED;
    const SRes result = LzmaDecode(destination, &produced, source + kLzmaPropertiesSize, &streamSize, source,
                                   kLzmaPropertiesSize, LZMA_FINISH_ANY, &status, &allocator);
    if (result != SZ_OK)
        return false;
    *destinationSize = static_cast<u32>(produced);
    return produced != 0;
}

bool Compression::DecompressLZMAExact(const u8* source, u32 sourceSize, u8* destination, u32 destinationSize)
{
    if (source == nullptr || sourceSize < kLzmaPropertiesSize || (destination == nullptr && destinationSize > 0))
        return false;
    u8 none = 0;
    ISzAlloc allocator = {LzmaAlloc, LzmaFree};
    SizeT produced = destinationSize;
    SizeT streamSize = sourceSize - kLzmaPropertiesSize;
    ELzmaStatus status = LZMA_STATUS_NOT_SPECIFIED;
    // Finishing at the end makes the decoder refuse a stream that goes on past the room.
    const SRes result = LzmaDecode(destination != nullptr ? destination : &none, &produced,
                                   source + kLzmaPropertiesSize, &streamSize, source, kLzmaPropertiesSize,
                                   LZMA_FINISH_END, &status, &allocator);
    const bool ended = status == LZMA_STATUS_FINISHED_WITH_MARK || status == LZMA_STATUS_MAYBE_FINISHED_WITHOUT_MARK;
    return result == SZ_OK && ended && produced == destinationSize &&
           streamSize == sourceSize - kLzmaPropertiesSize;
}

} // namespace Corvane::EngineCore
