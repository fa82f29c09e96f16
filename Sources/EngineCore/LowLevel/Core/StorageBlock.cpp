/*
 * Keeps an array's element count in a small header in front of its elements: allocation writes the
 * count, and release reads it back to compute the size handed to the heap.
 */
#include "EngineCore/LowLevel/Core/StorageBlock.h"

#include "EngineCore/LowLevel/Core/Memory.h"

#include <cstring>

namespace Corvane::EngineCore {

namespace {
u8* HeaderOf(const void* items)
{
    return const_cast<u8*>(static_cast<const u8*>(items)) - StorageBlock::kHeaderSize;
}
} // namespace

void* StorageBlock::Allocate(u32 count, u32 elementSize, MemoryTag tag, const char* sourceFile, u32 line)
{
    // Tested before multiplying, as the u32 size could wrap: with 4-byte elements 1073741821 still
    // fits and one more gives exactly 2^32.
    if (count > MaxCount(elementSize))
        return nullptr;
    u8* header = static_cast<u8*>(Memory::Alloc(count * elementSize + kHeaderSize, tag, sourceFile, line));
    if (header == nullptr)
        return nullptr;
    const u32 words[2] = {0, count};
    std::memcpy(header, words, sizeof(words));
    return header + kHeaderSize;
}

void StorageBlock::Release(void* items, u32 elementSize)
{
    if (items == nullptr)
        return;
    // Only the count is stored, so elementSize must be the one the block was allocated with.
    Memory::Free(HeaderOf(items), GetCount(items) * elementSize + kHeaderSize);
}

u32 StorageBlock::GetCount(const void* items)
{
    u32 count = 0;
    std::memcpy(&count, HeaderOf(items) + 4, sizeof(count));
    return count;
}

} // namespace Corvane::EngineCore
