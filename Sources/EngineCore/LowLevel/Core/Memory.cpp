/*
 * Forwards requests to malloc and free and keeps running totals of live blocks, live bytes and
 * reported graphics bytes. The totals are relaxed atomics: each is exact by itself, but two read
 * together may not belong to the same moment.
 */
#include "EngineCore/LowLevel/Core/Memory.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <sys/mman.h>

namespace Corvane::EngineCore {

namespace {
// Every thread allocates: the counters are atomic and wrap modulo 2^32 like plain u32 values.
std::atomic<u32> blockCount{0};
// Five GiB of live blocks would read as one GiB; later releases still bring the count back
// correctly.
std::atomic<u32> byteCount{0};
std::atomic<u32> graphicByteCount{0};
std::atomic<Memory::FailureInjector> failureInjector{nullptr};
constexpr uintptr_t kHugePage = uintptr_t(2) << 20;
constexpr u32 kHugePageBlock = 4u << 20;
} // namespace

void* Memory::Alloc(u32 size, MemoryTag tag, const char* /*sourceFile*/, u32 /*line*/)
{
    FailureInjector injector = failureInjector.load(std::memory_order_relaxed);
    // Asked before malloc, so a refused request takes no memory and leaves the counters alone.
    if (injector != nullptr && injector(size, tag))
        return nullptr;
    void* block = std::malloc(size);
    if (block == nullptr)
        return nullptr;
    if (size >= kHugePageBlock) {
        // Only whole 2 MiB pages inside the block are advised, so start rounds up and end rounds
        // down. A 4 MiB block at address 5 MiB advises 6 to 8 MiB. The result is ignored because
        // the advice only affects speed.
        const uintptr_t start = (reinterpret_cast<uintptr_t>(block) + kHugePage - 1) & ~uintptr_t(kHugePage - 1);
        const uintptr_t end = (reinterpret_cast<uintptr_t>(block) + size) & ~uintptr_t(kHugePage - 1);
        if (end > start)
            madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
    }
    blockCount.fetch_add(1, std::memory_order_relaxed);
    byteCount.fetch_add(size, std::memory_order_relaxed);
    return block;
}

void Memory::Free(void* block, u32 size)
{
    // A null block was never counted: releasing it must not skew the statistics.
    if (block == nullptr)
        return;
    blockCount.fetch_sub(1, std::memory_order_relaxed);
    // The size must equal the one given to Alloc, or the byte total drifts for good.
    byteCount.fetch_sub(size, std::memory_order_relaxed);
    std::free(block);
}

u32 Memory::GetAllocationCount()
{
    return blockCount.load(std::memory_order_relaxed);
}

u32 Memory::GetTotalMemoryUsed()
{
    return byteCount.load(std::memory_order_relaxed);
}

void Memory::AddGraphicMemory(MemoryTag /*tag*/, u32 bytes)
{
    graphicByteCount.fetch_add(bytes, std::memory_order_relaxed);
}

void Memory::RemoveGraphicMemory(MemoryTag /*tag*/, u32 bytes)
{
    graphicByteCount.fetch_sub(bytes, std::memory_order_relaxed);
}

u32 Memory::GetGraphicMemoryUsed()
{
    return graphicByteCount.load(std::memory_order_relaxed);
}

void Memory::SetTagName(MemoryTag /*tag*/, const char* /*name*/) {}

void Memory::OnShutdown() {}

void Memory::OnUnlock(const void* /*data*/, u32 /*size*/) {}

void Memory::SetFailureInjector(FailureInjector injector)
{
    failureInjector.store(injector, std::memory_order_relaxed);
}

} // namespace Corvane::EngineCore
