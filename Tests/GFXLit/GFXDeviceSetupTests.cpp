// The draw set-up that needs no material: viewport and scissor, culling and normalisation, the
// fixed-function lights, CPU skinning into the helper ring and the vertex streams.
#include "GFXLitTestSupport.h"

#include "EngineCore/LowLevel/Graphics/GFXRenderTarget.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"

#include <cmath>
#include <cstring>

using namespace GFXLitTestSupport;

namespace {

using SetupTest = LitDeviceTest;

// Equality lets EXPECT_EQ compare a whole rectangle at once, and the stream operator below lets a
// failed check print its four numbers.
struct Rect {
    i32 x, y, w, h;
    bool operator==(const Rect& o) const { return x == o.x && y == o.y && w == o.w && h == o.h; }
};

std::ostream& operator<<(std::ostream& out, const Rect& r)
{
    return out << "(" << r.x << ", " << r.y << ", " << r.w << ", " << r.h << ")";
}

// Reads the viewport the device asked for in its desired state, so the checks need no recorded GL
// calls.
Rect Viewport(const GFXDeviceContext& c)
{
    return {c.desired.iViewportX, c.desired.iViewportY, c.desired.iViewportWidth, c.desired.iViewportHeight};
}

Rect Scissor(const GFXDeviceContext& c)
{
    return {c.desired.iScissorX, c.desired.iScissorY, c.desired.iScissorWidth, c.desired.iScissorHeight};
}

// Writes just the diagonal and leaves the other elements as the default constructor made them,
// which the tests below use as the identity. The determinant is therefore x * y * z: -1 for
// Scaled(-1, 1, 1) and 8 for Scaled(2, 2, 2).
Matrix44 Scaled(f32 x, f32 y, f32 z)
{
    Matrix44 m;
    m.m[0] = x;
    m.m[5] = y;
    m.m[10] = z;
    return m;
}

} // namespace

TEST_F(SetupTest, ViewportAspectAndScissorFollowTheTargetRatiosAndTheClipRectangle)
{
    // The rect holds two corners, x0, y0, x1, y1, in a -1 to 1 range across the viewport, and is
    // passed on only when clip is set. The expected aspect is height over width times factor: 480
    // / 640 = 0.75, or 1.5 with a factor of 2. A 90 degree rotation inverts it, and a zero height
    // gives 1.
    struct Case {
        const char* name;
        GFXRenderTarget::Viewport ratios;
        i16 rotation;
        bool clip;
        f32 rect[4];
        f32 factor;
        Rect viewport, scissor;
        f32 aspect;
    };
    // The clip is relative to the viewport, not to the target. In "quarter target" the viewport is
    // 320 x 240 at (320, 240), so a clip from 0 to 1 starts at 320 + 320 / 2 = 480 and 240 + 240 /
    // 2 = 360 and measures 160 x 120. In "corners swapped" x runs from 0.5 back to -0.5: the
    // scissor starts at 480 and its negative width becomes 0.
    const Case cases[] = {
        {"whole target", {0, 0, 1, 1}, 0, false, {}, 1.0f, {0, 0, 640, 480}, {0, 0, 640, 480}, 0.75f},
        {"turned screen", {0, 0, 1, 1}, 90, false, {}, 1.0f, {0, 0, 640, 480}, {0, 0, 640, 480}, 1.0f / 0.75f},
        {"left half clip", {0, 0, 1, 1}, 0, true, {-1, -1, 0, 1}, 1.0f, {0, 0, 640, 480}, {0, 0, 320, 480}, 0.75f},
        {"clip clamped first", {0, 0, 1, 1}, 0, true, {-3, -2, 0, 5}, 1.0f, {0, 0, 640, 480}, {0, 0, 320, 480}, 0.75f},
        {"corners swapped", {0, 0, 1, 1}, 0, true, {0.5f, 0, -0.5f, 1}, 1.0f, {0, 0, 640, 480}, {480, 240, 0, 240},
         0.75f},
        {"quarter target", {0.5f, 0.5f, 0.5f, 0.5f}, 0, true, {0, 0, 1, 1}, 1.0f, {320, 240, 320, 240},
         {480, 360, 160, 120}, 0.75f},
        {"zero height", {0, 0, 1, 0}, 0, false, {}, 1.0f, {0, 0, 640, 0}, {0, 0, 640, 0}, 1.0f},
        {"caller factor", {0, 0, 1, 1}, 0, false, {}, 2.0f, {0, 0, 640, 480}, {0, 0, 640, 480}, 1.5f},
    };
    // One device serves all the rows, so each pass sets ratios, rotation and clip afresh;
    // otherwise a row would inherit them from the one before.
    for (const Case& c : cases) {
        device->GetCurrentRenderTarget()->SetViewport(c.ratios);
        device->SetViewportRotation(c.rotation);
        // A null rectangle means no clip, and the scissor then equals the viewport, as the rows
        // without a clip expect.
        device->SetupViewport(c.clip ? c.rect : nullptr, c.factor);
        EXPECT_EQ(Viewport(Context()), c.viewport) << c.name;
        EXPECT_EQ(Scissor(Context()), c.scissor) << c.name;
        EXPECT_NEAR(device->fAspectRatio, c.aspect, 1e-5f) << c.name;
    }
}

