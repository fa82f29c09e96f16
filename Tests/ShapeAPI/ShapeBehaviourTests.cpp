// Shape package behaviour beyond one call: map names completed from the running model's folder,
// resource handles as effect map 0, overrides cleared, joint overrides that recompute the pose
// only on change, clone modifiers, and curves sampled along their length.
#include "ShapeAPITestsSupport.h"

#include <cmath>

using namespace ShapeAPITestsSupport;

namespace {

class ShapeBehaviour : public ShapeAPITest {
protected:
    // The native of "package.name" called from outside any handler.
    static u32 CallNative(const char* package, const char* name, std::vector<Record>& arguments, Record* results)
    {
        const NativeAPIRow* row = NativeAPITable::Find(package, name);
        EXPECT_NE(row, nullptr) << name;
        return row != nullptr && row->function != nullptr
                   ? row->function(static_cast<u32>(arguments.size()), arguments.data(), results)
                   : 0u;
    }
    Record ObjectRecord(Object* object)
    {
        Record record;
        record.SetHandleIndex(runtime->CreateHandle(AIRuntime::kHandleObject, object, false));
        return record;
    }
    Record ResourceRecord(void* resource, u32 kind = AIRuntime::kHandleResource)
    {
        Record record;
        record.SetHandleIndex(runtime->CreateHandle(kind, resource, false));
        return record;
    }
    static Record Number(f32 value)
    {
        Record record;
        record.SetNumber(value);
        return record;
    }
    static Record Text(const char* text)
    {
        Record record;
        Record::SetString(record, text);
        return record;
    }
    std::string EffectMap0Override(u32 subset)
    {
        const GFXMeshInstance::OverriddenParams* record = Instance().GetSubsetOverriddenParams(subset);
        if (record == nullptr || record->pEffectMap0Override == nullptr)
            return "none";
        return std::string(static_cast<Resource*>(record->pEffectMap0Override)->GetName().GetBuffer()) + ":" +
               std::to_string(record->iEffectMap0OverrideKind);
    }
    u32 HeadIndex() const { return skeleton->FindJointIndex(Crc32::ComputeString("Head", 0)); }
};

// A model in the folder Maps completes a bare name to Maps/Stone; a name with a folder stays as
// it is, and a native called while no model runs uses the name unchanged.
TEST_F(ShapeBehaviour, MapNamesCompleteFromTheRunningModelsFolder)
{
    ModelMaker painter("Maps/Painter");
    painter.Handler("onRun", "function Painter.onRun(code) out = (loadstring(code))() end", AIHandler::kFlagCustom);
    painter.Function("mention", "function Painter.mention() return {application.getCurrentUser, "
                                "shape.overrideMeshSubsetMaterialEffectMap0, "
                                "shape.overrideMeshSubsetMaterialNormalMap, shape.getMeshSubsetMaterialNormalMapOverride} end");
    AIInstance* painting = user->GetAIController().AddAIModel(painter.Get());
    ASSERT_NE(painting, nullptr);
    AIVariable argument;
    argument.SetStringValue(String((std::string(kShapePrologue) +
                                    "shape.overrideMeshSubsetMaterialEffectMap0(s, 0, 'Stone') "
                                    "shape.overrideMeshSubsetMaterialNormalMap(s, 1, 'Maps/Stone') "
                                    "return shape.getMeshSubsetMaterialNormalMapOverride(s, 1)")
                                       .c_str()));
    EXPECT_EQ(painting->CallHandler("onRun", 1, &argument), 0u);
    EXPECT_EQ(Global("out"), "Maps/Stone");
    EXPECT_EQ(EffectMap0Override(0), "Maps/Stone:1");

    ASSERT_EQ(AIInstance::GetRunningInstance(), nullptr);
    std::vector<Record> arguments = {ObjectRecord(shaped), Number(2), Text("Stone")};
    Record results[1];
    EXPECT_EQ(CallNative("shape", "overrideMeshSubsetMaterialEffectMap0", arguments, results), 0u);
    EXPECT_EQ(EffectMap0Override(2), "Stone:1");
}

// Effect map 0 takes a resource handle of a map type and chooses the kind from the resource;
// a sound resource, or a handle of another kind, changes nothing.
TEST_F(ShapeBehaviour, EffectMap0TakesResourceHandlesOfMapTypesOnly)
{
    Resource* mirror = factory->GetResource(ResourceType::RenderMap, String("Mirror"), String(), true);
    ASSERT_NE(mirror, nullptr);
    mirror->Release();
    Record results[1];
    struct HandleCase {
        Record map;
        std::string expected;
    };
    std::vector<HandleCase> cases = {
        {ResourceRecord(mirror, AIRuntime::kHandleObject), "none"},
        {ResourceRecord(sound), "none"},
        {ResourceRecord(nullptr), "none"},
        {ResourceRecord(mirror), "Mirror:3"},
        {ResourceRecord(sound), "Mirror:3"},
        {ResourceRecord(clip), "Clip:4"},
    };
    for (const HandleCase& c : cases) {
        std::vector<Record> arguments = {ObjectRecord(shaped), Number(1), c.map};
        CallNative("shape", "overrideMeshSubsetMaterialEffectMap0", arguments, results);
        EXPECT_EQ(EffectMap0Override(1), c.expected);
    }
    // The whole-mesh form: every subset.
    std::vector<Record> arguments = {ObjectRecord(shaped), ResourceRecord(mirror)};
    CallNative("shape", "overrideMeshMaterialEffectMap0", arguments, results);
    EXPECT_EQ(EffectMap0Override(0) + " " + EffectMap0Override(2), "Mirror:3 Mirror:3");
}

// An empty name clears effect map 0 whatever the kind; nil clears the other slots.
TEST_F(ShapeBehaviour, OverridesClearWithAnEmptyNameOrNil)
{
    EXPECT_EQ(RunWith("shape.overrideMeshSubsetMaterialEffectMap0(s, 0, 'Mirror', 3) "
                      "local a, b = shape.getMeshSubsetMaterialEffectMap0Override(s, 0) "
                      "shape.overrideMeshSubsetMaterialEffectMap0(s, 0, '', 4) "
                      "return native.describe(a, b, shape.getMeshSubsetMaterialEffectMap0Override(s, 0))"),
              "'Mirror',3,'',0");
    EXPECT_EQ(RunWith("shape.overrideMeshSubsetMaterialEffectMap1(s, 0, 'Stone') "
                      "local a = shape.getMeshSubsetMaterialEffectMap1Override(s, 0) "
                      "shape.overrideMeshSubsetMaterialEffectMap1(s, 0, nil) "
                      "local c, d = shape.getMeshSubsetMaterialEffectMap1Override(s, 0) "
                      "return native.describe(a, c, d)"),
              "'Stone','',nil");
}

// A movie override of effect map 0 stands for the material's own movie; an override of another
// kind leaves the material's movie in charge.
TEST_F(ShapeBehaviour, EffectMap0MovieOfTheOverrideOrTheMaterial)
{
    Resource* intro = factory->GetResource(ResourceType::Movie, String("Intro"), String(), true);
    ASSERT_NE(intro, nullptr);
    intro->Release();
    const auto keyed = [](Resource* movie) { return static_cast<MOVMovie*>(movie)->HasFlag(MOVMovie::kTransparentColor); };
    RunWith("shape.overrideMeshSubsetMaterialEffectMap0(s, 0, 'Intro', 4) "
            "shape.setMeshSubsetMaterialEffectMap0MovieTransparentColor(s, 0, 1, 1, 1, 0) return ''");
    EXPECT_TRUE(keyed(intro));
    EXPECT_FALSE(keyed(clip));
    RunWith("shape.overrideMeshSubsetMaterialEffectMap0(s, 0, 'Stone') "
            "shape.setMeshSubsetMaterialEffectMap0MovieTransparentColor(s, 0, 1, 1, 1, 0) return ''");
    EXPECT_TRUE(keyed(clip));
}

// An override stored again with the same values does not recompute the pose; a different one does.
TEST_F(ShapeBehaviour, RepeatedJointOverridesDoNotRecompute)
{
    GFXSkinningData::Joint& head = Skinning(skinned)->GetJoint(HeadIndex());
    const std::string set = "shape.overrideSkeletonJointTranslation(k, 'Head', 0, 5, 0, 2, 1) ";
    const std::string get = "return native.describe(shape.getSkeletonJointTranslation(k, 'Head', 2))";
    EXPECT_EQ(RunWith(set + get), "0,5,0");
    head.vPosition = Vector3(9.0f, 9.0f, 9.0f);
    EXPECT_EQ(RunWith(set + get), "9,9,9");
    EXPECT_EQ(RunWith("shape.overrideSkeletonJointTranslation(k, 'Head', 0, 6, 0, 2, 1) " + get), "0,6,0");

    EXPECT_EQ(RunWith("shape.setSkeletonJointInheritsParentUniformScale(k, 'Head', true) " + get), "0,6,0");
    head.vPosition = Vector3(9.0f, 9.0f, 9.0f);
    EXPECT_EQ(RunWith("shape.setSkeletonJointInheritsParentUniformScale(k, 'Head', true) " + get), "9,9,9");
    // Custom scales always recompute.
    EXPECT_EQ(RunWith("shape.setSkeletonJointCustomScale(k, 'Head', 1, 1, 1) " + get), "0,6,0");
}

// A follower takes the master's overrides on every recomputation; a link that would make a
// skeleton follow itself, directly or through others, is refused.
TEST_F(ShapeBehaviour, CloneModifiersFollowAndRefuseLoops)
{
    EXPECT_EQ(RunWith("shape.addSkeletonCloneModifier(f, k) shape.addSkeletonCloneModifier(f, k) "
                      "shape.overrideSkeletonJointTranslation(k, 'Head', 0, 7, 0, 2, 1) "
                      "return native.describe(shape.getSkeletonJointTranslation(f, 'Head', 2))"),
              "0,7,0");
    EXPECT_EQ(Skinning(skinned)->GetCloneModifierCount(), 1u);
    RunWith("shape.addSkeletonCloneModifier(k, f) shape.addSkeletonCloneModifier(k, k) return ''");
    EXPECT_EQ(Skinning(follower)->GetCloneModifierCount(), 0u);
    EXPECT_EQ(Skinning(skinned)->GetCloneModifierCount(), 1u);
}

// Joint placement in world and parent space goes through the object's own transform: an object
// moved by (10, 0, 0) and turned 90 degrees about Y.
TEST_F(ShapeBehaviour, JointSpacesFollowTheObjectsTransform)
{
    Transform& transform = skinned->GetTransform();
    transform.SetTranslation(Vector3(10.0f, 0.0f, 0.0f), kParentSpace);
    Quaternion turn;
    turn.SetEulerAngles(0.0f, 1.5707964f, 0.0f);
    transform.SetRotation(turn, kParentSpace);
    transform.Update();
    struct SpaceCase {
        const char* code;
        const char* expected;
    };
    const SpaceCase cases[] = {
        // Head sits at (0, 2, 0) in the object's own space, on the turning axis.
        {"return native.describe(shape.getSkeletonJointTranslation(k, 'Head', 0))", "10,2,0"},
        {"return native.describe(shape.getSkeletonJointTranslation(k, 'Head', 1))", "10,2,0"},
        {"return native.describe(shape.getSkeletonJointTranslation(k, 'Head', 7))", "0,2,0"},
        // A world position given back comes out where it was put.
        {"shape.overrideSkeletonJointTranslation(k, 'Head', 10, 5, 0, 0, 1) "
         "return native.describe(shape.getSkeletonJointTranslation(k, 'Head', 2))",
         "0,5,0"},
    };
    for (const SpaceCase& c : cases) {
        EXPECT_EQ(RunWith(c.code), c.expected) << c.code;
    }
    // The object's own turn given in parent space (w negated, as scripts give it) is no turn at
    // all in the object's space.
    RunWith("shape.overrideSkeletonJointRotationQuaternion(k, 'Head', " + std::to_string(turn.x) + ", " +
            std::to_string(turn.y) + ", " + std::to_string(turn.z) + ", " + std::to_string(-turn.w) + ", 1, 1) return ''");
    const Quaternion& stored = Skinning(skinned)->GetJoint(HeadIndex()).qRotationOverride;
    EXPECT_NEAR(std::fabs(stored.w), 1.0f, 1e-5f);
    EXPECT_NEAR(stored.x * stored.x + stored.y * stored.y + stored.z * stored.z, 0.0f, 1e-5f);
}

TEST_F(ShapeBehaviour, CurvesSampleAlongTheirLength)
{
    struct CurveCase {
        const char* code;
        const char* expected;
    };
    const CurveCase cases[] = {
        // Colours run from the start colour to the end colour.
        {"shape.setCurveStartColor(s, 0, 1, 0, 0) shape.setCurveEndColor(s, 0, 0, 0, 1) "
         "return native.describe(shape.evaluateCurve(s, 0, 0.5))",
         "1,0,0,0.5,0,0.5,1"},
        // A new curve has no point; one point is everywhere.
        {"shape.addCurve(s, 0) return native.describe(shape.evaluateCurve(s, 1, 0.3))", "0,0,0,1,1,1,1"},
        {"shape.addCurve(s, 2) shape.addCurvePoint(s, 1, 3, 4, 5) "
         "return native.describe(shape.getCurveLength(s, 1), shape.evaluateCurve(s, 1, 0.3))",
         "0,3,4,5,1,1,1,1"},
        // Catmull-Rom through the same points ends on the last one.
        {"shape.addCurve(s, 3) for _, p in ipairs({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}) do "
         "shape.addCurvePoint(s, 1, p[1], p[2], p[3]) end return native.describe(shape.evaluateCurve(s, 1, 2))",
         "1,1,0,1,1,1,1"},
        // A type above 3 evaluates as a polyline.
        {"shape.addCurve(s, 7) for _, p in ipairs({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}) do "
         "shape.addCurvePoint(s, 1, p[1], p[2], p[3]) end "
         "return native.describe(shape.getCurveLength(s, 1), shape.evaluateCurve(s, 1, 0.75))",
         "2,1,0.5,0,1,1,1,1"},
        // Removing the only curves leaves the shape's curve list empty; later removals do nothing.
        {"shape.removeCurve(s, 0) shape.removeCurvePoint(s, 0, 0) "
         "return native.describe(shape.getCurveCount(s), shape.getCurvePointCount(s, 0))",
         "0,0"},
    };
    for (const CurveCase& c : cases) {
        RemakeObjects();
        EXPECT_EQ(RunWith(c.code), c.expected) << c.code;
    }
}

} // namespace

