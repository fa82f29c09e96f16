// RendererReflectionUpdater: one reflection and one refraction pass per visible reflector, each a
// full scene view drawn into the reflector's render map before the frame's main view.
#include "EngineCore/HighLevel/Rendering/RendererReflectionUpdater.h"

#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectCameraAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectReflectorAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectFactory.h"
#include "EngineCore/HighLevel/Rendering/Renderer.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/LowLevel/Core/Maths/Quaternion.h"
#include "EngineCore/LowLevel/Core/Maths/Space.h"
#include "EngineCore/LowLevel/Core/Maths/Vector4.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderMap.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderTarget.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"

#include <algorithm>
#include <cmath>

namespace Corvane::EngineCore {

namespace {

constexpr u32 kReflectorList = 8;

Vector3 Normalised(const Vector3& v)
{
    const f32 length = v.GetLength();
    return length > 0.0f ? v * (1.0f / length) : v;
}

Vector3 Reflect(const Vector3& v, const Vector3& n) { return v - n * (2.0f * n.Dot(v)); }

// Faded out as the gathering sees it: only an object (or ancestor) that fades with distance
// and has faded to nothing. Objects without distance fading keep a fade value of 0.
bool FadedOut(const Object* object)
{
    for (; object != nullptr; object = object->GetParent())
        if (object->HasFlags(Object::kFlagDistanceClipping) && object->GetFadeValue() < 1e-6f)
            return true;
    return false;
}

} // namespace

RendererReflectionUpdater::RendererReflectionUpdater() = default;

RendererReflectionUpdater::~RendererReflectionUpdater()
{
    if (camera != nullptr)
        camera->Release();
}

RendererReflectionUpdater::Placement RendererReflectionUpdater::Mirror(const Plane& plane, const Placement& c)
{
    const Vector3 n = plane.GetNormal();
    Placement m;
    m.position = c.position - n * (2.0f * (n.Dot(c.position) + plane.d));
    m.x = Normalised(Reflect(c.x, n));
    m.y = Normalised(Reflect(c.y, n)) * -1.0f;
    m.z = Normalised(Reflect(c.z, n));
    return m;
}

bool RendererReflectionUpdater::InFront(const Plane& plane, const Vector3& position)
{
    return plane.GetNormal().Dot(position) + plane.d > 1e-6f;
}

bool RendererReflectionUpdater::Update()
{
    // The pass camera is made on first use: the renderer is still being built when the
    // updater is, and a new object may ask the kernel for it.
    if (camera == nullptr)
        if (ObjectFactory* factory = ObjectFactory::GetInstance())
            camera = factory->CreateObject(ObjectType::kCamera, 0);
    if (renderer == nullptr || camera == nullptr)
        return true;
    Scene* scene = renderer->GetScene();
    GFXDevice* device = renderer->GetDevice();
    if (scene == nullptr || device == nullptr || !device->GetCapabilities().bRenderMapDrawing)
        return true;
    Object* viewer = scene->GetActiveCamera();
    auto* viewerCamera =
        viewer != nullptr ? static_cast<ObjectCameraAttributes*>(viewer->GetAttributes(ObjectType::kCamera)) : nullptr;
    if (viewerCamera == nullptr)
        return true;
    // The viewer's frustum is otherwise brought up to date only when the view itself is set up,
    // after this update: reflectors would be culled with the frustum of the frame before, and
    // on the first frame with none at all.
    UpdateViewerProjection(*viewerCamera, *device);
    Plane* culling = renderer->GetCullingPlanes();
    const Frustum& frustum = viewerCamera->GetFrustum();
    std::copy(std::begin(frustum.planes), std::end(frustum.planes), culling);

    reflectors.RemoveAll(false, true);
    // The ocean's reflector comes first, whether or not it lies in the visible part of the scene.
    if (scene->HasOcean()) {
        Object* ocean = scene->GetOcean().object;
        if (ocean != nullptr && ocean->GetAttributes(ObjectType::kReflector) != nullptr)
            reflectors.Add(ocean);
    }
    for (u32 i = 0; i < scene->GetFastAccessCount(kReflectorList); ++i) {
        Object* o = scene->GetFastAccessObjectAt(kReflectorList, i);
        const bool listed = std::find(reflectors.begin(), reflectors.end(), o) != reflectors.end();
        if (o != nullptr && !listed && o->IsVisible() && !FadedOut(o) && renderer->IsObjectVisible(o) &&
            !renderer->GetOcclusionManager().IsObjectOccluded(viewerCamera->GetOcclusionData(), o))
            reflectors.Add(o);
    }
    const Vector3 eye = viewer->GetTransform().GetGlobalTranslation();
    for (Object* o : reflectors) {
        auto* reflector = static_cast<ObjectReflectorAttributes*>(o->GetAttributes(ObjectType::kReflector));
        if (reflector == nullptr)
            continue;
        const Plane plane = reflector->ComputePlane();
        // A camera on the plane or behind it draws neither pass; the maps keep what they hold.
        if (!InFront(plane, eye))
            continue;
        DrawPass(viewer, *reflector, plane, true);
        DrawPass(viewer, *reflector, plane, false);
        std::copy(std::begin(frustum.planes), std::end(frustum.planes), culling);
    }
    return true;
}

void RendererReflectionUpdater::UpdateViewerProjection(ObjectCameraAttributes& viewer, GFXDevice& device)
{
    // The screen rotation and aspect that the view's own camera set-up will give the viewer, so
    // that the set-up finds the projection already built and rebuilds nothing.
    GFXRenderTarget* target = device.GetCurrentRenderTarget();
    if (target == nullptr)
        return;
    const i16 rotation =
        viewer.GetRenderMap() != nullptr || device.IsDrawingRenderMap() ? i16(0) : device.GetViewportRotation();
    const GFXRenderTarget::Viewport& viewport = target->GetViewport();
    const f32 divisor = viewport.width * f32(target->GetSurfaceWidth()) * device.GetInternals().fPixelAspectRatio;
    const f32 aspect = divisor != 0.0f ? (viewport.height * f32(target->GetSurfaceHeight())) / divisor : 0.0f;
    viewer.UpdateProjection(rotation, aspect);
}

bool RendererReflectionUpdater::DrawPass(Object* viewer, ObjectReflectorAttributes& reflector, const Plane& plane,
                                         bool reflection)
{
    GFXRenderMap* map = reflection ? reflector.GetReflectionRenderMap() : reflector.GetRefractionRenderMap();
    GFXTexture* texture = map != nullptr ? map->GetTexture() : nullptr;
    GFXDevice* device = renderer->GetDevice();
    GFXRenderTarget* target = device->GetCurrentRenderTarget();
    if (texture == nullptr || target == nullptr)
        return false;
    auto* viewerCamera = static_cast<ObjectCameraAttributes*>(viewer->GetAttributes(ObjectType::kCamera));
    auto* passCamera = static_cast<ObjectCameraAttributes*>(camera->GetAttributes(ObjectType::kCamera));
    if (passCamera == nullptr)
        return false;

    // Direct path: the map's own render-to-texture object. Copy path: the lower left of the
    // target, copied into the map's texture afterwards.
    const GFXRenderTarget::Viewport saved = target->GetViewport();
    const f32 surfaceWidth = std::max(1.0f, f32(target->GetSurfaceWidth()));
    const f32 surfaceHeight = std::max(1.0f, f32(target->GetSurfaceHeight()));
    bool direct = false;
    if (device->GetCapabilities().bFramebufferObjects) {
        // A map refused at its size (past the device's largest texture or the game budget)
        // draws nothing: no copy at the surface's size stands in for it.
        if (!map->CreateRenderTargetObjects())
            return false;
        texture = map->GetTexture();
        direct = texture != nullptr && map->GetDepthTexture() != nullptr && map->GetRenderTargetObject() != 0 &&
                 device->BeginRenderMapDrawing(map->GetRenderTargetObject());
    }
    if (!direct) {
        map->Resize(u32(surfaceWidth), u32(surfaceHeight));
        texture = map->GetTexture();
        if (texture == nullptr)
            return false;
    }
    const f32 vw = saved.width, vh = saved.height;
    f32 aspect;
    if (direct) {
        target->SetViewport({0.0f, 0.0f, 1.0f, 1.0f});
        aspect = std::fabs(vw) < 1e-6f ? 0.0f : vh / vw;
    } else {
        target->SetViewport({0.0f, 0.0f, std::min(1.0f, f32(texture->GetWidth()) / surfaceWidth),
                             std::min(1.0f, f32(texture->GetHeight()) / surfaceHeight)});
        aspect = vw > 0.0f ? (vh * surfaceHeight) / (vw * surfaceWidth) : 1.0f;
    }

    const Transform& t = viewer->GetTransform();
    Placement place{t.GetGlobalTranslation(), t.ComputeGlobalXAxis(), t.ComputeGlobalYAxis(), t.ComputeGlobalZAxis()};
    Quaternion rotation = t.GetGlobalRotation();
    if (reflection) {
        place = Mirror(plane, place);
        rotation.SetFromAxes(place.x, place.y, place.z);
    }
    camera->GetTransform().SetTranslation(place.position, kGlobalSpace);
    camera->GetTransform().SetRotation(rotation, kGlobalSpace);
    camera->Update(true);
    passCamera->SetFieldOfView(viewerCamera->GetFieldOfView());
    passCamera->SetAspectRatioScale(viewerCamera->GetAspectRatioScale() * aspect);
    passCamera->SetFarDistance(reflection ? reflector.reflectionFarDistance : reflector.refractionFarDistance);
    passCamera->SetStereoEyeOffset(viewerCamera->eyeOffset);
    passCamera->SetStereoConvergence(viewerCamera->eyeFocusDistance);
    passCamera->SetProjectionCentre(viewerCamera->projectionShift);

    GFXDevice::InputDatas& in = device->GetInputs();
    in.iClearColor = reflection ? reflector.reflectionClearColor : reflector.refractionClearColor;
    bool drawn = false;
    if (device->BeginScene(true, true, true)) {
        const bool heightFog = (reflector.flags & (reflection ? 0x1u : 0x2u)) != 0;
        const f32 level = reflection ? reflector.reflectionPassValue : reflector.refractionPassValue;
        in.iFogColor = reflection ? reflector.reflectionFogColor : reflector.refractionFogColor;
        in.fFogDensity = reflection ? reflector.reflectionFogDensity : reflector.refractionFogDensity;
        in.fFogNear = passCamera->GetNearDistance();
        in.fFogFar = passCamera->GetFarDistance();
        in.aFogParams[0] = level;
        in.aFogParams[1] = 1.0f;
        in.aFogParams[2] = 0.0f;
        renderer->SetFogSwitch(1, heightFog);
        renderer->SetFogSwitch(0, !heightFog);
        renderer->SetFogSwitch(2, false);
        renderer->SetHeightFogLevel(level);
        renderer->SetHeightFogDensityFactor(1.0f);
        renderer->SetDistanceFogStart(0.0f);
        if (reflection)
            renderer->SetReflectionPass(true);
        else
            renderer->SetRefractionPass(true);
        renderer->SetPassOwnedFog(true);
        passCamera->SetRenderMap(map);
        const Vector3 n = plane.GetNormal();
        if (reflection) {
            const Vector4 clip{n.x, n.y, n.z, plane.d};
            const f32 slab = reflector.reflectionClipOffset;
            const Vector4 extra{-n.x, -n.y, -n.z, -(plane.d - slab)};
            drawn = renderer->RenderView(camera, &clip, &extra);
        } else {
            const Vector4 clip{-n.x, -n.y, -n.z, -plane.d};
            drawn = renderer->RenderView(camera, &clip, nullptr);
        }
        passCamera->SetRenderMap(nullptr);
        renderer->SetReflectionPass(false);
        renderer->SetRefractionPass(false);
        renderer->SetPassOwnedFog(false);
        device->EndScene();
        if (!direct)
            target->CopyToTexture(texture);
    }
    if (direct)
        device->EndRenderMapDrawing(0);
    target->SetViewport(saved);
    return drawn;
}

} // namespace Corvane::EngineCore
