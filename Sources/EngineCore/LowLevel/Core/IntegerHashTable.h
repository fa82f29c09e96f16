#pragma once

#include "EngineCore/LowLevel/Core/SortedHashTable.h"

namespace Corvane::EngineCore {

// Sorted table with u32 keys in ascending unsigned order.
template <typename V, MemoryTag tag = MemoryCategory::None>
class IntegerHashTable : public SortedHashTable<u32, V, tag, NumericKeyOrder<u32>, 3, false> {};

} // namespace Corvane::EngineCore
