/*
 * Lets scripts read and change the pose of a skinned mesh joint by joint. A call resolves its
 * object handle to skinning data, and the joint functions then look the joint up by name; when
 * either step fails, setters leave everything alone and getters push nils, zero or an empty text.
 * Overrides are converted into the object's local space and stored through ChangeJoint, which
 * holds the write lock and triggers the pose update. Getters of pose values copy them under a read
 * lock and convert them outwards afterwards. The int returned to the script system is the number
 * of values pushed.
 */
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_ShapeSkeleton.h"

#include "EngineCore/HighLevel/AI/API/ScriptFrame.h"
#include "EngineCore/HighLevel/AI/API/DeviceScriptArguments.h"
#include "EngineCore/HighLevel/AI/API/ScriptShapeArguments.h"
#include "EngineCore/HighLevel/AI/API/ScriptShapeColors.h"
#include "EngineCore/HighLevel/AI/API/ScriptWorldArguments.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectShapeAttributes.h"
#include "EngineCore/LowLevel/Core/Maths/Transform.h"
#include "EngineCore/LowLevel/Graphics/GFXMesh.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshInstance.h"
#include "EngineCore/LowLevel/Graphics/GFXSkeleton.h"
#include "EngineCore/LowLevel/Graphics/GFXSkinningData.h"

#include <cmath>

namespace Corvane::EngineCore {

namespace ShapeSkeletonDetail {

// Script angles are in degrees and the quaternion code works in radians: 90 * 0.017453292 gives
// about 1.5708.
constexpr f32 kDegreesToRadians = 0.017453292f;
constexpr f32 kRadiansToDegrees = 57.29578f;
// Serves two purposes: the smallest component difference that counts as a change, and the smallest
// squared length that is normalised, which corresponds to a length of 0.001.
constexpr f32 kTolerance = 0.000001f;

// Any other number a script passes, such as 2, matches neither value and leaves the vector or
// rotation in the object's local space.
enum Space : u32 { kSpaceGlobal = 0, kSpaceParent = 1 };

// The skinning data of the object of argument 1: its shape's mesh instance must have one.
GFXSkinningData* ReadSkinning(const ScriptFrame& frame, u32 position, Object** object = nullptr)
{
    // The owner is handed out before the later checks, so it can be set even when the function
    // returns null. Callers have to test the returned skinning data as well.
    Object* owner = ScriptShapeArguments::ReadObject(frame, position);
    if (object != nullptr)
        *object = owner;
    const auto* shape = owner != nullptr ? static_cast<ObjectShapeAttributes*>(owner->GetAttributes(ObjectType::kShape)) : nullptr;
    const GFXMeshInstance* instance = shape != nullptr ? shape->GetMeshInstance() : nullptr;
    GFXSkinningData* skinning = instance != nullptr ? instance->GetSkinningData() : nullptr;
    // Data without a skeleton counts as no data, which is why callers use GetSkeleton() on the
    // result without testing it again.
    return skinning != nullptr && skinning->GetSkeleton() != nullptr ? skinning : nullptr;
}

// A joint found by the CRC-32 of the name in argument 2 (case-sensitive): the object, its
// skinning data and the joint's index.
struct FoundJoint {
    // These members are usable only after FindJoint has returned true; a failed search can leave
    // some of them filled in.
    Object* object = nullptr;
    GFXSkinningData* skinning = nullptr;
    u32 index = 0;

