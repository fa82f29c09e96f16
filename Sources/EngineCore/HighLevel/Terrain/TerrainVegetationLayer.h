#pragma once

#include "EngineCore/HighLevel/Terrain/TerrainChunk.h"
#include "EngineCore/HighLevel/Terrain/TerrainMaskMap.h"
#include "EngineCore/LowLevel/Core/Array.h"
#include "EngineCore/LowLevel/Core/GameBudget.h"
#include "EngineCore/LowLevel/Core/IntegerHashTable.h"
#include "EngineCore/LowLevel/Core/Maths/Vector2.h"
#include "EngineCore/LowLevel/Core/MemoryCategory.h"
#include "EngineCore/LowLevel/Core/String.h"
#include "EngineCore/LowLevel/Core/Types.h"
#include "EngineCore/LowLevel/Graphics/GFXEntityAnchor.h"

namespace Corvane::EngineCore {

class File;
class GFXTexture;
class ObjectModel;

// Billboards or model instances scattered over some chunks, drawn up to a view distance.
class TerrainVegetationLayer {
public:
    static constexpr u8 kKindBillboard = 0;
    static constexpr u8 kKindModel = 1;
    static constexpr u8 kFlagHidden = 0x2;
    static constexpr u8 kFlagInReflections = 0x4;
    static constexpr u8 kFlagInRefractions = 0x8;

    TerrainVegetationLayer();
    ~TerrainVegetationLayer();
    TerrainVegetationLayer(const TerrainVegetationLayer&) = delete;
    TerrainVegetationLayer& operator=(const TerrainVegetationLayer&) = delete;

    // What each chunk the layer lists holds: its place in the chunk list, its mask entry and
    // the chunk's vegetation entry for the layer. A chunk listed again holds its place alone.
    static constexpr u64 kHeldPerChunk =
        sizeof(u32) + sizeof(u32) + sizeof(TerrainMaskMap) + sizeof(u32) + sizeof(TerrainChunk::VegetationInfos);
    static constexpr u64 kHeldPerRepeat = sizeof(u32);

    // Reads a record of a terrain of chunkCount chunks; with loadResources clear the texture or
    // model is not looked up (a record read only to be passed over). Chunk numbers that name no
    // chunk are read past and counted in `dropped`. The chunks kept are taken from the game
    // budget first (`GetBudgetShare`); a refusal stops the read with nothing listed and false.
    bool Load(File& file, u8 version, u32 chunkCount, u32& dropped, bool loadResources = true);
    bool Save(File& file);

    u8 kind = kKindBillboard;
    u8 flags = 0;
    u8 textureFilteringMode = 1;
    u32 color = 0x808080FF;
    Vector2 size{1.0f, 1.0f};
    f32 viewDistance = 0.0f;
    f32 alphaReference = 0.0f;
    f32 swayAmplitude = 0.2f;
    f32 swayFrequency = 1.0f;
    // Kept and written back unread.
    f32 p[13] = {0.5f, 0.0f, 1.0f, 0.0f, 0.0f, 1.0f, -10000.0f, 10000.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.7f};
    u32 maxVisibleInstances = 1000000;
    String name;

    GFXTexture* GetTexture() const { return texture; }
    ObjectModel* GetModel() const { return model; }
    // The texture or model name as stored, written back even when it could not be loaded.
    const String& GetResourceName() const { return resourceName; }
    void SetTexture(GFXTexture* value, const String& storedName);
    void SetModel(ObjectModel* value, const String& storedName);

    Array<u32, MemoryCategory::Terrain>& GetChunkList() { return chunkList; }
    const Array<u32, MemoryCategory::Terrain>& GetChunkList() const { return chunkList; }
    IntegerHashTable<TerrainMaskMap, MemoryCategory::Terrain>& GetMasks() { return masks; }
    Array<GFXEntityAnchor>& GetInstances() { return instances; }
    // Empties the frame's instance list, keeping its storage (and what it holds of the budget).
    void ClearInstances();
    // Room for one more instance this frame: the list's storage grows by the foundation's rule,
    // each growth taken from the game budget first (`GetInstanceShare`, "Terrain vegetation
    // instances"). False once refused, until the next frame's ClearInstances.
    // The test that the list has room is inlined: it runs once per visible anchor.
    bool MakeRoomForInstance() { return instances.GetCount() < instances.GetCapacity() || GrowInstances(); }
    const GameBudgetShare& GetInstanceShare() const { return instanceShare; }
    const GameBudgetShare& GetBudgetShare() const { return share; }
    const Array<GFXEntityAnchor>& GetInstances() const { return instances; }

private:
    void LoadResource();

    GFXTexture* texture = nullptr;
    ObjectModel* model = nullptr;
    String resourceName;
    Array<u32, MemoryCategory::Terrain> chunkList;
    IntegerHashTable<TerrainMaskMap, MemoryCategory::Terrain> masks;
    Array<GFXEntityAnchor> instances;
    GameBudgetShare share;
    GameBudgetShare instanceShare;
    bool instancesRefused = false;
    bool GrowInstances();
};

} // namespace Corvane::EngineCore
