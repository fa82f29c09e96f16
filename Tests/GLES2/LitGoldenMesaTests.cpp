// Lit drawing on OpenGL ES 2.0 (Mesa llvmpipe): materials drawn through DrawLitGeometry with
// the generated program pairs, read back and compared with reviewed reference pictures.
#include "GoldenPNG.h"
#include "GLES2TestSupport.h"
#include "MesaContext.h"

#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Graphics/GFXCurve.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXFont.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceContext.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GLES2/GLES2Functions.h"
#include "EngineCore/LowLevel/Graphics/GFXMaterial.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderTarget.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

using namespace Corvane::EngineCore;
using namespace GLES2TestSupport;

namespace {

// Side of the window, of the pictures read back and of the references. The pixel positions written
// into the tests assume 64, so another size needs new positions and new references.
constexpr u16 kSize = 64;

// The texture comes back with one reference, which the fixture holds and releases in TearDown;
// null means the device refused it.
GFXTexture* Texture(u32 size, const std::vector<u8>& texels, bool alpha)
{
    return SquareTexture(size, texels, alpha, GFXTexture::PackSource(0, 1));
}

// One vertex of a grid: position, normal, texture coordinates and the grid coordinates (s, t).
struct GridVertex {
    Vector3 position, normal;
    Vector2 uv;
};

// A grid of columns x rows quads as a triangle list; `at` places the vertex at (s, t) in 0..1.
GFXVertexBuffer* Grid(u8 format, u32 columns, u32 rows, const std::function<GridVertex(f32, f32)>& at,
                      const std::function<void(GFXVertexBuffer&, u32, f32, f32)>& extra = nullptr)
{
    // Six vertices a quad and no sharing, so a 4 x 4 grid has 96. Buffers that run alongside a
    // grid, such as tangents, must have the same count and order.
    const u32 count = columns * rows * 6;
    GFXVertexBuffer* mesh = GFXVertexBuffer::Create(format, GFXVertexBuffer::kUsageStatic, 0, count);
    if (mesh == nullptr || !mesh->Lock(GFXVertexBuffer::kLockWrite))
        return mesh;
    // The quad's two triangles share the diagonal from (0, 0) to (1, 1), and both run
    // counter-clockwise in (s, t).
    static const u32 kCorners[6][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 0}, {1, 1}, {0, 1}};
    u32 v = 0;
    for (u32 row = 0; row < rows; ++row)
        for (u32 column = 0; column < columns; ++column)
            for (const auto& corner : kCorners) {
                // Neighbouring quads compute a shared edge from the same sum: with four columns,
                // the right edge of column 1 and the left edge of column 2 are both 2 / 4. The
                // edges therefore meet exactly.
                const f32 s = f32(column + corner[0]) / f32(columns), t = f32(row + corner[1]) / f32(rows);
                const GridVertex g = at(s, t);
                // Only the attributes the format holds (a lightmap coordinate buffer has no position).
                if (GFXVertexBuffer::GetFormatAttributeOffset(format, GFXVertexBuffer::kPosition) !=
                    GFXVertexBuffer::kAbsent) {
                    mesh->SetPosition(v, g.position);
                    mesh->SetNormal(v, g.normal);
                }
                mesh->SetTexCoord(v, g.uv);
                // The callback runs while the buffer is still locked, so it can write further
                // attributes, such as joint weights, for vertex v.
                if (extra)
                    extra(*mesh, v, s, t);
                ++v;
            }
    mesh->Unlock();
    return mesh;
}

// A turn by `angle` about the z axis through (x, y).
Matrix44 TurnAbout(f32 x, f32 y, f32 angle)
{
    // The entries not written below keep the values of a default matrix. The first column holds
    // (c, s) and the second (-s, c), which is a counter-clockwise turn.
    Matrix44 m;
    const f32 c = std::cos(angle), s = std::sin(angle);
    m.m[0] = c;
    m.m[1] = s;
    m.m[4] = -s;
    m.m[5] = c;
    // The translation is the pivot minus the turned pivot, which leaves the pivot in place. A
    // quarter turn about (1, 0) gives the translation (1, -1): the pivot turns to (0, 1) and moves
    // back to (1, 0).
    m.SetTranslation({x - c * x + s * y, y - s * x - c * y, 0.0f});
    return m;
}

// b applied first, then a.
Matrix44 Multiply(const Matrix44& a, const Matrix44& b) { return Matrix44::Multiply(a, b); }

// Fixture for draws through the kernel's device on a 64 x 64 window, with one material that
// carries the checker texture. Tests adjust the material and the device inputs, hand the meshes
// and textures they make to Keep, and mostly draw through Draw.
class LitGoldenES20 : public ::testing::Test {
protected:
    void SetUp() override
    {
        window = MesaWindow();
        // The kernel gets no main render target, but a frame is begun, so a test can go straight
        // to BeginScene.
        ASSERT_NO_FATAL_FAILURE(StartKernelDevice(device, window, kSize, {.mainRenderTarget = false}));
        // Unlike a hand-made device, this one has to have turned vertex programs on during its own
        // start.
        ASSERT_EQ(device->bUseVertexPrograms, 1u);
        material = static_cast<GFXMaterial*>(GFXMaterial::Create());
        ASSERT_NE(material, nullptr);
        checker = Texture(8, CheckerRGB(), false);
        ASSERT_NE(checker, nullptr);
        material->SetEffectMap0Texture(checker);
    }
    void TearDown() override
    {
        // TearDown runs even when SetUp failed part of the way, hence the null checks. The
        // matrices go first, since the skinning test added them from its own local variables.
        if (device != nullptr)
            device->inputs.aSkinningMatrices.RemoveAll(false, true);
        // Buffers, textures and the material are released before StopKernelDevice, which expects
        // the test to have let go of what it holds.
        for (GFXVertexBuffer* b : buffers)
            b->Release();
        for (GFXTexture* t : textures)
            t->Release();
        if (checker != nullptr)
            checker->Release();
        if (material != nullptr)
            material->Release();
        StopKernelDevice(device);
    }

