#pragma once

#include "EngineCore/LowLevel/Core/Maths/Vector3.h"
#include "EngineCore/LowLevel/Core/Types.h"

#include <vector>

namespace Corvane::EngineCore {

struct Box;

// A bounding tree over the enabled activation zones of a scene, changed one zone at a time: a
// zone placed, moved or taken out costs the tree's height (about log n), never a rebuild. Each
// leaf is one zone and holds the zone's corners as given, so a leaf decides as the zone would;
// an inner node's box holds its children's (corners that are NaN are passed over). A zone placed
// goes beside the leaf whose box grows least with it, and the nodes on its way up are rotated
// wherever one child stands more than two levels taller than the other, so the height stays
// within a small multiple of log n whatever the order of the changes. After as many changes as
// there are leaves the tree is built again from the top (median splits), which keeps its boxes
// as tight as a tree built at once; that build costs each change about log n on average.
//
// A leaf keeps its number while it is moved; it is the zone's until Free. Room for the nodes is
// taken ahead (Reserve), so that placing a reserved zone never allocates.
class ActivationZoneTree {
public:
    static constexpr u32 kNone = 0xFFFFFFFFu;

    // Room for `zones` leaves and their inner nodes; false (nothing changed) when memory is short.
    bool Reserve(u32 zones);
    // A leaf for a zone with these corners, placed in the tree; kNone when no room was reserved.
    u32 Place(const Vector3& min, const Vector3& max);
    // The leaf taken out of the tree and given back.
    void Free(u32 leaf);
    // The leaf's corners changed: it is taken out and placed again under the same number.
    void Move(u32 leaf, const Vector3& min, const Vector3& max);
    // Every leaf given back and the storage released.
    void Clear();

    // True when a leaf's box touches the box (faces included).
    bool Touches(const Box& box) const;
    // Levels below the root (0 for a lone leaf or an empty tree).
    u32 GetHeight() const;
    u32 GetLeafCount() const { return leaves; }
    // What the tree may hold for each zone: its leaf and, at most, one inner node.
    static u64 BytesPerZone();

private:
    struct Node {
        Vector3 min;
        Vector3 max;
        u32 parent = kNone; // the next free node while the node is free
        u32 child1 = kNone; // kNone for a leaf
        u32 child2 = kNone;
        u32 height = 0;     // kNone while the node is free
    };
    // How many levels one child may stand above the other before a rotation.
    static constexpr u32 kSlack = 2;
    // Trees of fewer leaves are not built again from the top.
    static constexpr u32 kFirstRebuild = 64;

    u32 TakeNode();
    void GiveNode(u32 index);
    void Insert(u32 leaf, u32 spare);
    void Remove(u32 leaf);
    void Refit(u32 index);
    u32 Balance(u32 index);
    u32 Rotate(u32 index, u32 up);
    void Replace(u32 parent, u32 from, u32 to);
    void FixUpwards(u32 index);
    void Changed();
    void Rebuild();
    u32 BuildRange(std::vector<u32>& order, u32 first, u32 count);
    bool IsLeaf(u32 index) const { return nodes[index].child1 == kNone; }
    static bool BoxesTouch(const Node& node, const Box& box);
    static f32 Margin(const Vector3& min, const Vector3& max);
    static f32 GrownMargin(const Node& node, const Node& leaf);

    std::vector<Node> nodes;
    u32 root = kNone;
    u32 firstFree = kNone;
    u32 freeCount = 0;
    u32 leaves = 0;
    u32 changes = 0; // leaves placed, moved or freed since the tree was last built from the top
};

} // namespace Corvane::EngineCore
