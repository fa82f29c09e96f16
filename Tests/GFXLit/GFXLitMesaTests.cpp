// The whole lit draw on Mesa's OpenGL ES 1.1 driver: a textured, lightmapped, CPU-skinned mesh
// lit by two lights, read back and compared with a reviewed reference picture.
#include "../GFXDevice/GoldenImage.h"
#include "../GFXDevice/ES11KernelDevice.h"

#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceContext.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GLES/GFXDeviceGLES_Window_EGL.h"
#include "EngineCore/LowLevel/Graphics/GFXMaterial.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderTarget.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

using namespace Corvane::EngineCore;

namespace {

// The target is square, 64 by 64 pixels, so the picture read back takes 64 * 64 * 4 = 16384 bytes.
constexpr u16 kSize = 64;
// Cells along each side of the mesh: 4 * 4 cells of two triangles give 96 vertices, and s and t
// move in steps of a quarter.
constexpr u32 kGrid = 4;

GFXTexture* Texture(u32 size, const std::vector<u8>& rgb)
{
    // The bytes in rgb must match the size passed: Ramp fills 4 * 4 texels of three bytes, 48 in
    // all.
    return GLES2TestSupport::SquareTexture(size, rgb, false, GFXTexture::PackSource(1, 1));
}

// A lightmap dark on the left, bright on the right.
std::vector<u8> Ramp()
{
    std::vector<u8> rgb;
    for (u32 y = 0; y < 4; ++y)
        for (u32 x = 0; x < 4; ++x) {
            // The columns get 20, 45, 70 and 95, and blue gets half of that rounded down: 10, 22,
            // 35 and 47. The blue deficit gives the lightmap a tint, so a swap of its channels
            // would show in the picture.
            const u8 v = u8(20 + x * 25);
            rgb.insert(rgb.end(), {v, v, u8(v / 2)});
        }
    return rgb;
}

using LitMesaTest = ES11KernelDevice::Fixture<kSize>;

} // namespace

