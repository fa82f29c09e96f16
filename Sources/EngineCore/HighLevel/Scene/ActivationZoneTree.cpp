#include "EngineCore/HighLevel/Scene/ActivationZoneTree.h"

#include "EngineCore/LowLevel/Core/Growth.h"
#include "EngineCore/LowLevel/Core/Maths/Box.h"

#include <algorithm>
#include <new>
#include <stdexcept>

namespace Corvane::EngineCore {

namespace {

// The smaller and the larger of two corners' values; a NaN one is passed over, so that a zone
// with a NaN corner (which touches nothing) does not spoil the boxes above it.
f32 Lower(f32 a, f32 b)
{
    return (b < a || a != a) ? b : a;
}

f32 Upper(f32 a, f32 b)
{
    return (b > a || a != a) ? b : a;
}

f32 OnAxis(const Vector3& v, u32 axis)
{
    return axis == 0 ? v.x : axis == 1 ? v.y : v.z;
}

} // namespace

u64 ActivationZoneTree::BytesPerZone()
{
    return 2 * sizeof(Node);
}

bool ActivationZoneTree::Reserve(u32 zones)
{
    const u64 needed = 2 * u64(zones);
    if (needed <= nodes.capacity())
        return true;
    const u32 next = Growth::NextCapacity(static_cast<u32>(nodes.capacity()), needed, kNone - 1);
    if (next == 0)
        return false;
    try {
        nodes.reserve(next);
    } catch (const std::bad_alloc&) {
        return false;
    } catch (const std::length_error&) {
        return false;
    }
    return true;
}

u32 ActivationZoneTree::TakeNode()
{
    if (firstFree != kNone) {
        const u32 index = firstFree;
        firstFree = nodes[index].parent;
        --freeCount;
        nodes[index] = Node{};
        return index;
    }
    nodes.emplace_back(); // within the room reserved: Place checked it
    return static_cast<u32>(nodes.size() - 1);
}

void ActivationZoneTree::GiveNode(u32 index)
{
    nodes[index] = Node{};
    nodes[index].height = kNone;
    nodes[index].parent = firstFree;
    firstFree = index;
    ++freeCount;
}

u32 ActivationZoneTree::Place(const Vector3& min, const Vector3& max)
{
    const u64 wanted = root == kNone ? 1 : 2;
    if (freeCount + u64(nodes.capacity() - nodes.size()) < wanted)
        return kNone;
    const u32 leaf = TakeNode();
    nodes[leaf].min = min;
    nodes[leaf].max = max;
    Insert(leaf, root == kNone ? kNone : TakeNode());
    ++leaves;
    Changed();
    return leaf;
}

void ActivationZoneTree::Free(u32 leaf)
{
    if (leaf == kNone)
        return;
    Remove(leaf);
    GiveNode(leaf);
    --leaves;
    Changed();
}

void ActivationZoneTree::Move(u32 leaf, const Vector3& min, const Vector3& max)
{
    Remove(leaf); // gives back the leaf's parent, which the insert takes again
    nodes[leaf].min = min;
    nodes[leaf].max = max;
    Insert(leaf, root == kNone ? kNone : TakeNode());
    Changed();
}

void ActivationZoneTree::Clear()
{
    nodes = {};
    changes = 0;
    root = kNone;
    firstFree = kNone;
    freeCount = 0;
    leaves = 0;
}

u32 ActivationZoneTree::GetHeight() const
{
    return root == kNone ? 0 : nodes[root].height;
}

// Half the box's surface plus its edges: the surface ranks boxes as the chance of meeting a query,
// the edges rank flat, thin and point-like boxes, whose surface is 0.
f32 ActivationZoneTree::Margin(const Vector3& min, const Vector3& max)
{
    const f32 x = max.x - min.x, y = max.y - min.y, z = max.z - min.z;
    return x * y + y * z + z * x + x + y + z;
}

// The margin of the box holding both; NaN or infinite margins only make a choice arbitrary.
f32 ActivationZoneTree::GrownMargin(const Node& node, const Node& leaf)
{
    const Vector3 min{Lower(node.min.x, leaf.min.x), Lower(node.min.y, leaf.min.y), Lower(node.min.z, leaf.min.z)};
    const Vector3 max{Upper(node.max.x, leaf.max.x), Upper(node.max.y, leaf.max.y), Upper(node.max.z, leaf.max.z)};
    return Margin(min, max);
}

// Finds the place where the leaf adds least to the boxes' margins (going down one side only, so
// the cost is the height), joins it there under `spare` and fixes the nodes above.
void ActivationZoneTree::Insert(u32 leaf, u32 spare)
{
    if (root == kNone) {
        root = leaf;
        nodes[leaf].parent = kNone;
        return;
    }
    const Node& added = nodes[leaf];
    u32 index = root;
    while (!IsLeaf(index)) {
        const Node& node = nodes[index];
        const f32 combined = GrownMargin(node, added);
        // Joining here makes a new node of the combined box; going down grows this one anyway.
        const f32 here = 2 * combined;
        const f32 inherited = 2 * (combined - Margin(node.min, node.max));
        const auto costOf = [&](u32 child) {
            const Node& c = nodes[child];
            const f32 grown = GrownMargin(c, added);
            return (IsLeaf(child) ? grown : grown - Margin(c.min, c.max)) + inherited;
        };
        const f32 cost1 = costOf(node.child1);
        const f32 cost2 = costOf(node.child2);
        if (here < cost1 && here < cost2)
            break;
        index = cost1 < cost2 ? node.child1 : node.child2;
    }
    const u32 parent = nodes[index].parent;
    Node& join = nodes[spare];
    join.parent = parent;
    join.child1 = index;
    join.child2 = leaf;
    nodes[index].parent = spare;
    nodes[leaf].parent = spare;
    if (parent == kNone)
        root = spare;
    else
        Replace(parent, index, spare);
    FixUpwards(spare);
}

void ActivationZoneTree::Remove(u32 leaf)
{
    if (leaf == root) {
        root = kNone;
        return;
    }
    const u32 parent = nodes[leaf].parent;
    const u32 above = nodes[parent].parent;
    const u32 sibling = nodes[parent].child1 == leaf ? nodes[parent].child2 : nodes[parent].child1;
    nodes[sibling].parent = above;
    if (above == kNone)
        root = sibling;
    else
        Replace(above, parent, sibling);
    GiveNode(parent);
    nodes[leaf].parent = kNone;
    if (above != kNone)
        FixUpwards(above);
}

void ActivationZoneTree::Replace(u32 parent, u32 from, u32 to)
{
    if (nodes[parent].child1 == from)
        nodes[parent].child1 = to;
    else
        nodes[parent].child2 = to;
}

void ActivationZoneTree::FixUpwards(u32 index)
{
    while (index != kNone) {
        index = Balance(index);
        Refit(index);
        index = nodes[index].parent;
    }
}

void ActivationZoneTree::Refit(u32 index)
{
    Node& node = nodes[index];
    const Node& a = nodes[node.child1];
    const Node& b = nodes[node.child2];
    node.height = 1 + (a.height > b.height ? a.height : b.height);
    node.min = {Lower(a.min.x, b.min.x), Lower(a.min.y, b.min.y), Lower(a.min.z, b.min.z)};
    node.max = {Upper(a.max.x, b.max.x), Upper(a.max.y, b.max.y), Upper(a.max.z, b.max.z)};
}

// When one child stands more than kSlack levels taller than the other, the taller one takes the
// node's place (children are in no order, so one rotation fixes both uneven shapes). A slack of
// 2 rather than 1 rotates less often: each rotation pairs subtrees by height, not by place, and
// at 1 the boxes of a tree grown leaf by leaf overlapped three times as much.
u32 ActivationZoneTree::Balance(u32 index)
{
    const Node& node = nodes[index];
    if (IsLeaf(index) || node.height < 2)
        return index;
    const u32 h1 = nodes[node.child1].height;
    const u32 h2 = nodes[node.child2].height;
    if (h2 > h1 + kSlack)
        return Rotate(index, node.child2);
    if (h1 > h2 + kSlack)
        return Rotate(index, node.child1);
    return index;
}

// `up`, a child of the node, takes the node's place; the node becomes its child and takes the
// shorter of its children, the taller one staying with `up`.
u32 ActivationZoneTree::Rotate(u32 index, u32 up)
{
    const u32 f = nodes[up].child1;
    const u32 g = nodes[up].child2;
    const u32 taller = nodes[f].height > nodes[g].height ? f : g;
    const u32 shorter = taller == f ? g : f;
    const u32 parent = nodes[index].parent;
    nodes[up].parent = parent;
    if (parent == kNone)
        root = up;
    else
        Replace(parent, index, up);
    Replace(index, up, shorter);
    nodes[shorter].parent = index;
    nodes[up].child1 = index;
    nodes[up].child2 = taller;
    nodes[index].parent = up;
    Refit(index);
    Refit(up);
    return up;
}

// Once as many changes as there are leaves were made since the last build, the tree is built
// again from the top: the changes placed leaves one by one, which keeps the height low but lets
// the boxes overlap more than splits at the median do. The build is paid by those changes.
void ActivationZoneTree::Changed()
{
    if (++changes >= leaves && changes >= kFirstRebuild)
        Rebuild();
}

void ActivationZoneTree::Rebuild()
{
    changes = 0;
    if (leaves < 3)
        return;
    std::vector<u32> order;
    try {
        order.reserve(leaves);
    } catch (const std::bad_alloc&) {
        return; // the tree as it stands still decides right
    }
    for (u32 i = 0; i < nodes.size(); ++i) {
        if (nodes[i].height == kNone)
            continue;
        if (IsLeaf(i))
            order.push_back(i);
        else
            GiveNode(i);
    }
    root = BuildRange(order, 0, static_cast<u32>(order.size()));
    nodes[root].parent = kNone;
}

// Splits the leaves at the median of their centres along the axis where the centres spread
// most; a NaN centre (from a NaN or infinite corner) counts as 0, so the order stays defined.
u32 ActivationZoneTree::BuildRange(std::vector<u32>& order, u32 first, u32 count)
{
    if (count == 1)
        return order[first];
    const auto centre = [this](u32 leaf, u32 axis) {
        const f32 c = (OnAxis(nodes[leaf].min, axis) + OnAxis(nodes[leaf].max, axis)) * 0.5f;
        return c == c ? c : 0.0f;
    };
    f32 low[3], high[3];
    for (u32 axis = 0; axis < 3; ++axis) {
        low[axis] = high[axis] = centre(order[first], axis);
        for (u32 i = first + 1; i < first + count; ++i) {
            const f32 c = centre(order[i], axis);
            low[axis] = c < low[axis] ? c : low[axis];
            high[axis] = c > high[axis] ? c : high[axis];
        }
    }
    u32 axis = 0;
    for (u32 a = 1; a < 3; ++a)
        if (high[a] - low[a] > high[axis] - low[axis])
            axis = a;
    const auto begin = order.begin() + first;
    std::nth_element(begin, begin + count / 2, begin + count,
                     [&centre, axis](u32 a, u32 b) { return centre(a, axis) < centre(b, axis); });
    const u32 left = BuildRange(order, first, count / 2);
    const u32 right = BuildRange(order, first + count / 2, count - count / 2);
    const u32 index = TakeNode(); // one of the inner nodes given back by Rebuild
    nodes[index].child1 = left;
    nodes[index].child2 = right;
    nodes[left].parent = index;
    nodes[right].parent = index;
    Refit(index);
    return index;
}

// Corners as given, not reordered: a zone whose min passes its max on an axis still touches
// the boxes that reach over both; a NaN corner touches nothing. An inner node's box holds every
// corner below it, so it touches whatever one of its zones touches.
bool ActivationZoneTree::BoxesTouch(const Node& node, const Box& box)
{
    return node.min.x <= box.max.x && node.min.y <= box.max.y && node.min.z <= box.max.z &&
           node.max.x >= box.min.x && node.max.y >= box.min.y && node.max.z >= box.min.z;
}

// Walks down the first child first and back up by the parents: no stack, whatever the height.
bool ActivationZoneTree::Touches(const Box& box) const
{
    if (root == kNone)
        return false;
    u32 index = root;
    for (;;) {
        if (BoxesTouch(nodes[index], box)) {
            if (IsLeaf(index))
                return true;
            index = nodes[index].child1;
            continue;
        }
        for (;;) {
            if (index == root)
                return false;
            const u32 parent = nodes[index].parent;
            if (nodes[parent].child1 == index) {
                index = nodes[parent].child2;
                break;
            }
            index = parent;
        }
    }
}

} // namespace Corvane::EngineCore
