#include "EngineCore/LowLevel/Graphics/GFXSkinningData.h"

#include "EngineCore/LowLevel/Graphics/GFXSkeleton.h"

namespace Corvane::EngineCore {

u8 GFXSkinningData::MaxJointsPerVertex = 4;

GFXSkinningData::GFXSkinningData(GFXSkeleton* skeletonToUse) : skeleton(skeletonToUse)
{
    if (skeleton != nullptr) {
        skeleton->AddRef();
        if (joints.AddEmpty(skeleton->GetJointCount(), true) == kInvalidIndex)
            joints.RemoveAll(true, true);
    }
    ResetToBindPose();
    changed = false;
}

GFXSkinningData::~GFXSkinningData()
{
    if (skeleton != nullptr)
        skeleton->Release();
}

bool GFXSkinningData::Lock(u8 mode)
{
    lockMode = mode;
    changed = false;
    return true;
}

void GFXSkinningData::Unlock()
{
    if (lockMode != kLockRead && changed)
        ++recomputeCount;
    lockMode = kLockNone;
    changed = false;
}

void GFXSkinningData::ResetToBindPose()
{
    for (u32 i = 0; i < joints.GetCount(); ++i) {
        const GFXSkeleton::Joint& bind = skeleton->GetJointAt(i);
        joints[i].translation = bind.vTranslation;
        joints[i].rotation = bind.qRotation;
        joints[i].scale = bind.vScale;
    }
    changed = true;
}

} // namespace Corvane::EngineCore
