// The post-effect settings of a view, taken from the scene and the camera: an effect whose
// settings are neutral is switched off so that the chain can skip it.
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectCameraAttributes.h"
#include "EngineCore/HighLevel/Rendering/Renderer.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/HighLevel/Scene/SceneEnvironment.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXMesh.h"
#include "EngineCore/LowLevel/Graphics/GFXPixelMap.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderTarget.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"

#include <algorithm>
#include <cmath>

namespace Corvane::EngineCore {

namespace {

// Strengths at or below this count as off.
constexpr f32 kOn = 0.001f;

} // namespace

// Returns false without a current render target, otherwise the outcome of UpdatePostEffects.
// Parameters are written only for effects that are on, so those of a disabled effect may keep
// values from an earlier view.
bool Renderer::SetupPostEffects(Object* cameraObject)
{
    GFXRenderTarget* target = device != nullptr ? device->GetCurrentRenderTarget() : nullptr;
    if (target == nullptr)
        return false;
    auto* cam = cameraObject != nullptr
                    ? static_cast<ObjectCameraAttributes*>(cameraObject->GetAttributes(ObjectType::kCamera))
                    : nullptr;
    if (scene == nullptr || cam == nullptr) {
        // Everything is switched off explicitly, so that no effect or distortion mesh set for an
        // earlier view carries over to this one.
        for (u32 effect = 0; effect < kPostEffectCount; ++effect)
            target->EnablePostEffect(effect, false);
        target->SetDistortionMesh(nullptr);
        return target->UpdatePostEffects();
    }
    const SceneEnvironment& e = scene->GetEnvironment();
    const f32 n = cam->GetNearDistance(), f = cam->GetFarDistance();
    const auto set = [target](u32 index, f32 value) { target->SetPostEffectParameter(index, value); };
    // Hands the condition back, so that one expression switches the effect either way and guards
    // the writing of its parameters.
    const auto enable = [target](u32 effect, bool on) {
        target->EnablePostEffect(effect, on);
        return on;
    };

    // The first of the four values decides whether the effect runs; all four then go to
    // consecutive parameters, here 6 to 9. Saturation and monochrome below work the same way.
    if (enable(kPostEffectColorLevels, e.colorLevels[0] > kOn))
        for (u32 i = 0; i < 4; ++i)
            set(6 + i, e.colorLevels[i]);
    if (enable(kPostEffectColorSaturation, e.colorSaturation[0] > kOn))
        for (u32 i = 0; i < 4; ++i)
            set(10 + i, e.colorSaturation[i]);

    const f32 focusMin = cam->depthBlurFocusRangeMin, focusMax = cam->depthBlurFocusRangeMax;
    const f32 range = f - n;
    // Blur is off when the focus range spans the whole view depth, as nothing would lie outside
    // it, and when near and far coincide, which would divide by zero below. Focus distances become
    // fractions of the depth: near 1, far 101 and a focus from 11 to 51 give 0.1 and 0.5.
    if (enable(kPostEffectDepthBlur,
               cam->depthBlurFactor > kOn && (focusMin > n + kOn || focusMax < f - kOn) && std::fabs(range) > 1e-6f)) {
        set(19, cam->depthBlurFactor);
        set(20, (std::max(focusMin, n + kOn) - n) / range);
        set(21, (std::max(focusMax, n + kOn) - n) / range);
        set(22, n);
        set(23, f);
    }
    // The product is tested, so a zero in either value switches the effect off.
    if (enable(kPostEffectDistortion, cam->distortionAmplitude * cam->distortionFactor > kOn)) {
        set(35, cam->distortionFactor);
        set(36, cam->distortionAmplitude);
        set(37, cam->distortionFrequency);
        set(38, cam->distortionTiling);
    }
    // The distortion map is a texture, or a pixel map that has one: a pixel map never given a
    // size holds a texture object with nothing on the device, which would sample as black.
    GFXTexture* distortionTexture = nullptr;
    if (cam->GetDistortionMap() != nullptr) {
        // The kind decides which type the map pointer is cast to, so it must match the object
        // stored. For other kinds the texture stays null and the effect off.
        if (cam->GetDistortionMapKind() == MapKind::kTexture) {
            distortionTexture = static_cast<GFXTexture*>(cam->GetDistortionMap());
        } else if (cam->GetDistortionMapKind() == MapKind::kPixelMap) {
            distortionTexture = static_cast<GFXPixelMap*>(cam->GetDistortionMap())->GetTexture();
            if (distortionTexture != nullptr && distortionTexture->GetDeviceHandle() == 0)
                distortionTexture = nullptr;
        }
    }
    if (enable(kPostEffectDistortionMap,
               cam->distortionMapFactor * cam->distortionMapAmplitude > kOn && distortionTexture != nullptr)) {
        set(55, cam->distortionMapFactor);
        set(56, cam->distortionMapAmplitude);
        set(57, cam->distortionMapUVOffset.x);
        set(58, cam->distortionMapUVOffset.y);
        set(59, cam->distortionMapUVScale.x);
        set(60, cam->distortionMapUVScale.y);
        set(61, f32(cam->distortionMapAddressingU));
        set(62, f32(cam->distortionMapAddressingV));
        target->SetDistortionMapTexture(distortionTexture);
    }
    GFXMesh* mesh = cam->GetDistortionMesh();
    if (enable(kPostEffectDistortionMesh, mesh != nullptr && cam->distortionMeshEnabled != 0)) {
        set(63, cam->distortionMeshClear != 0 ? 1.0f : 0.0f);
        // Divides each component by 255, so 51 becomes 0.2.
        for (u32 i = 0; i < 3; ++i)
            set(64 + i, f32(cam->distortionMeshClearColor[i]) / 255.0f);
        target->SetDistortionMesh(mesh);
    } else {
        // Clears the mesh as well as the switch, so the target is not left with the pointer of a
        // mesh that is no longer in use.
        target->SetDistortionMesh(nullptr);
    }
    if (enable(kPostEffectVelocityBlur, cam->velocityBlurFactor > kOn)) {
        set(52, cam->velocityBlurFactor);
        target->SetCurrentViewProjection(cam->GetViewProjection());
    }
    if (enable(kPostEffectMotionBlur, cam->motionBlurFactor > kOn))
        set(14, cam->motionBlurFactor);
    if (enable(kPostEffectChromaticAberration,
               cam->chromaticAberrationFactor * cam->chromaticAberrationAmplitude > kOn)) {
        set(83, cam->chromaticAberrationFactor);
        set(84, cam->chromaticAberrationAmplitude);
    }
    // A threshold of 0.999 or more switches bloom off even at a high intensity.
    if (enable(kPostEffectBloom, e.bloomIntensity > kOn && e.bloomThreshold < 0.999f)) {
        set(0, e.bloomIntensity);
        set(1, e.bloomThreshold);
        set(2, 1.0f);
        set(4, e.bloomColoring);
        set(5, e.bloomMotionBlurFactor);
        set(3, 0.0f);
    }
    if (enable(kPostEffectMonochrome, e.monochromeFilter[0] > kOn))
        for (u32 i = 0; i < 4; ++i)
            set(15 + i, e.monochromeFilter[i]);
    // Contrast is signed with 0 as its neutral value, so -0.3 enables the effect just as 0.3 does.
    if (enable(kPostEffectContrast, std::fabs(e.colorContrast) > kOn))
        set(49, e.colorContrast);
    // Neutral gamma is 1, not 0: 1.0005 counts as neutral and 2.2 does not. Zero and negative
    // values also switch the correction off.
    if (enable(kPostEffectGamma, e.gammaCorrection > kOn && std::fabs(e.gammaCorrection - 1.0f) > kOn))
        set(67, e.gammaCorrection);

    // A cross-fade stays on while the previous texture fades out, even without a new one. A
    // fade time of 0 is an instant change, a fade already over: taken as one just begun, a new
    // texture would never show and a cleared one would stay for good.
    const f32 fade = std::fabs(e.colorGradingFadeTime) < 1e-6f ? 1.0f : e.colorGradingFadeElapsed / e.colorGradingFadeTime;
    GFXTexture* grading = scene->GetColorGradingTexture();
    GFXTexture* previous = scene->GetPreviousColorGradingTexture();
    // With 0.5 elapsed of a fade time of 2, fade is 0.25 and a previous texture alone keeps the
    // effect on; once fade reaches 1 it goes off. Whenever the effect is on, at most one of the
    // two textures is null.
    if (enable(kPostEffectColorGrading,
               e.colorGradingIntensity > kOn && (grading != nullptr || (previous != nullptr && fade < 0.999999f)))) {
        set(68, e.colorGradingIntensity);
        set(69, fade);
        set(70, f32(e.colorGradingFilteringMode));
        target->SetColorGradingTextures(grading, previous);
    }
    // Both values must exceed the limit on their own, unlike the products tested for distortion: a
    // large intensity cannot make up for a zero distance.
    if (enable(kPostEffectAmbientOcclusion, e.ambientOcclusionIntensity > kOn && e.ambientOcclusionDistance > kOn)) {
        set(24, e.ambientOcclusionIntensity);
        set(26, e.ambientOcclusionSampleCount);
        set(25, e.ambientOcclusionDistance);
        set(28, e.ambientOcclusionDistanceLimits[0]);
        set(29, e.ambientOcclusionDistanceLimits[1]);
        set(27, e.ambientOcclusionDepthBias);
        for (u32 i = 0; i < 3; ++i)
            set(30 + i, e.ambientOcclusionColor[i]);
        set(33, n);
        set(34, f);
        target->SetAmbientOcclusionCamera(cam->GetProjection());
    }
    // No scene or camera setting enables this effect here; it is switched off in case the target
    // still has it on.
    target->EnablePostEffect(kPostEffectDepthOutline, false);
    // The stereoscopic lens block, written by the renderer for each eye.
    const ObjectCameraAttributes::LensDistortion& lens = cam->lensDistortion;
    const f32* k = lens.coefficients;
    // Coefficients are compared with exactly zero instead of kOn, so negative and very small ones
    // still count. Only a block with all four at zero is neutral.
    if (enable(kPostEffectLensDistortion, k[0] != 0.0f || k[1] != 0.0f || k[2] != 0.0f || k[3] != 0.0f)) {
        for (u32 i = 0; i < 4; ++i)
            set(71 + i, k[i]);
        set(77, lens.screenCentre.x);
        set(78, lens.screenCentre.y);
        set(75, lens.lensCentre.x);
        set(76, lens.lensCentre.y);
        set(79, lens.scaleIn.x);
        set(80, lens.scaleIn.y);
        set(81, lens.scale.x);
        set(82, lens.scale.y);
    }
    // Comes last, after every switch, parameter and texture of the view has been set.
    return target->UpdatePostEffects();
}

} // namespace Corvane::EngineCore
