#include "EngineCore/HighLevel/Scene/SceneNavigationManager.h"

#include <cmath>

namespace Corvane::EngineCore {

namespace {

// Step cost of each neighbour slot: the four grid directions, then the four diagonals.
constexpr f32 kStepCost[SceneNavigationManager::kNeighbourCount] = {10, 10, 10, 10, 14, 14, 14, 14};

} // namespace

void SceneNavigationManager::Clear()
{
    nodes.RemoveAll(true, true);
    openList.RemoveAll(true, true);
    openMarker = 2;
    closedMarker = 3;
}

u32 SceneNavigationManager::AddNode(const Vector3& position, u32 cluster)
{
    Node node;
    node.position = position;
    node.cluster = cluster;
    return nodes.Add(node);
}

bool SceneNavigationManager::SetNeighbour(u32 node, u32 slot, u32 neighbour)
{
    if (node >= nodes.GetCount() || slot >= kNeighbourCount ||
        (neighbour != kInvalidIndex && neighbour >= nodes.GetCount()))
        return false;
    nodes[node].neighbours[slot] = neighbour;
    return true;
}

// Each search uses fresh markers, so that tags left by earlier searches read as untouched.
void SceneNavigationManager::ResetSearchMarkers()
{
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
    openList.RemoveAt(last);
    const u32 count = openList.GetCount();
    u32 e = 0;
    for (;;) {
        const u32 first = e == 0 ? 1 : 2 * e;
        const u32 second = e == 0 ? kInvalidIndex : 2 * e + 1;
        u32 best = e;
        if (first < count && openList[first]->f <= openList[best]->f)
            best = first;
        if (second < count && openList[second]->f <= openList[best]->f)
            best = second;
        if (best == e)
            break;
        Node* moved = openList[e];
        openList[e] = openList[best];
        openList[best] = moved;
        e = best;
    }
    return top;
}

void SceneNavigationManager::RiseInOpenList(u32 position, bool onTies)
{
    while (position > 0) {
        const u32 up = position >> 1;
        const f32 f = openList[position]->f;
        const bool rises = onTies ? f <= openList[up]->f : f < openList[up]->f;
        if (!rises)
            break;
        Node* moved = openList[position];
        openList[position] = openList[up];
        openList[up] = moved;
        position = up;
    }
}

bool SceneNavigationManager::FindPath(u32 start, u32 goal, Array<u32, MemoryCategory::Navigation>& path)
{
    if (start >= nodes.GetCount() || goal >= nodes.GetCount())
        return false;
    if (start == goal)
        return true;
    ResetSearchMarkers();
    Node& startNode = nodes[start];
    Node& goalNode = nodes[goal];
    startNode.f = startNode.g = startNode.h = 0.0f;
    startNode.parent = nullptr;
    openList.RemoveAll(false, true);
    if (openList.Add(&startNode) == kInvalidIndex)
        return false;
    while (goalNode.searchTag != openMarker) {
        if (openList.IsEmpty())
            return false;
        Node* current = PopOpenList();
        current->searchTag = closedMarker;
        for (u32 slot = 0; slot < kNeighbourCount; ++slot) {
            const u32 index = current->neighbours[slot];
            if (index >= nodes.GetCount())
                continue;
            Node& next = nodes[index];
            if (next.searchTag == closedMarker || (next.flags & kNodeDisabled) != 0 ||
                ((next.flags & kNodeInUse) != 0 && index != goal))
                continue;
            const f32 cost = current->g + kStepCost[slot];
            if (next.searchTag == openMarker) {
                if (cost < next.g) {
                    next.parent = current;
                    next.g = cost;
                    next.f = next.g + next.h;
                    for (u32 k = 0; k < openList.GetCount(); ++k)
                        if (openList[k] == &next) {
                            RiseInOpenList(k, false);
                            break;
                        }
                }
                continue;
            }
            if (openList.Add(&next) == kInvalidIndex)
                return false;
            next.g = cost;
            next.h = 10.0f * (std::fabs(next.position.x - goalNode.position.x) +
                              std::fabs(next.position.z - goalNode.position.z));
            next.f = next.g + next.h;
            next.parent = current;
            RiseInOpenList(openList.GetCount() - 1, true);
            next.searchTag = openMarker;
        }
    }
    // The parent chain cannot be longer than the graph; the bound only guards the walk.
    u32 steps = 0;
    for (const Node* node = &goalNode; node != nullptr && steps <= nodes.GetCount(); node = node->parent, ++steps)
        path.Add(static_cast<u32>(node - nodes.GetItems()));
    return true;
}

} // namespace Corvane::EngineCore
