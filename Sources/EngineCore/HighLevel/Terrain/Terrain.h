/*
 * Declares the object through which a scene's terrain is loaded, saved, edited, updated and
 * queried. Chunks and vegetation layers are addressed by their index in two lists, and the chunk
 * tree refers to chunks by the same indices. The tree copies the bounds, the grid counts and the
 * level-of-detail threshold when it is built or loaded, so these must be right before that
 * happens. Chunk records, the material, vegetation layers and the tree each have their own part in
 * loading and saving.
 */
#pragma once

#include "EngineCore/HighLevel/Terrain/TerrainChunk.h"
#include "EngineCore/HighLevel/Terrain/TerrainChunkTree.h"
#include "EngineCore/HighLevel/Terrain/TerrainVegetationLayer.h"
#include "EngineCore/Kernel/ResourceRef.h"
#include "EngineCore/LowLevel/Core/Array.h"
#include "EngineCore/LowLevel/Core/Maths/Box.h"
#include "EngineCore/LowLevel/Core/MemoryCategory.h"
#include "EngineCore/LowLevel/Core/String.h"
#include "EngineCore/LowLevel/Core/Types.h"

namespace Corvane::EngineCore {

class File;
class Object;
class Scene;

// A scene's terrain: a grid of chunks with heights and normals, vegetation layers over them,
// a material and the chunk tree that picks levels of detail and streams chunk textures.
// Stored as one block inside the scene file.
class Terrain {
public:
    // Chunk and tree readers branch on the stored version: the light map name exists from 18 on,
    // and anchors lose their separate scale byte at 30. The writers know one layout only, so a
    // change to what they write needs a new number here and a branch in the readers.
    static constexpr u8 kVersion = 39;
    // Terrain flags.
    static constexpr u32 kFlagLightMapTransform = 0x2;
    static constexpr u32 kFlagShadowCasters = 0x4;
    static constexpr u32 kFlagShadowReceivers = 0x8;
    static constexpr u32 kFlagDynamicLights = 0x10;
    // Asks the physics world for chunk collision meshes.
    static constexpr u32 kFlagChunkCollisions = 0x20;
    static constexpr u32 kFlagBorderNormalsOnly = 0x40;
    static constexpr u32 kFlagSkipInnerNodeTextures = 0x80;
    static constexpr u32 kFlagPerPixelLighting = 0x100;

    struct SortedChunk {
        f32 distance = 0.0f;
        u32 flags = 0; // 2 when the chunk box lies entirely inside the view
        u32 chunk = 0;
    };

    Terrain();
    ~Terrain();
    // The lists hold raw pointers, which a copied terrain would share with the first one.
    Terrain(const Terrain&) = delete;
    Terrain& operator=(const Terrain&) = delete;

    // Kept as a plain pointer with no reference taken. The chunk tree reaches the scene's sector
    // manager through it and leaves sectors alone while it is null.
    void SetScene(Scene* owner) { scene = owner; }
    Scene* GetScene() const { return scene; }

    bool AddChunk(u32& index);
    bool AddVegetationLayer(u32& index);
    void RemoveChunk(u32 index);
    // Chunks key their anchors by layer index. Once a layer's entries are gone,
    // TerrainChunk::RecountAnchors gives back the budget they held.
    void RemoveVegetationLayer(u32 index);
    void ComputeBounds();
    void StitchChunkSeams(u32 index);
    void StitchGridCorners();

    bool Load(File& file);
    // False when a write failed.
    bool Save(File& file);

