#pragma once

#include "EngineCore/LowLevel/Core/SortedHashTable.h"

namespace Corvane::EngineCore {

// Sorted table with uint128 keys, ordered by high half then low half.
template <typename V, MemoryTag tag = MemoryCategory::None>
class IntegerHashTable128 : public SortedHashTable<uint128, V, tag, NumericKeyOrder<uint128>, 3, false> {};

} // namespace Corvane::EngineCore
