/*
 * Builds a binary tree over a triangle list and later copies out the triangles whose node boxes
 * meet a view frustum. Build checks the input, takes budget for its peak memory, copies the
 * indices into one working list and hands the root's range to SplitNode. SplitNode partitions that
 * range in place and recurses, appending the triangles a node keeps to the final index list before
 * its children add theirs. Cull locks the output buffer, moves the frustum into object space if
 * asked and lets CollectVisibleNodes walk the finished nodes.
 */
#include "EngineCore/LowLevel/Graphics/GFXCullingTree.h"

#include "EngineCore/LowLevel/Core/Maths/Frustum.h"
#include "EngineCore/LowLevel/Core/Maths/Matrix44.h"
#include "EngineCore/LowLevel/Graphics/GFXIndexBuffer.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"

namespace Corvane::EngineCore {

namespace {

// Axis numbers are those of GetLongestAxis: 1 is x, 2 is y, and any other value selects z.
f32 Component(const Vector3& v, u8 axis) { return axis == 1 ? v.x : (axis == 2 ? v.y : v.z); }

f32& Component(Vector3& v, u8 axis) { return axis == 1 ? v.x : (axis == 2 ? v.y : v.z); }

// Both ends are inclusive, so a corner exactly on a split plane counts as inside both halves. A
// triangle that only touches the plane can therefore still move down to a child.
bool Inside(const Box& box, const Vector3& p)
{
    return p.x >= box.min.x && p.x <= box.max.x && p.y >= box.min.y && p.y <= box.max.y && p.z >= box.min.z &&
           p.z <= box.max.z;
}

// All six values must be zero. A flat quad at z = 0 reaching x = 1 passes as real geometry, while
// a mesh with every vertex at the origin does not.
bool IsAllZero(const Box& box)
{
    return box.min.x == 0.0f && box.min.y == 0.0f && box.min.z == 0.0f && box.max.x == 0.0f && box.max.y == 0.0f &&
           box.max.z == 0.0f;
}

// The first point replaces the box instead of widening it. Otherwise points at x = 5 and x = 7
// would give 0..7 from the zeroed start, not 5..7.
void Extend(Box& box, const Vector3& p, bool first)
{
    if (first) {
        box.min = p;
        box.max = p;
        return;
    }
    box.min.x = p.x < box.min.x ? p.x : box.min.x;
    box.min.y = p.y < box.min.y ? p.y : box.min.y;
    box.min.z = p.z < box.min.z ? p.z : box.min.z;
    box.max.x = p.x > box.max.x ? p.x : box.max.x;
    box.max.y = p.y > box.max.y ? p.y : box.max.y;
    box.max.z = p.z > box.max.z ? p.z : box.max.z;
}

} // namespace

// Scratch data shared by the whole recursion. Each node owns one contiguous range of work, while
// upper and lower are refilled at every split and hold a node's result only until its first child
// runs.
struct GFXCullingTree::BuildState {
    const GFXVertexBuffer* vertices;
    Array<u16> work;
    Array<u16> upper;
    Array<u16> lower;
    // Starts at the full budget and drops to the lowest budget at which a node split; Build
    // derives the tree depth from it.
    u32 smallestSplitBudget;
    bool failed;
};

void GFXCullingTree::Clear()
{
    nodes.RemoveAll(true, true);
    indices.RemoveAll(true, true);
    depth = 0;
    share.Give();
}

// Takes and releases its own read locks. With an index buffer only the referenced vertices count,
// so unused ones do not enlarge the box; if a lock fails the box comes back as initialised.
Box GFXCullingTree::ComputeBoundingBox(GFXVertexBuffer* vertices, GFXIndexBuffer* indexBuffer)
{
    Box box{};
    if (!vertices->Lock(GFXVertexBuffer::kLockRead))
        return box;
    if (indexBuffer != nullptr) {
        if (!indexBuffer->Lock(GFXIndexBuffer::kLockRead)) {
            vertices->Unlock();
            return box;
        }
        for (u32 i = 0; i < indexBuffer->GetIndexCount(); ++i)
            Extend(box, vertices->GetPosition(indexBuffer->GetIndex(i)), i == 0);
        indexBuffer->Unlock();
    } else {
        for (u32 v = 0; v < vertices->GetVertexCount(); ++v)
            Extend(box, vertices->GetPosition(v), v == 0);
    }
    vertices->Unlock();
    return box;
}

// Ties go to the later axis: extents 4, 4, 2 give 2 (y), extents 4, 2, 4 give 3 (z), and a cube
// gives 3.
u8 GFXCullingTree::GetLongestAxis(const Box& box)
{
    const f32 dx = box.max.x - box.min.x;
    const f32 dy = box.max.y - box.min.y;
    const f32 dz = box.max.z - box.min.z;
    if (dx > dy)
        return dx > dz ? 1 : 3;
    return dy > dz ? 2 : 3;
}

bool GFXCullingTree::Build(GFXVertexBuffer* vertices, GFXIndexBuffer* indexBuffer, u32 depthBudget)
{
    // The old tree goes first, so a failed build leaves an empty tree, not the previous one.
    Clear();
    if (vertices == nullptr || vertices->GetVertexCount() == 0 || vertices->GetVertexCount() > kMaxVertices ||
        !vertices->HasAttribute(GFXVertexBuffer::kPosition) ||
        (indexBuffer != nullptr && indexBuffer->GetIndexCount() == 0))
        return false;
    const u32 n = indexBuffer != nullptr ? indexBuffer->GetIndexCount() : vertices->GetVertexCount();

    // The most the build holds at once, taken before any of it: three work lists and the kept
    // index list of n entries each, and the nodes first reserved (about 16 bytes an index).
    const u32 reservedNodes = n / 3 > 0 ? n / 3 : 1;
    GameBudgetShare building;
    // For n = 3000 this asks for 24,000 bytes of 16-bit lists plus 1,000 nodes. The sum is made in
    // 64 bits so that a large n cannot wrap it.
    if (!building.Take(u64(n) * sizeof(u16) * 4 + u64(reservedNodes) * sizeof(Node), "Culling tree"))
        return false;

    // Indices are read as vertex positions below: one past the vertices would read outside the
    // buffer, so such a subset gets no tree rather than a wild read.
    BuildState state{vertices, {}, {}, {}, depthBudget, false};
    // The work list needs its n entries present because it is written by position. The side lists
    // need only capacity, and n is enough even if every triangle falls on one side.
    if (!state.work.Grow(n) || state.work.AddEmpty(n, false) == kInvalidIndex || !state.upper.Grow(n) ||
        !state.lower.Grow(n))
        return false;
    if (indexBuffer != nullptr) {
        for (u32 i = 0; i < n; ++i) {
            const u32 index = indexBuffer->GetIndex(i);
            if (index >= vertices->GetVertexCount())
                return false;
            // The cast loses nothing: the index is below the vertex count, which is at most
            // kMaxVertices.
            state.work[i] = u16(index);
        }
    } else {
        for (u32 i = 0; i < n; ++i)
            state.work[i] = u16(i);
    }

    if (!nodes.Grow(reservedNodes))
        return false;
    const Box rootBox = ComputeBoundingBox(vertices, indexBuffer);
    if (IsAllZero(rootBox)) {
        Clear();
        return false;
    }
    nodes.Add(Node{0.0f, 0, -1, -1, -1, 0, 0, rootBox});
    depth = depthBudget;
    // An index ends up in at most one node, so n entries hold the whole final list. The vertex
    // lock stays held through the recursion because SplitNode reads positions.
    if (!indices.Grow(n) || !vertices->Lock(GFXVertexBuffer::kLockRead)) {
        Clear();
        return false;
    }
    SplitNode(state, 0, depthBudget, 0, n);
    vertices->Unlock();
    if (state.failed) {
        Clear();
        return false;
    }
    nodes.FreeExtra();
    // Counts the levels that split: with a budget of 10, splits at 10 and 9 give 10 - 9 + 1 = 2. A
    // root that stays a leaf also gives 1.
    depth = depthBudget - state.smallestSplitBudget + 1;
    // The tree keeps its part of what the build took; the work lists' part goes back with them.
    // Nodes past those reserved (a build that split more than planned) are held already.
    const u64 kept = u64(nodes.GetCapacity()) * sizeof(Node) + u64(indices.GetCapacity()) * sizeof(u16);
    // If building took 100 bytes and the tree keeps 120, 100 move over and 20 are added; if it
    // keeps 60, only 60 move.
    const u64 moved = kept < building.GetBytes() ? kept : building.GetBytes();
    share.TakeFrom(building, moved);
    if (kept > moved)
        share.Add(kept - moved);
    return true;
}

// Expects the vertices locked, the node's box set and its indices in work[first, first + count).
// The node is passed by index because adding children may move the node array.
void GFXCullingTree::SplitNode(BuildState& state, u32 node, u32 budget, u32 first, u32 count)
{
    // A zero budget makes a leaf of any size, which also keeps budget - 1 below from wrapping.
    if (budget == 0 || count < kLeafIndexLimit) {
        nodes[node].firstIndex = indices.GetCount();
        nodes[node].indexCount = count;
        for (u32 i = 0; i < count; ++i)
            indices.Add(state.work[first + i]);
        return;
    }
    if (budget < state.smallestSplitBudget)
        state.smallestSplitBudget = budget;

    const Box box = nodes[node].box;
    const u8 axis = GetLongestAxis(box);
    f32 sum = 0.0f;
    for (u32 i = 0; i < count; ++i)
        sum += Component(state.vertices->GetPosition(state.work[first + i]), axis);
    const f32 mean = sum / f32(count);
    // The plane goes through the vertex coordinate closest to the mean, not the mean itself. For
    // 0, 1 and 10 the mean is about 3.67, so the split is 1; on a tie the earlier vertex wins.
    f32 split = Component(state.vertices->GetPosition(state.work[first]), axis);
    f32 closest = split > mean ? split - mean : mean - split;
    for (u32 i = 1; i < count; ++i) {
        const f32 value = Component(state.vertices->GetPosition(state.work[first + i]), axis);
        const f32 distance = value > mean ? value - mean : mean - value;
        if (distance < closest) {
            closest = distance;
            split = value;
        }
    }
    nodes[node].splitValue = split;
    nodes[node].splitAxis = axis;
    // Recorded before any triangle is added, so the crossing triangles appended below start here
    // and the children's follow them.
    nodes[node].firstIndex = indices.GetCount();
    nodes[node].indexCount = 0;
    Box upperBox = box;
    Box lowerBox = box;
    Component(upperBox.min, axis) = split;
    Component(lowerBox.max, axis) = split;

    state.upper.RemoveAll(false, true);
    state.lower.RemoveAll(false, true);
    for (u32 t = 0; t + 3 <= count; t += 3) {
        const u16* corner = &state.work[first + t];
        const Vector3 a = state.vertices->GetPosition(corner[0]);
        const Vector3 b = state.vertices->GetPosition(corner[1]);
        const Vector3 c = state.vertices->GetPosition(corner[2]);
        Array<u16>* side = nullptr;
        // The upper half is tested first, so a triangle lying entirely in the plane goes there and
        // is stored once.
        if (Inside(upperBox, a) && Inside(upperBox, b) && Inside(upperBox, c))
            side = &state.upper;
        else if (Inside(lowerBox, a) && Inside(lowerBox, b) && Inside(lowerBox, c))
            side = &state.lower;
        for (u32 k = 0; k < 3; ++k)
            side != nullptr ? void(side->Add(corner[k])) : void(indices.Add(corner[k]));
        if (side == nullptr)
            nodes[node].indexCount += 3;
    }

    // The working range is shared by the whole build: write both lists back over it before
    // recursing, since the children reuse the state's scratch lists.
    const u32 upperCount = state.upper.GetCount();
    const u32 lowerCount = state.lower.GetCount();
    // With 900 indices, 450 upper and 300 lower, the upper child gets offsets 0 to 449 and the
    // lower one 450 to 749. The 150 crossing indices are already in the final list, so their slots
    // are free.
    for (u32 i = 0; i < upperCount; ++i)
        state.work[first + i] = state.upper[i];
    for (u32 i = 0; i < lowerCount; ++i)
        state.work[first + upperCount + i] = state.lower[i];

    if (upperCount > 0) {
        const u32 child = nodes.Add(Node{0.0f, 0, -1, -1, i32(node), 0, 0, upperBox});
        if (child == kInvalidIndex) {
            // Callers further up keep going after this; Build reads the flag once the recursion
            // ends and discards the whole tree.
            state.failed = true;
            return;
        }
        nodes[node].upperChild = i32(child);
        // The child may hold as many indices as its parent when everything falls on one side; the
        // shrinking budget is what ends the recursion then.
        SplitNode(state, child, budget - 1, first, upperCount);
    }
    if (lowerCount > 0) {
        const u32 child = nodes.Add(Node{0.0f, 0, -1, -1, i32(node), 0, 0, lowerBox});
        if (child == kInvalidIndex) {
            state.failed = true;
            return;
        }
        nodes[node].lowerChild = i32(child);
        SplitNode(state, child, budget - 1, first + upperCount, lowerCount);
    }
}

bool GFXCullingTree::Cull(GFXIndexBuffer* out, const Frustum& frustum, const Matrix44* objectInverse,
                          const Matrix44& object) const
{
    // False means only that there was no buffer to write. An empty tree or nothing in view gives
    // true with a draw count of 0.
    if (out == nullptr || !out->Lock(GFXIndexBuffer::kLockWrite))
        return false;
    out->SetDrawIndexCount(0);
    u32 drawCount = 0;
    if (nodes.GetCount() > 0) {
        if (objectInverse != nullptr) {
            Frustum local = frustum;
            local.Transform(*objectInverse, &object);
            CollectVisibleNodes(local, out, drawCount);
        } else {
            CollectVisibleNodes(frustum, out, drawCount);
        }
    }
    out->SetDrawIndexCount(drawCount);
    out->Unlock();
    return true;
}

void GFXCullingTree::CollectVisibleNodes(const Frustum& frustum, GFXIndexBuffer* out, u32& drawCount) const
{
    const u32 capacity = out->GetIndexCount();
    // Pre-order walk: the node, its whole upper subtree, then its lower child.
    Array<u32> pending;
    // The root is pushed unchecked, so the caller must make sure the tree has nodes.
    pending.Add(0);
    while (pending.GetCount() > 0) {
        const u32 at = pending[pending.GetCount() - 1];
        pending.RemoveAt(pending.GetCount() - 1);
        const Node& node = nodes[at];
        // Child boxes lie within their parent's, so rejecting a node skips its whole subtree.
        if (!frustum.IntersectsBox(node.box))
            continue;
        // Copy no more than the buffer still holds: a smaller buffer keeps the first triangles.
        const u32 room = capacity - drawCount;
        // With room for 300 indices and 270 written, a node of 60 copies 30. drawCount thus never
        // passes capacity, and the subtraction above cannot wrap.
        const u32 copy = node.indexCount < room ? node.indexCount : room;
        for (u32 i = 0; i < copy; ++i)
            out->SetIndex(drawCount + i, indices[node.firstIndex + i]);
        drawCount += copy;
        // Pushed before the upper child because the last entry is taken first; the output then
        // follows the stored index order.
        if (node.lowerChild >= 0)
            pending.Add(u32(node.lowerChild));
        if (node.upperChild >= 0)
            pending.Add(u32(node.upperChild));
    }
}

} // namespace Corvane::EngineCore
