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

}  // namespace

void lua50_setallocator(lua50_Reallocate reallocate, lua50_Free release) {
    gReallocate.store(reallocate ? reallocate : DefaultReallocate, std::memory_order_relaxed);
    gFree.store(release ? release : DefaultFree, std::memory_order_relaxed);
}

namespace Lua50 {

void* RawAllocate(size_t size) { return gReallocate.load(std::memory_order_relaxed)(nullptr, 0, size); }

void RawFree(void* block, size_t size) {
    if (block != nullptr) gFree.load(std::memory_order_relaxed)(block, size);
}

void* Realloc(lua50_State* L, void* block, size_t oldsize, size_t size) {
    if (size == 0) {
        if (block != nullptr) {
            gFree.load(std::memory_order_relaxed)(block, oldsize);
            G(L)->nblocks -= oldsize;
        }
        return nullptr;
    }
    if (size >= (static_cast<size_t>(1) << 40)) RunError(L, "memory allocation error: block too big");
    GlobalState* g = G(L);
    // Only an allocation that can fail as a catchable error is held to the limit: one made
    // outside every protected call (the host's own, on the state) has no one to report to.
    if (g->memoryLimit != 0 && size > oldsize && HeldToLimit(L) &&
        (size - oldsize > g->memoryLimit || g->nblocks - (block ? oldsize : 0) + size > g->memoryLimit))
        Throw(L, LUA50_ERRMEM);
    void* result = gReallocate.load(std::memory_order_relaxed)(block, block ? oldsize : 0, size);
    if (result == nullptr) Throw(L, LUA50_ERRMEM);
    if (block != nullptr) G(L)->nblocks -= oldsize;
    G(L)->nblocks += size;
    return result;
}

void FreeBlock(lua50_State* L, void* block, size_t size) {
    if (block == nullptr) return;
    gFree.load(std::memory_order_relaxed)(block, size);
    G(L)->nblocks -= size;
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
