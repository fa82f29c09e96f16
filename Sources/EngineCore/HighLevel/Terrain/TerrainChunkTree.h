#pragma once

#include "EngineCore/HighLevel/Terrain/TerrainGeometryMap.h"
#include "EngineCore/LowLevel/Core/Array.h"
#include "EngineCore/LowLevel/Core/IntegerHashTable.h"
#include "EngineCore/LowLevel/Core/Maths/Box.h"
#include "EngineCore/LowLevel/Core/Maths/Frustum.h"
#include "EngineCore/LowLevel/Core/Maths/Vector3.h"
#include "EngineCore/LowLevel/Core/MemoryCategory.h"
#include "EngineCore/LowLevel/Core/Queue.h"
#include "EngineCore/LowLevel/Core/String.h"
#include "EngineCore/LowLevel/Core/Types.h"

#include <cmath>

namespace Corvane::EngineCore {

class File;
class GFXMaterial;
class GFXMesh;
class GFXTexture;
class Object;
class ObjectCameraAttributes;
class Terrain;
class TerrainChunk;

// A quadtree over a terrain's grid of chunks. Leaves are the chunks; inner nodes stand for
// square blocks of chunks with textures of their own. Each update picks the nodes to draw
// (finer near the cameras), orders them and streams their textures one step at a time.
class TerrainChunkTree {
public:
    static constexpr u32 kNone = 0xFFFFFFFFu;
    static constexpr u32 kKeepRingSize = 92;
    // Node flags.
    static constexpr u32 kNodeFlagStored = 0x1;
    static constexpr u32 kNodeFlagMeshNeeded = 0x2;
    static constexpr u32 kNodeFlagFailed[3] = {0x4, 0x8, 0x10};
    static constexpr u32 kNodeFlagOpening[3] = {0x20, 0x40, 0x80};
    static constexpr u32 kNodeFlagsRuntime = 0x2 | 0x4 | 0x8 | 0x10;
    static constexpr u32 kNodeFlagsOpening = 0x20 | 0x40 | 0x80;
    // Texture slots.
    static constexpr u32 kSlotColor = 0;
    static constexpr u32 kSlotNormal = 1;
    static constexpr u32 kSlotLight = 2;
    // A loaded tree deeper than this is refused: no chunk grid with 16-bit counts needs it.
    static constexpr u32 kMaxLoadedDepth = 32;
    // Node meshes use 16-bit indices: an inner node of R cells per side has (R + 1)^2 grid and
    // 4(R + 1) skirt vertices, which fit below 65,536 up to R = 253.
    static constexpr u8 kMaxNodeMeshResolution = 253;

    struct Node {
        u32 parent = kNone;
        u32 children[4] = {kNone, kNone, kNone, kNone}; // absent over an empty half of a block
        u32 chunk = kNone;
        u32 flags = kNodeFlagMeshNeeded;
        Box box;
        u8 level = 0;
        Object* object = nullptr;
        String names[3];
        GFXTexture* textures[3] = {nullptr, nullptr, nullptr};
        u32 keys[3] = {0, 0, 0};
        // Set when the subtree was released and nothing in it was drawn since.
        bool released = false;

        bool IsLeaf() const { return chunk != kNone; }
    };
    struct ActiveNode {
        u32 node = kNone;
        f32 distance = 0.0f;
        u8 visible = 0;
        GFXTexture* textures[3] = {nullptr, nullptr, nullptr};
        f32 rectangle[4] = {0.0f, 0.0f, 1.0f, 1.0f}; // offset u, offset v, scale u, scale v
    };
    struct TextureInfo {
        GFXTexture* texture = nullptr;
        u32 count = 0;
    };
    struct KeptMesh {
        u32 node = kNone;
        GFXMesh* mesh = nullptr;
    };

    TerrainChunkTree();
    ~TerrainChunkTree();
    TerrainChunkTree(const TerrainChunkTree&) = delete;
    TerrainChunkTree& operator=(const TerrainChunkTree&) = delete;

    bool Build(Terrain* owner);
    // Reads the tree section; a malformed one is refused and the tree is built from the chunks.
    bool Load(File& file, u8 version, Terrain* owner);
    bool Save(File& file);

    f32 GetHeightAt(bool interpolate, f32 x, f32 z) const;
    Vector3 GetNormalAt(bool interpolate, f32 x, f32 z) const;
    void UpdateSectors();

    void Update(const Array<Object*>& cameras);
    bool SelectNodes(u32 node);
    static int CompareActiveNodes(const void* a, const void* b);
    u32 FindTextureSource(u32 activeIndex);
    bool StreamNodeTextures(u32 node);
    // Gives a node flagged 0x2 its mesh (from the keep ring or built from the chunks' heights)
    // on its object's shape; always true.
    bool BuildNodeMesh(u32 node);
    void ReleaseSubtree(u32 node);
    void ApplyTerrainQuality();
    bool IsEligible(u32 node) const;
    bool IsComplete(u32 node) const;

    void ReleaseNodeTexture(u32 node, u32 slot);
    void ReleaseNodeMesh(u32 node);
    void KeepTexture(GFXTexture* texture);
    void KeepMesh(u32 node, GFXMesh* mesh);
    GFXMesh* FindKeptMesh(u32 node) const;
    GFXTexture* FindSharedTexture(u32 key) const;
    void AddSharedTextureRef(u32 key, GFXTexture* texture);
    void ReleaseSharedTextureRef(u32 key);

