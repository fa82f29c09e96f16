#pragma once

#include "EngineCore/LowLevel/Core/Types.h"

namespace Corvane::EngineCore {

// UTF-8 coding of single code points, in the wide 1-to-6-byte form: no range or surrogate
// checks, and overlong forms are accepted.
class UTF8 {
public:
    static constexpr u32 kMaxEncodedSize = 4;
    static constexpr u32 kMaxDecodedSize = 6;

    // Writes 1 to 4 bytes to out (room for kMaxEncodedSize) and returns the count; the 4-byte
    // form is exact up to 0x1FFFFF.
    static u32 Encode(u32 codePoint, char* out);
    // Bytes read (1 to 6), or 0 with code point 0 for a malformed sequence. Reads at most the
    // sequence's own bytes and stops at the first byte that does not continue it, so text
    // ending in a NUL is never read past its end.
    static u32 Decode(const char* bytes, u32* codePoint);
    // The same, reading at most `available` bytes: a sequence cut short is malformed.
    static u32 Decode(const char* bytes, u32 available, u32* codePoint);
};

} // namespace Corvane::EngineCore