    GFXSkinningData::Joint& Get() const { return skinning->GetJoint(index); }
    const GFXSkeleton::Joint& Bone() const { return skinning->GetSkeleton()->GetJointAt(index); }
};

bool FindJoint(const ScriptFrame& frame, FoundJoint& found)
{
    found.skinning = ReadSkinning(frame, 1, &found.object);
    if (found.skinning == nullptr || found.object == nullptr)
        return false;
    // The index comes from the skeleton but is also used on the skinning data's own joint array,
    // so it is checked against that array's count as well as against kInvalidIndex.
    found.index = found.skinning->GetSkeleton()->FindJointIndex(GFXSkeleton::ComputeJointKey(frame.ReadText(2)));
    return found.index != kInvalidIndex && found.index < found.skinning->GetJointCount();
}

constexpr auto Clamp01 = &ScriptShapeColors::Clamp01;

// The negated comparison makes a NaN count as different, because every comparison with NaN is
// false. A plain >= test would treat it as unchanged.
bool Differs(f32 a, f32 b) { return !(std::fabs(a - b) < kTolerance); }

// Lets the parent-space conversions skip the multiplication when the transform carries no rotation
// of its own.
bool HasOwnRotation(const Transform& transform) { return (transform.GetFlags() & Transform::kRotationPresent) != 0; }

// A rotation given in a space, brought into the object's local space (the space of the pose).
Quaternion RotationToLocal(const Transform& transform, Quaternion q, u32 space)
{
    // RotationFromLocal has to stay the exact inverse of this. In parent space this multiplies by
    // the conjugate on the right and the other by the rotation on the right, so the two cancel as
    // long as the object's rotation has unit length.
    if (space == kSpaceGlobal)
        transform.GlobalToLocal(q);
    else if (space == kSpaceParent && HasOwnRotation(transform))
        q = q * transform.GetRotation().GetConjugate();
    return q;
}

Quaternion RotationFromLocal(const Transform& transform, Quaternion q, u32 space)
{
    if (space == kSpaceGlobal)
        transform.LocalToGlobal(q);
    else if (space == kSpaceParent && HasOwnRotation(transform))
        q = q * transform.GetRotation();
    return q;
}

// Scripts turn the other way round from the engine's joints: angles are negated.
Quaternion RotationOfDegrees(const ScriptFrame& frame, u32 first)
{
    // Reads three consecutive arguments starting at first. A script angle of 90 becomes about
    // -1.5708 radians, and GetSkeletonJointRotation negates again on the way out so that scripts
    // see their own convention.
    Quaternion q;
    q.SetEulerAngles(-frame.ReadNumber(first) * kDegreesToRadians, -frame.ReadNumber(first + 1) * kDegreesToRadians,
                     -frame.ReadNumber(first + 2) * kDegreesToRadians);
    return q;
}

// Writes under a write lock; the unlock recomputes the pose only when the change was marked,
// and the object's bounding volumes are out of date afterwards either way.
template <typename Change> void ChangeJoint(const FoundJoint& found, Change change)
{
    // The change callback runs while the lock is held and returns true only if the pose has to be
    // recomputed. SetDirty must come before Unlock, since the unlock is what acts on the mark.
    found.skinning->Lock(GFXSkinningData::kLockWrite);
    if (change(found.Get()))
        found.skinning->SetDirty();
    found.skinning->Unlock();
    found.object->InvalidateBoundingVolumesInternal(true, false);
}

// A rotation override (from Euler angles or a quaternion), stored only when it differs.
int OverrideRotation(ScriptFrame& frame, bool fromQuaternion)
{
    FoundJoint found;
    if (!FindJoint(frame, found))
        return 0;
    Quaternion q;
    if (fromQuaternion) {
        // Negating w alone reverses the rotation just as negating x, y and z would, because a
        // quaternion and its negative describe the same rotation. This matches the negated angles
        // of the Euler form.
        q = Quaternion(frame.ReadNumber(3), frame.ReadNumber(4), frame.ReadNumber(5), -frame.ReadNumber(6));
        const f32 squared = q.GetSquaredLength();
        // Scripts may pass any length: (0, 0, 0, 2) is read as (0, 0, 0, -2), has squared length 4
        // and is scaled by 0.5 to (0, 0, 0, -1). A near-zero quaternion is left as it is to avoid
        // dividing by zero.
        if (squared > kTolerance)
            q = q * (1.0f / std::sqrt(squared));
    } else {
        q = RotationOfDegrees(frame, 3);
    }
    // The quaternion takes arguments 3 to 6 and the Euler angles 3 to 5, so the space sits at 7 or
    // 6 and the factor directly after it.
    const u32 spacePosition = fromQuaternion ? 7 : 6;
    q = RotationToLocal(found.object->GetTransform(), q, frame.ReadIndex(spacePosition));
    const f32 factor = Clamp01(frame.ReadNumber(spacePosition + 1));
    ChangeJoint(found, [&](GFXSkinningData::Joint& joint) {
        const Quaternion& old = joint.qRotationOverride;
        // The stored rotation is already in local space, so the comparison is made after the
        // conversion. Repeating a global rotation after the object has turned therefore counts as
        // a change.
        if (!Differs(joint.fRotationOverrideFactor, factor) && !Differs(old.x, q.x) && !Differs(old.y, q.y) &&
            !Differs(old.z, q.z) && !Differs(old.w, q.w))
            return false;
        joint.fRotationOverrideFactor = factor;
        joint.qRotationOverride = q;
        return true;
    });
    return 0;
}

int PushNils(ScriptFrame& frame)
{
    // Pushes as many values as PushTriple, so a script that unpacks three results gets three
    // whether or not the joint was found.
    frame.PushNil();
    frame.PushNil();
    frame.PushNil();
    return 3;
}

int PushTriple(ScriptFrame& frame, f32 x, f32 y, f32 z)
{
    frame.PushNumber(x);
    frame.PushNumber(y);
    frame.PushNumber(z);
    return 3;
}

// The joint's current rotation, read under a read lock, in the space of argument 3.
bool ReadJointRotation(const ScriptFrame& frame, Quaternion& q)
{
    FoundJoint found;
    if (!FindJoint(frame, found))
        return false;
    // Only the copy needs the lock; the conversion works on the local quaternion afterwards. When
    // the joint is not found, q is left untouched.
    found.skinning->Lock(GFXSkinningData::kLockRead);
    q = found.Get().qRotation;
    found.skinning->Unlock();
    q = RotationFromLocal(found.object->GetTransform(), q, frame.ReadIndex(3));
    return true;
}

enum Axis { kAxisX, kAxisY, kAxisZ };

// The axes of a rotation, computed without normalising it.
int PushAxis(ScriptFrame& frame, Axis axis)
{
    Quaternion q;
    if (!ReadJointRotation(frame, q))
        return PushNils(frame);
    // The terms are the rows of the usual quaternion matrix, which fits the reversed turning
    // direction of scripts. With z = w = 0.7071 and x = y = 0, the X axis comes out as (0, -1, 0)
    // and the Y axis as (1, 0, 0). A quaternion of length 2 would give axes of length 4.
    const f32 x = q.x, y = q.y, z = q.z, w = q.w;
    switch (axis) {
    case kAxisX: return PushTriple(frame, x * x + w * w - y * y - z * z, 2 * (x * y - z * w), 2 * (x * z + y * w));
    case kAxisY: return PushTriple(frame, 2 * (x * y + z * w), y * y + w * w - x * x - z * z, 2 * (y * z - x * w));
    default: return PushTriple(frame, 2 * (x * z - y * w), 2 * (y * z + x * w), z * z + w * w - x * x - y * y);
    }
}

// Custom values are stored and the pose marked changed even when the value is the same.
int SetCustomScale(ScriptFrame& frame, const Vector3& scale)
{
    FoundJoint found;
    if (FindJoint(frame, found))
        ChangeJoint(found, [&](GFXSkinningData::Joint& joint) {
            joint.vCustomScale = scale;
            return true;
        });
    return 0;
}

constexpr auto PushText = &DeviceScriptArguments::PushText;

} // namespace ShapeSkeletonDetail

using namespace ShapeSkeletonDetail;
using Skeleton = AIScriptAPI_ShapeSkeleton;

// Goes through the mesh instead of the skinning data, so it does not depend on the instance having
// any. Without a skeleton the script receives an empty text.
int Skeleton::GetSkeletonName(ScriptFrame& frame)
{
    const GFXMeshInstance* instance = ScriptShapeArguments::ReadMeshInstance(frame, 1);
    const GFXMesh* mesh = instance != nullptr ? instance->GetMesh() : nullptr;
    const GFXSkeleton* skeleton = mesh != nullptr ? mesh->GetSkeleton() : nullptr;
    PushText(frame, skeleton != nullptr ? skeleton->GetName() : String());
    return 1;
}

int Skeleton::GetSkeletonJointCount(ScriptFrame& frame)
{
    const GFXSkinningData* skinning = ReadSkinning(frame, 1);
    frame.PushNumber(skinning != nullptr ? static_cast<f32>(skinning->GetJointCount()) : 0.0f);
    return 1;
}

// Joints are listed in ascending order of the CRC-32 of their names; a negative index is out of range.
int Skeleton::GetSkeletonJointNameAt(ScriptFrame& frame)
{
    const GFXSkinningData* skinning = ReadSkinning(frame, 1);
    const i32 index = DeviceScriptArguments::ReadSigned(frame, 2);
    const GFXSkeleton* skeleton = skinning != nullptr ? skinning->GetSkeleton() : nullptr;
    // The sign is tested before the cast, as -1 would otherwise turn into 4294967295. With three
    // joints, 0 to 2 are accepted and anything else yields an empty text.
    const bool inside = skeleton != nullptr && index >= 0 && static_cast<u32>(index) < skeleton->GetJointCount();
    PushText(frame, inside ? skeleton->GetJointAt(static_cast<u32>(index)).sName : String());
    return 1;
}

int Skeleton::OverrideSkeletonJointTranslation(ScriptFrame& frame)
{
    FoundJoint found;
    if (!FindJoint(frame, found))
        return 0;
    Vector3 v = ScriptWorldArguments::ReadVector(frame, 3);
    const u32 space = frame.ReadIndex(6);
    const Transform& transform = found.object->GetTransform();
    // The point is converted once, with the transform the object has now. The stored override is
    // local, so it moves along with the object instead of staying at the global point.
    if (space == kSpaceGlobal)
        transform.GlobalToLocal(v, true, true, true);
    else if (space == kSpaceParent)
        transform.ParentToLocal(v, true, true, true);
    const f32 factor = Clamp01(frame.ReadNumber(7));
    ChangeJoint(found, [&](GFXSkinningData::Joint& joint) {
        const Vector3& old = joint.vTranslationOverride;
        // A script may repeat the same override every frame: when neither the factor nor a
        // component differs, the pose is not marked and the unlock has nothing to recompute.
        if (!Differs(joint.fTranslationOverrideFactor, factor) && !Differs(old.x, v.x) && !Differs(old.y, v.y) &&
            !Differs(old.z, v.z))
            return false;
        joint.fTranslationOverrideFactor = factor;
        joint.vTranslationOverride = v;
        return true;
    });
    return 0;
}

int Skeleton::OverrideSkeletonJointRotation(ScriptFrame& frame) { return OverrideRotation(frame, false); }
int Skeleton::OverrideSkeletonJointRotationQuaternion(ScriptFrame& frame) { return OverrideRotation(frame, true); }

int Skeleton::SetSkeletonJointCustomScale(ScriptFrame& frame)
{
    return SetCustomScale(frame, ScriptWorldArguments::ReadVector(frame, 3));
}

int Skeleton::SetSkeletonJointUniformScale(ScriptFrame& frame)
{
    const f32 scale = frame.ReadNumber(3);
    // Writes the same field as SetSkeletonJointCustomScale, so whichever of the two was called
    // last decides the scale.
    return SetCustomScale(frame, Vector3(scale, scale, scale));
}

// The pose adds the custom translation, turned by the joint's rotation, to joints with a parent.
int Skeleton::SetSkeletonJointTranslation(ScriptFrame& frame)
{
    FoundJoint found;
    if (FindJoint(frame, found)) {
        const Vector3 translation = ScriptWorldArguments::ReadVector(frame, 3);
        ChangeJoint(found, [&](GFXSkinningData::Joint& joint) {
            joint.vCustomTranslation = translation;
            return true;
        });
    }
    return 0;
}

// Kept for old scripts: the custom rotation is stored but the pose does not read it.
int Skeleton::SetSkeletonJointRotation(ScriptFrame& frame)
{
    FoundJoint found;
    if (FindJoint(frame, found)) {
        found.Get().qCustomRotation = RotationOfDegrees(frame, 3);
        found.object->InvalidateBoundingVolumesInternal(true, false);
    }
    return 0;
}

int Skeleton::GetSkeletonJointTranslation(ScriptFrame& frame)
{
    FoundJoint found;
    if (!FindJoint(frame, found))
        return PushNils(frame);
    found.skinning->Lock(GFXSkinningData::kLockRead);
    // This is the position held in the pose, not the override or custom translation a script may
    // have set.
    Vector3 p = found.Get().vPosition;
    found.skinning->Unlock();
    const u32 space = frame.ReadIndex(3);
    const Transform& transform = found.object->GetTransform();
    if (space == kSpaceGlobal)
        transform.LocalToGlobal(p, true, true, true, true);
    else if (space == kSpaceParent)
        transform.LocalToParent(p, true, true, true, true);
    return PushTriple(frame, p.x, p.y, p.z);
}

int Skeleton::GetSkeletonJointRotation(ScriptFrame& frame)
{
    Quaternion q;
    Vector3 angles;
    if (!ReadJointRotation(frame, q))
        return PushNils(frame);
    q.GetEulerAngles(angles);
    // The negation undoes the one in RotationOfDegrees: an engine angle of -1.5708 is reported as
    // about 90 degrees.
    return PushTriple(frame, -angles.x * kRadiansToDegrees, -angles.y * kRadiansToDegrees, -angles.z * kRadiansToDegrees);
}

int Skeleton::GetSkeletonJointXAxis(ScriptFrame& frame) { return PushAxis(frame, kAxisX); }
int Skeleton::GetSkeletonJointYAxis(ScriptFrame& frame) { return PushAxis(frame, kAxisY); }
int Skeleton::GetSkeletonJointZAxis(ScriptFrame& frame) { return PushAxis(frame, kAxisZ); }

int Skeleton::GetSkeletonJointParentJointName(ScriptFrame& frame)
{
    FoundJoint found;
    String parent;
    if (FindJoint(frame, found)) {
        const GFXSkeleton* skeleton = found.skinning->GetSkeleton();
        const u32 index = skeleton->FindJointIndex(found.Bone().iParentKey);
        // A parent key that is not in the skeleton, or one that leads back to the joint itself,
        // counts as having no parent and gives an empty text.
        if (index != kInvalidIndex && index != found.index)
            parent = skeleton->GetJointAt(index).sName;
    }
    PushText(frame, parent);
    return 1;
}

// Nothing at all (no lock) when the joint already has that setting.
int Skeleton::SetSkeletonJointInheritsParentUniformScale(ScriptFrame& frame)
{
    FoundJoint found;
    if (!FindJoint(frame, found))
        return 0;
    const bool inherits = frame.ReadBoolean(3);
    if (((found.Get().iJointFlags & GFXSkinningData::kJointInheritsParentScale) != 0) == inherits)
        return 0;
    ChangeJoint(found, [&](GFXSkinningData::Joint& joint) {
        // Only this one bit is set or cleared; the joint's other flags keep their values.
        joint.iJointFlags = inherits ? (joint.iJointFlags | GFXSkinningData::kJointInheritsParentScale)
                                     : (joint.iJointFlags & ~GFXSkinningData::kJointInheritsParentScale);
        return true;
    });
    return 0;
}

// The object's skeleton follows the master's. The skinning data refuses a link that would make
// a skeleton follow itself, directly or through others.
int Skeleton::AddSkeletonCloneModifier(ScriptFrame& frame)
{
    // Argument 1 is the follower and argument 2 the one followed, while the call below is made on
    // the master. Swapping them would reverse which skeleton drives the other.
    GFXSkinningData* clone = ReadSkinning(frame, 1);
    GFXSkinningData* master = ReadSkinning(frame, 2);
    if (clone != nullptr && master != nullptr)
        master->AddCloneModifier(clone);
    return 0;
}

} // namespace Corvane::EngineCore
