/*
 * Encodes bytes into a small stack block and hands it to the output buffer whenever it might
 * overflow, then once more at the end.
 */
#include "EngineCore/LowLevel/Core/FormEncoding.h"

#include "EngineCore/LowLevel/Core/Buffer.h"

namespace Corvane::EngineCore {

bool FormEncoding::Append(Buffer& out, const void* bytes, u32 length)
{
    static const char kHex[] = "0123456789ABCDEF";
    const u8* in = static_cast<const u8*>(bytes);
    // Encoded a block at a time: one append per block, not per byte.
    char block[4096];
    u32 used = 0;
    for (u32 i = 0; i < length; ++i) {
        // One input byte can become three characters, so the block is flushed once fewer than
        // three places remain: 4093 used still fits, 4094 does not.
        if (used > sizeof block - 3) {
            if (!out.AddData(used, block))
                return false;
            used = 0;
        }
        const u8 c = in[i];
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                           c == '_' || c == '.' || c == '*';
        if (plain) {
            block[used++] = static_cast<char>(c);
        } else if (c == ' ') {
            block[used++] = '+';
        } else {
            block[used++] = '%';
            // High nibble first: byte 0xE9 gives 14 and 9, written %E9.
            block[used++] = kHex[c >> 4];
            block[used++] = kHex[c & 15];
        }
    }
    return out.AddData(used, block);
}

} // namespace Corvane::EngineCore
