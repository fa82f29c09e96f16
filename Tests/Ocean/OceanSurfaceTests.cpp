/*
 * Drives a scene's ocean through UpdateOcean and the scene's setters, then checks the mesh, the
 * reflecting object and the height queries against values worked out by hand. An update works with
 * the field of an earlier request and posts a new one to the ocean updater, and the busy flag
 * drops to 0 when that request is done. Tests that look for waves in the vertices therefore
 * update, wait for idle, then update and wait again. The centre moves in the same update, after
 * the reflecting object has been placed, so that object trails the centre by one frame. Shading
 * mode is a device switch shared by all scenes, and an ocean takes its vertex format from it.
 */
#include "OceanTestSupport.h"

#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectCameraAttributes.h"
#include "EngineCore/LowLevel/Core/Maths/Quaternion.h"

#include <cmath>

using namespace OceanTestSupport;

namespace {

class OceanSurface : public OceanTest {
protected:
    // An 8 x 8 ocean of unit 1 seen from a camera; one update done and its request finished.
    Object* Start(Scene& scene, const Vector3& cameraPosition)
    {
        // EXPECT and not ASSERT, because a fatal gtest assertion can only be used in a function
        // that returns void.
        EXPECT_TRUE(scene.CreateOcean(8, 1.0f, 4.0f));
        Object* camera = AddCamera(scene, cameraPosition);
        scene.UpdateOcean(0.1f);
        EXPECT_TRUE(WaitIdle(scene));
        // A borrowed pointer: AddCamera has already released its own reference, so use it only
        // while the scene holds the camera.
        return camera;
    }

