#pragma once

#include "EngineCore/LowLevel/Core/Array.h"
#include "EngineCore/LowLevel/Core/IntegerHashTable.h"
#include "EngineCore/LowLevel/Core/MemoryCategory.h"
#include "EngineCore/LowLevel/Core/Types.h"

namespace Corvane::EngineCore {

class File;
class GFXMeshInstance;
class GFXTexture;
class Object;
class Scene;

// The precomputed lighting of a scene's objects: each object may have one lightmap, given as
// raw pixels by the scene file, turned into a texture and set on the object's mesh instance.
// Byte-identical lightmaps of all scenes share one entry of a process-wide table, keyed by the
// CRC-32 of their pixels and counted by use. An entry's pixels are taken from the game budget
// before they are made and given back when the entry goes. The manager also bakes static lights
// into the vertex colours of a mesh subset. Main thread only: the shared table has no lock.
class SceneLightmapManager {
public:
    static constexpr u8 kSectionVersion = 2;
    // The kind byte of a record that refers to a lightmap given earlier in the section.
    static constexpr u8 kSharedRecordMarker = 255;
    enum Kind : u32 { kKindRGB = 0, kKindRGB565 = 1, kKindLuminance = 2 };

    // One shared lightmap. Its pixels are kept as they came, so that a save writes them back.
    struct Lightmap {
        u32 kind = 0;
        // Counted over every scene's objects; wide enough that it never wraps.
        u32 useCount = 0;
        u16 width = 0;
        u16 height = 0;
        GFXTexture* texture = nullptr;
        Array<u8, MemoryCategory::Textures> pixels;
        // What the pixels hold of the game budget (the entry keeps the figure: the table moves
        // its values byte for byte).
        u64 heldBytes = 0;
    };

    SceneLightmapManager() = default;
    ~SceneLightmapManager();
    SceneLightmapManager(const SceneLightmapManager&) = delete;
    SceneLightmapManager& operator=(const SceneLightmapManager&) = delete;

    void SetScene(Scene* owner) { scene = owner; }
    Scene* GetScene() const { return scene; }

    void Clear();
    void RemoveObjectLightmap(u32 objectID);
    // pixelByteCount is what the pixels buffer holds; the key and the image never read past it.
    // False when the object shows no lightmap or the game budget refuses the pixels' copy.
    bool SetObjectLightmap(u32 objectID, u32 kind, u16 width, u16 height, const u8* pixels, u32 pixelByteCount);
    bool ComputeVertexColors(u32 objectID, u32 subset);
    void PurgeUnusedLightmaps();

    // Reads the lightmap section; false, with a warning, when a count or size passes its bytes.
    // A record whose pixels pass its image, or that the game budget refuses, is skipped.
    bool Load(File& file);
    bool Save(File& file);

    u32 GetObjectCount() const { return objects.GetCount(); }
    // The key of the object's lightmap; false when it has none.
    bool GetObjectLightmapKey(u32 objectID, u32& key) const;

    // The CRC-32 of the pixels an image of this kind and size holds, over at most pixelByteCount.
    static u32 ComputeKey(u32 kind, u16 width, u16 height, const u8* pixels, u32 pixelByteCount);
    static const Lightmap* FindSharedLightmap(u32 key);
    static u32 GetSharedLightmapCount();

private:
    GFXMeshInstance* FindLightmappableInstance(u32 objectID) const;
    enum class RecordRead { kRead, kSkipped, kPassesImage, kFailed };

    bool AddSharedReference(u32 objectID, u32 key, GFXMeshInstance& instance);
    // Makes the shared entry from pixels whose bytes the caller took from the game budget: the
    // entry holds them from here on, or gives them back when it cannot be made.
    void AddLightmap(u32 objectID, u32 key, u32 kind, u16 width, u16 height,
                     Array<u8, MemoryCategory::Textures>& pixels, GFXMeshInstance& instance);
    void CreateLightmapImage(Lightmap& lightmap, GFXMeshInstance& instance);
    RecordRead LoadRecord(File& file, u8 version);
    bool LoadPixels(File& file, u8 version, u32 size, Array<u8, MemoryCategory::Textures>& pixels);
    bool IsObjectLightmapInUse(u32 objectID) const;

    Scene* scene = nullptr;
    IntegerHashTable<u32> objects;
};

} // namespace Corvane::EngineCore
