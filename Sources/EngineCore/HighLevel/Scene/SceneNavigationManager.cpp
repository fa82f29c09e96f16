/*
 * Holds a walkable mesh as a graph of nodes on a horizontal grid, loads and saves it, and answers
 * path and nearest-point queries on it. Everything refers to nodes by index: a node's eight links,
 * the lookup runs of equal x and the cluster member lists, so whatever moves nodes must derive
 * these again. Layouts before version 6 keep just their positions, from which RebuildMesh sorts,
 * thins, links and groups the nodes in that fixed order. The path search is an A* whose heap and
 * tags live on the nodes themselves, so one search runs at a time on a mesh. Bytes taken from the
 * game budget during a load are given back by Clear, and changeCount moves on with each edit.
 */
#include "EngineCore/HighLevel/Scene/SceneNavigationManager.h"

#include "EngineCore/HighLevel/AI/ScriptInterrupt.h"
#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/LogBudget.h"
#include "EngineCore/LowLevel/Core/Maths/Box.h"
#include "EngineCore/LowLevel/Core/Maths/Math.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace Corvane::EngineCore {

namespace {

// Step cost of each neighbour slot: the four grid directions, then the four diagonals.
constexpr f32 kStepCost[SceneNavigationManager::kNeighbourCount] = {10, 10, 10, 10, 14, 14, 14, 14};
// Grid offset of each slot, in cells (x, z).
constexpr int kSlotOffsetX[SceneNavigationManager::kNeighbourCount] = {0, 0, 1, -1, 1, 1, -1, -1};
// Read together with kSlotOffsetX: slot 5, for example, is the diagonal (1, 1). The order must
// match kStepCost and the links stored in files, where slots 0 to 3 are the straight ones.
constexpr int kSlotOffsetZ[SceneNavigationManager::kNeighbourCount] = {-1, 1, 0, 0, -1, 1, -1, 1};
// What the log reports per node and per lookup entry.
constexpr u32 kReportedNodeSize = 80;
// Also the size of an entry in the file, one float and two 32-bit counts, which LoadLookup uses to
// check a count against the bytes left.
constexpr u32 kLookupEntrySize = 12;

// Bytes of one node in the section: flags, position and four links, then four more links from
// version 4 and the cluster number from version 6. That makes 30, 46 and 50 bytes, and must follow
// what LoadNodes reads.
u32 NodeRecordSize(u8 version)
{
    return 2 + 12 + 16 + (version >= 4 ? 16 : 0) + (version >= 6 ? 4 : 0);
}

constexpr const char* kBudgetName = "Navigation mesh";
// What the allocator keeps beside each block a cluster's members take.
constexpr u64 kBlockRecordBytes = 16;

// Returns false so that a caller can log the reason and leave in one statement. It releases
// nothing: Load calls it before anything is read into the arrays, or after its own Clear.
bool FailLoad(const char* what)
{
    Log::WarningF(LogCategory::LoadSave, "Navigation section rejected : %s", what);
    return false;
}

} // namespace

SceneNavigationManager::~SceneNavigationManager()
{
    Clear();
}

// The arrays are emptied before their share of the budget is given back. Tags vanish with the
// nodes, so the search markers can restart at 2 and 3. The cell size and the other settings stay
// as they were, which lets Load call this first and still fall back on them.
void SceneNavigationManager::Clear()
{
    nodes.RemoveAll(true, true);
    lookup.RemoveAll(true, true);
    clusters.RemoveAll(true, true);
    openList.RemoveAll(true, true);
    share.Give();
    openMarker = 2;
    closedMarker = 3;
    ++changeCount;
}

// The node enters neither the lookup nor a cluster's member list, even when a cluster is given, so
// FindNearestNode cannot return it until BuildLookup has run again.
u32 SceneNavigationManager::AddNode(const Vector3& position, u32 cluster)
{
    Node node;
    node.position = position;
    node.cluster = cluster;
    ++changeCount;
    return nodes.Add(node);
}

// Sets a one-way link: the other node's link back is a separate call, and the border flag is not
// updated. kInvalidIndex removes the link; any other index must name an existing node, or nothing
// changes and the result is false.
bool SceneNavigationManager::SetNeighbour(u32 node, u32 slot, u32 neighbour)
{
    if (node >= nodes.GetCount() || slot >= kNeighbourCount ||
        (neighbour != kInvalidIndex && neighbour >= nodes.GetCount()))
        return false;
    nodes[node].neighbours[slot] = neighbour;
    ++changeCount;
    return true;
}

// ---------------------------------------------------------------------------------------------
// File section

bool SceneNavigationManager::Load(File& file)
{
    Clear();
    toldWhy = false;
    u8 version = 0;
    u32 count = 0;
    // The settings are read into locals and reach the members once the whole section has passed
    // its checks. A layout too old to hold one of them keeps the manager's present value.
    f32 cell = cellSize;
    f32 setting = reservedSetting;
    u32 minimumSize = minimumClusterSize;
    u32 reserved = reservedValue;
    if (!file.ReadUInt8(version))
        return FailLoad("no version");
    if (version >= 3 && !file.ReadFloat(cell))
        return FailLoad("no cell size");
    if (!file.ReadUInt32(count))
        return FailLoad("no node count");
    // Checked before anything is allocated, since the rebuild of an older layout costs far more
    // than the read of a complete one.
    if (version < 6 && count > kMaxRebuiltNodes)
        return FailLoad("more nodes than an older layout's rebuild takes (524288)");
    bool loaded = LoadNodes(file, version, count);
    if (loaded && version >= 2) {
        u32 lookupCount = 0;
        loaded = file.ReadUInt32(lookupCount) && LoadLookup(file, lookupCount);
    }
    if (loaded && version >= 6)
        loaded = LoadClusters(file);
    if (loaded && version >= 7)
        loaded = file.ReadFloat(setting) && file.ReadUInt32(minimumSize);
    if (loaded && version >= 8)
        loaded = file.ReadUInt32(reserved);
    // Runs last because links and cluster numbers can be checked only when both the node and the
    // cluster counts are known.
    if (loaded)
        loaded = CheckLoadedIndices(version);
    if (!loaded) {
        // A failure may leave arrays half filled and part of the budget taken; both go here. When
        // toldWhy is set, the cause was a refused budget or a quit, and the general warning is
        // left out.
        Clear();
        if (toldWhy)
            return false;
        return FailLoad("malformed content");
    }
    // These must be set before RebuildMesh, which takes its tolerances from cellSize and its size
    // limit from minimumClusterSize.
    cellSize = cell;
    reservedSetting = setting;
    minimumClusterSize = minimumSize;
    reservedValue = reserved;
    ResetRuntimeState();
    if (version < 6) {
        RebuildMesh();
        // The rebuild makes at most what the nodes it started from held, and it is made already.
        share.Recount(u64(nodes.GetCount()) * sizeof(Node) + u64(lookup.GetCount()) * sizeof(NodeLookupInfo) +
                      ClusterBytes());
    }
    return true;
}

