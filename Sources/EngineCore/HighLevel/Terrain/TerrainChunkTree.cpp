/*
 * Builds, loads, saves and queries a quadtree over a terrain's chunk grid, with single chunks as
 * leaves and blocks of chunks as inner nodes. Build cuts the grid into blocks that each get a
 * root, while Load takes the tree from the file and turns to Build if the stored one does not hold
 * together. Both begin by clearing the old tree and copying the terrain's settings. Nodes link to
 * each other by index into one list, so its order must not change while a tree stands. Height and
 * normal queries bypass the nodes and go from grid cell to chunk to sample.
 */
#include "EngineCore/HighLevel/Terrain/TerrainChunkTree.h"

#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectFactory.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/HighLevel/Scene/SceneSectorManager.h"
#include "EngineCore/HighLevel/Terrain/Terrain.h"
#include "EngineCore/Kernel/FileManager.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/LogCategory.h"
#include "EngineCore/LowLevel/Core/Memory.h"
#include "EngineCore/LowLevel/Core/Maths/Space.h"
#include "EngineCore/LowLevel/Graphics/GFXMaterial.h"
#include "EngineCore/LowLevel/Graphics/GFXMesh.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"

#include <cmath>
#include <vector>

namespace Corvane::EngineCore {

TerrainChunkTree::TerrainChunkTree()
{
    CreateMaterial();
}

TerrainChunkTree::~TerrainChunkTree()
{
    Clear();
    if (material != nullptr)
        material->Release();
    material = nullptr;
}

// Also empties both keep rings: their entries name nodes of the tree being dropped.
void TerrainChunkTree::Clear()
{
    // Each kept texture carries a reference taken in KeepTexture, which must be released as it
    // leaves the ring.
    GFXTexture* kept = nullptr;
    while (keptTextures.PopFront(kept))
        kept->Release();
    KeptMesh keptMesh;
    while (keptMeshes.PopFront(keptMesh))
        if (keptMesh.mesh != nullptr)
            keptMesh.mesh->Release();
    // The path is what names the pending open to the file manager, so it is used here before it is
    // emptied.
    if (!inFlightPath.IsEmpty())
        if (FileManager* files = Kernel::GetInstance()->GetFileManager()) {
            files->CancelOpenFile(inFlightPath);
            files->CloseFile(inFlightPath);
        }
    inFlightPath.Empty();
    inFlightName.Empty();
    // The release calls take an index into nodes, so the whole list must still stand here. Nodes
    // are freed only in the loop that follows.
    for (u32 i = 0; i < nodes.GetCount(); ++i) {
        Node* node = nodes[i];
        // A leaf's object stays with its chunk: it must not go on showing this tree's mesh.
        ReleaseNodeMesh(i);
        if (node->object != nullptr)
            node->object->Release();
        node->object = nullptr;
        for (u32 slot = 0; slot < 3; ++slot)
            ReleaseNodeTexture(i, slot);
    }
    for (Node*& node : nodes)
        Memory::Free(node, true);
    nodes.RemoveAll(true, false);
    sharedTextures.RemoveAll(true);
    roots.RemoveAll(true, false);
    activeNodes.RemoveAll(true, false);
    totalDepth = 0;
}

// Takes a snapshot of the terrain's bounds, grid counts and threshold for the queries to work
// with. The owner must not be null.
void TerrainChunkTree::CopySettings(Terrain* owner)
{
    terrain = owner;
    bounds = owner->GetBounds();
    chunkCountX = owner->GetChunkCountX();
    chunkCountZ = owner->GetChunkCountZ();
    const f32 width = std::fabs(bounds.max.x - bounds.min.x);
    // Sizes a u32 cannot hold (or that are not numbers) come only from broken files: they give 0,
    // which the queries treat as a degenerate grid.
    const f32 size = chunkCountX > 0 ? std::trunc(width / static_cast<f32>(chunkCountX)) : 0.0f;
    // Whole units only: a width of 325 over 10 chunks is 32.5 and is kept as 32. The upper limit
    // is the largest f32 below 2 to the power 32, since casting a value beyond the range of u32 is
    // undefined.
    chunkSize = size > 0.0f && size < 4294967040.0f ? static_cast<u32>(size) : 0;
    lodSwitchThreshold = owner->GetLODSwitchThreshold();
}

// The list stores pointers, so a Node reference stays good while further nodes are added.
u32 TerrainChunkTree::AllocateNode()
{
    Node* node = CORVANE_NEW(Node, MemoryCategory::Terrain);
    if (node == nullptr)
        return kNone;
    const u32 index = nodes.Add(node);
    if (index == kInvalidIndex)
        Memory::Free(node, true);
    return index;
}

// Creates the shape of an inner node and puts it at the middle of the node's box in X and Z, at
// height 0. The box must therefore be set first. The node keeps the new object's reference until
// Clear releases it.
bool TerrainChunkTree::GiveInnerObject(Node& node)
{
    ObjectFactory* factory = ObjectFactory::GetInstance();
    node.object = factory != nullptr ? factory->CreateObject(ObjectType::kShape, 0) : nullptr;
    if (node.object == nullptr)
        return false;
    const Vector3 centre((node.box.min.x + node.box.max.x) * 0.5f, 0.0f, (node.box.min.z + node.box.max.z) * 0.5f);
    node.object->GetTransform().SetTranslation(centre, kGlobalSpace);
    node.object->Update(true);
    return true;
}

// A leaf takes its chunk's object, box and texture names.
void TerrainChunkTree::MakeLeaf(Node& node)
{
    // The node's chunk index must be set before this. If it names no chunk, the node stays as it
    // was.
    TerrainChunk* chunk = terrain->GetChunkAt(node.chunk);
    if (chunk == nullptr)
        return;
    node.box = chunk->GetBox();
    node.object = chunk->GetObject();
    // The chunk keeps its own reference; this second one belongs to the node and is released in
    // Clear.
    if (node.object != nullptr)
        node.object->AddRef();
    node.names[kSlotColor] = chunk->GetColorMapName();
    node.names[kSlotNormal] = chunk->GetNormalMapName();
}

// Build ------------------------------------------------------------------------------------

bool TerrainChunkTree::Build(Terrain* owner)
{
    // Cleared before the checks, so a missing or empty terrain leaves an empty tree and not the
    // former one.
    Clear();
    if (owner == nullptr || owner->GetChunkCount() == 0)
        return false;
    CopySettings(owner);
    const u32 a = chunkCountX;
    const u32 b = chunkCountZ;
    const u32 m = a < b ? a : b;
    // Square blocks of m x m side by side along the longer axis; when that axis is not a multiple
    // of m the last block is cut to the grid, so that no chunk is left outside the tree.
    const u32 longer = a > b ? a : b;
    // Rounded up so that a remainder gets a block of its own. A grid of 10 by 4 has m = 4 and n =
    // (10 + 3) / 4 = 3, giving columns 0 to 3, 4 to 7 and 8 to 9. A side of 0 gives no blocks.
    const u32 n = m > 0 ? (longer + m - 1) / m : 0;
    for (u32 k = 0; k < n; ++k) {
        // Rows r run along Z and columns c along X; the upper ends r1 and c1 are not part of the
        // block.
        const u32 r0 = a < b ? k * m : 0;
        const u32 c0 = a < b ? 0 : k * m;
        const u32 r1 = a < b ? (r0 + m < b ? r0 + m : b) : m;
        const u32 c1 = a < b ? m : (c0 + m < a ? c0 + m : a);
        if (!HasChunks(r0, r1, c0, c1))
            continue;
        const u32 root = AllocateNode();
        if (root == kNone || roots.Add(root) == kInvalidIndex)
            break;
        BuildNode(root, r0, r1, c0, c1);
    }
    // Levels are worked out from the child links, so this must wait until the blocks are split.
    ComputeLevels();
    Log::MessageF(LogCategory::None, "Terrain quadtree built : %d nodes (total depth : %d)", int(nodes.GetCount()),
                  int(totalDepth));
    return true;
}

// Chunks are listed row by row: a block holds one when its first cell names an existing chunk.
bool TerrainChunkTree::HasChunks(u32 r0, u32 r1, u32 c0, u32 c1) const
{
    // The first cell has the lowest index in its block, so if it lies past the end of the list, so
    // do the others. In a grid 4 wide with 10 chunks, column 2 of row 2 is 2 + 4 * 2 = 10 and
    // names no chunk.
    return r0 < r1 && c0 < c1 && u64(c0) + u64(chunkCountX) * r0 < terrain->GetChunkCount();
}

// A block whose side is not a power of two splits into halves of which some are empty (a block
// one chunk wide has no left half): such children stay absent, so every chunk has one leaf.
bool TerrainChunkTree::BuildNode(u32 index, u32 r0, u32 r1, u32 c0, u32 c1)
{
    // A block of one cell is a leaf, and its chunk index follows from its row and column.
    if (r0 + 1 >= r1 && c0 + 1 >= c1) {
        nodes[index]->chunk = c0 + chunkCountX * r0;
        MakeLeaf(*nodes[index]);
        return true;
    }
    // The lower half is the smaller one for odd sides: rows 0 to 3 (end excluded) split into row 0
    // and rows 1 to 2. A side of one cell puts the middle at its start, which leaves the lower
    // half empty.
    const u32 rm = r0 + (r1 - r0) / 2;
    const u32 cm = c0 + (c1 - c0) / 2;
    // The order fixes which child slot covers which quarter: low rows and low columns, high rows
    // and low columns, low rows and high columns, then high rows and high columns.
    const u32 ranges[4][4] = {{r0, rm, c0, cm}, {rm, r1, c0, cm}, {r0, rm, cm, c1}, {rm, r1, cm, c1}};
    for (u32 k = 0; k < 4; ++k) {
        if (!HasChunks(ranges[k][0], ranges[k][1], ranges[k][2], ranges[k][3]))
            continue;
        // The children present are allocated before any of them is split, so siblings sit next to
        // each other in the list and after their parent.
        const u32 child = AllocateNode();
        if (child == kNone)
            return false;
        nodes[child]->parent = index;
        nodes[index]->children[k] = child;
    }
    for (u32 k = 0; k < 4; ++k) {
        const u32 child = nodes[index]->children[k];
        if (child != kNone)
            BuildNode(child, ranges[k][0], ranges[k][1], ranges[k][2], ranges[k][3]);
    }
    // Done after the children: the box is united from theirs, and the object's place is taken from
    // the box.
    Node& node = *nodes[index];
    node.box = UniteChildren(index);
    GiveInnerObject(node);
    return true;
}

// Looks at direct children only, so their boxes must be up to date already. A node without
// children gets its own box back.
Box TerrainChunkTree::UniteChildren(u32 index)
{
    const Node& node = *nodes[index];
    Box box;
    bool first = true;
    for (u32 child : node.children) {
        if (child >= nodes.GetCount())
            continue;
        const Box& c = nodes[child]->box;
        if (first) {
            box = c;
            first = false;
            continue;
        }
        box.min = Vector3(std::fmin(box.min.x, c.min.x), std::fmin(box.min.y, c.min.y), std::fmin(box.min.z, c.min.z));
        box.max = Vector3(std::fmax(box.max.x, c.max.x), std::fmax(box.max.y, c.max.y), std::fmax(box.max.z, c.max.z));
    }
    return first ? node.box : box;
}

void TerrainChunkTree::ComputeLevels()
{
    // Children before parents: a reverse breadth-first order from the roots.
    std::vector<u32> order;
    for (u32 root : roots)
        order.push_back(root);
    // The list grows while it is walked. Indices are used because push_back can move the storage
    // and invalidate iterators.
    for (size_t i = 0; i < order.size(); ++i)
        for (u32 child : nodes[order[i]]->children)
            if (child < nodes.GetCount())
                order.push_back(child);
    // The test comes before the decrement, so the unsigned index still visits 0 and then stops.
    for (size_t i = order.size(); i-- > 0;) {
        // One above the highest child: children of a block cut to the grid may differ in level.
        Node& node = *nodes[order[i]];
        node.level = 0;
        for (u32 child : node.children)
            if (child < nodes.GetCount() && nodes[child]->level + 1 > node.level)
                node.level = static_cast<u8>(nodes[child]->level + 1);
    }
    // The first root stands for the whole tree. In a built tree its block is not cut short: 4 by 4
    // chunks give level 2 and a depth of 3.
    totalDepth = roots.IsEmpty() ? 0 : static_cast<u8>(nodes[roots[0]]->level + 1);
}

// File section -----------------------------------------------------------------------------

namespace {

// Holds a node as the file states it, so that the whole tree can be checked before any node or
// object is made.
struct StoredNode {
    u32 parent = TerrainChunkTree::kNone;
    u32 chunk = TerrainChunkTree::kNone;
    u32 flags = 0;
    Box box;
    String names[3];
    u32 children[4] = {TerrainChunkTree::kNone, TerrainChunkTree::kNone, TerrainChunkTree::kNone,
                       TerrainChunkTree::kNone};
};

// Every node reached exactly once from a root, down no deeper than the limit; indices in range;
// children naming their parent; leaves naming existing chunks.
bool IsSoundTree(const std::vector<u32>& roots, const std::vector<StoredNode>& stored, u32 chunkCount)
{
    const u32 count = static_cast<u32>(stored.size());
    if (roots.empty() && chunkCount > 0)
        return false;
    std::vector<u8> depth(count, 0);
    std::vector<bool> reached(count, false);
    std::vector<u32> pending;
    for (u32 root : roots) {
        // Also refuses a root that is listed twice or that names a parent.
        if (root >= count || reached[root] || stored[root].parent != TerrainChunkTree::kNone)
            return false;
        reached[root] = true;
        depth[root] = 1;
        pending.push_back(root);
    }
    while (!pending.empty()) {
        const u32 index = pending.back();
        pending.pop_back();
        const StoredNode& node = stored[index];
        // A leaf ends its branch here; its child links are not checked, because the file stores
        // none for a leaf.
        if (node.chunk != TerrainChunkTree::kNone) {
            if (node.chunk >= chunkCount)
                return false;
            continue;
        }
        if (depth[index] >= TerrainChunkTree::kMaxLoadedDepth)
            return false;
        // Children over empty halves of a block are absent, but an inner node has at least one.
        bool anyChild = false;
        for (u32 child : node.children) {
            if (child == TerrainChunkTree::kNone)
                continue;
            anyChild = true;
            // Refusing a child already reached rules out loops and shared children. Each node is
            // thus queued once at most, which makes the walk end.
            if (child >= count || reached[child] || stored[child].parent != index)
                return false;
            reached[child] = true;
            depth[child] = static_cast<u8>(depth[index] + 1);
            pending.push_back(child);
        }
        if (!anyChild)
            return false;
    }
    // A node that no root leads to would be missed by ComputeLevels and Save, which both start
    // from the roots.
    for (bool r : reached)
        if (!r)
            return false;
    return true;
}

} // namespace

// Reads the section into plain records, checks them as a whole, and only then creates nodes. A
// malformed section is no failure to the caller, as the tree can be made again from the chunks.
bool TerrainChunkTree::Load(File& file, u8 version, Terrain* owner)
{
    Clear();
    if (owner == nullptr)
        return true;
    CopySettings(owner);
    u16 rootCount = 0;
    file.ReadUInt16(rootCount);
    // A root index takes 2 bytes. If the count cannot fit, neither roots nor nodes are read.
    bool sound = u64(rootCount) * 2 <= file.GetBytesLeftInSection();
    std::vector<u32> storedRoots;
    for (u32 i = 0; i < rootCount && sound; ++i) {
        u16 root = 0;
        file.ReadUInt16(root);
        storedRoots.push_back(root);
    }
    u16 nodeCount = 0;
    file.ReadUInt16(nodeCount);
    // 12 bytes are the three numbers every record has, which is all a leaf stores: 100 nodes need
    // at least 1200 bytes. This bounds the allocation below.
    sound = sound && u64(nodeCount) * 12 <= file.GetBytesLeftInSection();
    std::vector<StoredNode> stored;
    if (sound)
        stored.resize(nodeCount);
    for (StoredNode& node : stored) {
        file.ReadUInt32(node.parent);
        file.ReadUInt32(node.chunk);
        file.ReadUInt32(node.flags);
        // A leaf's box, names and object come from its chunk, so its record ends here.
        if (node.chunk != kNone)
            continue;
        file.ReadVector3(node.box.min);
        file.ReadVector3(node.box.max);
        file.ReadString(node.names[kSlotColor]);
        file.ReadString(node.names[kSlotNormal]);
        if (version >= 18)
            file.ReadString(node.names[kSlotLight]);
        for (u32& child : node.children)
            file.ReadUInt32(child);
    }
    if (!sound || !IsSoundTree(storedRoots, stored, owner->GetChunkCount())) {
        Log::Warning(LogCategory::LoadSave, "Terrain chunk tree section is malformed: the tree is built from the chunks");
        Build(owner);
        return true;
    }

    for (u32 root : storedRoots)
        roots.Add(root);
    // Links are indices into the stored list, so nodes must be created in the same order. The list
    // is empty after Clear, and record 0 becomes node 0.
    for (const StoredNode& record : stored) {
        const u32 index = AllocateNode();
        if (index == kNone)
            break;
        Node& node = *nodes[index];
        node.parent = record.parent;
        node.chunk = record.chunk;
        // Meshes belong to a single run, so each loaded node is marked as needing one whatever its
        // stored flags say.
        node.flags = (record.flags & ~kNodeFlagsRuntime) | kNodeFlagMeshNeeded;
        if (node.IsLeaf()) {
            MakeLeaf(node);
            if (TerrainChunk* chunk = terrain->GetChunkAt(node.chunk))
                node.names[kSlotLight] = chunk->GetLightMapName();
            continue;
        }
        node.box = record.box;
        for (u32 slot = 0; slot < 3; ++slot)
            node.names[slot] = record.names[slot];
        for (u32 k = 0; k < 4; ++k)
            node.children[k] = record.children[k];
        GiveInnerObject(node);
    }
    // Fewer nodes than records means that an allocation failed part way. Stored links could then
    // point past the end of the list, so the tree is made again from the chunks.
    if (nodes.GetCount() != stored.size()) {
        Build(owner);
        return true;
    }
    // Levels and total depth are not stored in the file and are derived from the links.
    ComputeLevels();
    for (u32 root : roots) {
        BuildNodeMesh(root);
        StreamNodeTextures(root);
    }
    return true;
}

// Brings the inner boxes up to date, then writes roots and nodes in the layout that Load reads.
// Nodes go out in list order, because their links are indices into that list.
bool TerrainChunkTree::Save(File& file)
{
    // Inner boxes follow their children, deepest first.
    std::vector<u32> order;
    for (u32 root : roots)
        order.push_back(root);
    for (size_t i = 0; i < order.size(); ++i)
        for (u32 child : nodes[order[i]]->children)
            if (child < nodes.GetCount())
                order.push_back(child);
    for (size_t i = order.size(); i-- > 0;)
        if (!nodes[order[i]]->IsLeaf())
            nodes[order[i]]->box = UniteChildren(order[i]);

    bool written = file.WriteUInt16(static_cast<u16>(roots.GetCount()));
    for (u32 root : roots)
        written = file.WriteUInt16(static_cast<u16>(root)) && written;
    // The node count is stored in 16 bits, so the section can describe at most 65535 nodes.
    written = file.WriteUInt16(static_cast<u16>(nodes.GetCount())) && written;
    for (const Node* node : nodes) {
        // Flags as a reader takes them: the mesh, failure and in-flight bits are this run's state.
        const u32 flags = (node->flags & ~(kNodeFlagsRuntime | kNodeFlagsOpening)) | kNodeFlagMeshNeeded;
        written = file.WriteUInt32(node->parent) && file.WriteUInt32(node->chunk) && file.WriteUInt32(flags) && written;
        if (node->IsLeaf())
            continue;
        written = file.WriteVector3(node->box.min) && file.WriteVector3(node->box.max) && written;
        for (const String& name : node->names)
            written = file.WriteString(name) && written;
        for (u32 child : node->children)
            written = file.WriteUInt32(child) && written;
    }
    return written;
}

// Queries ----------------------------------------------------------------------------------

namespace {

// Turns an offset along an axis into a cell from 0 to count - 1, with points outside the grid
// going to the nearest border cell. With an extent of 320 and 10 cells, offset 100 gives 3.125 and
// so cell 3, while offset 320 gives 10 and is brought back to 9.
u32 GridCell(f32 offset, f32 extent, u32 count)
{
    // Written as a negated test so that an extent that is not a number also ends here.
    if (count == 0 || !(extent > 0.0f))
        return 0;
    const f32 f = offset / extent * static_cast<f32>(count);
    // Values too large for a u32 are replaced before the cast, then brought down to the last cell
    // below.
    const u32 cell = f > 0.0f ? (f < 4294967040.0f ? static_cast<u32>(f) : 0xFFFFFFFFu) : 0;
    return cell < count - 1 ? cell : count - 1;
}

} // namespace

// The grid cell along one axis and the point's place across that cell's chunk (0 to 1).
void TerrainChunkTree::LocateOnAxis(f32 coordinate, bool alongX, u32& cell, f32& t) const
{
    const f32 low = alongX ? bounds.min.x : bounds.min.z;
    const f32 high = alongX ? bounds.max.x : bounds.max.z;
    cell = GridCell(coordinate - low, std::fabs(high - low), alongX ? chunkCountX : chunkCountZ);
    const f32 size = static_cast<f32>(chunkSize);
    // With chunks of 32, offset 100 lies in cell 3 at (100 - 96) / 32 = 0.125. A point before the
    // border keeps cell 0 and gets a negative place: offset -8 gives -0.25.
    t = size > 0.0f ? ((coordinate - low) - size * static_cast<f32>(cell)) / size : 0.0f;
}

// The chunk at a grid cell, or null where the grid names no chunk (a zero-width terrain, a grid
// that is not full).
const TerrainChunk* TerrainChunkTree::ChunkAtCell(u32 column, u32 row) const
{
    const u64 index = u64(column) + u64(chunkCountX) * row;
    return terrain != nullptr && index < terrain->GetChunkCount() ? terrain->GetChunkAt(static_cast<u32>(index))
                                                                  : nullptr;
}

// The chunk under a point and the point's place on it.
const TerrainChunk* TerrainChunkTree::FindChunk(f32 x, f32 z, f32& u, f32& v) const
{
    if (terrain == nullptr)
        return nullptr;
    u32 column = 0;
    u32 row = 0;
    // The place along X goes into v and the place along Z into u, matching how the geometry map is
    // indexed. Swapping them would mirror each chunk's samples across its diagonal.
    LocateOnAxis(x, true, column, v);
    LocateOnAxis(z, false, row, u);
    return ChunkAtCell(column, row);
}

namespace {

// The stored sample nearest below (u, v), or null for an empty map.
const TerrainGeometryMap::Element* NearestSample(const TerrainGeometryMap& map, f32 u, f32 v)
{
    const u32 side = map.GetSide();
    // The index below assumes a full square of samples; a map with another count is treated as
    // empty.
    if (side == 0 || map.GetElementCount() != side * side)
        return nullptr;
    // u moves fastest: with a side of 33, step 4 in u and step 2 in v give 4 + 33 * 2 = 70.
    return &map.GetElementAt(TerrainChunkTree::NearestStep(u, side) + side * TerrainChunkTree::NearestStep(v, side));
}

} // namespace

// Null stands for a missing chunk as well as for a map without samples, and the callers choose
// what to answer then.
const TerrainGeometryMap::Element* TerrainChunkTree::FindSample(f32 x, f32 z) const
{
    f32 u = 0.0f;
    f32 v = 0.0f;
    const TerrainChunk* chunk = FindChunk(x, z, u, v);
    return chunk != nullptr ? NearestSample(chunk->GetGeometryMap(), u, v) : nullptr;
}

// Without interpolation the stored sample's height is returned as it is; otherwise the chunk's map
// works it out. A point without a chunk gives 0, which a caller cannot tell from real ground at
// height 0.
f32 TerrainChunkTree::GetHeightAt(bool interpolate, f32 x, f32 z) const
{
    if (!interpolate) {
        const TerrainGeometryMap::Element* sample = FindSample(x, z);
        return sample != nullptr ? sample->height : 0.0f;
    }
    f32 u = 0.0f;
    f32 v = 0.0f;
    const TerrainChunk* chunk = FindChunk(x, z, u, v);
    return chunk != nullptr ? chunk->GetGeometryMap().SampleHeight(u, v) : 0.0f;
}

// Where there is no chunk, the interpolating path answers straight up, while the plain path
// returns a default vector.
Vector3 TerrainChunkTree::GetNormalAt(bool interpolate, f32 x, f32 z) const
{
    if (!interpolate) {
        const TerrainGeometryMap::Element* sample = FindSample(x, z);
        if (sample == nullptr)
            return Vector3();
        // Normals are stored as signed bytes scaled by 127, so 127 becomes 1 and 64 about 0.504.
        // The result is not normalized again.
        constexpr f32 k = 1.0f / 127.0f;
        return Vector3(sample->normal[0] * k, sample->normal[1] * k, sample->normal[2] * k);
    }
    f32 u = 0.0f;
    f32 v = 0.0f;
    const TerrainChunk* chunk = FindChunk(x, z, u, v);
    return chunk != nullptr ? chunk->GetGeometryMap().SampleNormal(u, v) : Vector3(0.0f, 1.0f, 0.0f);
}

// Does nothing until the terrain has a scene with a sector manager. Each object is placed by its
// node's box, which for an inner node covers the whole block.
void TerrainChunkTree::UpdateSectors()
{
    Scene* scene = terrain != nullptr ? terrain->GetScene() : nullptr;
    SceneSectorManager* sectors = scene != nullptr ? scene->GetSectorManager() : nullptr;
    if (sectors == nullptr)
        return;
    for (Node* node : nodes)
        if (node->object != nullptr)
            sectors->UpdateObjectSector(node->object, &node->box);
}

// Textures and meshes held for nodes -------------------------------------------------------

void TerrainChunkTree::ReleaseNodeTexture(u32 index, u32 slot)
{
    if (index >= nodes.GetCount() || slot >= 3)
        return;
    Node& node = *nodes[index];
    // The pending open is matched by texture name. It is cancelled along with the slot, and the
    // opening flag is cleared so that the node no longer counts as waiting for it.
    if (!inFlightName.IsEmpty() && node.names[slot] == inFlightName) {
        if (FileManager* files = Kernel::GetInstance()->GetFileManager()) {
            files->CancelOpenFile(inFlightPath);
            files->CloseFile(inFlightPath);
        }
        inFlightName.Empty();
        inFlightPath.Empty();
        node.flags &= ~kNodeFlagOpening[slot];
    }
    // A slot may have had only a pending open and no texture yet.
    if (node.textures[slot] == nullptr)
        return;
    // The shared table holds no reference of its own, so the count drops before the texture is
    // released. In the other order, the table could briefly name a texture that is already gone.
    if (node.keys[slot] != 0)
        ReleaseSharedTextureRef(node.keys[slot]);
    node.keys[slot] = 0;
    node.textures[slot]->Release();
    node.textures[slot] = nullptr;
}

// Takes a reference of its own, so the texture outlives the nodes that used it until newer ones
// push it out of the ring. A texture already kept is not added twice and does not move in the
// order.
void TerrainChunkTree::KeepTexture(GFXTexture* texture)
{
    if (texture == nullptr)
        return;
    for (u32 k = 0; k < keptTextures.GetCount(); ++k)
        if (keptTextures.GetAt(k) == texture)
            return;
    GFXTexture* oldest = nullptr;
    // A full ring first gives up its oldest entry together with the reference that entry held.
    if (keptTextures.GetCount() == kKeepRingSize && keptTextures.PopFront(oldest))
        oldest->Release();
    texture->AddRef();
    keptTextures.PushBack(texture);
}

// Key 0 means that the texture is not shared. The pointer comes back without an added reference,
// so a caller that keeps it must take one.
GFXTexture* TerrainChunkTree::FindSharedTexture(u32 key) const
{
    u32 slot = 0;
    return key != 0 && sharedTextures.SearchIndex(key, slot) ? sharedTextures.GetValueAt(slot).texture : nullptr;
}

// Counts the slots using a key, apart from the texture's own reference count. The first call
// stores the pointer and starts at 1; later calls with that key only count up and ignore the
// texture passed in.
void TerrainChunkTree::AddSharedTextureRef(u32 key, GFXTexture* texture)
{
    if (key == 0)
        return;
    u32 slot = 0;
    if (sharedTextures.SearchIndex(key, slot)) {
        ++sharedTextures.GetValueAt(slot).count;
        return;
    }
    sharedTextures.Add(key, TextureInfo{texture, 1});
}

void TerrainChunkTree::ReleaseSharedTextureRef(u32 key)
{
    u32 slot = 0;
    if (key == 0 || !sharedTextures.SearchIndex(key, slot))
        return;
    // The last use removes the entry, so a later search cannot return a texture that no slot holds
    // any more.
    if (--sharedTextures.GetValueAt(slot).count == 0)
        sharedTextures.RemoveAt(slot);
}

} // namespace Corvane::EngineCore
