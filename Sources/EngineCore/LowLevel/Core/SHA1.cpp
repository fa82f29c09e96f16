/*
 * Computes SHA-1 digests and HMAC-SHA1 codes and returns them as 40 lower-case hex digits, or as
 * an empty String when the input is unusable or the stop check ends the work. A Context carries
 * the running state, the message length in bits and the bytes of a block not yet full. It must go
 * through Init, then any number of Updates, then Final, which pads the message and writes out the
 * digest. Errors inside Update are only marked in the context, and Final reports them.
 */
#include "EngineCore/LowLevel/Core/SHA1.h"

#include "EngineCore/LowLevel/Core/String.h"

#include <cstdio>
#include <cstring>

namespace Corvane::EngineCore {

namespace {

constexpr u32 kBlockSize = 64;
constexpr u32 kDigestSize = 20;

// The count must lie between 1 and 31, since shifting a 32-bit value by 32 is undefined; the
// callers use 1, 5 and 30.
inline u32 RotateLeft(u32 value, u32 count)
{
    return (value << count) | (value >> (32 - count));
}

} // namespace

String SHA1::Compute(u32 size, const void* data, bool (*stopCheck)())
{
    // Null data is accepted with size 0 and gives the digest of the empty message.
    if (data == nullptr && size > 0)
        return String();
    Context context;
    Init(context);
    if (!UpdateUnlessStopped(context, static_cast<const u8*>(data), size, stopCheck))
        return String();
    u8 digest[kDigestSize];
    if (!Final(context, digest))
        return String();
    return ToHex(digest);
}

String SHA1::ComputeString(const String& text)
{
    return Compute(text.GetCharacterCount(), text.GetBuffer());
}

String SHA1::ComputeHMAC(const String& message, const String& key)
{
    return ComputeHMAC(message.GetCharacterCount(), message.GetBuffer(), key.GetCharacterCount(), key.GetBuffer());
}

String SHA1::ComputeHMAC(u32 messageSize, const void* message, u32 keySize, const void* key, bool (*stopCheck)())
{
    if ((message == nullptr && messageSize > 0) || (key == nullptr && keySize > 0))
        return String();
    u8 paddedKey[kBlockSize] = {};
    const u8* keyBytes = static_cast<const u8*>(key);
    // A key longer than a block is replaced by its 20-byte digest, with the other 44 bytes left
    // zero. A key of exactly 64 bytes is used as it is.
    if (keySize > kBlockSize) {
        Context keyContext;
        Init(keyContext);
        if (!UpdateUnlessStopped(keyContext, keyBytes, keySize, stopCheck) || !Final(keyContext, paddedKey))
            return String();
    } else if (keySize > 0) {
        std::memcpy(paddedKey, keyBytes, keySize);
    }

    u8 pad[kBlockSize];
    for (u32 i = 0; i < kBlockSize; ++i)
        pad[i] = paddedKey[i] ^ 0x36;
    Context context;
    Init(context);
    // The pad fills one whole block, so it is digested at once and the message starts on a block
    // boundary.
    Update(context, pad, kBlockSize);
    u8 inner[kDigestSize];
    if (!UpdateUnlessStopped(context, static_cast<const u8*>(message), messageSize, stopCheck) ||
        !Final(context, inner))
        return String();

    for (u32 i = 0; i < kBlockSize; ++i)
        pad[i] = paddedKey[i] ^ 0x5C;
    // The context is reused for the outer hash, which takes the inner digest as 20 raw bytes and
    // not as hex text.
    Init(context);
    Update(context, pad, kBlockSize);
    Update(context, inner, kDigestSize);
    u8 digest[kDigestSize];
    if (!Final(context, digest))
        return String();
    return ToHex(digest);
}

void SHA1::Init(Context& context)
{
    context.state[0] = 0x67452301;
    context.state[1] = 0xEFCDAB89;
    context.state[2] = 0x98BADCFE;
    context.state[3] = 0x10325476;
    context.state[4] = 0xC3D2E1F0;
    context.lengthLow = 0;
    context.lengthHigh = 0;
    context.blockUsed = 0;
    context.computed = 0;
    context.corrupted = 0;
}

// Whole blocks are digested straight from the data; only the ends that do not fill a block pass
// through the context's block.
void SHA1::Update(Context& context, const u8* data, u32 size)
{
    if (data == nullptr || size == 0 || context.corrupted)
        return;
    // After Final the block holds padding, so more data cannot be appended; the context is marked
    // and later Finals fail.
    if (context.computed) {
        context.corrupted = 1;
        return;
    }
    const u64 before = u64(context.lengthHigh) << 32 | context.lengthLow;
    // Widened because the bit count soon outgrows 32 bits: 600,000,000 bytes are 4,800,000,000
    // bits, kept as high 1 and low 505,032,704.
    const u64 after = before + u64(size) * 8;
    if (after < before) {
        context.corrupted = 1; // a message over 2^64 - 1 bits
        return;
    }
    context.lengthLow = static_cast<u32>(after);
    context.lengthHigh = static_cast<u32>(after >> 32);
    u32 done = 0;
    if (context.blockUsed > 0) {
        // Tops up a partly filled block first. With 60 bytes waiting and 100 arriving, 4 complete
        // the block, 64 are digested straight from the data and 32 are kept.
        done = kBlockSize - context.blockUsed < size ? kBlockSize - context.blockUsed : size;
        std::memcpy(context.block + context.blockUsed, data, done);
        context.blockUsed += done;
        if (context.blockUsed < kBlockSize)
            return;
        ProcessBlock(context);
    }
    for (; size - done >= kBlockSize; done += kBlockSize)
        ProcessBlock(context, data + done);
    // The block is empty at this point and fewer than 64 bytes remain, so blockUsed stays below
    // kBlockSize between calls, which Final relies on.
    std::memcpy(context.block, data + done, size - done);
    context.blockUsed = size - done;
}

bool SHA1::UpdateUnlessStopped(Context& context, const u8* data, u32 size, bool (*stopCheck)())
{
    for (u32 done = 0; done < size;) {
        // Asked before each piece, the first included. A stop leaves the context partly fed, so
        // the callers drop it without calling Final.
        if (stopCheck != nullptr && stopCheck())
            return false;
        const u32 piece = size - done < kBytesPerStopCheck ? size - done : kBytesPerStopCheck;
        Update(context, data + done, piece);
        done += piece;
    }
    return true;
}

bool SHA1::Final(Context& context, u8 digest[20])
{
    if (context.corrupted)
        return false;
    if (!context.computed) {
        // There is room for this byte, as blockUsed is at most 63 here.
        context.block[context.blockUsed++] = 0x80;
        // The length needs the last 8 bytes of a block. A 55-byte tail becomes 56 with the marker
        // and still fits; a 56-byte tail becomes 57, so this block is zero-filled and digested and
        // the length goes into another.
        if (context.blockUsed > kBlockSize - 8) {
            std::memset(context.block + context.blockUsed, 0, kBlockSize - context.blockUsed);
            context.blockUsed = kBlockSize;
            ProcessBlock(context);
        }
        std::memset(context.block + context.blockUsed, 0, kBlockSize - 8 - context.blockUsed);
        // The length is stored with its highest byte first: a message of 3 bytes, 24 bits, ends in
        // seven zero bytes and 0x18.
        for (u32 i = 0; i < 4; ++i) {
            context.block[56 + i] = static_cast<u8>(context.lengthHigh >> (24 - 8 * i));
            context.block[60 + i] = static_cast<u8>(context.lengthLow >> (24 - 8 * i));
        }
        context.blockUsed = kBlockSize;
        ProcessBlock(context);
        // A repeated Final skips the padding and writes the same digest again.
        context.computed = 1;
    }
    // Each state word gives four bytes, highest first: byte 5 is bits 16 to 23 of state[1].
    for (u32 i = 0; i < kDigestSize; ++i)
        digest[i] = static_cast<u8>(context.state[i / 4] >> (24 - 8 * (i % 4)));
    return true;
}

void SHA1::ProcessBlock(Context& context)
{
    ProcessBlock(context, context.block);
    context.blockUsed = 0;
}

void SHA1::ProcessBlock(Context& context, const u8* block)
{
    u32 words[80];
    for (u32 t = 0; t < 16; ++t)
        words[t] = u32(block[t * 4]) << 24 | u32(block[t * 4 + 1]) << 16 | u32(block[t * 4 + 2]) << 8 |
                   u32(block[t * 4 + 3]);
    // Each further word depends on four earlier ones, so they must be made in ascending order.
    for (u32 t = 16; t < 80; ++t)
        words[t] = RotateLeft(words[t - 3] ^ words[t - 8] ^ words[t - 14] ^ words[t - 16], 1);

    u32 a = context.state[0], b = context.state[1], c = context.state[2], d = context.state[3],
        e = context.state[4];
    for (u32 t = 0; t < 80; ++t) {
        u32 mixed;
        u32 constant;
        if (t < 20) {
            // Takes each bit from c where b has a 1 and from d where it has a 0.
            mixed = (b & c) | (~b & d);
            constant = 0x5A827999;
        } else if (t < 40) {
            mixed = b ^ c ^ d;
            constant = 0x6ED9EBA1;
        } else if (t < 60) {
            // Each bit is the value that at least two of b, c and d share.
            mixed = (b & c) | (b & d) | (c & d);
            constant = 0x8F1BBCDC;
        } else {
            mixed = b ^ c ^ d;
            constant = 0xCA62C1D6;
        }
        // Uses the old values of all five variables, so it is computed before they shift along;
        // sums wrap modulo 2^32 as the algorithm requires.
        const u32 next = RotateLeft(a, 5) + mixed + e + words[t] + constant;
        e = d;
        d = c;
        c = RotateLeft(b, 30);
        b = a;
        a = next;
    }
    // The rounds ran on copies because their result is added to the state from before the block.
    context.state[0] += a;
    context.state[1] += b;
    context.state[2] += c;
    context.state[3] += d;
    context.state[4] += e;
}

String SHA1::ToHex(const u8 digest[20])
{
    char text[kDigestSize * 2 + 1];
    u32 words[5];
    for (u32 i = 0; i < 5; ++i)
        words[i] = u32(digest[i * 4]) << 24 | u32(digest[i * 4 + 1]) << 16 | u32(digest[i * 4 + 2]) << 8 |
                   u32(digest[i * 4 + 3]);
    // The width of 8 keeps leading zeros: a word 0x0000ABCD prints as "0000abcd", so the text is
    // always 40 characters and its terminator fills the buffer.
    std::snprintf(text, sizeof text, "%08x%08x%08x%08x%08x", words[0], words[1], words[2], words[3], words[4]);
    return String(text);
}

} // namespace Corvane::EngineCore
