#pragma once

#include "EngineCore/LowLevel/Core/Types.h"

namespace Corvane::EngineCore {

class Buffer;

// The encoding of form fields (application/x-www-form-urlencoded): letters, digits and "-_.*"
// as they are, a space as '+', every other byte as %XX in upper-case hexadecimal.
class FormEncoding {
public:
    // Appends the encoded bytes to out, in time linear in their number. False when out could
    // not take them all (what was appended stays).
    static bool Append(Buffer& out, const void* bytes, u32 length);
};

} // namespace Corvane::EngineCore