    // Takes over the creator's reference until TearDown. Null passes through unrecorded, so the
    // caller can wrap a creation call and check the result afterwards.
    GFXVertexBuffer* Keep(GFXVertexBuffer* buffer)
    {
        if (buffer != nullptr)
            buffers.push_back(buffer);
        return buffer;
    }
    GFXTexture* Keep(GFXTexture* texture)
    {
        if (texture != nullptr)
            textures.push_back(texture);
        return texture;
    }

    // One lit draw of the mesh with the material under the projection, on a dark clear; the
    // picture read back, bottom row first.
    std::vector<u8> Draw(GFXVertexBuffer* mesh, const Matrix44& projection, u32 clear = 0x202020FF)
    {
        // The clear colour is set before BeginScene, which is asked to clear; the matrices and the
        // mesh follow once the scene is open.
        device->inputs.iClearColor = clear;
        EXPECT_TRUE(device->BeginScene(true, true, false));
        device->inputs.mProjection = projection;
        device->SetViewMatrix(Matrix44(), nullptr);
        device->SetWorldMatrix(Matrix44(), nullptr);
        device->SetDepthTestAndWrite(true, true);
        device->SetVertexBuffer(mesh);
        // This extra reference is for the device's inputs, so the fixture's own is still there for
        // TearDown to release.
        material->AddRef();
        device->inputs.pMaterial = material;
        EXPECT_TRUE(device->DrawLitGeometry(false, false, 0, 1.0f, 0.0f, 1.0f));
        EXPECT_TRUE(device->EndScene());
        // 64 x 64 x 4 = 16384 bytes, the size the read-back is told it may fill.
        std::vector<u8> pixels(kSize * kSize * 4);
        EXPECT_TRUE(device->GetCurrentRenderTarget()->ReadPixels(pixels.data(), u32(pixels.size()), 0, 0, kSize, kSize,
                                                                 GFXRenderTarget::kPixelsRGBA));
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
        return pixels;
    }

    // Maps -1..1 in x and y onto the whole window. With identity view and world matrices, x lands
    // on pixel (x + 1) * 32, so the edge of a quad at -0.8 falls at 6.4.
    static Matrix44 Orthographic()
    {
        Matrix44 projection;
        projection.SetOrthographic({-1.0f, -1.0f}, {1.0f, 1.0f}, false, -2.0f, 2.0f);
        return projection;
    }

    // Row 0 is the bottom of the picture, so a larger y is higher up: (20, 44) lies in the upper
    // left.
    static const u8* At(const std::vector<u8>& pixels, u32 x, u32 y) { return &pixels[(y * kSize + x) * 4]; }
    // The first channel is widened before adding, as three bytes can reach 765. Alpha is left out.
    static u32 Sum(const u8* p) { return u32(p[0]) + p[1] + p[2]; }

    Kernel* kernel = Kernel::GetInstance();
    GFXDeviceGLES_Window_EGL* window = nullptr;
    GFXDevice* device = nullptr;
    GFXMaterial* material = nullptr;
    GFXTexture* checker = nullptr;
    std::vector<GFXVertexBuffer*> buffers;
    std::vector<GFXTexture*> textures;
};

// A checkered floor running away from the viewer under distance fog: the texture is sharp in
// front and fades to the fog colour toward the far edge.
TEST_F(LitGoldenES20, TexturedFog)
{
    GFXVertexBuffer* floor = Keep(Grid(1, 8, 8, [](f32 s, f32 t) {
        // The floor lies at y = -1 and runs from z = -1.2 to -15.2. The frustum spans half a unit
        // either way at distance 1, so the floor enters the picture at distance 2 and its far edge
        // shows near row 28. Starting closer than 2 leaves no gap along the bottom.
        return GridVertex{{-3.0f + 6.0f * s, -1.0f, -1.2f - 14.0f * t}, {0, 1, 0}, {4.0f * s, 8.0f * t}};
    }));
    ASSERT_NE(floor, nullptr);
    // The unlit colour is twice the emissive one, so 0x80 leaves the checker at about full
    // brightness before the fog.
    material->iEmissive = 0x808080FF;
    device->inputs.bFogOn = 1;
    device->inputs.fFogDensity = 0.15f;
    device->inputs.iFogColor = 0xB0B8C8FF;
    device->inputs.aFogKinds[1] = 1;
    Matrix44 projection;
    projection.SetFrustum(-0.5f, 0.5f, -0.5f, 0.5f, 1.0f, 30.0f);
    const std::vector<u8> pixels = Draw(floor, projection);
    EXPECT_EQ(CompareGolden("textured-fog", kSize, kSize, pixels), "");
}

// A sphere lit per vertex: a warm directional light from the upper left and a red point light
// in front of the lower right.
TEST_F(LitGoldenES20, VertexLights)
{
    GFXVertexBuffer* sphere = Keep(Grid(1, 16, 12, [](f32 s, f32 t) {
        // Latitude runs from the south pole at t = 0 to the north pole at t = 1. At s = 0 the
        // normal is (0, 0, 1) on the equator, so the seam of the grid faces the viewer.
        const f32 longitude = 6.2831853f * s, latitude = 3.1415927f * (t - 0.5f);
        const Vector3 n{std::cos(latitude) * std::sin(longitude), std::sin(latitude),
                        std::cos(latitude) * std::cos(longitude)};
        // The unit normal doubles as the position, scaled by 0.8. At the poles a whole row of
        // vertices falls on one point.
        return GridVertex{{0.8f * n.x, 0.8f * n.y, 0.8f * n.z}, n, {2.0f * s, t}};
    }));
    ASSERT_NE(sphere, nullptr);
    material->SetDynamicLighting(true);
    material->iDiffuse = 0xC0C0C0FF;
    // Kind 2 takes the three floats after the zero as a direction of travel: right, down and away
    // from the viewer, which lights the upper left. Kind 1 takes them as a position, here in front
    // of the sphere at its lower right.
    GFXDevice::GFXLight sun{2, 0, 0.6f, -0.6f, -0.5f, 0.0f, 0xFFF0D0FF};
    GFXDevice::GFXLight lamp{1, 0, 0.9f, -0.7f, 1.0f, 0.6f, 0xFF2020FF};
    device->AddLight(&sun);
    device->AddLight(&lamp);
    const std::vector<u8> pixels = Draw(sphere, Orthographic());
    // Both lights must have reached the draw; the picture alone would not say which one was
    // missing.
    EXPECT_EQ(device->GetFrameStatistics().iLightsDrawn, 2u);
    // Pixel (20, 44) is near (-0.36, 0.39) and (44, 20) mirrors it on the lamp's side, both within
    // the sphere. The margin is loose: the sunny side has to beat just half of the other, as the
    // lamp brightens that one too.
    EXPECT_GT(Sum(At(pixels, 20, 44)), Sum(At(pixels, 44, 20)) / 2) << "upper left lit by the sun";
    EXPECT_GT(At(pixels, 46, 18)[0], At(pixels, 46, 18)[2]) << "lower right reddened by the lamp";
    EXPECT_EQ(CompareGolden("vertex-lights", kSize, kSize, pixels), "");
}

