#pragma once

#include "EngineCore/LowLevel/Core/Array.h"

namespace Corvane::EngineCore {

// Appends n elements to a scratch array in one allocation: growing element by element moves
// large arrays again and again. False when the room cannot be had.
template <typename T, MemoryTag C>
bool AddScratch(Array<T, C>& array, u32 n, bool construct)
{
    const u32 room = array.GetCapacity() - array.GetCount();
    if (n > room && !array.Grow(n - room))
        return false;
    return array.AddEmpty(n, construct) != kInvalidIndex;
}

} // namespace Corvane::EngineCore
