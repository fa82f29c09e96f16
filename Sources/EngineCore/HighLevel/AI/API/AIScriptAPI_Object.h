#pragma once

#include "EngineCore/HighLevel/Scripting/ScriptTablePackage.h"
#include "EngineCore/K7ZX/AIFunction.h"

namespace Corvane::EngineCore {

class ScriptFrame;

// The object package: what scripts and plug-ins do with the objects of the running game's
// scenes. The first argument of every function is an object handle; a handle that does not
// name an object (of any other kind, or of none) changes nothing and gives the function's
// empty result. Rotations cross the boundary with Euler angles and axes negated and the
// quaternion's w negated, so that what is written reads back unchanged.
class AIScriptAPI_Object final : public ScriptTablePackage {
public:
    AIScriptAPI_Object();

    static AIScriptAPI_Object& GetInstance();

    static int GetHashCode(ScriptFrame& frame);
    static int IsEqualTo(ScriptFrame& frame);
    static int IsKindOf(ScriptFrame& frame);
    static int HasController(ScriptFrame& frame);
    static int GetScene(ScriptFrame& frame);
    static int GetParent(ScriptFrame& frame);
    static int SetParent(ScriptFrame& frame);
    static int GetModelName(ScriptFrame& frame);
    static int GetChildCount(ScriptFrame& frame);
    static int GetChildAt(ScriptFrame& frame);
    static int EnableDistanceClipping(ScriptFrame& frame);
    static int SetDistanceClippingThresholds(ScriptFrame& frame);
    static int SetDistanceClippingFadeTime(ScriptFrame& frame);
    static int EnableDistanceActivation(ScriptFrame& frame);
    static int SetDistanceActivationThresholds(ScriptFrame& frame);
    static int EnableFrustumActivation(ScriptFrame& frame);
    static int EnableZoneActivation(ScriptFrame& frame);
    static int SetCanBeReflected(ScriptFrame& frame);
    static int SetCanBeRefracted(ScriptFrame& frame);
    static int SetCanBeOccluded(ScriptFrame& frame);
    static int CanBeReflected(ScriptFrame& frame);
    static int CanBeRefracted(ScriptFrame& frame);
    static int CanBeOccluded(ScriptFrame& frame);
    static int SendEvent(ScriptFrame& frame);
    static int SendEventImmediate(ScriptFrame& frame);
    static int PostEvent(ScriptFrame& frame);
    static int SetTransformOption(ScriptFrame& frame);
    static int GetTransformOption(ScriptFrame& frame);
    static int BindTransformToParentSkeletonJoint(ScriptFrame& frame);
    static int UnbindTransformFromParentSkeletonJoint(ScriptFrame& frame);
    static int GetTranslation(ScriptFrame& frame);
    static int GetRotation(ScriptFrame& frame);
    static int GetRotationQuaternion(ScriptFrame& frame);
    static int GetScale(ScriptFrame& frame);
    static int GetDirection(ScriptFrame& frame);
    static int GetXAxis(ScriptFrame& frame);
    static int GetYAxis(ScriptFrame& frame);
    static int GetZAxis(ScriptFrame& frame);
    static int ResetTranslation(ScriptFrame& frame);
    static int MatchTranslation(ScriptFrame& frame);
    static int SetTranslation(ScriptFrame& frame);
    static int Translate(ScriptFrame& frame);
    static int TranslateTo(ScriptFrame& frame);
    static int ResetRotation(ScriptFrame& frame);
    static int MatchRotation(ScriptFrame& frame);
    static int SetRotation(ScriptFrame& frame);
    static int SetRotationYPR(ScriptFrame& frame);
    static int SetRotationAxisAngle(ScriptFrame& frame);
    static int SetRotationQuaternion(ScriptFrame& frame);
    static int Rotate(ScriptFrame& frame);
    static int RotateYPR(ScriptFrame& frame);
    static int RotateAxisAngle(ScriptFrame& frame);
    static int RotateQuaternion(ScriptFrame& frame);
    static int RotateTo(ScriptFrame& frame);
    static int RotateToYPR(ScriptFrame& frame);
    static int RotateToAxisAngle(ScriptFrame& frame);
    static int RotateToQuaternion(ScriptFrame& frame);
    static int RotateAround(ScriptFrame& frame);
    static int LookAt(ScriptFrame& frame);
    static int LookAtWithUp(ScriptFrame& frame);
    static int SetUniformScale(ScriptFrame& frame);
    static int SetScale(ScriptFrame& frame);
    static int SetVisible(ScriptFrame& frame);
    static int IsVisible(ScriptFrame& frame);
    static int IsActive(ScriptFrame& frame);
    static int ForceInactive(ScriptFrame& frame);
    static int GetDistanceToObject(ScriptFrame& frame);
    static int GetBoundingSphereRadius(ScriptFrame& frame);
    static int GetBoundingSphereCenter(ScriptFrame& frame);
    static int GetBoundingBoxMin(ScriptFrame& frame);
    static int GetBoundingBoxMax(ScriptFrame& frame);
    static int AddAIModel(ScriptFrame& frame);
    static int RemoveAIModel(ScriptFrame& frame);
    static int EnableAIModel(ScriptFrame& frame);
    static int GetAIModelCount(ScriptFrame& frame);
    static int GetAIModelNameAt(ScriptFrame& frame);
    static int HasAIModel(ScriptFrame& frame);
    static int HasAIEventHandler(ScriptFrame& frame);
    static int GetAIState(ScriptFrame& frame);
    static int SetReceivesCustomAIEventsWhenInactive(ScriptFrame& frame);
    static int GetReceivesCustomAIEventsWhenInactive(ScriptFrame& frame);
    static int SetSoundBank(ScriptFrame& frame);
    static int SetAnimBank(ScriptFrame& frame);
    static int TransformVector(ScriptFrame& frame);
    static int TransformPoint(ScriptFrame& frame);
    static int RotateAroundTo(ScriptFrame& frame);
    static int GetAIVariable(ScriptFrame& frame);
    static int SetAIVariable(ScriptFrame& frame);
    static int InterpolateTranslation(ScriptFrame& frame);
    static int InterpolateRotation(ScriptFrame& frame);

    // Native only: counted raw object pointers. acquirePointer adds a reference and records the
    // address; only a recorded address turns into an object handle (any other gives a handle to
    // no object) or is released (any other is ignored), and each release takes one record.
    static u32 AcquirePointer(u32 argumentCount, const K7ZX::AIVariable* arguments, K7ZX::AIVariable* results);
    static u32 GetHandleFromPointer(u32 argumentCount, const K7ZX::AIVariable* arguments, K7ZX::AIVariable* results);
    static u32 ReleasePointer(u32 argumentCount, const K7ZX::AIVariable* arguments, K7ZX::AIVariable* results);
};

} // namespace Corvane::EngineCore