// Counts capacity rather than use, since capacity is what a block occupies. A cluster with room
// for 8 members adds 8 * 4 + 16 = 48 bytes to its own record; one without a block adds the record
// alone.
u64 SceneNavigationManager::ClusterBytes() const
{
    u64 bytes = u64(clusters.GetCount()) * sizeof(NodeClusterInfo);
    for (const NodeClusterInfo& cluster : clusters)
        if (cluster.nodes.GetCapacity() > 0)
            bytes += u64(cluster.nodes.GetCapacity()) * sizeof(u32) + kBlockRecordBytes;
    return bytes;
}

// Adds to the share that Clear gives back as a whole, so a caller that fails later has nothing to
// return itself. A refusal sets toldWhy, which keeps Load from adding its general warning.
bool SceneNavigationManager::Take(u64 bytes)
{
    if (share.Take(bytes, kBudgetName))
        return true;
    toldWhy = true;
    return false;
}

bool SceneNavigationManager::LoadNodes(File& file, u8 version, u32 count)
{
    // The count comes from the file, so it is held against the bytes left, in 64 bits, before it
    // sizes an allocation. The budget is asked second, for the size in memory, which differs from
    // the size in the file.
    if (u64(count) * NodeRecordSize(version) > file.GetBytesLeftInSection() || !Take(u64(count) * sizeof(Node)))
        return false;
    nodes.Grow(count);
    if (count > 0 && nodes.AddEmpty(count, true) == kInvalidIndex)
        return false;
    // Before version 4 a record has the four straight links alone. The diagonal slots are not read
    // then; such a layout is rebuilt, which sets all eight.
    const u32 slotCount = version >= 4 ? kNeighbourCount : 4;
    bool complete = true;
    for (Node& node : nodes) {
        // The read stands before the && so that it runs even after an earlier failure; one failed
        // read is enough to make the result false.
        complete = file.ReadUInt16(node.flags) && complete;
        complete = file.ReadVector3(node.position) && complete;
        for (u32 slot = 0; slot < slotCount; ++slot)
            complete = file.ReadUInt32(node.neighbours[slot]) && complete;
        if (version >= 6)
            complete = file.ReadUInt32(node.cluster) && complete;
    }
    return complete;
}

bool SceneNavigationManager::LoadLookup(File& file, u32 count)
{
    if (u64(count) * kLookupEntrySize > file.GetBytesLeftInSection() || !Take(u64(count) * sizeof(NodeLookupInfo)))
        return false;
    lookup.Grow(count);
    if (count > 0 && lookup.AddEmpty(count, true) == kInvalidIndex)
        return false;
    bool complete = true;
    for (NodeLookupInfo& entry : lookup) {
        complete = file.ReadFloat(entry.x) && complete;
        complete = file.ReadUInt32(entry.firstNode) && complete;
        complete = file.ReadUInt32(entry.nodeCount) && complete;
        // The sum is made in 64 bits: in 32 bits a first node of 4294967295 with a count of 2
        // would wrap to 1 and pass. The nodes must be loaded before the lookup for this test to
        // mean anything.
        if (u64(entry.firstNode) + entry.nodeCount > nodes.GetCount())
            return false;
    }
    return complete;
}

bool SceneNavigationManager::LoadClusters(File& file)
{
    u32 count = 0;
    // A cluster needs at least the 4 bytes of its own size, which bounds the count before the
    // array is made.
    if (!file.ReadUInt32(count) || u64(count) * 4 > file.GetBytesLeftInSection() ||
        !Take(u64(count) * sizeof(NodeClusterInfo)))
        return false;
    clusters.Grow(count);
    if (count > 0 && clusters.AddEmpty(count, true) == kInvalidIndex)
        return false;
    u32 read = 0;
    for (NodeClusterInfo& cluster : clusters) {
        // Asks about a quit once in 65,536 clusters, counted before the empty ones are passed
        // over, so a long list of empty clusters can be stopped too.
        if ((++read & 0xFFFF) == 0 && ScriptInterrupt::WorkDue()) {
            Log::Warning(LogCategory::LoadSave, "Navigation section not read: the player is quitting");
            toldWhy = true;
            return false;
        }
        u32 size = 0;
        if (!file.ReadUInt32(size) || u64(size) * 4 > file.GetBytesLeftInSection())
            return false;
        // An empty cluster holds no block.
        if (size == 0)
            continue;
        // Each list is its own block and is paid for with its record: 5 members take 5 * 4 + 16 =
        // 36 bytes. ClusterBytes uses the same sum when Load recounts after a rebuild.
        if (!Take(u64(size) * sizeof(u32) + kBlockRecordBytes))
            return false;
        cluster.nodes.Grow(size);
        if (cluster.nodes.AddEmpty(size, false) == kInvalidIndex)
            return false;
        // Member indices are checked here because FindNearestNodeInCluster later uses them on the
        // node array without a test.
        for (u32& node : cluster.nodes)
            if (!file.ReadUInt32(node) || node >= nodes.GetCount())
                return false;
    }
    return true;
}

// Links and cluster numbers of a complete layout are used as they are; older layouts get them
// rebuilt, so only their positions matter.
bool SceneNavigationManager::CheckLoadedIndices(u8 version) const
{
    // An older layout may hold links that point nowhere. They are accepted because RebuildMesh
    // replaces them before Load returns.
    if (version < 6)
        return true;
    for (const Node& node : nodes) {
        if (node.cluster != kInvalidIndex && node.cluster >= clusters.GetCount())
            return false;
        for (u32 neighbour : node.neighbours)
            if (neighbour != kInvalidIndex && neighbour >= nodes.GetCount())
                return false;
    }
    return true;
}

