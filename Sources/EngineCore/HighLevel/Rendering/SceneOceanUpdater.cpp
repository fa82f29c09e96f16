#include "EngineCore/HighLevel/Rendering/SceneOceanUpdater.h"

#include "EngineCore/Kernel/ServiceTrace.h"

namespace Corvane::EngineCore {

SceneOceanUpdater::SceneOceanUpdater() { ServiceTrace::Record("SceneOceanUpdater::SceneOceanUpdater"); }

SceneOceanUpdater::~SceneOceanUpdater() { ServiceTrace::Record("SceneOceanUpdater::~SceneOceanUpdater"); }

} // namespace Corvane::EngineCore
