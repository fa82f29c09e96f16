#include "EngineCore/LowLevel/Graphics/GFXSkeleton.h"

#include "EngineCore/LowLevel/Core/Crc32.h"
#include "EngineCore/LowLevel/Core/Memory.h"

namespace Corvane::EngineCore {

GFXSkeleton* GFXSkeleton::Create()
{
    return CORVANE_NEW(GFXSkeleton, MemoryCategory::Meshes);
}

void GFXSkeleton::Release()
{
    ReleaseReference(this);
}

bool GFXSkeleton::AddJoint(const String& name, const Vector3& bindTranslation, const Quaternion& bindRotation,
                           const Vector3& bindScale)
{
    Joint joint;
    joint.name = name;
    joint.bindTranslation = bindTranslation;
    joint.bindRotation = bindRotation;
    joint.bindScale = bindScale;
    const u32 key = Crc32::Compute(name.GetCharacterCount(), name.GetBuffer(), 0);
    return joints.Add(key, joint);
}

u32 GFXSkeleton::FindJointIndex(u32 key) const
{
    u32 index;
    return joints.SearchIndex(key, index) ? index : kInvalidIndex;
}

} // namespace Corvane::EngineCore
