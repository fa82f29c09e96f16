/*
 * Converts single code points to and from UTF-8 by moving six bits per continuation byte. Encode
 * picks the length from the value's size, Decode from the first byte's leading bits, so Decode
 * also takes 5- and 6-byte forms that Encode never writes.
 */
#include "EngineCore/LowLevel/Core/UTF8.h"

namespace Corvane::EngineCore {

u32 UTF8::Encode(u32 codePoint, char* out)
{
    if (codePoint < 0x80) {
        out[0] = static_cast<char>(codePoint);
        return 1;
    }
    if (codePoint < 0x800) {
        out[0] = static_cast<char>(0xC0 | (codePoint >> 6));
        out[1] = static_cast<char>(0x80 | (codePoint & 0x3F));
        return 2;
    }
    if (codePoint < 0x10000) {
        // For example 0x20AC gives 0xE2, 0x82, 0xAC.
        out[0] = static_cast<char>(0xE0 | (codePoint >> 12));
        out[1] = static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        out[2] = static_cast<char>(0x80 | (codePoint & 0x3F));
        return 3;
    }
    // The mask keeps the lead byte well formed by dropping bits above the 21 that fit.
    out[0] = static_cast<char>(0xF0 | ((codePoint >> 18) & 0x07));
    out[1] = static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F));
    out[2] = static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
    out[3] = static_cast<char>(0x80 | (codePoint & 0x3F));
    return 4;
}

u32 UTF8::Decode(const char* bytes, u32* codePoint)
{
    return Decode(bytes, kMaxDecodedSize, codePoint);
}

u32 UTF8::Decode(const char* bytes, u32 available, u32* codePoint)
{
    u32 value = 0;
    u32 length = 0;
    // A first byte of 0x80 to 0xBF, 0xFE or 0xFF matches no branch and leaves length 0.
    if (bytes != nullptr && available > 0) {
        const u8 first = static_cast<u8>(bytes[0]);
        if (first < 0x80) {
            value = first;
            length = 1;
        } else if ((first & 0xE0) == 0xC0) {
            value = first & 0x1F;
            length = 2;
        } else if ((first & 0xF0) == 0xE0) {
            value = first & 0x0F;
            length = 3;
        } else if ((first & 0xF8) == 0xF0) {
            value = first & 0x07;
            length = 4;
        } else if ((first & 0xFC) == 0xF8) {
            value = first & 0x03;
            length = 5;
        } else if ((first & 0xFE) == 0xFC) {
            value = first & 0x01;
            length = 6;
        }
    }
    for (u32 i = 1; i < length; ++i) {
        // A byte past the limit reads as 0, which fails the continuation test just as a
        // terminating NUL does.
        const u8 next = i < available ? static_cast<u8>(bytes[i]) : 0;
        if ((next & 0xC0) != 0x80) {
            length = 0;
            break;
        }
        // Six bytes carry at most 1 + 5 * 6 = 31 bits, so the shift never overflows.
        value = (value << 6) | (next & 0x3F);
    }
    if (codePoint != nullptr)
        *codePoint = length > 0 ? value : 0;
    return length;
}

} // namespace Corvane::EngineCore
