// The mesh passes and the dynamic batch drawn on Mesa's OpenGL ES 2.0 (llvmpipe): records put
// straight into the renderer's draw lists, the picture read back.
#include "MeshPassFixture.h"

#include <gtest/gtest.h>

namespace {

using namespace Corvane::EngineCore;
using namespace MeshPassFixture;

class MeshPassMesa : public MeshScene {};

// A crate turned into its mirror image (negative determinant) keeps its front faces when it is
// merged: its triangles are written with their winding reversed, whatever the batch's kind.
TEST_F(MeshPassMesa, MirroredRecordKeepsItsFrontFacesInEveryKindOfBatch)
{
    struct Case {
        const char* name;
        bool firstIndexed, othersIndexed;
    };
    const Case cases[] = {
        {"indexed", true, true},
        {"de-indexed", false, true},
        {"unindexed", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Clear();
        GFXMaterial* material = Material(0xFF4020FF);
        AddCrate(-0.6f, material, c.firstIndexed, false);
        AddCrate(0.0f, material, c.othersIndexed, true);
        AddCrate(0.6f, material, c.othersIndexed, false);
        const u32 before = device->GetFrameStatistics().iDrawCalls;
        const std::vector<u8> pixels = DrawOpaque();
        EXPECT_EQ(device->GetFrameStatistics().iDrawCalls - before, 1u) << "the three crates are one draw";
        for (f32 x : {-0.6f, 0.0f, 0.6f})
            EXPECT_TRUE(Lit(pixels, x)) << "crate at " << x;
    }
}

// With the reversed vertex layout the batch has no buffer for a format-1 subset: the batch
// cannot take such a record, which is then drawn on its own instead of being lost.
TEST_F(MeshPassMesa, RecordTheBatchCannotTakeIsDrawnOnItsOwn)
{
    renderer->DestroyDynamicBuffers();
    device->GetCapabilities().bAlternateVertexLayout = 1;
    renderer->CreateDynamicBuffers();
    GFXMaterial* material = Material(0x20FF40FF);
    AddCrate(-0.5f, material, true, false);
    AddCrate(0.5f, material, true, false);
    const std::vector<u8> pixels = DrawOpaque();
    device->GetCapabilities().bAlternateVertexLayout = 0;
    EXPECT_TRUE(Lit(pixels, -0.5f));
    EXPECT_TRUE(Lit(pixels, 0.5f));
}

// A full batch is drawn at once; the records after it open a new one.
TEST_F(MeshPassMesa, BatchesFollowMaterialsAndRecordsWithoutBatchingDrawAlone)
{
    GFXMaterial* red = Material(0xFF2020FF);
    GFXMaterial* blue = Material(0x2020FFFF);
    AddCrate(-0.75f, red, true, false);
    AddCrate(-0.45f, red, true, false);
    AddCrate(-0.15f, blue, true, false);
    AddCrate(0.15f, blue, false, false);
    AddCrate(0.45f, red, true, false);
    const u32 before = device->GetFrameStatistics().iDrawCalls;
    const std::vector<u8> pixels = DrawOpaque();
    EXPECT_EQ(device->GetFrameStatistics().iDrawCalls - before, 3u) << "red pair, blue pair, last red alone";
    for (f32 x : {-0.75f, -0.45f, -0.15f, 0.15f, 0.45f})
        EXPECT_TRUE(Lit(pixels, x)) << "crate at " << x;
    EXPECT_GT(At(pixels, -0.75f)[0], At(pixels, -0.75f)[2]);
    EXPECT_GT(At(pixels, 0.15f)[2], At(pixels, 0.15f)[0]);
}

} // namespace
