// Colour grading's cross-fade as the renderer hands it to the render target. No device here
// makes volume textures, so the lookups are texture objects that only carry a depth: the draw
// itself is refused on OpenGL ES 2.0, but the switch, the fade progress and the two textures
// the target receives are the renderer's and can be checked.
#include "EffectsTestSupport.h"

#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectCameraAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectFactory.h"
#include "EngineCore/HighLevel/Rendering/Renderer.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/HighLevel/Scene/SceneEnvironment.h"
#include "EngineCore/LowLevel/Core/Memory.h"

#include <functional>

using namespace EffectsTestSupport;

namespace {

constexpr f32 kUntouched = -7.0f;

class GradingCrossFade : public MesaCameraScene {
protected:
    void TearDown() override
    {
        if (target != nullptr)
            target->SetColorGradingTextures(nullptr, nullptr);
        MesaCameraScene::TearDown();
    }

    // A lookup texture as the scene accepts it (a depth of 4), with nothing on the device.
    GFXTexture* Lookup(const char* name)
    {
        auto* texture = static_cast<GFXTexture*>(GFXTexture::Create());
        texture->SetDepth(4);
        texture->SetName(String(name));
        return Keep(texture);
    }

    void Draw()
    {
        for (u32 i = 0; i < GFXRenderTarget::kPostEffectParameterCount; ++i)
            target->SetPostEffectParameter(i, kUntouched);
        ASSERT_TRUE(kernel->GetRenderer()->Render(scene, true));
    }
};

// One scene stepped through a fade-in, a change of lookup and a fade-out; each row changes the
// scene and then draws one frame.
TEST_F(GradingCrossFade, PreviousLookupFadesOutAfterTheNewOneIsCleared)
{
    GFXTexture* a = Lookup("A");
    GFXTexture* b = Lookup("B");
    SceneEnvironment& e = scene->GetEnvironment();
    e.colorGradingIntensity = 0.75f;
    e.colorGradingFilteringMode = 3;
    struct Step {
        const char* name;
        std::function<void()> change;
        bool on;
        f32 progress;
        GFXTexture *first, *second;
    };
    const Step steps[] = {
        {"first lookup fades in", [&] { scene->SetColorGradingFadeTime(2.0f), scene->SetColorGradingTexture(a); }, true,
         0.0f, a, nullptr},
        {"half way", [&] { e.colorGradingFadeElapsed = 1.0f; }, true, 0.5f, a, nullptr},
        {"a new lookup starts a new fade", [&] { scene->SetColorGradingTexture(b); }, true, 0.0f, b, a},
        // Cleared: the previous lookup keeps the effect on while it fades out.
        {"cleared", [&] { scene->SetColorGradingTexture(nullptr); }, true, 0.0f, nullptr, b},
        {"nearly faded out", [&] { e.colorGradingFadeElapsed = 1.9999f; }, true, 0.99995f, nullptr, b},
        {"faded out", [&] { e.colorGradingFadeElapsed = 2.0f; }, false, kUntouched, nullptr, b},
        {"no intensity", [&] { e.colorGradingFadeElapsed = 0.0f, scene->SetColorGradingTexture(a), e.colorGradingIntensity = 0.0f; },
         false, kUntouched, nullptr, b},
        // A fade time of 0 is an instant change: the fade is over at once, so a lookup shows
        // fully at once and a cleared one is gone at once (as a fade just begun, the new lookup
        // would never show and the old one would stay for good).
        {"fade time 0, new lookup", [&] { e.colorGradingIntensity = 0.75f, scene->SetColorGradingFadeTime(0.0f); }, true,
         1.0f, a, nullptr},
        {"fade time 0, cleared", [&] { scene->SetColorGradingTexture(nullptr); }, false, kUntouched, a, nullptr},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        s.change();
        Draw();
        EXPECT_EQ(target->IsPostEffectEnabled(kPostEffectColorGrading), s.on);
        EXPECT_FLOAT_EQ(target->GetPostEffectParameter(69), s.progress);
        EXPECT_FLOAT_EQ(target->GetPostEffectParameter(68), s.on ? 0.75f : kUntouched);
        EXPECT_FLOAT_EQ(target->GetPostEffectParameter(70), s.on ? 3.0f : kUntouched);
        EXPECT_EQ(target->GetColorGradingTexture(0), s.first);
        EXPECT_EQ(target->GetColorGradingTexture(1), s.second);
    }
}

} // namespace
