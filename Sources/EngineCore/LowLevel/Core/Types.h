#pragma once

#include <cstdint>

namespace Corvane::EngineCore {

using u8 = std::uint8_t;
using u16 = std::uint16_t;
using u32 = std::uint32_t;
using u64 = std::uint64_t;
using i8 = std::int8_t;
using i16 = std::int16_t;
using i32 = std::int32_t;
using i64 = std::int64_t;

// The "none" value of stored indices and handles, and the "not found" of searches.
inline constexpr u32 kInvalidIndex = 0xFFFFFFFFu;

// Unsigned 128-bit key: ordered by the high half, then by the low half.
struct uint128 {
    u64 low = 0;
    u64 high = 0;

    friend bool operator==(const uint128& a, const uint128& b) { return a.low == b.low && a.high == b.high; }
    friend bool operator<(const uint128& a, const uint128& b)
    {
        return a.high != b.high ? a.high < b.high : a.low < b.low;
    }
};

} // namespace Corvane::EngineCore
