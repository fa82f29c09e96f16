#pragma once

#include "EngineCore/LowLevel/Core/Array.h"
#include "EngineCore/LowLevel/Core/GameBudget.h"
#include "EngineCore/LowLevel/Core/Maths/Vector3.h"
#include "EngineCore/LowLevel/Core/MemoryCategory.h"
#include "EngineCore/LowLevel/Core/Types.h"

namespace Corvane::EngineCore {

class File;

// A chunk's square grid of heights with a packed normal per sample. Sample (iz, ix) is element
// iz + side x ix: iz runs along world z, ix along world x.
class TerrainGeometryMap {
public:
    static constexpr u8 kFlagHeightsAsU8 = 0x1;
    static constexpr u8 kFlagHeightsAsU16 = 0x2;
    static constexpr u8 kFlagBorderNormalsOnly = 0x8;

    struct Element {
        f32 height = 0.0f;
        i8 normal[3] = {0, 0, 0};
        u8 spare = 0;
    };

    u8 GetSide() const { return side; }
    u8 GetSpacing() const { return spacing; }
    void SetSpacing(u8 value) { spacing = value; }
    u8 GetFlags() const { return flags; }
    void SetBorderNormalsOnly(bool on);
    u8 GetFourthValue() const { return fourth; }
    u32 GetElementCount() const { return elements.GetCount(); }
    const Element& GetElementAt(u32 index) const { return elements[index]; }
    Element& GetElementAt(u32 index) { return elements[index]; }

    // Sets the side and fills side x side flat samples facing up; false, the map empty, when out
    // of memory or past the game budget.
    bool SetSize(u8 newSide);
    void SetHeight(u8 iz, u8 ix, f32 height);
    void SetNormal(u8 iz, u8 ix, const Vector3& normal);
    f32 GetHeight(u8 iz, u8 ix) const;
    Vector3 GetNormal(u8 iz, u8 ix) const;

    // u runs along iz, v along ix, both 0 to 1 across the map.
    f32 SampleHeight(f32 u, f32 v) const;
    Vector3 SampleNormal(f32 u, f32 v) const;
    // Normals of the samples from first to side - 1 - first on both axes, from the heights.
    void ComputeNormals(u32 first);

    // False when the record is malformed or its samples do not fit in the game budget (the
    // budget's line; the map is then left empty).
    bool Load(File& file);
    bool Save(File& file);
    // The samples' storage, taken from the game budget before it is made: a sample is kept in
    // sizeof (Element) bytes whatever the file stores it in (one byte a height at least).
    const GameBudgetShare& GetBudgetShare() const { return share; }

private:
    // Empties the map and makes room for count samples, taken from the game budget first.
    bool MakeRoom(u32 count);

    bool IsUsable() const { return side != 0 && elements.GetCount() == u32(side) * side; }

    u8 side = 0;
    u8 spacing = 1;
    u8 flags = 0;
    u8 fourth = 0;
    Array<Element, MemoryCategory::Terrain> elements;
    GameBudgetShare share;
};

} // namespace Corvane::EngineCore
