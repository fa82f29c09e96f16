// Loads the input as a skeleton file through the resource factory of a running engine and poses
// skinning data with it: malformed files and parent loops must fail or end cleanly.

#include "EngineInput.h"

#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/Kernel/ResourceType.h"
#include "EngineCore/LowLevel/Core/Memory.h"
#include "EngineCore/LowLevel/Graphics/GFXSkeleton.h"
#include "EngineCore/LowLevel/Graphics/GFXSkinningData.h"

using namespace Corvane::EngineCore;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    EngineInput::Start("Skeletons/Fuzz.ske", "corvane_fuzz_skeleton_absent");
    if (!EngineInput::Serve(data, size))
        return 0;
    Resource* resource =
        Kernel::GetInstance()->GetResourceFactory()->GetResource(ResourceType::Skeleton, String("Fuzz"), String(), true);
    if (resource == nullptr)
        return 0;
    auto* skeleton = static_cast<GFXSkeleton*>(resource);
    GFXSkinningData* pose = CORVANE_NEW(GFXSkinningData, MemoryCategory::Meshes, skeleton);
    if (pose != nullptr) {
        pose->Lock(GFXSkinningData::kLockWrite);
        for (u32 j = 0; j < pose->GetJointCount(); ++j)
            pose->GetJoint(j).vCustomScale = Vector3(2.0f, 1.0f, 1.0f);
        pose->SetDirty();
        pose->Unlock();
        pose->Release();
    }
    skeleton->Release();
    return 0;
}
