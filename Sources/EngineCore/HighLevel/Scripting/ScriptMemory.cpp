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
}

void ScriptMemory::Shutdown()
{
    lua50_setallocator(nullptr, nullptr);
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

void ScriptMemory::Free(void* block, size_t size)
{
    if (block == nullptr || size > std::numeric_limits<u32>::max())
        return;
    char* old = static_cast<char*>(block);
    StringManager::GetInstance().Free(static_cast<u32>(size), old);
}

} // namespace Corvane::EngineCore
