/*
 * Script natives for moving objects over a scene's navigation graph and for querying or switching
 * its nodes. They fall into two groups by their first argument. Those that take an object go
 * through its NAVController, which holds the current node, target, path and motion limits. Those
 * that take a scene go straight to the nodes of its SceneNavigationManager. SetNearestNode is the
 * entry point for an object, since it creates a missing controller and puts it on a node; the
 * other object natives leave an object without a controller as it is. Node indices are checked
 * against the graph's node count before a node is read or made a target.
 */
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Navigation.h"

#include "EngineCore/HighLevel/AI/API/ScriptFrame.h"
#include "EngineCore/HighLevel/AI/API/ScriptPackageRows.h"
#include "EngineCore/HighLevel/AI/API/ScriptPackageTable.h"
#include "EngineCore/HighLevel/AI/API/ScriptWorldArguments.h"
#include "EngineCore/HighLevel/Navigation/NAVController.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/HighLevel/Scene/SceneNavigationManager.h"
#include "EngineCore/LowLevel/Core/Maths/Box.h"

#include <algorithm>

namespace Corvane::EngineCore {

namespace {

CORVANE_SCRIPT_PACKAGE_TABLES(navigation, CORVANE_SCRIPT_PACKAGE_NAVIGATION)

} // namespace

namespace NavigationPackageDetail {

// The flag is tested before the controller slot is read, and that flag together with the matching
// slot index is what justifies the static_cast. A null object gives null, so callers can pass the
// result of ReadObject straight in.
NAVController* ControllerOf(Object* object)
{
    return object != nullptr && object->HasFlags(ObjectControllerType::kNavigation)
               ? static_cast<NAVController*>(object->GetController(ObjectControllerType::kIndexNavigation))
               : nullptr;
}

NAVController* ReadController(const ScriptFrame& frame) { return ControllerOf(ScriptWorldArguments::ReadObject(frame, 1)); }

// The graph of the object's scene, null while the object is in no scene.
SceneNavigationManager* GraphOf(const Object& object)
{
    return object.GetScene() != nullptr ? object.GetScene()->GetNavigationManager() : nullptr;
}

// A target within the graph only: an index at or past the node count is refused before the
// controller reads the node's record.
bool SetTarget(NAVController& controller, SceneNavigationManager* graph, u32 node)
{
    return graph != nullptr && node < graph->GetNodeCount() && controller.SetTargetNode(node);
}

// The node the scene and node arguments name; null for a bad scene handle or an index at or
// past the node count.
const SceneNavigationManager::Node* ReadNode(const ScriptFrame& frame, SceneNavigationManager*& graph, u32& index)
{
    // Both output parameters are written even when the result is null, and graph may then be null
    // too, so callers may use them only after testing the returned node. With 10 nodes, index 9 is
    // accepted and 10 is refused.
    Scene* scene = ScriptWorldArguments::ReadScene(frame, 1);
    graph = scene != nullptr ? scene->GetNavigationManager() : nullptr;
    index = frame.ReadIndex(2);
    return graph != nullptr && index < graph->GetNodeCount() ? &graph->GetNode(index) : nullptr;
}

// For callers that only look at the node; EnableNode needs the other overload, because it has to
// reach the graph to change the node.
const SceneNavigationManager::Node* ReadNode(const ScriptFrame& frame)
{
    SceneNavigationManager* graph = nullptr;
    u32 index = 0;
    return ReadNode(frame, graph, index);
}

// The 64-bit parameter lets the two markers for no node arrive distinct from real indices: the
// signed -1 of the controller stays negative, and the unsigned kInvalidIndex stays a large
// positive value. Both become nil, while node 0 is pushed as the number 0.
int PushNodeIndex(ScriptFrame& frame, i64 node)
{
    if (node < 0 || node >= i64(kInvalidIndex))
        frame.PushNil();
    else
        frame.PushNumber(static_cast<f32>(node));
    return 1;
}

// Shared body of the plain number getters: the getter arrives as a member pointer and is called on
// the controller of the object in argument 1. The empty value stands in when there is no
// controller, so a script cannot tell a 0 from a missing controller.
int PushValue(ScriptFrame& frame, f32 (NAVController::*getter)() const, f32 empty)
{
    const NAVController* controller = ReadController(frame);
    frame.PushNumber(controller != nullptr ? (controller->*getter)() : empty);
    return 1;
}

} // namespace NavigationPackageDetail

AIScriptAPI_Navigation::AIScriptAPI_Navigation() : ScriptTablePackage("navigation", navigationRows) {}

AIScriptAPI_Navigation& AIScriptAPI_Navigation::GetInstance()
{
    static AIScriptAPI_Navigation package;
    return package;
}

int AIScriptAPI_Navigation::SetTargetNode(ScriptFrame& frame)
{
    Object* object = ScriptWorldArguments::ReadObject(frame, 1);
    NAVController* controller = NavigationPackageDetail::ControllerOf(object);
    // The order of the operands matters: a controller that is not null proves that object is not
    // null either, which is what allows *object in the next operand.
    frame.PushBoolean(controller != nullptr &&
                      NavigationPackageDetail::SetTarget(*controller, NavigationPackageDetail::GraphOf(*object),
                                                         frame.ReadIndex(2)));
    return 1;
}

int AIScriptAPI_Navigation::SetAcceleration(ScriptFrame& frame)
{
    if (NAVController* controller = NavigationPackageDetail::ReadController(frame))
        controller->SetAcceleration(frame.ReadNumber(2));
    return 0;
}

int AIScriptAPI_Navigation::GetAcceleration(ScriptFrame& frame)
{
    return NavigationPackageDetail::PushValue(frame, &NAVController::GetAcceleration, 0.0f);
}

int AIScriptAPI_Navigation::SetSpeedLimit(ScriptFrame& frame)
{
    if (NAVController* controller = NavigationPackageDetail::ReadController(frame)) {
        const f32 limit = frame.ReadNumber(2);
        // Negative limits become 0, so -3 gives 0 and 2.5 stays 2.5. Written as a test for greater
        // than 0, the comparison also turns NaN into 0, because it is false for NaN.
        controller->SetSpeedLimit(limit > 0.0f ? limit : 0.0f);
    }
    return 0;
}

int AIScriptAPI_Navigation::GetSpeedLimit(ScriptFrame& frame)
{
    return NavigationPackageDetail::PushValue(frame, &NAVController::GetSpeedLimit, 0.0f);
}

int AIScriptAPI_Navigation::SetHeightOffset(ScriptFrame& frame)
{
    if (NAVController* controller = NavigationPackageDetail::ReadController(frame))
        controller->SetHeightOffset(frame.ReadNumber(2));
    return 0;
}

int AIScriptAPI_Navigation::GetHeightOffset(ScriptFrame& frame)
{
    return NavigationPackageDetail::PushValue(frame, &NAVController::GetHeightOffset, 0.0f);
}

int AIScriptAPI_Navigation::SetWaitTimeout(ScriptFrame& frame)
{
    if (NAVController* controller = NavigationPackageDetail::ReadController(frame))
        controller->SetWaitTimeout(frame.ReadNumber(2));
    return 0;
}

int AIScriptAPI_Navigation::GetWaitTimeout(ScriptFrame& frame)
{
    return NavigationPackageDetail::PushValue(frame, &NAVController::GetWaitTimeout, 0.0f);
}

int AIScriptAPI_Navigation::GetNode(ScriptFrame& frame)
{
    const NAVController* controller = NavigationPackageDetail::ReadController(frame);
    // No controller and a controller on no node both come out as nil.
    return NavigationPackageDetail::PushNodeIndex(frame, controller != nullptr ? controller->GetCurrentNode() : -1);
}

int AIScriptAPI_Navigation::GetTargetNode(ScriptFrame& frame)
{
    const NAVController* controller = NavigationPackageDetail::ReadController(frame);
    return NavigationPackageDetail::PushNodeIndex(frame, controller != nullptr ? controller->GetTargetNode() : -1);
}

int AIScriptAPI_Navigation::GetTargetNodeDistance(ScriptFrame& frame)
{
    return NavigationPackageDetail::PushValue(frame, &NAVController::GetDistanceToTarget, 0.0f);
}

int AIScriptAPI_Navigation::GetSpeed(ScriptFrame& frame)
{
    return NavigationPackageDetail::PushValue(frame, &NAVController::GetSpeed, 0.0f);
}

int AIScriptAPI_Navigation::GetVelocity(ScriptFrame& frame)
{
    const NAVController* controller = NavigationPackageDetail::ReadController(frame);
    // Three values are pushed in either case, so the script's results keep their positions;
    // without a controller they are those of a default Vector3 and not nil, unlike
    // GetNodeTranslation.
    ScriptWorldArguments::PushVector(frame, controller != nullptr ? controller->GetVelocity() : Vector3());
    return 3;
}

int AIScriptAPI_Navigation::SetRandomTargetNode(ScriptFrame& frame)
{
    Object* object = ScriptWorldArguments::ReadObject(frame, 1);
    NAVController* controller = NavigationPackageDetail::ControllerOf(object);
    SceneNavigationManager* graph = controller != nullptr ? NavigationPackageDetail::GraphOf(*object) : nullptr;
    // The pick is confined to the cluster the controller reports. The node stays kInvalidIndex
    // unless both controller and graph were found, so the test on the next line also guards the
    // dereference of controller.
    const u32 node = graph != nullptr ? graph->GetRandomNode(static_cast<u32>(controller->GetCluster())) : kInvalidIndex;
    frame.PushBoolean(node != kInvalidIndex && NavigationPackageDetail::SetTarget(*controller, graph, node));
    return 1;
}

// Heads for the node nearest to the object in argument 2, searching the graph of the first
// object's own scene. Only the other object's position is used, so it needs no controller.
int AIScriptAPI_Navigation::SetNearestTargetNode(ScriptFrame& frame)
{
    Object* object = ScriptWorldArguments::ReadObject(frame, 1);
    const Object* other = ScriptWorldArguments::ReadObject(frame, 2);
    NAVController* controller = NavigationPackageDetail::ControllerOf(object);
    SceneNavigationManager* graph =
        controller != nullptr && other != nullptr ? NavigationPackageDetail::GraphOf(*object) : nullptr;
    // A controller on no node has no area: the whole graph is searched then.
    const u32 node = graph != nullptr ? graph->FindNearestNodeInCluster(other->GetTransform().GetGlobalTranslation(),
                                                                        static_cast<u32>(controller->GetCluster()))
                                      : kInvalidIndex;
    // As in SetRandomTargetNode, a valid node implies a controller and a graph, and SetTarget
    // still checks the index against the node count.
    frame.PushBoolean(node != kInvalidIndex && NavigationPackageDetail::SetTarget(*controller, graph, node));
    return 1;
}

// Places the object on the node nearest to another object, in contrast to SetNearestTargetNode,
// which sends it there. The whole graph is searched and not one cluster, since the object may not
// be on the graph yet.
int AIScriptAPI_Navigation::SetNearestNode(ScriptFrame& frame)
{
    Object* object = ScriptWorldArguments::ReadObject(frame, 1);
    if (object == nullptr) {
        frame.PushBoolean(false);
        return 1;
    }
    const Object* other = ScriptWorldArguments::ReadObject(frame, 2);
    // A second argument that resolves to no object, whether left out on purpose or a handle that
    // no longer names one, takes this branch. It answers true even if the object had no controller
    // to begin with.
    if (other == nullptr) {
        // No other object: the object leaves the graph.
        if (NAVController* controller = NavigationPackageDetail::ControllerOf(object))
            controller->SetCurrentNode(-1);
        frame.PushBoolean(true);
        return 1;
    }
    SceneNavigationManager* graph = NavigationPackageDetail::GraphOf(*object);
    // The graph is tested first, so an object in no scene is not given a controller. An existing
    // controller is kept along with its settings, because creation runs only when the flag is
    // absent.
    if (graph == nullptr || (!object->HasFlags(ObjectControllerType::kNavigation) && !object->CreateNAVController())) {
        frame.PushBoolean(false);
        return 1;
    }
    // Looked up only now, since the step above may just have created it.
    NAVController* controller = NavigationPackageDetail::ControllerOf(object);
    const u32 node = graph->FindNearestNode(other->GetTransform().GetGlobalTranslation());
    // The comparison with the node count rejects a failed search as well as an empty graph, where
    // the count is 0 and no index passes. The object then keeps its current node, though a
    // controller created above remains.
    const bool found = controller != nullptr && node < graph->GetNodeCount();
    if (found)
        controller->SetCurrentNode(static_cast<i32>(node));
    frame.PushBoolean(found);
    return 1;
}

int AIScriptAPI_Navigation::SetPathMaxLength(ScriptFrame& frame)
{
    if (NAVController* controller = NavigationPackageDetail::ReadController(frame))
        controller->SetPathMaxLength(frame.ReadNumber(2));
    return 0;
}

int AIScriptAPI_Navigation::GetPathMaxLength(ScriptFrame& frame)
{
    // The fallback is the largest finite 32-bit float: an object without a controller reports a
    // path length that is in effect unlimited, where 0 would read as no path allowed.
    return NavigationPackageDetail::PushValue(frame, &NAVController::GetPathMaxLength, 3.4028235e38f);
}

int AIScriptAPI_Navigation::GetPathNodeCount(ScriptFrame& frame)
{
    const NAVController* controller = NavigationPackageDetail::ReadController(frame);
    frame.PushNumber(controller != nullptr ? static_cast<f32>(controller->GetPathNodeCount()) : 0.0f);
    return 1;
}

int AIScriptAPI_Navigation::GetPathNodeAt(ScriptFrame& frame)
{
    const NAVController* controller = NavigationPackageDetail::ReadController(frame);
    const u32 node = controller != nullptr ? controller->GetPathNodeAt(frame.ReadIndex(2)) : kInvalidIndex;
    // The unsigned index widens to i64 without a sign change, so kInvalidIndex still matches the
    // upper test in PushNodeIndex and gives nil.
    return NavigationPackageDetail::PushNodeIndex(frame, node);
}

int AIScriptAPI_Navigation::EnableNodesInBox(ScriptFrame& frame)
{
    Scene* scene = ScriptWorldArguments::ReadScene(frame, 1);
    if (scene == nullptr || scene->GetNavigationManager() == nullptr)
        return 0;
    // Arguments 2 to 4 and 5 to 7 are two opposite corners, and argument 8 is the new state.
    // Sorting each axis separately gives Box its minimum and maximum: corners (5, 0, 2) and (1, 3,
    // 2) become (1, 0, 2) and (5, 3, 2).
    const Vector3 a = ScriptWorldArguments::ReadVector(frame, 2);
    const Vector3 b = ScriptWorldArguments::ReadVector(frame, 5);
    // The corners may come in either order.
    const Box box{Vector3(std::min(a.x, b.x), std::min(a.y, b.y), std::min(a.z, b.z)),
                  Vector3(std::max(a.x, b.x), std::max(a.y, b.y), std::max(a.z, b.z))};
    scene->GetNavigationManager()->EnableNodesInBox(box, frame.ReadBoolean(8));
    return 0;
}

int AIScriptAPI_Navigation::EnableNode(ScriptFrame& frame)
{
    SceneNavigationManager* graph = nullptr;
    u32 index = 0;
    if (NavigationPackageDetail::ReadNode(frame, graph, index) != nullptr) {
        // ReadNode returns a const node, so the writable one is fetched again from the graph with
        // the index it has already checked.
        SceneNavigationManager::Node& node = graph->GetNode(index);
        // The stored bit means disabled, so true clears it and false sets it; the border and
        // in-use bits keep their values. The casts are needed because the bit operators widen u16
        // to int.
        node.flags = frame.ReadBoolean(3) ? static_cast<u16>(node.flags & ~SceneNavigationManager::kNodeDisabled)
                                          : static_cast<u16>(node.flags | SceneNavigationManager::kNodeDisabled);
        // The flags were written directly, without going through the manager, so it has to be told
        // after the write.
        graph->NoteNodesChanged();
    }
    return 0;
}

int AIScriptAPI_Navigation::GetNodeTranslation(ScriptFrame& frame)
{
    const SceneNavigationManager::Node* node = NavigationPackageDetail::ReadNode(frame);
    // Three nils, not zeros, let a script tell a bad handle or index from a node that really sits
    // at the origin.
    if (node == nullptr) {
        frame.PushNil();
        frame.PushNil();
        frame.PushNil();
    } else {
        ScriptWorldArguments::PushVector(frame, node->position);
    }
    return 3;
}

int AIScriptAPI_Navigation::IsNodeOnBorder(ScriptFrame& frame)
{
    const SceneNavigationManager::Node* node = NavigationPackageDetail::ReadNode(frame);
    frame.PushBoolean(node != nullptr && (node->flags & SceneNavigationManager::kNodeBorder) != 0);
    return 1;
}

int AIScriptAPI_Navigation::IsNodeEnabled(ScriptFrame& frame)
{
    const SceneNavigationManager::Node* node = NavigationPackageDetail::ReadNode(frame);
    // False is also the answer for a node that cannot be found, so it does not prove that the node
    // exists and is disabled.
    frame.PushBoolean(node != nullptr && (node->flags & SceneNavigationManager::kNodeDisabled) == 0);
    return 1;
}

// Kept as games rely on it: true for a node that no controller holds, false for a node an
// object stands on (the negation of the in-use bit).
int AIScriptAPI_Navigation::IsNodeInUse(ScriptFrame& frame)
{
    const SceneNavigationManager::Node* node = NavigationPackageDetail::ReadNode(frame);
    // A bad scene or index gives false too, the same answer as for a held node.
    frame.PushBoolean(node != nullptr && (node->flags & SceneNavigationManager::kNodeInUse) == 0);
    return 1;
}

} // namespace Corvane::EngineCore
