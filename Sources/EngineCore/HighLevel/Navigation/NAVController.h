#pragma once

#include "EngineCore/HighLevel/Object/ObjectController.h"
#include "EngineCore/LowLevel/Core/Array.h"
#include "EngineCore/LowLevel/Core/Maths/Vector3.h"
#include "EngineCore/LowLevel/Core/MemoryCategory.h"

namespace Corvane::EngineCore {

class SceneNavigationManager;

// Moves its object along the navigation graph of the object's scene: it stands on a current
// node, searches a path to a target node, claims the nodes it stands on and enters, waits
// while the next node is someone else's, and places the object on a smooth curve through the
// path nodes at a height offset above the graph. Nothing of it is saved.
class NAVController : public ObjectController {
public:
    static ObjectController* Create(Object& owner);

    explicit NAVController(Object* owner);
    ~NAVController() override;
    void Destroy() override;

    // ObjectController hooks.
    bool Load(File& file, u8 version) override;
    bool Save(File& file) override;
    bool CopyFrom(const ObjectController& source) override;
    void Update(const Object* /*camera*/, f32 dt) override { Update(dt); }
    void Reset() override;
    void OnSceneChanging() override { Reset(); }

    bool Update(f32 dt);
    void SetCurrentNode(i32 node);
    bool SetTargetNode(u32 node);
    void SetHeightOffset(f32 offset);
    void SetPathMaxLength(f32 length);
    void SetWaitTimeout(f32 seconds) { waitTimeout = seconds; }
    void SetAcceleration(f32 value) { acceleration = value; }
    void SetSpeedLimit(f32 value) { speedLimit = value; }

    i32 GetPreviousNode() const { return previousNode; }
    i32 GetCurrentNode() const { return currentNode; }
    i32 GetNextNode() const { return nextNode; }
    i32 GetTargetNode() const { return targetNode; }
    i32 GetCluster() const { return cluster; }
    f32 GetSpeed() const { return speed; }
    f32 GetProgress() const { return progress; }
    f32 GetAcceleration() const { return acceleration; }
    f32 GetSpeedLimit() const { return speedLimit; }
    const Vector3& GetVelocity() const { return velocity; }
    f32 GetDistanceToTarget() const { return distanceToTarget; }
    f32 GetHeightOffset() const { return heightOffset; }
    f32 GetPathMaxLength() const { return pathMaxLength; }
    f32 GetWaitTimeout() const { return waitTimeout; }
    f32 GetTimeWaited() const { return timeWaited; }
    u32 GetPathNodeCount() const { return path.GetCount(); }
    u32 GetPathNodeAt(u32 index) const { return index < path.GetCount() ? path[index] : kInvalidIndex; }

private:
    SceneNavigationManager* GetGraph() const;
    Vector3 NodePosition(i64 node) const;
    bool IsClaimed(i64 node) const;
    void Claim(i64 node);
    void ReleaseClaim(i64 node);
    void ReleaseAllClaims();
    void EmptyPath();
    void UpdateMovement(f32 dt);
    bool SearchPath();
    // Passes nodes for a move of m; false when the controller must wait.
    bool Travel(f32& m);
    void Place(f32 m);
    void Wait(f32 dt);
    Vector3 ComputePosition(i32 next);
    void TrimPath();

    Array<u32, MemoryCategory::Navigation> path;
    f32 speed = 0.0f;
    f32 progress = 0.0f;
    i32 previousNode = -1;
    i32 currentNode = -1;
    i32 nextNode = -1;
    i32 targetNode = -1;
    f32 acceleration = 1.0f;
    f32 speedLimit = 10.0f;
    Vector3 velocity;
    f32 distanceToTarget = 0.0f;
    f32 heightOffset = 0.0f;
    f32 pathMaxLength = 3.4028235e38f;
    i32 cluster = -1;
    f32 waitTimeout = 1.0f;
    f32 timeWaited = 0.0f;
    // The last search that failed on its own (no node in use in the way): it is not made again
    // while the current and target nodes and the mesh's change count stay the same.
    i32 failedFrom = -1;
    i32 failedTo = -1;
    u32 failedAtChange = 0;
    // The frame in which this controller's search last ran (SceneNavigationManager's turns).
    u32 searchTurn = 0;
    // Nodes whose claim this controller took (its current and next node; -1 for a free slot).
    i32 ownClaims[3] = {-1, -1, -1};
};

} // namespace Corvane::EngineCore
