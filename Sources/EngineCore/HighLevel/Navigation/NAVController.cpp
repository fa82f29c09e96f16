/*
 * Walks an object along the nodes of its scene's navigation graph, one segment at a time. A caller
 * places it with SetCurrentNode and names a goal with SetTargetNode; after that Update does the
 * work: it searches a path when there is none, claims the next node, passes nodes as the travelled
 * distance allows, and places the object on a curve. The path array is stored target first, so its
 * last entry is the node to enter next and nodes are taken off the end. Claims are flags in the
 * shared graph, which is how several controllers keep off each other's nodes.
 */
#include "EngineCore/HighLevel/Navigation/NAVController.h"

#include "EngineCore/HighLevel/AI/ScriptInterrupt.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/HighLevel/Scene/SceneNavigationManager.h"
#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/LogCategory.h"
#include "EngineCore/LowLevel/Core/Memory.h"

namespace Corvane::EngineCore {

namespace {

// Frame times and segment lengths up to this size count as zero: Update skips the movement, and
// Place does not divide by such a length.
constexpr f32 kEpsilon = 1e-6f;
constexpr f32 kLargestFloat = 3.4028235e38f;

} // namespace

ObjectController* NAVController::Create(Object& owner)
{
    return CORVANE_NEW(NAVController, MemoryCategory::Navigation, &owner);
}

NAVController::NAVController(Object* owner) : ObjectController(owner) {}

NAVController::~NAVController()
{
    Reset();
}

void NAVController::Destroy()
{
    NAVController* self = this;
    Memory::Free(self, true);
}

// Graph access -------------------------------------------------------------------------

SceneNavigationManager* NAVController::GetGraph() const
{
    Scene* scene = GetOwner() != nullptr ? GetOwner()->GetScene() : nullptr;
    return scene != nullptr ? scene->GetNavigationManager() : nullptr;
}

// Node indices are checked on every use: the scene may replace its graph while a controller
// still holds indices into the old one.
Vector3 NAVController::NodePosition(i64 node) const
{
    // An index the present graph does not know gives a default vector instead of an out-of-range
    // read, so callers need no check of their own.
    SceneNavigationManager* graph = GetGraph();
    return graph != nullptr && graph->IsValidNode(node) ? graph->GetNode(static_cast<u32>(node)).position : Vector3();
}

bool NAVController::IsClaimed(i64 node) const
{
    SceneNavigationManager* graph = GetGraph();
    return graph != nullptr && graph->IsValidNode(node) &&
           (graph->GetNode(static_cast<u32>(node)).flags & SceneNavigationManager::kNodeInUse) != 0;
}

// The node flag says only that someone holds the node, so the controller remembers which
// claims are its own: it never releases a node another controller claimed.
void NAVController::Claim(i64 node)
{
    SceneNavigationManager* graph = GetGraph();
    // A node already flagged is left alone whoever holds it, so claiming an own node twice does
    // not use up a second slot.
    if (graph == nullptr || !graph->IsValidNode(node) || IsClaimed(node))
        return;
    // The flag is set only together with a slot that records it. With no free slot the node stays
    // unflagged, because a flag without a record could not be released by this controller.
    for (i32& own : ownClaims) {
        if (own == -1) {
            own = static_cast<i32>(node);
            graph->GetNode(static_cast<u32>(node)).flags |= SceneNavigationManager::kNodeInUse;
            return;
        }
    }
}

void NAVController::ReleaseClaim(i64 node)
{
    for (i32& own : ownClaims) {
        // Free slots hold -1 too, so without the first test a release of -1 would match them. The
        // slot is freed even when the graph has gone or no longer has the node; only the flag is
        // then left alone.
        if (node != -1 && own == node) {
            own = -1;
            SceneNavigationManager* graph = GetGraph();
            if (graph != nullptr && graph->IsValidNode(node))
                graph->GetNode(static_cast<u32>(node)).flags &= static_cast<u16>(~SceneNavigationManager::kNodeInUse);
        }
    }
}

void NAVController::ReleaseAllClaims()
{
    // The loop variable is a copy, so ReleaseClaim may set the slot itself to -1 while this runs.
    for (i32 own : ownClaims)
        ReleaseClaim(own);
}

void NAVController::EmptyPath()
{
    path.RemoveAll(false, true);
}

// Settings -----------------------------------------------------------------------------

void NAVController::Reset()
{
    // Goes before the node indices are cleared and while the owner still leads to the graph: the
    // destructor and OnSceneChanging both rely on this to free nodes other controllers may be
    // waiting for.
    ReleaseAllClaims();
    previousNode = currentNode = nextNode = targetNode = -1;
    failedFrom = failedTo = -1;
    speed = 0.0f;
    acceleration = 1.0f;
    speedLimit = 10.0f;
    pathMaxLength = kLargestFloat;
    path.RemoveAll(true, true);
    velocity = Vector3();
    waitTimeout = 1.0f;
    timeWaited = 0.0f;
}

void NAVController::SetCurrentNode(i32 node)
{
    SceneNavigationManager* graph = GetGraph();
    // Here -1 is a valid argument: it takes the controller off the graph, dropping its claims and
    // path but leaving the object where it is.
    if (node == currentNode || graph == nullptr || (node != -1 && !graph->IsValidNode(node)))
        return;
    ReleaseAllClaims();
    Claim(node);
    currentNode = node;
    nextNode = previousNode = targetNode = cluster = -1;
    speed = progress = distanceToTarget = 0.0f;
    velocity = Vector3();
    EmptyPath();
    if (node == -1)
        return;
    Transform& transform = GetOwner()->GetTransform();
    transform.SetTranslation(NodePosition(node), kGlobalSpace);
    transform.Translate(Vector3(0.0f, heightOffset, 0.0f), kGlobalSpace);
    // Remembered for SetTargetNode, which accepts only targets in the same cluster.
    cluster = static_cast<i32>(graph->GetNode(static_cast<u32>(node)).cluster);
}

bool NAVController::SetTargetNode(u32 node)
{
    if (static_cast<i64>(node) == targetNode)
        return true;
    SceneNavigationManager* graph = GetGraph();
    if (graph == nullptr || !graph->IsValidNode(node))
        return false;
    // A target in another cluster is refused, but the running movement ends all the same: the
    // target becomes -1, and the path and speed are cleared below.
    targetNode = static_cast<i32>(graph->GetNode(node).cluster) == cluster ? static_cast<i32>(node) : -1;
    // After a stop on a node the next node can equal the current one, whose claim has to stay
    // while the controller stands there.
    if (nextNode != currentNode)
        ReleaseClaim(nextNode);
    nextNode = -1;
    speed = progress = distanceToTarget = 0.0f;
    velocity = Vector3();
    EmptyPath();
    return targetNode == static_cast<i64>(node);
}

void NAVController::SetHeightOffset(f32 offset)
{
    if (offset == heightOffset)
        return;
    const f32 old = heightOffset;
    heightOffset = offset;
    // Moves the object by the difference only, keeping its place on the curve: from 1.0 to 1.5 it
    // rises by 0.5.
    if (GetGraph() != nullptr)
        GetOwner()->GetTransform().Translate(Vector3(0.0f, offset - old, 0.0f), kGlobalSpace);
}

void NAVController::SetPathMaxLength(f32 length)
{
    pathMaxLength = length;
    TrimPath();
}

// Per frame ----------------------------------------------------------------------------

bool NAVController::Update(f32 dt)
{
    if (dt > kEpsilon)
        UpdateMovement(dt);
    return true;
}

void NAVController::UpdateMovement(f32 dt)
{
    if (GetGraph() == nullptr)
        return;
    // Arrival: Travel makes the last path node the current one, and the following update clears
    // the target here. Both being -1 also ends here, with nothing to do.
    if (targetNode == currentNode) {
        targetNode = -1;
        speed = distanceToTarget = timeWaited = 0.0f;
        return;
    }
    if (currentNode == -1 || targetNode == -1)
        return;
    // A quit ends the frame's searches between controllers.
    if (path.IsEmpty() && (ScriptInterrupt::IsRequested() || !SearchPath()))
        return;
    // The near end of the path. It differs from nextNode at the start of a path and after Travel
    // stopped before a claimed node, and only then must it be claimed before the object moves.
    const i32 n = static_cast<i32>(path[path.GetCount() - 1]);
    if (n != nextNode) {
        if (IsClaimed(n)) {
            Wait(dt);
            return;
        }
        timeWaited = 0.0f;
        // A next node left behind by a dropped path is no longer held.
        if (nextNode != currentNode)
            ReleaseClaim(nextNode);
        nextNode = n;
        Claim(n);
    }
    // Half the acceleration is added per second: at acceleration 1 and a frame of 0.1 s the speed
    // grows by 0.05, so the default limit of 10 is reached after 20 s.
    speed = speed + acceleration * 0.5f * dt;
    speed = speed < speedLimit ? speed : speedLimit;
    if (speed > 0.0f) {
        f32 m = speed * dt;
        if (!Travel(m)) {
            Wait(dt);
            return;
        }
        Place(m);
    }
    distanceToTarget = (GetOwner()->GetTransform().GetTranslation() - NodePosition(targetNode)).GetLength();
}

// The path comes target first and current node last; the current node itself is dropped.
bool NAVController::SearchPath()
{
    SceneNavigationManager* graph = GetGraph();
    if (!graph->IsValidNode(currentNode) || !graph->IsValidNode(targetNode))
        return false;
    // The same search on an unchanged graph would fail again, so it is not repeated each frame. A
    // new current node, target or change count lets it run.
    if (currentNode == failedFrom && targetNode == failedTo && graph->GetChangeCount() == failedAtChange)
        return false;
    bool settled = false;
    // A search the frame had no room for is made again in a later frame: the controller keeps
    // its target and goes on searching.
    const SceneNavigationManager::SearchResult result =
        graph->FindPathThisFrame(static_cast<u32>(currentNode), static_cast<u32>(targetNode), path,
                                 searchTurn, settled);
    if (result == SceneNavigationManager::SearchResult::Found) {
        // Trimming needs the current node still at the end of the path, to count the first
        // segment. If even that segment is too long, only the current node is left, the path ends
        // up empty and the target becomes the current node.
        TrimPath();
        progress = 0.0f;
        if (!path.IsEmpty())
            path.RemoveAt(path.GetCount() - 1);
    } else if (result == SceneNavigationManager::SearchResult::Unreachable && settled) {
        failedFrom = currentNode;
        failedTo = targetNode;
        failedAtChange = graph->GetChangeCount();
    }
    return !path.IsEmpty();
}

bool NAVController::Travel(f32& m)
{
    // What is left of the present segment. With progress 0.75 on a segment of length 4 the rest is
    // 1; a move of 1.5 passes the node and leaves m at 0.5, which Place turns into progress on the
    // next segment.
    f32 rest = (1.0f - progress) * (NodePosition(currentNode) - NodePosition(nextNode)).GetLength();
    while (m > rest) {
        path.RemoveAt(path.GetCount() - 1);
        previousNode = currentNode;
        currentNode = nextNode;
        progress = 0.0f;
        // The node left behind is freed at once for others. Claiming the new current node does
        // nothing when it was already claimed as the next node.
        ReleaseClaim(previousNode);
        Claim(currentNode);
        if (path.IsEmpty()) {
            m = 0.0f;
            return true;
        }
        const i32 n = static_cast<i32>(path[path.GetCount() - 1]);
        // A node held by another controller is never taken: the controller waits on its own.
        if (IsClaimed(n))
            return false;
        timeWaited = 0.0f;
        nextNode = n;
        Claim(n);
        m -= rest;
        rest = (NodePosition(currentNode) - NodePosition(nextNode)).GetLength();
    }
    return true;
}

void NAVController::Place(f32 m)
{
    // Two nodes in one place would give a division by zero, so progress then stays as it is and
    // the next Travel passes the node, its rest being zero.
    const f32 length = (NodePosition(currentNode) - NodePosition(nextNode)).GetLength();
    progress += length < kEpsilon ? 0.0f : m / length;
    progress = progress < 1.0f ? progress : 1.0f;
    if (m <= 0.0f)
        return;
    const Vector3 p = ComputePosition(nextNode);
    const Vector3 target(p.x, p.y + heightOffset, p.z);
    Transform& transform = GetOwner()->GetTransform();
    const Vector3 move = target - transform.ComputeGlobalTranslation();
    const f32 moveLength = move.GetLength();
    // The direction of the actual step scaled to the current speed, so its length is the speed
    // whatever the frame time.
    velocity = moveLength > 0.0f ? move * (speed / moveLength) : Vector3();
    transform.SetTranslation(target, kGlobalSpace);
}

void NAVController::Wait(f32 dt)
{
    timeWaited += dt;
    speed = 0.0f;
    velocity = Vector3();
    // Dropping the path makes the next update search again, perhaps by another way. With the
    // default timeout of 1 s and frames of 0.25 s this happens on the fifth wait, at 1.25 s. The
    // time is not cleared here but once a next node is claimed.
    if (timeWaited > waitTimeout) {
        EmptyPath();
        progress = distanceToTarget = 0.0f;
    }
}

// Catmull-Rom through the previous, current, next and following nodes in x and z; the height
// follows the segment linearly.
Vector3 NAVController::ComputePosition(i32 next)
{
    if (next == currentNode)
        return NodePosition(next);
    progress = progress < 0.0f ? 0.0f : (progress > 1.0f ? 1.0f : progress);
    const f32 t = progress;
    const Vector3 p1 = NodePosition(currentNode);
    const Vector3 p2 = NodePosition(next);
    // A missing neighbour is replaced by the end of the segment itself. The last path entry is the
    // next node, so the one after it is at count - 2.
    const Vector3 p0 = previousNode != -1 ? NodePosition(previousNode) : p1;
    const Vector3 p3 = path.GetCount() >= 2 ? NodePosition(path[path.GetCount() - 2]) : p2;
    const f32 t2 = t * t;
    const f32 t3 = t2 * t;
    // Gives a1 at t = 0 and a2 at t = 1, so the object passes exactly through the nodes and
    // consecutive segments join.
    auto curve = [t, t2, t3](f32 a0, f32 a1, f32 a2, f32 a3) {
        return 0.5f * (2.0f * a1 + (a2 - a0) * t + (2.0f * a0 - 5.0f * a1 + 4.0f * a2 - a3) * t2 +
                       (3.0f * a1 - a0 - 3.0f * a2 + a3) * t3);
    };
    return Vector3(curve(p0.x, p1.x, p2.x, p3.x), p1.y + (p2.y - p1.y) * t, curve(p0.z, p1.z, p2.z, p3.z));
}

// Keeps the part of the path, from its near end, whose length stays within the maximum; the
// farthest node kept becomes the target.
void NAVController::TrimPath()
{
    if (GetGraph() == nullptr || path.IsEmpty())
        return;
    const u32 count = path.GetCount();
    u32 farthestKept = count - 1;
    f32 length = 0.0f;
    // Runs from the near end towards the target. With segments of 2, 3 and 4 and a maximum of 6
    // the sums are 2, 5 and 9: the third breaks off, entry 1 is the farthest kept, and entry 0,
    // the old target, is removed.
    for (u32 i = count - 1; i-- > 0;) {
        length += (NodePosition(path[i]) - NodePosition(path[i + 1])).GetLength();
        if (length > pathMaxLength)
            break;
        farthestKept = i;
    }
    if (farthestKept > 0)
        path.RemoveAt(0, farthestKept);
    targetNode = static_cast<i32>(path[0]);
}

// Record -------------------------------------------------------------------------------

bool NAVController::Load(File& file, u8 /*version*/)
{
    // The record is an empty section, so opening and closing it is all there is to read.
    const bool opened = file.BeginReadSection();
    file.EndReadSection();
    if (!opened)
        Log::Warning(LogCategory::LoadSave, "Navigation controller record is missing or truncated");
    return opened;
}

bool NAVController::Save(File& file)
{
    return file.BeginWriteSection() && file.EndWriteSection();
}

bool NAVController::CopyFrom(const ObjectController& source)
{
    const NAVController& other = static_cast<const NAVController&>(source);
    // Comes first because a change of node clears the speed and the target, which are copied after
    // it. It also moves the object onto the node. The source goes on holding its own claim.
    SetCurrentNode(other.currentNode);
    speed = other.speed;
    targetNode = other.targetNode;
    acceleration = other.acceleration;
    speedLimit = other.speedLimit;
    waitTimeout = other.waitTimeout;
    return true;
}

} // namespace Corvane::EngineCore
