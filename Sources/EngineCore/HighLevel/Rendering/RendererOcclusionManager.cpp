#include "EngineCore/HighLevel/Rendering/RendererOcclusionManager.h"

namespace Corvane::EngineCore {

RendererOcclusionManager::~RendererOcclusionManager() = default;

void RendererOcclusionManager::SetDebugDisplay(bool on) { display = on ? 1 : 0; }

void RendererOcclusionManager::ReadQueryResults(ObjectCameraAttributes&) {}

void RendererOcclusionManager::IssueQueries(ObjectCameraAttributes&) {}

} // namespace Corvane::EngineCore
