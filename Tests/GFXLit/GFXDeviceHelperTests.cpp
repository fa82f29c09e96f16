// The device's helper resources: start-up textures and material, quad and disc caches, the
// growable helper vertex buffers, and the fixed-seed noise and sample kernel.
#include "GFXLitTestSupport.h"

#include "EngineCore/LowLevel/Core/Maths/Math.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"

#include <cmath>
#include <cstring>

using namespace GFXLitTestSupport;

namespace {

using HelperTest = LitDeviceTest;

} // namespace

// The start-up resources exist as soon as the fixture has brought the device up, and the white
// texture already has a device handle. Shutdown must also clear the pointers, or later code would
// take a destroyed resource for a live one.
TEST_F(HelperTest, StartUpMakesTheWhiteTextureAndTheDefaultMaterial)
{
    GFXTexture* white = device->GetInternals().pWhiteTexture;
    ASSERT_NE(white, nullptr);
    EXPECT_EQ(white->GetWidth(), 8u);
    EXPECT_EQ(white->GetHeight(), 8u);
    EXPECT_NE(white->GetDeviceHandle(), 0u);
    EXPECT_NE(device->GetInternals().pDefaultMaterial, nullptr);
    device->Shutdown();
    EXPECT_EQ(device->GetInternals().pWhiteTexture, nullptr);
    EXPECT_EQ(device->GetInternals().pDefaultMaterial, nullptr);
}

TEST_F(HelperTest, QuadsAreCachedAndStayInTextureSpace)
{
    GFXVertexBuffer* quad = device->GetQuadBuffer(0, 0, 1, 1);
    ASSERT_NE(quad, nullptr);
    // The same rectangle must give the same object, not an equal copy.
    EXPECT_EQ(device->GetQuadBuffer(0, 0, 1, 1), quad);
    // 0.5 + 0.6 = 1.1 leaves the unit square; a request outside it gets null and no buffer.
    EXPECT_EQ(device->GetQuadBuffer(0.5f, 0, 0.6f, 1), nullptr) << "x + w above 1";
    EXPECT_EQ(device->GetQuadBuffer(-0.1f, 0, 0.5f, 1), nullptr);
    GFXVertexBuffer* part = device->GetQuadBuffer(0.25f, 0.5f, 0.5f, 0.25f);
    ASSERT_NE(part, nullptr);
    ASSERT_EQ(part->GetVertexCount(), 6u);
    // Positions span the unit square whatever the rectangle; the rectangle shows in the texture
    // coordinates alone: u runs from 0.25 to 0.25 + 0.5 and v from 0.5 to 0.5 + 0.25. Corners 0,
    // 1, 2 and 3, 0, 2 make two triangles. Quarters are exact in binary, so equality is fair.
    const f32 expected[6][4] = {{0, 0, 0.25f, 0.5f},  {1, 0, 0.75f, 0.5f}, {1, 1, 0.75f, 0.75f},
                                {0, 1, 0.25f, 0.75f}, {0, 0, 0.25f, 0.5f}, {1, 1, 0.75f, 0.75f}};
    for (u32 i = 0; i < 6; ++i) {
        EXPECT_EQ(part->GetPosition(i).x, expected[i][0]) << i;
        EXPECT_EQ(part->GetPosition(i).y, expected[i][1]) << i;
        EXPECT_EQ(part->GetTexCoord(i).x, expected[i][2]) << i;
        EXPECT_EQ(part->GetTexCoord(i).y, expected[i][3]) << i;
    }
}

