/*
 * Parses and builds frame headers over plain byte ranges, keeping no state between calls.
 * ReadFrames calls FindNext in a loop, passing the end of one frame as the next start, and uses
 * the result to decide how many received bytes are consumed. The append functions write the same
 * layout at the end of a Buffer.
 */
#include "ClientCore/Network/KWBIN/KWBINFrame.h"

#include "EngineCore/LowLevel/Core/Buffer.h"

#include <algorithm>
#include <cstring>

namespace Corvane::ClientCore {

using EngineCore::Buffer;
using EngineCore::u32;
using EngineCore::u64;
using EngineCore::u8;

// Both magics are "SM", then 'S' or 'N', then '3'.
bool KWBINFrameHeader::IsMagicAt(const u8* data, u32 size, u32 position)
{
    // Tested first because the unsigned subtraction would wrap for a position past size.
    if (position > size || size - position < kMagicSize)
        return false;
    const u8* p = data + position;
    return p[0] == 'S' && p[1] == 'M' && (p[2] == 'S' || p[2] == 'N') && p[3] == '3';
}

KWBINFrameHeader::Find KWBINFrameHeader::FindNext(const u8* data, u32 size, u32 from, u32 maxPayload,
                                                  KWBINFrameHeader& out, u32* garbageEnd)
{
    // A frame usually starts where the previous one ended: look there before searching.
    u32 position = from;
    if (!IsMagicAt(data, size, position)) {
        position = size;
        for (u32 at = from; at + kMagicSize <= size;) {
            // Searches only positions where a whole magic fits: with size 10 and at 0, the 7
            // positions 0 to 6.
            const void* s = std::memchr(data + at, 'S', size - kMagicSize + 1 - at);
            if (s == nullptr)
                break;
            at = static_cast<u32>(static_cast<const u8*>(s) - data);
            if (IsMagicAt(data, size, at)) {
                position = at;
                break;
            }
            ++at;
        }
        if (position == size) {
            // The last three bytes may begin a magic that the next read completes, so they are
            // kept: size 10 from 0 gives 7.
            if (garbageEnd != nullptr)
                *garbageEnd = size - from >= kMagicSize ? size - (kMagicSize - 1) : from;
            return Find::kNone;
        }
    }
    // Set before the size checks, since ReadFrames consumes up to start on kIncomplete.
    out.start = position;
    if (size - position < kSize)
        return Find::kIncomplete;
    const u8* header = data + position;
    out.kind = header[4];
    out.length = ReadU32(header + 5);
    out.user = ReadU32(header + 9);
    out.target = ReadU32(header + 13);
    // Checked before the payload has arrived, so an oversized frame is never waited for.
    if (out.length > maxPayload)
        return Find::kTooLarge;
    if (size - position - kSize < out.length)
        return Find::kIncomplete;
    return Find::kFrame;
}

void KWBINFrameHeader::AppendU32(Buffer& out, u32 value)
{
    u8 bytes[4];
    WriteU32(bytes, value);
    out.AddData(4, bytes);
}

void KWBINFrameHeader::AppendU8(Buffer& out, u8 value)
{
    out.AddData(1, &value);
}

void KWBINFrameHeader::Append(Buffer& out, const char* magic, u8 kind, u32 length, u32 user, u32 target)
{
    u8 header[kSize];
    std::memcpy(header, magic, kMagicSize);
    header[4] = kind;
    WriteU32(header + 5, length);
    WriteU32(header + 9, user);
    // QueueOutgoing overwrites the target in place at this offset.
    WriteU32(header + 13, target);
    out.AddData(kSize, header);
}

bool KWBINFrameHeader::AppendGrowing(EngineCore::Buffer& out, u32 size, const void* data)
{
    // Buffer appends grow by the growth rule: a burst of small frames copies its buffer a
    // logarithmic number of times.
    return out.AddData(size, data);
}

} // namespace Corvane::ClientCore
