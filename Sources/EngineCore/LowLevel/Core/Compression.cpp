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

// Where a watched decode asks its watcher next, and whether the watcher ended it.
class Stops {
public:
    explicit Stops(const Compression::Watch* given)
        : watch(given != nullptr && given->goOn != nullptr ? given : nullptr),
          next(watch != nullptr ? watch->firstStop : kNever)
    {
    }
    // The bytes a decoder may produce before it asks again, within its room.
    u32 Limit(u32 room) const { return next < room ? static_cast<u32>(next) : room; }
    u64 Next() const { return next; }
    // Asks the watcher once count has reached the next stop; false when it ends the decode.
    bool GoOn(const u8* produced, u32 count)
    {
        if (count < next)
            return true;
        next = watch->step == 0 ? kNever : u64(count) + watch->step;
        if (watch->goOn(watch->context, produced, count))
            return true;
        ended = true;
        return false;
    }
    bool Ended() const { return ended; }

private:
    static constexpr u64 kNever = ~0ull;
    const Compression::Watch* watch;
    u64 next;
    bool ended = false;
};

bool DecodeNRV2B(const u8* source, u32 sourceSize, u8* destination, u32 room, u32& produced, Stops& stops)
{
    NRV2BBits in{source, sourceSize};
    u32 position = 0;
    u32 lastOffset = 1;
    u32 bit = 0;
    auto fail = [&] {
        produced = position;
        return false;
    };
    // The decode runs against one bound, the room or the watcher's next stop, whichever comes
    // first, so that a decode nobody watches checks what it checked before there were watchers.
    // Past the bound it asks the watcher, or fails for want of room. The bound is kept here: every
    // byte written may alias what a reference reaches, so the watcher's own copy would be read
    // again after each one.
    u32 bound = stops.Limit(room);
    auto pastBound = [&]() __attribute__((noinline, cold)) {
        if (position >= room)
            return false;
        const bool more = stops.GoOn(destination, position);
        bound = stops.Limit(room);
        return more;
    };
    for (;;) {
        for (;;) {
            if (!in.Next(bit))
                return fail();
            if (bit == 0)
                break;
            if (in.position >= sourceSize)
                return fail();
            if (position >= bound && !pastBound())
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
                // A stop reached by the last bytes is asked about as any other.
                if (!stops.GoOn(destination, position))
                    return fail();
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
        if (position + length + 1 <= bound) {
            CopyMatch(destination, position, static_cast<u32>(offset), static_cast<u32>(length + 1), room);
            position += static_cast<u32>(length + 1);
            continue;
        }
        // A long match is copied a stretch at a time, so that the watcher is asked within it.
        for (u32 left = static_cast<u32>(length + 1); left > 0;) {
            if (position >= bound && !pastBound())
                return fail();
            const u32 piece = left < bound - position ? left : bound - position;
            CopyMatch(destination, position, static_cast<u32>(offset), piece, room);
            position += piece;
            left -= piece;
        }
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

// LzmaDecode over the whole room, run a stretch at a time between the watcher's stops; the
// decoder goes on from where it stopped, so the bytes are those of one call.
struct LzmaRun {
    SRes result = SZ_ERROR_DATA;
    ELzmaStatus status = LZMA_STATUS_NOT_SPECIFIED;
    SizeT produced = 0;
    SizeT consumed = 0;
};

LzmaRun DecodeLZMA(const u8* source, u32 sourceSize, u8* destination, u32 room, ELzmaFinishMode finishMode,
                   Stops& stops)
{
    LzmaRun run;
    const u8* stream = source + kLzmaPropertiesSize;
    const SizeT streamSize = sourceSize - kLzmaPropertiesSize;
    if (streamSize < 5) {
        run.result = SZ_ERROR_INPUT_EOF;
        return run;
    }
    ISzAlloc allocator = {LzmaAlloc, LzmaFree};
    CLzmaDec state;
    LzmaDec_Construct(&state);
    run.result = LzmaDec_AllocateProbs(&state, source, kLzmaPropertiesSize, &allocator);
    if (run.result != SZ_OK)
        return run;
    state.dic = destination;
    state.dicBufSize = room;
    LzmaDec_Init(&state);
    for (;;) {
        const u32 limit = stops.Limit(room);
        SizeT taken = streamSize - run.consumed;
        run.result = LzmaDec_DecodeToDic(&state, limit, stream + run.consumed, &taken,
                                         limit == room ? finishMode : LZMA_FINISH_ANY, &run.status);
        run.consumed += taken;
        if (run.result != SZ_OK || limit == room || state.dicPos < limit)
            break;
        if (!stops.GoOn(destination, static_cast<u32>(state.dicPos))) {
            run.result = SZ_ERROR_DATA;
            break;
        }
    }
    run.produced = state.dicPos;
    if (run.result == SZ_OK && run.status == LZMA_STATUS_NEEDS_MORE_INPUT)
        run.result = SZ_ERROR_INPUT_EOF;
    LzmaDec_FreeProbs(&state, &allocator);
    return run;
}

// uncompress(), run a stretch of output at a time between the watcher's stops; its codes as
// uncompress gives them.
int InflateWatched(const u8* source, u32 sourceSize, u8* destination, u32 room, u32& produced, Stops& stops)
{
    z_stream stream{};
    stream.next_in = const_cast<u8*>(source);
    stream.avail_in = sourceSize;
    int code = inflateInit(&stream);
    if (code != Z_OK)
        return code;
    for (;;) {
        const u32 limit = stops.Limit(room);
        stream.next_out = destination + stream.total_out;
        stream.avail_out = limit - static_cast<u32>(stream.total_out);
        code = inflate(&stream, Z_NO_FLUSH);
        if (code != Z_OK && code != Z_BUF_ERROR)
            break;
        // No progress: the input ended, or the room is full with the stream going on.
        if (code == Z_BUF_ERROR && (stream.avail_out != 0 || stream.total_out == room))
            break;
        if (stream.avail_out == 0 && stream.total_out < room &&
            !stops.GoOn(destination, static_cast<u32>(stream.total_out)))
            break;
    }
    produced = static_cast<u32>(stream.total_out);
    inflateEnd(&stream);
    if (stops.Ended())
        return Z_DATA_ERROR;
    if (code == Z_STREAM_END)
        return Z_OK;
    if (code == Z_NEED_DICT || (code == Z_BUF_ERROR && produced < room))
        return Z_DATA_ERROR;
    return code;
}

} // namespace

bool Compression::DecompressNRV2B(const u8* source, u32 sourceSize, u8* destination, u32* destinationSize,
                                  const Watch* watch)
{
    if (destinationSize == nullptr)
        return false;
    if (source == nullptr || (destination == nullptr && *destinationSize > 0)) {
        *destinationSize = 0;
        return false;
    }
    u32 produced = 0;
    Stops stops(watch);
    const bool decoded = DecodeNRV2B(source, sourceSize, destination, *destinationSize, produced, stops);
    *destinationSize = produced;
    return decoded;
}

bool Compression::DecompressZlib(const u8* source, u32 sourceSize, u8* destination, u32* destinationSize,
                                 const Watch* watch)
{
    if (destinationSize == nullptr || source == nullptr || destination == nullptr)
        return false;
    u32 produced = 0;
    Stops stops(watch);
    int code = Z_OK;
    if (*destinationSize == 0) {
        // No room: uncompress's own handling of an empty destination.
        uLongf none = 0;
        code = uncompress(destination, &none, source, sourceSize);
    } else {
        code = InflateWatched(source, sourceSize, destination, *destinationSize, produced, stops);
    }
    if (code != Z_OK) {
        // Streams come from a game's packs and downloads, which can fail in a loop: the line goes
        // through the game's log budget. A decode its watcher ended is no fault of the stream.
        if (!stops.Ended() && LogBudget::Game().Admit(48))
            Log::WarningF(LogCategory::None, "ZLIB decompression code failed with code: %d", code);
        return false;
    }
    *destinationSize = produced;
    return true;
}

bool Compression::CompressZlib(const u8* source, u32 sourceSize, u8* destination, u32* destinationSize,
                               bool (*shouldStop)(), int level)
{
    if (destinationSize == nullptr || source == nullptr || destination == nullptr)
        return false;
    if (shouldStop == nullptr) {
        uLongf produced = *destinationSize;
        if (compress2(destination, &produced, source, sourceSize, level) != Z_OK)
            return false;
        *destinationSize = static_cast<u32>(produced);
        return true;
    }
    // The same stream fed a megabyte at a time: level 9 takes seconds over tens of megabytes of
    // varied text, and a quit asked for meanwhile ends it between two pieces.
    constexpr u32 kPiece = 1u << 20;
    z_stream stream{};
    if (deflateInit(&stream, level) != Z_OK)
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

bool Compression::DecompressLZMA(const u8* source, u32 sourceSize, u8* destination, u32* destinationSize,
                                 const Watch* watch)
{
    if (destinationSize == nullptr || source == nullptr || destination == nullptr)
        return false;
    if (sourceSize < kLzmaPropertiesSize)
        return false;
    Stops stops(watch);
    const LzmaRun run = DecodeLZMA(source, sourceSize, destination, *destinationSize, LZMA_FINISH_ANY, stops);
    if (run.result != SZ_OK)
        return false;
    *destinationSize = static_cast<u32>(run.produced);
    return run.produced != 0;
}

bool Compression::DecompressLZMAExact(const u8* source, u32 sourceSize, u8* destination, u32 destinationSize,
                                      const Watch* watch)
{
    if (source == nullptr || sourceSize < kLzmaPropertiesSize || (destination == nullptr && destinationSize > 0))
        return false;
    u8 none = 0;
    Stops stops(watch);
    // Finishing at the end makes the decoder refuse a stream that goes on past the room.
    const LzmaRun run = DecodeLZMA(source, sourceSize, destination != nullptr ? destination : &none, destinationSize,
                                   LZMA_FINISH_END, stops);
    const bool ended =
        run.status == LZMA_STATUS_FINISHED_WITH_MARK || run.status == LZMA_STATUS_MAYBE_FINISHED_WITHOUT_MARK;
    return run.result == SZ_OK && ended && run.produced == destinationSize &&
           run.consumed == sourceSize - kLzmaPropertiesSize;
}

} // namespace Corvane::EngineCore