TEST_F(SetupTest, CullingFollowsTheWorldDeterminantTheFlippedTargetAndTheInvertedDraw)
{
    struct Case {
        const char* name;
        Matrix44 world;
        bool flipped, inverted;
        u32 face;
        bool scaled;
    };
    // Each mirroring swaps the culled face, so a mirrored world in a flipped target comes back to
    // culling the back. That row also counts as unscaled, because the two sign changes bring the
    // determinant back to 1. Inverting the draw swaps the face but leaves the scaled flag alone.
    const Case cases[] = {
        {"identity", Matrix44(), false, false, GFXDeviceContext::kCullBack, false},
        // A determinant of -1 is not 1: the world counts as scaled.
        {"mirrored", Scaled(-1, 1, 1), false, false, GFXDeviceContext::kCullFront, true},
        {"mirrored into a flipped target", Scaled(-1, 1, 1), true, false, GFXDeviceContext::kCullBack, false},
        {"inverted draw", Matrix44(), false, true, GFXDeviceContext::kCullFront, false},
        {"scaled", Scaled(2, 2, 2), false, false, GFXDeviceContext::kCullBack, true},
    };
    for (const Case& c : cases) {
        device->inputs.mWorld = c.world;
        device->bTargetFlipped = c.flipped;
        device->bInvertCulling = c.inverted;
        device->SetupCulling();
        EXPECT_EQ(Context().desired.bCullEnabled, 1u) << c.name << ": no material, never two-sided";
        EXPECT_EQ(Context().desired.iCullFace, c.face) << c.name;
        EXPECT_EQ(device->bWorldScaled, c.scaled ? 1u : 0u) << c.name;
    }
    // A flipped target turns the projection's y terms upside down, and only those.
    device->inputs.mProjection = Scaled(1, 2, 3);
    // Element 7 lies in the same group of four as element 5. Giving it a value shows that the flip
    // negates element 5 alone (2 becomes -2) and not the whole group.
    device->inputs.mProjection.m[7] = 5;
    device->bTargetFlipped = 1;
    device->SetupMatrices();
    EXPECT_EQ(Context().mProjection.m[5], -2.0f);
    EXPECT_EQ(Context().mProjection.m[7], 5.0f);
    EXPECT_EQ(Context().mProjection.m[10], 3.0f);
}

