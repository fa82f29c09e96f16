// What a caster puts into the shadow map, seen in whole frames on Mesa's OpenGL ES 2.0: a thin
// plate whose colour map is opaque on one half and transparent on the other casts the shadow of
// its opaque half, laid on as the plate lays on its map; skinned casters and receivers take the
// pose the scene draws them in; the filters that leave a light without a shadow; when the maps
// are rebuilt.
#include "EffectsTestSupport.h"
#include "SceneFrameSupport.h"

#include "EngineCore/HighLevel/Rendering/RendererShadowManager.h"
#include "EngineCore/HighLevel/Scene/SceneEnvironment.h"
#include "EngineCore/LowLevel/Core/GameBudget.h"
#include "EngineCore/LowLevel/Graphics/GFXSkeleton.h"
#include "EngineCore/LowLevel/Graphics/GFXSkinningData.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

using namespace SceneFrameSupport;

namespace {

constexpr u32 kCastsShadows = 0x2;

// A 4x4 map, opaque on the columns where opaque(x) holds.
template <typename F>
GFXTexture* HalfMap(F opaque)
{
    std::vector<u8> texels;
    for (u32 y = 0; y < 4; ++y)
        for (u32 x = 0; x < 4; ++x)
            texels.insert(texels.end(), {200, 200, 200, u8(opaque(x) ? 255 : 0)});
    return EffectsTestSupport::MakeTexture(4, 4, texels);
}

// Per column of the picture, the pixels of the grey plane darkened by the shadow.
std::vector<u32> ShadowColumns(const std::vector<u8>& pixels)
{
    std::vector<u32> columns(kFrameSize, 0);
    for (u32 i = 0; i < pixels.size(); i += 4) {
        const u8* p = &pixels[i];
        columns[(i / 4) % kFrameSize] += p[0] > 90 && p[0] < 170 && p[0] == p[1] && p[0] == p[2] ? 1 : 0;
    }
    return columns;
}

// Columns shadowed in a and not at all in b.
u32 OnlyIn(const std::vector<u32>& a, const std::vector<u32>& b)
{
    u32 n = 0;
    for (u32 x = 0; x < a.size(); ++x)
        n += a[x] > 0 && b[x] == 0 ? 1 : 0;
    return n;
}

// The box of BoxMesh with every vertex bound, with one influence, to a joint at the origin.
GFXMesh* SkinnedBoxMesh(Vector3 half)
{
    GFXMesh* mesh = BoxMesh(half);
    GFXMeshSubset* subset = mesh->GetSubsetAt(0);
    GFXVertexBuffer* rigid = subset->GetVertexBuffer();
    GFXVertexBuffer* skinned = GFXVertexBuffer::Create(2, GFXVertexBuffer::kUsageStatic, 0, 24);
    if (skinned == nullptr || !rigid->Lock(GFXVertexBuffer::kLockRead))
        return mesh;
    if (skinned->Lock(GFXVertexBuffer::kLockWrite)) {
        const u8 weights[4] = {255, 0, 0, 0}, joints[4] = {0, 0, 0, 0};
        for (u32 v = 0; v < 24; ++v) {
            // Format 2 starts with format 1's position, normal and coordinates.
            std::memcpy(skinned->GetAttribute(v, GFXVertexBuffer::kPosition),
                        rigid->GetAttribute(v, GFXVertexBuffer::kPosition), 32);
            std::memcpy(skinned->GetAttribute(v, GFXVertexBuffer::kJointWeights), weights, 4);
            std::memcpy(skinned->GetAttribute(v, GFXVertexBuffer::kJointIndices), joints, 4);
        }
        skinned->Unlock();
    }
    rigid->Unlock();
    skinned->SetJointsPerVertex(1);
    subset->SetVertexBuffer(skinned);
    skinned->Release();
    auto* skeleton = static_cast<GFXSkeleton*>(GFXSkeleton::Create());
    skeleton->AddJoint("root", {0.0f, 0.0f, 0.0f}, Quaternion(), {1.0f, 1.0f, 1.0f});
    subset->AddJoint(GFXSkeleton::ComputeJointKey("root"));
    subset->ResolveJoints(skeleton);
    mesh->SetSkeleton(skeleton);
    skeleton->Release();
    return mesh;
}

class ShadowCasters : public SceneFrame {
protected:
    // A grey receiving plane, a thin caster plate above it with the given map, a sun from the
    // upper left and a camera above and in front.
    GFXMaterial* Build(GFXTexture* map)
    {
        GFXMaterial* ground = Material(0x808080FF);
        ground->SetReceivesShadows(true);
        GFXMaterial* plate = Material(0xD04030FF);
        plate->SetCastsShadows(true);
        plate->SetEffectMap0Texture(map);
        if (map != nullptr)
            map->Release();
        AddBox({3.0f, 0.05f, 3.0f}, ground, {0.0f, -0.05f, 0.0f});
        AddBox({0.8f, 0.02f, 0.8f}, plate, {0.0f, 1.2f, 0.0f});
        AddSun({-2.0f, 6.0f, 1.0f}, kCastsShadows);
        AddCamera({0.0f, 5.5f, 6.5f}, {0.0f, 0.3f, 0.0f});
        Settle();
        return plate;
    }
};

// With the effect-layer bit 0x20 the map's alpha no longer cuts the shadow: the plate casts the
// shadow of its whole surface again.
TEST_F(ShadowCasters, TheEffectLayerBitKeepsTheMapOutOfTheShadow)
{
    GFXMaterial* plate = Build(HalfMap([](u32 x) { return x < 2; }));
    const std::vector<u32> cut = ShadowColumns(Frame());
    plate->iEffectLayerFlags = GFXMaterial::kEffectLayerNoCutOutShadow;
    const std::vector<u32> whole = ShadowColumns(Frame());
    EXPECT_GE(OnlyIn(whole, cut), 3u);
    for (u32 x = 0; x < kFrameSize; ++x)
        EXPECT_LE(cut[x], whole[x] + 1) << x;
    // Other effect-layer bits leave the cut alone.
    plate->iEffectLayerFlags = 0xFF & ~GFXMaterial::kEffectLayerNoCutOutShadow;
    EXPECT_EQ(ShadowColumns(Frame()), cut);
}

// The cut follows the map's texture-coordinate modifiers: a map shifted by half its width casts
// the shadow that the map with its halves swapped casts without a shift.
TEST_F(ShadowCasters, TheCutFollowsTheMapsModifiers)
{
    GFXMaterial* plate = Build(HalfMap([](u32 x) { return x < 2; }));
    const std::vector<u32> unshifted = ShadowColumns(Frame());
    ASSERT_TRUE(plate->CreateEffectMap0Modifiers());
    GFXMapModifier& modifier = *plate->GetEffectMap0Modifiers();
    modifier.iAnimatedMask = GFXMapModifier::kAnimatedOffsetU;
    modifier.oOffsetU.base = 0.5f;
    const std::vector<u32> shifted = ShadowColumns(Frame());

    plate->FreeEffectMap0ModifiersIfIdentity();
    *plate->GetEffectMap0Modifiers() = GFXMapModifier();
    plate->FreeEffectMap0ModifiersIfIdentity();
    ASSERT_EQ(plate->GetEffectMap0Modifiers(), nullptr);
    GFXTexture* swapped = HalfMap([](u32 x) { return x >= 2; });
    ASSERT_NE(swapped, nullptr);
    plate->SetEffectMap0Texture(swapped);
    swapped->Release();
    const std::vector<u32> expected = ShadowColumns(Frame());

    EXPECT_GE(OnlyIn(unshifted, expected), 3u) << "the two halves shadow different columns";
    EXPECT_EQ(shifted, expected);
}

class SkinnedShadows : public ShadowCasters {
protected:
    // A skinned box posed narrower along x (the caster plate or the receiving ground) against a
    // rigid box of the posed size in the same place: one of the two is shown at a time, and the
    // frames match.
    void PosedMatchesRigid(bool skinnedCaster, f32 scale)
    {
        GFXMaterial* ground = Material(0x808080FF);
        ground->SetReceivesShadows(true);
        GFXMaterial* plate = Material(0xD04030FF);
        plate->SetCastsShadows(true);
        const Vector3 groundHalf{3.0f, 0.05f, 3.0f}, plateHalf{0.8f, 0.02f, 0.8f};
        const Vector3 groundAt{0.0f, -0.05f, 0.0f}, plateAt{0.0f, 1.2f, 0.0f};
        const Vector3 half = skinnedCaster ? plateHalf : groundHalf;
        const Vector3 at = skinnedCaster ? plateAt : groundAt;
        GFXMaterial* material = skinnedCaster ? plate : ground;
        Object* skinned = Add(ObjectType::kShape, at);
        auto* shape = static_cast<ObjectShapeAttributes*>(skinned->GetAttributes(ObjectType::kShape));
        GFXMesh* mesh = SkinnedBoxMesh(half);
        shape->CreateMeshInstance(mesh);
        mesh->Release();
        GFXMeshInstance* instance = shape->GetMeshInstance();
        instance->SetSubsetMaterial(0, material);
        ASSERT_NE(instance->GetSkinningData(), nullptr);
        instance->GetSkinningData()->GetJoint(0).mSkinMatrix.m[0] = scale;
        Object* twin = AddBox({half.x * scale, half.y, half.z}, material, at);
        if (skinnedCaster)
            AddBox(groundHalf, ground, groundAt);
        else
            AddBox(plateHalf, plate, plateAt);
        AddSun({-2.0f, 6.0f, 1.0f}, kCastsShadows);
        AddCamera({0.0f, 5.5f, 6.5f}, {0.0f, 0.3f, 0.0f});
        Settle();

        twin->SetFlags(Object::kFlagVisible, false);
        const std::vector<u8> posed = Frame();
        EXPECT_NE(device->iLastReceiverProgram, 0u);
        twin->SetFlags(Object::kFlagVisible, true);
        skinned->SetFlags(Object::kFlagVisible, false);
        const std::vector<u8> rigid = Frame();
        u32 differ = 0;
        for (size_t i = 0; i < rigid.size(); ++i)
            differ += std::abs(int(posed[i]) - int(rigid[i])) > 2 ? 1 : 0;
        EXPECT_EQ(differ, 0u);
        // The shadow is there to compare: the frame without it differs.
        scene->GetEnvironment().shadowAmbientColor = 0xFFFFFF00;
        EXPECT_NE(Frame(), rigid);
    }
};

// A skinned object casts and is shadowed as the scene draws it, in its pose. Before, casters
// were drawn with no palette and receivers with the skinning flags of the draw before (reset),
// so the shadow came from, and was laid on, the box in its bind pose.
TEST_F(SkinnedShadows, ACasterCastsInItsPose) { PosedMatchesRigid(true, 0.5f); }

TEST_F(SkinnedShadows, AReceiverIsShadowedInItsPose) { PosedMatchesRigid(false, 0.25f); }

// Lights and casters that the filters leave without a shadow draw no receiver: the frame is the
// one drawn with a white shadow colour. A receiver reaching beyond the fade distance takes the
// fading program.
TEST_F(ShadowCasters, FiltersThatLeaveNoSource)
{
    Build(nullptr);
    auto* light = static_cast<ObjectLightAttributes*>(objects[2]->GetAttributes(ObjectType::kLight));
    ASSERT_NE(light, nullptr);
    RendererShadowManager& shadows = renderer->GetShadowManager();
    SceneEnvironment& environment = scene->GetEnvironment();
    const u32 shadowColor = environment.shadowAmbientColor;
    const u32 flags = light->flags;
    struct Case {
        const char* name;
        void (*change)(ObjectLightAttributes&, RendererShadowManager&, SceneEnvironment&);
        u64 program;
    };
    const Case cases[] = {
        {"defaults", [](ObjectLightAttributes&, RendererShadowManager&, SceneEnvironment&) {}, 83},
        {"clip rectangle wholly off the screen (min x = 1)",
         [](ObjectLightAttributes& l, RendererShadowManager&, SceneEnvironment&) { l.dynamicShadowsClipRect[0] = 1.0f; },
         0},
        {"terrain casters only", [](ObjectLightAttributes& l, RendererShadowManager&, SceneEnvironment&) { l.flags |= 0x40; },
         0},
        {"no clip mask bit shared with the caster",
         [](ObjectLightAttributes& l, RendererShadowManager&, SceneEnvironment&) { l.clipMask = 2; }, 0},
        {"casters below the minimum screen size",
         [](ObjectLightAttributes&, RendererShadowManager& m, SceneEnvironment&) { m.SetCasterMinScreenSize(2.0f); }, 0},
        {"receiver beyond the fade distance",
         [](ObjectLightAttributes&, RendererShadowManager&, SceneEnvironment& e) { e.dynamicShadowsFadeDistance = 1.0f; },
         47},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        light->flags = flags;
        light->clipMask = 1;
        light->dynamicShadowsClipRect[0] = -1.0f;
        shadows.SetCasterMinScreenSize(0.03f);
        environment.dynamicShadowsFadeDistance = 900.0f;
        environment.shadowAmbientColor = shadowColor;
        c.change(*light, shadows, environment);
        device->iLastReceiverProgram = 0;
        const std::vector<u8> pixels = Frame();
        EXPECT_EQ(device->iLastReceiverProgram, c.program);
        environment.shadowAmbientColor = 0xFFFFFF00;
        EXPECT_EQ(Frame() == pixels, c.program == 0);
    }
}

// Every view value of the device's inputs, in one list: the view, its inverse, the projection,
// the view's decomposition and its rotation.
std::vector<f32> ViewState(const GFXDevice::InputDatas& in)
{
    std::vector<f32> values;
    for (const Matrix44* m : {&in.mView, &in.mView2, &in.mProjection})
        values.insert(values.end(), std::begin(m->m), std::end(m->m));
    const Quaternion& q = in.qViewRotation;
    for (const Vector3* v : {&in.vViewTranslation, &in.vViewScale, &in.vViewShear})
        values.insert(values.end(), {v->x, v->y, v->z});
    values.insert(values.end(), {q.x, q.y, q.z, q.w});
    values.insert(values.end(), std::begin(in.mViewRotation), std::end(in.mViewRotation));
    return values;
}

// The shadow step draws its maps from the light, then hands the device back as it found it: the
// camera's view, inverse view, rotation and projection, whether it drew or failed. The passes after
// it (camera-facing particles, the ocean's eye position) read those values.
TEST_F(ShadowCasters, TheCamerasViewOutlivesTheShadowStep)
{
    Build(nullptr);
    RendererShadowManager& shadows = renderer->GetShadowManager();
    auto* light = static_cast<ObjectLightAttributes*>(objects[2]->GetAttributes(ObjectType::kLight));
    const auto* cam = static_cast<ObjectCameraAttributes*>(camera->GetAttributes(ObjectType::kCamera));
    ASSERT_NE(light, nullptr);
    ASSERT_NE(cam, nullptr);
    GFXDevice::InputDatas& in = device->GetInputs();
    struct Case {
        const char* name;
        f32 clipMinX;
        bool drawn;
    };
    const Case cases[] = {{"shadowed", -1.0f, true}, {"light wholly off the screen", 1.0f, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        light->dynamicShadowsClipRect[0] = c.clipMinX;
        // The frame gathers the casters, receivers and lights that the step below works on.
        Frame();
        device->SetViewMatrix(cam->GetView(), &cam->GetInverseView());
        in.mProjection = cam->GetProjection();
        const std::vector<f32> before = ViewState(in);
        EXPECT_EQ(shadows.Render(camera), c.drawn);
        EXPECT_EQ(ViewState(in), before);
    }
    // A whole frame leaves the camera's inverse view in the device.
    light->dynamicShadowsClipRect[0] = -1.0f;
    Frame();
    const Matrix44& inverse = cam->GetInverseView();
    EXPECT_TRUE(std::equal(std::begin(inverse.m), std::end(inverse.m), std::begin(in.mView2.m)));
}

// Only a new buffer size rebuilds the shadow maps: the PCF level and a cascade count that the
// device holds at 1 keep them.
TEST_F(ShadowCasters, OnlyANewBufferSizeRebuildsTheMaps)
{
    Build(nullptr);
    RendererShadowManager& shadows = renderer->GetShadowManager();
    Frame();
    struct Step {
        const char* name;
        void (*change)(RendererShadowManager&);
        std::vector<std::string> lines;
    };
    const Step steps[] = {
        {"pcf 8", [](RendererShadowManager& m) { m.SetPCFSampleCount(8); }, {"M Switching to PCF8 shadows"}},
        {"one cascade", [](RendererShadowManager& m) { m.SetCascadeCount(1); }, {}},
        {"512", [](RendererShadowManager& m) { m.SetBufferSize(512); },
         {"M Switching to 512x512 shadow buffers", "M Created depth shadow texture : 512x512"}},
        {"512 again", [](RendererShadowManager& m) { m.SetBufferSize(512); }, {}},
    };
    for (const Step& step : steps) {
        step.change(shadows);
        EffectsTestSupport::LogLines log;
        Frame();
        std::vector<std::string> lines;
        for (const std::string& line : log.Get())
            if (line.find("shadow") != std::string::npos)
                lines.push_back(line);
        EXPECT_EQ(lines, step.lines) << step.name;
        EXPECT_NE(device->iLastReceiverProgram, 0u) << step.name;
    }
}

// A shadow map whose side passes the device's largest texture (several cascades ask for 1024
// whatever the device offers), or whose textures do not fit in the game budget, is not made: the
// frame draws without the shadow, with one line however many frames ask; once there is room, the
// next frame makes it.
TEST_F(ShadowCasters, MapsPastTheLargestTextureOrTheGameBudgetAreNotMade)
{
    Build(nullptr);
    RendererShadowManager& shadows = renderer->GetShadowManager();
    shadows.SetEnabled(false);
    const std::vector<u8> unshadowed = Frame();
    shadows.SetEnabled(true);
    shadows.SetBufferSize(512);
    const std::vector<u32> shadowed = ShadowColumns(Frame());
    ASSERT_EQ(shadows.GetBufferCount(), 1u);
    ASSERT_NE(shadowed, ShadowColumns(unshadowed));
    GameBudget::Reset();
    const u64 refusals = GameBudget::GetRefusalCount();
    const u32 largest = device->GetCapabilities().iMaxTextureSize;

    struct Case {
        const char* what;
        u32 side;
        u32 largest;
        u64 room; // past what is used with a 256 map; 0: no limit
        std::vector<std::string> lines;
        u64 refused;
    };
    const Case cases[] = {
        {"past the largest texture", 1024, 256, 0,
         {"W Shadow map of 1024x1024 refused: past the device's largest texture size of 256"}, 0},
        // The 256 map's textures go first: with them, 1024 x 1024 x 4 bytes do not fit either.
        {"past the game budget", 1024, largest, 1024 * 1024 * 3 - 256 * 256 * 8,
         {"W Shadow map of 4194304 bytes refused: the game's memory budget"}, 1},
    };
    for (const Case& c : cases) {
        device->GetCapabilities().iMaxTextureSize = c.largest;
        shadows.SetBufferSize(256);
        Frame();
        ASSERT_EQ(shadows.GetBufferCount(), 1u) << c.what;
        GameBudget::SetLimit(c.room != 0 ? GameBudget::GetUsed() + c.room : 0);
        const u64 refusalsBefore = GameBudget::GetRefusalCount();
        shadows.SetBufferSize(c.side);
        EffectsTestSupport::LogLines log;
        for (int frame = 0; frame < 3; ++frame) {
            EXPECT_EQ(Frame(), unshadowed) << c.what << " " << frame;
            EXPECT_EQ(shadows.GetBufferCount(), 0u) << c.what << " " << frame;
        }
        std::vector<std::string> lines;
        for (const std::string& line : log.Get())
            if (line.find("refused") != std::string::npos)
                lines.push_back(line.substr(0, c.lines[0].size()));
        EXPECT_EQ(lines, c.lines) << c.what;
        EXPECT_EQ(GameBudget::GetRefusalCount(), refusalsBefore + c.refused) << c.what;
        // With room, the next frame makes the map.
        device->GetCapabilities().iMaxTextureSize = largest;
        GameBudget::SetLimit(0);
        shadows.SetBufferSize(512);
        EXPECT_EQ(ShadowColumns(Frame()), shadowed) << c.what;
        EXPECT_EQ(shadows.GetBufferCount(), 1u) << c.what;
    }
    EXPECT_EQ(GameBudget::GetRefusalCount(), refusals + 1);
    shadows.SetEnabled(false);
    Frame();
    GameBudget::Reset();
}

} // namespace