// A claimed or disabled state belongs to a running game, yet Save writes the flags as they stand.
// Clearing both bits after a load makes the nodes start free and enabled; the border bit is kept.
void SceneNavigationManager::ResetRuntimeState()
{
    for (Node& node : nodes) {
        node.flags = static_cast<u16>(node.flags & ~(kNodeInUse | kNodeDisabled));
        node.buildMark = 0;
        node.searchTag = 0;
    }
}

// Writes the fields in the order in which Load reads a layout that has all of them; a field added
// here needs its version test there. A failed write makes the result false, but the loops go on to
// their end.
bool SceneNavigationManager::Save(File& file)
{
    bool written = file.WriteUInt8(kSectionVersion) && file.WriteFloat(cellSize) &&
                   file.WriteUInt32(nodes.GetCount());
    for (const Node& node : nodes) {
        written = file.WriteUInt16(node.flags) && written;
        written = file.WriteVector3(node.position) && written;
        for (u32 neighbour : node.neighbours)
            written = file.WriteUInt32(neighbour) && written;
        written = file.WriteUInt32(node.cluster) && written;
    }
    written = file.WriteUInt32(lookup.GetCount()) && written;
    for (const NodeLookupInfo& entry : lookup)
        written = file.WriteFloat(entry.x) && file.WriteUInt32(entry.firstNode) &&
                  file.WriteUInt32(entry.nodeCount) && written;
    written = file.WriteUInt32(clusters.GetCount()) && written;
    for (const NodeClusterInfo& cluster : clusters) {
        written = file.WriteUInt32(cluster.nodes.GetCount()) && written;
        for (u32 node : cluster.nodes)
            written = file.WriteUInt32(node) && written;
    }
    written = file.WriteFloat(reservedSetting) && file.WriteUInt32(minimumClusterSize) &&
              file.WriteUInt32(reservedValue) && written;
    return written;
}

// ---------------------------------------------------------------------------------------------
// Path search

// Each search uses fresh markers, so that tags left by earlier searches read as untouched.
void SceneNavigationManager::ResetSearchMarkers()
{
    // Open markers are even and closed ones odd, both growing by 2, so a tag of a former search
    // matches neither. After 126 searches from 2 and 3 the closed marker reaches 255; the tags are
    // then wiped and the pair restarts before it could wrap onto old tags.
    openMarker = static_cast<u8>(openMarker + 2);
    closedMarker = static_cast<u8>(closedMarker + 2);
    if (closedMarker == 255) {
        for (Node& node : nodes)
            node.searchTag = 0;
        openMarker = 2;
        closedMarker = 3;
    }
}

// The open list is a heap on f whose entry e has the children 2e and 2e + 1 (entry 0 only 1).
SceneNavigationManager::Node* SceneNavigationManager::PopOpenList()
{
    Node* top = openList[0];
    const u32 last = openList.GetCount() - 1;
    openList[0] = openList[last];
    openList[0]->openSlot = 0;
    openList.RemoveAt(last);
    const u32 count = openList.GetCount();
    u32 e = 0;
    for (;;) {
        // Entry 0 has the single child 1, entry 1 has 2 and 3, entry 2 has 4 and 5. This fits the
        // parent step position >> 1 in RiseInOpenList; changing one without the other breaks the
        // heap.
        const u32 first = e == 0 ? 1 : 2 * e;
        const u32 second = e == 0 ? kInvalidIndex : 2 * e + 1;
        u32 best = e;
        if (first < count && openList[first]->f <= openList[best]->f)
            best = first;
        if (second < count && openList[second]->f <= openList[best]->f)
            best = second;
        if (best == e)
            break;
        SwapInOpenList(e, best);
        e = best;
    }
    return top;
}

// Keeps openSlot equal to the node's place in the list. Search relies on that to raise a node
// without looking for it, so entries must not be moved except with their slot.
void SceneNavigationManager::SwapInOpenList(u32 a, u32 b)
{
    Node* moved = openList[a];
    openList[a] = openList[b];
    openList[b] = moved;
    openList[a]->openSlot = a;
    openList[b]->openSlot = b;
}

// Moves an entry up while its f beats its parent's. With onTies an equal f also rises, so a newly
// opened node goes ahead of older ones of the same f; a node whose cost improved passes just those
// it truly beats.
void SceneNavigationManager::RiseInOpenList(u32 position, bool onTies)
{
    while (position > 0) {
        const u32 up = position >> 1;
        const f32 f = openList[position]->f;
        const bool rises = onTies ? f <= openList[up]->f : f < openList[up]->f;
        if (!rises)
            break;
        SwapInOpenList(position, up);
        position = up;
    }
}

// Searches at once, outside the allowance of the frame: it neither reads nor adds to
// searchedThisFrame. The result is appended to path, which is not emptied first, and runs from
// goal to start.
bool SceneNavigationManager::FindPath(u32 start, u32 goal, Array<u32, MemoryCategory::Navigation>& path)
{
    u32 searched = 0;
    bool cut = false;
    bool claimed = false;
    const bool found = Search(start, goal, path, kMaxSearchedNodes, searched, cut, claimed);
    if (cut && !searchCapLogged) {
        // Said once a mesh: a controller without a path searches again every frame.
        LogBudget::GameWarning(LogCategory::Scripting, "Navigation path search stopped after 131072 nodes: "
                                                       "the goal is treated as unreachable");
        searchCapLogged = true;
    }
    return found;
}

