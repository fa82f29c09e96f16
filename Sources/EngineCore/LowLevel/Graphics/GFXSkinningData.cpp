/*
 * Turns the local joint transforms of one instance into skinning matrices. Setting a skeleton
 * sizes the joint array, resolves parent keys to indexes and seeds the pose; later edits go
 * through Lock, SetDirty and Unlock, and the dirty bit decides whether Unlock recomputes. A
 * recomputation seeds every joint from its local values, composes parents before children, then
 * refreshes the box and feeds the clones, which may recompute in turn. Quaternion products read
 * left to right: the left rotation applies first.
 */
#include "EngineCore/LowLevel/Graphics/GFXSkinningData.h"

#include "EngineCore/LowLevel/Core/Maths/Transform.h"
#include "EngineCore/LowLevel/Graphics/GFXSkeleton.h"

#include <cmath>

namespace Corvane::EngineCore {

namespace {

// Gives the conjugate with all four signs flipped, which is the same rotation, since q and -q turn
// alike. It undoes q only when q has unit length.
Quaternion InverseBind(const Quaternion& q)
{
    return {q.x, q.y, q.z, -q.w};
}

// conj(q) v q, inline: it runs twice per joint and recomputation.
inline Vector3 Turn(const Quaternion& q, const Vector3& v)
{
    const Vector3 u(q.x, q.y, q.z);
    return v * (q.w * q.w - u.Dot(u)) + u * (2.0f * u.Dot(v)) + v.Cross(u) * (2.0f * q.w);
}

// Rows 0 to 2 become the images of the X, Y and Z axes under the rotation of q (normalised on
// the way), each multiplied by its scale; the translation row is t.
void SetScaledRotation(Matrix44& m, const Quaternion& q, const Vector3& scale, const Vector3& t)
{
    const f32 length = q.GetSquaredLength();
    // Dividing by the squared length normalises without a square root, and a zero quaternion gives
    // s = 0, a plain scale matrix. For q = (0, 0, 0.7071, 0.7071), s is 2, zz and wz are 1, and
    // the X row becomes (0, -1, 0) times scale.x.
    const f32 s = length > 0.0f ? 2.0f / length : 0.0f;
    const f32 xx = q.x * q.x * s, yy = q.y * q.y * s, zz = q.z * q.z * s;
    const f32 xy = q.x * q.y * s, xz = q.x * q.z * s, yz = q.y * q.z * s;
    const f32 wx = q.w * q.x * s, wy = q.w * q.y * s, wz = q.w * q.z * s;
    const f32 rows[16] = {(1.0f - yy - zz) * scale.x, (xy - wz) * scale.x, (xz + wy) * scale.x, 0.0f,
                          (xy + wz) * scale.y, (1.0f - xx - zz) * scale.y, (yz - wx) * scale.y, 0.0f,
                          (xz - wy) * scale.z, (yz + wx) * scale.z, (1.0f - xx - yy) * scale.z, 0.0f,
                          t.x, t.y, t.z, 1.0f};
    for (u32 i = 0; i < 16; ++i)
        m.m[i] = rows[i];
}

Quaternion Slerp(const Quaternion& from, Quaternion to, f32 t)
{
    f32 d = from.Dot(to);
    if (d < 0.0f) {
        to = -to;
        d = -d;
    }
    f32 a = 1.0f - t, b = t;
    // Nearly equal ends keep the linear weights, as sin(theta) would be a divisor close to 0. The
    // test also keeps a d rounded above 1 away from acos. At d = 0 and t = 0.5 both weights are
    // 0.7071.
    if (1.0f - d > 1e-6f) {
        const f32 theta = std::acos(d);
        const f32 s = std::sin(theta);
        a = std::sin((1.0f - t) * theta) / s;
        b = std::sin(t * theta) / s;
    }
    return from * a + to * b;
}

} // namespace

GFXSkinningData::GFXSkinningData(GFXSkeleton* skeleton)
{
    SetSkeleton(skeleton);
}

GFXSkinningData::~GFXSkinningData()
{
    SetSkeleton(nullptr);
    for (GFXSkinningData* clone : aCloneModifiers)
        clone->Release();
    aCloneModifiers.RemoveAll(true, true);
}

u32 GFXSkinningData::GetJointCount() const
{
    const u32 count = aJoints.GetCount();
    // Indexes end at 254, so kNoParent is never below the count and the test iParent < count also
    // rejects roots.
    return count < kNoParent ? count : kNoParent;
}

void GFXSkinningData::SetSkeleton(GFXSkeleton* skeleton)
{
    if (skeleton == pSkeleton)
        return;
    if (skeleton != nullptr)
        skeleton->AddRef();
    if (pSkeleton != nullptr)
        pSkeleton->Release();
    // Joint state is indexed by the old skeleton, so all of it goes, joint flags and attached
    // transforms included.
    aJoints.RemoveAll(true, true);
    oBounds = Box();
    pSkeleton = skeleton;
    if (pSkeleton == nullptr)
        return;
    const u32 count = pSkeleton->GetJointCount() < kNoParent ? pSkeleton->GetJointCount() : kNoParent;
    if (count != 0 && aJoints.AddEmpty(count, true) == kInvalidIndex) {
        aJoints.RemoveAll(true, true);
        return;
    }
    for (u32 j = 0; j < count; ++j) {
        const u32 parentKey = pSkeleton->GetJointAt(j).iParentKey;
        const u32 parent = parentKey != 0 ? pSkeleton->FindJointIndex(parentKey) : kInvalidIndex;
        aJoints[j].iParent = parent < count ? parent : kNoParent;
    }
    ResetToBindPose();
}

// Restores the local pose and clears the custom and override values, then recomputes through the
// normal unlock path. Joint flags and attached transforms stay.
void GFXSkinningData::ResetToBindPose()
{
    if (pSkeleton == nullptr)
        return;
    iLockMode = kLockWrite;
    iFlags &= ~kFlagDirty;
    for (u32 j = 0; j < GetJointCount(); ++j) {
        const GFXSkeleton::Joint& bind = pSkeleton->GetJointAt(j);
        Joint& joint = aJoints[j];
        joint.vLocalTranslation = bind.vTranslation;
        joint.qLocalRotation = bind.qRotation;
        joint.vLocalScale = bind.vScale;
        joint.vCustomScale = {1.0f, 1.0f, 1.0f};
        joint.vCustomTranslation = Vector3();
        joint.qCustomRotation = Quaternion();
        joint.fTranslationOverrideFactor = 0.0f;
        joint.vTranslationOverride = Vector3();
        joint.fRotationOverrideFactor = 0.0f;
        joint.qRotationOverride = Quaternion();
        iFlags |= kFlagDirty;
    }
    Unlock();
}

bool GFXSkinningData::Lock(u8 mode)
{
    iLockMode = mode;
    // A change marked before the lock is forgotten, so SetDirty has to come after Lock.
    iFlags &= ~kFlagDirty;
    return true;
}

void GFXSkinningData::Unlock()
{
    if (iLockMode != kLockRead && (iFlags & kFlagDirty) != 0)
        Recompute();
    iLockMode = kLockNone;
    iFlags &= ~kFlagDirty;
}

// Searches clones of clones depth first. It ends because AddCloneModifier refuses a link that
// would close a loop.
bool GFXSkinningData::ReachesClone(const GFXSkinningData* target) const
{
    for (const GFXSkinningData* clone : aCloneModifiers)
        if (clone == target || clone->ReachesClone(target))
            return true;
    return false;
}

bool GFXSkinningData::AddCloneModifier(GFXSkinningData* clone)
{
    // If A feeds B and B feeds C, adding A to C is refused, because A reaches C through B.
    if (clone == nullptr || clone == this || clone->ReachesClone(this))
        return false;
    for (const GFXSkinningData* present : aCloneModifiers)
        if (present == clone)
            return true;
    if (aCloneModifiers.Add(clone) == kInvalidIndex)
        return false;
    clone->AddRef();
    return true;
}

bool GFXSkinningData::AttachTransform(u32 joint, Transform* transform)
{
    if (joint >= GetJointCount() || transform == nullptr)
        return false;
    Joint& target = aJoints[joint];
    target.aAttachedTransforms.AddIfNotPresent(transform);
    target.iJointFlags |= kJointHasAttachedTransforms;
    return true;
}

bool GFXSkinningData::DetachTransform(u32 joint, Transform* transform)
{
    if (joint >= GetJointCount())
        return false;
    Joint& target = aJoints[joint];
    for (u32 i = 0; i < target.aAttachedTransforms.GetCount(); ++i)
        if (target.aAttachedTransforms[i] == transform) {
            target.aAttachedTransforms.RemoveAt(i);
            break;
        }
    if (target.aAttachedTransforms.IsEmpty())
        target.iJointFlags &= ~kJointHasAttachedTransforms;
    return true;
}

// Recomputation ---------------------------------------------------------------------------------

void GFXSkinningData::Recompute()
{
    const u32 count = GetJointCount();
    if (pSkeleton == nullptr || count == 0) {
        UpdateCloneModifiers();
        return;
    }
    // Seeding is a pass of its own because joints are in key order, not parent order: if joint 0
    // has parent 5, computing 0 reads 5, which must already hold its new local values with its
    // computed bit cleared.
    for (u32 j = 0; j < count; ++j) {
        Joint& joint = aJoints[j];
        joint.vPosition = joint.vLocalTranslation;
        joint.qRotation = joint.qLocalRotation * pSkeleton->GetJointAt(j).qOrientation;
        joint.vScale = joint.vCustomScale.Scaled(joint.vLocalScale);
        joint.iJointFlags &= ~kJointComputed;
    }
    for (u32 j = 0; j < count; ++j)
        ComputeJoint(j, 0);
    Box bounds{aJoints[0].vPosition, aJoints[0].vPosition};
    for (u32 j = 1; j < count; ++j) {
        const Vector3& p = aJoints[j].vPosition;
        bounds.min = {p.x < bounds.min.x ? p.x : bounds.min.x, p.y < bounds.min.y ? p.y : bounds.min.y,
                      p.z < bounds.min.z ? p.z : bounds.min.z};
        bounds.max = {p.x > bounds.max.x ? p.x : bounds.max.x, p.y > bounds.max.y ? p.y : bounds.max.y,
                      p.z > bounds.max.z ? p.z : bounds.max.z};
    }
    oBounds = bounds;
    UpdateCloneModifiers();
}

// Parents first. A parent chain longer than the joint count can only be a loop: the walk stops
// there and takes the joint as a root.
void GFXSkinningData::ComputeJoint(u32 index, u32 depth)
{
    Joint& joint = aJoints[index];
    if ((joint.iJointFlags & kJointComputed) != 0)
        return;
    const u32 count = GetJointCount();
    if (joint.iParent < count && depth < count) {
        ComputeJoint(joint.iParent, depth + 1);
        const Joint& parent = aJoints[joint.iParent];
        joint.qRotation = joint.qRotation * parent.qRotation;
        // The parent's scale, rotation and position apply in that order. With a parent at (10, 0,
        // 0), scale 2 and rotation (0, 0, 0.7071, 0.7071), a local (1, 0, 0) becomes (2, 0, 0),
        // then (0, -2, 0), then (10, -2, 0).
        joint.vPosition = Turn(parent.qRotation, parent.vScale.Scaled(joint.vPosition)) + parent.vPosition;
        if (!joint.vCustomTranslation.IsZero())
            joint.vPosition += Turn(joint.qRotation, joint.vCustomTranslation);
        if ((joint.iJointFlags & kJointInheritsParentScale) != 0)
            joint.vScale = joint.vScale.Scaled(parent.vScale);
    }
    // Overrides blend in model space once the parent is applied, and children build on the blended
    // result. Going from 0 towards 8 with factor 0.25 gives 2.
    if (joint.fTranslationOverrideFactor > 1e-6f)
        joint.vPosition += (joint.vTranslationOverride - joint.vPosition) * joint.fTranslationOverrideFactor;
    if (joint.fRotationOverrideFactor > 1e-6f)
        joint.qRotation = Slerp(joint.qRotation, joint.qRotationOverride, joint.fRotationOverrideFactor);
    const GFXSkeleton::Joint& bind = pSkeleton->GetJointAt(index);
    joint.vSkinTranslation = joint.vPosition - bind.vBindTranslation;
    joint.qSkinRotation = InverseBind(bind.qBindRotation) * joint.qRotation;
    joint.vSkinScale = joint.vScale;
    const Vector3& s = joint.vSkinScale;
    // Uneven scale does not commute with rotation. A scale of (1, 2, 1) here has to stretch along
    // the joint's own axes, so the matrix starts from the joint's rotation and the inverse bind
    // rotation is brought in separately. With even scale the combined rotation gives the same
    // result.
    const bool alongBindAxes = (joint.iJointFlags & kJointInheritsParentScale) != 0 &&
                               (std::fabs(s.x - s.y) >= 1e-6f || std::fabs(s.y - s.z) >= 1e-6f);
    Matrix44& m = joint.mSkinMatrix;
    SetScaledRotation(m, alongBindAxes ? joint.qRotation : joint.qSkinRotation, s, joint.vPosition);
    if (alongBindAxes)
        m.Rotate(InverseBind(bind.qBindRotation));
    // Makes vertices relative to the joint's bind position. Without rotation or scale, a bind
    // position of (0, 1, 0) and a joint now at (0, 3, 0) give an offset of (0, -1, 0) and a
    // translation of (0, 2, 0).
    const Vector3 offset = m.TransformVector(-bind.vBindTranslation);
    m.SetTranslation(m.GetTranslation() + offset);
    joint.iJointFlags |= kJointComputed;
    if ((joint.iJointFlags & kJointHasAttachedTransforms) != 0)
        for (Transform* transform : joint.aAttachedTransforms) {
            transform->SetTranslation(joint.vPosition, kParentSpace);
            transform->SetRotation(joint.qRotation, kParentSpace);
            transform->SetScale(joint.vScale);
            transform->Invalidate();
        }
}

void GFXSkinningData::UpdateCloneModifiers()
{
    for (GFXSkinningData* clone : aCloneModifiers) {
        // On the same skeleton the joints match one to one, so finished results are copied.
        // Otherwise the clone gets only the inputs and computes them through its own hierarchy.
        const bool shared = clone->pSkeleton == pSkeleton;
        if (!shared) {
            clone->iLockMode = kLockWrite;
            clone->iFlags &= ~kFlagDirty;
        }
        for (u32 j = 0; j < GetJointCount() && pSkeleton != nullptr && clone->pSkeleton != nullptr; ++j) {
            // Matching goes by name key, since the same joint can have another index in another
            // skeleton.
            const u32 k = clone->pSkeleton->FindJointIndex(pSkeleton->GetJointKeyAt(j));
            if (k == kInvalidIndex || k >= clone->GetJointCount())
                continue;
            const Joint& from = aJoints[j];
            Joint& to = clone->aJoints[k];
            to.vLocalTranslation = from.vLocalTranslation;
            to.qLocalRotation = from.qLocalRotation;
            to.vLocalScale = from.vLocalScale;
            to.fTranslationOverrideFactor = from.fTranslationOverrideFactor;
            to.vTranslationOverride = from.vTranslationOverride;
            to.fRotationOverrideFactor = from.fRotationOverrideFactor;
            to.qRotationOverride = from.qRotationOverride;
            to.vCustomScale = from.vCustomScale;
            if (shared) {
                to.vPosition = from.vPosition;
                to.qRotation = from.qRotation;
                to.vScale = from.vScale;
                to.mSkinMatrix = from.mSkinMatrix;
            } else {
                clone->iFlags |= kFlagDirty;
            }
        }
        // Recomputes the clone if a joint matched, which updates its own clones in turn, and ends
        // any lock it held.
        if (!shared)
            clone->Unlock();
    }
}

} // namespace Corvane::EngineCore
