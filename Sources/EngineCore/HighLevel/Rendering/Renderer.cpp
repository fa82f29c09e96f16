#include "EngineCore/HighLevel/Rendering/Renderer.h"

#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/ServiceTrace.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderTarget.h"

namespace Corvane::EngineCore {

Renderer::Renderer()
{
    ServiceTrace::Record("Renderer::Renderer");
    // The lists keep their memory from view to view; the curve list starts empty.
    for (u32 list = kOpaqueMeshes; list < kCurves; ++list)
        drawLists[list].Grow(128);
    device = Kernel::GetInstance()->GetGFXDevice();
    CreateDynamicBuffers();
}

Renderer::~Renderer()
{
    DestroyDynamicBuffers();
    ServiceTrace::Record("Renderer::~Renderer");
}

void Renderer::IssueOcclusionQueries(Object*) {}

bool Renderer::RenderScene(Scene* scene, bool clear)
{
    RecordDraw("Renderer::RenderScene", scene, clear);
    return !Kernel::GetInstance()->IsShutdownRequested();
}

bool Renderer::RenderStereoscopicScene(Scene* scene, const float*, const float*, const float*, unsigned char, bool clear,
                                       float, float)
{
    RecordDraw("Renderer::RenderStereoscopicScene", scene, clear);
    return !Kernel::GetInstance()->IsShutdownRequested();
}

void Renderer::RenderMovieFrame(MOVMovie*) { ServiceTrace::Record("Renderer::RenderMovieFrame"); }

void Renderer::RenderOverlayFrame(MOVMovie*) { ServiceTrace::Record("Renderer::RenderOverlayFrame"); }

void Renderer::SetUserHUD(HUDTree*) { ServiceTrace::RecordF("Renderer::SetUserHUD hudPass=%d", hudPass ? 1 : 0); }

void Renderer::RecordDraw(const char* call, Scene* scene, bool clear)
{
    if (!ServiceTrace::IsRecording())
        return;
    const char* name = scene != nullptr ? scene->GetName().GetBuffer() : "null";
    GFXRenderTarget* target = Kernel::GetInstance()->GetMainRenderTarget();
    GFXRenderTarget::Viewport viewport = target != nullptr ? target->GetViewport() : GFXRenderTarget::Viewport();
    ServiceTrace::RecordF("%s %s clear=%d viewport=%g %g %g %g", call, name, clear ? 1 : 0, viewport.x, viewport.y,
                          viewport.width, viewport.height);
}

} // namespace Corvane::EngineCore
