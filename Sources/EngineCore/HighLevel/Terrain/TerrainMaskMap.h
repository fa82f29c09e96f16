#pragma once

#include "EngineCore/LowLevel/Core/Array.h"
#include "EngineCore/LowLevel/Core/MemoryCategory.h"
#include "EngineCore/LowLevel/Core/Types.h"

namespace Corvane::EngineCore {

class File;
class GameBudgetShare;

// A square mask of bytes over one chunk; side 0 means no mask.
class TerrainMaskMap {
public:
    u8 GetSide() const { return side; }
    // A new side empties the data and fills side x side zero bytes; the same side keeps them.
    bool SetSize(u8 newSide);
    Array<u8, MemoryCategory::Terrain>& GetData() { return data; }
    const Array<u8, MemoryCategory::Terrain>& GetData() const { return data; }

    // With a share, the mask's bytes are taken from it before they are made; when it refuses
    // them (its one line logged) the mask stays empty, *refused is set and the answer is false.
    bool Load(File& file, GameBudgetShare* share = nullptr, bool* refused = nullptr);
    // A mask whose bytes are all 0xFF is emptied first, in memory too.
    bool Save(File& file);

private:
    u8 side = 0;
    Array<u8, MemoryCategory::Terrain> data;
};

} // namespace Corvane::EngineCore