// A flat quad with a normal map of vertical ridges, lit per pixel by a point light near its upper
// left: the ridges show as bands of light and shade that fade away from the light.
TEST_F(LitGoldenES20, PixelLightsNormalMap)
{
    GFXVertexBuffer* quad = Keep(Grid(1, 4, 4, [](f32 s, f32 t) {
        return GridVertex{{-0.8f + 1.6f * s, -0.8f + 1.6f * t, 0.0f}, {0, 0, 1}, {s, t}};
    }));
    // One tangent for each of the quad's 96 vertices, matched by index.
    GFXVertexBuffer* tangents = Keep(GFXVertexBuffer::Create(4, GFXVertexBuffer::kUsageStatic, 0, 4 * 4 * 6));
    ASSERT_NE(quad, nullptr);
    ASSERT_NE(tangents, nullptr);
    ASSERT_TRUE(tangents->Lock(GFXVertexBuffer::kLockWrite));
    for (u32 v = 0; v < 4 * 4 * 6; ++v) {
        // The tangent points along x, the way the quad's s coordinate grows, so the ridges across
        // the map's width tilt the normal left and right on screen.
        const f32 tangent[4] = {1.0f, 0.0f, 0.0f, 1.0f};
        std::memcpy(tangents->GetAttribute(v, GFXVertexBuffer::kTangent), tangent, sizeof tangent);
    }
    tangents->Unlock();
    // Ridges across x: the normal leans left, then right, four times over the map.
    std::vector<u8> normals;
    for (u32 y = 0; y < 16; ++y)
        for (u32 x = 0; x < 16; ++x) {
            // The sine repeats every four texels: x = 0, 1, 2, 3 give leans of 0, 0.7, 0 and -0.7.
            // At 0.7, z is 0.714 and the stored bytes are 216, 128, 218; at -0.7 the first byte is
            // 38. Computing z from the lean keeps the normal at unit length.
            const f32 lean = std::sin(6.2831853f * f32(x) / 4.0f) * 0.7f;
            const f32 z = std::sqrt(1.0f - lean * lean);
            normals.insert(normals.end(), {u8(127.5f + 127.5f * lean), 128, u8(127.5f + 127.5f * z)});
        }
    GFXTexture* normalMap = Keep(Texture(16, normals, false));
    ASSERT_NE(normalMap, nullptr);
    material->SetNormalMapTexture(normalMap);
    material->SetDynamicLighting(true);
    material->iDiffuse = 0xE0E0E0FF;
    material->iEmissive = 0x101010FF;
    // Without this flag the light would be worked out per vertex; the 4 x 4 grid is far too coarse
    // to show the ridges that way.
    device->bPerPixelLighting = 1;
    tangents->AddRef();
    device->inputs.pTangentBuffer = tangents;
    GFXDevice::GFXLight lamp{1, 0, -0.5f, 0.5f, 0.4f, 0.5f, 0xFFFFFFFF};
    device->AddLight(&lamp);
    const std::vector<u8> pixels = Draw(quad, Orthographic());
    EXPECT_EQ(device->aFragmentFeatures[11], 0u) << "features are cleared after the draw";
    // The lamp stands over (-0.5, 0.5). Pixel (18, 46) is near (-0.42, 0.45), almost under it,
    // while (46, 18) is in the opposite corner of the quad.
    EXPECT_GT(Sum(At(pixels, 18, 46)), Sum(At(pixels, 46, 18))) << "brighter near the light";
    EXPECT_EQ(CompareGolden("pixel-lights-normal-map", kSize, kSize, pixels), "");
}