    bool GetHeight(f32 x, f32 z, f32& height) const;
    bool GetNormal(f32 x, f32 z, Vector3& normal) const;
    bool GetHeightAndNormal(f32 x, f32 z, f32& height, Vector3& normal) const;
    f32 GetStatus() const { return chunkTree.GetStatus(); }
    void SetLODSwitchThreshold(f32 value);
    f32 GetLODSwitchThreshold() const { return lodSwitchThreshold; }
    void SetTextureFilteringMode(u8 mode) { textureFilteringMode = mode; }
    u8 GetTextureFilteringMode() const { return textureFilteringMode; }
    void SetVegetationLayerTextureFilteringMode(u32 layer, u8 mode);
    // Scripts hand over a base path or URL; a missing trailing "/" is added.
    void SetStreamingURL(const String& url);
    const String& GetStreamingURL() const { return streamingURL; }
    bool SearchReferencedResources(u32 type, Array<ResourceRef>& resources, bool filter, bool skipEditorData);
    void Update(const Array<Object*>& cameras);
    // Gives the chunk tree's node objects their sectors.
    void UpdateChunkSectors() { chunkTree.UpdateSectors(); }

    u32 GetChunkCount() const { return chunks.GetCount(); }
    // Null past the end, which the chunk tree relies on when a leaf or a grid cell names no chunk.
    TerrainChunk* GetChunkAt(u32 index) const { return index < chunks.GetCount() ? chunks[index] : nullptr; }
    u32 GetVegetationLayerCount() const { return vegetationLayers.GetCount(); }
    TerrainVegetationLayer* GetVegetationLayerAt(u32 index) const
    {
        return index < vegetationLayers.GetCount() ? vegetationLayers[index] : nullptr;
    }
    const Box& GetBounds() const { return bounds; }
    u16 GetChunkCountX() const { return chunkCountX; }
    u16 GetChunkCountZ() const { return chunkCountZ; }
    u8 GetChunkMeshResolution() const { return chunkMeshResolution; }
    void SetChunkMeshResolution(u8 value) { chunkMeshResolution = value; }
    u32 GetFlags() const { return flags; }
    void SetFlags(u32 value) { flags = value; }
    // Four colours, index 0 to 3. A larger index reads as 0 here and is ignored by the setter.
    u32 GetMaterialColor(u32 index) const { return index < 4 ? materialColors[index] : 0; }
    void SetMaterialColor(u32 index, u32 color)
    {
        if (index < 4)
            materialColors[index] = color;
    }
    TerrainChunkTree& GetChunkTree() { return chunkTree; }
    const TerrainChunkTree& GetChunkTree() const { return chunkTree; }
    const Array<SortedChunk, MemoryCategory::Terrain>& GetSortedChunks() const { return sortedChunks; }

private:
    bool LoadChunkSection(File& file, u8 version);
    void LoadMaterialSection(File& file, u8 version);
    bool LoadVegetationSection(File& file, u8 version);
    bool SaveChunkSection(File& file);
    bool SaveVegetationSection(File& file);
    void UpdateVegetation(const Array<Object*>& cameras);

    Scene* scene = nullptr;
    // The order matters: tree leaves and grid lookups name a chunk by its place in this list.
    Array<TerrainChunk*, MemoryCategory::Terrain> chunks;
    Array<TerrainVegetationLayer*, MemoryCategory::Terrain> vegetationLayers;
    u32 materialColors[4] = {0x000000FF, 0x404040FF, 0x808080FF, 0x000000FF};
    Box bounds;
    // Grid size in chunks. Chunks are listed row by row along X, so in a grid 10 wide the chunk at
    // column 2 of row 3 is 2 + 10 * 3 = 32.
    u16 chunkCountX = 0;
    u16 chunkCountZ = 0;
    u8 chunkMeshResolution = 32;
    u8 textureFilteringMode = 1;
    u16 storedValues[3] = {1024, 1024, 1024};
    u32 flags = 0;
    f32 lodSwitchThreshold = 0.5f;
    // Keeps a pointer back to its terrain from a build or load on, and reads chunks through it.
    TerrainChunkTree chunkTree;
    Array<SortedChunk, MemoryCategory::Terrain> sortedChunks;
    String streamingURL;
};

} // namespace Corvane::EngineCore
