// The renderer's curve, polygon-trail and particle passes on Mesa's OpenGL ES 2.0 driver, over
// draw lists filled in code: compared with a reviewed reference picture and with single pixels.
#include "../GLES2/GoldenPNG.h"
#include "../GLES2/GLES2TestSupport.h"
#include "../GLES2/MesaContext.h"

#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectFactory.h"
#include "EngineCore/HighLevel/Rendering/Renderer.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Graphics/GFXCurve.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceContext.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GLES2/GLES2Functions.h"
#include "EngineCore/LowLevel/Graphics/GFXParticleSystem.h"
#include "EngineCore/LowLevel/Graphics/GFXParticleSystemInstance.h"
#include "EngineCore/LowLevel/Graphics/GFXPolygonTrail.h"
#include "EngineCore/LowLevel/Graphics/GFXPolygonTrailInstance.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderTarget.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace Corvane::EngineCore;
using namespace GLES2TestSupport;

namespace {

constexpr u16 kSize = 64;

// Draw lists are filled by hand, without a scene or a gathering step, so a test decides exactly
// what a pass receives. Pixels are read back after EndScene.
class EffectPassesMesa : public ::testing::Test {
protected:
    void SetUp() override
    {
        window = MesaWindow();
        ASSERT_NO_FATAL_FAILURE(StartKernelDevice(device, window, kSize, {.mainRenderTarget = false}));
        renderer = std::make_unique<Renderer>(device);
        // Opaque black in the byte order At packs, red on top and alpha at the bottom; the checks
        // for untouched pixels compare with this value.
        device->GetInputs().iClearColor = 0x000000FF;
        ASSERT_TRUE(device->BeginScene(true, true, true));
        Matrix44 projection;
        // With this projection and an identity view, world x and y equal clip coordinates, which
        // is what lets At take world positions.
        projection.SetOrthographic({-1.0f, -1.0f}, {1.0f, 1.0f}, false, -2.0f, 2.0f);
        device->GetInputs().mProjection = projection;
        device->SetViewMatrix(Matrix44(), nullptr);
    }
    void TearDown() override
    {
        // Instances go before the resources they were given in Particles and Trail, and the
        // renderer goes before the device it was built on.
        particles.clear();
        trails.clear();
        for (Object* o : objects)
            o->Release();
        for (Resource* r : resources)
            r->Release();
        renderer.reset();
        StopKernelDevice(device);
        // This switch is static, so a test that clears it would otherwise turn particles off for
        // the tests that run after it.
        GFXParticleSystem::ParticlesEnabled = 1;
    }

    Object* NewObject(const Vector3& at)
    {
        Object* object = ObjectFactory::GetInstance()->CreateObject(0, 0);
        EXPECT_NE(object, nullptr);
        object->GetTransform().SetTranslation(at, kGlobalSpace);
        object->GetTransform().Update();
        objects.push_back(object);
        return object;
    }

    static RenderInfo Record(Object* object, void* renderable, f32 opacity, f32 screenSize = 0.0f)
    {
        RenderInfo info = RenderInfo::Zero();
        info.object = object;
        info.renderable = renderable;
        info.opacity = opacity;
        info.screenSize = screenSize;
        return info;
    }

    // A burst of particles that stay where they are born, one colour, one size.
    GFXParticleSystemInstance* Particles(u32 color, f32 size, u32 flags)
    {
        auto* system = static_cast<GFXParticleSystem*>(GFXParticleSystem::Create());
        resources.push_back(system);
        GFXParticleSystem::Settings& s = system->settings;
        s.iFlags = GFXParticleSystem::AutoStart | GFXParticleSystem::MainThreadSimulation | flags;
        s.iInitialCount = 16;
        s.iEmissionRate = 0;
        s.fStartDelay = -0.0f;
        s.iSpeedVariance = s.iLifeTimeVariance = s.iWeightVariance = s.iSizeVariance = 0;
        s.iRotationSpeedVariance = s.iCustomForceVariance = 0;
        s.iSpeed = 0;
        s.iLifeTime = 255;
        // The same value goes in every key, so the colour read from the picture does not depend on
        // a particle's age.
        for (u32& c : s.aColors)
            c = color;
        for (f32& z : s.aSizes)
            z = size;
        particles.push_back(std::make_unique<GFXParticleSystemInstance>());
        GFXParticleSystemInstance* instance = particles.back().get();
        instance->SetParticleSystem(system);
        instance->Update(false, nullptr, 0.0f);
        instance->Update(false, nullptr, 0.05f);
        // Without live particles, a check that nothing was drawn would pass for the wrong reason.
        EXPECT_GT(instance->GetLiveParticleCount(), 0u);
        return instance;
    }

