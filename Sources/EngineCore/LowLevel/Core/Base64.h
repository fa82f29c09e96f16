#pragma once

#include "EngineCore/LowLevel/Core/Types.h"

namespace Corvane::EngineCore {

class String;

// Base64 (RFC 4648): standard alphabet, "=" padding, no line breaks.
class Base64 {
public:
    // "" for no bytes, or when the text would not fit in a String.
    static String Encode(u32 size, const void* data);
};

} // namespace Corvane::EngineCore
