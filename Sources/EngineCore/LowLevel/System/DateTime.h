#pragma once

#include "EngineCore/LowLevel/Core/Types.h"

#include <ctime>

namespace Corvane::EngineCore {

// A calendar time. The year is the full year from file times and the years since 1900 from
// System::GetLocalDateTime; month 0 to 11, day of week 0 (Sunday) to 6.
struct DateTime
{
    u16 year = 0;
    u16 month = 0;
    u16 dayOfWeek = 0;
    u16 day = 0;
    u16 hour = 0;
    u16 minute = 0;
    u16 second = 0;
    u16 millisecond = 0;

    // -1, 0 or 1 at the first differing field from the year down; the day of week is ignored.
    static i32 Compare(const DateTime& a, const DateTime& b);

    // The fields of a broken-down time; the year is tm_year plus yearBase (1900 for the full year).
    static DateTime FromTm(const std::tm& time, i32 yearBase);
};

} // namespace Corvane::EngineCore
