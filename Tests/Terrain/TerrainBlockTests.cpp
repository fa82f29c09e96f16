#include "TerrainTestsSupport.h"

#include "EngineCore/LowLevel/Core/GameBudget.h"
#include "EngineCore/LowLevel/Core/Log.h"

#include <cmath>
#include <initializer_list>
#include <string>
#include <vector>

using namespace TerrainTestsSupport;

namespace {

using Blocks = TerrainTest;

// Test-only writer of older terrain blocks, from the format's tables: a 2 x 2 grid of 32-unit
// chunks with 3 x 3 float samples, one anchor in chunk 0 for a billboard layer over chunks 0
// and 3, a tree section from version 12 on.
struct OldBlock {
    u8 version = 10;
    u32 flags = 0;
    u8 anchorScale = 200;
    u32 anchorColor = 0x11223344;
    u32 rootFlags = 0x1F;
    std::function<void(Writer&)> tree; // replaces the sound tree section when set
    std::function<void(Writer&)> vegetation; // replaces the vegetation section when set

    Bytes Build() const
    {
        const u8 v = version;
        Writer w;
        w.U8(v);
        w.Section([&](Writer& s) {
            if (v >= 11) {
                s.Vec3(0, 0, 0).Vec3(64, 10, 64).U16(4).U16(2).U16(2);
                if (v >= 31)
                    s.U8(16);
                if (v >= 34)
                    s.U16(1);
                if (v >= 38)
                    s.U16(2).U16(3);
            } else {
                s.U16(4);
            }
            for (u32 i = 0; i < 4; ++i) {
                const float x0 = 32.0f * float(i % 2), z0 = 32.0f * float(i / 2);
                s.U32(0x1E | 0x100).Vec3(x0 + 16, 0, z0 + 16).Vec3(x0, 0, z0).Vec3(x0 + 32, 10, z0 + 32);
                s.U8(1).U8(3).U8(16).U8(0).U8(0).U16(9);
                for (int k = 0; k < 9; ++k)
                    s.F32(float(i) + 0.5f * float(k)).I8(0).I8(0);
                s.Str("color" + std::to_string(i)).Str("normal" + std::to_string(i));
                if (v >= 18)
                    s.Str("light" + std::to_string(i));
                if (i != 0) {
                    s.U32(0);
                    continue;
                }
                s.U32(1).U32(0).U32(1);
                s.Vec3(1, 2, 3);
                for (int k = 0; k < 9; ++k)
                    s.I8(static_cast<std::int8_t>(k == 0 || k == 4 || k == 8 ? 127 : 0));
                if (v >= 30) {
                    s.Color(anchorColor);
                } else {
                    s.U8(anchorScale).Color(anchorColor);
                }
            }
        });
        w.Section([](Writer& s) { s.U16(0); });
        w.Section([&](Writer& s) {
            if (v >= 4) {
                if (v >= 26)
                    s.Color(0x01020304);
                s.Color(0x05060708).Color(0x090A0B0C).Color(0x0D0E0F10);
            }
            s.U16(0);
        });
        w.Section([&](Writer& s) {
            if (vegetation) {
                vegetation(s);
                return;
            }
            s.U16(1);
            s.U8(0).U8(0x4).Color(0x80FF80FF).F32(2).F32(3).F32(50).F32(0.25f).F32(0.5f);
            if (v >= 2)
                s.F32(0).F32(1);
            if (v >= 21)
                s.F32(0).F32(0);
            if (v >= 29) {
                if (v >= 37)
                    s.F32(1);
                s.F32(-10000).F32(10000).F32(0).F32(0);
            }
            if (v >= 3) {
                s.F32(0.3f).F32(2.0f);
                if (v >= 20)
                    s.F32(0).F32(0);
                if (v >= 33)
                    s.F32(0.7f);
            }
            s.Str(""); // no texture to look up
            s.U16(2);
            for (u16 chunk : {0, 3}) {
                s.U16(chunk);
                if (v >= 27)
                    s.U8(0);
            }
            if (v >= 36)
                s.Str("grass");
        });
        if (v >= 32)
            w.Section([](Writer& s) { s.U16(0); });
        if (v >= 12)
            w.Section([&](Writer& s) {
                if (tree) {
                    tree(s);
                    return;
                }
                s.U16(1).U16(0).U16(5);
                s.U32(0xFFFFFFFF).U32(0xFFFFFFFF).U32(rootFlags).Vec3(0, 0, 0).Vec3(64, 10, 64);
                s.Str("rootColor").Str("rootNormal");
                if (v >= 18)
                    s.Str("rootLight");
                s.U32(1).U32(2).U32(3).U32(4);
                for (u32 leaf = 0; leaf < 4; ++leaf)
                    s.U32(0).U32(leaf).U32(0);
            });
        if (v >= 17)
            w.U32(flags);
        return w.bytes;
    }
};

TEST_F(Blocks, OlderVersionsLoadWithTheirRules)
{
    struct Case {
        u8 version;
        u32 storedFlags;
        u32 flags;
        u32 emissive;
    };
    const Case cases[] = {
        {10, 0, 0x110, 0x000000FF}, {17, 0, 0x110, 0x000000FF},     {29, 0x4, 0x4, 0x01020304},
        {38, 0x10, 0x110, 0x01020304}, {38, 0x100, 0x0, 0x01020304}, {39, 0x100, 0x100, 0x01020304},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.version));
        OldBlock old;
        old.version = c.version;
        old.flags = c.storedFlags;
        Terrain& t = Load(old.Build());
        EXPECT_EQ(t.GetFlags(), c.flags);
        EXPECT_EQ(t.GetMaterialColor(0), c.emissive);
        ASSERT_EQ(t.GetChunkCount(), 4u);
        EXPECT_EQ(t.GetChunkCountX(), 2);
        EXPECT_EQ(t.GetChunkCountZ(), 2);
        EXPECT_EQ(t.GetBounds().max.x, 64.0f);
        EXPECT_EQ(t.GetChunkAt(1)->GetFlags(), 0x100u); // runtime bits cleared
        EXPECT_EQ(t.GetChunkAt(3)->GetPosition(), Vector3(48, 0, 48));
        EXPECT_EQ(t.GetChunkAt(2)->GetLightMapName() == "light2", c.version >= 18);
        EXPECT_EQ(t.GetChunkTree().GetNodeCount(), 5u);
        EXPECT_EQ(t.GetChunkTree().GetTotalDepth(), 2);
        const TerrainChunkTree::Node& root = t.GetChunkTree().GetNodeAt(0);
        if (c.version >= 12) {
            // 0x1F is read as 0x3 and a stored 0 as 0x2 (a leaf, whose mesh waits for its first
            // draw); the root's mesh is built at load, which clears its 0x2, and its textures
            // fail to load here (there are no such files), which sets failure bits 0x4 to 0x10.
            EXPECT_EQ(root.flags & ~0x1Cu, 0x1u);
            EXPECT_EQ(t.GetChunkTree().GetNodeAt(1).flags, 0x2u);
            EXPECT_STREQ(root.names[0].GetBuffer(), "rootColor");
            EXPECT_EQ(root.names[2] == "rootLight", c.version >= 18);
        } else {
            EXPECT_EQ(root.names[0].GetBuffer()[0], '\0'); // built, not read
        }
        // Anchors: a separate scale byte before version 30 lands in the colour's alpha.
        ASSERT_EQ(t.GetVegetationLayerCount(), 1u);
        EXPECT_EQ(t.GetVegetationLayerAt(0)->viewDistance, 50.0f);
        EXPECT_EQ(t.GetVegetationLayerAt(0)->swayFrequency, c.version >= 3 ? 2.0f : 1.0f);
        u32 slot = 0;
        auto& infos = t.GetChunkAt(0)->GetVegetationInfos();
        ASSERT_TRUE(infos.SearchIndex(0, slot));
        ASSERT_EQ(infos.GetValueAt(slot).anchors.GetCount(), 1u);
        const u32 color = infos.GetValueAt(slot).anchors[0].color;
        EXPECT_EQ(color, c.version >= 30 ? 0x11223344u : 0x112233C8u);
        EXPECT_TRUE(t.GetChunkAt(3)->GetVegetationInfos().SearchIndex(0, slot)); // registered, empty
        EXPECT_FALSE(t.GetChunkAt(1)->GetVegetationInfos().SearchIndex(0, slot));

