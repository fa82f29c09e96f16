#pragma once

#include "EngineCore/LowLevel/Core/Array.h"
#include "EngineCore/LowLevel/Core/GameBudget.h"
#include "EngineCore/LowLevel/Core/Maths/Vector3.h"
#include "EngineCore/LowLevel/Core/MemoryCategory.h"
#include "EngineCore/LowLevel/Core/Types.h"

namespace Corvane::EngineCore {

class File;
class Scene;
struct Box;

// The navigation mesh of a scene: nodes on a regular horizontal grid, each linked to up to
// eight neighbours, grouped into connected clusters, with a lookup table of the node runs of
// equal x for point queries. Navigation controllers walk the paths its A* search finds.
// Main thread only; the search keeps its state in the nodes.
class SceneNavigationManager {
public:
    static constexpr u16 kNodeBorder = 0x1;
    static constexpr u16 kNodeInUse = 0x100;
    static constexpr u16 kNodeDisabled = 0x200;
    static constexpr u32 kNeighbourCount = 8;
    // The most nodes one path search takes from its open list: past them the search fails as
    // for an unreachable goal. A controller searches again every frame while it has no path, and
    // a full search of a graph of 437,000 nodes took 2.4 s of each frame.
    static constexpr u32 kMaxSearchedNodes = 1u << 17;
    // The most nodes all the controllers' searches of one frame take together (two full
    // searches): 400 controllers sent to an unreachable node searched 52 million nodes a frame
    // (7.8 s frames). A search that does not fit what is left waits for a later frame.
    static constexpr u32 kMaxSearchedNodesPerFrame = 2 * kMaxSearchedNodes;
    // The most nodes a section of a layout before 6 may list: the load rebuilds such a mesh
    // from the positions alone, about 1.5 microseconds a node in one frame (a million nodes
    // took 2.3 s even with the small clusters dropped in one pass; 300,000 nodes are known to load).
    static constexpr u32 kMaxRebuiltNodes = 1u << 19;
    // The section layout written; every version from 0 up is read.
    static constexpr u8 kSectionVersion = 8;

    struct Node {
        u16 flags = 0;
        u8 buildMark = 0;
        u8 searchTag = 0;
        u32 cluster = kInvalidIndex;
        f32 f = 0.0f;
        f32 g = 0.0f;
        f32 h = 0.0f;
        Node* parent = nullptr;
        // Where the node stands in the search's open heap while it is open there.
        u32 openSlot = 0;
        Vector3 position;
        u32 neighbours[kNeighbourCount] = {kInvalidIndex, kInvalidIndex, kInvalidIndex, kInvalidIndex,
                                           kInvalidIndex, kInvalidIndex, kInvalidIndex, kInvalidIndex};
    };

    // A run of consecutive nodes whose x lies within a quarter cell of the first one's.
    struct NodeLookupInfo {
        f32 x = 0.0f;
        u32 firstNode = 0;
        u32 nodeCount = 0;
    };

    struct NodeClusterInfo {
        Array<u32, MemoryCategory::Navigation> nodes;
    };

    SceneNavigationManager() = default;
    ~SceneNavigationManager();
    SceneNavigationManager(const SceneNavigationManager&) = delete;
    SceneNavigationManager& operator=(const SceneNavigationManager&) = delete;

    void SetScene(Scene* owner) { scene = owner; }
    Scene* GetScene() const { return scene; }

    void Clear();
    // Replaces the mesh with the section's; false, with a warning and an empty mesh, when the
    // section is malformed (a count beyond its bytes, an index that names no node or cluster),
    // lists more than kMaxRebuiltNodes nodes in a layout before 6, or its mesh does not fit the
    // game budget (the budget's line alone).
    bool Load(File& file);
    bool Save(File& file);

    // Building a graph by hand (tests and tools): appends a node, its index or kInvalidIndex.
    u32 AddNode(const Vector3& position, u32 cluster);
    // Links a node's neighbour slot (0 to 7) to another node, or unlinks it with kInvalidIndex.
    bool SetNeighbour(u32 node, u32 slot, u32 neighbour);

    u32 GetNodeCount() const { return nodes.GetCount(); }
    Node& GetNode(u32 index) { return nodes[index]; }
    const Node& GetNode(u32 index) const { return nodes[index]; }
    bool IsValidNode(i64 index) const { return index >= 0 && index < i64(nodes.GetCount()); }
    u32 GetLookupCount() const { return lookup.GetCount(); }
    const NodeLookupInfo& GetLookupAt(u32 index) const { return lookup[index]; }
    u32 GetClusterCount() const { return clusters.GetCount(); }
    const NodeClusterInfo& GetClusterAt(u32 index) const { return clusters[index]; }
    f32 GetCellSize() const { return cellSize; }
    void SetCellSize(f32 size) { cellSize = size; }
    u32 GetMinimumClusterSize() const { return minimumClusterSize; }
    void SetMinimumClusterSize(u32 size) { minimumClusterSize = size; }