    // A white horizontal ribbon at height y from x -0.8 to 0.8.
    GFXPolygonTrailInstance* Trail(f32 y)
    {
        auto* trail = static_cast<GFXPolygonTrail*>(GFXPolygonTrail::Create());
        resources.push_back(trail);
        trail->iMaxPoints = 64;
        // The interval is shorter than the 0.02 step of the loop below. Nine steps add up to 0.18,
        // far less than a point's life of 100, so no part of the ribbon expires.
        trail->fPointInterval = 0.01f;
        trail->fPointLife = 100.0f;
        trail->iFlags = GFXPolygonTrail::AutoStart;
        trail->aColors[0] = trail->aColors[1] = trail->aColors[2] = 0xFFFFFFFFu;
        trail->fEndWidth = 1.0f;
        trails.push_back(std::make_unique<GFXPolygonTrailInstance>());
        GFXPolygonTrailInstance* instance = trails.back().get();
        instance->SetPolygonTrail(trail);
        instance->Update(0.0f);
        // Nine positions, from -0.8 at i = 0 to -0.8 + 0.2 * 8 = 0.8. The anchors lie 0.16 apart,
        // about five pixels, which leaves the sampled centre line well inside the ribbon.
        for (u32 i = 0; i <= 8; ++i) {
            const f32 x = -0.8f + 0.2f * f32(i);
            instance->vAnchor0 = {x, y - 0.08f, 0};
            instance->vAnchor1 = {x, y + 0.08f, 0};
            instance->Update(0.02f);
        }
        return instance;
    }

    std::vector<u8> Read()
    {
        std::vector<u8> pixels(kSize * kSize * 4);
        EXPECT_TRUE(device->GetCurrentRenderTarget()->ReadPixels(pixels.data(), u32(pixels.size()), 0, 0, kSize, kSize,
                                                                 GFXRenderTarget::kPixelsRGBA));
        return pixels;
    }
    static u32 At(const std::vector<u8>& pixels, f32 x, f32 y)
    {
        // Maps -1 to 0 and 1 to 64, so coordinates must stay below 1 to land inside the picture:
        // (-0.5, 0) reads column 16 of row 32. Rows count upward from y = -1.
        const u32 px = u32((x + 1.0f) * 0.5f * kSize), py = u32((y + 1.0f) * 0.5f * kSize);
        const u8* p = &pixels[(py * kSize + px) * 4];
        return u32(p[0]) << 24 | u32(p[1]) << 16 | u32(p[2]) << 8 | p[3];
    }

    Kernel* kernel = Kernel::GetInstance();
    GFXDeviceGLES_Window_EGL* window = nullptr;
    GFXDevice* device = nullptr;
    std::unique_ptr<Renderer> renderer;
    std::vector<Object*> objects;
    std::vector<Resource*> resources;
    // Held by pointer because Particles and Trail hand out addresses that draw records keep while
    // these vectors may still grow.
    std::vector<std::unique_ptr<GFXParticleSystemInstance>> particles;
    std::vector<std::unique_ptr<GFXPolygonTrailInstance>> trails;
};

} // namespace

TEST(CurveSubdivisions, ScreenSizeTimes32RoundedWithHalvesDown)
{
    // Times 32, 0.015625 is exactly 0.5 and stays at 0, while 0.0157 gives 0.5024 and rounds to 1;
    // 1.5 likewise goes down to 1 and 1.504 up to 2. A negative size ends at 0 instead of wrapping
    // in the unsigned result.
    const std::pair<f32, u32> cases[] = {{0.0f, 0}, {0.015625f, 0}, {0.0157f, 1}, {0.046875f, 1}, {0.047f, 2},
                                         {1.0f, 32}, {-1.0f, 0}};
    for (const auto& [size, subdivisions] : cases)
        EXPECT_EQ(Renderer::CurveSubdivisions(size), subdivisions) << size;
}