// Shares a frame's allowance of searched nodes among callers. turn is the caller's place in the
// queue: it becomes the present frame's serial when an answer is given and stays as it was when
// Deferred, so a lower value means a longer wait. settled is set true just for an Unreachable
// result in which no claimed node was passed over.
SceneNavigationManager::SearchResult SceneNavigationManager::FindPathThisFrame(
    u32 start, u32 goal, Array<u32, MemoryCategory::Navigation>& path, u32& turn, bool& settled)
{
    settled = false;
    // The minimum keeps the unsigned subtraction from wrapping should the count stand above the
    // allowance.
    const u32 left = kMaxSearchedNodesPerFrame - std::min(searchedThisFrame, kMaxSearchedNodesPerFrame);
    // Nothing left, or another controller has waited longer: no search starts, not even one
    // whose goal is near.
    if (start != goal && (left == 0 || (oldestWaitingTurn != kInvalidIndex && turn > oldestWaitingTurn))) {
        // Records the longest wait among the callers put off in this frame, while the test above
        // reads oldestWaitingTurn. Start equal to goal skips the queue, as it searches no node.
        oldestWaitingThisFrame = std::min(oldestWaitingThisFrame, turn);
        return SearchResult::Deferred;
    }
    const u32 limit = std::min(left, kMaxSearchedNodes);
    u32 searched = 0;
    bool cut = false;
    bool claimed = false;
    const bool found = Search(start, goal, path, limit, searched, cut, claimed);
    searchedThisFrame += std::min(searched, limit);
    if (found) {
        turn = frameSerial;
        return SearchResult::Found;
    }
    // Tells the two kinds of cut apart. With 200,000 of 262,144 nodes used, the limit is 62,144,
    // and a search cut there had less than a full try, so it is deferred. One cut at the full
    // 131,072 counts as unreachable.
    if (cut && limit < kMaxSearchedNodes) {
        if (!frameCapLogged)
            LogBudget::GameWarning(LogCategory::Scripting,
                                   "Navigation path searches of one frame reached 262144 nodes: the other searches "
                                   "wait for the frames after (logged once)");
        frameCapLogged = true;
        oldestWaitingThisFrame = std::min(oldestWaitingThisFrame, turn);
        return SearchResult::Deferred;
    }
    turn = frameSerial;
    if (cut && !searchCapLogged) {
        LogBudget::GameWarning(LogCategory::Scripting, "Navigation path search stopped after 131072 nodes: "
                                                       "the goal is treated as unreachable");
        searchCapLogged = true;
    }
    // A claimed node may be released later, so a failure that met one can turn into a success
    // without a change to the mesh.
    settled = !claimed;
    return SearchResult::Unreachable;
}

// Expands nodes from start in order of f until goal is opened. start equal to goal succeeds with
// nothing appended to path, even when the index is not a node. searched counts the expanded nodes,
// cut tells that limit ended the search, and claimed that a node in use was passed over.
bool SceneNavigationManager::Search(u32 start, u32 goal, Array<u32, MemoryCategory::Navigation>& path, u32 limit,
                                    u32& searched, bool& cut, bool& claimed)
{
    searched = 0;
    cut = claimed = false;
    if (start == goal)
        return true;
    if (start >= nodes.GetCount() || goal >= nodes.GetCount())
        return false;
    // Must come before any tag is compared, or nodes closed by the last search would look closed
    // in this one.
    ResetSearchMarkers();
    Node& startNode = nodes[start];
    Node& goalNode = nodes[goal];
    startNode.f = startNode.g = startNode.h = 0.0f;
    // Ends the parent chain that AppendPath follows. The parents of other nodes are set when they
    // are opened, so stale ones from earlier searches are not reached.
    startNode.parent = nullptr;
    openList.RemoveAll(false, true);
    openList.Add(&startNode);
    startNode.openSlot = 0;
    // The search stops when goal enters the open list, not when it is taken out, so the first
    // route to open it is the one returned.
    while (goalNode.searchTag != openMarker) {
        if (openList.IsEmpty())
            return false;
        // Tested after the goal, so a goal opened by the last allowed expansion still counts as
        // found.
        if (searched == limit) {
            cut = true;
            return false;
        }
        ++searched;
        Node* current = PopOpenList();
        current->searchTag = closedMarker;
        for (u32 slot = 0; slot < kNeighbourCount; ++slot) {
            const u32 index = current->neighbours[slot];
            if (index >= nodes.GetCount())
                continue;
            Node& next = nodes[index];
            // Disabled nodes are closed to every route, goal included, while a claimed node is
            // still accepted as the goal. The start is not tested for either flag.
            if (next.searchTag == closedMarker || (next.flags & kNodeDisabled) != 0)
                continue;
            if ((next.flags & kNodeInUse) != 0 && index != goal) {
                claimed = true;
                continue;
            }
            const f32 cost = current->g + kStepCost[slot];
            if (next.searchTag == openMarker) {
                // A cheaper way to an open node changes g and f; h depends on position alone and
                // stays. The node's f can only drop here, so it moves up the heap and never down.
                if (cost < next.g) {
                    next.parent = current;
                    next.g = cost;
                    next.f = next.g + next.h;
                    // The node knows its place in the heap: a scan of the open list for it made
                    // a search quadratic in the nodes it opened (a minute for 436,907 nodes).
                    RiseInOpenList(next.openSlot, false);
                }
                continue;
            }
            // A node that cannot be stored is left out of this search.
            if (openList.Add(&next) == kInvalidIndex)
                continue;
            // The slot must be set before RiseInOpenList, whose swaps then keep it current.
            next.openSlot = openList.GetCount() - 1;
            next.g = cost;
            // The estimate is ten times the distance along x plus that along z, in units of
            // position; height plays no part. Ten is also the cost of a straight step.
            next.h = 10.0f * (std::fabs(next.position.x - goalNode.position.x) +
                              std::fabs(next.position.z - goalNode.position.z));
            next.f = next.g + next.h;
            next.parent = current;
            RiseInOpenList(openList.GetCount() - 1, true);
            next.searchTag = openMarker;
        }
    }
    AppendPath(goalNode, path);
    return true;
}

// Appends node indices from goal back to start, both included, so a walker reads the path from its
// end. The index is the node's distance from the start of the array, which needs the array to stay
// in place since the search.
void SceneNavigationManager::AppendPath(const Node& goal, Array<u32, MemoryCategory::Navigation>& path) const
{
    // The parent chain cannot be longer than the graph; the bound only guards the walk.
    u32 steps = 0;
    for (const Node* node = &goal; node != nullptr && steps <= nodes.GetCount(); node = node->parent, ++steps)
        path.Add(static_cast<u32>(node - nodes.GetItems()));
}

