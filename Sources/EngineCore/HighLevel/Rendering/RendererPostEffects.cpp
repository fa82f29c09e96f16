// The post-effect settings of a view, taken from the scene and the camera.
#include "EngineCore/HighLevel/Rendering/Renderer.h"

namespace Corvane::EngineCore {

bool Renderer::SetupPostEffects(Object*) { return true; }

} // namespace Corvane::EngineCore
