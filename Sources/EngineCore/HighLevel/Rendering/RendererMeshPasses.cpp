// The opaque and blended mesh passes and their per-record set-up.
#include "EngineCore/HighLevel/Rendering/Renderer.h"

namespace Corvane::EngineCore {

bool Renderer::DrawOpaqueMeshes(Object*, bool) { return true; }

bool Renderer::DrawBlendedMeshes(Object*) { return true; }

void Renderer::SetupObjectTransform(Object*, Object*, GFXMeshInstance*) {}

void Renderer::SetupSubsetSkinning(GFXMesh*, GFXMeshInstance*, GFXMeshSubset*) {}

bool Renderer::SetupObjectLights(Object*, GFXMeshSubset*, u16) { return true; }

bool Renderer::SetupObjectProjectors(Object*, u16) { return false; }

} // namespace Corvane::EngineCore
