#pragma once

#include "EngineCore/LowLevel/Core/Array.h"
#include "EngineCore/LowLevel/Core/Maths/Box.h"
#include "EngineCore/LowLevel/Core/Maths/Quaternion.h"
#include "EngineCore/LowLevel/Core/Maths/Vector3.h"
#include "EngineCore/LowLevel/Core/MemoryCategory.h"
#include "EngineCore/LowLevel/Core/Types.h"

namespace Corvane::EngineCore {

class GFXSkeleton;

// Stand-in for the per-instance skinning data until the graphics subsystem lands: the local
// pose of every joint of a skeleton (in the skeleton's joint order), edited between Lock and
// Unlock. Unlock after a write that changed something counts a recomputation where the real
// class rebuilds the joint hierarchy, the bounds and the skinning matrices.
class GFXSkinningData {
public:
    static constexpr u8 kLockNone = 0;
    static constexpr u8 kLockRead = 1;
    static constexpr u8 kLockWrite = 2;
    // Engine-wide joints per vertex for mesh skinning (1 to 4), set by a game option.
    static u8 MaxJointsPerVertex;

    struct Joint {
        Vector3 translation;
        Quaternion rotation;
        Vector3 scale{1.0f, 1.0f, 1.0f};
    };

    // Takes a reference on the skeleton (null allowed) and starts in its bind pose.
    explicit GFXSkinningData(GFXSkeleton* skeleton);
    ~GFXSkinningData();
    GFXSkinningData(const GFXSkinningData&) = delete;
    GFXSkinningData& operator=(const GFXSkinningData&) = delete;

    GFXSkeleton* GetSkeleton() const { return skeleton; }

    // Stores the mode and clears the changed bit; always true.
    bool Lock(u8 mode);
    void Unlock();
    void ResetToBindPose();

    u32 GetJointCount() const { return joints.GetCount(); }
    Joint& GetJoint(u32 index) { return joints[index]; }
    const Joint& GetJoint(u32 index) const { return joints[index]; }

    void SetChanged() { changed = true; }
    bool IsChanged() const { return changed; }
    u8 GetLockMode() const { return lockMode; }
    const Box& GetBoundingBox() const { return boundingBox; }
    // How many unlocks found changes to apply.
    u32 GetRecomputeCount() const { return recomputeCount; }

private:
    GFXSkeleton* skeleton = nullptr;
    Array<Joint, MemoryCategory::Meshes> joints;
    Box boundingBox;
    u8 lockMode = kLockNone;
    bool changed = false;
    u32 recomputeCount = 0;
};

} // namespace Corvane::EngineCore