        // Saved at the current version, it loads back to the same bytes.
        const Bytes saved = Save(t);
        EXPECT_EQ(saved[0], Terrain::kVersion);
        const Bytes again = Save(Load(saved));
        ASSERT_EQ(again.size(), saved.size());
        for (size_t i = 0; i < saved.size(); ++i)
            ASSERT_EQ(again[i], saved[i]) << "byte " << i;
    }
}

TEST_F(Blocks, SaveLoadSaveIsByteIdentical)
{
    Terrain& t = Grid(4, 2, 32.0f, 5, [](f32 x, f32 z) { return 0.01f * x * z + 3.3333f; });
    t.SetFlags(0x40 | 0x10);
    t.SetMaterialColor(2, 0xA0B0C0D0);
    u32 layer = 0;
    ASSERT_TRUE(t.AddVegetationLayer(layer));
    TerrainVegetationLayer& grass = *t.GetVegetationLayerAt(layer);
    grass.kind = TerrainVegetationLayer::kKindModel;
    grass.name = String("trees");
    grass.SetModel(nullptr, String("Models/Tree"));
    for (u32 chunk : {1u, 6u}) {
        grass.GetChunkList().Add(chunk);
        grass.GetMasks().AddEmpty(chunk);
        t.GetChunkAt(chunk)->GetVegetationInfos().AddEmpty(layer);
    }
    u32 slot = 0;
    ASSERT_TRUE(grass.GetMasks().SearchIndex(6, slot));
    ASSERT_TRUE(grass.GetMasks().GetValueAt(slot).SetSize(2));
    grass.GetMasks().GetValueAt(slot).GetData()[3] = 0x7F;
    ASSERT_TRUE(t.GetChunkAt(6)->GetVegetationInfos().SearchIndex(layer, slot));
    TerrainChunk::EntityAnchor anchor;
    anchor.position = Vector3(1, 2, 3);
    anchor.orientation[4] = 127;
    anchor.color = 0x102030FF;
    t.GetChunkAt(6)->GetVegetationInfos().GetValueAt(slot).anchors.Add(anchor);

    bool saved = false;
    const Bytes first = Save(t, &saved);
    EXPECT_TRUE(saved);
    Terrain& loaded = Load(first);
    EXPECT_EQ(loaded.GetChunkCount(), 8u);
    EXPECT_EQ(loaded.GetChunkTree().GetNodeCount(), 10u);
    EXPECT_EQ(loaded.GetVegetationLayerAt(0)->GetResourceName() == "Models/Tree", true); // kept though not loaded
    EXPECT_EQ(Save(loaded), first);
}

