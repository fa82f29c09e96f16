/*
 * Produces digits from the lowest up by repeated division, then copies them out in reverse.
 */
#include "EngineCore/LowLevel/Core/IntToText.h"

namespace Corvane::EngineCore {

char* IntToText(i32 value, char* buffer, u32 base)
{
    if (base < 2 || base > 16) {
        buffer[0] = '\0';
        return buffer;
    }
    static const char kDigits[] = "0123456789abcdef";
    char digits[32];
    u32 count = 0;
    // Negating as unsigned keeps the lowest i32 valid: its magnitude, 2147483648, does not fit in
    // i32.
    u32 magnitude = value < 0 ? 0u - static_cast<u32>(value) : static_cast<u32>(value);
    // Runs at least once, so zero gives "0".
    do {
        digits[count++] = kDigits[magnitude % base];
        magnitude /= base;
    } while (magnitude > 0);

    char* out = buffer;
    if (value < 0)
        *out++ = '-';
    while (count > 0)
        *out++ = digits[--count];
    *out = '\0';
    return buffer;
}

} // namespace Corvane::EngineCore
