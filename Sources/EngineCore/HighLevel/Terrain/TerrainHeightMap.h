#pragma once

#include "EngineCore/Kernel/Resource.h"
#include "EngineCore/LowLevel/Core/Array.h"
#include "EngineCore/LowLevel/Core/GameBudget.h"
#include "EngineCore/LowLevel/Core/Maths/Scalar.h"
#include "EngineCore/LowLevel/Core/MemoryCategory.h"

namespace Corvane::EngineCore {

// A resource of float samples behind a header of five small values, referred to by terrain
// geometry modifiers. The header values are kept and written back unread.
class TerrainHeightMap : public Resource {
public:
    static constexpr u8 kNewestVersion = 0;

    // The factory's creator for this resource type.
    static Resource* Create();

    TerrainHeightMap();
    ~TerrainHeightMap() override = default;

    void Release() override;
    bool Load() override;
    bool Reload() override;
    bool Save(const String& path) override;

    u16 GetValue16(u32 index) const { return index < 3 ? values16[index] : 0; }
    void SetValue16(u32 index, u16 value)
    {
        if (index < 3)
            values16[index] = value;
    }
    u8 GetValue8(u32 index) const { return index < 2 ? values8[index] : 0; }
    void SetValue8(u32 index, u8 value)
    {
        if (index < 2)
            values8[index] = value;
    }
    Array<f32, MemoryCategory::Terrain>& GetSamples() { return samples; }
    const Array<f32, MemoryCategory::Terrain>& GetSamples() const { return samples; }

private:
    u16 values16[3] = {0, 0, 1};
    u8 values8[2] = {0, 0};
    Array<f32, MemoryCategory::Terrain> samples;
    // The loaded samples' bytes against the game budget.
    GameBudgetShare samplesShare;
};

} // namespace Corvane::EngineCore
