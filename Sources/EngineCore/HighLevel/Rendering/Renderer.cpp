#include "EngineCore/HighLevel/Rendering/Renderer.h"

#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/ServiceTrace.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderTarget.h"

namespace Corvane::EngineCore {

Renderer::Renderer(GFXDevice* graphicsDevice) : device(graphicsDevice)
{
    ServiceTrace::Record("Renderer::Renderer");
    for (Plane& plane : cullingPlanes)
        plane = Plane(0.0f, 1.0f, 0.0f, 0.0f);
    // The lists keep their memory from view to view; the curve list starts empty.
    for (u32 list = kOpaqueMeshes; list < kCurves; ++list)
        drawLists[list].Grow(128);
    CreateHelperResources();
    hudManager.SetRenderer(this);
    occlusionManager.SetRenderer(this);
    reflectionUpdater.SetRenderer(this);
    // Shadows and reflections
    shadowManager.SetRenderer(this);
}

Renderer::~Renderer()
{
    ServiceTrace::Record("Renderer::~Renderer");
    DestroyHelperResources();
}

bool Renderer::CreateHelperResources()
{
    CreateDynamicBuffers();
    return true;
}

void Renderer::DestroyHelperResources()
{
    DestroyDynamicBuffers();
    for (RenderInfoList& list : drawLists)
        list.RemoveAll(true, true);
}

void Renderer::ResetPassState()
{
    reflectionPass = 0;
    refractionPass = 0;
    passOwnedFog = 0;
    fogSwitches[0] = fogSwitches[1] = fogSwitches[2] = 0;
    heightFogLevel = 0.0f;
    heightFogDensityFactor = 1.0f;
    distanceFogStart = 0.0f;
}

bool Renderer::Render(Scene* viewScene, bool clear)
{
    if (ServiceTrace::IsRecording()) {
        const char* name = viewScene != nullptr ? viewScene->GetName().GetBuffer() : "null";
        GFXRenderTarget* target = Kernel::GetInstance()->GetMainRenderTarget();
        GFXRenderTarget::Viewport viewport = target != nullptr ? target->GetViewport() : GFXRenderTarget::Viewport();
        ServiceTrace::RecordF("Renderer::Render %s clear=%d viewport=%g %g %g %g", name, clear ? 1 : 0, viewport.x,
                              viewport.y, viewport.width, viewport.height);
    }
    if (Kernel::GetInstance()->IsShutdownRequested())
        return false;
    ResetPassState();
    scene = viewScene;
    if (!hudInPostEffects)
        hudManager.Render(device == nullptr || device->iStereoEye == 0);
    return true;
}

bool Renderer::RenderStereoscopic(Scene* viewScene, const f32*, const f32*, const f32*, u32 mode, bool clear, f32,
                                  f32)
{
    stereoscopicMode = mode;
    bool result = Render(viewScene, clear);
    hudManager.Clear();
    stereoscopicMode = kStereoscopicOff;
    return result;
}

bool Renderer::RenderView(Object*, const Vector4*, const Vector4*) { return false; }

bool Renderer::RenderCameraRenderMaps() { return true; }

bool Renderer::ApplyPostEffects(bool) { return true; }

bool Renderer::DrawMovieOverlay(MOVMovie*)
{
    ServiceTrace::Record("Renderer::DrawMovieOverlay");
    return false;
}

bool Renderer::DrawTextureOverlay(GFXTexture*)
{
    ServiceTrace::Record("Renderer::DrawTextureOverlay");
    return false;
}

} // namespace Corvane::EngineCore
