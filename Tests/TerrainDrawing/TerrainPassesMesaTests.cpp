// The renderer's terrain chunk pass and vegetation pass on Mesa's OpenGL ES 2.0 driver: what each
// drawn node gets from the terrain material, which nodes and instances are drawn, and what the
// passes leave behind for the next ones.
#include "TerrainDrawingSupport.h"

#include <string>

using namespace TerrainDrawingSupport;

namespace {

// The comparison is exact, with no tolerance, so a matrix that reached identity through rounded
// arithmetic could fail it. It suits passes that set the matrix outright.
bool IsIdentity(const Matrix44& m)
{
    // A default-constructed matrix serves as the reference, so the check relies on that
    // constructor giving identity.
    const Matrix44 identity;
    for (u32 i = 0; i < 16; ++i)
        if (m.m[i] != identity.m[i])
            return false;
    return true;
}

// Culling planes that keep only what lies around the point (x, z) in a square of 2 units.
void KeepOnlyAround(Renderer& renderer, f32 x, f32 z)
{
    // A point is kept where normal · point + distance is not negative. For x = 48 the first two
    // planes give px - 47 >= 0 and 49 - px >= 0, so 47 to 49 remains. The planes are written
    // straight into the renderer and stay there, so call this after the view is prepared and just
    // before drawing.
    Plane* planes = renderer.GetCullingPlanes();
    planes[0] = Plane(1, 0, 0, -(x - 1));
    planes[1] = Plane(-1, 0, 0, x + 1);
    planes[2] = Plane(0, 0, 1, -(z - 1));
    planes[3] = Plane(0, 0, -1, z + 1);
    // The y planes lie 1000 units up and down, so height never decides what is culled in these
    // tests.
    planes[4] = Plane(0, 1, 0, 1000);
    planes[5] = Plane(0, -1, 0, 1000);
}

using TerrainPass = TerrainScene;

// Each pass runs from deliberately spoiled device state, once with height fog off and once with it
// on, so a value that a pass fails to reset shows up as a mismatch.
TEST_F(TerrainPass, WithoutATerrainThePassesOnlyResetTheMatrixColourWritesAndFog)
{
    // No grid is made here, so the test hands the renderer its scene itself.
    renderer->SetScene(scene);
    Matrix44 moved;
    moved.SetTranslation({1.0f, 2.0f, 3.0f});
    for (const bool heightFog : {false, true}) {
        SCOPED_TRACE(heightFog);
        renderer->SetFogSwitch(1, heightFog);
        // Draw calls are counted as a difference, because the statistics may already hold earlier
        // draws.
        const u32 before = device->GetFrameStatistics().iDrawCalls;
        EXPECT_TRUE(renderer->DrawTerrain(camera, true));
        EXPECT_EQ(device->GetFrameStatistics().iDrawCalls, before);
        // Pass 0 checks EndTerrainPass and pass 1 checks DrawTerrainVegetation. The state is
        // spoiled anew for each, so the second can't pass on what the first one reset.
        for (u32 pass = 0; pass < 2; ++pass) {
            device->SetWorldMatrix(moved, &moved);
            device->EnableColorWrite(false);
            // 7 is neither of the expected values 0 and 1, so an untouched field can't be mistaken
            // for a reset one.
            device->inputs.bFogOn = 7;
            device->inputs.aFogKinds[0] = 7;
            EXPECT_TRUE(pass == 0 ? renderer->EndTerrainPass(camera, true) : renderer->DrawTerrainVegetation(camera));
            EXPECT_TRUE(IsIdentity(device->inputs.mWorld) && IsIdentity(device->inputs.mWorld2));
            // The sum reaches 4 only when writes are on again for each of the four channels.
            EXPECT_EQ(device->aColorWrite[0] + device->aColorWrite[1] + device->aColorWrite[2] + device->aColorWrite[3], 4);
            // The two expectations move in opposite directions: with switch 1 off, bFogOn is 1 and
            // kind 0 is 0; with it on, bFogOn is 0 and kind 0 is 1.
            EXPECT_EQ(device->inputs.bFogOn, heightFog ? 0 : 1);
            EXPECT_EQ(device->inputs.aFogKinds[0], heightFog ? 1 : 0);
        }
    }
}

// Node selection and culling are checked apart: the active node count is read first, then the draw
// calls of the pass. The material is checked once, after all the cases. Four distinct colours make
// a swapped slot visible.
TEST_F(TerrainPass, EachVisibleActiveNodeIsDrawnOnceWithTheTerrainMaterial)
{
    Terrain& t = Grid(4, 2, 32.0f);
    t.SetMaterialColor(0, 0x102030FF);
    t.SetMaterialColor(1, 0x405060FF);
    t.SetMaterialColor(2, 0x708090FF);
    t.SetMaterialColor(3, 0xA0B0C0FF);
    t.SetTextureFilteringMode(3);
    struct Case {
        f32 threshold;
        Vector3 eye;
        bool culled;
        u32 draws;
    };
    // The 4 x 2 grid has eight leaves under two roots, so the draw count tells which level of the
    // tree was chosen.
    const Case cases[] = {
        {0.5f, {64.0f, 150.0f, 400.0f}, false, 2}, // far away: the two roots
        {0.0f, {64.0f, 150.0f, 160.0f}, false, 8},   // threshold 0: every leaf
        {0.0f, {64.0f, 150.0f, 160.0f}, true, 0},    // nothing inside the culling planes
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.draws);
        t.SetLODSwitchThreshold(c.threshold);
        Look(c.eye, {64.0f, 0.0f, 32.0f});
        PrepareView(t);
        // The culled case still expects 8 active nodes though it draws none: the planes are
        // narrowed only afterwards, so they affect the pass and not the choice of nodes.
        ASSERT_EQ(t.GetChunkTree().GetActiveNodeCount(), c.draws == 0 ? 8u : c.draws);
        if (c.culled)
            KeepOnlyAround(*renderer, -500.0f, -500.0f);
        ASSERT_TRUE(device->BeginScene(true, true, false));
        const u32 before = device->GetFrameStatistics().iDrawCalls;
        EXPECT_TRUE(renderer->DrawTerrain(camera, true));
        EXPECT_EQ(device->GetFrameStatistics().iDrawCalls - before, c.draws);
        EXPECT_TRUE(device->EndScene());
    }
    // Helper material 3 is the one the chunk pass fills and leaves behind, which is why the tests
    // read the pass's settings from it.
    const GFXMaterial& m = *renderer->GetHelperMaterial(3);
    EXPECT_EQ(m.iEmissive, 0x102030FFu);
    EXPECT_EQ(m.iAmbient, 0x405060FFu);
    EXPECT_EQ(m.iDiffuse, 0x708090FFu);
    EXPECT_EQ(m.iSpecular, 0xA0B0C0FFu);
    EXPECT_EQ(m.iShininess, 127);
    EXPECT_EQ(m.iTextureCombineMode, 1);
    EXPECT_EQ(m.iTextureAddressingMode, GFXMaterial::kAddressingClamp);
    EXPECT_EQ(m.iTextureFilteringMode, 3);
    EXPECT_EQ(m.iStaticLightingMode, 3);
    // Comparing with the whole mask demands both bits, where a plain non-zero test would accept
    // either one.
    EXPECT_EQ(m.iFlags & 0x800800u, 0x800800u);
    // The node textures are handed back after the pass.
    EXPECT_FALSE(m.HasEffectMap0());
    EXPECT_EQ(m.GetNormalMap(), nullptr);
}

