#pragma once

#include "EngineCore/LowLevel/Core/Types.h"

namespace Corvane::EngineCore {

class String;

// Base64 (RFC 4648): standard alphabet, "=" padding, no line breaks.
class Base64 {
public:
    // Bytes encoded between two asks of a stop check (whole groups of three).
    static constexpr u32 kBytesPerStopCheck = 3u * 349525u;

    // "" for no bytes, or when the text would not fit in a String. A stop check, when given, is
    // asked every kBytesPerStopCheck bytes; once it answers true the encoding is given up and ""
    // returned.
    static String Encode(u32 size, const void* data, bool (*stopCheck)() = nullptr);
};

} // namespace Corvane::EngineCore