TEST_F(Blocks, AFullMaskIsSavedEmpty)
{
    Terrain& t = Grid(1, 1);
    u32 layer = 0;
    ASSERT_TRUE(t.AddVegetationLayer(layer));
    TerrainVegetationLayer& l = *t.GetVegetationLayerAt(layer);
    l.GetChunkList().Add(0);
    l.GetMasks().AddEmpty(0);
    TerrainMaskMap& mask = l.GetMasks().GetValueAt(0);
    ASSERT_TRUE(mask.SetSize(4));
    for (u8& byte : mask.GetData())
        byte = 0xFF;
    const Bytes block = Save(t);
    EXPECT_EQ(mask.GetSide(), 0); // in memory too
    Terrain& loaded = Load(block);
    EXPECT_EQ(loaded.GetVegetationLayerAt(0)->GetMasks().GetValueAt(0).GetSide(), 0);
    EXPECT_EQ(loaded.GetVegetationLayerAt(0)->GetMasks().GetValueAt(0).GetData().GetCount(), 0u);
}

TEST_F(Blocks, ChunkCountsFollowTheGridWithHalfAUnitOfTolerance)
{
    struct Case {
        const char* label;
        std::vector<Box> boxes;
        u16 x, z;
    };
    auto cell = [](f32 x, f32 z, f32 over = 0.0f) { return Box{{x, 0, z}, {x + 10 + over, 5, z + 10}}; };
    const Case cases[] = {
        {"3 x 2", {cell(0, 0), cell(10, 0), cell(20, 0), cell(0, 10), cell(10, 10), cell(20, 10)}, 3, 2},
        {"within tolerance", {cell(0, 0), cell(0, 0, 0.5f)}, 1, 1},
        {"beyond tolerance", {cell(0, 0), cell(0, 0, 0.51f)}, 2, 1},
        {"none", {}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Terrain& t = NewTerrain();
        for (const Box& box : c.boxes) {
            u32 index = 0;
            ASSERT_TRUE(t.AddChunk(index));
            t.GetChunkAt(index)->SetBox(box);
        }
        t.ComputeBounds();
        EXPECT_EQ(t.GetChunkCountX(), c.x);
        EXPECT_EQ(t.GetChunkCountZ(), c.z);
        if (c.boxes.empty()) {
            EXPECT_EQ(t.GetBounds().max, Vector3());
            f32 h = 42.0f;
            EXPECT_FALSE(t.GetHeight(0, 0, h));
            EXPECT_EQ(h, 42.0f);
        }
    }
}

TEST_F(Blocks, SavingStitchesSharedBorders)
{
    // Two chunks side by side along x and a third above the first along z disagree on their
    // borders; after the save both sides of each border hold the same samples.
    Terrain& t = NewTerrain();
    AddChunk(t, 0, 0, 32.0f, 3, [](f32, f32) { return 1.0f; });
    AddChunk(t, 1, 0, 32.0f, 3, [](f32, f32) { return 3.0f; });
    AddChunk(t, 0, 1, 32.0f, 3, [](f32, f32) { return 5.0f; });
    t.GetChunkAt(1)->GetGeometryMap().SetNormal(1, 0, Vector3(1, 0, 0));
    t.ComputeBounds();
    ASSERT_TRUE(t.GetChunkTree().Build(&t));
    Save(t);
    const TerrainGeometryMap& a = t.GetChunkAt(0)->GetGeometryMap();
    const TerrainGeometryMap& b = t.GetChunkAt(1)->GetGeometryMap();
    const TerrainGeometryMap& c = t.GetChunkAt(2)->GetGeometryMap();
    for (u8 iz = 0; iz < 3; ++iz) {
        EXPECT_EQ(a.GetHeight(iz, 2), b.GetHeight(iz, 0)) << int(iz);
        EXPECT_EQ(a.GetNormal(iz, 2), b.GetNormal(iz, 0)) << int(iz);
    }
    EXPECT_EQ(b.GetHeight(1, 0), 2.0f);
    const Vector3 n = b.GetNormal(1, 0);
    EXPECT_NEAR(n.x, 0.7087f, 0.01f);
    EXPECT_NEAR(n.y, 0.7087f, 0.01f);
    for (u8 ix = 0; ix < 3; ++ix) {
        EXPECT_EQ(a.GetHeight(2, ix), c.GetHeight(0, ix)) << int(ix);
        EXPECT_EQ(a.GetNormal(2, ix), c.GetNormal(0, ix)) << int(ix);
    }
}

TEST_F(Blocks, AChunkThatCannotBeAddedIsReadPast)
{
    // Without an object factory no chunk can be added: the records are read and dropped, and
    // the vegetation section after them is still read in place.
    OldBlock old;
    old.version = 39;
    const Bytes block = old.Build();
    delete factory;
    factory = nullptr;
    Terrain& t = Load(block);
    EXPECT_EQ(t.GetChunkCount(), 0u);
    ASSERT_EQ(t.GetVegetationLayerCount(), 1u);
    EXPECT_STREQ(t.GetVegetationLayerAt(0)->name.GetBuffer(), "grass");
    factory = new ObjectFactory();
}

TEST_F(Blocks, RepeatedKeysReadTheirRecordsAndAddNothing)
{
    // A chunk naming layer 0 twice and a layer naming chunk 0 twice, each with data after it.
    Terrain& t = NewTerrain();
    u32 index = 0;
    ASSERT_TRUE(t.AddChunk(index));
    Writer chunk;
    chunk.U32(0).Vec3(0, 0, 0).Vec3(0, 0, 0).Vec3(1, 1, 1);
    chunk.U8(1).U8(0).U8(1).U8(0).U8(0).U16(0);
    chunk.Str("a").Str("b").Str("c").U32(2);
    for (int entry = 0; entry < 2; ++entry) {
        chunk.U32(0).U32(1).Vec3(float(entry), 0, 0);
        for (int k = 0; k < 9; ++k)
            chunk.I8(0);
        chunk.Color(0xFF);
    }
    chunk.U32(0xABCDEF01);
    LoadWith(chunk.bytes, [&](File& file) {
        t.GetChunkAt(0)->Load(file, 39);
        u32 marker = 0;
        file.ReadUInt32(marker);
        EXPECT_EQ(marker, 0xABCDEF01u);
    });
    EXPECT_EQ(t.GetChunkAt(0)->GetVegetationInfos().GetValueAt(0).anchors.GetCount(), 1u);

    Writer layer;
    layer.U8(0).U8(0).Color(0).F32(1).F32(1).F32(0).F32(0).F32(0).F32(0).F32(0).F32(0).F32(0).F32(0);
    layer.F32(0).F32(0).F32(0).F32(0).F32(0).F32(0).F32(0).F32(0).F32(0).Str("");
    layer.U16(2).U16(0).U8(1).U8(0x11).U16(0).U8(1).U8(0x22).Str("name").U32(0xABCDEF01);
    TerrainVegetationLayer l;
    LoadWith(layer.bytes, [&](File& file) {
        u32 dropped = 0;
        l.Load(file, 39, 1, dropped, false);
        u32 marker = 0;
        file.ReadUInt32(marker);
        EXPECT_EQ(marker, 0xABCDEF01u);
    });
    EXPECT_STREQ(l.name.GetBuffer(), "name");
    EXPECT_EQ(l.GetMasks().GetValueAt(0).GetData()[0], 0x11);
}

// A version-39 billboard layer record with no texture, listing the chunk numbers, each with a
// one-byte mask holding its position in the list.
// Each chunk's mask is maskSide x maskSide bytes: the chunk's place in the list, then 0xFF.
void WriteLayer(Writer& s, std::initializer_list<u16> chunks, u8 maskSide = 1)
{
    s.U8(0).U8(0).Color(0).F32(1).F32(1).F32(0).F32(0).F32(0).F32(0).F32(0).F32(0).F32(0).F32(0);
    s.F32(0).F32(0).F32(0).F32(0).F32(0).F32(0).F32(0).F32(0).F32(0).Str("");
    s.U16(static_cast<u16>(chunks.size()));
    u8 at = 0;
    for (u16 chunk : chunks) {
        s.U16(chunk).U8(maskSide).U8(at++);
        for (u32 i = 1; i < u32(maskSide) * maskSide; ++i)
            s.U8(0xFF);
    }
    s.Str("layer");
}

struct WarningLines {
    WarningLines() { Log::SetWarningCallback([](u32, const char* text) { Lines().emplace_back(text); }); }
    ~WarningLines()
    {
        Log::SetWarningCallback(nullptr);
        Lines().clear();
    }
    static std::vector<std::string>& Lines()
    {
        static std::vector<std::string> lines;
        return lines;
    }
};

// What the four chunks of an OldBlock hold of the game budget: records, 3 x 3 samples each and
// chunk 0's one vegetation entry and its anchor.
constexpr u64 kOldBlockChunksHeld = 4 * (TerrainChunk::kHeldPerChunk + 9 * sizeof(TerrainGeometryMap::Element)) +
                                    TerrainChunk::kHeldPerVegetationEntry + sizeof(TerrainChunk::EntityAnchor);

TEST_F(Blocks, VegetationChunkNumbersOfNoChunkAreDroppedWithOneLine)
{
    // Four chunks; the first layer lists two numbers of no chunk and chunk 3 twice, out of
    // order; the second lists nothing but numbers of no chunk.
    OldBlock old;
    old.version = 39;
    old.vegetation = [](Writer& s) {
        s.U16(2);
        WriteLayer(s, {3, 9, 0, 65535, 3, 2});
        WriteLayer(s, {4, 1000});
    };
    const u64 usedBefore = GameBudget::GetUsed();
    WarningLines warnings;
    Terrain& t = Load(old.Build());
    ASSERT_EQ(t.GetVegetationLayerCount(), 2u);
    TerrainVegetationLayer& first = *t.GetVegetationLayerAt(0);
    EXPECT_EQ(std::vector<u32>(first.GetChunkList().begin(), first.GetChunkList().end()),
              (std::vector<u32>{3, 0, 3, 2}));
    auto& masks = first.GetMasks();
    ASSERT_EQ(masks.GetCount(), 3u);
    // In key order, each made once, chunk 3 with its first mask (the byte is the list position).
    const u32 keys[] = {0, 2, 3};
    const u8 maskBytes[] = {2, 5, 0};
    for (u32 i = 0; i < 3; ++i) {
        EXPECT_EQ(masks.GetKeyAt(i), keys[i]);
        EXPECT_EQ(masks.GetValueAt(i).GetData()[0], maskBytes[i]);
    }
    EXPECT_EQ(t.GetVegetationLayerAt(1)->GetChunkList().GetCount(), 0u);
    EXPECT_EQ(t.GetVegetationLayerAt(1)->GetMasks().GetCount(), 0u);
    EXPECT_STREQ(t.GetVegetationLayerAt(1)->name.GetBuffer(), "layer");
    u32 slot = 0;
    EXPECT_TRUE(t.GetChunkAt(2)->GetVegetationInfos().SearchIndex(0, slot));
    EXPECT_FALSE(t.GetChunkAt(1)->GetVegetationInfos().SearchIndex(0, slot));

    // What the chunks kept hold is charged, their one-byte masks too, and given back with the terrain.
    EXPECT_EQ(first.GetBudgetShare().GetBytes(),
              3 * TerrainVegetationLayer::kHeldPerChunk + TerrainVegetationLayer::kHeldPerRepeat + 3);
    EXPECT_EQ(GameBudget::GetUsed() - usedBefore, kOldBlockChunksHeld + first.GetBudgetShare().GetBytes());
    std::vector<std::string> dropped;
    for (const std::string& line : WarningLines::Lines())
        if (line.find("chunk numbers of no chunk") != std::string::npos)
            dropped.push_back(line);
    ASSERT_EQ(dropped.size(), 1u);
    EXPECT_NE(dropped[0].find(" 4 chunk numbers"), std::string::npos) << dropped[0];
    terrain.reset();
    EXPECT_EQ(GameBudget::GetUsed(), usedBefore);
}

TEST_F(Blocks, VegetationChunksPastTheGameBudgetFailTheLoad)
{
    // The second layer's chunks do not fit: it is not kept, the layers after it are not read,
    // and the load answers false with the budget's line.
    OldBlock old;
    old.version = 39;
    old.vegetation = [](Writer& s) {
        s.U16(3);
        WriteLayer(s, {0, 1});
        WriteLayer(s, {2, 3, 1, 0});
        WriteLayer(s, {2});
    };
    const u64 usedBefore = GameBudget::GetUsed();
    const u64 refusalsBefore = GameBudget::GetRefusalCount();
    GameBudget::SetLimit(usedBefore + kOldBlockChunksHeld + 5 * TerrainVegetationLayer::kHeldPerChunk);
    Terrain& t = NewTerrain();
    LoadWith(old.Build(), [&](File& file) { EXPECT_FALSE(t.Load(file)); });
    EXPECT_EQ(GameBudget::GetRefusalCount(), refusalsBefore + 1);
    ASSERT_EQ(t.GetVegetationLayerCount(), 1u);
    EXPECT_EQ(t.GetVegetationLayerAt(0)->GetChunkList().GetCount(), 2u);
    u32 slot = 0;
    EXPECT_FALSE(t.GetChunkAt(3)->GetVegetationInfos().SearchIndex(1, slot));
    // With the two kept chunks' one-byte masks.
    EXPECT_EQ(GameBudget::GetUsed() - usedBefore, kOldBlockChunksHeld + 2 * TerrainVegetationLayer::kHeldPerChunk + 2);
    terrain.reset();
    EXPECT_EQ(GameBudget::GetUsed(), usedBefore);
    GameBudget::Reset();
}

TEST_F(Blocks, VegetationMasksPastTheGameBudgetFailTheLoad)
{
    // Room for the chunks' entries and one 255 x 255 mask, not for the second: the layer is not
    // kept, the load answers false with the budget's one line, and nothing stays held.
    OldBlock old;
    old.version = 39;
    old.vegetation = [](Writer& s) {
        s.U16(1);
        WriteLayer(s, {0, 1, 2}, 255);
    };
    const u64 usedBefore = GameBudget::GetUsed();
    const u64 refusalsBefore = GameBudget::GetRefusalCount();
    GameBudget::SetLimit(usedBefore + kOldBlockChunksHeld + 3 * TerrainVegetationLayer::kHeldPerChunk + 255 * 255);
    Terrain& t = NewTerrain();
    LoadWith(old.Build(), [&](File& file) { EXPECT_FALSE(t.Load(file)); });
    EXPECT_EQ(GameBudget::GetRefusalCount(), refusalsBefore + 1);
    EXPECT_EQ(t.GetVegetationLayerCount(), 0u);
    EXPECT_EQ(GameBudget::GetUsed(), usedBefore + kOldBlockChunksHeld);
    terrain.reset();
    EXPECT_EQ(GameBudget::GetUsed(), usedBefore);
    GameBudget::Reset();
}

// Each chunk's record and object, its samples (kept at 8 bytes whatever the file stores), its
// vegetation entries and their anchors are taken from the game budget before they are made. Past it the terrain keeps no chunk,
// the load answers false with the budget's one line, and nothing stays held.
TEST_F(Blocks, ChunksSamplesAndAnchorsPastTheGameBudgetFailTheLoad)
{
    OldBlock old;
    old.version = 39;
    const Bytes block = old.Build();
    const u64 samples = 9 * sizeof(TerrainGeometryMap::Element);
    const u64 anchor = sizeof(TerrainChunk::EntityAnchor);
    const u64 entry = TerrainChunk::kHeldPerVegetationEntry;
    const u64 usedBefore = GameBudget::GetUsed();
    {
        Terrain& t = Load(block);
        ASSERT_EQ(t.GetChunkCount(), 4u);
        for (u32 i = 0; i < 4; ++i) {
            const TerrainChunk& chunk = *t.GetChunkAt(i);
            EXPECT_EQ(chunk.GetRecordShare().GetBytes(), TerrainChunk::kHeldPerChunk) << i;
            EXPECT_EQ(chunk.GetGeometryMap().GetBudgetShare().GetBytes(), samples) << i;
            EXPECT_EQ(chunk.GetAnchorShare().GetBytes(), i == 0 ? anchor : 0u) << i;
            EXPECT_EQ(chunk.GetEntryShare().GetBytes(), i == 0 ? entry : 0u) << i;
        }
        terrain.reset();
        EXPECT_EQ(GameBudget::GetUsed(), usedBefore);
    }
    // In file order: chunk 0's record, samples, vegetation entry and anchor, then chunk 1's record.
    struct Case {
        const char* what;
        u64 room;
    } cases[] = {
        {"a chunk's samples", TerrainChunk::kHeldPerChunk + samples - 1},
        {"a chunk's vegetation entry", TerrainChunk::kHeldPerChunk + samples + entry - 1},
        {"a chunk's anchors", TerrainChunk::kHeldPerChunk + samples + entry + anchor - 1},
        {"a chunk's record", 2 * TerrainChunk::kHeldPerChunk + samples + entry + anchor - 1},
    };
    for (const Case& c : cases) {
        const u64 refusalsBefore = GameBudget::GetRefusalCount();
        GameBudget::SetLimit(usedBefore + c.room);
        Terrain& t = NewTerrain();
        LoadWith(block, [&](File& file) { EXPECT_FALSE(t.Load(file)) << c.what; });
        EXPECT_EQ(GameBudget::GetRefusalCount(), refusalsBefore + 1) << c.what;
        EXPECT_EQ(t.GetChunkCount(), 0u) << c.what;
        EXPECT_EQ(t.GetVegetationLayerCount(), 0u) << c.what;
        EXPECT_EQ(GameBudget::GetUsed(), usedBefore) << c.what;
        terrain.reset();
        GameBudget::Reset();
    }
}

} // namespace