// All four pairs of terrain flag and view kind are tried, and only the flag together with a main
// view may set the material's dynamic lighting flag.
TEST_F(TerrainPass, PerPixelLightingNeedsAMainViewAndTheTerrainFlag)
{
    Terrain& t = Grid(1, 1, 32.0f);
    Look({16.0f, 60.0f, 80.0f}, {16.0f, 0.0f, 16.0f});
    PrepareView(t);
    for (const u32 flags : {0u, u32(Terrain::kFlagPerPixelLighting)})
        for (const bool mainView : {false, true}) {
            // The flag is set both ways between draws, so the material has to follow the terrain
            // on each pass and must not keep an earlier setting.
            t.SetFlags(flags);
            ASSERT_TRUE(device->BeginScene(true, true, false));
            EXPECT_TRUE(renderer->DrawTerrain(camera, mainView));
            EXPECT_TRUE(device->EndScene());
            const bool expected = mainView && flags != 0;
            EXPECT_EQ((renderer->GetHelperMaterial(3)->iFlags & GFXMaterial::kFlagDynamicLighting) != 0, expected)
                << flags << " " << mainView;
        }
}

TEST_F(TerrainPass, FogFollowsTheSwitchesAndTheHeightFogLevel)
{
    Terrain& t = Grid(1, 1, 32.0f);
    Look({16.0f, 60.0f, 80.0f}, {16.0f, 0.0f, 16.0f});
    PrepareView(t);
    // The first four fields are inputs, the rest the device state expected after the draw. Fog is
    // on when the height or the distance kind is on, and combined needs all three switches. A
    // level of 5 is above the node's box at y = 0, so height fog applies; at -5 the box lies above
    // the fog and the height switch alone gives none.
    struct Case {
        bool distance, height, third;
        f32 level;
        u8 fog, heightKind, distanceKind, combined;
    };
    // The node's box lies at y = 0.
    const Case cases[] = {
        {false, false, true, 5.0f, 0, 0, 0, 0}, {true, false, true, 5.0f, 1, 0, 1, 0},
        {true, true, false, 5.0f, 1, 1, 1, 0},  {true, true, true, 5.0f, 1, 1, 1, 1},
        {false, true, true, 5.0f, 1, 1, 0, 0},  {false, true, true, -5.0f, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.distance) + std::to_string(c.height) + std::to_string(c.third) + " " +
                     std::to_string(c.level));
        renderer->SetFogSwitch(0, c.distance);
        renderer->SetFogSwitch(1, c.height);
        renderer->SetFogSwitch(2, c.third);
        renderer->SetHeightFogLevel(c.level);
        ASSERT_TRUE(device->BeginScene(true, true, false));
        EXPECT_TRUE(renderer->DrawTerrain(camera, true));
        // The grid has a single chunk, so the inputs read here are those of its one node, with no
        // later node to overwrite them.
        const GFXDevice::InputDatas& in = device->inputs;
        EXPECT_EQ(in.bFogOn, c.fog);
        EXPECT_EQ(in.aFogKinds[0], c.heightKind);
        EXPECT_EQ(in.aFogKinds[1], c.distanceKind);
        EXPECT_EQ(in.aFogKinds[2], c.combined);
        EXPECT_TRUE(device->EndScene());
    }
}