// Normalisation needs two things at once, a scaled world and a light in a list that counts. The
// steps change one of them at a time on the same device, so their order matters.
TEST_F(SetupTest, ScaledWorldsNormaliseOnlyWhenThePassHasDirectionalOrPointLights)
{
    GFXDevice::GFXLight point{1, 0, 0, 0, 0, 0.1f, 0xFFFFFFFF};
    GFXDevice::GFXLight second{1, 0x100, 0, 0, 0, 0.1f, 0xFFFFFFFF};
    device->inputs.mWorld = Scaled(2, 2, 2);
    device->SetupCulling();
    EXPECT_EQ(Context().desired.bNormalizeEnabled, 0u) << "unlit";
    // List 8 is filled while list 7 is still empty. The other way round, the light in list 7 would
    // already enable normalisation and hide that list 8 has no say.
    device->inputs.aLights[8].Add(&second);
    device->SetupCulling();
    EXPECT_EQ(Context().desired.bNormalizeEnabled, 0u) << "the second point list does not count";
    device->inputs.aLights[7].Add(&point);
    device->SetupCulling();
    EXPECT_EQ(Context().desired.bNormalizeEnabled, 1u);
    // Both lights stay in their lists here, so the change back to 0 can come only from the world
    // matrix.
    device->inputs.mWorld = Matrix44();
    device->SetupCulling();
    EXPECT_EQ(Context().desired.bNormalizeEnabled, 0u) << "an unscaled world keeps unit normals";
}

TEST_F(SetupTest, FixedFunctionLightsAreCarriedIntoObjectSpace)
{
    // The first field is 2 for the directional lights and 1 for the point lights. Three vector
    // components follow the second field, then the attenuation and the colour. The three
    // directions lie along different axes, so a swapped component would show.
    GFXDevice::GFXLight lights[5] = {
        {2, 0, 1, 0, 0, 0, 0xFF0000FF}, {2, 0, 0, 1, 0, 0, 0x00FF00FF}, {2, 0, 0, 0, 1, 0, 0x0000FFFF},
        {1, 0, 5, 6, 7, 0.25f, 0xFFFFFFFF}, {1, 0x100, 1, 2, 3, 0.5f, 0x808080FF}};
    for (u32 i = 0; i < 3; ++i)
        device->inputs.aLights[6].Add(&lights[i]);
    device->inputs.aLights[7].Add(&lights[3]);
    device->inputs.aLights[8].Add(&lights[4]);
    Matrix44 inverseWorld;
    // The matrix moves by -1 on each axis, and SetupLights reads it from mWorld2 as the inverse
    // world. A point light at (5, 6, 7) thus lands at x = 4 in object space, while a direction
    // must ignore the translation.
    inverseWorld.SetTranslation({-1, -1, -1});
    device->inputs.mWorld2 = inverseWorld;
    device->SetupLights();
    ASSERT_EQ(Context().aDirLights.GetCount(), 3u);
    for (u32 i = 0; i < 3; ++i) {
        const GFXDeviceContext::DirLight& d = Context().aDirLights[i];
        EXPECT_EQ(d.iColor, lights[i].iColor);
        // Zero components become -0.0f when negated, which still compares equal to 0.0f.
        EXPECT_EQ(d.x, -lights[i].x) << "directions are negated and not moved";
        EXPECT_EQ(d.y, -lights[i].y);
        EXPECT_EQ(d.z, -lights[i].z);
    }
    ASSERT_EQ(Context().aPntLights.GetCount(), 2u);
    EXPECT_EQ(Context().aPntLights[0].x, 4.0f);
    EXPECT_EQ(Context().aPntLights[0].fAttenuation, 0.25f);
    // The light from list 8 has z = 3, and 3 - 1 = 2 identifies it as the second entry, after the
    // one from list 7.
    EXPECT_EQ(Context().aPntLights[1].z, 2.0f) << "the second list follows the first";
    EXPECT_EQ(Context().desired.bLightingEnabled, 1u);

    // All three lists have to be emptied, as each of them fed the lights set up above. The
    // lighting flag is then checked after another SetupLights, which works it out again.
    for (u32 list = 6; list <= 8; ++list)
        device->inputs.aLights[list].RemoveAll(false, true);
    device->SetupLights();
    EXPECT_EQ(Context().desired.bLightingEnabled, 0u);
}

