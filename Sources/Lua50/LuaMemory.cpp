// Every allocation of every state goes through one process-wide pair of hooks.

#include <atomic>
#include <cstdlib>

#include "Lua50/LuaCore.h"

namespace {

void* DefaultReallocate(void* block, size_t, size_t newSize) { return std::realloc(block, newSize); }
void DefaultFree(void* block, size_t) { std::free(block); }

// Installed once at start-up, read on every allocation: atomic so that no reader ever sees
// a torn pair of pointers.
std::atomic<lua50_Reallocate> gReallocate{DefaultReallocate};
std::atomic<lua50_Free> gFree{DefaultFree};
std::atomic<lua50_BlockSize> gBlockSize{nullptr};

}  // namespace

void lua50_setblocksize(lua50_BlockSize blockSize) { gBlockSize.store(blockSize, std::memory_order_relaxed); }

void lua50_setallocator(lua50_Reallocate reallocate, lua50_Free release) {
    gReallocate.store(reallocate ? reallocate : DefaultReallocate, std::memory_order_relaxed);
    gFree.store(release ? release : DefaultFree, std::memory_order_relaxed);
}

namespace Lua50 {

lua50_BlockSize InstalledBlockSize() { return gBlockSize.load(std::memory_order_relaxed); }

void* RawAllocate(size_t size) { return gReallocate.load(std::memory_order_relaxed)(nullptr, 0, size); }

void RawFree(void* block, size_t size) {
    if (block != nullptr) gFree.load(std::memory_order_relaxed)(block, size);
}

// The state counts what its blocks hold, not what it asked for: many small objects cost their
// allocator's headers and rounding too, and the limit and gcinfo must see that.
void* Realloc(lua50_State* L, void* block, size_t oldsize, size_t size) {
    GlobalState* g = G(L);
    if (size == 0) {
        if (block != nullptr) {
            gFree.load(std::memory_order_relaxed)(block, oldsize);
            g->nblocks -= HeldBytes(g, oldsize);
        }
        return nullptr;
    }
    if (size >= (static_cast<size_t>(1) << 40)) RunError(L, "memory allocation error: block too big");
    const size_t heldBefore = block != nullptr ? HeldBytes(g, oldsize) : 0;
    const size_t held = HeldBytes(g, size);
    // Only an allocation that can fail as a catchable error is held to the limit: one made
    // outside every protected call (the host's own, on the state) has no one to report to.
    if (g->memoryLimit != 0 && held > heldBefore && HeldToLimit(L) &&
        (held - heldBefore > g->memoryLimit || g->nblocks - heldBefore + held > g->memoryLimit))
        Throw(L, LUA50_ERRMEM);
    // Counted before the call and taken back on a refusal: only the one difference is kept
    // across the call, which keeps this hot path as short as when sizes were counted as asked.
    const size_t grown = held - heldBefore;  // modulo 2^64: a shrink subtracts
    g->nblocks += grown;
    void* result = gReallocate.load(std::memory_order_relaxed)(block, block ? oldsize : 0, size);
    if (result == nullptr) [[unlikely]] {
        G(L)->nblocks -= grown;
        Throw(L, LUA50_ERRMEM);
    }
    return result;
}

void FreeBlock(lua50_State* L, void* block, size_t size) {
    if (block == nullptr) return;
    gFree.load(std::memory_order_relaxed)(block, size);
    G(L)->nblocks -= HeldBytes(G(L), size);
}

char* OpenBuffer(lua50_State* L, size_t n) {
    GlobalState* g = G(L);
    if (n > g->buffsize) {
        if (n < 32) n = 32;
        g->buffer = static_cast<char*>(Realloc(L, g->buffer, g->buffsize, n));
        g->buffsize = n;
    }
    return g->buffer;
}

}  // namespace Lua50