    // Copies every byte of every vertex, so a comparison also catches changes in normals or other
    // attributes. The buffer is used without a null check, so the ocean must have been created
    // first.
    static Bytes VertexBytes(Scene& scene)
    {
        GFXVertexBuffer* vertices = Vertices(scene);
        return Bytes(vertices->GetData(), vertices->GetData() + vertices->GetVertexCount() * vertices->GetStride());
    }
};

TEST_F(OceanSurface, CentreFollowsTheCameraInStepsOfTwoUnits)
{
    struct Case {
        f32 cameraX, cameraZ, unit, centreX, centreZ;
    };
    // The step is 2 x unit and the quotient is cut towards zero. 3.9 / 2 = 1.95 gives 1 step, so
    // 2, where rounding would give 4. -2.5 / 2 = -1.25 gives -1 step, so -2, where a floor would
    // give -4. With unit 2 the step is 4: -9 / 4 = -2.25 gives -8.
    const Case cases[] = {
        {2.5f, 0.0f, 1.0f, 2.0f, 0.0f},
        {-2.5f, 3.9f, 1.0f, -2.0f, 2.0f},
        {5.0f, -9.0f, 2.0f, 4.0f, -8.0f},
        // Far from the origin the texel offset wraps at once rather than by steps of N.
        {-1.0e9f, 3.0e9f, 1.0f, -1.0e9f, 3.0e9f},
    };
    for (const Case& c : cases) {
        Scene scene;
        ASSERT_TRUE(scene.CreateOcean(8, c.unit, 4.0f));
        AddCamera(scene, {c.cameraX, 10.0f, c.cameraZ});
        scene.UpdateOcean(0.1f);
        // Exact comparison works even for the last case: floats near 1e9 are 64 or more apart, so
        // both coordinates are already multiples of 2 and come back unchanged.
        EXPECT_EQ(scene.GetOcean().position.x, c.centreX) << c.cameraX;
        EXPECT_EQ(scene.GetOcean().position.z, c.centreZ) << c.cameraZ;
        EXPECT_TRUE(WaitIdle(scene));
    }
}

TEST_F(OceanSurface, HeightsComeFromTheFieldFadedWithDistance)
{
    Scene scene;
    ASSERT_TRUE(scene.CreateOcean(8, 1.0f, 4.0f));
    Object* camera = AddCamera(scene, {2.5f, 0.0f, 0.0f});
    // Read before the update, because the time advances when the request is posted and not when it
    // is finished.
    const f32 time = scene.GetOcean().oceanTime;
    scene.UpdateOcean(0.5f);
    // The request carries the ocean time advanced by frequency x dt.
    EXPECT_FLOAT_EQ(scene.GetOcean().oceanTime, time + 0.2f * 0.5f);
    ASSERT_TRUE(WaitIdle(scene));
    // The second update displaces the mesh by the field of the first request.
    std::vector<f32> field(scene.GetOcean().heights->GetReal(), scene.GetOcean().heights->GetReal() + 64);
    camera->GetTransform().SetTranslation({2.5f, 0.0f, 0.0f}, kGlobalSpace);
    scene.UpdateOcean(0.5f);
    ASSERT_TRUE(WaitIdle(scene));

    GFXVertexBuffer* vertices = Vertices(scene);
    // The fade reaches zero at three quarters of the ocean's side: 0.75 x 8 x 1 = 6 units from the
    // camera.
    const f32 radius = 0.75f * 8 * 1.0f;
    // Centre x = 2, so the texel offset u = 2: vertex (i, j) reads texel ((2 + i) % 8, j).
    for (u32 i = 0; i < 8; ++i) {
        for (u32 j = 0; j < 8; ++j) {
            const Vector3 p = vertices->GetPosition(i * 8 + j);
            // Horizontal distance only: p.x is local, so the centre's 2 is added, and p.y is left
            // out. A vertex at local (0, 0) is 0.5 from the camera and fades to 1 - 0.5 / 6, about
            // 0.917.
            const f32 d = (Vector3(2.0f + p.x, 0.0f, p.z) - Vector3(2.5f, 0.0f, 0.0f)).GetLength();
            const f32 fade = std::max(0.0f, 1.0f - d / radius);
            // A field value of 0.5 is the rest level, so values below it give troughs. The texel
            // index wraps at 8: for i = 7, (2 + 7) % 8 reads row 1.
            EXPECT_NEAR(p.y, fade * 2.0f * (field[((2 + i) % 8) * 8 + j] - 0.5f), 1e-5f) << i << "," << j;
            if (i == 0 || j == 0) {
                // Exactly zero here, where the check above would let 1e-5 pass.
                EXPECT_EQ(p.y, 0.0f) << "the horizon ring is flat";
            }
        }
    }
    // Interior normals point up; the border keeps its normal.
    for (u32 i = 1; i < 7; ++i)
        for (u32 j = 1; j < 7; ++j)
            EXPECT_GT(vertices->GetNormal(i * 8 + j).y, 0.5f) << i << "," << j;
    // Vertices 0 and 63 are opposite corners of the grid.
    EXPECT_EQ(vertices->GetNormal(0), Vector3(0.0f, 1.0f, 0.0f));
    EXPECT_EQ(vertices->GetNormal(63), Vector3(0.0f, 1.0f, 0.0f));
}

TEST_F(OceanSurface, ZeroFrequencyFreezesTheWaves)
{
    Scene scene;
    Object* camera = Start(scene, {0.0f, 5.0f, 0.0f});
    scene.GetOcean().wavesFrequency = 0.0f;
    const Bytes before = VertexBytes(scene);
    const f32 time = scene.GetOcean().oceanTime;
    // Far enough on both axes to move the centre: 6.5 goes to 6, and -3 / 2 = -1.5 is cut to -1
    // step, so -2.
    camera->GetTransform().SetTranslation({6.5f, 5.0f, -3.0f}, kGlobalSpace);
    scene.UpdateOcean(0.5f);
    EXPECT_EQ(scene.GetOcean().position.x, 6.0f) << "the centre still follows";
    EXPECT_EQ(scene.GetOcean().position.z, -2.0f);
    // Checked with no wait after the update, since waiting would let a posted request finish and
    // go unnoticed.
    EXPECT_EQ(scene.GetOcean().busy.load(), 0) << "no request posted";
    EXPECT_EQ(kernel->GetOceanUpdater()->GetPendingCount(), 0u);
    EXPECT_EQ(scene.GetOcean().oceanTime, time);
    EXPECT_TRUE(VertexBytes(scene) == before);
}

TEST_F(OceanSurface, ZeroAmplitudeFlattensOnce)
{
    Scene scene;
    Start(scene, {0.0f, 5.0f, 0.0f});
    // The first update's request only reaches the vertices in this second one.
    scene.UpdateOcean(0.1f);
    ASSERT_TRUE(WaitIdle(scene));
    GFXVertexBuffer* vertices = Vertices(scene);
    // Vertex 27 has to be off zero first, or the flatness checks below would pass without the
    // setter doing anything.
    ASSERT_NE(vertices->GetPosition(3 * 8 + 3).y, 0.0f);

    scene.SetOceanWavesAmplitude(0.0f);
    // No update has run since the setter, so the setter itself must reset heights and normals.
    for (u32 v = 0; v < 64; ++v) {
        ASSERT_EQ(vertices->GetPosition(v).y, 0.0f) << v;
        ASSERT_EQ(vertices->GetNormal(v), Vector3(0.0f, 1.0f, 0.0f)) << v;
    }
    scene.UpdateOcean(0.1f);
    ASSERT_TRUE(WaitIdle(scene));
    EXPECT_EQ(vertices->GetPosition(3 * 8 + 3).y, 0.0f) << "no displacement at amplitude 0";

    // Setting the same value again changes nothing.
    ASSERT_TRUE(vertices->Lock(GFXVertexBuffer::kLockReadWrite));
    // Height 7 on vertex 9, the first one inside the border, is a marker: a second flattening
    // would set it back to 0.
    vertices->SetPosition(9, Vector3(vertices->GetPosition(9).x, 7.0f, vertices->GetPosition(9).z));
    vertices->Unlock();
    scene.SetOceanWavesAmplitude(0.0f);
    EXPECT_EQ(vertices->GetPosition(9).y, 7.0f);
}

TEST_F(OceanSurface, VertexColoursWithoutPerPixelShading)
{
    struct Case {
        bool bgra;
        u8 bytes[3];
    };
    // The same colour in both byte orders: first and third bytes swap, while the second byte and
    // the alpha stay put.
    for (const Case& c : {Case{false, {0x40, 0x50, 0x60}}, Case{true, {0x60, 0x50, 0x40}}}) {
        // Must come before CreateOcean, so that the mesh is built with the vertex format of this
        // mode.
        SetShaded(false);
        kernel->GetGFXDevice()->GetCapabilities().bColorBGRA = c.bgra ? 1 : 0;
        Scene scene;
        scene.SetOceanWavesAmplitude(1e-5f); // nearly flat: every interior normal is (0, 1, 0)
        scene.GetOcean().fresnelBias = 0.2f;
        // Against a range of 1e6, the few units between camera and vertex count for next to
        // nothing.
        scene.GetOcean().surfaceColorMaxDistance = 1e6f;
        ASSERT_TRUE(scene.CreateOcean(8, 1.0f, 4.0f));
        Object* camera = AddCamera(scene, {0.0f, 5.0f, 0.0f});
        // Looking straight down: the camera's axis is (0, 1, 0), so the fresnel term is the bias.
        Quaternion down;
        down.SetEulerAngles(3.14159265f * 0.5f, 0.0f, 0.0f);
        camera->GetTransform().SetRotation(down, kGlobalSpace);
        scene.UpdateOcean(0.1f);
        ASSERT_TRUE(WaitIdle(scene));
        scene.UpdateOcean(0.1f);
        ASSERT_TRUE(WaitIdle(scene));
        GFXVertexBuffer* vertices = Vertices(scene);
        // Vertex 28 is row 3, column 4, well inside the border, whose colour is not rewritten.
        const u8* color = vertices->GetAttribute(3 * 8 + 4, GFXVertexBuffer::kColor);
        EXPECT_EQ(color[0], c.bytes[0]);
        EXPECT_EQ(color[1], c.bytes[1]);
        EXPECT_EQ(color[2], c.bytes[2]);
        EXPECT_EQ(color[3], 51) << "trunc(0.2 x 255)";
        EXPECT_EQ(vertices->GetColor(0), 0xFFFFFFFFu) << "the border keeps its colour";
    }
}

TEST_F(OceanSurface, ReflectingObjectFacesTheCameraSide)
{
    Scene scene;
    scene.GetOcean().position.y = 1.0f;
    scene.SetOceanReflectorBias(0.25f);
    scene.GetOcean().reflectedObjectsMaxSurfaceDistance = 42.0f;
    ASSERT_TRUE(scene.CreateOcean(8, 1.0f, 4.0f));
    Object* camera = AddCamera(scene, {3.0f, 0.0f, 0.0f});
    static_cast<ObjectCameraAttributes*>(camera->GetAttributes(ObjectType::kCamera))->SetFarDistance(500.0f);
    // The object is placed before the centre moves: it takes the centre of the frame before.
    scene.UpdateOcean(0.1f);
    ASSERT_TRUE(WaitIdle(scene));
    // Height is the sea level plus the bias, 1 + 0.25. The camera at x = 3 moves the centre to 2,
    // but this frame's object still stands at 0; the loop below finds it at 2.
    EXPECT_EQ(scene.GetOcean().object->GetTransform().GetTranslation(), Vector3(0.0f, 1.25f, 0.0f));
    struct Case {
        f32 cameraY;
        f32 angle;
    };
    // Angles are in units of pi. A camera exactly at sea level, y = 1, counts as above, although
    // it is lower than the object at 1.25, so the side is judged by the sea level without the
    // bias.
    for (const Case& c : {Case{5.0f, -0.5f}, Case{1.0f, -0.5f}, Case{-2.0f, 0.5f}}) {
        camera->GetTransform().SetTranslation({3.0f, c.cameraY, 0.0f}, kGlobalSpace);
        scene.UpdateOcean(0.1f);
        ASSERT_TRUE(WaitIdle(scene));
        Object* object = scene.GetOcean().object;
        Quaternion expected;
        expected.SetEulerAngles(c.angle * 3.14159265f, 0.0f, 0.0f);
        const Quaternion& rotation = object->GetTransform().GetRotation();
        // A turn about x alone leaves y and z at zero, so x and w describe it: about -0.707 and
        // 0.707 for -0.5 pi.
        EXPECT_FLOAT_EQ(rotation.x, expected.x) << c.cameraY;
        EXPECT_FLOAT_EQ(rotation.w, expected.w) << c.cameraY;
        EXPECT_EQ(object->GetTransform().GetTranslation(), Vector3(2.0f, 1.25f, 0.0f));
        auto* reflector = static_cast<ObjectReflectorAttributes*>(object->GetAttributes(ObjectType::kReflector));
        EXPECT_EQ(reflector->refractionFarDistance, 500.0f);
        EXPECT_EQ(reflector->reflectionClipOffset, 42.0f);
    }
}

TEST_F(OceanSurface, QueriesInterpolateAndStayOnTheGrid)
{
    Scene scene;
    scene.GetOcean().position.y = 1.5f;
    ASSERT_TRUE(scene.CreateOcean(8, 1.0f, 4.0f));
    // Heights and normals linear in the grid indices: bilinear sampling is then exact.
    GFXVertexBuffer* vertices = Vertices(scene);
    ASSERT_TRUE(vertices->Lock(GFXVertexBuffer::kLockReadWrite));
    for (u32 a = 0; a < 8; ++a) {
        for (u32 b = 0; b < 8; ++b) {
            // Here a runs along z and b along x, so the vertex index grows by 8 for one step in x.
            const u32 v = a + 8 * b;
            const Vector3 p = vertices->GetPosition(v);
            vertices->SetPosition(v, Vector3(p.x, f32(a) + 8.0f * f32(b), p.z));
            vertices->SetNormal(v, Vector3(f32(b), 1.0f, f32(a)));
        }
    }
    vertices->Unlock();
    // D = 4: fz = 4 + z picks the row, fx = 4 + x the column.
    struct Case {
        f32 x, z;
        f32 height;
        Vector3 normal;
    };
    // First case: fx = 3.5 and fz = 4.25, so the height is 4.25 + 28 + 1.5 = 33.75. Third case: fx
    // = 7.5 and fz = 7.9 both sample 7 on either side, giving 7 + 56 + 1.5 = 64.5. Then x = 4
    // gives fx = 8, and z = -4.5 gives fz = -0.5, both outside the grid.
    const Case cases[] = {
        {-0.5f, 0.25f, 4.25f + 8.0f * 3.5f + 1.5f, {3.5f, 1.0f, 4.25f}},
        {-3.75f, -3.75f, 0.25f + 8.0f * 0.25f + 1.5f, {0.25f, 1.0f, 0.25f}},
        // Within one unit of the far edges the ceiling sample is the last row and column.
        {3.5f, 3.9f, 7.0f + 8.0f * 7.0f + 1.5f, {7.0f, 1.0f, 7.0f}},
        // Off the grid: the mean height and straight up.
        {4.0f, 0.0f, 1.5f, {0.0f, 1.0f, 0.0f}},
        {0.0f, -4.5f, 1.5f, {0.0f, 1.0f, 0.0f}},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(scene.GetOceanHeight(c.x, c.z), c.height, 1e-4f) << c.x << "," << c.z;
        // The expected normals are longer than 1: the query returns the plain blend and does not
        // normalise it.
        const Vector3 normal = scene.GetOceanNormal(c.x, c.z);
        EXPECT_NEAR(normal.x, c.normal.x, 1e-4f) << c.x << "," << c.z;
        EXPECT_NEAR(normal.y, c.normal.y, 1e-4f);
        EXPECT_NEAR(normal.z, c.normal.z, 1e-4f) << c.x << "," << c.z;
    }

    // Without normals, or without an ocean, the normal is straight up; the height is the mean.
    SetShaded(false);
    ASSERT_TRUE(scene.CreateOcean(8, 1.0f, 4.0f));
    EXPECT_EQ(scene.GetOceanNormal(0.5f, 0.5f), Vector3(0.0f, 1.0f, 0.0f));
    scene.DestroyOcean(false);
    // The sea level set before creation outlives the ocean.
    EXPECT_EQ(scene.GetOceanHeight(0.5f, 0.5f), 1.5f);
    EXPECT_EQ(scene.GetOceanNormal(0.5f, 0.5f), Vector3(0.0f, 1.0f, 0.0f));
}

TEST_F(OceanSurface, AChangeOfShadingModeRebuildsAndKeepsTheFoamMap)
{
    Scene scene;
    Resource* foam = kernel->GetResourceFactory()->GetResource(ResourceType::Texture, String("Foam"), String(), false);
    ASSERT_NE(foam, nullptr);
    scene.SetOceanFoamMap(static_cast<GFXTexture*>(foam));
    // Gives up the test's own reference; from here on the pointer is only compared, never
    // followed.
    foam->Release();
    ASSERT_TRUE(scene.CreateOcean(8, 1.0f, 4.0f));
    AddCamera(scene, {0.0f, 5.0f, 0.0f});
    ASSERT_NE(scene.GetOcean().normalMap, nullptr);

    SetShaded(false);
    // The switch alone does not touch the mesh; the next update notices the new mode and rebuilds.
    scene.UpdateOcean(0.1f);
    ASSERT_TRUE(WaitIdle(scene));
    EXPECT_EQ(Vertices(scene)->GetFormat(), 6);
    EXPECT_EQ(scene.GetOcean().normalMap, nullptr);
    EXPECT_EQ(scene.GetOcean().foamMap, foam);

    SetShaded(true);
    scene.UpdateOcean(0.1f);
    ASSERT_TRUE(WaitIdle(scene));
    EXPECT_EQ(Vertices(scene)->GetFormat(), 1);
    EXPECT_EQ(scene.GetOcean().foamMap, foam);
    scene.DestroyOcean(false);
    // An explicit destroy lets go of the foam map, unlike the rebuilds above.
    EXPECT_EQ(scene.GetOcean().foamMap, nullptr);
}

TEST_F(OceanSurface, SettersReachTheReflectingObject)
{
    Scene scene;
    ASSERT_TRUE(scene.CreateOcean(4, 1.0f, 4.0f));
    scene.SetOceanSurfaceColor(0x01020304u);
    scene.SetOceanUnderwaterFogColor(0x05060708u);
    scene.SetOceanUnderwaterFogDensity(0.75f);
    // No update runs in this test, so the setters must write to the reflector directly.
    auto* reflector =
        static_cast<ObjectReflectorAttributes*>(scene.GetOcean().object->GetAttributes(ObjectType::kReflector));
    EXPECT_EQ(reflector->reflectionClearColor, 0x01020304u);
    EXPECT_EQ(reflector->refractionClearColor, 0x05060708u);
    EXPECT_EQ(reflector->refractionFogColor, 0x05060708u);
    EXPECT_EQ(reflector->refractionPassValue, 0.75f);
    scene.SetOceanUseFramebufferAsRefractionMap(true);
    EXPECT_EQ(reflector->GetRefractionRenderMap(), nullptr);
    // Compares the whole flags word, so no other flag may be set.
    EXPECT_EQ(scene.GetOcean().flags, SceneOcean::kFlagFramebufferRefraction);
}

TEST_F(OceanSurface, SceneUpdateRunsTheOceanUnlessPaused)
{
    Scene scene;
    ASSERT_TRUE(scene.CreateOcean(8, 1.0f, 4.0f));
    AddCamera(scene, {4.5f, 5.0f, 0.0f});
    scene.SetPaused(true);
    scene.Update(-1, 0.1f);
    // Had the paused scene updated its ocean, the camera at 4.5 would have drawn the centre to 4.
    EXPECT_EQ(scene.GetOcean().position.x, 0.0f);
    scene.SetPaused(false);
    scene.Update(-1, 0.1f);
    EXPECT_EQ(scene.GetOcean().position.x, 4.0f);
    EXPECT_TRUE(WaitIdle(scene));
}

} // namespace
