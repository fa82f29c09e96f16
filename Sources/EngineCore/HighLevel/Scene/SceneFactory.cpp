#include "EngineCore/HighLevel/Scene/SceneFactory.h"

#include "EngineCore/Kernel/ServiceTrace.h"

namespace Corvane::EngineCore {

SceneFactory::SceneFactory() : folder("Scenes/") { ServiceTrace::Record("SceneFactory::SceneFactory"); }

SceneFactory::~SceneFactory() { ServiceTrace::Record("SceneFactory::~SceneFactory"); }

void SceneFactory::Dump()
{
    ServiceTrace::Record("SceneFactory::Dump");
}

} // namespace Corvane::EngineCore
