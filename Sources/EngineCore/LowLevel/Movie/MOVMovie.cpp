#include "EngineCore/LowLevel/Movie/MOVMovie.h"

#include "EngineCore/Kernel/ResourceType.h"
#include "EngineCore/LowLevel/Core/Memory.h"

namespace Corvane::EngineCore {

Resource* MOVMovie::Create()
{
    return CORVANE_NEW(MOVMovie, MemoryCategory::Movies);
}

MOVMovie::MOVMovie() : GFXStandInResource(ResourceType::Movie) {}

void MOVMovie::Release()
{
    ReleaseReference(this);
}

} // namespace Corvane::EngineCore
