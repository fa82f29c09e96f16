// Texture clips and texture cubes.
#include "GFXTexturesTestSupport.h"

#include "EngineCore/LowLevel/Graphics/GFXTextureClip.h"
#include "EngineCore/LowLevel/Graphics/GFXTextureCube.h"
#include "ImageWriter.h"

#include <cmath>
#include <limits>

using namespace Corvane::EngineCore;
using namespace GFXTexturesTestSupport;

namespace {

using Lines = std::vector<std::string>;

ImageWriter::TGAImage Tiny()
{
    ImageWriter::TGAImage image;
    image.width = 2;
    image.height = 2;
    image.data.assign(2 * 2 * 3, 9);
    return image;
}

} // namespace

TEST_F(TextureTest, ClipFramesFollowTheCycle)
{
    GFXTextureClip* clip = static_cast<GFXTextureClip*>(GFXTextureClip::Create());
    EXPECT_EQ(clip->GetFrameAtTime(0.0f), nullptr);
    GFXTexture* frames[4];
    for (GFXTexture*& frame : frames) {
        frame = static_cast<GFXTexture*>(GFXTexture::Create());
        u32 index = 0;
        ASSERT_TRUE(clip->AddFrame(frame, index));
        frame->Release(); // the clip keeps its own reference
    }
    u32 index = 0;
    EXPECT_FALSE(clip->AddFrame(nullptr, index));
    const f32 nan = std::numeric_limits<f32>::quiet_NaN(), inf = std::numeric_limits<f32>::infinity();
    struct Case {
        f32 duration, time;
        u32 frame;
    } cases[] = {
        {2.0f, 0.0f, 0}, {2.0f, 0.5f, 1}, {2.0f, 1.9f, 3}, {2.0f, 2.0f, 0}, {2.0f, -0.5f, 3},
        {0.0f, 1.3f, 0}, {2.0f, nan, 0}, {2.0f, inf, 0}, {nan, 1.0f, 0}, {inf, 1.0f, 0}, {2.0f, 3e38f, 0},
    };
    for (const Case& c : cases) {
        clip->SetCycleDuration(c.duration);
        EXPECT_EQ(clip->GetFrameAtTime(c.time), frames[c.frame]) << c.duration << " " << c.time;
    }
    clip->RemoveFrameAt(0);
    EXPECT_EQ(clip->GetFrameAt(0), frames[1]);
    clip->Release();
}

TEST_F(TextureTest, ClipsAndCubesSaveAndLoadThroughTheFactory)
{
    for (const char* name : {"f0.tga", "f1.tga", "f2.tga"})
        ASSERT_TRUE(ImageWriter::WriteFile(TexturePath(name), ImageWriter::MakeTGA(Tiny())));
    std::filesystem::create_directories(folder + "Resources/TextureClips");
    std::filesystem::create_directories(folder + "Resources/TextureCubes");
    ResourceFactory& factory = *kernel->GetResourceFactory();
    {
        auto* clip = static_cast<GFXTextureClip*>(factory.CreateNamedResource(ResourceType::TextureClip, String("Fire"), String()));
        ASSERT_NE(clip, nullptr);
        for (const char* name : {"f0", "f1", "f2"}) {
            Resource* texture = factory.GetResource(ResourceType::Texture, String(name), String(), false);
            ASSERT_NE(texture, nullptr);
            u32 index = 0;
            clip->AddFrame(static_cast<GFXTexture*>(texture), index);
            texture->Release();
        }
        clip->SetCycleDuration(3.0f);
        ASSERT_TRUE(clip->Save(String()));
        Array<ResourceRef> references;
        EXPECT_TRUE(clip->SearchReferencedResources(ResourceType::Texture, references, false));
        EXPECT_EQ(references.GetCount(), 3u);
        EXPECT_FALSE(clip->SearchReferencedResources(ResourceType::Mesh, references, false));
        clip->Release();
    }
    // A frame whose texture is gone is left out; the others move up.
    std::filesystem::remove(TexturePath("f1.tga"));
    auto* loaded = static_cast<GFXTextureClip*>(factory.GetResource(ResourceType::TextureClip, String("Fire"), String(), false));
    ASSERT_NE(loaded, nullptr);
    ASSERT_EQ(loaded->GetFrameCount(), 2u);
    EXPECT_EQ(std::string(loaded->GetFrameAt(1)->GetName().GetBuffer()), "f2");
    EXPECT_EQ(loaded->GetCycleDuration(), 3.0f);
    const Lines warnings = log.Take();
    EXPECT_NE(std::find(warnings.begin(), warnings.end(), "W Could not load texture"), warnings.end());
    loaded->Release();

    auto* cube = static_cast<GFXTextureCube*>(factory.CreateNamedResource(ResourceType::TextureCube, String("Sky"), String()));
    ASSERT_NE(cube, nullptr);
    ASSERT_TRUE(cube->Save(String()));
    cube->Release();
    Resource* again = factory.GetResource(ResourceType::TextureCube, String("Sky"), String(), false);
    ASSERT_NE(again, nullptr);
    again->Release();
    EXPECT_EQ(factory.GetResource(ResourceType::TextureCube, String("Missing"), String(), true), nullptr);
}
