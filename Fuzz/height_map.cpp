// Height-map files as the resource factory loads them: a malformed file must fail cleanly.

#include "EngineInput.h"

#include "EngineCore/Kernel/Resource.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/Kernel/ResourceType.h"

using namespace Corvane::EngineCore;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    EngineInput::Start(".hmp", "corvane_fuzz_height_map_absent");
    if (!EngineInput::Serve(data, size))
        return 0;
    Resource* map = Kernel::GetInstance()->GetResourceFactory()->GetResource(ResourceType::HeightMap, String("Fuzz"),
                                                                           String(), true);
    if (map != nullptr)
        map->Release();
    return 0;
}
