#include "EngineCore/HighLevel/Scripting/ScriptMemory.h"

#include "EngineCore/LowLevel/Core/StringManager.h"
#include "Lua50/lua50.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace Corvane::EngineCore {

void ScriptMemory::Initialize()
{
    lua50_setallocator(&ScriptMemory::Reallocate, &ScriptMemory::Free);
    lua50_setblocksize(&ScriptMemory::HeldBytes);
}

void ScriptMemory::Shutdown()
{
    lua50_setallocator(nullptr, nullptr);
    lua50_setblocksize(nullptr);
}

float ScriptMemory::GetUsageRatio()
{
    return 0.0f;
}

void* ScriptMemory::Reallocate(void* block, size_t oldSize, size_t newSize)
{
    // The string pool counts lengths in 32 bits.
    if (newSize == 0 || newSize > std::numeric_limits<u32>::max() || oldSize > std::numeric_limits<u32>::max())
        return nullptr;
    StringManager& strings = StringManager::GetInstance();
    char* fresh = strings.Alloc(static_cast<u32>(newSize));
    if (fresh == nullptr)
        return nullptr;
    if (block != nullptr) {
        std::memcpy(fresh, block, std::min(oldSize, newSize));
        char* old = static_cast<char*>(block);
        strings.Free(static_cast<u32>(oldSize), old);
    }
    return fresh;
}

size_t ScriptMemory::HeldBytes(size_t size)
{
    // Lua runs on the pools' owner thread; a size Reallocate refuses holds nothing, but is
    // counted as asked, so that the count stays a function of the size alone.
    if (size == 0 || size > std::numeric_limits<u32>::max())
        return size;
    return StringManager::GetHeldBytes(static_cast<u32>(size));
}

void ScriptMemory::Free(void* block, size_t size)
{
    if (block == nullptr || size > std::numeric_limits<u32>::max())
        return;
    char* old = static_cast<char*>(block);
    StringManager::GetInstance().Free(static_cast<u32>(size), old);
}

} // namespace Corvane::EngineCore
