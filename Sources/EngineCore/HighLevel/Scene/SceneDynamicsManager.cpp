#include "EngineCore/HighLevel/Scene/SceneDynamicsManager.h"

#include "EngineCore/Kernel/ServiceTrace.h"

namespace Corvane::EngineCore {

void SceneDynamicsManager::InitializeODE() { ServiceTrace::Record("SceneDynamicsManager::InitializeODE"); }

void SceneDynamicsManager::ShutdownODE() { ServiceTrace::Record("SceneDynamicsManager::ShutdownODE"); }

} // namespace Corvane::EngineCore
