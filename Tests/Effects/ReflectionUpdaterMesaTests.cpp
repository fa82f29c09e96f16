// The reflection updater over whole frames on Mesa's OpenGL ES 2.0: which reflectors it draws
// (the first frame too, occluded ones not) and a pool that samples its reflection map at the
// screen position, so that it shows a true mirror image.
#include "EffectsTestSupport.h"
#include "SceneFrameSupport.h"
#include "../Renderer/RenderMapTestSupport.h"

#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectReflectorAttributes.h"
#include "EngineCore/HighLevel/Rendering/RendererReflectionUpdater.h"
#include "EngineCore/LowLevel/Core/Maths/Scalar.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderMap.h"

#include <cstring>
#include <utility>
#include <vector>

using namespace SceneFrameSupport;

namespace {

constexpr u32 kRed = 0xE03020FF;

class ReflectionUpdater : public SceneFrame {
protected:
    // A mirror in the plane y = 0 facing up, with a 64 x 64 reflection map and no refraction map.
    void AddMirror()
    {
        mirror = Add(ObjectType::kReflector, {0.0f, 0.0f, 0.0f});
        Quaternion flat;
        flat.SetEulerAngles(-kPi * 0.5f, 0.0f, 0.0f);
        mirror->GetTransform().SetRotation(flat, kParentSpace);
        mirror->GetTransform().SetScale({1.0f, 1.0f, 1.0f});
        reflector = static_cast<ObjectReflectorAttributes*>(mirror->GetAttributes(ObjectType::kReflector));
        ASSERT_NE(reflector, nullptr);
        GFXRenderMap* map = RenderMapTestSupport::SizedMap("Mirror", kFrameSize, kFrameSize);
        reflector->SetReflectionRenderMap(map);
        map->Release();
        reflector->reflectionClearColor = scene->GetEnvironment().backgroundColor;
    }

    // The water: a thin slab whose top is the mirror plane, outside its own map.
    Object* AddPool(GFXMaterial* material)
    {
        Object* pool = AddBox({3.0f, 0.02f, 3.0f}, material, {0.0f, -0.02f, 0.0f});
        pool->SetFlags(Object::kFlagCannotBeReflected | Object::kFlagCannotBeRefracted, true);
        return pool;
    }

    // Water that reads the reflection map at its own screen position. The mirror's picture is
    // upside down, so V is turned over (1 - v). Flat materials draw twice their emissive colour:
    // half white shows the map as it is.
    GFXMaterial* MirrorWater()
    {
        GFXMaterial* material = UnlitMaterial(0x808080FF);
        material->SetEffectMap0RenderMap(reflector->GetReflectionRenderMap());
        EXPECT_TRUE(material->CreateEffectMap0Modifiers());
        GFXMapModifier* modifier = material->GetEffectMap0Modifiers();
        modifier->iTexCoordMode = GFXMapModifier::kTexCoordScreen;
        modifier->iAnimatedMask = GFXMapModifier::kAnimatedScaleV | GFXMapModifier::kAnimatedOffsetV;
        modifier->oScaleV.base = -1.0f;
        modifier->oOffsetV.base = 1.0f;
        return material;
    }

    bool MapDrawn() const { return reflector->GetReflectionRenderMap()->GetRenderTargetObject() != 0; }