// ---------------------------------------------------------------------------------------------
// Point queries

u32 SceneNavigationManager::FindNearestNode(const Vector3& point)
{
    const u32 node = FindNodeInLookup(point);
    if (node == kInvalidIndex)
        return kInvalidIndex;
    if ((nodes[node].flags & kNodeDisabled) != 0)
        return FindNearestEnabledNode(point);
    return node;
}

// Compares true distances over the cluster's members, and the earlier member wins a tie.
// kInvalidIndex as cluster means the whole mesh; an unknown cluster, or one without an enabled
// node, gives kInvalidIndex.
u32 SceneNavigationManager::FindNearestNodeInCluster(const Vector3& point, u32 cluster)
{
    if (cluster == kInvalidIndex)
        return FindNearestNode(point);
    if (cluster >= clusters.GetCount())
        return kInvalidIndex;
    u32 best = kInvalidIndex;
    f32 bestDistance = 0.0f;
    for (u32 index : clusters[cluster].nodes) {
        const Node& node = nodes[index];
        if ((node.flags & kNodeDisabled) != 0)
            continue;
        const f32 distance = (node.position - point).GetSquaredLength();
        if (best == kInvalidIndex || distance < bestDistance) {
            best = index;
            bestDistance = distance;
        }
    }
    return best;
}

namespace SceneNavigationRandom {

// A position below count drawn from the shared sequence. Its floats pass 1 after some seeds (a
// negative state reads as a large unsigned value), so the position is bounded here.
u32 RandomPosition(u32 count)
{
    // count must be at least 1, as count - 1 would wrap at 0; both callers test for empty first.
    // For 10 nodes a draw of 0.5 gives 4, and one of 1.2 gives 10, which the next line brings back
    // to 9.
    const u32 position = static_cast<u32>(f32(count - 1) * Math::RandomFloat());
    return position < count ? position : count - 1;
}

} // namespace SceneNavigationRandom

// Draws over all nodes for kInvalidIndex, otherwise over one cluster's members. Flags are not
// looked at, so the node returned may be disabled or in use.
u32 SceneNavigationManager::GetRandomNode(u32 cluster)
{
    if (cluster == kInvalidIndex) {
        if (nodes.IsEmpty())
            return kInvalidIndex;
        return SceneNavigationRandom::RandomPosition(nodes.GetCount());
    }
    if (cluster >= clusters.GetCount() || clusters[cluster].nodes.IsEmpty())
        return kInvalidIndex;
    const Array<u32, MemoryCategory::Navigation>& members = clusters[cluster].nodes;
    return members[SceneNavigationRandom::RandomPosition(members.GetCount())];
}

// The faces of the box belong to it. changeCount moves on even when no node lies inside.
void SceneNavigationManager::EnableNodesInBox(const Box& box, bool enable)
{
    ++changeCount;
    for (Node& node : nodes) {
        const Vector3& p = node.position;
        if (p.x < box.min.x || p.y < box.min.y || p.z < box.min.z || p.x > box.max.x || p.y > box.max.y ||
            p.z > box.max.z)
            continue;
        node.flags = enable ? static_cast<u16>(node.flags & ~kNodeDisabled) : static_cast<u16>(node.flags | kNodeDisabled);
    }
}

// Narrows by x, then z, then height. The result is therefore the nearest within the chosen column,
// which is not the same as the nearest in space.
u32 SceneNavigationManager::FindNodeInLookup(const Vector3& point) const
{
    if (lookup.IsEmpty())
        return kInvalidIndex;
    const NodeLookupInfo& entry = lookup[ChooseLookupEntry(point.x)];
    const u32 node = FindNodeInRun(entry, point.z);
    return node == kInvalidIndex ? kInvalidIndex : FindClosestHeightInColumn(node, point.y);
}

// Needs a lookup that is not empty and sorted by x. A point outside the mesh gets the first or
// last run; between two runs the closer one wins, and a tie goes to the higher x: runs at 0 and 2
// give the one at 2 for x = 1.
u32 SceneNavigationManager::ChooseLookupEntry(f32 x) const
{
    if (x <= lookup[0].x)
        return 0;
    for (u32 g = 0; g + 1 < lookup.GetCount(); ++g) {
        const f32 low = lookup[g].x;
        const f32 high = lookup[g + 1].x;
        if (low <= x && x <= high)
            return std::fabs(high - x) <= std::fabs(low - x) ? g + 1 : g;
    }
    return lookup.GetCount() - 1;
}

// Bisection by z inside one run of equal x.
u32 SceneNavigationManager::FindNodeInRun(const NodeLookupInfo& entry, f32 z) const
{
    // The run is tested against the present node count, since the bisection reads nodes without
    // further checks.
    if (entry.nodeCount == 0 || u64(entry.firstNode) + entry.nodeCount > nodes.GetCount())
        return kInvalidIndex;
    u32 lo = entry.firstNode;
    if (z <= nodes[lo].position.z)
        return lo;
    u32 hi = entry.firstNode + entry.nodeCount - 1;
    // From here on z lies above the node at lo, and the loop narrows until lo and hi are next to
    // each other. With nodes at z 0, 1, 2 and 3 and z = 1.4, the pair goes from (0, 3) to (1, 3)
    // to (1, 2), and node 1 wins with 0.4 against 0.6.
    for (;;) {
        if (z >= nodes[hi].position.z)
            return hi;
        if (hi <= lo + 1)
            return std::fabs(nodes[lo].position.z - z) > std::fabs(nodes[hi].position.z - z) ? hi : lo;
        const u32 mid = (lo + hi) >> 1;
        if (z > nodes[mid].position.z)
            lo = mid;
        else
            hi = mid;
    }
}

// Nodes stacked in one column follow each other; the one closest in height wins.
u32 SceneNavigationManager::FindClosestHeightInColumn(u32 node, f32 y) const
{
    const Vector3& base = nodes[node].position;
    u32 best = node;
    f32 bestDistance = std::fabs(base.y - y);
    for (u32 k = node + 1; k < nodes.GetCount(); ++k) {
        const Vector3& p = nodes[k].position;
        if (std::fabs(p.x - base.x) >= 1e-6f || std::fabs(p.z - base.z) >= 1e-6f)
            break;
        const f32 distance = std::fabs(p.y - y);
        if (distance < bestDistance) {
            best = k;
            bestDistance = distance;
        }
    }
    return best;
}

