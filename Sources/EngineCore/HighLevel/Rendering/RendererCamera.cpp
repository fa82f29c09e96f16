// Camera, fog, background layers and the sky box of a view.
#include "EngineCore/HighLevel/Rendering/Renderer.h"

namespace Corvane::EngineCore {

bool Renderer::SetupCamera(Object*, const Vector4*, const Vector4*) { return false; }

void Renderer::SetupFog(Object*) {}

bool Renderer::DrawBackgroundMaps(bool) { return false; }

bool Renderer::DrawSkyBox(Object*) { return false; }

bool Renderer::RenderShadows(Object*, bool) { return true; }

} // namespace Corvane::EngineCore