// A strip skinned in the vertex program by three joints that lift and turn its middle and right
// end, lit from the front.
TEST_F(LitGoldenES20, SkinnedStrip)
{
    GFXVertexBuffer* strip = Keep(Grid(
        2, 12, 1,
        [](f32 s, f32 t) {
            // The strip is 1.8 long and 0.3 high, centred on y = -0.4. Its thirds meet at x = -0.3
            // and x = 0.3, the two points about which the joints turn below.
            return GridVertex{{-0.9f + 1.8f * s, -0.55f + 0.3f * t, 0.0f}, {0, 0, 1}, {3.0f * s, 0.5f * t}};
        },
        [](GFXVertexBuffer& mesh, u32 v, f32 s, f32) {
            // Joint 0 holds the left third, joint 1 the middle, joint 2 the right; a quarter
            // on each side of a seam blends the two joints that meet there.
            const f32 x = 3.0f * s;
            // Picks the nearer of the seams at 1 and 2. Away from a seam the vertex follows one
            // joint: x = 0.5 gives joint 0, x = 1.5 gives joint 1 and x = 2.5 gives joint 2.
            const f32 seam = x < 1.5f ? 1.0f : 2.0f;
            const f32 d = x - seam;
            u8 left = u8(x < seam ? seam - 1.0f : seam), right = left;
            f32 w = 0.0f;
            // Twelve columns put the vertices 0.25 apart in x, so in this strip just those right
            // on a seam fall inside the band. There d is 0 and w is 0.5, and the two joints share
            // the vertex evenly.
            if (d > -0.2f && d < 0.2f) {
                left = u8(seam - 1.0f);
                right = u8(seam);
                w = 0.5f + 2.0f * d;
            }
            // The first weight is 255 minus the second, so rounding cannot break the total: w =
            // 0.5 gives 127 and 128, and w = 0 gives 255 and 0.
            const u8 weights[4] = {u8(255 - u8(w * 255.0f + 0.5f)), u8(w * 255.0f + 0.5f), 0, 0};
            const u8 joints[4] = {left, right, 0, 0};
            std::memcpy(mesh.GetAttribute(v, GFXVertexBuffer::kJointWeights), weights, 4);
            std::memcpy(mesh.GetAttribute(v, GFXVertexBuffer::kJointIndices), joints, 4);
        }));
    ASSERT_NE(strip, nullptr);
    // Two influences are enough, as the last two weights written above are zero.
    strip->SetJointsPerVertex(2);
    material->SetDynamicLighting(true);
    material->iDiffuse = 0xA0A0A0FF;
    // Joint 1 turns about the first seam, joint 2 turns further about the second seam, which
    // follows joint 1: a chain, as a skeleton moves a strip.
    Matrix44 still;
    Matrix44 middle = Multiply(TurnAbout(-0.3f, -0.4f, 0.45f), still);
    // The second turn is made in the rest pose and then carried along by the middle joint. Both
    // matrices therefore send the second seam's pivot (0.3, -0.4) to the same place, and the strip
    // stays joined there.
    Matrix44 end = Multiply(middle, TurnAbout(0.3f, -0.4f, 0.55f));
    // The order of adding sets the joint numbers, which must match the indices stored in the
    // vertices.
    device->inputs.aSkinningMatrices.Add(&still);
    device->inputs.aSkinningMatrices.Add(&middle);
    device->inputs.aSkinningMatrices.Add(&end);
    GFXDevice::GFXLight sun{2, 0, 0.2f, -0.3f, -1.0f, 0.0f, 0xFFFFFFFF};
    device->AddLight(&sun);
    const std::vector<u8> pixels = Draw(strip, Orthographic());
    // Pixel (56, 18) is near (0.77, -0.42), inside the strip at rest. The clear colour 0x202020
    // sums to 96, so a sum below 100 means that the background shows and the skinning moved the
    // end away.
    EXPECT_LT(Sum(At(pixels, 56, 18)), 100u) << "the right end is lifted off its rest place";
    EXPECT_EQ(CompareGolden("skinned-strip", kSize, kSize, pixels), "");
}

// A lightmapped checker, dark on the left and bright on the right, with a round decal laid over
// its middle by effect map 1's alpha.
TEST_F(LitGoldenES20, LightmapDecal)
{
    GFXVertexBuffer* quad = Keep(Grid(1, 4, 4, [](f32 s, f32 t) {
        return GridVertex{{-0.8f + 1.6f * s, -0.8f + 1.6f * t, 0.0f}, {0, 0, 1}, {2.0f * s, 2.0f * t}};
    }));
    // Format 7 holds no position, so Grid writes just the coordinates. The 4 x 4 size must equal
    // the quad's, because vertex n of one buffer goes with vertex n of the other.
    GFXVertexBuffer* lightmapUV = Keep(Grid(7, 4, 4, [](f32 s, f32 t) {
        return GridVertex{{0, 0, 0}, {0, 0, 1}, {s, t}};
    }));
    ASSERT_NE(quad, nullptr);
    ASSERT_NE(lightmapUV, nullptr);
    std::vector<u8> ramp;
    for (u32 y = 0; y < 4; ++y)
        for (u32 x = 0; x < 4; ++x) {
            // The columns are 40, 100, 160 and 220, with blue at three quarters: 30, 75, 120 and
            // 165. The result is a slightly warm ramp from left to right.
            const u8 v = u8(40 + x * 60);
            ramp.insert(ramp.end(), {v, v, u8(v * 3 / 4)});
        }
    std::vector<u8> decal;
    for (u32 y = 0; y < 16; ++y)
        for (u32 x = 0; x < 16; ++x) {
            const f32 dx = f32(x) - 7.5f, dy = f32(y) - 7.5f;
            // The disc is centred between texels 7 and 8 with radius 3. Texel (7, 5) has a squared
            // distance of 6.5 and is inside; (7, 4) has 12.5 and is outside. Outside texels keep
            // the green colour with zero alpha, so filtering at the rim does not mix in another
            // colour.
            const bool inside = dx * dx + dy * dy < 3.0f * 3.0f;
            decal.insert(decal.end(), {40, 200, 60, u8(inside ? 255 : 0)});
        }
    GFXTexture* lightmap = Keep(Texture(4, ramp, false));
    GFXTexture* overlay = Keep(Texture(16, decal, true));
    ASSERT_NE(lightmap, nullptr);
    ASSERT_NE(overlay, nullptr);
    material->SetEffectMap1Texture(overlay);
    material->SetTextureCombineMode(4);
    material->SetStaticLighting(true);
    material->SetStaticLightingMode(3);
    // The inputs get a reference of their own to the lightmap and to its coordinate buffer, since
    // Keep releases the test's references later.
    lightmap->AddRef();
    device->inputs.pLightMapTexture = lightmap;
    lightmapUV->AddRef();
    device->inputs.pLightMapUVBuffer = lightmapUV;
    const std::vector<u8> pixels = Draw(quad, Orthographic());
    EXPECT_GT(Sum(At(pixels, 50, 12)), Sum(At(pixels, 14, 12))) << "the lightmap brightens the right";
    // At pixel (19, 19) s and t are about 0.256, and the mesh doubles them to 0.51. That is the
    // middle of the first repeat of the decal, where its alpha is 255.
    EXPECT_GT(At(pixels, 19, 19)[1], At(pixels, 19, 19)[0]) << "the decal is green where its alpha is full";
    EXPECT_EQ(CompareGolden("lightmap-decal", kSize, kSize, pixels), "");
}