    // The sample index along one side of a map of the given side (above 0) nearest below t.
    static u32 NearestStep(f32 t, u32 side)
    {
        const f32 s = std::trunc(t * static_cast<f32>(side - 1));
        return s > 0.0f ? (s < static_cast<f32>(side - 1) ? static_cast<u32>(s) : side - 1) : 0u;
    }

    void SetLODSwitchThreshold(f32 value) { lodSwitchThreshold = value; }
    f32 GetLODSwitchThreshold() const { return lodSwitchThreshold; }
    f32 GetStatus() const { return streamingStatus; }
    u32 GetNodeCount() const { return nodes.GetCount(); }
    const Node& GetNodeAt(u32 index) const { return *nodes[index]; }
    u32 GetRootCount() const { return roots.GetCount(); }
    u32 GetRootAt(u32 index) const { return roots[index]; }
    u8 GetTotalDepth() const { return totalDepth; }
    u32 GetActiveNodeCount() const { return activeNodes.GetCount(); }
    const ActiveNode& GetActiveNodeAt(u32 index) const { return activeNodes[index]; }
    u8 GetTerrainQuality() const { return terrainQuality; }
    const String& GetInFlightPath() const { return inFlightPath; }

    // What a draw pass needs besides the active nodes: the mesh a node's object shows (null while
    // it has none), the material the node meshes' subsets carry, and the cells per side the node
    // meshes are built with (the terrain's resolution within 1..kMaxNodeMeshResolution; 0 without
    // a terrain).
    GFXMesh* GetNodeMesh(u32 node) const;
    GFXMaterial* GetMaterial() const { return material; }
    u32 GetNodeMeshResolution() const;
    u32 GetKeptMeshCount() const { return keptMeshes.GetCount(); }
    u32 GetKeptTextureCount() const { return keptTextures.GetCount(); }

private:
    void Clear();
    void CopySettings(Terrain* owner);
    u32 AllocateNode();
    bool BuildNode(u32 index, u32 r0, u32 r1, u32 c0, u32 c1);
    bool HasChunks(u32 r0, u32 r1, u32 c0, u32 c1) const;
    void MakeLeaf(Node& node);
    bool GiveInnerObject(Node& node);
    void ComputeLevels();
    Box UniteChildren(u32 index);
    void AddActiveNode(u32 node);
    void AddCoarseActiveNode(u32 node);
    bool StreamRootTextures(Node& node);
    bool StreamFromCache(Node& node);
    bool StreamFromFiles(Node& node);
    void TakeTexture(Node& node, u32 slot, GFXTexture* texture, u32 key);
    bool CreateMaterial();
    bool FillNodeMesh(u32 index, GFXMesh& mesh);
    void ShowNodeMesh(Node& node, GFXMesh* mesh);
    const TerrainChunk* FindChunk(f32 x, f32 z, f32& u, f32& v) const;
    // The stored sample nearest below a world point; null where the grid names no chunk or the
    // chunk's map is empty.
    const TerrainGeometryMap::Element* FindSample(f32 x, f32 z) const;
    // The chunk lookup in two steps, so that a grid of points locates each row and column once.
    void LocateOnAxis(f32 coordinate, bool alongX, u32& cell, f32& t) const;
    const TerrainChunk* ChunkAtCell(u32 column, u32 row) const;

    Terrain* terrain = nullptr;
    Box bounds;
    u32 chunkCountX = 0;
    u32 chunkCountZ = 0;
    u32 chunkSize = 0;
    Array<u32, MemoryCategory::Terrain> roots;
    Array<Node*, MemoryCategory::Terrain> nodes;
    Array<ActiveNode, MemoryCategory::Terrain> activeNodes;
    IntegerHashTable<TextureInfo, MemoryCategory::Terrain> sharedTextures;
    Queue<GFXTexture*, MemoryCategory::Terrain> keptTextures{kKeepRingSize};
    Queue<KeptMesh, MemoryCategory::Terrain> keptMeshes{kKeepRingSize};
    GFXMaterial* material = nullptr;
    // Faults of the terrain's settings already logged, so a frame's meshes log them once.
    bool resolutionLogged = false;
    bool cellSizeLogged = false;
    u32 streamingInterval = 1;
    u32 updatesSinceLastStream = 0;
    Array<Vector3, MemoryCategory::Terrain> cameraPositions;
    Array<Frustum, MemoryCategory::Terrain> cameraFrustums;
    Array<Object*, MemoryCategory::Terrain> cameraObjects;
    Array<const ObjectCameraAttributes*, MemoryCategory::Terrain> cameraAttributes;
    f32 streamingStatus = 0.0f;
    f32 lodSwitchThreshold = 0.5f;
    String cacheDownloadName;
    String inFlightName;
    String inFlightPath;
    u8 terrainQuality = 4;
    u8 totalDepth = 0;
    bool sceneFolderSet = false;
    String sceneFolder;
    String dataProfile;
    String textureExtension{".pvr"};
};

} // namespace Corvane::EngineCore
