#pragma once

#include "EngineCore/LowLevel/Core/IntegerHashTable.h"
#include "EngineCore/LowLevel/Core/Maths/Quaternion.h"
#include "EngineCore/LowLevel/Core/Maths/Vector3.h"
#include "EngineCore/LowLevel/Core/MemoryCategory.h"
#include "EngineCore/LowLevel/Core/RefCounter.h"
#include "EngineCore/LowLevel/Core/String.h"

namespace Corvane::EngineCore {

// Stand-in for the skeleton until the graphics subsystem lands: the joints a skinned mesh is
// bound to, keyed by the CRC-32 of the joint name (ascending keys), each with its bind pose.
// It loads no file; code and tests build it joint by joint.
class GFXSkeleton : public RefCounter {
public:
    struct Joint {
        String name;
        Vector3 bindTranslation;
        Quaternion bindRotation;
        Vector3 bindScale{1.0f, 1.0f, 1.0f};
    };

    // A new empty skeleton holding one reference, or null when out of memory.
    static GFXSkeleton* Create();

    GFXSkeleton() = default;
    ~GFXSkeleton() override = default;
    void Release() override;

    // False when a joint of the same name key is present or the table cannot grow.
    bool AddJoint(const String& name, const Vector3& bindTranslation, const Quaternion& bindRotation,
                  const Vector3& bindScale);

    u32 GetJointCount() const { return joints.GetCount(); }
    u32 GetJointKeyAt(u32 index) const { return joints.GetKeyAt(index); }
    const Joint& GetJointAt(u32 index) const { return joints.GetValueAt(index); }
    // Index of the joint of that key in key order, or kInvalidIndex.
    u32 FindJointIndex(u32 key) const;

private:
    IntegerHashTable<Joint, MemoryCategory::Meshes> joints;
};

} // namespace Corvane::EngineCore