    // A* from start to goal, avoiding disabled nodes and nodes in use other than the goal. On
    // success appends the goal first and the start last; start equal to goal appends nothing.
    bool FindPath(u32 start, u32 goal, Array<u32, MemoryCategory::Navigation>& path);

    enum class SearchResult : u8 {
        Found,
        // No path; settled tells whether searching again finds none either until the mesh
        // changes (no node in use stood in the way).
        Unreachable,
        // The frame's search allowance ran out first: the search is to be made again later.
        Deferred,
    };
    // FindPath for a controller's frame: the nodes it takes count against the frame's allowance.
    // turn is the controller's own: the frame in which its search last ran (0 for never), set
    // here. A controller whose search ran after that of one left waiting in the last frame
    // waits in its turn, so that searches which keep failing do not take every frame's
    // allowance from the controllers updated after them.
    SearchResult FindPathThisFrame(u32 start, u32 goal, Array<u32, MemoryCategory::Navigation>& path, u32& turn,
                                   bool& settled);
    // A new frame: its searches have the whole allowance again.
    void BeginFrame()
    {
        searchedThisFrame = 0;
        ++frameSerial;
        oldestWaitingTurn = oldestWaitingThisFrame;
        oldestWaitingThisFrame = kInvalidIndex;
    }
    u32 GetNodesSearchedThisFrame() const { return searchedThisFrame; }
    // Counts the changes to nodes, links and their disabled flags: a search that failed on its
    // own fails again while the count stays.
    u32 GetChangeCount() const { return changeCount; }
    void NoteNodesChanged() { ++changeCount; }
    // Node indices, or kInvalidIndex (-1) when there is none.
    u32 FindNearestNode(const Vector3& point);
    u32 FindNearestNodeInCluster(const Vector3& point, u32 cluster);
    u32 GetRandomNode(u32 cluster);
    void EnableNodesInBox(const Box& box, bool enable);

    // Recomputes order, duplicates, links, borders, lookup and clusters from the node positions.
    void RebuildMesh();

private:
    bool LoadNodes(File& file, u8 version, u32 count);
    bool LoadLookup(File& file, u32 count);
    bool LoadClusters(File& file);
    bool CheckLoadedIndices(u8 version) const;
    // Adds to the share; false, with the budget's line, when the bytes do not fit.
    bool Take(u64 bytes);
    u64 ClusterBytes() const;
    void ResetRuntimeState();

    void ResetSearchMarkers();
    // The search itself: limit caps the nodes taken (past it, cut is set); claimed tells whether
    // a node in use was passed over.
    bool Search(u32 start, u32 goal, Array<u32, MemoryCategory::Navigation>& path, u32 limit, u32& searched,
                bool& cut, bool& claimed);
    Node* PopOpenList();
    void RiseInOpenList(u32 position, bool onTies);
    void SwapInOpenList(u32 a, u32 b);
    void AppendPath(const Node& goal, Array<u32, MemoryCategory::Navigation>& path) const;

    u32 FindNodeInLookup(const Vector3& point) const;
    u32 ChooseLookupEntry(f32 x) const;
    u32 FindNodeInRun(const NodeLookupInfo& entry, f32 z) const;
    u32 FindClosestHeightInColumn(u32 node, f32 y) const;
    u32 FindNearestEnabledNode(const Vector3& point) const;

    void SortNodes();
    // False when a quit came first.
    bool RemoveDuplicateNodes();
    // False when a quit came first.
    bool ComputeNeighbours();
    // Links a node to the candidates of its cells, in the order given.
    void ComputeNodeNeighbours(u32 index, const u32* first, const u32* last);
    void ComputeBorders();
    void BuildLookup();
    void BuildClusters();
    void FloodCluster(u32 first, u32 cluster);
    // Drops the clusters under the minimum size and their nodes; removed tells whether any
    // went. False when a quit came first.
    bool RemoveSmallClusters(bool& removed);
    void ValidateNeighbours();

    Scene* scene = nullptr;
    Array<Node, MemoryCategory::Navigation> nodes;
    Array<NodeLookupInfo, MemoryCategory::Navigation> lookup;
    Array<NodeClusterInfo, MemoryCategory::Navigation> clusters;
    f32 cellSize = 1.0f;
    f32 reservedSetting = 0.25f;
    u32 minimumClusterSize = 5;
    u32 reservedValue = 0;
    Array<Node*, MemoryCategory::Navigation> openList;
    // What a loaded section's nodes, lookup and clusters hold of the game budget, taken before
    // each is made: a section of 68 KB named 16 million clusters.
    GameBudgetShare share;
    // The load failed with its own line already (budget, quit).
    bool toldWhy = false;
    bool searchCapLogged = false;
    u32 searchedThisFrame = 0;
    u32 frameSerial = 1;
    // The oldest turn of the controllers whose search waited in the last frame and in this one.
    u32 oldestWaitingTurn = kInvalidIndex;
    u32 oldestWaitingThisFrame = kInvalidIndex;
    u32 changeCount = 0;
    bool frameCapLogged = false;
    u8 openMarker = 2;
    u8 closedMarker = 3;
};

} // namespace Corvane::EngineCore