// Every pair that the lit-drawing set-up asks for links on Mesa: materials of every combine
// mode with and without their maps, lightmaps, normal and specular maps, vertex colours and
// alpha, fresnel, alpha test; no light, a sun, a sun with two lamps, lit per vertex and per
// pixel; fog of each kind; rigid and skinned vertices.
std::vector<std::pair<u64, u64>> gFailedPairs;
// Counts the calls of the hook. It and the list of failures are globals because the hook is a
// plain function, which cannot carry a reference to the test.
u32 gPairsAsked = 0;

// Stands in for the device's own choice of a program pair while the test runs. It still makes the
// pair current, so the draw goes on as usual, and it notes the keys of a pair that does not link.
bool LinkOrRecord(GFXDevice& device, u64 vertexKey, u64 fragmentKey)
{
    ++gPairsAsked;
    const bool linked = device.UseGenericProgram(vertexKey, fragmentKey);
    if (!linked)
        gFailedPairs.emplace_back(vertexKey, fragmentKey);
    return linked;
}

TEST_F(LitGoldenES20, EveryPairOfTheLitSetUpLinks)
{
    // A 1 x 1 grid has six vertices, so the tangent and colour buffers made by hand need the same
    // number.
    constexpr u32 kVertices = 6;
    auto rigid = [](f32 s, f32 t) { return GridVertex{{s - 0.5f, t - 0.5f, 0.0f}, {0, 0, 1}, {s, t}}; };
    auto weighted = [](GFXVertexBuffer& mesh, u32 v, f32 s, f32) {
        // In a single quad s is 0 or 1. The left edge follows joint 0 with weight 255, and the
        // right edge shares 128 and 127 between joints 0 and 1, again 255 in total.
        const u8 weights[4] = {u8(s > 0.5f ? 128 : 255), u8(s > 0.5f ? 127 : 0), 0, 0};
        const u8 joints[4] = {0, 1, 0, 0};
        std::memcpy(mesh.GetAttribute(v, GFXVertexBuffer::kJointWeights), weights, 4);
        std::memcpy(mesh.GetAttribute(v, GFXVertexBuffer::kJointIndices), joints, 4);
    };
    GFXVertexBuffer* plain = Keep(Grid(1, 1, 1, rigid));
    GFXVertexBuffer* fourWeights = Keep(Grid(2, 1, 1, rigid, weighted));
    GFXVertexBuffer* tangents = Keep(GFXVertexBuffer::Create(4, GFXVertexBuffer::kUsageStatic, 0, kVertices));
    GFXVertexBuffer* colours = Keep(GFXVertexBuffer::Create(3, GFXVertexBuffer::kUsageStatic, 0, kVertices));
    GFXVertexBuffer* lightmapUV = Keep(Grid(7, 1, 1, rigid));
    for (GFXVertexBuffer* b : {plain, fourWeights, tangents, colours, lightmapUV})
        ASSERT_NE(b, nullptr);
    // Four influences are asked for although two weights are zero, so that the keys with the full
    // number of joints come up.
    fourWeights->SetJointsPerVertex(4);
    ASSERT_TRUE(colours->Lock(GFXVertexBuffer::kLockWrite));
    for (u32 v = 0; v < kVertices; ++v)
        colours->SetColor(v, 0x80A0C0E0u);
    colours->Unlock();
    // Sixteen RGBA texels of plain grey serve for every extra map, as this test looks at which
    // programs link and not at the picture.
    std::vector<u8> grey(4 * 4 * 4, 128);
    GFXTexture* map1 = Keep(Texture(4, grey, true));
    GFXTexture* normalMap = Keep(Texture(4, grey, true));
    GFXTexture* specularMap = Keep(Texture(4, grey, true));
    GFXTexture* lightmap = Keep(Texture(4, grey, true));
    ASSERT_NE(lightmap, nullptr);
    // Two matrices, one for each joint index that the weighted mesh uses.
    Matrix44 joints[2];
    device->inputs.aSkinningMatrices.Add(&joints[0]);
    device->inputs.aSkinningMatrices.Add(&joints[1]);

    struct MaterialCase {
        const char* name;
        u8 combineMode;
        // The rows below fill these flags by position, so a flag added or moved here has to be
        // added or moved in each row too.
        bool map1, lit, perPixel, normalMap, specularMap, lightmapMode3, lightmapMode2, vertexColours, vertexAlpha,
            fresnel, alphaTest;
    };
    static const MaterialCase kMaterials[] = {
        {"unlit", 1, false, false, false, false, false, false, false, false, false, false, false},
        {"vertex lit", 1, false, true, false, false, false, false, false, false, false, false, false},
        {"pixel lit, normal and specular maps", 1, false, true, true, true, true, false, false, false, false, false,
         false},
        {"pixel lit, fresnel", 1, false, true, true, false, false, false, false, false, false, true, false},
        {"lightmap mode 3", 1, false, false, false, false, false, true, false, false, false, false, false},
        {"lightmap mode 2, lit", 1, false, true, false, false, false, false, true, false, false, false, false},
        {"vertex colours and alpha, alpha test", 3, true, false, false, false, false, false, false, true, true, false,
         true},
        {"mode 0", 0, false, true, false, false, false, false, false, false, false, false, false},
        {"mode 2", 2, true, true, false, false, false, true, false, false, false, false, false},
        {"mode 4", 4, true, true, true, true, false, false, false, false, false, false, false},
        {"mode 5", 5, true, false, false, false, false, false, false, false, false, false, false},
        {"mode 6", 6, true, true, false, false, false, false, false, false, false, false, false},
        {"mode 7", 7, true, true, true, false, false, false, false, false, false, true, false},
        {"mode 8", 8, true, false, false, false, false, false, false, false, false, false, false},
        {"mode 9", 9, true, true, false, false, false, false, false, false, false, false, false},
        {"mode 10 with tangents", 10, true, true, true, true, false, false, false, false, false, false, false},
        {"mode 11", 11, true, false, false, false, false, true, false, false, false, false, false},
    };
    struct LightCase {
        u32 directional, point;
    };
    // The sets are no light, one sun with two lamps, and five lamps without a sun.
    static const LightCase kLights[] = {{0, 0}, {1, 2}, {0, 5}};
    struct FogCase {
        bool on;
        u8 kinds[3];
    };
    // Fog off, fog with every kind 0, fog with just the middle kind 1, and fog with every kind 1.
    static const FogCase kFogs[] = {{false, {0, 0, 0}}, {true, {0, 0, 0}}, {true, {0, 1, 0}}, {true, {1, 1, 1}}};
    GFXDevice::GFXLight sun{2, 0, 0.3f, -0.5f, -1.0f, 0.0f, 0xFFFFFFFF};
    GFXDevice::GFXLight lamps[5];
    // The lamps stand in a row from x = -0.5 to 0.5, a quarter apart; a light set takes the first
    // few of them.
    for (u32 i = 0; i < 5; ++i)
        lamps[i] = GFXDevice::GFXLight{1, 0, -0.5f + 0.25f * f32(i), 0.3f, 0.5f, 0.8f, 0xFF8040FF};

    // The globals outlive a test, so a repeated run in the same process must start them afresh.
    gFailedPairs.clear();
    gPairsAsked = 0;
    device->SetLinkedProgramHook(&LinkOrRecord);
    // 17 materials, 3 light sets, 4 fogs and 2 meshes make 408 draws.
    for (const MaterialCase& m : kMaterials)
        for (const LightCase& l : kLights)
            for (const FogCase& fog : kFogs)
                for (GFXVertexBuffer* mesh : {plain, fourWeights}) {
                    // Each draw gets a new material, so no map or flag carries over from the case
                    // before. Its single reference goes to the device's inputs, which is why there
                    // is no AddRef here as there is in Draw.
                    GFXMaterial* mat = static_cast<GFXMaterial*>(GFXMaterial::Create());
                    ASSERT_NE(mat, nullptr);
                    mat->SetEffectMap0Texture(checker);
                    mat->SetTextureCombineMode(m.combineMode);
                    if (m.map1)
                        mat->SetEffectMap1Texture(map1);
                    mat->SetDynamicLighting(m.lit);
                    if (m.normalMap)
                        mat->SetNormalMapTexture(normalMap);
                    if (m.specularMap) {
                        mat->SetSpecularMapTexture(specularMap);
                        mat->iSpecular = 0x808080FF;
                    }
                    if (m.lightmapMode3 || m.lightmapMode2) {
                        mat->SetStaticLighting(true);
                        // If a row set both lightmap flags, mode 3 would win.
                        mat->SetStaticLightingMode(m.lightmapMode3 ? 3 : 2);
                        lightmap->AddRef();
                        device->inputs.pLightMapTexture = lightmap;
                        lightmapUV->AddRef();
                        device->inputs.pLightMapUVBuffer = lightmapUV;
                    }
                    if (m.vertexColours) {
                        // Vertex colours use the same static lighting setting as the lightmaps and
                        // come later, so in a row with both they would replace the lightmap mode.
                        // No row combines them.
                        mat->SetStaticLighting(true);
                        mat->SetStaticLightingMode(1);
                        colours->AddRef();
                        device->inputs.pColorBuffer = colours;
                    }
                    mat->SetUseVertexAlpha(m.vertexAlpha);
                    if (m.fresnel) {
                        mat->iFresnel = 0x40608080;
                        mat->iFlags |= GFXMaterial::kFlagFresnelAlpha;
                    }
                    if (m.alphaTest) {
                        mat->iFlags2 |= GFXMaterial::kFlag2OpacityThresholdEnabled;
                        mat->iOpacityThreshold = 128;
                    }
                    // Combine mode 10 gets tangents whether or not the material has a normal map.
                    if (m.normalMap || m.combineMode == 10) {
                        tangents->AddRef();
                        device->inputs.pTangentBuffer = tangents;
                    }
                    // Written for every case, as the flag sits on the device and would otherwise
                    // stay as the last material left it.
                    device->bPerPixelLighting = m.perPixel ? 1 : 0;
                    if (l.directional)
                        device->AddLight(&sun);
                    for (u32 i = 0; i < l.point; ++i)
                        device->AddLight(&lamps[i]);
                    device->inputs.bFogOn = fog.on ? 1 : 0;
                    device->inputs.fFogDensity = 0.1f;
                    device->inputs.iFogColor = 0x808080FF;
                    std::memcpy(device->inputs.aFogKinds, fog.kinds, 3);
                    device->inputs.aFogParams[0] = 1.0f;
                    device->inputs.aFogParams[1] = 0.5f;

                    EXPECT_TRUE(device->BeginScene(true, true, false));
                    device->inputs.mProjection = Orthographic();
                    device->SetViewMatrix(Matrix44(), nullptr);
                    device->SetWorldMatrix(Matrix44(), nullptr);
                    device->SetDepthTestAndWrite(true, true);
                    device->SetVertexBuffer(mesh);
                    device->inputs.pMaterial = mat;
                    // The hook appends to the list during the draw, so a longer list afterwards
                    // ties the failure to this very combination, and the message can name it.
                    const size_t failedBefore = gFailedPairs.size();
                    EXPECT_TRUE(device->DrawLitGeometry(false, false, 0, 1.0f, 0.0f, 1.0f)) << m.name;
                    EXPECT_TRUE(device->EndScene());
                    EXPECT_EQ(gFailedPairs.size(), failedBefore)
                        << m.name << ", " << l.directional << " sun(s) and " << l.point << " lamp(s), fog "
                        << fog.on << " kinds " << int(fog.kinds[0]) << int(fog.kinds[1]) << int(fog.kinds[2])
                        << ", vertex format " << int(mesh->GetFormat()) << ", joints "
                        << int(mesh->GetJointsPerVertex());
                    // Lightmap, colour and tangent buffers are set just in the cases that need
                    // them and nothing else in the loop clears them, so the inputs are let go
                    // before the next case.
                    device->ReleaseInputs();
                }
    // The hook belongs to the device and is taken off before the results are checked.
    device->SetLinkedProgramHook(nullptr);
    // Without this check the test would pass with an empty failure list if the hook had not been
    // called at all.
    EXPECT_GT(gPairsAsked, 0u);
    for (const auto& [vertexKey, fragmentKey] : gFailedPairs)
        ADD_FAILURE() << std::hex << "pair 0x" << vertexKey << " / 0x" << fragmentKey << " does not link";
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// A 2D group on the special program pairs: a textured rectangle turned about its centre, an
// outline, a rounded rectangle and a pie, a line of text in a texture font, and a curve from
// red to blue over it.
TEST_F(LitGoldenES20, TwoDimensionalGroup)
{
    GFXDevice& d = *device;
    // A font whose glyphs are white boxes with a darker band, one per 16 x 16 cell.
    constexpr u32 side = 256, cell = 16;
    std::vector<u8> texels(side * side * 4, 0);
    // Glyphs below 33 keep their transparent cells, so the space in the text drawn later shows
    // nothing.
    for (u32 g = 33; g < 256; ++g)
        for (u32 y = 2; y < cell - 2; ++y)
            for (u32 x = 1; x < 1 + 4 + (g % 9); ++x) {
                // Cell rows count down from the top, while texel rows count up from the bottom.
                // Glyph 65 is in column 1 of cell row 15 - 4 = 11, and its box is 4 + 65 % 9 = 6
                // texels wide after a one-texel margin.
                u8* t = &texels[(((15 - g / 16) * cell + y) * side + (g % 16) * cell + x) * 4];
                t[0] = t[1] = t[2] = (y % 4 < 2) ? 255 : 160;
                t[3] = 255;
            }
    GFXTexture* glyphs = Keep(Texture(side, texels, true));
    ASSERT_NE(glyphs, nullptr);
    GFXFont* font = nullptr;
    ASSERT_TRUE(GFXFont::Create(GFXFont::kKindTexture, font));
    font->SetTexture(glyphs);
    // A width is a fraction of the cell scaled to 255: the margin plus the box. Glyph 65 takes 7
    // of 16 texels, stored as 111. The widest is 13 of 16, stored as 207, so the byte does not
    // overflow.
    for (u32 g = 0; g < 256; ++g)
        font->GetWidths()[g] = u8((5 + (g % 9)) * 255 / 16);

    d.inputs.iClearColor = 0x203040FF;
    ASSERT_TRUE(d.BeginScene(true, true, true));
    ASSERT_TRUE(d.Begin2D(0, 1.0f));
    EXPECT_TRUE(d.DrawRectangle({-0.9f, 0.3f}, {-0.2f, 0.9f}, true, 0x808080FF, 0, checker, true, 0.4f, 0.0f, 0.0f,
                                0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f, true, 4));
    EXPECT_TRUE(d.DrawRectangle({0.1f, 0.3f}, {0.9f, 0.9f}, false, 0xFFFF40FF, 0, nullptr, true, 0.0f, 0.0f, 0.0f, 0.0f,
                                0.0f, 0.0f, 0.0f, 1.0f, 1.0f, true, 4));
    EXPECT_TRUE(d.DrawRoundRectangle({0.2f, 0.4f}, {0.8f, 0.8f}, true, 0x60A0FF80, 0, nullptr, true, 0.0f, 0.0f, 0.0f,
                                     0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f, true, 4, 0.3f));
    // The end angle 4.712389 is one and a half times pi, which leaves a pie of three quarters. The
    // colour's alpha of 0x80 lets the background show through.
    EXPECT_TRUE(d.DrawEllipse({-0.9f, -0.9f}, {-0.3f, -0.3f}, true, 0xFF800080, 0, nullptr, true, 0.0f, 0.0f, 0.0f,
                              0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f, true, 4, 0.0f, 4.712389f));
    // The text has capitals, small letters and a space, which has a width in the font although its
    // cell is empty.
    EXPECT_TRUE(d.DrawText({-0.2f, -0.9f}, {1.0f, -0.3f}, "Ab c", false, false, font, 0x808080FF, 0.0f, 0.5f, 0.0f,
                           0.0f, 0.0f, 0.0f, 0, 1, 4, 0, 0xFFFF, 0x80000080, 0, 0xFFFF, 0));
    ASSERT_TRUE(d.End2D());
    GFXCurve curve;
    for (const Vector3& p : {Vector3{-0.9f, -0.1f, 0}, Vector3{-0.3f, 0.2f, 0}, Vector3{0.3f, -0.2f, 0},
                             Vector3{0.9f, 0.1f, 0}})
        curve.AddPoint(p);
    // A Catmull-Rom curve passes through its control points, so the wave crosses the picture at
    // the positions listed above.
    curve.SetType(Curve3::kTypeCatmullRom);
    curve.SetStartColor(0xFF0000FF);
    curve.SetEndColor(0x0000FFFF);
    // The curve is drawn after the 2D group has ended. With all three matrices at identity its
    // points are taken as positions in -1..1 over the window.
    d.inputs.mProjection.SetIdentity();
    d.inputs.mView.SetIdentity();
    d.inputs.mWorld.SetIdentity();
    ASSERT_TRUE(d.BeginCurves());
    EXPECT_TRUE(d.DrawCurve(&curve, 8, 1.0f));
    EXPECT_TRUE(d.EndCurves());
    EXPECT_TRUE(d.EndScene());
    std::vector<u8> pixels(kSize * kSize * 4);
    ASSERT_TRUE(d.GetCurrentRenderTarget()->ReadPixels(pixels.data(), u32(pixels.size()), 0, 0, kSize, kSize,
                                                       GFXRenderTarget::kPixelsRGBA));
    // The font was not handed to Keep, so it is released here, while its glyph texture is still
    // alive.
    font->Release();
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    EXPECT_EQ(CompareGolden("2d-group", kSize, kSize, pixels), "");
}

// A grey quad under an additive red projector whose map is white in its lower-left quarter only:
// the device started on OpenGL ES 2.0 draws the projector pass, the map lands where the
// projector throws it (its lower-left quarter on the lower left of the projector's square, the
// rest of the quad left grey), and the depth ramp keeps the colour off a quad outside the
// projector's near..far range.
TEST_F(LitGoldenES20, AnAdditiveProjectorReddensWhatItsMapCovers)
{
    GFXVertexBuffer* quad = Keep(Grid(1, 4, 4, [](f32 s, f32 t) {
        return GridVertex{{-0.8f + 1.6f * s, -0.8f + 1.6f * t, 0.0f}, {0, 0, 1}, {s, t}};
    }));
    ASSERT_NE(quad, nullptr);
    std::vector<u8> texels;
    for (u32 y = 0; y < 4; ++y)
        for (u32 x = 0; x < 4; ++x) {
            // Texel row 0 is the bottom of the map, so white fills the lower left 2 x 2 of the 4 x
            // 4 texels.
            const u8 v = x < 2 && y < 2 ? 255 : 0;
            texels.insert(texels.end(), {v, v, v});
        }
    GFXTexture* map = Keep(Texture(4, texels, false));
    ASSERT_NE(map, nullptr);
    // With the checker off the material, the quad shows the emissive colour alone: 0x40 doubled is
    // 128 in each channel.
    material->SetEffectMap0Texture(nullptr);
    material->iEmissive = 0x404040FF;
    // The projector stands 5 units in front of the quad, looking at it, and covers -0.5..0.5.
    Matrix44 view, projection;
    // Moving the world by -5 puts the quad at a depth of 5 from the projector, the number that the
    // ranges below are set around. The projector's square covers pixels 16 to 48 in both
    // directions.
    view.SetTranslation({0.0f, 0.0f, -5.0f});
    projection.SetOrthographic({-0.5f, -0.5f}, {0.5f, 0.5f}, false, 1.0f, 10.0f);
    struct Spot {
        const char* name;
        u32 x, y;
        u8 r;
    };
    // Pixel (24, 24) is near -0.23 in both directions, about 0.27 across the projector's square
    // and so in the white quarter: 128 plus full red stops at 255. Pixel (8, 8) is near -0.73,
    // still on the quad but outside the square.
    const Spot spots[] = {
        {"the map's white quarter", 24, 24, 255}, {"the map's black right half", 40, 24, 128},
        {"the map's black upper half", 24, 40, 128}, {"outside the projector", 8, 8, 128},
    };
    struct Range {
        const char* name;
        f32 nearZ, farZ;
        bool reaches;
    };
    // The quad's depth of 5 lies inside 1..10, past the end of 1..4 and short of 6..10.
    const Range ranges[] = {{"quad within the range", 1.0f, 10.0f, true},
                            {"quad beyond the far distance", 1.0f, 4.0f, false},
                            {"quad before the near distance", 6.0f, 10.0f, false}};
    for (const Range& range : ranges) {
        SCOPED_TRACE(range.name);
        device->bProjectorsEnabled = 1;
        device->AddProjector(Box{{-0.5f, -0.5f, -0.1f}, {0.5f, 0.5f, 0.1f}}, view, projection, 1, map, 0xFF0000FF, 2,
                             range.nearZ, range.farZ);
        // The statistics go on counting from one range to the next, so the draw is measured by the
        // difference.
        const u32 calls = device->GetFrameStatistics().iDrawCalls;
        const std::vector<u8> pixels = Draw(quad, Orthographic());
        // The list is emptied after each range, or the next one would draw the earlier projector
        // as well.
        device->inputs.aProjectors.RemoveAll(false, true);
        device->bProjectorsEnabled = 0;
        // Two calls are expected in all three ranges. A quad out of range is still drawn by the
        // projector pass; the ramp brings its colour to nothing.
        EXPECT_EQ(device->GetFrameStatistics().iDrawCalls - calls, 2u) << "the quad, then the projector pass";
        for (const Spot& spot : spots) {
            const u8* p = At(pixels, spot.x, spot.y);
            // Out of range each spot must keep the plain grey of 128. In range green and blue stay
            // at 128 too, since the projector's colour is pure red.
            EXPECT_NEAR(p[0], range.reaches ? spot.r : 128, 1) << spot.name;
            EXPECT_NEAR(p[1], 128, 1) << spot.name;
            EXPECT_NEAR(p[2], 128, 1) << spot.name;
        }
    }
}

// The program a lit draw chose ends with that draw: a later draw that chooses none draws nothing
// instead of running with the lit draw's program, uniforms and samplers.
TEST_F(LitGoldenES20, ADrawThatChoosesNoProgramDoesNotRunTheLastOne)
{
    GFXVertexBuffer* quad = Keep(Grid(1, 1, 1, [](f32 s, f32 t) {
        return GridVertex{{-0.8f + 1.6f * s, -0.8f + 1.6f * t, 0.0f}, {0, 0, 1}, {s, t}};
    }));
    ASSERT_NE(quad, nullptr);
    // Packs the middle pixel as 0xRRGGBB and drops its alpha, so that it can be compared with the
    // clear colour as one number.
    auto centre = [] {
        u8 p[4] = {};
        glReadPixels(kSize / 2, kSize / 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
        return u32(p[0]) << 16 | u32(p[1]) << 8 | p[2];
    };
    material->iEmissive = 0xFFFFFFFF;
    device->inputs.iClearColor = 0x202020FF;
    ASSERT_TRUE(device->BeginScene(true, true, false));
    device->inputs.mProjection = Orthographic();
    device->SetViewMatrix(Matrix44(), nullptr);
    device->SetWorldMatrix(Matrix44(), nullptr);
    device->SetVertexBuffer(quad);
    material->AddRef();
    device->inputs.pMaterial = material;
    ASSERT_TRUE(device->DrawLitGeometry(false, false, 0, 1.0f, 0.0f, 1.0f));
    // This shows that the quad reaches the centre. Without it, finding the clear colour there at
    // the end would prove nothing.
    ASSERT_NE(centre(), 0x202020u) << "the lit draw covers the centre";

    // Puts the clear colour back over the lit quad, so any other colour at the centre afterwards
    // must come from the second draw.
    ASSERT_TRUE(device->Clear(true, false, false, false, 0x202020FF, true, true, true, true));
    // The mesh is set again so that the refusal below cannot be put down to a missing vertex
    // buffer; what the second draw lacks is a program.
    device->SetVertexBuffer(quad);
    EXPECT_FALSE(device->DrawPrimitives());
    EXPECT_EQ(centre(), 0x202020u);
    EXPECT_TRUE(device->EndScene());
}

} // namespace
