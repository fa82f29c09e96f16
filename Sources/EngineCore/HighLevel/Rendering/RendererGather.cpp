// Visibility gathering: the per-view object lists and the sorted draw lists.
#include "EngineCore/HighLevel/Rendering/Renderer.h"

namespace Corvane::EngineCore {

bool Renderer::CollectVisibleObjects(Object*, bool)
{
    visibleShapes.RemoveAll(false, true);
    visibleSfx.RemoveAll(false, true);
    visibleLights.RemoveAll(false, true);
    visibleLightRecords.RemoveAll(false, true);
    visibleProjectors.RemoveAll(false, true);
    visibleProjectorFades.RemoveAll(false, true);
    for (RenderInfoList& list : drawLists)
        list.RemoveAll(false, true);
    return true;
}

bool Renderer::IsObjectVisible(Object*) const { return false; }

bool Renderer::IsSubsetVisible(const GFXMeshSubset*, const Matrix44&) const { return false; }

bool Renderer::BuildShapeDrawLists(Object*) { return true; }

bool Renderer::BuildSfxDrawLists(Object*) { return true; }

bool Renderer::SortLights(Object*) { return true; }

bool Renderer::AddLightsAffectingBox(const Box&) { return true; }

bool Renderer::AddProjectorsAffectingBox(const Box&) { return false; }

bool Renderer::CollectTerrainShadowCasters(Object*) { return true; }

} // namespace Corvane::EngineCore
