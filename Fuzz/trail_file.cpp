// Loads the input as a polygon trail file through the resource factory of a running engine and
// runs a trail with it for a few frames: malformed files must fail cleanly and odd settings must
// not fault the ring.

#include "EngineInput.h"

#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/Kernel/ResourceType.h"
#include "EngineCore/LowLevel/Graphics/GFXPolygonTrail.h"
#include "EngineCore/LowLevel/Graphics/GFXPolygonTrailInstance.h"

using namespace Corvane::EngineCore;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    EngineInput::Start("Trails/Fuzz.tra", "corvane_fuzz_trails_absent");
    if (!EngineInput::Serve(data, size))
        return 0;
    Resource* resource = Kernel::GetInstance()->GetResourceFactory()->GetResource(ResourceType::PolygonTrail,
                                                                                  String("Fuzz"), String(), true);
    if (resource == nullptr)
        return 0;
    auto* trail = static_cast<GFXPolygonTrail*>(resource);
    {
        GFXPolygonTrailInstance instance;
        instance.SetPolygonTrail(trail);
        instance.Start();
        for (int frame = 0; frame < 40; ++frame) {
            instance.vAnchor0 = Vector3(static_cast<f32>(frame), 0.0f, 0.0f);
            instance.Update(0.05f * static_cast<f32>(frame % 7));
            if (frame == 20)
                instance.Pause();
            if (frame == 25)
                instance.Start();
        }
    }
    trail->Release();
    return 0;
}
