/*
 * Draws whole frames of a scene: camera render maps and other offscreen passes first, then the
 * main view, then the HUD. Render sets the frame up and hands each camera to RenderView, which
 * fills the draw lists and draws them in a fixed order, opaque things before blended ones.
 * RenderStereoscopic wraps two Render calls, changing the active camera and the viewport for each
 * eye and putting them back afterwards. The passes communicate through members such as scene,
 * stereoscopicMode and postEffectsDrewHUD, so these must be set before the pass that reads them.
 * The overlay functions at the end bypass the scene and show one movie or texture filling the
 * target.
 */
#include "EngineCore/HighLevel/Rendering/Renderer.h"

#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectCameraAttributes.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/HighLevel/Scene/SceneSectorManager.h"
#include "EngineCore/HighLevel/Terrain/Terrain.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/Kernel/ResourceType.h"
#include "EngineCore/Kernel/ServiceTrace.h"
#include "EngineCore/LowLevel/Core/Maths/Frustum.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceContext.h"
#include "EngineCore/LowLevel/Graphics/GFXMaterial.h"
#include "EngineCore/LowLevel/Graphics/GFXMesh.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshGenerator.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderMap.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderTarget.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"
#include "EngineCore/LowLevel/Movie/MOVMovie.h"

#include <cmath>

