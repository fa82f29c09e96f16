/*
 * These tests write height and normal maps and height map resources to bytes or files, read them
 * back, and compare both the stored layout and the values that return. They also check bilinear
 * sampling and the charge that samples in memory make on the game budget. That budget and the
 * kernel's data folder are shared by the whole process, so tests measure from a baseline and
 * restore what they set.
 */
#include "TerrainTestsSupport.h"

#include "EngineCore/HighLevel/Terrain/TerrainGeometryMap.h"
#include "EngineCore/HighLevel/Terrain/TerrainHeightMap.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Core/GameBudget.h"

#include <sys/stat.h>

#include <cmath>

using namespace TerrainTestsSupport;

namespace {

using Map = TerrainGeometryMap;

// Loads a record that must be accepted, and checks that reading stopped exactly at its end. A
// loader that left bytes over would put whatever follows in the file out of step.
Map Reload(const Bytes& record)
{
    Map map;
    const u32 reached = LoadWith(record, [&](File& file) { EXPECT_TRUE(map.Load(file)); });
    EXPECT_EQ(reached, record.size());
    return map;
}

// Heights are stored as steps of 0.01 above a base, in the smallest type that holds the span: 2 is
// 200 steps and fits a u8, 3 is 300 and needs a u16, 700 is 70000 and exceeds a u16, so floats are
// kept.
TEST(GeometryMap, HeightsAreQuantisedAndStoredInTheSmallestForm)
{
    struct Case {
        const char* label;
        std::vector<f32> heights; // side 2
        u8 storage;               // flags 0x1 u8 steps, 0x2 u16 steps, 0 floats
        std::vector<f32> loaded;
    };
    const Case cases[] = {
        {"an exact half goes down", {0.125f, 0.126f, 0.0f, 0.0f}, 0x1, {0.12f, 0.13f, 0.0f, 0.0f}},
        {"neighbouring steps stay apart", {0.12f, 0.13f, 0.14f, 0.12f}, 0x1, {0.12f, 0.13f, 0.14f, 0.12f}},
        {"span 2 in bytes", {5.0f, 7.0f, 6.0f, 5.5f}, 0x1, {5.0f, 7.0f, 6.0f, 5.5f}},
        {"span 3 in u16", {-1.0f, 2.0f, 0.0f, 0.0f}, 0x2, {-1.0f, 2.0f, 0.0f, 0.0f}},
        {"span 700 in floats", {0.0f, 700.0f, 1.5f, 0.0f}, 0x0, {0.0f, 700.0f, 1.5f, 0.0f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Map map;
        ASSERT_TRUE(map.SetSize(2));
        // The first index is z and runs fastest, so element i is z = i % 2, x = i / 2, and the
        // list is in storage order.
        for (u32 i = 0; i < 4; ++i)
            map.SetHeight(u8(i % 2), u8(i / 2), c.heights[i]);
        const Bytes record = SaveWith([&](File& file) { return map.Save(file); });
        ASSERT_GT(record.size(), 4u);
        EXPECT_EQ(record[0], 1); // compact normals
        EXPECT_EQ(record[3] & 0x3, c.storage);
        const Map loaded = Reload(record);
        ASSERT_EQ(loaded.GetSide(), 2);
        for (u32 i = 0; i < 4; ++i)
            EXPECT_NEAR(loaded.GetElementAt(i).height, c.loaded[i], 2e-5f) << i;
        // The save quantises the map in memory too.
        EXPECT_NEAR(map.GetElementAt(0).height, c.loaded[0], 2e-5f);
    }
}

// Just x and z are stored; y is sqrt(127^2 - x^2 - z^2), cut to a whole number. For (-60, 30) that
// is sqrt(11629) = 107.8, so 107. For (127, 127) the difference is negative and y becomes 0.
TEST(GeometryMap, CompactNormalsRebuildTheirUpComponent)
{
    struct Case {
        i8 x, z;
        i8 y;
    };
    const Case cases[] = {{0, 0, 127}, {127, 127, 0}, {90, 0, 89}, {-60, 30, 107}};
    Writer w;
    // Compact normals, side 2, and no step flags, so the heights follow the count of 4 as plain
    // floats.
    w.U8(1).U8(2).U8(1).U8(0).U8(0).U16(4);
    for (const Case& c : cases)
        w.F32(1.0f).I8(c.x).I8(c.z);
    const Map map = Reload(w.bytes);
    ASSERT_EQ(map.GetSide(), 2);
    for (u32 i = 0; i < 4; ++i) {
        EXPECT_EQ(map.GetElementAt(i).normal[0], cases[i].x);
        EXPECT_EQ(map.GetElementAt(i).normal[1], cases[i].y);
        EXPECT_EQ(map.GetElementAt(i).normal[2], cases[i].z);
    }
}

TEST(GeometryMap, BorderOnlyNormalsStoreEightOfNineAndRecomputeTheCentre)
{
    Map map;
    ASSERT_TRUE(map.SetSize(3));
    for (u8 iz = 0; iz < 3; ++iz)
        for (u8 ix = 0; ix < 3; ++ix)
            map.SetNormal(iz, ix, Vector3(0.6f, 0.8f, 0.0f)); // tilted, flat heights: centre becomes up
    map.SetBorderNormalsOnly(true);
    const Bytes record = SaveWith([&](File& file) { return map.Save(file); });
    // Header 5, base 4, count 2, nine u8 heights, eight x/z normal pairs.
    EXPECT_EQ(record.size(), 5u + 4 + 2 + 9 + 8 * 2);
    const Map loaded = Reload(record);
    // 0.6 x 127 = 76.2, cut to 76: the border keeps the tilt that was set, while the centre below
    // shows the normal of the flat heights.
    EXPECT_EQ(loaded.GetElementAt(0).normal[0], 76);
    const auto& centre = loaded.GetElementAt(4).normal;
    EXPECT_EQ(centre[0], 0);
    EXPECT_GE(centre[1], 126); // a unit y in float may be a hair below 1, and bytes truncate
    EXPECT_EQ(centre[2], 0);
}

// Two kinds of bad count: one that disagrees with the side is read through to the end and accepted
// with an empty map, one that the data cannot back makes Load fail. An empty map still answers
// samples, with height 0 and an upward normal.
TEST(GeometryMap, ASampleCountOtherThanSideSquaredLeavesTheMapEmpty)
{
    Writer w;
    w.U8(1).U8(3).U8(1).U8(0).U8(0).U16(4); // side 3 but 4 samples
    for (int i = 0; i < 4; ++i)
        w.F32(9.0f).I8(0).I8(0);
    const Map map = Reload(w.bytes);
    EXPECT_EQ(map.GetSide(), 0);
    EXPECT_EQ(map.GetElementCount(), 0u);
    EXPECT_EQ(map.SampleHeight(0.5f, 0.5f), 0.0f);
    EXPECT_EQ(map.SampleNormal(0.5f, 0.5f), Vector3(0, 1, 0));

    Writer huge;
    huge.U8(1).U8(255).U8(1).U8(0).U8(0).U16(65025); // claims far more than it holds
    Map refused;
    LoadWith(huge.bytes, [&](File& file) { EXPECT_FALSE(refused.Load(file)); });
    EXPECT_EQ(refused.GetElementCount(), 0u);
}

// A map stored one byte a sample is kept at sizeof (Element) bytes a sample: what it holds is
// taken from the game budget before the samples are made, by a load or a sizing alike.
TEST(GeometryMap, SamplesAreTakenFromTheGameBudgetAtTheirSizeInMemory)
{
    Bytes record;
    {
        Map flat;
        // This map lives in its own scope, so its charge is gone before the baseline is taken.
        ASSERT_TRUE(flat.SetSize(255));
        flat.SetBorderNormalsOnly(true);
        record = SaveWith([&](File& file) { return flat.Save(file); });
    }
    ASSERT_LT(record.size(), 65025u * 2u); // one byte a height, normals on the border only
    const u64 held = 65025u * sizeof(Map::Element);
    const u64 before = GameBudget::GetUsed();
    {
        const Map map = Reload(record);
        EXPECT_EQ(map.GetSide(), 255);
        EXPECT_EQ(map.GetBudgetShare().GetBytes(), held);
        EXPECT_EQ(GameBudget::GetUsed() - before, held);
    }
    // The charge ends with the map's lifetime.
    EXPECT_EQ(GameBudget::GetUsed(), before);

    const u64 refusals = GameBudget::GetRefusalCount();
    // One byte less than the samples need.
    GameBudget::SetLimit(before + held - 1);
    Map refused;
    LoadWith(record, [&](File& file) { EXPECT_FALSE(refused.Load(file)); });
    EXPECT_EQ(refused.GetSide(), 0);
    EXPECT_EQ(refused.GetElementCount(), 0u);
    EXPECT_FALSE(refused.SetSize(255));
    EXPECT_EQ(refused.GetElementCount(), 0u);
    // One refusal for the load and one for the sizing; neither leaves a charge behind.
    EXPECT_EQ(GameBudget::GetRefusalCount(), refusals + 2);
    EXPECT_EQ(GameBudget::GetUsed(), before);
    GameBudget::Reset();
}

// The heights are z + 10 x, so each result shows both indices. The first argument is z: (0.25,
// 0.75) lies at z = 0.5 and x = 1.5 on the 3 x 3 samples, giving 0.5 + 15.
TEST(GeometryMap, SamplingIsBilinearAndExactAtTheCorners)
{
    Map map;
    ASSERT_TRUE(map.SetSize(3));
    for (u8 iz = 0; iz < 3; ++iz)
        for (u8 ix = 0; ix < 3; ++ix)
            map.SetHeight(iz, ix, static_cast<f32>(iz) + 10.0f * ix);
    EXPECT_EQ(map.SampleHeight(1.0f, 1.0f), 22.0f);
    EXPECT_EQ(map.SampleHeight(0.0f, 0.0f), 0.0f);
    EXPECT_NEAR(map.SampleHeight(0.25f, 0.75f), 0.5f + 15.0f, 1e-5f);
    EXPECT_EQ(map.SampleHeight(7.0f, -3.0f), 2.0f); // clamped to the map
}

// Height maps -----------------------------------------------------------------------------

class HeightMaps : public ::testing::Test {
protected:
    // Folders are made from the top down, since mkdir creates one level at a time.
    void SetUp() override
    {
        folder = TempPath("data/");
        mkdir(folder.c_str(), 0700);
        mkdir((folder + "Resources").c_str(), 0700);
        mkdir((folder + "Resources/HeightMaps").c_str(), 0700);
        Kernel::GetInstance()->SetDataFolder(String(folder.c_str()));
    }
    // The kernel is a single instance, so the folder would otherwise carry over into later tests.
    void TearDown() override { Kernel::GetInstance()->SetDataFolder(String("")); }

    std::string File(const char* name) const { return folder + "Resources/HeightMaps/" + name + ".hmp"; }

    std::string folder;
};

TEST_F(HeightMaps, SaveWritesHeaderFieldsCountAndSamplesAndLoadReadsThemBack)
{
    std::vector<size_t> sizes;
    // Both rounds save under the same name. The empty one gives the size without samples, and the
    // larger one replaces it and is what the rest of the test reads.
    for (u32 count : {0u, 1000u}) {
        Resource* created = TerrainHeightMap::Create();
        auto* map = static_cast<TerrainHeightMap*>(created);
        map->SetName(String("Hill"));
        map->SetValue16(0, 7);
        map->SetValue8(1, 3);
        for (u32 i = 0; i < count; ++i)
            map->GetSamples().Add(static_cast<f32>(i) * 0.5f);
        ASSERT_TRUE(map->Save(String()));
        sizes.push_back(ReadWholeFile(File("Hill")).size());
        map->Release();
    }
    // 1000 samples of 4 bytes each.
    EXPECT_EQ(sizes[1] - sizes[0], 4000u);
    const Bytes bytes = ReadWholeFile(File("Hill"));
    // The last 12 bytes of an empty file are three u16 and two u8 values, 8 bytes together, and a
    // u32 sample count. Taking them off gives the offset where the fields start.
    const size_t header = sizes[0] - 12;
    EXPECT_EQ(bytes[header], 7);      // first u16
    EXPECT_EQ(bytes[header + 7], 3);  // fifth value
    EXPECT_EQ(bytes[header + 8], 0xE8); // 1000, little-endian
    EXPECT_EQ(bytes[header + 9], 0x03);

    auto* loaded = static_cast<TerrainHeightMap*>(TerrainHeightMap::Create());
    loaded->SetName(String("Hill"));
    ASSERT_TRUE(loaded->Load());
    ASSERT_EQ(loaded->GetSamples().GetCount(), 1000u);
    EXPECT_EQ(loaded->GetSamples()[999], 499.5f);
    EXPECT_EQ(loaded->GetValue16(0), 7);
    // This field was not set before saving, so 1 is the value a new map starts with.
    EXPECT_EQ(loaded->GetValue16(2), 1);

    // A count beyond the file is refused before anything is allocated.
    Bytes cut(bytes.begin(), bytes.begin() + long(header) + 12 + 40);
    // Just 40 bytes, or 10 samples, are left behind a count that still says 1000.
    WriteWholeFile(File("Cut"), cut);
    auto* refused = static_cast<TerrainHeightMap*>(TerrainHeightMap::Create());
    refused->SetName(String("Cut"));
    EXPECT_FALSE(refused->Load());
    EXPECT_EQ(refused->GetSamples().GetCount(), 0u);
    loaded->Release();
    refused->Release();
}

} // namespace
