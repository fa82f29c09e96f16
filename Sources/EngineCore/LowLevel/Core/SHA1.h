#pragma once

#include "EngineCore/LowLevel/Core/Types.h"

namespace Corvane::EngineCore {

class String;

// SHA-1 (FIPS 180-1) and HMAC-SHA1 (RFC 2104), given as lowercase hexadecimal text;
// "" when the digest could not be computed.
class SHA1 {
public:
    static String Compute(u32 size, const void* data);
    static String ComputeString(const String& text);
    // The message is digested as a stream, so it may have any length.
    static String ComputeHMAC(const String& message, const String& key);

private:
    struct Context {
        u32 state[5];
        u32 lengthLow;  // message length in bits
        u32 lengthHigh;
        u8 block[64];
        u32 blockUsed;
        u8 computed;
        u8 corrupted;
    };

    static void Init(Context& context);
    static void Update(Context& context, const u8* data, u32 size);
    // False when the context is corrupted (data after the end, or a message over 2^64 - 1 bits).
    static bool Final(Context& context, u8 digest[20]);
    static void ProcessBlock(Context& context);
    static String ToHex(const u8 digest[20]);
};

} // namespace Corvane::EngineCore
