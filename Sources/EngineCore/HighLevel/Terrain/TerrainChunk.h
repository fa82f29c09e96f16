#pragma once

#include "EngineCore/HighLevel/Terrain/TerrainGeometryMap.h"
#include "EngineCore/LowLevel/Core/Array.h"
#include "EngineCore/LowLevel/Core/GameBudget.h"
#include "EngineCore/LowLevel/Core/IntegerHashTable.h"
#include "EngineCore/LowLevel/Core/Maths/Box.h"
#include "EngineCore/LowLevel/Core/Maths/Vector3.h"
#include "EngineCore/LowLevel/Core/MemoryCategory.h"
#include "EngineCore/LowLevel/Core/String.h"
#include "EngineCore/LowLevel/Core/Types.h"

namespace Corvane::EngineCore {

class File;
class Object;

// One square piece of a terrain: its box, its object (placing it and carrying its mesh and
// collision), its heights and normals, the names of its three textures and its vegetation.
class TerrainChunk {
public:
    // Flags that describe runtime state and are cleared on load.
    static constexpr u32 kLoadClearedFlags = 0x2 | 0x4 | 0x8 | 0x10;

    struct EntityAnchor {
        Vector3 position;       // relative to the chunk's position
        i8 orientation[9] = {}; // rows width, up, depth, scaled by 127
        u32 color = 0xFFFFFFFF; // packed RGBA; the alpha byte holds the scale
        f32 sortKey = 0.0f;
    };
    struct VegetationInfos {
        Vector3 lastSortPosition;
        Array<EntityAnchor, MemoryCategory::Terrain> anchors;
    };

    TerrainChunk() = default;
    ~TerrainChunk();
    TerrainChunk(const TerrainChunk&) = delete;
    TerrainChunk& operator=(const TerrainChunk&) = delete;

    // The chunk takes over one reference to the object.
    void SetObject(Object* value);
    Object* GetObject() const { return object; }
    Vector3 GetPosition() const;

    u32 GetFlags() const { return flags; }
    void SetFlags(u32 value) { flags = value; }
    const Box& GetBox() const { return box; }
    void SetBox(const Box& value) { box = value; }
    TerrainGeometryMap& GetGeometryMap() { return geometryMap; }
    const TerrainGeometryMap& GetGeometryMap() const { return geometryMap; }
    const String& GetColorMapName() const { return colorMapName; }
    const String& GetNormalMapName() const { return normalMapName; }
    const String& GetLightMapName() const { return lightMapName; }
    void SetTextureNames(const String& color, const String& normal, const String& light);
    IntegerHashTable<VegetationInfos, MemoryCategory::Terrain>& GetVegetationInfos() { return vegetationInfos; }
    const IntegerHashTable<VegetationInfos, MemoryCategory::Terrain>& GetVegetationInfos() const
    {
        return vegetationInfos;
    }

    // What a chunk holds beside its samples and anchors: its record, its place in the terrain's
    // list and its object (a shape with a collider and their attributes). About 940 bytes of the
    // engine's heap as measured past the object pool; with the allocators' headers, 1.25 KiB.
    static constexpr u64 kHeldPerChunk = 1280;

    // Keeps what was taken from the game budget for the chunk's record and object, given back
    // when the chunk goes.
    void HoldRecord(GameBudgetShare&& taken) { recordShare = static_cast<GameBudgetShare&&>(taken); }
    const GameBudgetShare& GetRecordShare() const { return recordShare; }
    // The anchors' storage of every layer, taken before each list is made.
    const GameBudgetShare& GetAnchorShare() const { return anchorShare; }
    // What each vegetation entry the chunk's record lists holds (its key and record in the
    // table), taken before the entry is made: a record may list millions, 8 bytes each in the file.
    static constexpr u64 kHeldPerVegetationEntry = sizeof(u32) + sizeof(VegetationInfos);
    const GameBudgetShare& GetEntryShare() const { return entryShare; }
    // Gives back what anchor lists and entries that are gone (a layer removed) held.
    void RecountAnchors();

    // False when the record is malformed or its samples or anchors do not fit in the game budget
    // (the budget's line; the rest of the record is then not read).
    bool Load(File& file, u8 version);
    bool Save(File& file);
    // Re-sorts the anchors of a layer far to near when the camera moved or turned enough.
    void SortEntityAnchors(const Vector3& camera, u32 layer);

private:
    u32 flags = 0;
    Box box{{-16.0f, -16.0f, -16.0f}, {16.0f, 16.0f, 16.0f}};
    Object* object = nullptr;
    TerrainGeometryMap geometryMap;
    String colorMapName;
    String normalMapName;
    String lightMapName;
    IntegerHashTable<VegetationInfos, MemoryCategory::Terrain> vegetationInfos;
    GameBudgetShare recordShare;
    GameBudgetShare anchorShare;
    GameBudgetShare entryShare;
};

} // namespace Corvane::EngineCore
