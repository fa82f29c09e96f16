// The curve, polygon-trail and particle passes: each walks one sorted list and hands every
// record to the device's own draw call between its begin and end.
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectCameraAttributes.h"
#include "EngineCore/HighLevel/Rendering/Renderer.h"
#include "EngineCore/LowLevel/Core/Maths/Transform.h"
#include "EngineCore/LowLevel/Graphics/GFXCurve.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXMaterial.h"
#include "EngineCore/LowLevel/Graphics/GFXParticleSystem.h"
#include "EngineCore/LowLevel/Graphics/GFXParticleSystemInstance.h"
#include "EngineCore/LowLevel/Graphics/GFXPolygonTrailInstance.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderTarget.h"

#include <cmath>

namespace Corvane::EngineCore {

namespace {

// Colour writes on, depth tested but not written, no fog, material, lights or projectors: what
// the particle and trail passes start from.
void PrepareEffectPass(GFXDevice& device)
{
    device.EnableColorWrite(true);
    // Depth testing keeps geometry already drawn in front of an effect, while writing stays off so
    // that one translucent surface does not hide another drawn after it.
    device.SetDepthTestAndWrite(true, false);
    GFXDevice::InputDatas& inputs = device.GetInputs();
    inputs.bFogOn = 0;
    // The input slot owns a reference to its material, so it is released before the pointer is
    // cleared; clearing alone would leak that reference. Because inputs is a reference into the
    // device, these changes outlast the function.
    if (inputs.pMaterial != nullptr)
        inputs.pMaterial->Release();
    inputs.pMaterial = nullptr;
    for (Array<GFXDevice::GFXLight*>& lights : inputs.aLights)
        lights.RemoveAll(false, true);
    inputs.aProjectors.RemoveAll(false, true);
}

} // namespace

u32 Renderer::CurveSubdivisions(f32 screenSize)
{
    // Nearest integer, exact halves rounded down.
    const f32 x = screenSize * 32.0f;
    const f32 whole = std::floor(x);
    const f32 rounded = x - whole > 0.5f ? whole + 1.0f : whole;
    // Converting a negative float to an unsigned integer is undefined, so negative sizes end at 0;
    // NaN fails the comparison and ends there too.
    return rounded > 0.0f ? static_cast<u32>(rounded) : 0;
}

bool Renderer::DrawCurves()
{
    RenderInfoList& list = drawLists[kCurves];
    // A refused begin leaves without calling EndCurves, so begin and end stay paired. An empty
    // list never reaches the device.
    if (list.IsEmpty() || !device->BeginCurves())
        return true;
    for (const RenderInfo& info : list) {
        const Transform& transform = info.object->GetTransform();
        // Each curve is placed by its own object, so the matrix and its inverse are set again
        // before every draw.
        device->SetWorldMatrix(transform.GetGlobalMatrix(), &transform.GetInverseGlobalMatrix());
        device->DrawCurve(static_cast<GFXCurve*>(info.renderable), CurveSubdivisions(info.screenSize), info.opacity);
    }
    device->EndCurves();
    return true;
}

bool Renderer::DrawPolygonTrails(RenderInfoList& list)
{
    if (list.IsEmpty())
        return true;
    // The pass state is set before the begin call, so it stays changed even when
    // BeginPolygonTrails refuses.
    PrepareEffectPass(*device);
    if (!device->BeginPolygonTrails())
        return true;
    // Trail points are kept in world space.
    const Matrix44 identity;
    device->SetWorldMatrix(identity, &identity);
    for (const RenderInfo& info : list) {
        auto* trail = static_cast<GFXPolygonTrailInstance*>(info.renderable);
        trail->StampTime();
        // The record carries the fade of the object's chain and the trail its own opacity; the two
        // multiply, so 0.5 and 0.4 draw at 0.2.
        device->DrawPolygonTrail(trail, info.opacity * trail->GetOpacity());
    }
    device->EndPolygonTrails();
    return true;
}

bool Renderer::DrawParticleSystems(RenderInfoList& list, Object* camera, bool mainView)
{
    if (!GFXParticleSystem::ParticlesEnabled || list.IsEmpty())
        return true;
    PrepareEffectPass(*device);
    // Soft particles read the depth drawn so far; a view into a render map has none to give.
    GFXTexture* depth = nullptr;
    GFXRenderTarget* target = device->GetCurrentRenderTarget();
    // The depth texture stays null for secondary views, when soft particles are off, or without a
    // render target, and BeginParticles is then given no depth.
    if (mainView && useSoftParticles && target != nullptr)
        depth = target->GetDepthCopyTexture(true);
    const auto* lens =
        camera != nullptr ? static_cast<const ObjectCameraAttributes*>(camera->GetAttributes(ObjectType::kCamera))
                          : nullptr;
    // Without a camera, or when its object has no camera attributes, the pass falls back to a
    // range of 0.1 to 1000.
    const f32 nearDistance = lens != nullptr ? lens->GetNearDistance() : 0.1f;
    const f32 farDistance = lens != nullptr ? lens->GetFarDistance() : 1000.0f;
    if (!device->BeginParticles(depth, false, nearDistance, farDistance))
        return true;
    const Matrix44 identity;
    for (const RenderInfo& info : list) {
        auto* instance = static_cast<GFXParticleSystemInstance*>(info.renderable);
        instance->StampTime();
        const GFXParticleSystem* system = instance->GetParticleSystem();
        // The gathering also lists instances that have no particle system, so they are stamped but
        // dropped here before the settings are read.
        if (system == nullptr)
            continue;
        const GFXParticleSystem::Settings& s = system->settings;
        // The matrix is set in both branches because records of both sorts share one list: a
        // world-space system drawn after a local-space one would otherwise inherit that object's
        // matrix.
        if (s.Has(GFXParticleSystem::LocalSpace)) {
            const Transform& transform = info.object->GetTransform();
            device->SetWorldMatrix(transform.GetGlobalMatrix(), &transform.GetInverseGlobalMatrix());
        } else {
            device->SetWorldMatrix(identity, &identity);
        }
        const bool axisAligned = s.Has(GFXParticleSystem::AxisAligned);
        // The global switch overrides everything. With it on, a system rotates if it has a random
        // initial rotation or a rotation speed above zero.
        const bool rotation =
            GFXParticleSystem::RotationEnabled && (s.Has(GFXParticleSystem::RandomInitialRotation) || s.iRotationSpeed > 0);
        device->DrawParticleSystem(instance->GetParticles(), instance->GetLiveParticleCount(), system->GetTexture(),
                                   s.Has(GFXParticleSystem::DepthTest), s.Has(GFXParticleSystem::AdditiveBlend),
                                   s.Has(GFXParticleSystem::LocalSpace), axisAligned,
                                   info.opacity * instance->GetOpacity(), s.fMaxStretch, s.fDepthFadeDistance,
                                   s.fTextureAnimationSpeed, s.fAspectRatio, axisAligned ? &s.vAlignAxis : nullptr,
                                   rotation, s.Has(GFXParticleSystem::VelocityAligned),
                                   s.Has(GFXParticleSystem::VelocityStretched), s.iTileColumns, s.iTileRows,
                                   s.Has(GFXParticleSystem::TileAnimationOverLife));
    }
    device->EndParticles();
    return true;
}

} // namespace Corvane::EngineCore
