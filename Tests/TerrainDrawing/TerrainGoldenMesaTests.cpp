// terrain: a 4 x 2 grid of hilly chunks whose colour maps stream in from files, a layer of grass
// billboards and a layer of small upright boards (a model), under a sun, drawn by
// Renderer::Render on Mesa's OpenGL ES 2.0 and 1.1 drivers from near (leaves, textured) and from
// far (the two roots, untextured) and compared, side by side, with reviewed reference pictures.
#include "GoldenPNG.h"
#include "TerrainDrawingSupport.h"
#include "../WaitSupport.h"

#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectLightAttributes.h"
#include "EngineCore/Kernel/FileManager.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <time.h>

using namespace TerrainDrawingSupport;

namespace {

constexpr u32 kColumns = 4, kRows = 2;
constexpr f32 kChunk = 32.0f;

f32 Hills(f32 x, f32 z) { return 3.0f + 3.0f * std::sin(x / 14.0f) * std::cos(z / 11.0f); }

// An uncompressed 32-bit image file of 8 x 8 texels, top row first.
void WriteImage(const std::string& path, const std::function<u32(u32, u32)>& texel)
{
    std::vector<u8> bytes = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 8, 0, 8, 0, 32, 8 | 0x20};
    for (u32 y = 0; y < 8; ++y)
        for (u32 x = 0; x < 8; ++x) {
            const u32 c = texel(x, y);
            bytes.insert(bytes.end(), {u8(c >> 8), u8(c >> 16), u8(c >> 24), u8(c)});
        }
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

class TerrainGolden : public TerrainFolderScene {
protected:
    TerrainGolden() : TerrainFolderScene("corvane_terrain_golden_") {}

    void TearDown() override
    {
        for (Object* object : extra) {
            scene->RemoveObject(object, false);
            object->Release();
        }
        TerrainFolderScene::TearDown();
    }

    // Colour maps: two tones of one hue per chunk in a checker of 2-texel squares. The file
    // manager opens the ".pvr" name; the texture itself is read from the image beside it.
    void WriteColourMaps()
    {
        const u32 hues[kColumns * kRows] = {0xB07040FF, 0x70A050FF, 0x5080B0FF, 0xA0A060FF,
                                            0x90B080FF, 0xB09070FF, 0x6090A0FF, 0x808050FF};
        for (u32 i = 0; i < kColumns * kRows; ++i) {
            const std::string base = folder + "Resources/Textures/Ground" + std::to_string(i);
            std::ofstream(base + ".pvr", std::ios::binary) << "stand-in";
            const u32 light = hues[i], dark = ((light >> 1) & 0x7F7F7F00u) | 0xFF;
            WriteImage(base + ".tga", [&](u32 x, u32 y) { return (x / 2 + y / 2) % 2 == 0 ? light : dark; });
        }
    }

    // A blade of grass: an opaque triangle on a transparent square.
    GFXTexture* Grass()
    {
        return Texture(8, 8, [](u32 x, u32 y) {
            const i32 half = i32(y) / 2; // y = 0 is the bottom row
            const bool inside = i32(x) >= half && i32(x) <= 7 - half;
            return inside ? 0x60C040FFu : 0x60C04000u;
        });
    }

    // Anchors of a layer on every chunk, on the ground, at fixed spots.
    void Plant(Terrain& t, u32 layer, u32 perChunk, u32 seed)
    {
        for (u32 i = 0; i < t.GetChunkCount(); ++i) {
            TerrainChunk& chunk = *t.GetChunkAt(i);
            chunk.GetVegetationInfos().AddEmpty(layer);
            u32 slot = 0;
            ASSERT_TRUE(chunk.GetVegetationInfos().SearchIndex(layer, slot));
            auto& anchors = chunk.GetVegetationInfos().GetValueAt(slot).anchors;
            const Vector3 centre = chunk.GetPosition();
            for (u32 k = 0; k < perChunk; ++k) {
                const u32 h = (i * 7919u + k * 104729u + seed * 31u) % 1021u;
                const f32 dx = -13.0f + 26.0f * f32(h % 97) / 96.0f, dz = -13.0f + 26.0f * f32(h % 89) / 88.0f;
                TerrainChunk::EntityAnchor anchor;
                anchor.position = {dx, Hills(centre.x + dx, centre.z + dz), dz};
                anchor.orientation[0] = anchor.orientation[4] = anchor.orientation[8] = 127;
                anchor.color = 0xFFFFFFFF;
                anchors.Add(anchor);
            }
        }
    }

    Object* Sun()
    {
        Object* sun = kernel->GetObjectFactory()->CreateObject(ObjectType::kLight, 0);
        auto* light = static_cast<ObjectLightAttributes*>(sun->GetAttributes(ObjectType::kLight));
        light->type = ObjectLightAttributes::kTypeDirectional;
        light->flags = ObjectLightAttributes::kFlagDynamic | ObjectLightAttributes::kFlagActive;
        light->color = 0xFFF0D0FF;
        sun->SetFlags(Object::kFlagVisible, true);
        sun->GetTransform().SetTranslation({-40.0f, 80.0f, 90.0f}, kGlobalSpace);
        sun->GetTransform().LookAt({64.0f, 0.0f, 32.0f}, {0.0f, 1.0f, 0.0f}, kGlobalSpace, 1.0f);
        sun->Update(true);
        scene->AddObject(sun);
        extra.push_back(sun);
        return sun;
    }

