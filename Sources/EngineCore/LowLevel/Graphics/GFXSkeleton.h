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
    // A joint's name holds at most this many bytes (names of real skeletons are a few tens), so
    // that the largest file a skeleton can be follows from its joint count.
    static constexpr u32 kMaxJointNameBytes = 1023;
    // The bytes before the first joint: the resource header, the flags and the joint count.
    static constexpr u32 kHeadBytes = 16;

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
    // The most bytes a file of this version and joint count can hold, header included.
    static u64 GetMaxFileBytes(u8 version, u32 jointCount);
    bool WriteJoints(File& file) const;

    // Builds a skeleton in code: false when a joint of the same name key is present, the skeleton
    // already has 255 joints, the name passes kMaxJointNameBytes, the table cannot grow or the joint does not fit the game budget. The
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
    // Whether the file's first kHeadBytes allow a file of fileSize bytes; false with the line
    // that says why. It judges a pack entry's head before the rest is inflated, and the whole file.
    bool AcceptsHead(const u8* head, u32 headSize, u32 fileSize) const;

    // The game budget's share of the joints: each one's key and record, and its name's bytes. A
    // joint's whole section is taken before its name is read, then trimmed to the name.
    GameBudgetShare jointsShare;
};

} // namespace Corvane::EngineCore