TEST_F(HelperTest, DiscsAreFansAndDiscsWithOneKeyKeepTheirOwnGeometry)
{
    GFXVertexBuffer* disc = device->GetDiscBuffer(16, 0, 0, 1, 1);
    ASSERT_NE(disc, nullptr);
    // Sixteen segments need the centre, sixteen rim points and the first rim point again to close
    // the fan: 18. The closing point comes from a full turn, so it is compared with a tolerance.
    ASSERT_EQ(disc->GetVertexCount(), 18u);
    EXPECT_EQ(disc->GetPosition(0).x, 0.5f);
    EXPECT_EQ(disc->GetPosition(1).x, 1.0f);
    EXPECT_EQ(disc->GetPosition(1).y, 0.5f);
    EXPECT_NEAR(disc->GetPosition(17).x, 1.0f, 1e-6f);
    EXPECT_NEAR(disc->GetPosition(17).y, 0.5f, 1e-6f);
    EXPECT_EQ(device->GetDiscBuffer(16, 0, 0, 1, 1), disc);

    // These two mix into the same 64-bit key: each must still get its own fan.
    const f32 step = 1.0f / 8192.0f;
    // Both rectangles end at 0.5, but one starts a step later and has one segment fewer. A cache
    // that trusted the key alone would hand the first fan out for the second request.
    GFXVertexBuffer* a = device->GetDiscBuffer(16, step, 0, 0.5f - step, 0.5f);
    GFXVertexBuffer* b = device->GetDiscBuffer(17, 0, 0, 0.5f, 0.5f);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a, b);
    EXPECT_EQ(a->GetVertexCount(), 18u);
    EXPECT_EQ(b->GetVertexCount(), 19u);
    // Asked again once both are stored, so the lookup has to tell two entries with one key apart.
    EXPECT_EQ(device->GetDiscBuffer(16, step, 0, 0.5f - step, 0.5f), a);
    EXPECT_EQ(device->GetDiscBuffer(17, 0, 0, 0.5f, 0.5f), b);
}

TEST_F(HelperTest, HelperBuffersGrowByTheirSlotsStepsInClientMemoryOnMesa)
{
    struct Case {
        u32 slot, held, asked, grown;
    };
    // The first two slots grow in steps: 1000 + 1024 = 2024 covers 1500, and 300 + 512 = 812
    // covers 700. The other two end at exactly the number asked for.
    const Case cases[] = {{GFXDevice::kHelper2D, 1000, 1500, 2024}, {GFXDevice::kHelperCurves, 300, 700, 812},
                          {GFXDevice::kHelperSkinning, 4096, 6000, 6000}, {GFXDevice::kHelperTrails, 10, 11, 11}};
    for (const Case& c : cases) {
        ASSERT_TRUE(device->ReserveHelperBuffer(c.slot, c.held));
        ASSERT_TRUE(device->ReserveHelperBuffer(c.slot, c.held - 1)) << "room enough: nothing changes";
        EXPECT_EQ(device->GetHelperBuffer(c.slot)->GetVertexCount(), c.held);
        ASSERT_TRUE(device->ReserveHelperBuffer(c.slot, c.asked));
        EXPECT_EQ(device->GetHelperBuffer(c.slot)->GetVertexCount(), c.grown) << "slot " << c.slot;
        EXPECT_EQ(device->GetHelperBuffer(c.slot)->GetUsage(), GFXVertexBuffer::kUsageDynamic);
        EXPECT_FALSE(device->GetHelperBuffer(c.slot)->HasDeviceBuffer()) << "Mesa refuses dynamic buffers";
    }
    EXPECT_EQ(device->GetHelperBuffer(GFXDevice::kHelper2D)->GetFormat(), 20u);
    EXPECT_EQ(device->GetHelperBuffer(GFXDevice::kHelperSkinning)->GetFormat(), 8u);
    EXPECT_EQ(device->GetHelperBuffer(GFXDevice::kHelperCurves)->GetFormat(), 5u);
}

TEST_F(HelperTest, NewHelperVerticesGetTheirSlotsDefaults)
{
    // Without quad primitives a quad is six vertices: ten new ones hold one whole quad.
    ASSERT_EQ(device->GetCapabilities().bQuadPrimitives, 0u);
    ASSERT_TRUE(device->ReserveHelperBuffer(GFXDevice::kHelperParticles, 10));
    GFXVertexBuffer* particles = device->GetHelperBuffer(GFXDevice::kHelperParticles);
    const f32 corners[6][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 0}, {1, 1}};
    for (u32 i = 0; i < 6; ++i) {
        EXPECT_EQ(particles->GetTexCoord(i).x, corners[i][0]) << i;
        EXPECT_EQ(particles->GetTexCoord(i).y, corners[i][1]) << i;
    }
    // The four vertices after the whole quad are too few for a second one and keep zero
    // coordinates.
    for (u32 i = 6; i < 10; ++i)
        EXPECT_EQ(particles->GetTexCoord(i).x + particles->GetTexCoord(i).y, 0.0f) << "vertex " << i << " unwritten";

    ASSERT_TRUE(device->ReserveHelperBuffer(GFXDevice::kHelperSkinning, 4));
    // The pointer is taken before the buffer grows and read afterwards, so growing must keep the
    // same object. The old four vertices and the four new ones must all be white.
    GFXVertexBuffer* skin = device->GetHelperBuffer(GFXDevice::kHelperSkinning);
    ASSERT_TRUE(device->ReserveHelperBuffer(GFXDevice::kHelperSkinning, 8));
    for (u32 i = 0; i < 8; ++i)
        EXPECT_EQ(skin->GetColor(i), 0xFFFFFFFFu) << i;
}

