#include "EngineCore/LowLevel/Graphics/GFXParticleSystemUpdater.h"

#include "EngineCore/Kernel/ServiceTrace.h"

namespace Corvane::EngineCore {

GFXParticleSystemUpdater::GFXParticleSystemUpdater()
{
    ServiceTrace::Record("GFXParticleSystemUpdater::GFXParticleSystemUpdater");
}

GFXParticleSystemUpdater::~GFXParticleSystemUpdater()
{
    ServiceTrace::Record("GFXParticleSystemUpdater::~GFXParticleSystemUpdater");
}

} // namespace Corvane::EngineCore