// A drawn leaf waiting for its colour map shows its parent's with the leaf's part of it selected
// by constant modifiers of effect map 0. A leaf whose u scale is 1 but whose v scale is not (a
// 3 x 3 grid's leaf under a block one chunk deep and two wide) needs them as much as any other.
TEST_F(TerrainPass, BorrowedTexturesAreCutToTheNodesRectangle)
{
    // The rectangle holds offset u, offset v, scale u and scale v. With {0.5, 0.5, 0.5, 0.5}, a
    // leaf coordinate of 0 reads the parent's map at 0.5 and a coordinate of 1 reads it at 1,
    // which is the leaf's own quarter.
    struct Case {
        u32 columns, rows, chunk;
        bool waiting;
        u8 mask;
        f32 rectangle[4];
    };
    const Case cases[] = {
        {2, 2, 3, true, 15, {0.5f, 0.5f, 0.5f, 0.5f}},
        {3, 3, 1, true, 15, {0.0f, 0.0f, 1.0f, 0.5f}},
        {2, 2, 3, false, 0, {0.0f, 0.0f, 1.0f, 1.0f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.columns) + "x" + std::to_string(c.rows) + " " + std::to_string(c.waiting));
        Terrain& t = Grid(c.columns, c.rows, 32.0f);
        // Naming a colour map that never arrives keeps the leaves waiting, so they borrow. In the
        // last case the names are not set, nothing is awaited and the mask stays 0.
        if (c.waiting) {
            // Leaves take their names from the chunks when the tree is built.
            for (u32 i = 0; i < t.GetChunkCount(); ++i)
                t.GetChunkAt(i)->SetTextureNames(String("Missing/c"), String(""), String(""));
            ASSERT_TRUE(t.GetChunkTree().Build(&t));
        }
        // A threshold of 0 makes the leaves active, whatever the distance.
        t.SetLODSwitchThreshold(0.0f);
        Look({48.0f, 150.0f, 200.0f}, {48.0f, 0.0f, 48.0f});
        PrepareView(t);
        const Vector3 centre = t.GetChunkAt(c.chunk)->GetPosition();
        // The helper material keeps only what the last drawn node set, so the other leaves are
        // culled to make sure the modifiers belong to the tested chunk.
        KeepOnlyAround(*renderer, centre.x, centre.z);
        ASSERT_TRUE(device->BeginScene(true, true, false));
        const u32 before = device->GetFrameStatistics().iDrawCalls;
        EXPECT_TRUE(renderer->DrawTerrain(camera, true));
        EXPECT_GE(device->GetFrameStatistics().iDrawCalls - before, 1u);
        EXPECT_TRUE(device->EndScene());
        const GFXMapModifier* modifier = renderer->GetHelperMaterial(3)->GetEffectMap0Modifiers();
        ASSERT_NE(modifier, nullptr);
        // 15 is four set bits, one for each of the two offsets and two scales. All four are
        // expected even where one scale is 1.
        EXPECT_EQ(modifier->iAnimatedMask, c.mask);
        if (c.mask != 0) {
            // The order must match that of the case's rectangle, since both are indexed by k.
            const WaveModifier* waves[4] = {&modifier->oOffsetU, &modifier->oOffsetV, &modifier->oScaleU,
                                            &modifier->oScaleV};
            for (u32 k = 0; k < 4; ++k) {
                EXPECT_EQ(waves[k]->kind, WaveModifier::kWaveTypeConstant);
                EXPECT_FLOAT_EQ(waves[k]->base, c.rectangle[k]) << k;
            }
        }
    }
}

