#pragma once

#include "EngineCore/LowLevel/Core/Array.h"
#include "EngineCore/LowLevel/Core/MemoryCategory.h"
#include "EngineCore/LowLevel/Core/Pool.h"
#include "EngineCore/LowLevel/Core/Types.h"

#include <atomic>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace Corvane::EngineCore {

// The storage of every String. On its owner thread (the one that built it) texts of up to 256
// bytes take nodes from pools of 16 to 256-byte blocks; longer texts and every text of another
// thread take heap blocks with an 8-byte header that holds their length.
class StringManager {
public:
    struct MemoryBlock16 { char bytes[16]; };
    struct MemoryBlock32 { char bytes[32]; };
    struct MemoryBlock64 { char bytes[64]; };
    struct MemoryBlock128 { char bytes[128]; };
    struct MemoryBlock256 { char bytes[256]; };

    static constexpr u32 kLargestPooledLength = 256;

    StringManager();
    ~StringManager();
    StringManager(const StringManager&) = delete;
    StringManager& operator=(const StringManager&) = delete;

    static StringManager& GetInstance();

    char* Alloc(u32 length);
    void Free(u32 length, char*& block);
    void OnShutdown();

    // The bytes a text of that length holds on the owner thread: its pool node with the node's
    // links, or its heap block with the storage header and the C heap's own word, in the C heap's
    // 16-byte steps.
    static u32 GetHeldBytes(u32 length);
    // Pools of the size class that serves a length of at most 256 bytes (0 above).
    u32 GetPoolCount(u32 length) const;
    bool IsOwnerThread() const { return std::this_thread::get_id() == ownerThread; }

private:
    template <typename Block>
    using PoolArray = Array<Pool<Block, MemoryCategory::Strings>, MemoryCategory::Strings>;

    // Address range of one pool's node block, readable by every thread under the mutex.
    struct PoolRange {
        const char* first;
        const char* end;
    };

    // What finds a pool of a size class in time independent of their number (a list of 100,000
    // names fills a dozen pools of a size): the first pool that may have a free node (every pool
    // before it is full), and the pools' node blocks in address order. Used by the owner thread
    // only, as the pools are.
    struct PoolIndex {
        u32 firstWithRoom = 0;
        u32 lastFreedTo = 0;
        std::vector<std::pair<const char*, u32>> byAddress;
    };

    // Allocating and freeing are inlined into AllocPooled and FreePooled (the commonest case
    // there is a handful of instructions); the rarer walks stay out of line.
    template <typename Block>
    [[gnu::always_inline]] inline char* AllocFromPools(PoolArray<Block>& pools, PoolIndex& index, u32 nodeCount);
    template <typename Block>
    [[gnu::noinline]] char* AllocFromLaterPools(PoolArray<Block>& pools, PoolIndex& index, u32 nodeCount);
    template <typename Block>
    [[gnu::always_inline]] inline bool FreeToPools(PoolArray<Block>& pools, PoolIndex& index, char* block);
    // The pool whose node block may hold the block (kInvalidIndex: none), by address.
    [[gnu::noinline]] static u32 FindPoolAt(const PoolIndex& index, const char* block);

    bool RegisterRange(const void* first, const void* end);
    char* AllocPooled(u32 length);
    bool FreePooled(u32 length, char* block);
    bool IsPooledAddress(const char* block);
    void DeferFree(u32 length, char* block);
    void ReturnDeferredBlocks();

    static char* AllocHeap(u32 length);
    static void FreeHeap(char* block);

    std::thread::id ownerThread;
    std::mutex mutex;
    PoolArray<MemoryBlock16> pools16;
    PoolArray<MemoryBlock32> pools32;
    PoolArray<MemoryBlock64> pools64;
    PoolArray<MemoryBlock128> pools128;
    PoolArray<MemoryBlock256> pools256;
    PoolIndex index16, index32, index64, index128, index256;

    // Pool blocks released by other threads wait here until the owner thread takes them back.
    struct DeferredBlock {
        u32 length;
        char* block;
    };
    Array<PoolRange, MemoryCategory::Strings> poolRanges;
    Array<DeferredBlock, MemoryCategory::Strings> deferred;
    std::atomic<u32> deferredCount{0};
};

} // namespace Corvane::EngineCore
