// Texture clips and texture cubes.
#include "GFXTexturesTestSupport.h"

#include "EngineCore/LowLevel/Core/LogLine.h"
#include "EngineCore/LowLevel/Core/LogBudget.h"
#include "EngineCore/LowLevel/Core/ResourceLimits.h"
#include "EngineCore/LowLevel/Graphics/GFXTextureClip.h"
#include "EngineCore/LowLevel/Graphics/GFXTextureCube.h"
#include "ImageWriter.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <limits>

using namespace Corvane::EngineCore;
using namespace GFXTexturesTestSupport;

namespace {

using Lines = std::vector<std::string>;

// The smallest picture these tests need: 2 x 2 texels of 3 bytes, 12 bytes in all. Its colours
// don't matter, since the clip tests look at which texture a frame names and not at what it shows.
ImageWriter::TGAImage Tiny()
{
    ImageWriter::TGAImage image;
    image.width = 2;
    image.height = 2;
    image.data.assign(2 * 2 * 3, 9);
    return image;
}

} // namespace

// Checks how a time picks a frame. The four textures are never loaded, as only their addresses are
// compared. After the loop the clip's references are what keep the pointers in `frames` alive, so
// they may be used only while the clip still holds them.
TEST_F(TextureTest, ClipFramesFollowTheCycle)
{
    GFXTextureClip* clip = static_cast<GFXTextureClip*>(GFXTextureClip::Create());
    // With no frames there is nothing to pick, so the answer is null and not an index into an
    // empty list.
    EXPECT_EQ(clip->GetFrameAtTime(0.0f), nullptr);
    GFXTexture* frames[4];
    for (GFXTexture*& frame : frames) {
        frame = static_cast<GFXTexture*>(GFXTexture::Create());
        u32 index = 0;
        ASSERT_TRUE(clip->AddFrame(frame, index));
        frame->Release(); // the clip keeps its own reference
    }
    u32 index = 0;
    // A null frame is refused and must leave the clip at four frames, which the cases below rely
    // on.
    EXPECT_FALSE(clip->AddFrame(nullptr, index));
    const f32 nan = std::numeric_limits<f32>::quiet_NaN(), inf = std::numeric_limits<f32>::infinity();
    // With four frames in a cycle of 2 seconds each frame lasts 0.5: time 1.9 gives 1.9 / 2 * 4 =
    // 3.8, frame 3. Time 2.0 wraps to frame 0, and -0.5 wraps back to 1.5, again frame 3. A zero
    // or non-finite duration, a non-finite time and the huge 3e38 are all expected to give frame
    // 0.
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
    // Removing a frame moves the later ones down by one, so the second texture is now at index 0.
    // The clip's reference to the first went with it, so `frames[0]` is not touched again.
    clip->RemoveFrameAt(0);
    EXPECT_EQ(clip->GetFrameAt(0), frames[1]);
    clip->Release();
}

// Saves a clip of three textures, deletes one of their files and loads the clip again by name,
// then does a plain round trip with a cube. The folders for both kinds are made first, as the
// saves write into them.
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
            // The factory's reference is given back here, and the clip's own keeps the texture.
            texture->Release();
        }
        clip->SetCycleDuration(3.0f);
        ASSERT_TRUE(clip->Save(String()));
        Array<ResourceRef> references;
        EXPECT_TRUE(clip->SearchReferencedResources(ResourceType::Texture, references, false));
        EXPECT_EQ(references.GetCount(), 3u);
        // Asking for a type the clip doesn't use has to answer false, even though `references`
        // still holds the three textures found by the call before.
        EXPECT_FALSE(clip->SearchReferencedResources(ResourceType::Mesh, references, false));
        clip->Release();
    }
    // A frame whose texture is gone is left out; the others move up.
    std::filesystem::remove(TexturePath("f1.tga"));
    // The saved file lists three frames, so a count of 2 below also shows that this clip was built
    // from the file and is not the released one handed out again.
    auto* loaded = static_cast<GFXTextureClip*>(factory.GetResource(ResourceType::TextureClip, String("Fire"), String(), false));
    ASSERT_NE(loaded, nullptr);
    ASSERT_EQ(loaded->GetFrameCount(), 2u);
    // With f1 left out, f2 moves from index 2 to index 1.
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