// A scan over all nodes by squared distance, which orders them as the distance would and saves the
// root. Gives kInvalidIndex when no node is enabled.
u32 SceneNavigationManager::FindNearestEnabledNode(const Vector3& point) const
{
    u32 best = kInvalidIndex;
    f32 bestDistance = 0.0f;
    for (u32 i = 0; i < nodes.GetCount(); ++i) {
        if ((nodes[i].flags & kNodeDisabled) != 0)
            continue;
        const f32 distance = (nodes[i].position - point).GetSquaredLength();
        if (best == kInvalidIndex || distance < bestDistance) {
            best = i;
            bestDistance = distance;
        }
    }
    return best;
}

// ---------------------------------------------------------------------------------------------
// Rebuilding from positions

void SceneNavigationManager::RebuildMesh()
{
    ++changeCount;
    SortNodes();
    bool whole = RemoveDuplicateNodes() && ComputeNeighbours();
    if (whole) {
        ComputeBorders();
        BuildLookup();
        BuildClusters();
    }
    bool removed = false;
    if (whole)
        whole = RemoveSmallClusters(removed);
    if (whole && removed) {
        // Removing nodes moved the later ones to lower indices, so all that holds an index is made
        // again. The sort is not repeated, as the removal keeps the order.
        whole = RemoveDuplicateNodes() && ComputeNeighbours();
        if (whole) {
            ComputeBorders();
            BuildLookup();
            BuildClusters();
        }
    }
    if (!whole) {
        // A quit came: a half-built mesh would send walkers along links that do not hold.
        Clear();
        Log::Warning(LogCategory::LoadSave, "Navigation mesh rebuild stopped: the player is quitting");
        return;
    }
    ValidateNeighbours();
    Log::MessageF(LogCategory::Debug, "Navigation mesh updated : %d nodes (%dKo+%dKo)", int(nodes.GetCount()),
                  int(nodes.GetCount() * kReportedNodeSize / 1024), int(lookup.GetCount() * kLookupEntrySize / 1024));
}

namespace {

// -1, 0 or 1 when a lies below, level with or above b within the tolerance.
int CompareWithin(f32 a, f32 b, f32 tolerance)
{
    if (a < b - tolerance)
        return -1;
    if (a > b + tolerance)
        return 1;
    return 0;
}

} // namespace

// A bottom-up merge sort: the tolerant comparison is not a strict weak order, which a merge
// handles safely where a partitioning sort could run out of bounds.
void SceneNavigationManager::SortNodes()
{
    const u32 count = nodes.GetCount();
    // A quarter of a cell, the same tolerance RemoveDuplicateNodes and BuildLookup use to tell
    // columns apart. Order is by x, then z, then height from the top down.
    const f32 t = cellSize / 4.0f;
    auto before = [t](const Node& a, const Node& b) {
        if (int byX = CompareWithin(a.position.x, b.position.x, t))
            return byX < 0;
        if (int byZ = CompareWithin(a.position.z, b.position.z, t))
            return byZ < 0;
        return CompareWithin(a.position.y, b.position.y, t) > 0;
    };
    Array<Node, MemoryCategory::Navigation> scratch;
    scratch.Grow(count);
    if (count < 2 || scratch.AddEmpty(count, false) == kInvalidIndex)
        return;
    Node* from = nodes.GetItems();
    Node* to = scratch.GetItems();
    for (u32 width = 1; width < count; width *= 2) {
        for (u32 left = 0; left < count; left += 2 * width) {
            const u32 middle = left + width < count ? left + width : count;
            const u32 right = left + 2 * width < count ? left + 2 * width : count;
            u32 i = left;
            u32 j = middle;
            // The right half gives a node only when it comes strictly before the left one, so
            // level nodes keep their order. The right half also serves when the left is used up.
            for (u32 k = left; k < right; ++k)
                to[k] = (i < middle && (j >= right || !before(from[j], from[i]))) ? from[i++] : from[j++];
        }
        Node* swap = from;
        from = to;
        to = swap;
    }
    // Each pass swaps the two buffers, so an odd number of passes leaves the result in scratch: 5
    // nodes take widths 1, 2 and 4, three passes, and are copied back.
    if (from != nodes.GetItems())
        for (u32 k = 0; k < count; ++k)
            nodes[k] = from[k];
}

// Each node kept removes the nodes after it, in its column, that lie level with it or less than
// 1.6 cells below. The nodes left are chained so that a scan passes over the removed ones as if
// they were gone, and the array is compacted once at the end, in order: removing each from the
// array moved the others every time (30,000 nodes at one point took 0.7 s).
bool SceneNavigationManager::RemoveDuplicateNodes()
{
    const f32 t = cellSize / 4.0f;
    const u32 count = nodes.GetCount();
    Array<u32, MemoryCategory::Navigation> next;
    next.Grow(count);
    if (count != 0 && next.AddEmpty(count, false) == kInvalidIndex)
        return true;
    for (u32 i = 0; i < count; ++i)
        next[i] = i + 1;
    u32 steps = 0;
    for (u32 j = 0; j < count; j = next[j]) {
        Node& node = nodes[j];
        // Each kept node is reset here, flags, cluster and links, because its old indices will not
        // hold once the array is compacted. ComputeNeighbours fills just the slots that find a
        // match and counts on the others being empty.
        node.flags = 0;
        node.cluster = kInvalidIndex;
        for (u32& neighbour : node.neighbours)
            neighbour = kInvalidIndex;
        u32 before = j;
        for (u32 k = next[j]; k < count;) {
            // Counts comparisons rather than kept nodes: one tall column can do nearly all the
            // work under a single j.
            if ((++steps & 0xFFF) == 0 && ScriptInterrupt::WorkDue())
                return false;
            const Vector3& p = nodes[k].position;
            if (std::fabs(p.x - node.position.x) >= t || std::fabs(p.z - node.position.z) >= t)
                break;
            // With a cell of 1 and heights 5, 4, 3 and 2, node 5 drops 4, which is above 3.4, and
            // keeps 3 and 2 for now. Node 3 then drops 2, which is above 1.4. A dropped node is
            // out of the chain and removes nothing itself.
            if (p.y <= node.position.y - 1.6f * cellSize)
                before = k;
            else
                next[before] = next[k];
            k = next[before];
        }
    }
    // kept never passes j, so a node is not overwritten before it has been copied.
    u32 kept = 0;
    for (u32 j = 0; j < count; j = next[j])
        nodes[kept++] = nodes[j];
    if (kept < count)
        nodes.RemoveAt(kept, count - kept);
    return true;
}

