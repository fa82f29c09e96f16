// A view's post-effect settings: the scene's and the camera's values switch the render target's
// effects and fill their parameters when the renderer draws the scene (OpenGL ES 2.0, Mesa).
#include "EffectsTestSupport.h"

#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectCameraAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectFactory.h"
#include "EngineCore/HighLevel/Rendering/Renderer.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/HighLevel/Scene/SceneEnvironment.h"
#include "EngineCore/LowLevel/Core/Memory.h"
#include "EngineCore/LowLevel/Graphics/GFXPixelMap.h"

#include <functional>
#include <utility>

using namespace EffectsTestSupport;

namespace {

// Drives one camera scene through the renderer and compares which effects the render target ends
// up with, and with which numbers, against what the scene and camera were set to. Each check goes
// through Draw, which resets most settings, fills every target parameter with kUntouched, applies
// the caller's change and renders once. A parameter still at -7 afterwards was therefore not
// written by that frame, which tells an effect that was skipped from one that was merely
// unsupported. The first test walks a table of such changes; the other two cover effects that also
// depend on a texture.
constexpr f32 kUntouched = -7.0f;

class PostEffectSettings : public MesaCameraScene {
protected:
    void SetUp() override
    {
        MesaCameraScene::SetUp();
        // A fatal assertion in the base SetUp returns only from that function, so without this
        // test the next line would use a camera that may not exist.
        if (HasFatalFailure())
            return;
        cam = static_cast<ObjectCameraAttributes*>(camera->GetAttributes(ObjectType::kCamera));
        ASSERT_NE(cam, nullptr);
    }
    void TearDown() override
    {
        if (scene != nullptr) {
            scene->SetColorGradingTexture(nullptr);
            scene->SetColorGradingTexture(nullptr);
            cam->SetDistortionMapTexture(nullptr);
        }
        MesaCameraScene::TearDown();
    }

    // Neutral settings, every parameter marked, one frame drawn with the change applied.
    void Draw(const std::function<void(SceneEnvironment&, ObjectCameraAttributes&)>& change)
    {
        scene->GetEnvironment() = SceneEnvironment();
        scene->SetColorGradingTexture(nullptr);
        scene->SetColorGradingTexture(nullptr);
        // Only the factors go back to zero. Amplitudes, focus ranges, UV offsets and addressing
        // modes keep what an earlier change left, so a change has to set each one its expectations
        // rely on.
        cam->motionBlurFactor = cam->velocityBlurFactor = cam->depthBlurFactor = 0.0f;
        cam->distortionFactor = cam->distortionMapFactor = cam->chromaticAberrationFactor = 0.0f;
        cam->lensDistortion = ObjectCameraAttributes::LensDistortion();
        cam->SetDistortionMapTexture(nullptr);
        // The marks go in before the render, because the render is what overwrites them. Expected
        // values must never be -7 themselves, or a written parameter would look untouched.
        for (u32 i = 0; i < GFXRenderTarget::kPostEffectParameterCount; ++i)
            target->SetPostEffectParameter(i, kUntouched);
        // Runs after the resets, so the change may also set things on the scene that Draw has just
        // cleared, as the grading test does.
        change(scene->GetEnvironment(), *cam);
        // The settings reach the target only through this render. If it fails, the assertion
        // leaves Draw but not the calling test, whose expectations still run against the marked
        // parameters.
        ASSERT_TRUE(renderer->Render(scene, true));
    }