TEST_F(LitMesaTest, TexturedLightmappedSkinnedMeshLitByTwoLights)
{
    // A grid of quads as a triangle list over -0.8..0.8; the right half bends towards the
    // viewer through a second joint, the vertices in between weigh both joints.
    const u32 vertexCount = kGrid * kGrid * 6;
    GFXVertexBuffer* mesh = GFXVertexBuffer::Create(2, GFXVertexBuffer::kUsageStatic, 0, vertexCount);
    GFXVertexBuffer* lightmapUV = GFXVertexBuffer::Create(7, GFXVertexBuffer::kUsageStatic, 0, vertexCount);
    ASSERT_NE(mesh, nullptr);
    ASSERT_NE(lightmapUV, nullptr);
    ASSERT_TRUE(mesh->Lock(GFXVertexBuffer::kLockWrite));
    ASSERT_TRUE(lightmapUV->Lock(GFXVertexBuffer::kLockWrite));
    static const u32 kCorners[6][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 0}, {1, 1}, {0, 1}};
    u32 v = 0;
    for (u32 row = 0; row < kGrid; ++row)
        for (u32 column = 0; column < kGrid; ++column)
            for (const auto& corner : kCorners) {
                // Neighbouring quads share no vertices, since this is a plain list; a corner used
                // by several quads is computed from the same s and t, so the copies stay together
                // when skinned.
                const f32 s = f32(column + corner[0]) / kGrid, t = f32(row + corner[1]) / kGrid;
                mesh->SetPosition(v, {-0.8f + 1.6f * s, -0.8f + 1.6f * t, 0.0f});
                mesh->SetNormal(v, {0.0f, 0.0f, 1.0f});
                // The base map's coordinates run from 0 to 2, past the unit range, while the
                // lightmap's below stay within 0 to 1. A mix-up of the two sets would change the
                // picture.
                mesh->SetTexCoord(v, {2.0f * s, 2.0f * t});
                lightmapUV->SetTexCoord(v, {s, t});
                // With a grid of 4, s is 0, 0.25, 0.5, 0.75 or 1. Up to 0.5 joint 0 has the full
                // weight, at 1 joint 1 has it, and just the column at 0.75 blends them.
                const bool left = s <= 0.5f, right = s >= 1.0f;
                // The weights add up to 255 in both cases, 255 + 0 or 128 + 127, so no vertex
                // shrinks towards the origin.
                const u8 weights[4] = {u8(left || right ? 255 : 128), u8(left || right ? 0 : 127), 0, 0};
                const u8 joints[4] = {u8(right ? 1 : 0), 1, 0, 0};
                std::memcpy(mesh->GetAttribute(v, GFXVertexBuffer::kJointWeights), weights, 4);
                std::memcpy(mesh->GetAttribute(v, GFXVertexBuffer::kJointIndices), joints, 4);
                ++v;
            }
    mesh->Unlock();
    lightmapUV->Unlock();
    // Two matches the weights and indices filled in above; the last two bytes of each stay zero.
    mesh->SetJointsPerVertex(2);

    GFXTexture* checker = Texture(8, GLES2TestSupport::CheckerRGB());
    GFXTexture* lightmap = Texture(4, Ramp());
    ASSERT_NE(checker, nullptr);
    ASSERT_NE(lightmap, nullptr);
    auto* material = static_cast<GFXMaterial*>(GFXMaterial::Create());
    ASSERT_NE(material, nullptr);
    material->SetEffectMap0Texture(checker);
    material->SetStaticLighting(true);
    material->SetStaticLightingMode(3);
    material->SetDynamicLighting(true);
    material->iDiffuse = 0x505050FF;

    // Joint 1 turns the right half about the y axis through x = 0 and lifts it.
    Matrix44 still, bent;
    Quaternion turn;
    turn.SetEulerAngles(0.0f, 0.5f, 0.0f);
    bent.Rotate(turn);
    bent.SetTranslation({0.0f, 0.1f, 0.0f});
    // The order of these two calls gives the joint numbers used in the vertices: still is 0, bent
    // is 1.
    device->inputs.aSkinningMatrices.Add(&still);
    device->inputs.aSkinningMatrices.Add(&bent);

    GFXDevice::GFXLight sun{2, 0, -0.3f, -0.2f, -1.0f, 0.0f, 0xFFE0C0FF};
    GFXDevice::GFXLight lamp{1, 0, -0.5f, 0.4f, 0.6f, 0.8f, 0x4060FFFF};
    device->AddLight(&sun);
    device->AddLight(&lamp);

    device->inputs.iClearColor = 0x202020FF;
    ASSERT_TRUE(device->BeginScene(true, true, false));
    Matrix44 projection;
    // The view spans -1..1 over 64 pixels, so the unbent edge at -0.8 lies 6.4 pixels inside the
    // border, which leaves the corner pixel to the clear colour.
    projection.SetOrthographic({-1.0f, -1.0f}, {1.0f, 1.0f}, false, -2.0f, 2.0f);
    device->inputs.mProjection = projection;
    device->SetViewMatrix(Matrix44(), nullptr);
    device->SetWorldMatrix(Matrix44(), nullptr);
    device->SetDepthTestAndWrite(true, true);
    device->SetVertexBuffer(mesh);
    // This reference is for the device's inputs. The test keeps its own and releases it at the
    // end; the lightmap and its coordinates below are handed over in the same way.
    material->AddRef();
    device->inputs.pMaterial = material;
    lightmap->AddRef();
    device->inputs.pLightMapTexture = lightmap;
    lightmapUV->AddRef();
    device->inputs.pLightMapUVBuffer = lightmapUV;
    ASSERT_TRUE(device->DrawLitGeometry(false, false, 0, 1.0f, 0.0f, 1.0f));
    EXPECT_EQ(device->GetFrameStatistics().iDrawCalls, 1u) << "two lights fit one pass";
    EXPECT_EQ(device->GetFrameStatistics().iLightsDrawn, 2u);
    ASSERT_TRUE(device->EndScene());

    GoldenImage::Picture picture;
    picture.width = picture.height = kSize;
    picture.rgba.resize(kSize * kSize * 4);
    ASSERT_TRUE(device->GetCurrentRenderTarget()->ReadPixels(picture.rgba.data(), u32(picture.rgba.size()), 0, 0, kSize,
                                                             kSize, GFXRenderTarget::kPixelsRGBA));
    EXPECT_EQ(GoldenImage::Compare("lit_skinned_lightmapped_mesh", picture), "");
    // The clear colour stays outside the mesh.
    EXPECT_EQ(picture.rgba[0], 0x20u);

    // The array was given the addresses of two matrices local to this test, so it is emptied
    // before they go out of scope.
    device->inputs.aSkinningMatrices.RemoveAll(false, true);
    mesh->Release();
    lightmapUV->Release();
    checker->Release();
    lightmap->Release();
    material->Release();
}