namespace {

// A node's place in the neighbour search: its cell on the horizontal grid, then its height.
struct CellEntry {
    // Whole numbers held in doubles, because a far position divided by a small cell can pass the
    // range of an integer type.
    f64 cellX;
    f64 cellZ;
    f32 y;
    u32 node;
};

// A strict order as long as no coordinate is NaN, which is why non-finite positions are left out
// of the entries. Nodes level in all three may come in either order; the later sort of the
// candidates by index settles that.
bool CellEntryBefore(const CellEntry& a, const CellEntry& b)
{
    if (a.cellX != b.cellX)
        return a.cellX < b.cellX;
    if (a.cellZ != b.cellZ)
        return a.cellZ < b.cellZ;
    return a.y < b.y;
}

bool IsFinitePosition(const Vector3& p)
{
    return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}

// The whole cells a span of the axis touches, at most four: a span is three cells wide, and
// far from the origin a double skips integers, so the next cell is the next double.
u32 CellsOfSpan(f64 low, f64 high, f64 (&cells)[4])
{
    u32 count = 0;
    for (f64 cell = low; cell <= high && count < 4;) {
        cells[count++] = cell;
        f64 next = cell + 1.0;
        // From 2^53 on, adding 1 can leave a double as it was, so the next larger double is taken
        // instead. The count limit ends the loop in any case.
        if (next == cell)
            next = std::nextafter(cell, high + 1.0);
        cell = next;
    }
    return count;
}

} // namespace

// Every node's links come from the nodes of the cells around it, found by a sort on cell and
// height: a scan along the sorted nodes went on along a whole column, which made a long column
// cost its length squared. Candidates are visited in the order that scan met them (the later
// nodes first, upwards, then the earlier ones, downwards), so a slot two nodes fit gets the
// same one. A node with a position that is not finite links nowhere and is nobody's neighbour.
bool SceneNavigationManager::ComputeNeighbours()
{
    const u32 count = nodes.GetCount();
    // ComputeBorders only ever sets the border flag, so old ones must go first.
    for (Node& node : nodes)
        node.flags = static_cast<u16>(node.flags & ~kNodeBorder);
    const f64 c = cellSize;
    // The negated comparison also catches NaN. Without a usable cell size there is no grid, and
    // the nodes stay without links.
    if (count == 0 || !std::isfinite(cellSize) || !(cellSize > 0.0f))
        return true;
    Array<CellEntry, MemoryCategory::Navigation> entries;
    entries.Grow(count);
    for (u32 i = 0; i < count; ++i) {
        const Vector3& p = nodes[i].position;
        if (IsFinitePosition(p))
            entries.Add(CellEntry{std::floor(f64(p.x) / c), std::floor(f64(p.z) / c), p.y, i});
    }
    std::sort(entries.GetItems(), entries.GetItems() + entries.GetCount(), CellEntryBefore);
    Array<u32, MemoryCategory::Navigation> candidates;
    const CellEntry* begin = entries.GetItems();
    const CellEntry* end = begin + entries.GetCount();
    for (u32 j = 0; j < count; ++j) {
        if ((j & 0xFFF) == 0xFFF && ScriptInterrupt::WorkDue())
            return false;
        const Vector3 origin = nodes[j].position;
        if (!IsFinitePosition(origin))
            continue;
        // Wider than the slots' tolerance, so that no rounding of the differences below hides
        // a node that fits.
        f64 cellsX[4];
        f64 cellsZ[4];
        // With a cell of 1 and x = 3.7 the span runs from floor(2.2) = 2 to floor(5.2) = 5, so
        // cells 2, 3, 4 and 5 are looked at.
        const u32 countX = CellsOfSpan(std::floor((f64(origin.x) - 1.5 * c) / c),
                                       std::floor((f64(origin.x) + 1.5 * c) / c), cellsX);
        const u32 countZ = CellsOfSpan(std::floor((f64(origin.z) - 1.5 * c) / c),
                                       std::floor((f64(origin.z) + 1.5 * c) / c), cellsZ);
        candidates.RemoveAll(false, false);
        for (u32 ix = 0; ix < countX; ++ix)
            for (u32 iz = 0; iz < countZ; ++iz) {
                // A probe for the lowest height of interest in this cell; its node number takes no
                // part in the order. The window of two cells up and down is wider than the one
                // cell ComputeNodeNeighbours accepts, which makes the exact test there the one
                // that decides.
                const CellEntry low{cellsX[ix], cellsZ[iz], f32(f64(origin.y) - 2.0 * c), 0};
                for (const CellEntry* e = std::lower_bound(begin, end, low, CellEntryBefore);
                     e != end && e->cellX == low.cellX && e->cellZ == low.cellZ && f64(e->y) <= f64(origin.y) + 2.0 * c;
                     ++e)
                    if (e->node != j)
                        candidates.Add(e->node);
            }
        u32* first = candidates.GetItems();
        u32* last = first + candidates.GetCount();
        // For j = 5 the candidates 3, 7, 4 and 6 become 6, 7, 4, 3. The order matters because a
        // later match replaces an earlier one in the same slot.
        std::sort(first, last, [j](u32 a, u32 b) { return (a > j) != (b > j) ? a > j : (a > j ? a < b : a > b); });
        ComputeNodeNeighbours(j, first, last);
    }
    return true;
}

