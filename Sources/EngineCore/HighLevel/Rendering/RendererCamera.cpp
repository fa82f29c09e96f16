// Camera, fog, background layers and the sky box of a view.
#include "EngineCore/HighLevel/Rendering/Renderer.h"

#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectCameraAttributes.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/HighLevel/Scene/SceneSectorManager.h"
#include "EngineCore/Kernel/ResourceType.h"
#include "EngineCore/LowLevel/Graphics/GFXMaterial.h"
#include "EngineCore/LowLevel/Graphics/GFXMesh.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshSubset.h"
#include "EngineCore/LowLevel/Graphics/GFXPixelMap.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderMap.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderTarget.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"
#include "EngineCore/LowLevel/Graphics/GFXTextureClip.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"
#include "EngineCore/LowLevel/Movie/MOVMovie.h"

#include <cmath>

namespace Corvane::EngineCore {

namespace {

// Prepares the device for one view and paints what lies behind its objects. SetupCamera settles
// the rotation, projection and culling planes, SetupFog copies the scene's environment, and the
// background and sky box methods draw with depth writes off. They all meet in the device's inputs:
// the two drawing methods replace the projection found there and put it back when they finish.
// SetupCamera has to come first, because the sky box draws with whatever view matrix is already
// set.
template <typename T>
void Bind(T*& slot, T* value)
{
    // The new reference is taken before the old one is dropped, so binding the object a slot
    // already holds can't destroy it in between. A null value just empties the slot.
    if (value != nullptr)
        value->AddRef();
    if (slot != nullptr)
        slot->Release();
    slot = value;
}

// The picture a background layer shows at the device time; null for other resource types.
GFXTexture* BackgroundTexture(Resource* map, f32 time)
{
    if (map == nullptr)
        return nullptr;
    // The type tag picks the cast, so each static_cast runs only on a resource that reports that
    // type.
    switch (map->GetType()) {
    case ResourceType::Texture: return static_cast<GFXTexture*>(map);
    case ResourceType::Movie: return static_cast<MOVMovie*>(map)->GetTexture();
    case ResourceType::TextureClip: return static_cast<GFXTextureClip*>(map)->GetFrameAtTime(time);
    case ResourceType::RenderMap: return static_cast<GFXRenderMap*>(map)->GetTexture();
    case ResourceType::PixelMap: return static_cast<GFXPixelMap*>(map)->GetTexture();
    default: return nullptr;
    }
}

} // namespace

bool Renderer::IsDrawingRenderMap() const { return device->IsDrawingRenderMap(); }

bool Renderer::SetupCamera(Object* camera, const Vector4* clipPlane, const Vector4* extraPlane)
{
    auto* attributes =
        camera != nullptr ? static_cast<ObjectCameraAttributes*>(camera->GetAttributes(ObjectType::kCamera)) : nullptr;
    if (attributes == nullptr)
        return false;
    if (scene != nullptr && scene->GetSectorManager() != nullptr)
        scene->GetSectorManager()->UpdateObjectSector(camera);
    u32 surfaceWidth = 0, surfaceHeight = 0;
    GFXRenderTarget* target = device->GetCurrentRenderTarget();
    // Checked before any division or projection update; the null test on the target must precede
    // the viewport read.
    if (!GetSurfaceSize(surfaceWidth, surfaceHeight) || target == nullptr || target->GetViewport().width < 0.001f)
        return false;

    const i16 deviceRotation = device->GetViewportRotation();
    i16 rotation = deviceRotation;
    // In a reflection drawn into a map, a quarter turn changes sign: 90 becomes -90, while 0 and
    // 180 stay. A refraction pass keeps the device's rotation.
    if (reflectionPass) {
        if ((deviceRotation == 90 || deviceRotation == -90) && IsDrawingRenderMap())
            rotation = i16(-deviceRotation);
    } else if (!refractionPass && (attributes->GetRenderMap() != nullptr || IsDrawingRenderMap())) {
        // A picture drawn into a map is used as it is, never turned with the screen.
        rotation = 0;
    }
    const GFXRenderTarget::Viewport& viewport = target->GetViewport();
    const f32 correction = device->internal.fPixelAspectRatio;
    // The viewport is a fraction of the surface, so this is its width in pixels times the pixel
    // correction. The aspect is height over width: a full viewport on 1920 x 1080 with correction
    // 1 gives 0.5625, and half the width gives 1.125.
    const f32 divisor = viewport.width * f32(surfaceWidth) * correction;
    const f32 aspect = divisor != 0.0f ? (viewport.height * f32(surfaceHeight)) / divisor : 0.0f;
    attributes->UpdateProjection(rotation, aspect);

    device->SetViewMatrix(attributes->GetView(), &attributes->GetInverseView());
    if (clipPlane == nullptr) {
        device->inputs.mProjection = attributes->GetProjection();
    } else {
        // The clipping matrix is built from the view-projection that UpdateProjection has just
        // been asked to refresh, and is combined only into the device's copy; the camera's own
        // projection stays as it was.
        Matrix44 oblique;
        oblique.SetObliqueClipping(attributes->GetViewProjection(), *clipPlane, false);
        device->inputs.mProjection = Matrix44::Multiply(oblique, attributes->GetProjection());
    }
    for (u32 i = 0; i < 6; ++i)
        cullingPlanes[i] = attributes->GetFrustum().planes[i];
    // The given planes replace frustum planes 5 and 4, so this must follow the copy loop, which
    // would otherwise overwrite them.
    if (clipPlane != nullptr)
        cullingPlanes[5] = Plane(clipPlane->x, clipPlane->y, clipPlane->z, clipPlane->w);
    if (extraPlane != nullptr)
        cullingPlanes[4] = Plane(extraPlane->x, extraPlane->y, extraPlane->z, extraPlane->w);
    return true;
}

void Renderer::SetupFog(Object*)
{
    // A pass that owns its fog keeps the values already in the inputs and in the members.
    if (passOwnedFog || scene == nullptr)
        return;
    const SceneEnvironment& environment = scene->GetEnvironment();
    GFXDevice::InputDatas& inputs = device->inputs;
    inputs.iFogColor = environment.fogColor;
    inputs.fFogDensity = environment.fogDensity;
    inputs.aFogParams[0] = environment.heightFogLevel;
    inputs.aFogParams[1] = environment.heightFogDensityFactor;
    inputs.aFogParams[2] = environment.distanceFogStart;
    // One switch per low bit: flags of 5 give on, off, on. Higher bits are ignored.
    for (u32 bit = 0; bit < 3; ++bit)
        fogSwitches[bit] = (environment.fogFlags >> bit) & 1;
    heightFogLevel = environment.heightFogLevel;
    heightFogDensityFactor = environment.heightFogDensityFactor;
    distanceFogStart = environment.distanceFogStart;
}

bool Renderer::DrawBackgroundMaps(bool mainView)
{
    if (!mainView)
        return false;
    // Held by value, because the inputs they come from are written again after the 2D block,
    // whether or not Begin2D succeeded.
    const Matrix44 view = device->inputs.mView;
    const Matrix44 inverseView = device->inputs.mView2;
    const Matrix44 projection = device->inputs.mProjection;
    device->EnableColorWrite(true);
    device->SetDepthTestAndWrite(true, false);
    if (scene != nullptr && device->Begin2D(0, 1.0f)) {
        // Slots draw in index order, so a later layer lands over an earlier one; a slot without a
        // picture is skipped.
        for (u32 i = 0; i < Scene::kBackgroundSlotCount; ++i) {
            const Scene::BackgroundSlot& slot = scene->GetBackgroundSlot(i);
            GFXTexture* texture = BackgroundTexture(slot.map, device->fTime);
            if (texture == nullptr)
                continue;
            device->DrawRectangle({-1.0f, -1.0f}, {1.0f, 1.0f}, true, slot.color, slot.spare, texture,
                                  slot.addressingU == 1, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, slot.uvOffset.x,
                                  slot.uvOffset.y, slot.uvScale.x, slot.uvScale.y, slot.addressingV == 1,
                                  slot.filteringMode);
        }
        device->End2D();
    }
    device->SetViewMatrix(view, &inverseView);
    device->inputs.mProjection = projection;
    return true;
}

bool Renderer::DrawSkyBox(Object* camera)
{
    auto* attributes =
        camera != nullptr ? static_cast<ObjectCameraAttributes*>(camera->GetAttributes(ObjectType::kCamera)) : nullptr;
    if (scene == nullptr || attributes == nullptr || boxMesh == nullptr || skyMaterial == nullptr)
        return false;
    // In the box's subset order: front, right, back, left, top, bottom.
    GFXTexture* const faces[6] = {scene->GetSkyBoxFrontFaceMap(), scene->GetSkyBoxRightFaceMap(),
                                  scene->GetSkyBoxBackFaceMap(),  scene->GetSkyBoxLeftFaceMap(),
                                  scene->GetSkyBoxTopFaceMap(),   scene->GetSkyBoxBottomFaceMap()};
    bool any = false;
    for (GFXTexture* face : faces)
        any = any || face != nullptr;
    // With no face set, the method leaves before it has changed any device state.
    if (!any)
        return false;

    GFXDevice::InputDatas& inputs = device->inputs;
    const Matrix44 projection = inputs.mProjection;
    inputs.mProjection = attributes->GetFarProjection();
    // The box follows the camera and reaches its far distance on every side.
    Matrix44 world;
    const f32 farDistance = attributes->GetFarDistance();
    // Scales elements 0-2, 4-6 and 8-10, the three axes, and skips 3 and 7. A far distance within
    // a millionth of 1 needs no scaling.
    if (std::fabs(farDistance - 1.0f) >= 1e-6f)
        for (u32 i = 0; i < 11; ++i)
            if (i % 4 != 3)
                world.m[i] *= farDistance;
    // Only the camera's position is taken, not its rotation, so the sky stays fixed to the world
    // while the camera turns.
    world.SetTranslation(camera->GetTransform().ComputeGlobalTranslation());
    device->SetWorldMatrix(world, nullptr);

    skyMaterial->SetEmissive(scene->GetEnvironment().skyBoxColor);
    device->EnableColorWrite(true);
    device->SetDepthTestAndWrite(true, false);
    // Empties the optional streams and the lightmap, so that nothing bound for an earlier mesh
    // carries over into the sky draws.
    Bind(inputs.pColorBuffer, static_cast<GFXVertexBuffer*>(nullptr));
    Bind(inputs.pTangentBuffer, static_cast<GFXVertexBuffer*>(nullptr));
    Bind(inputs.pLightMapUVBuffer, static_cast<GFXVertexBuffer*>(nullptr));
    Bind(inputs.pLightMapTexture, static_cast<RefCounter*>(nullptr));
    inputs.bFogOn = (skyMaterial->iFlags & GFXMaterial::kFlagFog) != 0 ? 1 : 0;
    const u32 subsets = boxMesh->GetSubsetCount();
    // Bounded by both the six faces and the subsets the mesh really has. A missing face leaves its
    // side undrawn without shifting the others.
    for (u32 i = 0; i < 6 && i < subsets; ++i) {
        if (faces[i] == nullptr)
            continue;
        // One material serves all faces, so its texture must be swapped before each draw.
        skyMaterial->SetEffectMap0Texture(faces[i]);
        Bind(inputs.pMaterial, skyMaterial);
        GFXMeshSubset* subset = boxMesh->GetSubsetAt(i);
        device->iPrimitiveType = subset->GetPrimitiveType();
        device->SetVertexBuffer(subset->GetVertexBuffer());
        device->SetIndexBuffer(subset->GetIndexBuffer());
        device->DrawLitGeometry(false, false, 0, 1.0f, 0.0f, 1.0f);
    }
    // Detaches the last face's texture from the shared material.
    skyMaterial->SetEffectMap0Texture(nullptr);
    inputs.mProjection = projection;
    return true;
}

bool Renderer::RenderShadows(Object* camera, bool mainView)
{
    // Having nothing to do counts as success; the shadow manager's outcome isn't reported either.
    if (!mainView || scene == nullptr)
        return true;
    // Set ahead of Render so that it applies to this view's shadows; only mode 1 turns it on.
    shadowManager.SetLightFacingAttenuation(scene->GetDynamicShadowsMode() == 1);
    shadowManager.Render(camera);
    return true;
}

} // namespace Corvane::EngineCore
