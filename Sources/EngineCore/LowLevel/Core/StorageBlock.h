#pragma once

#include "EngineCore/LowLevel/Core/MemoryCategory.h"
#include "EngineCore/LowLevel/Core/Types.h"

namespace Corvane::EngineCore {

// The storage of containers, buffer data and large strings: one Memory::Alloc block with an
// 8-byte header whose second 32-bit word holds the element count the block was made for,
// followed by the elements. Callers hold the address of the first element.
class StorageBlock {
public:
    static constexpr u32 kHeaderSize = 8;

    // Largest element count whose block size (count × element size + header) fits in a u32.
    static constexpr u32 MaxCount(u32 elementSize)
    {
        return elementSize == 0 ? 0xFFFFFFFFu : (0xFFFFFFFFu - kHeaderSize) / elementSize;
    }

    // Address of the first element, or null when the size overflows or the heap is exhausted.
    static void* Allocate(u32 count, u32 elementSize, MemoryTag tag, const char* sourceFile, u32 line);
    // Releases a block by the count stored in its header; nothing for null.
    static void Release(void* items, u32 elementSize);
    static u32 GetCount(const void* items);
};

} // namespace Corvane::EngineCore
