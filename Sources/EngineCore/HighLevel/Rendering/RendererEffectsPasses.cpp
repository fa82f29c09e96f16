// The curve, polygon-trail and particle passes.
#include "EngineCore/HighLevel/Rendering/Renderer.h"

namespace Corvane::EngineCore {

bool Renderer::DrawCurves() { return true; }

bool Renderer::DrawPolygonTrails(RenderInfoList&) { return true; }

bool Renderer::DrawParticleSystems(RenderInfoList&, Object*, bool) { return true; }

} // namespace Corvane::EngineCore
