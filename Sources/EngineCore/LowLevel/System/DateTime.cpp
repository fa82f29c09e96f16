/*
 * Orders calendar times field by field and builds them from the C library's broken-down time.
 */
#include "EngineCore/LowLevel/System/DateTime.h"

namespace Corvane::EngineCore {

i32 DateTime::Compare(const DateTime& a, const DateTime& b)
{
    // Most significant field first, so the first difference decides. Both years must share one
    // base, or 2024 and 124 would differ for the same year.
    const u16 first[] = {a.year, a.month, a.day, a.hour, a.minute, a.second, a.millisecond};
    const u16 second[] = {b.year, b.month, b.day, b.hour, b.minute, b.second, b.millisecond};
    for (u32 i = 0; i < sizeof(first) / sizeof(first[0]); ++i)
    {
        if (first[i] != second[i])
        {
            return first[i] < second[i] ? -1 : 1;
        }
    }
    return 0;
}

DateTime DateTime::FromTm(const std::tm& time, i32 yearBase)
{
    DateTime result;
    // With tm_year 124, base 1900 gives 2024 and base 0 gives 124. Milliseconds stay 0, as std::tm
    // has none.
    result.year = static_cast<u16>(time.tm_year + yearBase);
    result.month = static_cast<u16>(time.tm_mon);
    result.dayOfWeek = static_cast<u16>(time.tm_wday);
    result.day = static_cast<u16>(time.tm_mday);
    result.hour = static_cast<u16>(time.tm_hour);
    result.minute = static_cast<u16>(time.tm_min);
    result.second = static_cast<u16>(time.tm_sec);
    return result;
}

} // namespace Corvane::EngineCore
