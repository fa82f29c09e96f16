#include "EngineCore/LowLevel/Core/Maths/Transform.h"

#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/LogBudget.h"
#include "EngineCore/LowLevel/Core/LogCategory.h"
#include "EngineCore/LowLevel/Core/Maths/ObjectFactors.h"

#include <cmath>
#include <cstdio>

namespace Corvane::EngineCore {

namespace {

const Vector3 kUnitAxes[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};

// Row index of the rotation matrix of q (not divided by the squared length).
Vector3 RotationRow(const Quaternion& q, u32 index)
{
    if (q.IsIdentityRotation())
        return kUnitAxes[index];
    const f32 x = q.x, y = q.y, z = q.z, w = q.w;
    switch (index) {
    case 0:
        return {x * x - y * y - z * z + w * w, 2.0f * (x * y - w * z), 2.0f * (x * z + w * y)};
    case 1:
        return {2.0f * (x * y + w * z), -x * x + y * y - z * z + w * w, 2.0f * (y * z - w * x)};
    default:
        return {2.0f * (x * z - w * y), 2.0f * (y * z + w * x), -x * x - y * y + z * z + w * w};
    }
}

bool IsScaleNearOne(const Vector3& s)
{
    return std::fabs(s.x - 1.0f) < 0.001f && std::fabs(s.y - 1.0f) < 0.001f && std::fabs(s.z - 1.0f) < 0.001f;
}

bool NearlyEqual(const Vector3& a, const Vector3& b)
{
    return std::fabs(a.x - b.x) <= 1e-6f && std::fabs(a.y - b.y) <= 1e-6f && std::fabs(a.z - b.z) <= 1e-6f;
}

Quaternion GetNormalized(Quaternion q)
{
    q.Normalize();
    return q;
}

} // namespace

Transform::Transform()
{
    Invalidate();
}

Transform::~Transform()
{
    UnlinkFromParent();
    while (firstChild != nullptr) {
        Transform* child = firstChild;
        firstChild = child->nextSibling;
        child->parent = nullptr;
        child->nextSibling = nullptr;
        child->previousSibling = nullptr;
        child->flags &= ~kHasParent;
        child->Invalidate();
    }
}

// A current transform has current ancestors (Update brings stale ancestors up to date first),
// so the descendants of a stale transform are stale already and need no visit.
void Transform::Invalidate()
{
    if (IsStale())
        return;
    flags |= kStale;
    for (Transform* child = firstChild; child != nullptr; child = child->nextSibling)
        child->Invalidate();
}

void Transform::UpdatePresenceBits()
{
    flags &= ~(kTranslationPresent | kRotationPresent | kScalePresent | kShearPresent);
    if (!translation.IsZero())
        flags |= kTranslationPresent;
    if (!rotation.IsIdentityRotation())
        flags |= kRotationPresent;
    if (!IsScaleNearOne(scale))
        flags |= kScalePresent;
    if (!shear.IsZero())
        flags |= kShearPresent;
}

void Transform::Update()
{
    flags |= kStale; // every cached read below recomputes until the end
    UpdatePresenceBits();
    // The matrix builders divide by the squared length themselves, so they take the rotation as
    // it was and need not wait for the normalisation.
    const Quaternion turn = rotation;
    if (Has(kRotationPresent)) {
        const f32 squared = rotation.GetSquaredLength();
        if (squared > 1e-6f)
            rotation = rotation * (1.0f / std::sqrt(squared));
    }
    UpdateGlobalMatrices(turn);
    flags &= ~kStale;
}

void Transform::UpdateGlobalMatrices(const Quaternion& turn)
{
    if (parent == nullptr) {
        globalMatrix.CreateTransfoAndInverse(translation, turn, scale, shear, inverseGlobalMatrix);
        globalRotation = rotation;
        return;
    }
    if (parent->IsStale())
        parent->Update();
    if (!Has(kInheritsParentScale)) {
        globalRotation = Has(kInheritsParentRotation) ? ComputeGlobalRotation() : rotation;
        const Vector3 global = Has(kInheritsParentTranslation) ? ComputeGlobalTranslation() : translation;
        globalMatrix.CreateTransfoAndInverse(global, globalRotation, scale, shear, inverseGlobalMatrix);
        return;
    }
    // The local matrices are built in place of the global ones, then carried through the parent's.
    const ObjectFactors factors(turn, scale);
    factors.WriteMatrix(globalMatrix.m, translation, scale, shear);
    factors.WriteInverse(inverseGlobalMatrix.m, translation, shear);
    globalMatrix = Matrix44::Multiply(parent->globalMatrix, globalMatrix);
    inverseGlobalMatrix = Matrix44::Multiply(inverseGlobalMatrix, parent->inverseGlobalMatrix);
    if (!Has(kTranslationAffectedByParentRotation) || !Has(kTranslationAffectedByParentScale)) {
        const Vector3 global = ComputeGlobalTranslation();
        globalMatrix.SetTranslation(global);
        // The inverse takes the new translation back through its own 3x3 part.
        inverseGlobalMatrix.SetTranslation(inverseGlobalMatrix.TransformVector(-global));
    }
    // The parent is current here, so its cached rotation completes the chain.
    globalRotation = Has(kInheritsParentRotation) ? rotation * parent->globalRotation : rotation;
}

// Levels below this transform (0 without children), walked without recursion.
u32 Transform::GetSubtreeHeight() const
{
    u32 height = 0;
    u32 level = 0;
    const Transform* t = this;
    for (;;) {
        if (t->firstChild != nullptr) {
            t = t->firstChild;
            if (++level > height)
                height = level;
            continue;
        }
        while (t != this && t->nextSibling == nullptr) {
            t = t->parent;
            --level;
        }
        if (t == this)
            return height;
        t = t->nextSibling;
    }
}

bool Transform::AcceptsParent(const Transform* newParent) const
{
    if (newParent == nullptr)
        return true;
    // Every accepted chain is at most kMaxDepth deep, so this walk is bounded too. It is the
    // only walk of the chain: meeting this transform on it is the cycle check. A script can ask
    // for a refused link in a loop, so the lines go through the game's log budget.
    u32 ancestors = 1;
    for (const Transform* t = newParent; t != nullptr; t = t->parent, ++ancestors) {
        if (t == this) {
            LogBudget::GameError(LogCategory::None,
                                 "Transform: a transform cannot become a child of itself or its descendants");
            return false;
        }
    }
    if (ancestors - 1 + GetSubtreeHeight() > kMaxDepth) {
        char line[96];
        std::snprintf(line, sizeof(line), "Transform: a parent chain deeper than %u transforms is refused", kMaxDepth);
        LogBudget::GameWarning(LogCategory::None, line);
        return false;
    }
    return true;
}

void Transform::UnlinkFromParent()
{
    if (parent == nullptr)
        return;
    if (previousSibling != nullptr)
        previousSibling->nextSibling = nextSibling;
    else
        parent->firstChild = nextSibling;
    if (nextSibling != nullptr)
        nextSibling->previousSibling = previousSibling;
    parent = nullptr;
    nextSibling = nullptr;
    previousSibling = nullptr;
    flags &= ~kHasParent;
}

void Transform::KeepGlobalPlacement(Transform* newParent)
{
    // The stale ancestors, which the update below brings current, are marked stale again after
    // it so that their owners still see they moved. Staleness runs down a chain, so they are the
    // ancestors up to the topmost stale one; their other descendants are stale already and need
    // no visit, which keeps emptying a big group linear.
    Transform* topStale = nullptr;
    if (IsStale()) {
        for (Transform* t = parent; t != nullptr; t = t->parent)
            if (t->IsStale())
                topStale = t;
        Update();
    }
    if (parent != nullptr)
        globalMatrix.Decompose(translation, rotation, scale, shear);
    if (newParent != nullptr) {
        if (Has(kInheritsParentTranslation))
            newParent->GlobalToLocal(translation, true, Has(kTranslationAffectedByParentRotation),
                                     Has(kTranslationAffectedByParentScale));
        if (Has(kInheritsParentRotation))
            newParent->GlobalToLocal(rotation);
        if (Has(kInheritsParentScale)) {
            newParent->GlobalToLocal(scale, false, false, true);
            newParent->GlobalToLocal(shear, false, false, true);
        }
    }
    if (topStale != nullptr) {
        for (Transform* t = parent;; t = t->parent) {
            t->flags |= kStale;
            if (t == topStale)
                break;
        }
    }
}

bool Transform::SetParent(Transform* newParent, bool keepGlobal)
{
    if (newParent == parent)
        return true;
    if (!AcceptsParent(newParent))
        return false;
    if (keepGlobal)
        KeepGlobalPlacement(newParent);
    UnlinkFromParent();
    parent = newParent;
    if (newParent != nullptr) {
        nextSibling = newParent->firstChild;
        if (nextSibling != nullptr)
            nextSibling->previousSibling = this;
        newParent->firstChild = this;
        flags |= kHasParent;
    }
    Invalidate();
    return true;
}

void Transform::SetTranslation(const Vector3& v, Space space)
{
    if (space == kParentSpace) {
        translation = v;
    } else if (space == kGlobalSpace) {
        translation = v;
        if (parent != nullptr && Has(kInheritsParentTranslation))
            parent->GlobalToLocal(translation, true, true, true);
    } else {
        translation += Has(kRotationPresent) ? rotation.Turn(v) : v;
    }
    flags |= kTranslationPresent;
    Invalidate();
}

void Transform::Translate(const Vector3& v, Space space)
{
    if (space == kParentSpace) {
        translation += v;
    } else if (space == kGlobalSpace) {
        Vector3 w = v;
        if (parent != nullptr)
            parent->GlobalToLocal(w, false, Has(kTranslationAffectedByParentRotation),
                                  Has(kTranslationAffectedByParentScale));
        translation += w;
    } else {
        translation += Has(kRotationPresent) ? rotation.Turn(v) : v;
    }
    flags |= kTranslationPresent;
    Invalidate();
}

void Transform::SetRotation(const Quaternion& q, Space space)
{
    if (space == kParentSpace) {
        rotation = q;
    } else if (space == kGlobalSpace) {
        rotation = q;
        if (parent != nullptr && Has(kInheritsParentRotation))
            parent->GlobalToLocal(rotation);
    } else {
        Rotate(q, kLocalSpace);
    }
    flags |= kRotationPresent;
    Invalidate();
}

void Transform::Rotate(const Quaternion& q, Space space)
{
    if (space == kParentSpace) {
        rotation = rotation * q;
    } else if (space == kGlobalSpace) {
        if (parent != nullptr && Has(kInheritsParentRotation)) {
            // The world turn seen from the parent's frame: P*q*conj(P), P the parent's world rotation.
            const Quaternion p = GetNormalized(parent->GetGlobalRotation());
            rotation = rotation * (p * q * p.GetConjugate());
        } else {
            rotation = rotation * q;
        }
    } else {
        rotation = q * rotation;
    }
    flags |= kRotationPresent;
    Invalidate();
}

void Transform::RotateAround(const Vector3& pivot, const Quaternion& q, Space space)
{
    if (space > kLocalSpace)
        return;
    // The turn Q, expressed in the parent's frame where the translation and the pivot live.
    Quaternion turn = q;
    if (space == kLocalSpace) {
        turn = rotation.GetConjugate() * q * rotation;
    } else if (space == kGlobalSpace && parent != nullptr) {
        const Quaternion p = GetNormalized(parent->GetGlobalRotation());
        turn = p * q * p.GetConjugate();
    }
    translation = pivot + turn.TurnBack(translation - pivot);
    flags |= kTranslationPresent;
    Invalidate();
}

void Transform::LookAt(const Vector3& targetIn, const Vector3& upIn, Space space, f32 factor)
{
    const Vector3 position = GetGlobalTranslation();
    Vector3 target = targetIn, up = upIn;
    const Transform* frame = space == kParentSpace ? parent : space == kLocalSpace ? this : nullptr;
    if (frame != nullptr) {
        frame->LocalToGlobal(target, true, true, true, true);
        frame->LocalToGlobal(up, false, true, false, true);
    }
    if (target == position || up.IsZero() || !(factor >= 0.0f))
        return;
    Vector3 u = up.GetNormalized();
    const Vector3 direction = (target - position).GetNormalized();
    if (NearlyEqual(direction, u) || NearlyEqual(direction, -u))
        u = GetXAxis(kGlobalSpace).Cross(direction).GetNormalized();
    const Vector3 axisX = direction.Cross(u).GetNormalized();
    const Vector3 axisY = axisX.Cross(direction).GetNormalized();
    Quaternion q;
    q.SetFromAxes(axisX, axisY, -direction);
    if (factor < 1.0f) {
        const Quaternion current = GetGlobalRotation();
        f32 d = current.Dot(q);
        if (d < 0.0f) {
            q = -q;
            d = -d;
        }
        f32 a = 1.0f - factor, b = factor;
        if (1.0f - d > 1e-6f) {
            const f32 theta = std::acos(d);
            const f32 sinTheta = std::sin(theta);
            a = std::sin((1.0f - factor) * theta) / sinTheta;
            b = std::sin(factor * theta) / sinTheta;
        }
        q = current * a + q * b;
    }
    SetRotation(q, kGlobalSpace);
}

void Transform::SetScale(const Vector3& s)
{
    scale = s;
    flags = IsScaleNearOne(s) ? flags & ~kScalePresent : flags | kScalePresent;
    Invalidate();
}

void Transform::SetShear(const Vector3& s)
{
    shear = s;
    flags = s.IsZero() ? flags & ~kShearPresent : flags | kShearPresent;
    Invalidate();
}

void Transform::SetOption(u32 option, bool on)
{
    if (option >= kOptionCount)
        return;
    const u32 bit = kInheritsParentTranslation << option;
    flags = on ? flags | bit : flags & ~bit;
    Invalidate();
}

void Transform::SetLocalParts(u32 storedFlags, const Vector3& t, const Quaternion& r, const Vector3& s,
                              const Vector3& sh)
{
    flags = (storedFlags & ~(kHasParent | kStale)) | (flags & kHasParent);
    translation = t;
    rotation = r;
    scale = s;
    shear = sh;
    Invalidate();
}

bool Transform::GetOption(u32 option) const
{
    return option < kOptionCount && Has(kInheritsParentTranslation << option);
}

void Transform::LocalToParent(Vector3& v, bool withTranslation, bool withRotation, bool withScale,
                              bool withShear) const
{
    if (!v.IsZero()) {
        if (withScale && Has(kScalePresent))
            v = v.Scaled(scale);
        if (withShear && Has(kShearPresent)) {
            v.x = v.x + shear.x * v.y + shear.y * v.z;
            v.y = v.y + shear.z * v.z;
        }
        if (withRotation && Has(kRotationPresent))
            v = rotation.Turn(v);
    }
    if (withTranslation && Has(kTranslationPresent))
        v += translation;
}

void Transform::ParentToLocal(Vector3& v, bool withTranslation, bool withRotation, bool withScale) const
{
    if (withTranslation && Has(kTranslationPresent))
        v -= translation;
    if (v.IsZero())
        return;
    if (withRotation && Has(kRotationPresent))
        v = rotation.TurnBack(v);
    if (withScale && Has(kScalePresent))
        v = Vector3(v.x / scale.x, v.y / scale.y, v.z / scale.z);
}

void Transform::LocalToGlobal(Vector3& v, bool withTranslation, bool withRotation, bool withScale,
                              bool withShear) const
{
    if (withRotation && withScale && withShear && !IsStale()) {
        v = withTranslation ? globalMatrix.TransformPoint(v) : globalMatrix.TransformVector(v);
        return;
    }
    LocalToParent(v, withTranslation, withRotation, withScale, withShear);
    if (parent == nullptr)
        return;
    const bool moves = withTranslation && Has(kInheritsParentTranslation);
    if (moves)
        v -= translation;
    if (Has(kInheritsParentRotation))
        parent->LocalToGlobal(v, false, withRotation, withScale && Has(kInheritsParentScale), withShear);
    if (moves)
        v += GetGlobalTranslation();
}

void Transform::GlobalToLocal(Vector3& v, bool withTranslation, bool withRotation, bool withScale) const
{
    if (parent != nullptr && Has(kInheritsParentScale)) {
        parent->GlobalToLocal(v, withTranslation, withRotation, withScale);
    } else if (parent != nullptr) {
        const bool moves = withTranslation && Has(kInheritsParentTranslation);
        if (moves)
            v -= GetGlobalTranslation();
        if (Has(kInheritsParentRotation))
            parent->GlobalToLocal(v, false, withRotation, false);
        if (moves)
            v += translation;
    }
    ParentToLocal(v, withTranslation, withRotation, withScale);
}

void Transform::GlobalToParent(Vector3& v, bool withTranslation, bool withRotation, bool withScale) const
{
    if (parent != nullptr)
        parent->GlobalToLocal(v, withTranslation, withRotation, withScale);
}

void Transform::LocalToGlobal(Quaternion& q) const
{
    for (const Transform* t = this; t != nullptr;) {
        if (!t->IsStale()) {
            q = q * t->globalRotation;
            return;
        }
        if (t->Has(kRotationPresent))
            q = q * t->rotation;
        t = t->Has(kInheritsParentRotation) ? t->parent : nullptr;
    }
}

void Transform::GlobalToLocal(Quaternion& q) const
{
    if (parent != nullptr && Has(kInheritsParentRotation))
        parent->GlobalToLocal(q);
    if (Has(kRotationPresent))
        q = q * rotation.GetConjugate();
}

Vector3 Transform::GetGlobalTranslation() const
{
    if (parent == nullptr)
        return translation;
    if (IsStale())
        return ComputeGlobalTranslation();
    const f32 w = globalMatrix.m[15];
    return globalMatrix.GetTranslation() * (std::fabs(w) < 1e-6f ? 0.0f : 1.0f / w);
}

Quaternion Transform::GetGlobalRotation() const
{
    if (parent == nullptr)
        return rotation;
    return IsStale() ? ComputeGlobalRotation() : globalRotation;
}

Vector3 Transform::ComputeGlobalTranslation() const
{
    Vector3 v = translation;
    if (parent != nullptr && Has(kInheritsParentTranslation))
        parent->LocalToGlobal(v, true, Has(kTranslationAffectedByParentRotation),
                              Has(kTranslationAffectedByParentScale), true);
    return v;
}

Quaternion Transform::ComputeGlobalRotation() const
{
    if (parent != nullptr && Has(kInheritsParentRotation) && !parent->IsStale())
        return rotation * parent->globalRotation; // the first step of LocalToGlobal, inline
    Quaternion q = rotation;
    if (parent != nullptr && Has(kInheritsParentRotation))
        parent->LocalToGlobal(q);
    return q;
}

Vector3 Transform::GetAxis(Space space, u32 index) const
{
    if (space == kParentSpace)
        return Has(kRotationPresent) ? RotationRow(rotation, index) : kUnitAxes[index];
    if (space == kGlobalSpace) {
        // The global axes are read from the cached global rotation rather than stored.
        if (!IsStale())
            return RotationRow(globalRotation, index);
        if (parent != nullptr)
            return ComputeGlobalAxis(index);
        return GetAxis(kParentSpace, index);
    }
    return kUnitAxes[index];
}

Vector3 Transform::ComputeGlobalAxis(u32 index) const
{
    Vector3 axis = kUnitAxes[index];
    LocalToGlobal(axis, false, true, false, true);
    return axis;
}

Vector3 Transform::GetXAxis(Space space) const
{
    return GetAxis(space, 0);
}

Vector3 Transform::GetYAxis(Space space) const
{
    return GetAxis(space, 1);
}

Vector3 Transform::GetZAxis(Space space) const
{
    return GetAxis(space, 2);
}

Vector3 Transform::ComputeGlobalXAxis() const
{
    return ComputeGlobalAxis(0);
}

Vector3 Transform::ComputeGlobalYAxis() const
{
    return ComputeGlobalAxis(1);
}

Vector3 Transform::ComputeGlobalZAxis() const
{
    return ComputeGlobalAxis(2);
}

f32 Transform::GetGlobalUniformScale() const
{
    const f32 own = (scale.x + scale.y + scale.z) * 0.33333334f;
    if (parent != nullptr && Has(kInheritsParentScale))
        return own * parent->GetGlobalUniformScale();
    return own;
}

} // namespace Corvane::EngineCore