TEST_F(HelperTest, DynamicHelperBuffersLiveOnTheDeviceWhereTheDriverTakesThem)
{
    // The driver's vendor name decides the capability at start-up, so the device has to be brought
    // up anew under another name.
    TearDown();
    Bring("NVIDIA Corporation");
    ASSERT_EQ(device->GetCapabilities().bDynamicBuffers, 1u);
    ASSERT_TRUE(device->ReserveHelperBuffer(GFXDevice::kHelper2D, 1000));
    EXPECT_TRUE(device->GetHelperBuffer(GFXDevice::kHelper2D)->HasDeviceBuffer());
    // One vertex takes 20 bytes: 1000 make 20000, and the grown 1000 + 1024 = 2024 make 40480. The
    // log is emptied in between, so the second count sees the growth alone.
    EXPECT_EQ(gl.CallsStartingWith("glBufferData(GL_ARRAY_BUFFER, 20000, null, GL_DYNAMIC_DRAW)").size(), 1u);
    gl.TakeCalls();
    ASSERT_TRUE(device->ReserveHelperBuffer(GFXDevice::kHelper2D, 1500));
    EXPECT_EQ(gl.CallsStartingWith("glBufferData(GL_ARRAY_BUFFER, 40480, null, GL_DYNAMIC_DRAW)").size(), 1u);
}

TEST(HelperSeeds, NoiseAndSampleKernelAreTheSameEveryRunAndLeaveTheRandomSequences)
{
    Math::SetRandomSeed(12345);
    Math::SetGaussianRandomSeed(678);
    u8 first[GFXDevice::kNoiseTexelBytes], second[GFXDevice::kNoiseTexelBytes];
    GFXDevice::BuildNoiseTexels(first);
    // Moves the shared random sequence on between the two builds; equal bytes then show that the
    // noise does not depend on it.
    Math::RandomFloat();
    GFXDevice::BuildNoiseTexels(second);
    EXPECT_EQ(std::memcmp(first, second, sizeof first), 0);
    for (u32 i = 0; i < 256; ++i) {
        ASSERT_EQ(first[4 * i + 2], 127u);
        ASSERT_EQ(first[4 * i + 3], 0u);
        // A byte b stands for (b - 127) / 127, so 127 is 0 and 254 is 1. Rounding to bytes moves
        // the length slightly off 1, hence the wide tolerance.
        const f32 a = (first[4 * i] - 127.0f) / 127.0f, b = (first[4 * i + 1] - 127.0f) / 127.0f;
        ASSERT_NEAR(a * a + b * b, 1.0f, 0.05f) << "texel " << i << " is a unit direction";
    }
    Math::SetRandomSeed(12345);
    // Learns which number follows this seed, then seeds again. If constructing the two devices
    // drew from the sequence, the next number would be a later one.
    const f32 expectedNext = Math::RandomFloat();
    Math::SetRandomSeed(12345);
    GFXDevice one, two;
    EXPECT_EQ(Math::RandomFloat(), expectedNext) << "building the kernel leaves the scripts' sequence";
    EXPECT_EQ(Math::GetGaussianRandomSeed(), 678u);
    EXPECT_EQ(std::memcmp(one.GetInternals().aSampleKernel, two.GetInternals().aSampleKernel,
                          sizeof one.GetInternals().aSampleKernel),
              0);
    for (const f32(&sample)[4] : one.GetInternals().aSampleKernel) {
        EXPECT_EQ(sample[3], 0.0f);
        EXPECT_GE(sample[2], 0.0f) << "a hemisphere above z = 0";
    }
}