namespace {

// Skinned vertices in format 2: position, normal, texture coordinates, four weight bytes and
// four joint-index bytes.
GFXVertexBuffer* SkinnedBuffer(u32 count, const u8 (&weights)[4], const u8 (&joints)[4])
{
    GFXVertexBuffer* buffer = GFXVertexBuffer::Create(2, GFXVertexBuffer::kUsageStatic, 0, count);
    if (buffer == nullptr || !buffer->Lock(GFXVertexBuffer::kLockWrite))
        return buffer;
    for (u32 v = 0; v < count; ++v) {
        buffer->SetPosition(v, {1.0f, 2.0f, 3.0f});
        buffer->SetNormal(v, {0.0f, 0.0f, 1.0f});
        buffer->SetTexCoord(v, {0.25f, 0.75f});
        // Weights and indices are copied as raw bytes. A weight is a share of 255, so the four
        // should add up to 255 for a full influence.
        std::memcpy(buffer->GetAttribute(v, GFXVertexBuffer::kJointWeights), weights, 4);
        std::memcpy(buffer->GetAttribute(v, GFXVertexBuffer::kJointIndices), joints, 4);
    }
    buffer->Unlock();
    buffer->SetJointsPerVertex(4);
    return buffer;
}

// A pure translation keeps the expected results simple: the skinned position is the original plus
// each joint's offset times its weight.
Matrix44 Moved(f32 x, f32 y, f32 z)
{
    Matrix44 m;
    m.SetTranslation({x, y, z});
    return m;
}

} // namespace

// Runs SetupGeometry on the fixed-function path and reads the skinned vertices back from the
// helper buffer, then checks that the position stream points at them.
TEST_F(SetupTest, CpuSkinningWeighsTheJointsAndBoundsThePalette)
{
    struct Case {
        const char* name;
        u8 weights[4];
        u8 joints[4];
        // Where the vertex at (1, 2, 3) should end up. With weights 128 and 127, x is 1 + 10 * 128
        // / 255, about 6.02, and y is 2 + 20 * 127 / 255, about 11.96. In the row with a zero
        // weight, the later 255 on joint 1 would add 20 to y if it were still read.
        Vector3 expected;
    };
    // Joint 0 moves by x + 10, joint 1 by y + 20; the palette has two entries.
    const Case cases[] = {
        {"first joint alone", {255, 0, 0, 0}, {0, 1, 0, 0}, {11, 2, 3}},
        {"a zero weight ends the influences", {255, 0, 255, 0}, {0, 1, 1, 0}, {11, 2, 3}},
        {"two joints", {128, 127, 0, 0}, {0, 1, 0, 0}, {1 + 10 * 128 / 255.0f, 2 + 20 * 127 / 255.0f, 3}},
        {"index past the palette is identity", {255, 0, 0, 0}, {7, 0, 0, 0}, {1, 2, 3}},
    };
    Matrix44 palette[2] = {Moved(10, 0, 0), Moved(0, 20, 0)};
    device->inputs.aSkinningMatrices.Add(&palette[0]);
    device->inputs.aSkinningMatrices.Add(&palette[1]);
    for (const Case& c : cases) {
        GFXVertexBuffer* buffer = SkinnedBuffer(3, c.weights, c.joints);
        ASSERT_NE(buffer, nullptr);
        device->SetVertexBuffer(buffer);
        buffer->Release();
        ASSERT_TRUE(device->SetupGeometry());
        ASSERT_EQ(device->bSkinnedDraw, 1u) << c.name;
        ASSERT_EQ(device->bSkinning, 0u) << c.name << ": the fixed-function path skins on the CPU";
        const GFXDevice::HelperBuffer& helper = device->GetInternals().aHelperBuffers[GFXDevice::kHelperSkinning];
        // The helper is shared by successive draws, so the index must start from iFirst. Adding 2
        // picks the last of the three vertices, which shows that the loop reached the end.
        const Vector3 p = helper.pBuffer->GetPosition(helper.iFirst + 2);
        EXPECT_NEAR(p.x, c.expected.x, 1e-4f) << c.name;
        EXPECT_NEAR(p.y, c.expected.y, 1e-4f) << c.name;
        EXPECT_NEAR(p.z, c.expected.z, 1e-4f) << c.name;
        EXPECT_EQ(helper.pBuffer->GetTexCoord(helper.iFirst + 2).y, 0.75f) << c.name;
        const GFXDeviceContext::Streams& s = Context().aStreams;
        EXPECT_EQ(s.apStreamData[GFXDeviceContext::kStreamPosition], helper.pBuffer->GetData()) << c.name;
        // The stream pointer stays at the start of the helper's data; the draw's own range is
        // given separately, as a byte offset of first vertex times stride.
        EXPECT_EQ(s.iBaseVertexOffset, helper.iFirst * helper.pBuffer->GetStride()) << c.name;
        device->EndDraw();
    }
}

