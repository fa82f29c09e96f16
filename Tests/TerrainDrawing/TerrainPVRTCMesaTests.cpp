// Chunk textures streamed as ".pvr" files on Mesa, whose drivers have no PVRTC of their own: the
// GL library decodes them, so each drawn leaf holds its own chunk's texture and shows it, on the
// OpenGL ES 2.0 and 1.1 drivers.
#include "TerrainDrawingSupport.h"
#include "../WaitSupport.h"

#include "EngineCore/Kernel/FileManager.h"
#include "EngineCore/LowLevel/Graphics/ImageUtils.h"
#include "ImageWriter.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <time.h>

using namespace TerrainDrawingSupport;

namespace {

using Bytes = std::vector<u8>;

// An 8 x 8 PVRTC 4-bit picture of one opaque colour A (5 bits a channel), in a version 3 file.
Bytes SolidPVR(u16 colourA)
{
    ImageWriter::PVRImage image;
    image.width = image.height = 8;
    image.format = 2;
    const u32 colours = u32(colourA) << 16 | 0x8000u;
    for (u64 i = 0; i < ImageUtils::GetPVRTCDataSize(8, 8, false) / 8; ++i)
        image.data.insert(image.data.end(), {0, 0, 0, 0, u8(colours), u8(colours >> 8), u8(colours >> 16),
                                             u8(colours >> 24)});
    return ImageWriter::MakePVR(image);
}

class TerrainPVRTC : public TerrainFolderScene {
protected:
    TerrainPVRTC() : TerrainFolderScene("corvane_terrain_pvrtc_") {}
};

TEST_P(TerrainPVRTC, DrawnLeavesHoldAndShowTheirOwnChunkTextures)
{
    ASSERT_EQ(device->GetCapabilities().bPVRTC, 1u);
    // Red, green, blue and yellow chunks, as 5-bit colours and as drawn.
    const u16 colours[4] = {0x8000 | 31 << 10, 0x8000 | 31 << 5, 0x8000 | 31, 0x8000 | 31 << 10 | 31 << 5};
    const u8 drawn[4][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 0}};
    Terrain& t = Grid(2, 2, 32.0f);
    for (u32 i = 0; i < 4; ++i) {
        const std::string name = "Leaf" + std::to_string(i);
        ASSERT_TRUE(ImageWriter::WriteFile(folder + "Resources/Textures/" + name + ".pvr", SolidPVR(colours[i])));
        t.GetChunkAt(i)->SetTextureNames(String(name.c_str()), String(""), String(""));
    }
    // Leaves take their names from the chunks when the tree is built.
    ASSERT_TRUE(t.GetChunkTree().Build(&t));
    t.SetLODSwitchThreshold(0.0f);
    // Lit white by the material alone, so that a texel shows as it is.
    t.SetMaterialColor(0, 0xFFFFFFFF);
    t.SetMaterialColor(1, 0x000000FF);
    t.SetMaterialColor(2, 0x000000FF);
    scene->GetEnvironment().ambientColor = 0x000000FF;
    scene->GetEnvironment().backgroundColor = 0x000000FF;

    Look({32.0f, 60.0f, 80.0f}, {32.0f, 0.0f, 32.0f});
    FileManager* files = kernel->GetFileManager();
    int frame = 0;
    bool rendered = true;
    WaitSupport::Until([&] {
        rendered = renderer->Render(scene, true);
        if (!rendered || (frame++ > 0 && t.GetStatus() >= 1.0f))
            return true;
        files->Update();
        return false;
    });
    ASSERT_TRUE(rendered);
    EXPECT_FLOAT_EQ(t.GetStatus(), 1.0f);
    ASSERT_TRUE(renderer->Render(scene, true));

    // Four leaves, each with its own chunk's PVRTC texture whole, none borrowed.
    const TerrainChunkTree& tree = t.GetChunkTree();
    ASSERT_EQ(tree.GetActiveNodeCount(), 4u);
    for (u32 i = 0; i < tree.GetActiveNodeCount(); ++i) {
        const TerrainChunkTree::ActiveNode& active = tree.GetActiveNodeAt(i);
        const u32 chunk = tree.GetNodeAt(active.node).chunk;
        SCOPED_TRACE(chunk);
        ASSERT_NE(active.textures[0], nullptr);
        EXPECT_EQ(active.textures[0]->GetFormat(), 19u);
        EXPECT_STREQ(active.textures[0]->GetName().GetBuffer(), ("Leaf" + std::to_string(chunk)).c_str());
        EXPECT_FLOAT_EQ(active.rectangle[2], 1.0f);
        EXPECT_FLOAT_EQ(active.rectangle[3], 1.0f);
    }

    // Each chunk's colour covers its share of the picture.
    const std::vector<u8> pixels = ReadBack();
    for (u32 i = 0; i < 4; ++i) {
        u32 count = 0;
        for (size_t p = 0; p < pixels.size(); p += 4)
            count += pixels[p] == drawn[i][0] && pixels[p + 1] == drawn[i][1] && pixels[p + 2] == drawn[i][2];
        EXPECT_GT(count, 200u) << "chunk " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Drivers, TerrainPVRTC, ::testing::Values(u8(2), u8(1)),
                         [](const ::testing::TestParamInfo<u8>& info) {
                             return info.param == 2 ? std::string("ES20") : std::string("ES11");
                         });

} // namespace
