#pragma once

#include "EngineCore/HighLevel/Terrain/TerrainChunk.h"
#include "EngineCore/Kernel/ResourceRef.h"
#include "EngineCore/LowLevel/Core/Array.h"
#include "EngineCore/LowLevel/Core/Buffer.h"
#include "EngineCore/LowLevel/Core/Maths/Box.h"
#include "EngineCore/LowLevel/Core/MemoryCategory.h"
#include "EngineCore/LowLevel/Core/Types.h"

namespace Corvane::EngineCore {

class File;
class Scene;

// Stand-in until the terrain lands: a scene's terrain keeps the bytes of its scene-file
// section so that a scene holding a terrain saves it back unchanged. It has no chunks yet.
class Terrain {
public:
    Terrain() = default;
    ~Terrain() = default;
    Terrain(const Terrain&) = delete;
    Terrain& operator=(const Terrain&) = delete;

    void SetScene(Scene* owner) { scene = owner; }
    Scene* GetScene() const { return scene; }

    // Reads the rest of the open section of the scene file.
    bool Load(File& file);
    bool Save(File& file);
    bool SearchReferencedResources(u32 type, Array<ResourceRef>& resources, bool filter, bool objectFlag);
    // Gives each chunk of the chunk tree its sector (none in the stand-in).
    void UpdateChunkSectors() {}

    // Stand-in until the terrain lands: the flag word (kFlagChunkCollisions asks the physics
    // world for chunk collision meshes) and the chunk records it builds them from.
    static constexpr u32 kFlagChunkCollisions = 0x20;
    u32 GetFlags() const { return flags; }
    void SetFlags(u32 value) { flags = value; }
    u32 GetChunkRecordCount() const { return chunkRecords.GetCount(); }
    const TerrainChunk& GetChunkRecordAt(u32 index) const { return chunkRecords[index]; }
    // Null when the list cannot grow.
    TerrainChunk* AddChunkRecord()
    {
        const u32 index = chunkRecords.AddEmpty(1, true);
        return index != kInvalidIndex ? &chunkRecords[index] : nullptr;
    }

    u32 GetChunkCount() const { return chunkBoxes.GetCount(); }
    const Box& GetChunkBoxAt(u32 index) const { return chunkBoxes[index]; }
    const Box& GetBoundingBox() const { return boundingBox; }
    // Stand-in until the terrain lands: adds a chunk of the given box, widening the terrain's box.
    bool AddChunkBox(const Box& box)
    {
        if (chunkBoxes.Add(box) == kInvalidIndex)
            return false;
        Box& all = boundingBox;
        const bool first = chunkBoxes.GetCount() == 1;
        all.min.x = first || box.min.x < all.min.x ? box.min.x : all.min.x;
        all.min.y = first || box.min.y < all.min.y ? box.min.y : all.min.y;
        all.min.z = first || box.min.z < all.min.z ? box.min.z : all.min.z;
        all.max.x = first || box.max.x > all.max.x ? box.max.x : all.max.x;
        all.max.y = first || box.max.y > all.max.y ? box.max.y : all.max.y;
        all.max.z = first || box.max.z > all.max.z ? box.max.z : all.max.z;
        return true;
    }

private:
    Scene* scene = nullptr;
    Buffer content;
    Array<Box, MemoryCategory::Terrain> chunkBoxes;
    u32 flags = 0;
    Array<TerrainChunk, MemoryCategory::Terrain> chunkRecords;
    Box boundingBox;
};

} // namespace Corvane::EngineCore