namespace Corvane::EngineCore {

namespace {

// A temporary resource of the kernel's factory; made directly where there is no factory
// (a renderer built outside a running kernel).
template <typename T>
T* CreateHelper(u32 type)
{
    // The kernel itself must exist even where its factory does not. The direct path knows two
    // types: Mesh gives a mesh and every other value a material, so T has to agree with the type
    // passed in, as the cast is unchecked.
    ResourceFactory* factory = Kernel::GetInstance()->GetResourceFactory();
    Resource* resource = factory != nullptr ? factory->CreateTemporaryResource(type)
                                            : (type == ResourceType::Mesh ? GFXMesh::Create() : GFXMaterial::Create());
    return static_cast<T*>(resource);
}

// Takes the pointer by reference so that the member itself becomes null; a second call on the same
// member then does nothing.
template <typename T>
void ReleaseAndNull(T*& object)
{
    if (object != nullptr)
        object->Release();
    object = nullptr;
}

// Null for a null object and for an object without camera attributes, so callers need a single
// test for both cases.
ObjectCameraAttributes* CameraOf(Object* camera)
{
    return camera != nullptr ? static_cast<ObjectCameraAttributes*>(camera->GetAttributes(ObjectType::kCamera))
                             : nullptr;
}

} // namespace

Renderer::Renderer(GFXDevice* graphicsDevice) : device(graphicsDevice)
{
    ServiceTrace::Record("Renderer::Renderer");
    // Gives the planes a defined value before any view has been set up; RenderView copies them
    // into the sector volume.
    for (Plane& plane : cullingPlanes)
        plane = Plane(0.0f, 1.0f, 0.0f, 0.0f);
    // The lists keep their memory from view to view; the curve list starts empty.
    for (u32 list = kOpaqueMeshes; list < kCurves; ++list)
        drawLists[list].Grow(128);
    CreateHelperResources();
    // The managers are members that point back at this renderer, so its address must stay the same
    // for as long as they are in use.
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

// Helper resources -------------------------------------------------------------------------------

bool Renderer::CreateHelperResources()
{
    // A helper that cannot be made stays null and the function still returns true, so code that
    // draws with a helper has to test it first.
    for (GFXMaterial*& material : helperMaterials)
        material = CreateHelper<GFXMaterial>(ResourceType::Material);
    if (helperMaterials[0] != nullptr)
        helperMaterials[0]->SetEmissive(0xFF00FFFF);
    if (helperMaterials[1] != nullptr) {
        helperMaterials[1]->SetAmbient(0x000000FF);
        helperMaterials[1]->SetDiffuse(0x000000FF);
    }
    boxMesh = CreateHelper<GFXMesh>(ResourceType::Mesh);
    // A mesh whose geometry could not be generated is dropped at once: a non-null boxMesh
    // therefore means a usable box.
    if (boxMesh != nullptr && !GFXMeshGenerator::GetInstance()->CreateSkyBox(boxMesh, Vector3(2.0f, 2.0f, 2.0f)))
        ReleaseAndNull(boxMesh);
    skyMaterial = CreateHelper<GFXMaterial>(ResourceType::Material);
    if (skyMaterial != nullptr) {
        skyMaterial->SetEmissive(0x7F7F7FFF);
        skyMaterial->SetAmbient(0x000000FF);
        skyMaterial->SetDiffuse(0x000000FF);
        skyMaterial->SetSpecular(0x000000FF);
        skyMaterial->SetTextureAddressingMode(1);
        skyMaterial->SetTextureFilteringMode(4);
        skyMaterial->SetTextureCombineMode(1);
        // The sky is drawn after the opaque meshes but before water, particles and blended meshes.
        // Without depth writes its box cannot hide any of those.
        skyMaterial->SetDepthWrite(false);
        skyMaterial->SetFog(false);
        // The camera looks at the box from inside, so its faces must be drawn whichever way they
        // are wound.
        skyMaterial->SetTwoSided(true);
    }
    extraMaterial = CreateHelper<GFXMaterial>(ResourceType::Material);
    CreateDynamicBuffers();
    return true;
}

void Renderer::DestroyHelperResources()
{
    // Works on a partly created set too, since ReleaseAndNull skips null pointers.
    for (GFXMaterial*& material : helperMaterials)
        ReleaseAndNull(material);
    ReleaseAndNull(boxMesh);
    ReleaseAndNull(skyMaterial);
    ReleaseAndNull(extraMaterial);
    DestroyDynamicBuffers();
    for (RenderInfoList& list : drawLists)
        list.RemoveAll(true, true);
}

// The frame --------------------------------------------------------------------------------------

void Renderer::ResetPassState()
{
    // Render calls this once per frame, before the offscreen passes. The density factor restarts
    // at 1 rather than 0 because it is a multiplier.
    reflectionPass = 0;
    refractionPass = 0;
    passOwnedFog = 0;
    fogSwitches[0] = fogSwitches[1] = fogSwitches[2] = 0;
    heightFogLevel = 0.0f;
    heightFogDensityFactor = 1.0f;
    distanceFogStart = 0.0f;
}

bool Renderer::GetSurfaceSize(u32& width, u32& height) const
{
    // Cleared first so that a caller that ignores the result, as DrawOverlay does, still reads
    // defined sizes.
    width = height = 0;
    GFXRenderTarget* target = device != nullptr ? device->GetCurrentRenderTarget() : nullptr;
    if (target == nullptr)
        return false;
    width = target->GetSurfaceWidth();
    height = target->GetSurfaceHeight();
    // One zero side is enough to fail: 800 by 0 returns false although width holds 800. Callers
    // that divide by the sizes rely on this.
    return width != 0 && height != 0;
}

void Renderer::SetClearColor()
{
    // Reads the member scene, so that must be assigned before the call; without a scene the
    // default colour is used.
    if (device != nullptr)
        device->inputs.iClearColor = scene != nullptr ? scene->GetEnvironment().backgroundColor : defaultClearColor;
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
    // Tested before anything is updated, so a frame refused here leaves scene and pass state as
    // the previous frame left them.
    if (Kernel::GetInstance()->IsShutdownRequested())
        return false;
    u32 surfaceWidth = 0, surfaceHeight = 0;
    if (!GetSurfaceSize(surfaceWidth, surfaceHeight)) {
        // Nothing can be drawn, but what was queued for the HUD is still dropped, so it does not
        // pile up while the surface has no size.
        hudManager.Clear();
        return false;
    }
    // Runs before the terrain update and every pass, so all views of this frame see the same
    // updated objects.
    if (viewScene != nullptr)
        viewScene->UpdateRootObjects();
    ResetPassState();
    if (viewScene != nullptr && viewScene->GetTerrain() != nullptr) {
        Array<Object*>& viewers = viewScene->GetTerrainFocusObjects();
        if (viewers.IsEmpty() && viewScene->GetActiveCamera() != nullptr)
            viewers.Add(viewScene->GetActiveCamera());
        viewScene->GetTerrain()->Update(viewers);
    }
    // From here on the passes use the member instead of the parameter; SetClearColor on the next
    // line already needs it.
    scene = viewScene;
    SetClearColor();
    RenderCameraRenderMaps();
    hudManager.RenderOffscreenOutputs();
    reflectionUpdater.Update();
    // The passes above draw with clear colours of their own.
    SetClearColor();
    // A scene the device declines to begin counts as a skipped frame, not a failure. The offscreen
    // passes have run by then.
    if (!device->BeginScene(clear, clear, clear))
        return true;
    // DrawHUDInPostEffects sets this during RenderView. Clearing it first keeps an earlier frame's
    // value from suppressing the HUD in this one.
    postEffectsDrewHUD = false;
    if (scene != nullptr && !hudManager.IsScreenCovered() && scene->GetActiveCamera() != nullptr)
        RenderView(scene->GetActiveCamera(), nullptr, nullptr);
    // With the HUD in the post effects the chain draws it; a frame whose scene pass did not run
    // (no camera, a covering HUD) has no chain, so the HUD is drawn here instead of vanishing.
    if (!hudInPostEffects || !postEffectsDrewHUD)
        hudManager.Render(device->iStereoEye == 0);
    postEffectsDrewHUD = false;
    device->EndScene();
    return true;
}

bool Renderer::RenderView(Object* camera, const Vector4* clipPlane, const Vector4* extraPlane)
{
    // SetupCamera is called even when the attributes are null; either failure ends the view before
    // any list is filled or drawn.
    ObjectCameraAttributes* attributes = CameraOf(camera);
    if (!SetupCamera(camera, clipPlane, extraPlane) || attributes == nullptr)
        return false;
    // A camera that owns a render map is never the main view, even if it is the scene's active
    // camera. Post effects, terrain shadow casters and the interlace stencil are reserved for the
    // main view.
    const bool mainView = attributes->GetRenderMap() == nullptr;
    if (mainView && (stereoscopicMode == kStereoscopicRowInterlaced ||
                     stereoscopicMode == kStereoscopicColumnInterlaced)) {
        if (GFXDeviceContext* context = device->GetCurrentContext()) {
            using C = GFXDeviceContext;
            using S = C::State;
            // Limits drawing to the lines or columns of one eye, using the pattern
            // BuildInterlaceStencil left in the stencil. Eye 2 draws where the lowest stencil bit
            // is 1, the other eye where it is 0. All three operations keep the stored value,
            // otherwise the first eye would destroy the pattern the second one needs.
            context->SetState(&S::bStencilEnabled, 1u, C::kDirtyStencilEnabled);
            context->SetState(&S::iStencilFunc, u32(C::kCompareEqual), C::kDirtyStencilFunc);
            context->SetState(&S::iStencilRef, device->iStereoEye == 2 ? 1u : 0u, C::kDirtyStencilRef);
            context->SetState(&S::iStencilMask, 1u, C::kDirtyStencilMask);
            context->SetState(&S::iStencilFailOp, u32(C::kStencilKeep), C::kDirtyStencilFailOp);
            context->SetState(&S::iStencilDepthFailOp, u32(C::kStencilKeep), C::kDirtyStencilDepthFailOp);
            context->SetState(&S::iStencilPassOp, u32(C::kStencilKeep), C::kDirtyStencilPassOp);
        }
    }
    if (scene != nullptr && scene->GetSectorManager() != nullptr) {
        Frustum volume;
        for (u32 i = 0; i < Frustum::kPlaneCount; ++i)
            volume.planes[i] = cullingPlanes[i];
        // Sectors are marked before CollectVisibleObjects so that the marks belong to this camera
        // and not to the view drawn before it.
        scene->GetSectorManager()->MarkSectorsInVolume(volume);
    }
    if (mainView) {
        CollectTerrainShadowCasters(camera);
        SetupPostEffects(camera);
    }
    CollectVisibleObjects(camera, mainView);
    if (scene != nullptr)
        device->inputs.iAmbientColor = scene->GetEnvironment().ambientColor;
    SetupFog(camera);
    // The order matters from here on. Opaque terrain and meshes fill colour and depth first, and
    // blended things follow because they mix with what is already behind them. Trails and
    // particles come in two lists: the first is drawn before ocean and blended meshes, the second
    // after them, and so on top.
    DrawBackgroundMaps(mainView);
    DrawTerrain(camera, mainView);
    EndTerrainPass(camera, mainView);
    DrawOpaqueMeshes(camera, mainView);
    if (mainView && device->GetCurrentRenderTarget() != nullptr)
        ApplyOpaquePostEffects();
    DrawSkyBox(camera);
    RenderShadows(camera, mainView);
    DrawCurves();
    DrawPolygonTrails(drawLists[kPolygonTrails1]);
    DrawParticleSystems(drawLists[kParticles1], camera, mainView);
    DrawOcean(camera, mainView);
    DrawBlendedMeshes(camera);
    DrawTerrainVegetation(camera);
    DrawPolygonTrails(drawLists[kPolygonTrails2]);
    DrawParticleSystems(drawLists[kParticles2], camera, mainView);
    ApplyPostEffects(mainView);
    // Takes the scene's ambient light away again, so that drawing after this view, such as the
    // HUD, does not inherit it.
    device->inputs.iAmbientColor = 0;
    return true;
}

bool Renderer::RenderStereoscopic(Scene* viewScene, const f32 centreOffset[2], const f32 coefficients[4],
                                  const f32 scale[2], u32 mode, bool clear, f32 separation, f32 convergence)
{
    // Must be set before the Render calls: RenderView reads it to decide on the stencil test.
    stereoscopicMode = mode;
    Object* camera = viewScene != nullptr ? viewScene->GetActiveCamera() : nullptr;
    ObjectCameraAttributes* attributes = CameraOf(camera);
    // Dropping a camera without attributes lets the later tests of camera alone guard the uses of
    // attributes too.
    if (attributes == nullptr)
        camera = nullptr;
    const bool interlaced = mode == kStereoscopicRowInterlaced || mode == kStereoscopicColumnInterlaced;
    GFXRenderTarget* target = device->GetCurrentRenderTarget();
    // Interlaced eyes share the whole target, so it is cleared once here and the stencil pattern
    // is built after that. Both Render calls then get clear as false; a clear between the eyes
    // would wipe the pattern and the first eye's picture.
    if (interlaced && clear) {
        scene = viewScene;
        SetClearColor();
        device->Clear(true, true, true, true, device->inputs.iClearColor, true, true, true, true);
        if (viewScene != nullptr)
            device->BuildInterlaceStencil(mode == kStereoscopicRowInterlaced);
    }
    const GFXRenderTarget::Viewport savedViewport =
        target != nullptr ? target->GetViewport() : GFXRenderTarget::Viewport();
    Vector3 savedPosition;
    f32 savedAspectScale = 1.0f;
    if (camera != nullptr) {
        savedPosition = camera->GetTransform().GetTranslation();
        savedAspectScale = attributes->GetAspectRatioScale();
    }
    // The projection's aspect is the viewport's aspect divided by this scale. On a 1920x1080
    // target a side by side half is 960x1080, or 0.889; divided by 0.5 that gives 1.778, the full
    // picture's aspect. A 1920x540 half gives 3.556 / 2 = 1.778. The modes that keep the aspect
    // stay at 1.
    const f32 aspectChange =
        mode == kStereoscopicSideBySide ? 0.5f : (mode == kStereoscopicTopAndBottom ? 2.0f : 1.0f);
    if (camera != nullptr) {
        attributes->SetAspectRatioScale(savedAspectScale * aspectChange);
        attributes->SetStereoConvergence(convergence);
    }
    hudManager.SetHorizontalScale(aspectChange);

    const bool sideBySide = mode == kStereoscopicSideBySide || mode == kStereoscopicSideBySideKeepAspect;
    const bool topAndBottom = mode == kStereoscopicTopAndBottom || mode == kStereoscopicTopAndBottomKeepAspect;
    // Must be called for the left eye first and then once for the right, because the camera moves
    // accumulate.
    auto setEye = [&](bool left) {
        ObjectCameraAttributes::LensDistortion& lens = attributes->lensDistortion;
        for (u32 i = 0; i < 4; ++i)
            lens.coefficients[i] = coefficients[i];
        const f32 side = left ? 1.0f : -1.0f;
        lens.screenCentre = Vector2(left ? 0.25f : 0.75f, 0.5f);
        // The lens centres shift in mirrored directions horizontally: an offset of 0.1 puts the
        // left one at 0.25 + 0.025 = 0.275 and the right one at 0.75 - 0.025 = 0.725.
        lens.lensCentre = Vector2((left ? 0.25f : 0.75f) + side * 0.25f * centreOffset[0], 0.5f + side * 0.5f * centreOffset[1]);
        lens.scaleIn = Vector2(4.0f, 2.0f);
        // With a caller's scale of 1 this is 0.25 by 0.5, the reciprocal of scaleIn, so the two
        // cancel and only the distortion coefficients change the picture.
        lens.scale = Vector2(0.25f * scale[0], 0.5f * scale[1]);
        attributes->SetStereoEyeOffset((left ? -separation : separation) * 0.5f);
        attributes->SetProjectionCentre(Vector2(side * centreOffset[0], side * centreOffset[1]));
        // The right eye moves by the full separation because the camera still stands at the left
        // eye. With 0.06 the left eye is at -0.03, and adding 0.06 brings the right one to +0.03.
        // Local space makes the move follow the camera's own sideways axis.
        camera->GetTransform().Translate(Vector3(left ? -separation * 0.5f : separation, 0.0f, 0.0f), kLocalSpace);
    };

    // The eye number is set before Render because the stencil reference and the HUD call both
    // depend on it.
    device->SetStereoEye(1);
    if (target != nullptr) {
        if (sideBySide)
            target->SetViewport({0.0f, 0.0f, 0.5f, 1.0f});
        else if (topAndBottom)
            target->SetViewport({0.0f, 0.5f, 1.0f, 0.5f});
    }
    if (camera != nullptr)
        setEye(true);
    const bool left = Render(viewScene, clear && !interlaced);

    if (camera != nullptr)
        setEye(false);
    device->SetStereoEye(2);
    if (target != nullptr) {
        if (sideBySide)
            target->SetViewport({0.5f, 0.0f, 0.5f, 1.0f});
        else if (topAndBottom)
            target->SetViewport({0.0f, 0.0f, 1.0f, 0.5f});
    }
    const bool right = Render(viewScene, clear && !interlaced);

    // Position and aspect scale return to their saved values, while lens distortion, eye offset,
    // projection centre and convergence go back to neutral; values a caller had set there
    // beforehand are not kept.
    if (camera != nullptr) {
        attributes->lensDistortion = ObjectCameraAttributes::LensDistortion();
        attributes->SetStereoEyeOffset(0.0f);
        attributes->SetProjectionCentre(Vector2(0.0f, 0.0f));
        camera->GetTransform().SetTranslation(savedPosition, kParentSpace);
        attributes->SetAspectRatioScale(savedAspectScale);
        attributes->SetStereoConvergence(0.0f);
        // Comes after the position is restored, so that the camera is brought up to date from its
        // centre position and not from the right eye's.
        camera->Update(false);
    }
    hudManager.SetHorizontalScale(1.0f);
    device->SetStereoEye(0);
    if (target != nullptr)
        target->SetViewport(savedViewport);
    // Within each eye the HUD is rendered with false as its argument, so it is cleared here, once
    // both eyes have drawn the same content.
    hudManager.Clear();
    stereoscopicMode = kStereoscopicOff;
    return left && right;
}

// Draws every visible camera that owns a render map into that map, ahead of the main view that may
// show it. The direct path renders into the map's own target object; the copy path renders into
// the current target and copies the result. Maps that cannot be drawn are skipped, and the result
// is true regardless.
bool Renderer::RenderCameraRenderMaps()
{
    if (scene == nullptr || !device->GetCapabilities().bRenderMapDrawing)
        return true;
    GFXRenderTarget* target = device->GetCurrentRenderTarget();
    u32 surfaceWidth = 0, surfaceHeight = 0;
    if (target == nullptr || !GetSurfaceSize(surfaceWidth, surfaceHeight))
        return true;
    const u32 cameras = scene->GetFastAccessCount(0);
    for (u32 i = 0; i < cameras; ++i) {
        Object* camera = scene->GetFastAccessObjectAt(0, i);
        ObjectCameraAttributes* attributes = CameraOf(camera);
        GFXRenderMap* map = attributes != nullptr ? attributes->GetRenderMap() : nullptr;
        if (map == nullptr || !camera->IsVisible() || map->GetTexture() == nullptr)
            continue;
        bool direct = false;
        if (device->GetCapabilities().bFramebufferObjects) {
            // A map refused at its size (past the device's largest texture or the game budget)
            // draws nothing: no copy at the surface's size stands in for it.
            if (!map->CreateRenderTargetObjects())
                continue;
            // Set only when both textures and the target object exist and the device accepted
            // them. Once true, every way out of this iteration must call EndRenderMapDrawing, or
            // later drawing would still go into the map.
            direct = map->GetTexture() != nullptr && map->GetDepthTexture() != nullptr &&
                     map->GetRenderTargetObject() != 0 && device->BeginRenderMapDrawing(map->GetRenderTargetObject());
        }
        // A map that could not get a texture to draw into is left out this frame.
        GFXTexture* texture = direct || map->Resize(surfaceWidth, surfaceHeight) ? map->GetTexture() : nullptr;
        // A zero size must stop here, since the aspect below divides by the map's width and by the
        // viewport's height.
        if (texture == nullptr || texture->GetWidth() == 0 || texture->GetHeight() == 0) {
            if (direct)
                device->EndRenderMapDrawing(0);
            continue;
        }
        const GFXRenderTarget::Viewport savedViewport = target->GetViewport();
        const f32 savedAspectScale = attributes->GetAspectRatioScale();
        const f32 savedEyeOffset = attributes->eyeOffset;
        const f32 mapWidth = f32(texture->GetWidth()), mapHeight = f32(texture->GetHeight());
        // The copy path draws into the corner of the current target that the map's size covers,
        // never more than the whole target.
        GFXRenderTarget::Viewport viewport{0.0f, 0.0f, 1.0f, 1.0f};
        if (!direct) {
            // A 512x256 map on a 1920x1080 surface uses 0.267 by 0.237 of the target; a map 2048
            // wide is held at 1.
            viewport.width = std::fmin(1.0f, mapWidth / f32(surfaceWidth));
            viewport.height = std::fmin(1.0f, mapHeight / f32(surfaceHeight));
        }
        target->SetViewport(viewport);
        // The camera's projection takes the aspect of the viewport it draws into; the scale
        // turns that into the map's own aspect. In the copy path the viewport already has the
        // map's aspect, so dividing by it once more would squeeze a map that is not square.
        const f32 drawnAspect = (viewport.width * f32(surfaceWidth)) / (viewport.height * f32(surfaceHeight));
        // A square map drawn directly from a 1920x1080 surface gets 1.778 * 1 as its factor, which
        // turns the projection's 1.778 into 1. In the copy path a 512x256 map gives 2 * 0.5 = 1,
        // leaving the scale alone.
        attributes->SetAspectRatioScale(savedAspectScale * drawnAspect * (mapHeight / mapWidth));
        // Render may be running for one eye of a stereo frame; a map is drawn without an eye
        // offset, and the saved one returns below.
        attributes->SetStereoEyeOffset(0.0f);
        if (device->BeginScene(true, true, true)) {
            RenderView(camera, nullptr, nullptr);
            // The scene is ended before the map is released or copied. The copy has to happen now,
            // because the next map or the main view draws over the same area of the target.
            device->EndScene();
            if (direct)
                device->EndRenderMapDrawing(0);
            else
                target->CopyToTexture(texture);
        } else if (direct) {
            device->EndRenderMapDrawing(0);
        }
        // Also reached when BeginScene failed, so the camera and the target leave the loop
        // iteration as they entered it.
        target->SetViewport(savedViewport);
        attributes->SetAspectRatioScale(savedAspectScale);
        attributes->SetStereoEyeOffset(savedEyeOffset);
    }
    return true;
}

// RenderView calls this for the main view between the opaque meshes and the sky, so these effects
// work on a picture without sky or blended things.
void Renderer::ApplyOpaquePostEffects()
{
    if (GFXRenderTarget* target = device->GetCurrentRenderTarget())
        target->ApplyOpaquePostEffects();
}

// Called back by the render target while it applies its post effects; self is the renderer
// registered in ApplyPostEffects. The flag tells Render that the HUD is already in the picture.
void Renderer::DrawHUDInPostEffects(void* self)
{
    auto* renderer = static_cast<Renderer*>(self);
    // The argument is true only outside stereo. In stereo the HUD content must last for the second
    // eye, and RenderStereoscopic clears it at the end.
    renderer->hudManager.Render(renderer->device->iStereoEye == 0);
    renderer->postEffectsDrewHUD = true;
}

bool Renderer::ApplyPostEffects(bool mainView)
{
    GFXRenderTarget* target = device->GetCurrentRenderTarget();
    if (!mainView || target == nullptr)
        return true;
    // The callback is registered just for this one call and removed right after it, so the target
    // never keeps a pointer to a renderer that may be gone later.
    if (hudInPostEffects)
        target->SetPostEffectsOverlayCallback(&DrawHUDInPostEffects, this);
    target->ApplyPostEffects();
    if (hudInPostEffects)
        target->SetPostEffectsOverlayCallback(nullptr, nullptr);
    return true;
}

// Overlays ---------------------------------------------------------------------------------------

bool Renderer::DrawOverlay(GFXTexture* texture, const Vector2& uvScale, f32 pictureWidth, f32 pictureHeight,
                           bool clamp)
{
    GFXRenderTarget* target = device->GetCurrentRenderTarget();
    const GFXRenderTarget::Viewport saved = target != nullptr ? target->GetViewport() : GFXRenderTarget::Viewport();
    // An overlay covers the whole target whatever viewport was set; the saved one is restored on
    // both ways out.
    if (target != nullptr)
        target->SetViewport({0.0f, 0.0f, 1.0f, 1.0f});
    if (!device->BeginScene(true, true, true)) {
        if (target != nullptr)
            target->SetViewport(saved);
        return false;
    }
    if (device->Begin2D(0, 1.0f)) {
        device->EnableColorWrite(true);
        device->SetDepthTestAndWrite(false, false);
        // Covers the full target first, so the bars beside or above a picture of another shape
        // have a fixed colour. With a null texture this is all that is drawn.
        device->DrawRectangle({-1.0f, -1.0f}, {1.0f, 1.0f}, true, 0x000000FF, 0, nullptr, true, 0.0f, 0.0f, 0.0f,
                              0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f, true, 4);
        if (texture != nullptr) {
            u32 surfaceWidth = 0, surfaceHeight = 0;
            GetSurfaceSize(surfaceWidth, surfaceHeight);
            const f32 a = pictureHeight > 0.0f ? pictureWidth / pictureHeight : 0.0f;
            const f32 s = surfaceHeight != 0 ? f32(surfaceWidth) / f32(surfaceHeight) : 0.0f;
            const f32 k = device->internal.fPixelAspectRatio;
            f32 halfWidth = 1.0f, halfHeight = 1.0f;
            // Fits the whole picture without cropping. A 16:9 picture on a 4:3 surface has a =
            // 1.778 and s = 1.333, so halfHeight is 0.75 and bars appear above and below; a 4:3
            // picture on 16:9 gets halfWidth 0.75 and bars at the sides, both with a pixel aspect
            // of 1. A picture without height has a = 0 and shrinks to zero width.
            if (a > s)
                halfHeight = (a != 0.0f ? s / a : 0.0f) * k;
            else if (a != s)
                halfWidth = (s != 0.0f ? a / s : 0.0f) / (k != 0.0f ? k : 1.0f);
            device->DrawRectangle({-halfWidth, -halfHeight}, {halfWidth, halfHeight}, true, 0x7F7F7FFF, 0, texture,
                                  clamp, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, uvScale.x, uvScale.y, clamp, 4);
        }
        device->End2D();
    }
    const bool ended = device->EndScene();
    if (target != nullptr)
        target->SetViewport(saved);
    return ended;
}

bool Renderer::DrawMovieOverlay(MOVMovie* movie)
{
    ServiceTrace::Record("Renderer::DrawMovieOverlay");
    GFXTexture* texture = movie != nullptr ? movie->GetTexture() : nullptr;
    Vector2 uvScale(1.0f, 1.0f);
    f32 width = 0.0f, height = 0.0f;
    if (movie != nullptr) {
        width = movie->GetFrameWidth();
        height = movie->GetFrameHeight();
        // The frame may fill only part of its texture: 1280x720 inside 2048x1024 gives 0.625 by
        // 0.703, which keeps the unused border out of view. Without a texture size the scale stays
        // 1 and no division by zero occurs.
        if (movie->GetTextureWidth() != 0 && movie->GetTextureHeight() != 0)
            uvScale = Vector2(width / movie->GetTextureWidth(), height / movie->GetTextureHeight());
    }
    return DrawOverlay(texture, uvScale, width, height, true);
}

bool Renderer::DrawTextureOverlay(GFXTexture* texture)
{
    ServiceTrace::Record("Renderer::DrawTextureOverlay");
    const f32 width = texture != nullptr ? f32(texture->GetWidth()) : 0.0f;
    const f32 height = texture != nullptr ? f32(texture->GetHeight()) : 0.0f;
    // The negative v scale flips the picture vertically compared with a movie frame. It takes the
    // coordinates outside 0 to 1, where clamping would repeat the edge row, so clamping is off.
    return DrawOverlay(texture, Vector2(1.0f, -1.0f), width, height, false);
}

} // namespace Corvane::EngineCore
