#pragma once

#include "EngineCore/LowLevel/Core/Types.h"

namespace Corvane::EngineCore {

// The potentially-visible set of one sector: bit j (bit j AND 7 of byte j >> 3) is set when
// sector j can be seen from inside it. A plain record that its sector frees explicitly with
// Destroy, so that sectors move freely inside their array.
class SceneSectorPVS {
public:
    // Fewer sectors than this carry no set.
    static constexpr u32 kMinimumSectorCount = 8;

    // Frees any previous set and makes a zeroed one for a scene of sectorCount sectors; false,
    // with no set, below the minimum count or when memory runs out.
    bool Create(u32 sectorCount);
    void Destroy();

    bool IsValid() const { return bytes != nullptr; }
    u32 GetSize() const { return size; }
    u8* GetBytes() { return bytes; }
    const u8* GetBytes() const { return bytes; }
    // False for a sector beyond the set.
    bool IsSectorVisible(u32 sector) const;

    static u32 ComputeSize(u32 sectorCount) { return (sectorCount + 7) / 8; }

private:
    u8* bytes = nullptr;
    u32 size = 0;
};

} // namespace Corvane::EngineCore
