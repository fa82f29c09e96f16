#pragma once

#include "EngineCore/LowLevel/Core/Maths/Matrix44.h"
#include "EngineCore/LowLevel/Core/Maths/Quaternion.h"
#include "EngineCore/LowLevel/Core/Maths/Space.h"
#include "EngineCore/LowLevel/Core/Maths/Vector3.h"

namespace Corvane::EngineCore {

// The placement of a scene object: local translation, rotation, scale and shear relative to an
// optional parent, options saying what the child inherits, and a lazily rebuilt cache of the
// global placement. Main thread only.
class Transform {
public:
    enum Flag : u32 {
        kHasParent = 0x1,
        kStale = 0x2,
        kTranslationPresent = 0x4,
        kRotationPresent = 0x8,
        kScalePresent = 0x10,
        kShearPresent = 0x20,
        kInheritsParentTranslation = 0x10000,
        kInheritsParentRotation = 0x20000,
        kInheritsParentScale = 0x40000,
        kTranslationAffectedByParentRotation = 0x80000,
        kTranslationAffectedByParentScale = 0x100000,
    };
    // Script option values 0 to 4 map to the option bits from 0x10000 up.
    static constexpr u32 kOptionCount = 5;
    static constexpr u32 kAllOptions = 0x1F0000;
    // Ancestors a transform may have. Updates and conversions walk the chain recursively, so
    // a deeper chain (content and scripts can build one) is refused rather than overflowing
    // the stack.
    static constexpr u32 kMaxDepth = 1024;

    Transform();
    // Leaves the parent's child list and orphans the children, so no link dangles.
    ~Transform();
    Transform(const Transform&) = delete;
    Transform& operator=(const Transform&) = delete;

    void Invalidate();
    void Update();
    // False (nothing changed) when the new parent is this transform or one of its descendants,
    // or when the chain would grow past kMaxDepth.
    bool SetParent(Transform* newParent, bool keepGlobal);
    // Whether SetParent would take newParent; logs why not.
    bool AcceptsParent(const Transform* newParent) const;

    void SetTranslation(const Vector3& v, Space space);
    void Translate(const Vector3& v, Space space);
    void SetRotation(const Quaternion& q, Space space);
    void Rotate(const Quaternion& q, Space space);
    void RotateAround(const Vector3& pivot, const Quaternion& q, Space space);
    void LookAt(const Vector3& target, const Vector3& up, Space space, f32 factor);
    void SetScale(const Vector3& s);
    void SetShear(const Vector3& s);
    void SetOption(u32 option, bool on);
    // Takes stored local parts and flags as they are (object records, object copies); the
    // has-parent bit keeps following the actual link, and the transform is invalidated.
    void SetLocalParts(u32 storedFlags, const Vector3& t, const Quaternion& r, const Vector3& s, const Vector3& sh);
    bool GetOption(u32 option) const;

    void LocalToParent(Vector3& v, bool withTranslation, bool withRotation, bool withScale, bool withShear) const;
    void ParentToLocal(Vector3& v, bool withTranslation, bool withRotation, bool withScale) const;
    void LocalToGlobal(Vector3& v, bool withTranslation, bool withRotation, bool withScale, bool withShear) const;
    void GlobalToLocal(Vector3& v, bool withTranslation, bool withRotation, bool withScale) const;
    void GlobalToParent(Vector3& v, bool withTranslation, bool withRotation, bool withScale) const;
    void LocalToGlobal(Quaternion& q) const;
    void GlobalToLocal(Quaternion& q) const;

    Vector3 GetGlobalTranslation() const;
    Quaternion GetGlobalRotation() const;
    Vector3 ComputeGlobalTranslation() const;
    Quaternion ComputeGlobalRotation() const;
    Vector3 GetXAxis(Space space) const;
    Vector3 GetYAxis(Space space) const;
    Vector3 GetZAxis(Space space) const;
    Vector3 ComputeGlobalXAxis() const;
    Vector3 ComputeGlobalYAxis() const;
    Vector3 ComputeGlobalZAxis() const;
    f32 GetGlobalUniformScale() const;

    u32 GetFlags() const { return flags; }
    bool IsStale() const { return (flags & kStale) != 0; }
    Transform* GetParent() const { return parent; }
    Transform* GetFirstChild() const { return firstChild; }
    Transform* GetNextSibling() const { return nextSibling; }
    const Vector3& GetTranslation() const { return translation; }
    const Quaternion& GetRotation() const { return rotation; }
    const Vector3& GetScale() const { return scale; }
    const Vector3& GetShear() const { return shear; }
    // The caches; valid when the transform is not stale.
    const Matrix44& GetGlobalMatrix() const { return globalMatrix; }
    const Matrix44& GetInverseGlobalMatrix() const { return inverseGlobalMatrix; }

private:
    bool Has(u32 bit) const { return (flags & bit) != 0; }
    u32 GetSubtreeHeight() const;
    void UpdatePresenceBits();
    void UpdateGlobalMatrices(const Quaternion& turn);
    void UnlinkFromParent();
    void KeepGlobalPlacement(Transform* newParent);
    Vector3 GetAxis(Space space, u32 index) const;
    Vector3 ComputeGlobalAxis(u32 index) const;

    u32 flags = kAllOptions;
    Transform* parent = nullptr;
    Transform* firstChild = nullptr;
    Transform* nextSibling = nullptr;
    // Back link in the parent's child list: a child leaves it without a walk of its siblings.
    Transform* previousSibling = nullptr;
    Vector3 translation;
    Quaternion rotation;
    Vector3 scale{1.0f, 1.0f, 1.0f};
    Vector3 shear;
    Quaternion globalRotation;
    Matrix44 globalMatrix;
    Matrix44 inverseGlobalMatrix;
};

} // namespace Corvane::EngineCore
