#pragma once

#include "EngineCore/LowLevel/Core/Types.h"

namespace Corvane::EngineCore {

// Standard reflected CRC-32 (polynomial 0x04C11DB7, the value zlib's crc32 gives).
// A CRC can be computed piece by piece: pass the result so far as `previous`, 0 to start.
class Crc32 {
public:
    // Kernel start-up calls this first thing; a CRC asked for earlier builds the table itself.
    static void BuildTable();

    static u32 Compute(u32 length, const void* data, u32 previous);
    // The text's bytes without the terminator; a null text leaves `previous` unchanged.
    static u32 ComputeString(const char* text, u32 previous);
};

} // namespace Corvane::EngineCore
