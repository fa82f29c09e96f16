#pragma once

#include "EngineCore/Kernel/Resource.h"
#include "EngineCore/LowLevel/Core/GameBudget.h"
#include "EngineCore/LowLevel/Core/IntegerHashTable.h"
#include "EngineCore/LowLevel/Core/Maths/Quaternion.h"
#include "EngineCore/LowLevel/Core/Maths/Vector3.h"
#include "EngineCore/LowLevel/Core/MemoryCategory.h"
#include "EngineCore/LowLevel/Core/String.h"

namespace Corvane::EngineCore {

class File;

// The joint hierarchy of a skinned mesh in its bind pose: joints keyed by the CRC-32 of their
// name (ascending keys; a joint's position in that order is its 8-bit joint index), each with
// its local transform, its parent key and the model-space bind pose computed from them. The
// joints and their names count against the game budget: past it a skeleton does not load.
class GFXSkeleton : public Resource {
public:
    static constexpr u8 kNewestVersion = 3;
    // Joint indexes are 8-bit and 255 means none.
    static constexpr u32 kMaxJoints = 255;

    struct Joint {
        Vector3 vTranslation;
        Quaternion qRotation;
        Quaternion qOrientation;
        Vector3 vScale{1.0f, 1.0f, 1.0f};
        Vector3 vBindTranslation;
        Quaternion qBindRotation;
        Vector3 vBindScale{1.0f, 1.0f, 1.0f};
        u32 iParentKey = 0;
        String sName;
    };

    static Resource* Create();
    static u32 ComputeJointKey(const String& name);

    GFXSkeleton();
    ~GFXSkeleton() override = default;
    void Release() override;
    bool Load() override;
    bool Reload() override;
    bool Save(const String& path) override;

    // The joints after a resource header of the given version; false on malformed data, more
    // joints than 8-bit indexes can name, or joints past the game budget (none are kept then).
    bool ReadJoints(File& file, u8 version);
    bool WriteJoints(File& file) const;

    // Builds a skeleton in code: false when a joint of the same name key is present, the skeleton
    // already has 255 joints, the table cannot grow or the joint does not fit the game budget. The
    // bind pose is recomputed.
    bool AddJoint(const String& name, const Vector3& translation, const Quaternion& rotation, const Vector3& scale,
                  u32 parentKey = 0);
    void ComputeBindPose();

    u32 GetFlags() const { return skeletonFlags; }
    u32 GetJointCount() const { return joints.GetCount(); }
    u32 GetJointKeyAt(u32 index) const { return joints.GetKeyAt(index); }
    const Joint& GetJointAt(u32 index) const { return joints.GetValueAt(index); }
    // Index of the joint of that key in key order, or kInvalidIndex.
    u32 FindJointIndex(u32 key) const;

private:
    bool ReadJoint(File& file, u8 version, u32& key, Joint& joint);
    void RemoveAllJoints();

    u32 skeletonFlags = 0;
    IntegerHashTable<Joint, MemoryCategory::None> joints;
    // The game budget's share of the joints: each one's key and record, and its name's bytes. A
    // name has no bound but its joint's section (a skeleton of 255 joints may name them with 32
    // MiB), so a joint's whole section is taken before its name is read, then trimmed to the name.
    GameBudgetShare jointsShare;
};

} // namespace Corvane::EngineCore