// Puts each candidate in the slot whose offset it meets within a quarter cell, provided its height
// differs by less than a cell. With a cell of 1, an offset of (0.9, 0.1) goes to slot 2 and (0.6,
// 0) to none. Just the links of j are written; the link back comes from the other node's own turn.
void SceneNavigationManager::ComputeNodeNeighbours(u32 j, const u32* first, const u32* last)
{
    const f32 c = cellSize;
    const f32 t = c / 4.0f;
    const Vector3 origin = nodes[j].position;
    u32 matches = 0;
    for (const u32* k = first; k != last && matches < kNeighbourCount; ++k) {
        const Vector3& p = nodes[*k].position;
        if (std::fabs(origin.y - p.y) >= c)
            continue;
        const f32 dx = p.x - origin.x;
        const f32 dz = p.z - origin.z;
        for (u32 slot = 0; slot < kNeighbourCount; ++slot)
            if (std::fabs(dx - f32(kSlotOffsetX[slot]) * c) < t && std::fabs(dz - f32(kSlotOffsetZ[slot]) * c) < t) {
                nodes[j].neighbours[slot] = *k;
                // Counts matches, not filled slots, so two candidates for one slot count twice
                // towards the eight that end the loop.
                ++matches;
                break;
            }
    }
}

// A node is on the border when a straight neighbour, slots 0 to 3, is absent; an absent diagonal
// does not count. Needs finished links.
void SceneNavigationManager::ComputeBorders()
{
    for (Node& node : nodes)
        for (u32 slot = 0; slot < 4; ++slot)
            if (node.neighbours[slot] == kInvalidIndex) {
                node.flags |= kNodeBorder;
                break;
            }
}

void SceneNavigationManager::BuildLookup()
{
    lookup.RemoveAll(true, true);
    for (u32 i = 0; i < nodes.GetCount(); ++i) {
        const f32 x = nodes[i].position.x;
        // Compared with the x of the run's first node, not of the last one added, so a slow drift
        // cannot stretch a run. With a cell of 1, nodes at 0, 0.2 and 0.4 make a run of two and a
        // new one at 0.4.
        if (!lookup.IsEmpty() && x <= lookup[lookup.GetCount() - 1].x + cellSize / 4.0f) {
            ++lookup[lookup.GetCount() - 1].nodeCount;
            continue;
        }
        NodeLookupInfo entry;
        entry.x = x;
        entry.firstNode = i;
        entry.nodeCount = 1;
        lookup.Add(entry);
    }
}

// Starts a flood at each node not yet reached, so clusters are numbered by their lowest-starting
// node and a node without links forms one of its own. The cluster number doubles as the visited
// mark and must be reset first.
void SceneNavigationManager::BuildClusters()
{
    clusters.RemoveAll(true, true);
    for (Node& node : nodes)
        node.cluster = kInvalidIndex;
    for (u32 i = 0; i < nodes.GetCount(); ++i) {
        if (nodes[i].cluster != kInvalidIndex)
            continue;
        const u32 cluster = clusters.AddEmpty(1, true);
        if (cluster == kInvalidIndex)
            return;
        FloodCluster(i, cluster);
    }
}

// Depth-first: each newly reached node is listed and explored before the next slot of the node
// that reached it, as a recursive walk would, but with an explicit stack.
void SceneNavigationManager::FloodCluster(u32 first, u32 cluster)
{
    struct Step {
        u32 node;
        u32 slot;
    };
    Array<u32, MemoryCategory::Navigation>& members = clusters[cluster].nodes;
    Array<Step, MemoryCategory::Navigation> stack;
    nodes[first].cluster = cluster;
    members.Add(first);
    stack.Add(Step{first, 0});
    while (!stack.IsEmpty()) {
        Step& top = stack[stack.GetCount() - 1];
        if (top.slot >= kNeighbourCount) {
            stack.RemoveAt(stack.GetCount() - 1);
            continue;
        }
        // The slot moves on before anything is pushed: the push may move the stack's storage,
        // after which top must not be used.
        const u32 next = nodes[top.node].neighbours[top.slot++];
        if (next >= nodes.GetCount() || nodes[next].cluster != kInvalidIndex)
            continue;
        // Marked when pushed, not when explored, so a node reached by several links is listed
        // once.
        nodes[next].cluster = cluster;
        members.Add(next);
        stack.Add(Step{next, 0});
    }
}

// Drops the clusters with fewer than minimumClusterSize nodes, and their nodes with them: a
// minimum of 3 drops two nodes and keeps three. When removed comes back true, the remaining links,
// cluster numbers and member lists still hold old indices, and the caller must rebuild them.
bool SceneNavigationManager::RemoveSmallClusters(bool& removed)
{
    removed = false;
    for (Node& node : nodes)
        node.buildMark = 0;
    // The small clusters go in one compacting pass: removed one at a time from the middle, each
    // moved the clusters after it (100,000 areas and 500,000 lone nodes: a 17.6 s load).
    std::vector<bool> small(clusters.GetCount(), false);
    for (u32 c = 0; c < clusters.GetCount(); ++c) {
        if ((c & 0xFFF) == 0xFFF && ScriptInterrupt::WorkDue())
            return false;
        if (clusters[c].nodes.GetCount() >= minimumClusterSize)
            continue;
        for (u32 index : clusters[c].nodes)
            nodes[index].buildMark = 1;
        small[c] = true;
        removed = true;
    }
    if (!removed)
        return true;
    clusters.RemoveFlagged(small);
    // The nodes kept move down in order, which preserves the sort the next duplicate pass and
    // lookup depend on.
    u32 kept = 0;
    for (u32 i = 0; i < nodes.GetCount(); ++i)
        if (nodes[i].buildMark == 0)
            nodes[kept++] = nodes[i];
    nodes.RemoveAt(kept, nodes.GetCount() - kept);
    return true;
}

// Cuts links to indices past the end. Such a cut can open a side, so the border flag is worked out
// again for the nodes it touched; the others keep theirs.
void SceneNavigationManager::ValidateNeighbours()
{
    for (Node& node : nodes) {
        bool changed = false;
        for (u32& neighbour : node.neighbours)
            if (neighbour != kInvalidIndex && neighbour >= nodes.GetCount()) {
                neighbour = kInvalidIndex;
                changed = true;
            }
        if (!changed)
            continue;
        node.flags = static_cast<u16>(node.flags & ~kNodeBorder);
        for (u32 slot = 0; slot < 4; ++slot)
            if (node.neighbours[slot] == kInvalidIndex)
                node.flags |= kNodeBorder;
    }
}

} // namespace Corvane::EngineCore
