#pragma once

#include "EngineCore/LowLevel/Core/Types.h"

namespace Corvane::EngineCore {

class String;

// SHA-1 (FIPS 180-1) and HMAC-SHA1 (RFC 2104), given as lowercase hexadecimal text;
// "" when the digest could not be computed.
class SHA1 {
public:
    // Bytes digested between two asks of a stop check.
    static constexpr u32 kBytesPerStopCheck = 1u << 20;

    // A stop check, when given, is asked every kBytesPerStopCheck bytes; once it answers true
    // the digest is given up and "" returned.
    static String Compute(u32 size, const void* data, bool (*stopCheck)() = nullptr);
    static String ComputeString(const String& text);
    // The message is digested as a stream, so it may have any length.
    static String ComputeHMAC(const String& message, const String& key);
    static String ComputeHMAC(u32 messageSize, const void* message, u32 keySize, const void* key,
                              bool (*stopCheck)() = nullptr);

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
    // Update in pieces with the stop check asked before each; false once it answered true.
    static bool UpdateUnlessStopped(Context& context, const u8* data, u32 size, bool (*stopCheck)());
    // False when the context is corrupted (data after the end, or a message over 2^64 - 1 bits).
    static bool Final(Context& context, u8 digest[20]);
    // Digests the context's full block and empties it.
    static void ProcessBlock(Context& context);
    // Digests 64 bytes from block.
    static void ProcessBlock(Context& context, const u8* block);
    static String ToHex(const u8 digest[20]);
};

} // namespace Corvane::EngineCore
