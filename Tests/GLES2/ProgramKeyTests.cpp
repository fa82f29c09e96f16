/*
 * Checks how vertex and fragment states are packed into 64-bit program keys, and which fragment
 * keys a device agrees to run. A test starts from an empty state, sets a few fields and compares
 * the key with the bits those fields should occupy. The last test goes the other way: it starts
 * from finished keys and holds them against the texture units and capabilities of a device.
 */
#include "GLES2TestSupport.h"

#include <gtest/gtest.h>

using namespace GLES2TestSupport;

namespace {

GFXDevice::VertexProgramState NoVertexState() { return GFXDevice::VertexProgramState{}; }
GFXDevice::FragmentProgramState NoFragmentState() { return GFXDevice::FragmentProgramState{}; }

TEST(ProgramKeys, VertexAndFragmentKeysPlaceEachField)
{
    auto device = MakeProgramDevice();
    GFXDevice::VertexProgramState v = NoVertexState();
    EXPECT_EQ(device->ComputeVertexProgramKey(v), 0u);
    // Influences sit in bits 0 to 2 and directional lights start at bit 3: 2 + 3 * 8 = 26, which
    // is 0x1a.
    v.iSkinInfluences = 2;
    v.iDirectionalLights = 3;
    EXPECT_EQ(KeyText(device->ComputeVertexProgramKey(v)), "0x000000000000001a");

    GFXDevice::VertexProgramState all = NoVertexState();
    all.iPointLights = 1;
    all.bColorToEmissive = 1;
    // Each texture stage takes three bits from bit 9 on, two for the generation mode and one for
    // the matrix flag. Stage 3's mode lands at 9 + 3 * 3 = 18, stage 2's matrix flag at 9 + 2 * 3
    // + 2 = 17.
    all.aTexGen[3] = 3;
    all.aTexMatrix[2] = 1;
    all.bDepthOutput = 1;
    all.iPointLightsNoNormal = 2;
    all.iSquaredPointLights = 1;
    all.iSquaredPointLightsNoNormal = 3;
    EXPECT_EQ(device->ComputeVertexProgramKey(all),
              (u64(1) << 5) | (u64(1) << 7) | (u64(3) << 18) | (u64(1) << 17) | (u64(1) << 31) | (u64(2) << 32) |
                  (u64(1) << 34) | (u64(3) << 36));

    GFXDevice::FragmentProgramState f = NoFragmentState();
    f.bVertexColor = 1;
    EXPECT_EQ(device->ComputeFragmentProgramKey(f), 0x100u);
    f.iCombineMode = 1;
    f.iDirectionalLights = 1;
    f.iPointLights = 1;
    f.iPointLightsNoNormal = 1;
    EXPECT_EQ(device->ComputeFragmentProgramKey(f),
              1u | 0x100u | (u64(1) << 32) | (u64(1) << 35) | (u64(1) << 39));
    f = NoFragmentState();
    // A count of 15 fills bits 47 to 50 and the lightmap flag sits right above at 51, so an
    // overlap would show.
    f.iSquaredPointLightsNoNormal = 15;
    f.bModulatingLightmap = 1;
    f.aFresnel[2] = 1;
    EXPECT_EQ(device->ComputeFragmentProgramKey(f), (u64(15) << 47) | (u64(1) << 51) | (u64(1) << 26));
}

TEST(ProgramKeys, OutOfRangeBytesStayInsideTheirField)
{
    auto device = MakeProgramDevice();
    GFXDevice::VertexProgramState v = NoVertexState();
    // Values are masked, not clamped: 9 is binary 1001 and keeps its low three bits, 1, where
    // clamping would give 7.
    v.iSkinInfluences = 9;     // 3 bits: 1
    v.aTexGen[0] = 7;          // 2 bits: 3, stage 0's matrix bit untouched
    v.iSquaredPointLightsNoNormal = 0xFF;
    EXPECT_EQ(device->ComputeVertexProgramKey(v), 1u | (u64(3) << 9) | (u64(3) << 36));

    GFXDevice::FragmentProgramState f = NoFragmentState();
    f.iCombineMode = 0x41;     // 6 bits: 1, bit 6 untouched
    f.iDirectionalLights = 9;  // 3 bits: 1
    f.bAlphaTest = 2;          // 1 bit: 0
    EXPECT_EQ(device->ComputeFragmentProgramKey(f), 1u | (u64(1) << 32));
}

TEST(ProgramKeys, DevicesWithoutProgramsGiveKeyZero)
{
    auto device = MakeProgramDevice();
    device->caps.bVertexProgramSupport = 0;
    device->caps.bFragmentProgramSupport = 0;
    GFXDevice::VertexProgramState v = NoVertexState();
    v.iDirectionalLights = 2;
    GFXDevice::FragmentProgramState f = NoFragmentState();
    f.bVertexColor = 1;
    EXPECT_EQ(device->ComputeVertexProgramKey(v), 0u);
    EXPECT_EQ(device->ComputeFragmentProgramKey(f), 0u);
}

TEST(ProgramKeys, FragmentKeysNeedingMissingUnitsOrCapabilitiesAreRefused)
{
    struct Case {
        u64 key;
        u32 units;
        bool runs;
    };
    const Case cases[] = {
        {0x100, 0, true},
        {0x101, 1, true},
        {0x102, 1, false},                              // two effect maps
        {0x102 | (1u << 14), 2, false},                 // plus a specular map
        {0x102 | (1u << 14) | (1u << 15), 4, true},
        {0x102 | (1u << 21), 2, false},                 // lightmap, map 0, map 1
        {0x102 | (u64(1) << 51), 3, true},
        {0x100 | (1u << 11), 8, false},                 // two render targets need ambient occlusion support
        {0x101 | (1u << 7), 8, false},                  // rectangle effect map 0
    };
    for (const Case& c : cases) {
        // Maps are counted against the units: mode 2 with bits 14 and 15 needs 2 + 1 + 1 = 4. The
        // last two cases fail with units to spare, for want of a capability.
        auto device = MakeProgramDevice(c.units);
        EXPECT_EQ(device->CanRunFragmentProgram(c.key), c.runs) << KeyText(c.key) << " on " << c.units << " units";
    }
}

} // namespace
