#include "EngineCore/LowLevel/Core/StringManager.h"

#include "EngineCore/LowLevel/Core/StorageBlock.h"

#include <algorithm>
#include <functional>
#include <iterator>
#include <new>
#include <utility>
#include <vector>

namespace Corvane::EngineCore {

namespace {
constexpr u32 kNodes16 = 8192;
constexpr u32 kNodes32 = 8192;
constexpr u32 kNodes64 = 4096;
constexpr u32 kNodes128 = 2048;
constexpr u32 kNodes256 = 1024;

// Built by a static initialiser so that the owner is the main thread, which runs them; never
// destroyed, so that Strings in static storage may release their blocks at any point of exit.
[[maybe_unused]] StringManager& startUpInstance = StringManager::GetInstance();
} // namespace

StringManager::StringManager() : ownerThread(std::this_thread::get_id()) {}

StringManager::~StringManager() = default;

StringManager& StringManager::GetInstance()
{
    alignas(StringManager) static unsigned char storage[sizeof(StringManager)];
    static StringManager* instance = new (storage) StringManager();
    return *instance;
}

char* StringManager::Alloc(u32 length)
{
    if (IsOwnerThread() && length <= kLargestPooledLength) {
        if (deferredCount.load(std::memory_order_acquire) != 0)
            ReturnDeferredBlocks();
        if (char* block = AllocPooled(length))
            return block;
    }
    return length == 0 ? nullptr : AllocHeap(length);
}

void StringManager::Free(u32 length, char*& block)
{
    if (length == 0 || block == nullptr)
        return;
    if (length <= kLargestPooledLength) {
        if (IsOwnerThread()) {
            if (deferredCount.load(std::memory_order_acquire) != 0)
                ReturnDeferredBlocks();
            if (FreePooled(length, block)) {
                block = nullptr;
                return;
            }
        } else if (IsPooledAddress(block)) {
            // The pools belong to the owner thread: hand the block back to it.
            DeferFree(length, block);
            block = nullptr;
            return;
        }
    }
    FreeHeap(block);
    block = nullptr;
}

void StringManager::OnShutdown() {}

u32 StringManager::GetHeldBytes(u32 length)
{
    if (length <= 16)
        return sizeof(Pool<MemoryBlock16, MemoryCategory::Strings>::Node);
    if (length <= 32)
        return sizeof(Pool<MemoryBlock32, MemoryCategory::Strings>::Node);
    if (length <= 64)
        return sizeof(Pool<MemoryBlock64, MemoryCategory::Strings>::Node);
    if (length <= 128)
        return sizeof(Pool<MemoryBlock128, MemoryCategory::Strings>::Node);
    if (length <= 256)
        return sizeof(Pool<MemoryBlock256, MemoryCategory::Strings>::Node);
    constexpr u64 kHeapWord = sizeof(size_t);
    const u64 block = (u64(length) + StorageBlock::kHeaderSize + kHeapWord + 15) & ~u64(15);
    return static_cast<u32>(std::min<u64>(block, 0xFFFFFFF0u));
}

u32 StringManager::GetPoolCount(u32 length) const
{
    if (length <= 16)
        return pools16.GetCount();
    if (length <= 32)
        return pools32.GetCount();
    if (length <= 64)
        return pools64.GetCount();
    if (length <= 128)
        return pools128.GetCount();
    if (length <= 256)
        return pools256.GetCount();
    return 0;
}

template <typename Block>
char* StringManager::AllocFromPools(PoolArray<Block>& pools, PoolIndex& index, u32 nodeCount)
{
    // Nearly every text fits the first pool with room: that pool is asked inline, and only a full
    // one pays for the walk onwards or a new pool.
    const u32 first = index.firstWithRoom;
    if (first < pools.GetCount() && pools[first].HasFreeNode()) [[likely]]
        return reinterpret_cast<char*>(pools[first].Allocate());
    return AllocFromLaterPools(pools, index, nodeCount);
}

template <typename Block>
char* StringManager::AllocFromLaterPools(PoolArray<Block>& pools, PoolIndex& index, u32 nodeCount)
{
    for (u32 i = index.firstWithRoom; i < pools.GetCount(); ++i) {
        if (pools[i].HasFreeNode()) {
            index.firstWithRoom = i;
            return reinterpret_cast<char*>(pools[i].Allocate());
        }
    }
    // Room in the index first: a pool whose blocks the index cannot find could not take them back.
    try {
        index.byAddress.reserve(index.byAddress.size() + 1);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    u32 at = pools.AddEmpty(1, false);
    if (at == kInvalidIndex)
        return nullptr;
    auto* pool = new (&pools[at]) Pool<Block, MemoryCategory::Strings>(nodeCount);
    if (pool->GetNodeCount() == 0 || !RegisterRange(pool->GetStorageBegin(), pool->GetStorageEnd())) {
        pools.RemoveAt(at, 1);
        return nullptr;
    }
    const auto entry = std::make_pair(static_cast<const char*>(pool->GetStorageBegin()), at);
    index.byAddress.insert(std::upper_bound(index.byAddress.begin(), index.byAddress.end(), entry), entry);
    index.firstWithRoom = at;
    return reinterpret_cast<char*>(pool->Allocate());
}

// Other threads must recognise the pool's blocks before any of them is handed out.
bool StringManager::RegisterRange(const void* first, const void* end)
{
    std::lock_guard<std::mutex> lock(mutex);
    PoolRange range{static_cast<const char*>(first), static_cast<const char*>(end)};
    return poolRanges.Add(range) != kInvalidIndex;
}

template <typename Block>
bool StringManager::FreeToPools(PoolArray<Block>& pools, PoolIndex& index, char* block)
{
    auto* payload = reinterpret_cast<Block*>(block);
    // Frees come in runs from one pool: the pool the last one went to is asked first.
    u32 at = index.lastFreedTo;
    if (at >= pools.GetCount() || !pools[at].Contains(payload)) [[unlikely]] {
        at = FindPoolAt(index, block);
        if (at == kInvalidIndex)
            return false;
        index.lastFreedTo = at;
    }
    // Free itself refuses an empty pool and any address that is not one of its payloads.
    if (!pools[at].Free(payload))
        return false;
    if (at < index.firstWithRoom)
        index.firstWithRoom = at;
    return true;
}

u32 StringManager::FindPoolAt(const PoolIndex& index, const char* block)
{
    // The last pool whose node block starts at or below the block.
    auto after = std::upper_bound(index.byAddress.begin(), index.byAddress.end(), block,
                                  [](const char* address, const std::pair<const char*, u32>& entry) {
                                      return std::less<const char*>()(address, entry.first);
                                  });
    return after == index.byAddress.begin() ? kInvalidIndex : std::prev(after)->second;
}

char* StringManager::AllocPooled(u32 length)
{
    if (length <= 16)
        return AllocFromPools(pools16, index16, kNodes16);
    if (length <= 32)
        return AllocFromPools(pools32, index32, kNodes32);
    if (length <= 64)
        return AllocFromPools(pools64, index64, kNodes64);
    if (length <= 128)
        return AllocFromPools(pools128, index128, kNodes128);
    return AllocFromPools(pools256, index256, kNodes256);
}

bool StringManager::FreePooled(u32 length, char* block)
{
    if (length <= 16)
        return FreeToPools(pools16, index16, block);
    if (length <= 32)
        return FreeToPools(pools32, index32, block);
    if (length <= 64)
        return FreeToPools(pools64, index64, block);
    if (length <= 128)
        return FreeToPools(pools128, index128, block);
    return FreeToPools(pools256, index256, block);
}

bool StringManager::IsPooledAddress(const char* block)
{
    std::lock_guard<std::mutex> lock(mutex);
    for (const PoolRange& range : poolRanges)
        if (block >= range.first && block < range.end)
            return true;
    return false;
}

void StringManager::DeferFree(u32 length, char* block)
{
    std::lock_guard<std::mutex> lock(mutex);
    // Should the list fail to grow, the block stays in use: a lost node beats a corrupted pool.
    if (deferred.Add(DeferredBlock{length, block}) != kInvalidIndex)
        deferredCount.store(deferred.GetCount(), std::memory_order_release);
}

void StringManager::ReturnDeferredBlocks()
{
    std::lock_guard<std::mutex> lock(mutex);
    for (const DeferredBlock& entry : deferred)
        FreePooled(entry.length, entry.block);
    deferred.RemoveAll(false, false);
    deferredCount.store(0, std::memory_order_release);
}

char* StringManager::AllocHeap(u32 length)
{
    return static_cast<char*>(StorageBlock::Allocate(length, 1, MemoryCategory::Strings, __FILE__, __LINE__));
}

void StringManager::FreeHeap(char* block)
{
    StorageBlock::Release(block, 1);
}

} // namespace Corvane::EngineCore
