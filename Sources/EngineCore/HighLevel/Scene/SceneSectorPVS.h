#pragma once

#include "EngineCore/LowLevel/Core/Types.h"

namespace Corvane::EngineCore {

// The potentially-visible set of one sector: bit j (bit j AND 7 of byte j >> 3) is set when
// sector j can be seen from inside it. Only the bytes a scene file stores are kept (at most a
// whole set): the sectors past them are not visible, as a whole set's zeros there would say, so a
// file of short sets costs what it holds, not the square of its sector count. A plain record that
// its sector frees explicitly with Destroy, so that sectors move freely inside their array.
class SceneSectorPVS {
public:
    // Fewer sectors than this carry no set.
    static constexpr u32 kMinimumSectorCount = 8;

    // Frees any previous set and makes a zeroed one of ComputeKeptSize(sectorCount, storedBytes)
    // bytes; false, with no set, when that is none or memory runs out.
    bool Create(u32 sectorCount, u32 storedBytes);
    void Destroy();

    bool IsValid() const { return bytes != nullptr; }
    u32 GetSize() const { return size; }
    u8* GetBytes() { return bytes; }
    const u8* GetBytes() const { return bytes; }
    // False for a sector beyond the set.
    bool IsSectorVisible(u32 sector) const;

    // The bytes of a whole set for a scene of sectorCount sectors.
    static u32 ComputeSize(u32 sectorCount) { return (sectorCount + 7) / 8; }
    // The bytes kept of a set stored in storedBytes: none below the minimum count.
    static u32 ComputeKeptSize(u32 sectorCount, u32 storedBytes)
    {
        if (sectorCount < kMinimumSectorCount)
            return 0;
        const u32 whole = ComputeSize(sectorCount);
        return storedBytes < whole ? storedBytes : whole;
    }

private:
    u8* bytes = nullptr;
    u32 size = 0;
};

} // namespace Corvane::EngineCore
