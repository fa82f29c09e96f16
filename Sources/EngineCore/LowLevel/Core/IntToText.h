#pragma once

#include "EngineCore/LowLevel/Core/Types.h"

namespace Corvane::EngineCore {

// Writes the digits of value in base 2 to 16 ("0123456789abcdef", most significant first)
// and a terminator into buffer, which must hold 34 bytes; any other base writes "".
// A negative value is written with a leading '-'. Returns buffer.
char* IntToText(i32 value, char* buffer, u32 base);

} // namespace Corvane::EngineCore
