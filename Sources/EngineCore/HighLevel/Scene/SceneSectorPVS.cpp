/*
 * Allocates, frees and tests visibility bits, with size serving as both the lookup limit and the
 * byte count given back on free.
 */
#include "EngineCore/HighLevel/Scene/SceneSectorPVS.h"

#include "EngineCore/LowLevel/Core/Memory.h"

#include <cstring>

namespace Corvane::EngineCore {

bool SceneSectorPVS::Create(u32 sectorCount, u32 storedBytes)
{
    Destroy();
    const u32 wanted = ComputeKeptSize(sectorCount, storedBytes);
    if (wanted == 0)
        return false;
    bytes = static_cast<u8*>(CORVANE_ALLOC(wanted, MemoryCategory::None));
    if (bytes == nullptr)
        return false;
    std::memset(bytes, 0, wanted);
    size = wanted;
    return true;
}

void SceneSectorPVS::Destroy()
{
    if (bytes != nullptr)
        Memory::Free(bytes, size);
    // Cleared so that a repeated Destroy frees nothing.
    bytes = nullptr;
    size = 0;
}

bool SceneSectorPVS::IsSectorVisible(u32 sector) const
{
    // Sector 13 reads bit 5 of byte 1; the size test comes first, so an empty set touches no
    // memory.
    return (sector >> 3) < size && (bytes[sector >> 3] & (1u << (sector & 7))) != 0;
}

} // namespace Corvane::EngineCore
