#pragma once

#include "EngineCore/LowLevel/Core/Types.h"

namespace Corvane::EngineCore {

class String;

// MD5 message digest (RFC 1321), given as lowercase hexadecimal text.
class MD5 {
public:
    // Bytes digested between two asks of a stop check.
    static constexpr u32 kBytesPerStopCheck = 1u << 20;

    // 32 hexadecimal digits of the digest of the bytes. A stop check, when given, is asked every
    // kBytesPerStopCheck bytes; once it answers true the digest is given up and "" returned.
    static String Compute(u32 size, const void* data, bool (*stopCheck)() = nullptr);
    // 32 hexadecimal digits of the digest of the String's characters (terminator excluded).
    static String ComputeString(const String& text);

private:
    struct Context {
        u32 state[4];
        u32 bitCount[2]; // low word first
        u8 block[64];
    };

    static void Init(Context& context);
    static void Update(Context& context, const u8* data, u32 size);
    static void Final(Context& context, u8 digest[16]);
    static void Transform(u32 state[4], const u8 block[64]);
    static void Encode(u8* output, const u32* input, u32 size);
    static void ToHex(const u8* bytes, u32 count, char* text);
};

} // namespace Corvane::EngineCore