TEST_F(SetupTest, SkinnedDrawsWithoutSkinnedVerticesAreSkipped)
{
    const u8 weights[4] = {255, 0, 0, 0}, joints[4] = {0, 0, 0, 0};
    GFXVertexBuffer* buffer = SkinnedBuffer(3, weights, joints);
    device->SetVertexBuffer(buffer);
    buffer->Release();
    // An earlier draw leaves its range in the helper.
    Matrix44 joint = Moved(1, 0, 0);
    device->inputs.aSkinningMatrices.Add(&joint);
    ASSERT_TRUE(device->SetupGeometry());
    ASSERT_TRUE(device->DrawPrimitives());
    device->EndDraw();
    // Empties the record of GL calls, so the check at the end sees nothing of the first draw,
    // which did succeed.
    gl.TakeCalls();
    // No palette this time: nothing is skinned and nothing of the earlier range is drawn.
    device->inputs.aSkinningMatrices.RemoveAll(false, true);
    // SetupGeometry still reports success without a palette. The skip shows up later, as a null
    // position stream and a DrawPrimitives that returns false.
    ASSERT_TRUE(device->SetupGeometry());
    EXPECT_EQ(Context().aStreams.apStreamData[GFXDeviceContext::kStreamPosition], nullptr);
    EXPECT_FALSE(device->DrawPrimitives());
    EXPECT_TRUE(gl.CallsStartingWith("glDraw").empty());
}

