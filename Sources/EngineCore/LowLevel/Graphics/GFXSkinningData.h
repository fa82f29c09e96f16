#pragma once

#include "EngineCore/LowLevel/Core/Array.h"
#include "EngineCore/LowLevel/Core/Maths/Box.h"
#include "EngineCore/LowLevel/Core/Maths/Matrix44.h"
#include "EngineCore/LowLevel/Core/Maths/Quaternion.h"
#include "EngineCore/LowLevel/Core/Maths/Vector3.h"
#include "EngineCore/LowLevel/Core/MemoryCategory.h"
#include "EngineCore/LowLevel/Core/RefCounter.h"

namespace Corvane::EngineCore {

class GFXSkeleton;
class Transform;

// The per-instance joint state of a skinned mesh, in the mesh's model space. Animation writes
// local joint transforms between Lock and Unlock; an unlock after a change recomputes every
// joint's model-space transform and skinning matrix, the box around the joints and the
// transforms of bound objects, then copies the joint values into the registered clones.
class GFXSkinningData : public RefCounter {
public:
    static constexpr u8 kLockNone = 0;
    static constexpr u8 kLockRead = 1;
    static constexpr u8 kLockWrite = 2;
    static constexpr u8 kFlagDirty = 0x2;
    static constexpr u32 kJointComputed = 0x2;
    static constexpr u32 kJointInheritsParentScale = 0x4;
    static constexpr u32 kJointHasAttachedTransforms = 0x8;
    static constexpr u32 kNoParent = 255;

    struct Joint {
        u32 iParent = kNoParent;
        Vector3 vPosition;
        Quaternion qRotation;
        Vector3 vScale{1.0f, 1.0f, 1.0f};
        Vector3 vLocalTranslation;
        Quaternion qLocalRotation;
        Vector3 vLocalScale{1.0f, 1.0f, 1.0f};
        Vector3 vSkinTranslation;
        Quaternion qSkinRotation;
        Vector3 vSkinScale{1.0f, 1.0f, 1.0f};
        Matrix44 mSkinMatrix;
        u32 iJointFlags = 0;
        Vector3 vCustomTranslation;
        Quaternion qCustomRotation;
        Vector3 vCustomScale{1.0f, 1.0f, 1.0f};
        f32 fTranslationOverrideFactor = 0.0f;
        Vector3 vTranslationOverride;
        f32 fRotationOverrideFactor = 0.0f;
        Quaternion qRotationOverride;
        Array<Transform*, MemoryCategory::None> aAttachedTransforms;
    };

    // Holds one reference; with a skeleton it starts in the skeleton's bind pose.
    explicit GFXSkinningData(GFXSkeleton* skeleton = nullptr);
    ~GFXSkinningData() override;
    void Release() override { ReleaseReference(this); }

    void SetSkeleton(GFXSkeleton* skeleton);
    GFXSkeleton* GetSkeleton() const { return pSkeleton; }
    void ResetToBindPose();

    // Stores the mode and clears the dirty bit; always true.
    bool Lock(u8 mode);
    // Recomputes when the lock was not read-only and a writer set the dirty bit.
    void Unlock();
    void SetDirty() { iFlags |= kFlagDirty; }
    bool IsDirty() const { return (iFlags & kFlagDirty) != 0; }
    u8 GetLockMode() const { return iLockMode; }

    // Registers a clone that copies this data's joints after every recomputation; false (and
    // nothing registered) when the clone already copies this one, directly or through its own
    // clones, since the copies would then recurse without end.
    bool AddCloneModifier(GFXSkinningData* clone);
    u32 GetCloneModifierCount() const { return aCloneModifiers.GetCount(); }

    // Binds a transform to a joint (once) or unbinds it; false for a joint past the count.
    bool AttachTransform(u32 joint, Transform* transform);
    bool DetachTransform(u32 joint, Transform* transform);

    // Joint count, at most 255 (joint indexes are 8-bit).
    u32 GetJointCount() const;
    Joint& GetJoint(u32 index) { return aJoints[index]; }
    const Joint& GetJoint(u32 index) const { return aJoints[index]; }
    const Box& GetBoundingBox() const { return oBounds; }

private:
    void Recompute();
    void ComputeJoint(u32 index, u32 depth);
    void UpdateCloneModifiers();
    bool ReachesClone(const GFXSkinningData* target) const;

    u8 iFlags = 0;
    u8 iLockMode = kLockNone;
    GFXSkeleton* pSkeleton = nullptr;
    Array<Joint, MemoryCategory::None> aJoints;
    Array<GFXSkinningData*, MemoryCategory::None> aCloneModifiers;
    Box oBounds;
};

} // namespace Corvane::EngineCore