#include "../Media/ShortMovie.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GLES/GLESRecorder.h"
#include "EngineCore/LowLevel/Movie/MOVPlayer.h"

namespace ShapeMovieTests {

// The material Wood shows a real short clip in effect map 0: ten frames of 32x32 whose top half
// decodes to (200, 63, 32) and whose bottom half is white (the graphics device is up, as a movie
// opens only with a texture to show its frames in).
class ShapeMovies : public ShapeAPITest {
protected:
    void SetUp() override
    {
        ShapeAPITest::SetUp();
        ASSERT_TRUE(ShortMovie::ReadyClip(folder));
    }
    void TearDown() override
    {
        wood->SetEffectMap0Movie(clip);
        ShapeAPITest::TearDown();
    }

    // A freshly opened clip as Wood's effect map 0 movie (the material holds it).
    MOVMovie* FreshClip()
    {
        MOVMovie* movie = Kernel::GetInstance()->GetMOVPlayer()->OpenExternalMovie(Origin::Game, String("clip.ogg"));
        if (movie != nullptr) {
            wood->SetEffectMap0Movie(movie);
            movie->Release();
        }
        return movie;
    }
    f32 Number(const std::string& expression) { return std::stof(Describe(expression)); }

    GLESRecorder gl;
};

TEST_F(ShapeMovies, EffectMap0ClipPlaysPausesAndStops)
{
    MOVMovie* movie = FreshClip();
    ASSERT_NE(movie, nullptr);
    const std::string cursor = "shape.getMeshSubsetMaterialEffectMap0MoviePlaybackCursor(s, 0)";
    const std::string progress = "shape.getMeshSubsetMaterialEffectMap0MoviePlaybackProgress(s, 0)";
    EXPECT_EQ(Describe(cursor), "0");
    EXPECT_LT(Number(progress), 1.0f);
    // A subset without a material, or an object without a shape, still has no movie to answer for.
    EXPECT_EQ(Describe("shape.getMeshSubsetMaterialEffectMap0MoviePlaybackCursor(s, 1), "
                       "shape.getMeshSubsetMaterialEffectMap0MoviePlaybackProgress(n, 0)"),
              "-1,-1");

    RunWith("shape.playMeshSubsetMaterialEffectMap0Movie(s, 0) return ''");
    ASSERT_TRUE(ShortMovie::DrawUntil(movie, [&] { return Number(cursor) > 0.0f; }));
    RunWith("shape.pauseMeshSubsetMaterialEffectMap0Movie(s, 0) return ''");
    ASSERT_TRUE(ShortMovie::SettleTurn(movie));
    const f32 held = Number(cursor);
    ShortMovie::DrawFor(movie, std::chrono::milliseconds(150));
    EXPECT_EQ(Number(cursor), held);

    RunWith("shape.playMeshSubsetMaterialEffectMap0Movie(s, 0) return ''");
    EXPECT_TRUE(ShortMovie::DrawUntil(movie, [&] { return Number(progress) == 1.0f; }));
    RunWith("shape.stopMeshSubsetMaterialEffectMap0Movie(s, 0) return ''");
    movie->GetTexture();
    EXPECT_EQ(Describe(cursor), "0");
    EXPECT_TRUE(movie->HasFlag(MOVMovie::kPaused));
}

// Colours in 0 to 1 (times 255, truncated); tolerance 0 keys the exact colour only, -1 clears a
// key set before.
TEST_F(ShapeMovies, EffectMap0ColourKeyOnDecodedFrames)
{
    struct Case {
        std::string keys; // colour keys set in turn, as r, g, b, tolerance
        u8 top;           // alpha over the (200, 63, 32) half
        u8 bottom;        // alpha over the white half
    } cases[] = {
        {"{200.5, 63.5, 32.5, 0}", 0, 255},
        {"{190.5, 63.5, 32.5, 0}", 255, 255},
        {"{200.5, 63.5, 32.5, 0}, {200.5, 63.5, 32.5, -1}", 255, 255},
    };
    for (const Case& c : cases) {
        MOVMovie* movie = FreshClip();
        ASSERT_NE(movie, nullptr) << c.keys;
        RunWith("for _, k in ipairs({" + c.keys + "}) do "
                "shape.setMeshSubsetMaterialEffectMap0MovieTransparentColor(s, 0, k[1] / 255, k[2] / 255, k[3] / 255, k[4]) "
                "end shape.playMeshSubsetMaterialEffectMap0Movie(s, 0) return ''");
        ASSERT_TRUE(ShortMovie::DrawUntil(movie, [movie] { return movie->IsFrameReady(); })) << c.keys;
        EXPECT_EQ(ShortMovie::AlphaAt(movie, 5, 24), c.top) << c.keys;
        EXPECT_EQ(ShortMovie::AlphaAt(movie, 5, 5), c.bottom) << c.keys;
    }
}

} // namespace ShapeMovieTests
