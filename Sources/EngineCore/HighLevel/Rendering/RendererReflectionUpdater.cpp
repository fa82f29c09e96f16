#include "EngineCore/HighLevel/Rendering/RendererReflectionUpdater.h"

namespace Corvane::EngineCore {

bool RendererReflectionUpdater::Update() { return true; }

} // namespace Corvane::EngineCore
