/*
 * Computes an MD5 digest and returns it as hexadecimal text. Compute takes one Context through
 * Init, an Update per piece and Final, in that order, then ToHex. The Context carries the running
 * state, the length in bits and the unfinished block between updates, so the way the input is
 * split does not affect the digest.
 */
#include "EngineCore/LowLevel/Core/MD5.h"

#include "EngineCore/LowLevel/Core/String.h"

#include <cstring>

namespace Corvane::EngineCore {

namespace {

// A single one bit followed by zeros. Final takes 1 to 64 bytes of it, so 64 are enough.
constexpr u8 kPadding[64] = {0x80};

// Per-step shift amounts, four per round.
constexpr u32 kShifts[4][4] = {{7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};

// The sine table: floor(abs(sin(i + 1)) × 2^32).
constexpr u32 kSines[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};

// count must be 1 to 31, as a shift by 32 is undefined; kShifts stays within 4 to 23.
inline u32 RotateLeft(u32 value, u32 count)
{
    return (value << count) | (value >> (32 - count));
}

} // namespace

String MD5::ComputeString(const String& text)
{
    return Compute(text.GetCharacterCount(), text.GetBuffer());
}

String MD5::Compute(u32 size, const void* data, bool (*stopCheck)())
{
    // Null with size 0 goes on and gives the digest of an empty message.
    if (data == nullptr && size > 0)
        return String();
    Context context;
    Init(context);
    const u8* bytes = static_cast<const u8*>(data);
    for (u32 done = 0; done < size;) {
        // Asked before the first piece too, so a digest can be given up before any byte is read.
        if (stopCheck != nullptr && stopCheck())
            return String();
        const u32 piece = size - done < kBytesPerStopCheck ? size - done : kBytesPerStopCheck;
        Update(context, bytes + done, piece);
        done += piece;
    }
    u8 digest[16];
    Final(context, digest);
    char hex[33];
    ToHex(digest, 16, hex);
    return String(hex);
}

void MD5::Init(Context& context)
{
    context.state[0] = 0x67452301;
    context.state[1] = 0xefcdab89;
    context.state[2] = 0x98badcfe;
    context.state[3] = 0x10325476;
    context.bitCount[0] = 0;
    context.bitCount[1] = 0;
}

void MD5::Update(Context& context, const u8* data, u32 size)
{
    if (data == nullptr || size == 0)
        return;
    u32 used = (context.bitCount[0] >> 3) & 0x3F;
    // The shift loses the top three bits of size, which size >> 29 adds to the high word below. A
    // sum smaller than the old low word means a carry.
    const u32 low = context.bitCount[0] + (size << 3);
    if (low < context.bitCount[0])
        ++context.bitCount[1];
    context.bitCount[0] = low;
    context.bitCount[1] += size >> 29;

    u32 consumed = 0;
    const u32 free = 64 - used;
    // With 10 bytes pending and 150 new ones, 54 complete the block, the next 64 are transformed
    // straight from data and the last 32 wait in block.
    if (size >= free) {
        std::memcpy(context.block + used, data, free);
        Transform(context.state, context.block);
        for (consumed = free; consumed + 63 < size; consumed += 64)
            Transform(context.state, data + consumed);
        used = 0;
    }
    std::memcpy(context.block + used, data + consumed, size - consumed);
}

void MD5::Final(Context& context, u8 digest[16])
{
    u8 length[8];
    // The length must be encoded before padding, because Update counts the padding bytes as well.
    Encode(length, context.bitCount, 8);
    const u32 used = (context.bitCount[0] >> 3) & 0x3F;
    // Leaves exactly 8 bytes of a block for the length: 3 used bytes take 53 of padding, 60 take
    // 60 and spill into a second block.
    const u32 padding = used < 56 ? 56 - used : 120 - used;
    Update(context, kPadding, padding);
    Update(context, length, 8);
    Encode(digest, context.state, 16);
    std::memset(&context, 0, sizeof context);
}

void MD5::Transform(u32 state[4], const u8 block[64])
{
    u32 words[16];
    // Building words from bytes, lowest first, makes the result independent of the host's byte
    // order and of the block's alignment.
    for (u32 i = 0; i < 16; ++i)
        words[i] = u32(block[i * 4]) | u32(block[i * 4 + 1]) << 8 | u32(block[i * 4 + 2]) << 16 |
                   u32(block[i * 4 + 3]) << 24;

    u32 a = state[0], b = state[1], c = state[2], d = state[3];
    for (u32 step = 0; step < 64; ++step) {
        const u32 round = step / 16;
        u32 mixed;
        u32 word;
        switch (round) {
        case 0:
            mixed = (b & c) | (~b & d);
            word = step;
            break;
        case 1:
            mixed = (b & d) | (c & ~d);
            // Each round uses all 16 words once in its own order; this one starts with words 1, 6
            // and 11.
            word = (5 * step + 1) % 16;
            break;
        case 2:
            mixed = b ^ c ^ d;
            word = (3 * step + 5) % 16;
            break;
        default:
            mixed = c ^ (b | ~d);
            word = (7 * step) % 16;
            break;
        }
        const u32 rotated = b + RotateLeft(a + mixed + words[word] + kSines[step], kShifts[round][step % 4]);
        a = d;
        d = c;
        c = b;
        b = rotated;
    }
    // Adding to the old state chains this block to those before it.
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
}

void MD5::Encode(u8* output, const u32* input, u32 size)
{
    for (u32 i = 0; i < size; ++i)
        output[i] = static_cast<u8>(input[i / 4] >> (8 * (i % 4)));
}

void MD5::ToHex(const u8* bytes, u32 count, char* text)
{
    static const char kDigits[] = "0123456789abcdef";
    // text needs count * 2 + 1 characters: 16 bytes fill all 33 of Compute's buffer.
    for (u32 i = 0; i < count; ++i) {
        text[i * 2] = kDigits[bytes[i] >> 4];
        text[i * 2 + 1] = kDigits[bytes[i] & 0xF];
    }
    text[count * 2] = '\0';
}

} // namespace Corvane::EngineCore
