/*
 * Sizes, reads and writes a square byte mask, stored as one side byte followed by side x side
 * bytes. Load goes through SetSize, so side and data change together before the file's bytes
 * replace the zeros. A mask with every byte set is saved as side 0, the same as no mask.
 */
#include "EngineCore/HighLevel/Terrain/TerrainMaskMap.h"

#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Core/GameBudget.h"

namespace Corvane::EngineCore {

bool TerrainMaskMap::SetSize(u8 newSide)
{
    if (newSide == side && data.GetCount() == u32(side) * side)
        return true;
    data.RemoveAll(true, false);
    // Stays 0 until the new bytes are there, so a failed allocation leaves an empty mask.
    side = 0;
    const u32 count = u32(newSide) * newSide;
    if (count > 0 && data.AddEmpty(count, true) == kInvalidIndex) {
        data.RemoveAll(true, false);
        return false;
    }
    for (u8& byte : data)
        byte = 0;
    side = newSide;
    return true;
}

bool TerrainMaskMap::Load(File& file, GameBudgetShare* share, bool* refused)
{
    u8 stored = 0;
    file.ReadUInt8(stored);
    const u32 count = u32(stored) * stored;
    if (count > file.GetBytesLeftInSection()) {
        // A mask beyond the data stays empty; what follows is past the end anyway.
        SetSize(0);
        return false;
    }
    if (share != nullptr && count > 0 && !share->Take(count, "Terrain vegetation mask")) {
        SetSize(0);
        if (refused != nullptr)
            *refused = true;
        return false;
    }
    if (!SetSize(stored)) {
        // The bytes are read and dropped one by one, so the file still ends up behind this mask.
        u8 skipped = 0;
        for (u32 i = 0; i < count; ++i)
            file.ReadUInt8(skipped);
        return false;
    }
    return count == 0 || file.ReadData(data.GetItems(), 1, count);
}

bool TerrainMaskMap::Save(File& file)
{
    bool full = side != 0;
    for (u8 byte : data)
        full = full && byte == 0xFF;
    if (full) {
        data.RemoveAll(true, false);
        side = 0;
    }
    return file.WriteUInt8(side) && (side == 0 || file.WriteData(data.GetItems(), 1, data.GetCount()));
}

} // namespace Corvane::EngineCore