// Vegetation ---------------------------------------------------------------------------------

// 25 instances in a 5 x 5 grid of the screen, listed far to near: the list's end is nearest.
class VegetationPass : public TerrainScene, public ::testing::WithParamInterface<u8> {
protected:
    static constexpr u32 kInstances = 25;

    // GetParam works only in TEST_P bodies, so a TEST_F on this fixture has to use the overload
    // that takes the kind.
    TerrainVegetationLayer& Layer() { return Layer(GetParam()); }
    TerrainVegetationLayer& Layer(u8 kind)
    {
        Terrain& t = Grid(1, 1, 32.0f);
        u32 index = 0;
        EXPECT_TRUE(t.AddVegetationLayer(index));
        TerrainVegetationLayer& layer = *t.GetVegetationLayerAt(index);
        layer.kind = kind;
        if (layer.kind == TerrainVegetationLayer::kKindModel) {
            GFXMesh* mesh = Rectangle(0.1f, 0.1f, true);
            ObjectModel* model = Model(mesh, Material(0x30E040FF));
            layer.SetModel(model, String("Plant"));
            // The test drops its own references once the layer has the model; the layer still
            // draws it later.
            model->Release();
            mesh->Release();
        } else {
            layer.SetTexture(Texture(2, 2, [](u32, u32) { return 0xFFFFFFFFu; }), String("White"));
        }
        layer.alphaReference = 0.0f;
        // Without sway the instances stay over the pixels that Drawn samples.
        layer.swayAmplitude = 0.0f;
        return layer;
    }
    static void Fill(TerrainVegetationLayer& layer)
    {
        Array<GFXEntityAnchor>& records = layer.GetInstances();
        // The list is rebuilt from nothing, so each case starts with the same 25 records in the
        // same order, whatever an earlier draw did to them.
        records.RemoveAll(false, true);
        for (u32 i = 0; i < kInstances; ++i) {
            GFXEntityAnchor record;
            const bool billboard = layer.kind == TerrainVegetationLayer::kKindBillboard;
            // A billboard's quad is 1 wide and 1 high from its foot; a model is centred.
            record.rows[0][0] = billboard ? 0.2f : 1.0f;
            record.rows[1][1] = billboard ? 0.2f : 1.0f;
            record.rows[2][2] = 1.0f;
            record.rows[3][0] = Column(i);
            // A billboard stands on its foot, so it is lowered by 0.1, half its height of 0.2, to
            // centre it on the sampled point as a model is.
            record.rows[3][1] = Row(i) - (billboard ? 0.1f : 0.0f);
            record.rows[3][3] = 1.0f;
            record.color = 0xF0D020FF;
            records.Add(record);
        }
    }
    // Column and Row place both the records and the sampled pixels, so the two can't drift apart.
    // Instance 7 has column 7 % 5 = 2 and row 7 / 5 = 1, giving x = 0 and y = -0.4.
    static f32 Column(u32 i) { return -0.8f + 0.4f * f32(i % 5); }
    static f32 Row(u32 i) { return -0.8f + 0.4f * f32(i / 5); }

