// The terrain and vegetation passes of a view; they draw nothing until those passes land.
#include "EngineCore/HighLevel/Rendering/Renderer.h"

namespace Corvane::EngineCore {

bool Renderer::DrawTerrain(Object*, bool) { return true; }

bool Renderer::EndTerrainPass(Object*, bool) { return true; }

bool Renderer::DrawTerrainVegetation(Object*) { return true; }

} // namespace Corvane::EngineCore