TEST_F(SetupTest, TheSkinningHelperIsARingThatWrapsWithAnOrphaningLock)
{
    // The device is brought up again with another vendor string before any input is set, since the
    // inputs live in the device. This test needs a helper backed by a device buffer, which it
    // asserts in the loop.
    TearDown();
    Bring("NVIDIA Corporation");
    const u8 weights[4] = {255, 0, 0, 0}, joints[4] = {0, 0, 0, 0};
    Matrix44 joint = Moved(1, 0, 0);
    device->inputs.aSkinningMatrices.Add(&joint);
    // Reserving up front fixes the capacity at 4096 vertices, on which the wrap point and all the
    // byte counts below depend.
    ASSERT_TRUE(device->ReserveHelperBuffer(GFXDevice::kHelperSkinning, 4096));
    struct Step {
        u32 first;
        bool orphaned;
        const char* upload;
    };
    // A 4096-vertex helper (format 8, 44 bytes a vertex): 1000 vertices, 1000 more after them,
    // then 3000 that do not fit and wrap to vertex 0.
    const u32 counts[3] = {1000, 1000, 3000};
    // The second draw starts at byte 1000 * 44 = 44000. The third would end at 2000 + 3000 = 5000,
    // past 4096, so it restarts at 0 and writes 3000 * 44 = 132000 bytes.
    const Step steps[3] = {{0, false, "glBufferSubData(GL_ARRAY_BUFFER, 0, 44000,"},
                           {1000, false, "glBufferSubData(GL_ARRAY_BUFFER, 44000, 44000,"},
                           {0, true, "glBufferSubData(GL_ARRAY_BUFFER, 0, 132000,"}};
    for (u32 i = 0; i < 3; ++i) {
        GFXVertexBuffer* buffer = SkinnedBuffer(counts[i], weights, joints);
        device->SetVertexBuffer(buffer);
        buffer->Release();
        // Drops the calls made while the source buffer was built and set, so that the counts below
        // cover just the skinning upload.
        gl.TakeCalls();
        ASSERT_TRUE(device->SetupGeometry());
        const GFXDevice::HelperBuffer& helper = device->GetInternals().aHelperBuffers[GFXDevice::kHelperSkinning];
        ASSERT_TRUE(helper.pBuffer->HasDeviceBuffer());
        EXPECT_EQ(helper.pBuffer->GetVertexCount(), 4096u);
        EXPECT_EQ(helper.iFirst, steps[i].first) << "draw " << i;
        // iEnd is one past the last vertex of the draw, and so the place where the next draw
        // starts if it fits.
        EXPECT_EQ(helper.iEnd, steps[i].first + counts[i]) << "draw " << i;
        // Orphaning (flag 1) re-specifies the whole buffer before the write; appending keeps
        // the earlier draws' vertices.
        const Calls specified = gl.CallsStartingWith("glBufferData(GL_ARRAY_BUFFER, 180224, null");
        // The size in the expected call is the full helper, 4096 * 44 = 180224 bytes, and not the
        // range being written.
        EXPECT_EQ(specified.size(), steps[i].orphaned ? 1u : 0u) << "draw " << i;
        EXPECT_EQ(gl.CallsStartingWith(steps[i].upload).size(), 1u) << "draw " << i;
        EXPECT_EQ(Context().aStreams.apStreamBuffer[GFXDeviceContext::kStreamPosition],
                  helper.pBuffer->GetDeviceBuffer());
        device->EndDraw();
    }
}

// Sets up the same inputs twice, with the additive flag as the one difference. The second pass
// also shows that a colour stream bound earlier is cleared rather than left in the context.
TEST_F(SetupTest, AnAdditivePassNeverBindsTheVertexColours)
{
    GFXVertexBuffer* vertices = GFXVertexBuffer::Create(1, GFXVertexBuffer::kUsageStatic, 0, 3);
    GFXVertexBuffer* colors = GFXVertexBuffer::Create(3, GFXVertexBuffer::kUsageStatic, 0, 3);
    ASSERT_NE(vertices, nullptr);
    ASSERT_NE(colors, nullptr);
    device->SetVertexBuffer(vertices);
    vertices->Release();
    // The reference to the colour buffer passes to the inputs here, which is why it isn't released
    // like the vertex buffer above.
    device->inputs.pColorBuffer = colors;
    ASSERT_TRUE(device->SetupVertexStreams());
    EXPECT_NE(Context().aStreams.apStreamBuffer[GFXDeviceContext::kStreamColor], nullptr);
    EXPECT_EQ(Context().desired.bColorMaterial, 1u);
    device->bAdditivePass = 1;
    ASSERT_TRUE(device->SetupVertexStreams());
    EXPECT_EQ(Context().aStreams.apStreamBuffer[GFXDeviceContext::kStreamColor], nullptr);
    EXPECT_EQ(Context().desired.bColorMaterial, 0u);
    EXPECT_EQ(device->bVertexColors, 0u);
}