    Object* mirror = nullptr;
    ObjectReflectorAttributes* reflector = nullptr;
};

// The reflectors are culled with the viewer's frustum of this frame: the first frame already
// draws the map, and its picture is the one every later frame repeats.
TEST_F(ReflectionUpdater, TheFirstFrameDrawsTheReflection)
{
    AddMirror();
    GFXMaterial* water = UnlitMaterial(0xFFFFFFFF);
    water->SetEffectMap0RenderMap(reflector->GetReflectionRenderMap());
    AddPool(water);
    AddBox({0.4f, 0.4f, 0.4f}, UnlitMaterial(kRed), {-0.6f, 1.0f, 0.0f});
    AddCamera({0.0f, 3.0f, 4.0f}, {0.0f, 0.0f, 0.0f});
    Settle();

    const std::vector<u8> first = Frame();
    EXPECT_EQ(renderer->GetReflectionUpdater().GetReflectorCount(), 1u);
    EXPECT_TRUE(MapDrawn());
    EXPECT_TRUE(first == Frame()) << "the first frame differs from the second";

    // Turned away from the mirror, the viewer's new frustum leaves it out in that same frame.
    camera->GetTransform().LookAt({0.0f, 3.0f, 14.0f}, {0.0f, 1.0f, 0.0f}, kGlobalSpace, 1.0f);
    Settle();
    Frame();
    EXPECT_EQ(renderer->GetReflectionUpdater().GetReflectorCount(), 0u);
}

// A reflector found occluded for the viewer keeps its maps; the rule is the gathering's: the
// occlusion manager on, a count of empty results above its hide threshold, and an object that
// does not ignore occlusion.
TEST_F(ReflectionUpdater, AnOccludedReflectorIsNotDrawn)
{
    AddMirror();
    AddPool(UnlitMaterial(0x808080FF));
    AddCamera({0.0f, 3.0f, 4.0f}, {0.0f, 0.0f, 0.0f});
    Settle();
    auto* viewer = static_cast<ObjectCameraAttributes*>(camera->GetAttributes(ObjectType::kCamera));
    RendererOcclusionManager& occlusion = renderer->GetOcclusionManager();
    const u32 threshold = occlusion.GetHideThreshold();
    struct Case {
        const char* what;
        bool enabled;
        u32 count;
        bool ignoresOcclusion;
        u32 drawn;
    };
    const Case cases[] = {
        {"not in the table", true, 0, false, 1},
        {"occluded", true, threshold + 1, false, 0},
        {"at the threshold", true, threshold, false, 1},
        {"occlusion off", false, threshold + 1, false, 1},
        {"ignores occlusion", true, threshold + 1, true, 1},
    };
    for (const Case& c : cases) {
        occlusion.SetEnabled(c.enabled);
        mirror->SetFlags(Object::kFlagCannotBeOccluded, c.ignoresOcclusion);
        ObjectCameraAttributes::OcclusionData& data = viewer->GetOcclusionData();
        data.occludedObjects.RemoveAll(false);
        if (c.count != 0)
            data.occludedObjects.Add(mirror, c.count);
        Frame();
        EXPECT_EQ(renderer->GetReflectionUpdater().GetReflectorCount(), c.drawn) << c.what;
    }
}

// The ocean's reflector comes first, drawn whether or not it is in view, and only once.
TEST_F(ReflectionUpdater, TheOceansReflectorComesFirstEvenOutOfView)
{
    AddMirror();
    AddPool(UnlitMaterial(0x808080FF));
    ASSERT_TRUE(scene->CreateOcean(4, 1.0f, 4.0f));
    Object* ocean = scene->GetOcean().object;
    ASSERT_NE(ocean, nullptr);
    AddCamera({0.0f, 3.0f, 4.0f}, {0.0f, 0.0f, 0.0f});
    Settle();
    RendererReflectionUpdater& updater = renderer->GetReflectionUpdater();
    Frame();
    ASSERT_EQ(updater.GetReflectorCount(), 2u);
    EXPECT_EQ(updater.GetReflectorAt(0), ocean);
    EXPECT_EQ(updater.GetReflectorAt(1), mirror);

    // Looking away, the mirror is left out; the ocean is not.
    camera->GetTransform().LookAt({0.0f, 3.0f, 14.0f}, {0.0f, 1.0f, 0.0f}, kGlobalSpace, 1.0f);
    Settle();
    Frame();
    ASSERT_EQ(updater.GetReflectorCount(), 1u);
    EXPECT_EQ(updater.GetReflectorAt(0), ocean);
}

// The pass camera takes the viewer's stereo settings, and a change of them alone rebuilds its
// projection (the two eyes of a stereoscopic view differ only there).
TEST_F(ReflectionUpdater, TheViewersStereoSettingsReachThePassProjection)
{
    AddMirror();
    AddPool(UnlitMaterial(0x808080FF));
    AddCamera({0.0f, 3.0f, 4.0f}, {0.0f, 0.0f, 0.0f});
    Settle();
    auto* viewer = static_cast<ObjectCameraAttributes*>(camera->GetAttributes(ObjectType::kCamera));
    Frame();
    auto* pass = static_cast<ObjectCameraAttributes*>(
        renderer->GetReflectionUpdater().GetCamera()->GetAttributes(ObjectType::kCamera));
    const Matrix44 centred = pass->GetProjection();
    struct Case {
        const char* what;
        void (*change)(ObjectCameraAttributes&);
    };
    // In this order: convergence and centre shift the projection only once there is an offset,
    // and an offset needs a convergence distance.
    const Case cases[] = {
        {"eye offset",
         [](ObjectCameraAttributes& c) {
             c.SetStereoConvergence(3.0f);
             c.SetStereoEyeOffset(0.2f);
         }},
        {"convergence", [](ObjectCameraAttributes& c) { c.SetStereoConvergence(5.0f); }},
        {"projection centre", [](ObjectCameraAttributes& c) { c.SetProjectionCentre({0.1f, 0.0f}); }},
    };
    Matrix44 before = centred;
    for (const Case& c : cases) {
        c.change(*viewer);
        Frame();
        EXPECT_EQ(pass->eyeOffset, viewer->eyeOffset) << c.what;
        EXPECT_EQ(pass->eyeFocusDistance, viewer->eyeFocusDistance) << c.what;
        EXPECT_EQ(pass->projectionShift.x, viewer->projectionShift.x) << c.what;
        EXPECT_NE(std::memcmp(pass->GetProjection().m, before.m, sizeof before.m), 0) << c.what;
        before = pass->GetProjection();
    }
}

// The pixels of a frame in the box's colour.
std::vector<bool> RedMask(const std::vector<u8>& pixels)
{
    std::vector<bool> mask(pixels.size() / 4);
    for (size_t i = 0; i < mask.size(); ++i)
        mask[i] = pixels[4 * i] > 150 && pixels[4 * i + 1] < 100 && pixels[4 * i + 2] < 100;
    return mask;
}

// Sampled at the screen position, the pool shows the box where a box mirrored in the plane would
// be seen: the frame matches one in which the mirrored box is real geometry and there is no pool.
TEST_F(ReflectionUpdater, AScreenProjectedPoolIsATrueMirror)
{
    AddMirror();
    Object* pool = AddPool(MirrorWater());
    GFXMaterial* red = UnlitMaterial(kRed);
    AddBox({0.4f, 0.4f, 0.4f}, red, {-0.6f, 1.0f, 0.0f});
    AddCamera({0.0f, 3.0f, 4.0f}, {0.0f, 0.0f, 0.0f});
    Settle();
    const std::vector<bool> mirrored = RedMask(Frame());

    // The same view without pool and mirror, and the box's mirror image as a real box.
    pool->SetFlags(Object::kFlagVisible, false);
    mirror->SetFlags(Object::kFlagVisible, false);
    AddBox({0.4f, 0.4f, 0.4f}, red, {-0.6f, -1.0f, 0.0f});
    Settle();
    const std::vector<bool> real = RedMask(Frame());

    u32 below = 0, differ = 0;
    for (u32 y = 0; y < kFrameSize; ++y)
        for (u32 x = 0; x < kFrameSize; ++x) {
            const u32 i = y * kFrameSize + x;
            differ += mirrored[i] != real[i];
            below += real[i] && y < kFrameSize / 2;
        }
    // The image lies in the lower half of the frame, well apart from the box itself.
    EXPECT_GT(below, 40u);
    // Only edge pixels may differ (the map is filtered).
    EXPECT_LE(differ, 6u);
}

// Only objects within the reflected-objects distance in front of the plane reach the reflection:
// a box from 0.6 to 1.4 above the mirror is drawn with a distance of 1000 or 1, not with 0.5.
TEST_F(ReflectionUpdater, ObjectsBeyondTheReflectedDistanceAreLeftOut)
{
    AddMirror();
    AddPool(MirrorWater());
    AddBox({0.4f, 0.4f, 0.4f}, UnlitMaterial(kRed), {-0.6f, 1.0f, 0.0f});
    AddCamera({0.0f, 3.0f, 4.0f}, {0.0f, 0.0f, 0.0f});
    Settle();
    for (const auto& [distance, reflected] : {std::pair{1000.0f, true}, {1.0f, true}, {0.5f, false}}) {
        reflector->reflectionClipOffset = distance;
        const std::vector<bool> red = RedMask(Frame());
        u32 below = 0;
        for (u32 i = 0; i < kFrameSize * kFrameSize / 2; ++i)
            below += red[i];
        EXPECT_EQ(below > 40u, reflected) << distance << ": " << below;
    }
}

} // namespace
