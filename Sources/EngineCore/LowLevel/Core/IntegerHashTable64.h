#pragma once

#include "EngineCore/LowLevel/Core/SortedHashTable.h"

namespace Corvane::EngineCore {

// Sorted table with u64 keys in ascending unsigned order.
template <typename V, MemoryTag tag = MemoryCategory::None>
class IntegerHashTable64 : public SortedHashTable<u64, V, tag, NumericKeyOrder<u64>, 3, false> {};

} // namespace Corvane::EngineCore