// Places each kind of effect where its transform rule shows in a single pixel: an object's offset
// must move local-space particles and must not move trails or world-space particles. The reference
// picture covers what single pixels do not, such as the curve's shape and gradient.
TEST_F(EffectPassesMesa, ParticlesTrailsAndCurvesFromTheDrawLists)
{
    // Curve: a red-to-blue polyline placed by its object's matrix (local points around 0).
    GFXCurve curve;
    for (const Vector3& p : {Vector3{-0.4f, -0.2f, 0}, Vector3{0.0f, 0.2f, 0}, Vector3{0.4f, -0.2f, 0}})
        curve.AddPoint(p);
    curve.SetStartColor(0xFF0000FF);
    curve.SetEndColor(0x0000FFFF);
    // The object lifts the points by 0.6, so the curve spans y 0.4 to 0.8. A screen size of 0.5 is
    // worth 16 subdivisions. The record keeps the address of the local curve, which has to outlive
    // DrawCurves.
    renderer->GetDrawList(Renderer::kCurves).Add(Record(NewObject({0.0f, 0.6f, 0.0f}), &curve, 1.0f, 0.5f));

    // Trails in world space: a full one and a half-opacity one.
    GFXPolygonTrailInstance* bright = Trail(0.0f);
    GFXPolygonTrailInstance* faint = Trail(-0.35f);
    // Its offset must have no effect: moved by (0.5, 0.5), the bright trail would miss the pixel
    // sampled at (-0.5, 0).
    Object* owner = NewObject({0.5f, 0.5f, 0.0f});
    renderer->GetDrawList(Renderer::kPolygonTrails1).Add(Record(owner, bright, 1.0f));
    renderer->GetDrawList(Renderer::kPolygonTrails1).Add(Record(owner, faint, 0.5f));

    // Particles: a local-space green burst carried to its object's place, a world-space yellow
    // one at the origin of the world whatever its object.
    GFXParticleSystemInstance* local = Particles(0x00FF00FF, 0.1f, GFXParticleSystem::LocalSpace);
    GFXParticleSystemInstance* world = Particles(0xFFFF00FF, 0.1f, 0);
    renderer->GetDrawList(Renderer::kParticles1).Add(Record(NewObject({-0.6f, -0.7f, 0.0f}), local, 1.0f));
    renderer->GetDrawList(Renderer::kParticles1).Add(Record(NewObject({0.6f, -0.7f, 0.0f}), world, 1.0f));

    ASSERT_TRUE(renderer->DrawCurves());
    ASSERT_TRUE(renderer->DrawPolygonTrails(renderer->GetDrawList(Renderer::kPolygonTrails1)));
    // Particles come last because the check at the origin expects yellow over the white trail.
    ASSERT_TRUE(renderer->DrawParticleSystems(renderer->GetDrawList(Renderer::kParticles1), nullptr, true));
    ASSERT_TRUE(device->EndScene());
    const std::vector<u8> picture = Read();
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    EXPECT_EQ(CompareGolden("particles-trails-curves", kSize, kSize, picture), "");

    // The mask keeps the top four bits of red, green and blue, so each must be at least 240; alpha
    // is ignored.
    EXPECT_EQ(At(picture, -0.5f, 0.0f) & 0xF0F0F000u, 0xF0F0F000u) << "the full trail is white";
    EXPECT_EQ(At(picture, 0.0f, 0.0f), 0xFFFF00FFu) << "world-space particles sit at the world origin, over the trail";
    // Half of white over black is about 127; the bounds leave room for rounding around it.
    const u32 faintRed = At(picture, 0.0f, -0.35f) >> 24;
    EXPECT_GT(faintRed, 100u);
    EXPECT_LT(faintRed, 160u) << "the faint trail is drawn at half opacity";
    EXPECT_EQ(At(picture, -0.6f, -0.7f), 0x00FF00FFu) << "local-space particles follow their object";
    EXPECT_EQ(At(picture, 0.6f, -0.7f), 0x000000FFu) << "world-space particles ignore their object";
    // The trails were stamped as drawn.
    EXPECT_EQ(bright->GetElapsedTime(), 0.0f);
}

TEST_F(EffectPassesMesa, DisabledParticlesLeaveTrailsDrawn)
{
    GFXPolygonTrailInstance* trail = Trail(0.0f);
    GFXParticleSystemInstance* burst = Particles(0x00FF00FF, 0.2f, GFXParticleSystem::LocalSpace);
    Object* object = NewObject({0.0f, 0.5f, 0.0f});
    renderer->GetDrawList(Renderer::kParticles1).Add(Record(object, burst, 1.0f));
    renderer->GetDrawList(Renderer::kPolygonTrails1).Add(Record(object, trail, 1.0f));
    // Cleared after the burst already has live particles, so the black pixel at the object comes
    // from the draw pass skipping them and not from an empty system.
    GFXParticleSystem::ParticlesEnabled = 0;
    ASSERT_TRUE(renderer->DrawParticleSystems(renderer->GetDrawList(Renderer::kParticles1), nullptr, true));
    ASSERT_TRUE(renderer->DrawPolygonTrails(renderer->GetDrawList(Renderer::kPolygonTrails1)));
    ASSERT_TRUE(device->EndScene());
    const std::vector<u8> picture = Read();
    EXPECT_GT(At(picture, -0.5f, 0.0f) >> 24, 240u);
    EXPECT_EQ(At(picture, 0.0f, 0.5f), 0x000000FFu);
    // Empty lists draw nothing and still succeed.
    RenderInfoList empty;
    EXPECT_TRUE(renderer->DrawPolygonTrails(empty));
    EXPECT_TRUE(renderer->DrawCurves());
}