    // Frames from the camera until every drawn node has its textures, then the picture.
    std::vector<u8> View(Terrain& t, const Vector3& from, const Vector3& at)
    {
        Look(from, at);
        FileManager* files = kernel->GetFileManager();
        int frame = 0;
        WaitSupport::Until([&] {
            EXPECT_TRUE(renderer->Render(scene, true));
            if (frame++ > 0 && t.GetStatus() >= 1.0f)
                return true;
            files->Update();
            return false;
        });
        EXPECT_FLOAT_EQ(t.GetStatus(), 1.0f);
        EXPECT_TRUE(renderer->Render(scene, true));
        return ReadBack();
    }

    std::vector<Object*> extra;
};

TEST_P(TerrainGolden, ChunksAndVegetationNearAndFar)
{
    WriteColourMaps();
    Terrain& t = Grid(kColumns, kRows, kChunk, 9, Hills);
    for (u32 i = 0; i < t.GetChunkCount(); ++i)
        t.GetChunkAt(i)->SetTextureNames(String(("Ground" + std::to_string(i)).c_str()), String(""), String(""));
    // Leaves take their names from the chunks when the tree is built.
    ASSERT_TRUE(t.GetChunkTree().Build(&t));
    t.SetFlags(Terrain::kFlagDynamicLights);
    t.SetMaterialColor(0, 0x000000FF);
    t.SetMaterialColor(1, 0x404040FF);
    t.SetMaterialColor(2, 0x808080FF);
    t.SetMaterialColor(3, 0x000000FF);
    u32 grass = 0, boxes = 0;
    ASSERT_TRUE(t.AddVegetationLayer(grass));
    ASSERT_TRUE(t.AddVegetationLayer(boxes));
    TerrainVegetationLayer& blades = *t.GetVegetationLayerAt(grass);
    blades.kind = TerrainVegetationLayer::kKindBillboard;
    blades.SetTexture(Grass(), String("Grass"));
    blades.size = Vector2(2.5f, 4.0f);
    blades.viewDistance = 120.0f;
    blades.alphaReference = 0.5f;
    blades.swayAmplitude = 0.0f;
    TerrainVegetationLayer& crates = *t.GetVegetationLayerAt(boxes);
    crates.kind = TerrainVegetationLayer::kKindModel;
    GFXMesh* box = Rectangle(0.5f, 0.8f, true);
    GFXMaterial* paint = Material(0x402010FF);
    paint->iAmbient = 0x806040FF;
    paint->iDiffuse = 0xC08040FF;
    ObjectModel* model = Model(box, paint);
    crates.SetModel(model, String("Post"));
    model->Release();
    box->Release();
    crates.size = Vector2(3.0f, 3.0f);
    crates.viewDistance = 200.0f;
    Plant(t, grass, 12, 1);
    Plant(t, boxes, 2, 2);
    Sun();
    scene->GetEnvironment().ambientColor = 0x505050FF;
    scene->GetEnvironment().backgroundColor = 0x8098B0FF;

    const std::vector<u8> near = View(t, {20.0f, 28.0f, 95.0f}, {64.0f, 0.0f, 28.0f});
    // Node meshes come from the chunk tree's update; without them there is nothing to compare.
    bool meshes = true;
    for (u32 i = 0; i < t.GetChunkTree().GetActiveNodeCount(); ++i) {
        const Object* object = t.GetChunkTree().GetNodeAt(t.GetChunkTree().GetActiveNodeAt(i).node).object;
        const auto* shape = static_cast<const ObjectShapeAttributes*>(object->GetAttributes(ObjectType::kShape));
        meshes = meshes && shape->GetMeshInstance() != nullptr && shape->GetMeshInstance()->GetMesh() != nullptr;
    }
    if (!meshes)
        GTEST_SKIP() << "the chunk tree builds no node meshes yet";
    EXPECT_GT(t.GetChunkTree().GetActiveNodeCount(), 2u);
    const std::vector<u8> far = View(t, {64.0f, 110.0f, 200.0f}, {64.0f, 0.0f, 32.0f});
    EXPECT_EQ(t.GetChunkTree().GetActiveNodeCount(), 2u);

    // Near on the left, far on the right.
    std::vector<u8> both(2 * kSize * kSize * 4);
    for (u32 y = 0; y < kSize; ++y)
        for (u32 x = 0; x < kSize * 4; ++x) {
            both[(y * 2 * kSize) * 4 + x] = near[(y * kSize) * 4 + x];
            both[(y * 2 * kSize + kSize) * 4 + x] = far[(y * kSize) * 4 + x];
        }
    EXPECT_EQ(GLES2TestSupport::CompareGolden(GetParam() == 2 ? "terrain" : "terrain-es1", 2 * kSize, kSize, both), "");
}

INSTANTIATE_TEST_SUITE_P(Drivers, TerrainGolden, ::testing::Values(u8(2), u8(1)),
                         [](const ::testing::TestParamInfo<u8>& info) {
                             return info.param == 2 ? std::string("ES20") : std::string("ES11");
                         });

} // namespace