    // Borrowed from the camera object in SetUp; the fixture does not release it.
    ObjectCameraAttributes* cam = nullptr;
};

using Change = std::function<void(SceneEnvironment&, ObjectCameraAttributes&)>;
using Parameters = std::vector<std::pair<u32, f32>>;

// One case of the switch table. Parameters are compared by value whatever the state of the switch,
// so a row that is off can also list written values, as the supported-range depth blur and ambient
// occlusion rows do.
struct Row {
    const char* name;
    Change change;
    u32 effect;
    bool on;
    // Parameters written; for a row that is off, parameters that must stay untouched.
    Parameters parameters;
};

TEST_F(PostEffectSettings, SwitchTable)
{
    // Read once and captured by value in the depth rows, so the change and the expected fractions
    // are built from the same two distances.
    const f32 n = cam->GetNearDistance(), f = cam->GetFarDistance();
    // Rows often expect more parameters than they set: bloom sets only p0 and p1, yet p2 to p5
    // must arrive too. Changing a default of the settings can therefore break a row that never
    // mentions it.
    const Row rows[] = {
        {"bloom", [](SceneEnvironment& e, ObjectCameraAttributes&) { e.bloomIntensity = 1.0f, e.bloomThreshold = 0.5f; },
         kPostEffectBloom, true, {{0, 1.0f}, {1, 0.5f}, {2, 1.0f}, {3, 0.0f}, {4, 0.5f}, {5, 0.25f}}},
        {"bloom threshold 0.999", [](SceneEnvironment& e, ObjectCameraAttributes&) {
             // The intensity is high here, so the threshold alone has to keep bloom off.
             e.bloomIntensity = 3.0f, e.bloomThreshold = 0.999f; }, kPostEffectBloom, false, {{0, kUntouched}}},
        {"bloom intensity 0.001", [](SceneEnvironment& e, ObjectCameraAttributes&) {
             // The reverse case: a usable threshold with an intensity of exactly 0.001, which
             // still counts as off.
             e.bloomIntensity = 0.001f, e.bloomThreshold = 0.5f; }, kPostEffectBloom, false, {{0, kUntouched}}},
        {"gamma 1", [](SceneEnvironment& e, ObjectCameraAttributes&) { e.gammaCorrection = 1.0f; }, kPostEffectGamma,
         false, {{67, kUntouched}}},
        {"gamma within 0.001 of 1", [](SceneEnvironment& e, ObjectCameraAttributes&) { e.gammaCorrection = 0.9995f; },
         kPostEffectGamma, false, {{67, kUntouched}}},
        {"gamma 0", [](SceneEnvironment& e, ObjectCameraAttributes&) { e.gammaCorrection = 0.0f; }, kPostEffectGamma,
         false, {{67, kUntouched}}},
        {"gamma 2.2", [](SceneEnvironment& e, ObjectCameraAttributes&) { e.gammaCorrection = 2.2f; }, kPostEffectGamma,
         true, {{67, 2.2f}}},
        {"negative contrast", [](SceneEnvironment& e, ObjectCameraAttributes&) { e.colorContrast = -0.5f; },
         kPostEffectContrast, true, {{49, -0.5f}}},
        {"contrast 0.001", [](SceneEnvironment& e, ObjectCameraAttributes&) { e.colorContrast = 0.001f; },
         kPostEffectContrast, false, {{49, kUntouched}}},
        {"monochrome", [](SceneEnvironment& e, ObjectCameraAttributes&) {
             const f32 m[4] = {0.5f, 1.0f, 0.5f, 0.25f};
             std::copy(m, m + 4, e.monochromeFilter); }, kPostEffectMonochrome, true,
         {{15, 0.5f}, {16, 1.0f}, {17, 0.5f}, {18, 0.25f}}},
        {"colour levels", [](SceneEnvironment& e, ObjectCameraAttributes&) {
             const f32 l[4] = {0.5f, 2.0f, 1.0f, 0.0f};
             std::copy(l, l + 4, e.colorLevels); }, kPostEffectColorLevels, true,
         {{6, 0.5f}, {7, 2.0f}, {8, 1.0f}, {9, 0.0f}}},
        {"colour saturation", [](SceneEnvironment& e, ObjectCameraAttributes&) {
             const f32 s[4] = {0.25f, 1.0f, 0.0f, 0.5f};
             std::copy(s, s + 4, e.colorSaturation); }, kPostEffectColorSaturation, true,
         {{10, 0.25f}, {11, 1.0f}, {12, 0.0f}, {13, 0.5f}}},
        {"motion blur", [](SceneEnvironment&, ObjectCameraAttributes& c) { c.motionBlurFactor = 0.3f; },
         kPostEffectMotionBlur, true, {{14, 0.3f}}},
        {"velocity blur", [](SceneEnvironment&, ObjectCameraAttributes& c) { c.velocityBlurFactor = 0.5f; },
         kPostEffectVelocityBlur, true, {{52, 0.5f}}},
        {"chromatic aberration below the threshold", [](SceneEnvironment&, ObjectCameraAttributes& c) {
             // The factor is the same as in the next row; only the amplitude differs, so it alone
             // decides the switch.
             c.chromaticAberrationFactor = 0.5f, c.chromaticAberrationAmplitude = 0.001f; },
         kPostEffectChromaticAberration, false, {{83, kUntouched}}},
        {"chromatic aberration", [](SceneEnvironment&, ObjectCameraAttributes& c) {
             c.chromaticAberrationFactor = 0.5f, c.chromaticAberrationAmplitude = 2.0f; },
         kPostEffectChromaticAberration, true, {{83, 0.5f}, {84, 2.0f}}},
        {"distortion", [](SceneEnvironment&, ObjectCameraAttributes& c) { c.distortionFactor = 1.0f; },
         kPostEffectDistortion, true, {{35, 1.0f}, {36, 0.01f}, {37, 0.15f}, {38, 1.0f}}},
        {"lens distortion", [](SceneEnvironment&, ObjectCameraAttributes& c) {
             // Coefficient 2 lands in p73, that is 71 + 2, while p71 keeps coefficient 0 at zero.
             // The screen centre is not set here, so p77 and p78 stay at 0.5.
             c.lensDistortion.coefficients[2] = 0.25f;
             c.lensDistortion.lensCentre = Vector2(0.3f, 0.4f);
             c.lensDistortion.scaleIn = Vector2(4.0f, 2.0f);
             c.lensDistortion.scale = Vector2(0.25f, 0.5f); }, kPostEffectLensDistortion, true,
         {{71, 0.0f}, {73, 0.25f}, {75, 0.3f}, {76, 0.4f}, {77, 0.5f}, {78, 0.5f}, {79, 4.0f}, {80, 2.0f},
          {81, 0.25f}, {82, 0.5f}}},
        // The depth effects are not supported on OpenGL ES 2.0: their values are still written.
        {"depth blur with a focus range", [n, f](SceneEnvironment&, ObjectCameraAttributes& c) {
             // The focus limits are written as fractions of the camera range: with n = 1 and f =
             // 101 they would be 1 / 100 = 0.01 and 99 / 100 = 0.99. The distances themselves
             // follow unscaled in p22 and p23.
             c.depthBlurFactor = 1.0f, c.depthBlurFocusRangeMin = n + 1.0f, c.depthBlurFocusRangeMax = f - 1.0f; },
         kPostEffectDepthBlur, false,
         {{19, 1.0f}, {20, ((n + 1.0f) - n) / (f - n)}, {21, (f - 1.0f - n) / (f - n)}, {22, n}, {23, f}}},
        {"depth blur over the whole range", [n, f](SceneEnvironment&, ObjectCameraAttributes& c) {
             // A focus range equal to the camera range switches the blur off despite the factor of
             // 1. Since the effect reads as off in the row above as well, only the untouched p19
             // shows the difference.
             c.depthBlurFactor = 1.0f, c.depthBlurFocusRangeMin = n, c.depthBlurFocusRangeMax = f; },
         kPostEffectDepthBlur, false, {{19, kUntouched}}},
        {"ambient occlusion", [](SceneEnvironment& e, ObjectCameraAttributes&) { e.ambientOcclusionIntensity = 2.0f; },
         kPostEffectAmbientOcclusion, false, {{24, 2.0f}, {25, 0.75f}, {26, 16.0f}, {28, 900.0f}, {29, 1000.0f}}},
    };
    for (const Row& row : rows) {
        // Names the row in a failure message, as all rows share the same expectations.
        SCOPED_TRACE(row.name);
        Draw(row.change);
        EXPECT_EQ(target->IsPostEffectEnabled(row.effect), row.on);
        for (const auto& [index, value] : row.parameters)
            EXPECT_FLOAT_EQ(target->GetPostEffectParameter(index), value) << "p" << index;
        // No row asks for the depth outline, so it must stay off throughout.
        EXPECT_FALSE(target->IsPostEffectEnabled(kPostEffectDepthOutline));
    }
}

// The distortion map is a texture, or a pixel map that has one; a pixel map without a texture
// on the device (never given a size) switches the effect off.
TEST_F(PostEffectSettings, DistortionMapNeedsATexture)
{
    GFXTexture* texture = Keep(MakeTexture(4, 4, Fill(16, 128, 128, 0, 255)));
    auto* pixelMap = static_cast<GFXPixelMap*>(GFXPixelMap::Create());
    ASSERT_NE(pixelMap, nullptr);
    // The unsized case has to come first: the same pixel map is used for both, and once resized it
    // has a texture.
    for (bool sized : {false, true}) {
        SCOPED_TRACE(sized ? "sized pixel map" : "pixel map never sized");
        if (sized) {
            ASSERT_TRUE(pixelMap->Resize(8, 8));
        }
        Draw([&](SceneEnvironment&, ObjectCameraAttributes& c) {
            c.distortionMapFactor = 1.0f;
            c.distortionMapAmplitude = 0.5f;
            c.SetDistortionMapPixelMap(pixelMap);
        });
        EXPECT_EQ(target->IsPostEffectEnabled(kPostEffectDistortionMap), sized);
        // The target must hold the pixel map's own texture, or none at all when the effect is off.
        EXPECT_EQ(target->GetDistortionMapTexture(), sized ? pixelMap->GetTexture() : nullptr);
        // An effect that is off for want of a texture must not write its factor either, although
        // the camera asks for 1.
        EXPECT_FLOAT_EQ(target->GetPostEffectParameter(55), sized ? 1.0f : kUntouched);
    }
    // Camera and target both let go of the pixel map's texture before the test gives up its
    // reference to the pixel map.
    cam->SetDistortionMapTexture(nullptr);
    target->SetDistortionMapTexture(nullptr);
    pixelMap->Release();

    Draw([&](SceneEnvironment&, ObjectCameraAttributes& c) {
        c.distortionMapFactor = 1.0f;
        c.distortionMapAmplitude = 0.5f;
        c.distortionMapUVOffset = Vector2(0.25f, -1.0f);
        // Only V is changed, so p61 = 0 and p62 = 1 would expose swapped addressing modes.
        c.distortionMapAddressingV = 1;
        c.SetDistortionMapTexture(texture);
    });
    EXPECT_TRUE(target->IsPostEffectEnabled(kPostEffectDistortionMap));
    EXPECT_EQ(target->GetDistortionMapTexture(), texture);
    const f32 expected[8] = {1.0f, 0.5f, 0.25f, -1.0f, 1.0f, 1.0f, 0.0f, 1.0f};
    for (u32 i = 0; i < 8; ++i)
        EXPECT_FLOAT_EQ(target->GetPostEffectParameter(55 + i), expected[i]) << "p" << 55 + i;
}

// Colour grading looks colours up in volume textures, which no device here can make: the scene
// ignores a flat lookup with a warning, so the effect stays off and the target gets no texture.
TEST_F(PostEffectSettings, GradingNeedsAVolumeLookup)
{
    auto* volume = static_cast<GFXTexture*>(GFXTexture::Create());
    const std::vector<u8> texels = Fill(64, 128, 128, 128, 255);
    // Confirms the premise of the test: 4 x 4 x 4 = 64 texels match the data passed in, and the
    // device still refuses the volume.
    EXPECT_FALSE(volume->CreateRGBA(4, 4, 4, GFXTexture::kPlain, 0, 0, texels.data(), u32(texels.size()),
                                    GFXTexture::PackSource(0, 1)));
    volume->Release();
    GFXTexture* flat = Keep(MakeTexture(4, 4, Fill(16, 128, 128, 128, 255)));
    flat->SetName(String("Flat"));
    // Has to exist before Draw, since the warning is logged while the change is being applied.
    LogLines log;
    Draw([&](SceneEnvironment& e, ObjectCameraAttributes&) {
        // Set inside the change because Draw clears the grading texture beforehand.
        scene->SetColorGradingTexture(flat);
        // Full intensity, so that only the missing lookup can keep the effect off.
        e.colorGradingIntensity = 1.0f;
    });
    EXPECT_EQ(scene->GetColorGradingTexture(), nullptr);
    EXPECT_FALSE(target->IsPostEffectEnabled(kPostEffectColorGrading));
    EXPECT_FLOAT_EQ(target->GetPostEffectParameter(68), kUntouched);
    EXPECT_EQ(target->GetColorGradingTexture(0), nullptr);
    bool warned = false;
    // The whole line must match, level letter and texture name included; other log lines are
    // allowed around it.
    for (const std::string& line : log.Get())
        warned |= line == "W Volume texture required for color grading LUT, ignoring this one: Flat";
    EXPECT_TRUE(warned);
}

} // namespace
