#include "EngineCore/LowLevel/Movie/MOVPlayer.h"

#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/Kernel/ResourceType.h"
#include "EngineCore/Kernel/ServiceTrace.h"
#include "EngineCore/LowLevel/Core/String.h"
#include "EngineCore/LowLevel/Movie/MOVMovie.h"

namespace Corvane::EngineCore {

MOVPlayer::MOVPlayer() { ServiceTrace::Record("MOVPlayer::MOVPlayer"); }

MOVPlayer::~MOVPlayer() { ServiceTrace::Record("MOVPlayer::~MOVPlayer"); }

MOVMovie* MOVPlayer::LoadMovie(const String& name)
{
    Kernel* kernel = Kernel::GetInstance();
    ResourceFactory* factory = kernel->GetResourceFactory();
    if (factory == nullptr || name.IsEmpty())
        return nullptr;
    String path = kernel->GetResourceFolder();
    path.Append(name);
    return static_cast<MOVMovie*>(factory->GetResource(ResourceType::Movie, path, String(), true));
}

} // namespace Corvane::EngineCore