    // Which instances show, after the pass drew into a cleared picture under an orthographic view.
    std::vector<bool> Drawn()
    {
        device->inputs.iClearColor = 0x000000FF;
        EXPECT_TRUE(device->BeginScene(true, true, false));
        Matrix44 projection;
        // The view spans -1 to 1 on both axes with an identity view matrix, so a record's position
        // is also its place on the screen.
        projection.SetOrthographic({-1.0f, -1.0f}, {1.0f, 1.0f}, false, -2.0f, 2.0f);
        device->inputs.mProjection = projection;
        device->SetViewMatrix(Matrix44(), nullptr);
        renderer->SetScene(scene);
        EXPECT_TRUE(renderer->DrawTerrainVegetation(camera));
        EXPECT_TRUE(device->EndScene());
        const std::vector<u8> pixels = ReadBack();
        std::vector<bool> drawn;
        for (u32 i = 0; i < kInstances; ++i) {
            // Maps -1..1 to pixels: a column of -0.8 becomes 0.1 of the picture's width.
            const u32 x = u32((Column(i) + 1.0f) * 0.5f * kSize), y = u32((Row(i) + 1.0f) * 0.5f * kSize);
            // Green is the channel tested: it is 0 in the clear colour and strong in both the
            // instance colour and the model's material, so 64 separates the two.
            drawn.push_back(pixels[(y * kSize + x) * 4 + 1] > 64);
        }
        return drawn;
    }
};

TEST_P(VegetationPass, DrawsTheNearestInstancesUpToTheCapOfVisibleLayers)
{
    TerrainVegetationLayer& layer = Layer();
    struct Case {
        const char* name;
        u32 cap;
        u8 flags;
        bool reflection, refraction;
        u32 firstDrawn; // instances from this one to the last are drawn
    };
    // The list's end is nearest, so a cap of 10 out of 25 keeps instances 15 to 24 and the first
    // drawn is 25 - 10 = 15. A first drawn of kInstances means that none shows. The reflection
    // flag is also tried in a refraction pass, to prove that each pass looks at its own flag.
    const Case cases[] = {
        {"cap 10", 10, 0, false, false, 15},
        {"cap 0", 0, 0, false, false, kInstances},
        {"cap above the count", 100, 0, false, false, 0},
        {"hidden", 10, TerrainVegetationLayer::kFlagHidden, false, false, kInstances},
        {"reflection without its flag", 10, 0, true, false, kInstances},
        {"reflection with its flag", 10, TerrainVegetationLayer::kFlagInReflections, true, false, 15},
        {"refraction without its flag", 10, TerrainVegetationLayer::kFlagInReflections, false, true, kInstances},
        {"refraction with its flag", 10, TerrainVegetationLayer::kFlagInRefractions, false, true, 15},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Layer flags, cap and pass switches are all set again in each case, so no case depends on
        // the one before it.
        Fill(layer);
        layer.maxVisibleInstances = c.cap;
        layer.flags = c.flags;
        renderer->SetReflectionPass(c.reflection);
        renderer->SetRefractionPass(c.refraction);
        const std::vector<bool> drawn = Drawn();
        for (u32 i = 0; i < kInstances; ++i)
            EXPECT_EQ(drawn[i], i >= c.firstDrawn) << i;
    }
    renderer->SetReflectionPass(false);
    renderer->SetRefractionPass(false);
}

// A billboard layer whose texture is missing shows its instances in their colours, not black.
TEST_F(VegetationPass, BillboardsWithoutATextureShowTheirColours)
{
    TerrainVegetationLayer& layer = Layer(TerrainVegetationLayer::kKindBillboard);
    // This replaces the white texture that Layer set. The cap stays at its default, which must be
    // at least 25 for all the instances to show.
    layer.SetTexture(nullptr, String("Missing"));
    Fill(layer);
    const std::vector<bool> drawn = Drawn();
    for (u32 i = 0; i < kInstances; ++i)
        EXPECT_TRUE(drawn[i]) << i;
}

INSTANTIATE_TEST_SUITE_P(Kinds, VegetationPass,
                         ::testing::Values(TerrainVegetationLayer::kKindBillboard, TerrainVegetationLayer::kKindModel),
                         [](const ::testing::TestParamInfo<u8>& info) {
                             // GoogleTest needs these suffixes to be unique and made of letters,
                             // digits or underscores, so a further kind would need a name of its
                             // own here.
                             return info.param == TerrainVegetationLayer::kKindModel ? std::string("Models")
                                                                                      : std::string("Billboards");
                         });

} // namespace
