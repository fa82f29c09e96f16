// Feeds arbitrary bytes to the binary chunk loader; whatever loads (it passed every check
// and the code checker) is also run, under an instruction budget and a memory cap.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "Lua50/lua50.h"
#include "Lua50/lua50aux.h"
#include "Lua50/lua50lib.h"

namespace {

constexpr size_t kMemoryCap = 64u << 20;
size_t gInUse = 0;

void* CappedReallocate(void* block, size_t oldSize, size_t newSize) {
    size_t before = block ? oldSize : 0;
    if (newSize > before && gInUse + (newSize - before) > kMemoryCap) return nullptr;
    void* result = realloc(block, newSize);
    if (result) gInUse = gInUse - before + newSize;
    return result;
}

void CappedFree(void* block, size_t size) {
    gInUse -= size;
    free(block);
}

void StopRunaway(lua50_State* L, lua50_Debug*) { lua50L_error(L, "instruction budget exhausted"); }

const unsigned char kHeader[] = {0x1B, 'L', 'u', 'a', 0x50, 1, 4, 4, 4, 6, 8, 9, 9, 8,
                                 0, 0, 0, 0x60, 0xE7, 0xF5, 0x7D, 0x41};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    // Half of the inputs get a valid header so that the fuzzer spends its time on functions.
    std::string chunk;
    if (data[0] & 1) {
        chunk.assign(reinterpret_cast<const char*>(kHeader), sizeof(kHeader));
        chunk.append(reinterpret_cast<const char*>(data + 1), size - 1);
    } else {
        chunk.assign(reinterpret_cast<const char*>(data), size);
        chunk[0] = 0x1B;
    }
    gInUse = 0;
    lua50_setallocator(CappedReallocate, CappedFree);
    lua50_State* L = lua50_open();
    if (L == nullptr) return 0;
    lua50open_base(L);
    lua50open_string(L);
    lua50_settop(L, 0);
    if (lua50L_loadbuffer(L, chunk.data(), chunk.size(), "=fuzz") == 0) {
        lua50_sethook(L, StopRunaway, LUA50_MASKCOUNT, 100000);
        lua50_pcall(L, 0, 0, 0);
    }
    lua50_close(L);
    return 0;
}
