// Loads the input as a render map file through the resource factory of a running engine: a
// malformed file must fail cleanly, and whatever size a file asks for must leave the map's
// resize (without a graphics device) sound.

#include "EngineInput.h"

#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/Kernel/ResourceType.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderMap.h"

using namespace Corvane::EngineCore;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    EngineInput::Start("RenderMaps/Fuzz.rmp", "corvane_fuzz_render_maps_absent");
    if (!EngineInput::Serve(data, size))
        return 0;
    Resource* resource = Kernel::GetInstance()->GetResourceFactory()->GetResource(ResourceType::RenderMap,
                                                                                  String("Fuzz"), String(), true);
    if (resource == nullptr)
        return 0;
    auto* map = static_cast<GFXRenderMap*>(resource);
    map->CreateRenderTargetObjects();
    map->Resize(1136, 640);
    map->Release();
    return 0;
}
