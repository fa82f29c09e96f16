// The ocean pass of a view.
#include "EngineCore/HighLevel/Rendering/Renderer.h"

namespace Corvane::EngineCore {

bool Renderer::DrawOcean(Object*, bool) { return true; }

} // namespace Corvane::EngineCore