// Each missing frame is searched for in every pack and on disk under every texture extension:
// past the limit of missing frames the rest are not looked up, so a frame after them is left
// out however it names a texture that exists, and the one line says how many were passed over.
TEST_F(TextureTest, FramesPastTheMissingLimitAreNotLookedUp)
{
    ASSERT_TRUE(ImageWriter::WriteFile(TexturePath("f0.tga"), ImageWriter::MakeTGA(Tiny())));
    std::filesystem::create_directories(folder + "Resources/TextureClips");
    ResourceFactory& factory = *kernel->GetResourceFactory();
    // An empty clip as saved: its header, a frame count of 0 and a cycle duration.
    auto* empty = static_cast<GFXTextureClip*>(factory.CreateNamedResource(ResourceType::TextureClip, String("Empty"), String()));
    ASSERT_NE(empty, nullptr);
    ASSERT_TRUE(empty->Save(String()));
    empty->Release();
    const std::string saved = TestFiles::ReadText(folder + "Resources/TextureClips/Empty.txc");
    // The cut below takes 8 bytes off the end, and the size is unsigned: a shorter file would wrap
    // around instead of giving a negative length.
    ASSERT_GT(saved.size(), 8u);
    // What is left once the frame count and the cycle duration, 4 bytes each, are cut off. The
    // bodies built below put their own count and frames after it and reuse the saved duration.
    const std::string header = saved.substr(0, saved.size() - 8);
    const auto u32Bytes = [](u32 value) { return std::string(reinterpret_cast<const char*>(&value), 4); };

    const u32 limit = ResourceLimits::kMaxMissingListedNames;
    // The first missing frame has a warning of its own, so the summary counts one fewer. 1023
    // missing give 1022 more, and f0 still loads. With 1029 missing and f0 there are 1030 frames:
    // 1024 are looked up, the last 6 are not, f0 among them, and 1030 - 1 = 1029 are summed up.
    const struct {
        u32 missing;
        u32 frames;
        std::string line;
    } cases[] = {
        {limit - 1, 1, ": 1022 more frames could not be loaded"},
        {limit + 5, 0, ": 1029 more frames could not be loaded (6 not looked up past 1024 missing)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.missing);
        std::string body = header + u32Bytes(c.missing + 1);
        // Each name is different, so each one counts towards the limit.
        for (u32 i = 0; i < c.missing; ++i) {
            const std::string frame = "m" + std::to_string(i);
            body += u32Bytes(static_cast<u32>(frame.size())) + frame;
        }
        // The one frame that exists goes last, behind all the missing ones, so whether it loads
        // tells if the lookups had stopped.
        body += u32Bytes(2) + "f0" + saved.substr(saved.size() - 4);
        const std::string name = "Many" + std::to_string(c.missing);
        std::ofstream(folder + "Resources/TextureClips/" + name + ".txc", std::ios::binary) << body;
        log.Take();
        auto* clip = static_cast<GFXTextureClip*>(factory.GetResource(ResourceType::TextureClip, String(name.c_str()), String(), false));
        ASSERT_NE(clip, nullptr);
        EXPECT_EQ(clip->GetFrameCount(), c.frames);
        const Lines warnings = log.Take();
        // Only the end of the line is compared. The leading colon in the expected text keeps a
        // longer number from matching by its last digits.
        const auto ends = [&c](const std::string& line) {
            return line.size() >= c.line.size() && line.compare(line.size() - c.line.size(), c.line.size(), c.line) == 0;
        };
        EXPECT_EQ(std::count_if(warnings.begin(), warnings.end(), ends), 1) << ::testing::PrintToString(warnings);
        clip->Release();
    }

    // The line comes once per clip load, which a game can repeat: with its log budget spent,
    // it is not written.
    LogBudget::Game().ResetForTesting();
    // The size asked for is the whole window less one line's overhead, so text and overhead
    // together use up the window.
    ASSERT_TRUE(LogBudget::Game().Admit(LogBudget::kGameBytesPerWindow - kLogLineOverheadBytes));
    // Three missing names would leave two for the summary line, so it would be due here if the
    // budget had room.
    std::string body = header + u32Bytes(3);
    for (const char* frame : {"m0", "m1", "m2"})
        body += u32Bytes(2) + frame;
    std::ofstream(folder + "Resources/TextureClips/Spent.txc", std::ios::binary) << body + saved.substr(saved.size() - 4);
    log.Take();
    auto* clip = static_cast<GFXTextureClip*>(factory.GetResource(ResourceType::TextureClip, String("Spent"), String(), false));
    ASSERT_NE(clip, nullptr);
    for (const std::string& line : log.Take())
        EXPECT_EQ(line.find("more frames could not be loaded"), std::string::npos) << line;
    clip->Release();
    // The budget is shared by the whole process, so it is put back for the tests that run after
    // this one.
    LogBudget::Game().ResetForTesting();
}

// A name is looked up once a load however many frames repeat it: a missing name repeated past
// the missing limit stops no later frame from being looked up. A list longer than a clip may
// have is refused with one line before any frame is looked up.
TEST_F(TextureTest, EachFrameNameIsLookedUpOnceAndLongListsAreRefused)
{
    ASSERT_TRUE(ImageWriter::WriteFile(TexturePath("f0.tga"), ImageWriter::MakeTGA(Tiny())));
    std::filesystem::create_directories(folder + "Resources/TextureClips");
    ResourceFactory& factory = *kernel->GetResourceFactory();
    auto* empty = static_cast<GFXTextureClip*>(factory.CreateNamedResource(ResourceType::TextureClip, String("Empty"), String()));
    ASSERT_NE(empty, nullptr);
    ASSERT_TRUE(empty->Save(String()));
    empty->Release();
    const std::string saved = TestFiles::ReadText(folder + "Resources/TextureClips/Empty.txc");
    ASSERT_GT(saved.size(), 8u);
    const std::string header = saved.substr(0, saved.size() - 8);
    const std::string duration = saved.substr(saved.size() - 4);
    const auto u32Bytes = [](u32 value) { return std::string(reinterpret_cast<const char*>(&value), 4); };
    const auto frames = [&](const std::string& frame, u32 times) {
        std::string out;
        for (u32 i = 0; i < times; ++i)
            out += u32Bytes(static_cast<u32>(frame.size())) + frame;
        return out;
    };
    // Writes a clip file and loads it by name. The log is emptied in between, so what a test takes
    // afterwards comes from this load alone. The caller owns the returned reference, which may be
    // null.
    const auto load = [&](const char* name, const std::string& body) {
        std::ofstream(folder + "Resources/TextureClips/" + name + ".txc", std::ios::binary) << body;
        log.Take();
        return static_cast<GFXTextureClip*>(factory.GetResource(ResourceType::TextureClip, String(name), String(), false));
    };

    // 1029 frames all named "gone" pass the limit of 1024 as frames but count as one missing name,
    // so f0 behind them is still looked up and becomes the only frame.
    const u32 repeats = ResourceLimits::kMaxMissingListedNames + 5;
    GFXTextureClip* clip = load("Repeated", header + u32Bytes(repeats + 1) + frames("gone", repeats) + frames("f0", 1) + duration);
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(clip->GetFrameCount(), 1u);
    const Lines warnings = log.Take();
    EXPECT_NE(std::find_if(warnings.begin(), warnings.end(),
                           [](const std::string& line) { return line.ends_with(": 1028 more frames could not be loaded"); }),
              warnings.end())
        << ::testing::PrintToString(warnings);
    clip->Release();

    // The longest list allowed loads in full and without a log line. Its first and last frames are
    // the same texture object, as the name repeats.
    const u32 most = ResourceLimits::kMaxTextureClipFrames;
    clip = load("Longest", header + u32Bytes(most) + frames("f0", most) + duration);
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(clip->GetFrameCount(), most);
    EXPECT_EQ(clip->GetFrameAt(most - 1), clip->GetFrameAt(0));
    EXPECT_EQ(log.Take(), Lines{});
    clip->Release();

    clip = load("TooLong", header + u32Bytes(most + 1) + frames("f0", most + 1) + duration);
    // Either no clip or an empty one passes here; the two log lines below are matched exactly.
    EXPECT_EQ(clip == nullptr ? 0u : clip->GetFrameCount(), 0u);
    EXPECT_EQ(log.Take(), Lines({"W Texture clip 'TooLong' refused: 65537 frames, more than the 65536 a clip may have",
                                 "W Could not load resource 'TooLong'"}));
    if (clip != nullptr)
        clip->Release();
}
