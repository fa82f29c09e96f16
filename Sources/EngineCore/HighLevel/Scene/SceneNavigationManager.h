#pragma once

#include "EngineCore/LowLevel/Core/Array.h"
#include "EngineCore/LowLevel/Core/Maths/Vector3.h"
#include "EngineCore/LowLevel/Core/MemoryCategory.h"
#include "EngineCore/LowLevel/Core/Types.h"

namespace Corvane::EngineCore {

// Stand-in for the scene's navigation graph until the scene subsystem lands: nodes with up to
// eight neighbours and the A* path search navigation controllers use. Nothing is loaded from
// scene files yet; code and tests add nodes and links directly.
class SceneNavigationManager {
public:
    static constexpr u16 kNodeBorder = 0x1;
    static constexpr u16 kNodeInUse = 0x100;
    static constexpr u16 kNodeDisabled = 0x200;
    static constexpr u32 kNeighbourCount = 8;

    struct Node {
        u16 flags = 0;
        u8 buildMark = 0;
        u8 searchTag = 0;
        u32 cluster = kInvalidIndex;
        f32 f = 0.0f;
        f32 g = 0.0f;
        f32 h = 0.0f;
        Node* parent = nullptr;
        Vector3 position;
        u32 neighbours[kNeighbourCount] = {kInvalidIndex, kInvalidIndex, kInvalidIndex, kInvalidIndex,
                                           kInvalidIndex, kInvalidIndex, kInvalidIndex, kInvalidIndex};
    };

    SceneNavigationManager() = default;
    ~SceneNavigationManager() = default;
    SceneNavigationManager(const SceneNavigationManager&) = delete;
    SceneNavigationManager& operator=(const SceneNavigationManager&) = delete;

    void Clear();
    // Appends a node; its index, or kInvalidIndex when out of memory.
    u32 AddNode(const Vector3& position, u32 cluster);
    // Links a node's neighbour slot (0 to 7) to another node, or unlinks it with kInvalidIndex.
    bool SetNeighbour(u32 node, u32 slot, u32 neighbour);

    u32 GetNodeCount() const { return nodes.GetCount(); }
    Node& GetNode(u32 index) { return nodes[index]; }
    const Node& GetNode(u32 index) const { return nodes[index]; }
    bool IsValidNode(i64 index) const { return index >= 0 && index < i64(nodes.GetCount()); }

    // A* from start to goal over the neighbour links, avoiding disabled nodes and nodes in use
    // other than the goal. Appends the goal first and the start last; start equal to goal
    // appends nothing. False when no path exists or an index is not a node.
    bool FindPath(u32 start, u32 goal, Array<u32, MemoryCategory::Navigation>& path);

private:
    void ResetSearchMarkers();
    Node* PopOpenList();
    void RiseInOpenList(u32 position, bool onTies);

    Array<Node, MemoryCategory::Navigation> nodes;
    Array<Node*, MemoryCategory::Navigation> openList;
    u8 openMarker = 2;
    u8 closedMarker = 3;
};

} // namespace Corvane::EngineCore
