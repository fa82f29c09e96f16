#pragma once

#include "EngineCore/LowLevel/Core/Types.h"

namespace Corvane::EngineCore {

// The one rule by which every container and buffer grows when an append does not fit: the new
// storage is twice the old (at least `minimum`, at least what is needed, at most `limit`).
// Appending n elements one at a time then copies fewer than 2n elements in all, and the
// storage is never more than twice what it holds once it is past `minimum`. Callers that ask
// for an exact size (a reservation, a copy) still get that size.
class Growth {
public:
    // The capacity to take when `needed` elements do not fit in `capacity`; 0 when `needed`
    // is above `limit` (the caller refuses the append and keeps what it holds).
    static constexpr u32 NextCapacity(u32 capacity, u64 needed, u32 limit, u32 minimum = 0)
    {
        if (needed > limit)
            return 0;
        u64 next = u64(capacity) * 2;
        if (next < minimum)
            next = minimum;
        if (next < needed)
            next = needed;
        return next > limit ? limit : static_cast<u32>(next);
    }
};

} // namespace Corvane::EngineCore
