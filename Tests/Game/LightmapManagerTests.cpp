/*
 * Checks how a scene's lightmap manager gives lightmaps to objects, shares equal ones, saves and
 * loads them, and bakes light into vertex colours. Most tests build shapes in a scene, set pixels
 * through the fixture and follow them from the manager to the CRC-keyed shared entry and on to the
 * texture on the mesh instance. The shared table is static, so it outlives any one manager, and
 * the fixture compares its size before and after each test. Device capabilities, the current game,
 * the budget limit and the warning callback are also global, so a test that changes them affects
 * what the next lightmap becomes. A second fixture adds a lamp, a material and a colour buffer for
 * the vertex lighting tests.
 */
#include "SceneManagerObjectsSupport.h"
#include "SceneManagerTestsSupport.h"

#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/HighLevel/Scene/SceneLightmapManager.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/Kernel/ResourceType.h"
#include "EngineCore/LowLevel/Core/Crc32.h"
#include "EngineCore/LowLevel/Core/GameBudget.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectLightAttributes.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXMaterial.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshSubset.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

using namespace Corvane::EngineCore;
using namespace SceneManagerTestsSupport;
using namespace SceneManagerObjectsSupport;

namespace {

using Lightmap = SceneLightmapManager::Lightmap;

// Bytes step by 7 and wrap at 256, so Pattern(3, 250) is 250, 1, 8. Equal size and seed give equal
// bytes and hence the same key; another seed changes the bytes, which tests use to get a fresh
// entry.
Bytes Pattern(size_t size, u8 seed)
{
    Bytes bytes(size);
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<u8>(seed + i * 7);
    return bytes;
}

class LightmapManagerTest : public SceneFixture {
protected:
    void SetUp() override
    {
        // The base fixture comes first because the lines below need its kernel and scene.
        SceneFixture::SetUp();
        // A device that takes textures up to 2048 pixels (an uninitialised one takes none).
        Kernel::GetInstance()->GetGFXDevice()->SetTextureCapabilities(true, true, 2048);
        ResourceFactory::SetCreator(ResourceType::Texture, &GFXTexture::Create);
        // Taken as a baseline because the table is static and need not be empty when a test
        // starts.
        sharedBefore = SceneLightmapManager::GetSharedLightmapCount();
    }
    void TearDown() override
    {
        // The scene has to go before the count is compared, since its manager still holds uses of
        // shared entries until then.
        SceneFixture::TearDown();
        ResourceFactory::SetCreator(ResourceType::Texture, nullptr);
        // Every scene's entries went with it, and the shared table with them.
        EXPECT_EQ(SceneLightmapManager::GetSharedLightmapCount(), sharedBefore);
    }
    SceneLightmapManager& Lightmaps() { return *scene->GetLightmapManager(); }
    // The lightmap coordinates are what make the shape count as lightmapped; a shape without them
    // loses its entry when the section is saved.
    Object* AddLitShape()
    {
        Object* object = AddShape(Box{{-1, -1, -1}, {1, 1, 1}});
        GiveLightmapCoordinates(Instance(object));
        return object;
    }
    // The byte count comes from the buffer and not from w, h and kind, so a test can pass fewer
    // bytes than the image needs.
    bool Set(Object* object, u32 kind, u16 w, u16 h, const Bytes& pixels)
    {
        return Lightmaps().SetObjectLightmap(object->GetID(), kind, w, h, pixels.data(), u32(pixels.size()));
    }
    // Returns 0 when the object has no lightmap, but the failed expectation has then already
    // marked the test as failed.
    u32 KeyOf(Object* object)
    {
        u32 key = 0;
        EXPECT_TRUE(Lightmaps().GetObjectLightmapKey(object->GetID(), key));
        return key;
    }
    Bytes SaveLightmaps()
    {
        return SaveSection([&](File& file) { return Lightmaps().Save(file); });
    }
    bool LoadLightmaps(const Bytes& bytes)
    {
        return LoadSection(bytes, [&](File& file) { return Lightmaps().Load(file); });
    }

    u32 sharedBefore = 0;
};

} // namespace

TEST_F(LightmapManagerTest, IdenticalLightmapsShareOneTextureWithAUseCount)
{
    Object* a = AddLitShape();
    Object* b = AddLitShape();
    const Bytes pixels = Pattern(4 * 4 * 3, 1);
    ASSERT_TRUE(Set(a, SceneLightmapManager::kKindRGB, 4, 4, pixels));
    ASSERT_TRUE(Set(b, SceneLightmapManager::kKindRGB, 4, 4, pixels));
    const u32 key = KeyOf(a);
    // The key is the CRC-32 of the 48 pixel bytes, started from 0. That is why b, set separately
    // with equal bytes, arrives at the same entry.
    EXPECT_EQ(key, Crc32::Compute(u32(pixels.size()), pixels.data(), 0));
    EXPECT_EQ(KeyOf(b), key);
    const Lightmap* shared = SceneLightmapManager::FindSharedLightmap(key);
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(shared->useCount, 2u);
    ASSERT_NE(shared->texture, nullptr);
    EXPECT_EQ(shared->texture->GetImageFormat(), GFXTexture::kImageRGB);
    EXPECT_EQ(shared->texture->GetWidth(), 4u);
    EXPECT_EQ(Instance(a)->GetLightmapTexture(), shared->texture);
    EXPECT_EQ(Instance(b)->GetLightmapTexture(), shared->texture);

    Lightmaps().RemoveObjectLightmap(a->GetID());
    // The entry must be the same one as before, not a copy: `shared` is read again on the next
    // line, which needs the pointer to have survived the first removal.
    ASSERT_EQ(SceneLightmapManager::FindSharedLightmap(key), shared);
    EXPECT_EQ(shared->useCount, 1u);
    EXPECT_NE(Instance(b)->GetLightmapTexture(), nullptr);
    Lightmaps().RemoveObjectLightmap(b->GetID());
    EXPECT_EQ(SceneLightmapManager::FindSharedLightmap(key), nullptr);
    // The instances keep their own references.
    EXPECT_NE(Instance(a)->GetLightmapTexture(), nullptr);
}

TEST_F(LightmapManagerTest, UseCountGoesPast255WithoutWrapping)
{
    const Bytes pixels = Pattern(2 * 2, 9);
    std::vector<Object*> lit;
    // A count held in eight bits would show 300 - 256 = 44 here, and the entry would vanish after
    // 44 removals while 256 objects still used it.
    for (int i = 0; i < 300; ++i) {
        lit.push_back(AddLitShape());
        ASSERT_TRUE(Set(lit.back(), SceneLightmapManager::kKindLuminance, 2, 2, pixels));
    }
    const u32 key = KeyOf(lit[0]);
    EXPECT_EQ(SceneLightmapManager::FindSharedLightmap(key)->useCount, 300u);
    // Stops one short, so lit[299] remains as the single user that must keep the texture alive.
    for (int i = 0; i < 299; ++i)
        Lightmaps().RemoveObjectLightmap(lit[i]->GetID());
    const Lightmap* shared = SceneLightmapManager::FindSharedLightmap(key);
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(shared->useCount, 1u);
    EXPECT_NE(shared->texture, nullptr);
}

TEST_F(LightmapManagerTest, SaveWritesPixelsOnceAndLaterUsersByKeyAndReloadsTheSame)
{
    Object* a = AddLitShape();
    Object* b = AddLitShape();
    Object* unlit = AddShape(Box{{-1, -1, -1}, {1, 1, 1}});
    const Bytes pixels = Pattern(8 * 4 * 2, 3);
    ASSERT_TRUE(Set(a, SceneLightmapManager::kKindRGB565, 8, 4, pixels));
    ASSERT_TRUE(Set(b, SceneLightmapManager::kKindRGB565, 8, 4, pixels));
    // Setting succeeds even though this shape has no lightmap coordinates; the entry is dropped
    // later, during the save.
    ASSERT_TRUE(Set(unlit, SceneLightmapManager::kKindRGB, 1, 1, Bytes{1, 2, 3}));
    const u32 key = KeyOf(a);

    const Bytes saved = SaveLightmaps();
    // The object without lightmapped subsets was purged.
    EXPECT_EQ(Lightmaps().GetObjectCount(), 2u);
    // Layout 2 starts with the version and the record count, then a's record: id, kind 1, 8 by 4,
    // and 64 pixel bytes. These 18 bytes are compared exactly; the packed pixels that follow are
    // checked by loading them back.
    Writer head;
    head.U8(2).U32(2).U32(a->GetID()).U8(1).U16(8).U16(4).U32(u32(pixels.size()));
    ASSERT_GT(saved.size(), head.bytes.size());
    EXPECT_EQ(Bytes(saved.begin(), saved.begin() + head.bytes.size()), head.bytes);
    // Kind 255 marks a record that names an earlier lightmap by key. It takes 4 + 1 + 4 + 4 = 13
    // bytes, with a zero size at the end and no pixels.
    Writer tail;
    tail.U32(b->GetID()).U8(255).U32(key).U32(0);
    EXPECT_EQ(Bytes(saved.end() - 13, saved.end()), tail.bytes);

    // A scene saved explicitly keeps its lightmaps: loading the save gives them back.
    Lightmaps().Clear();
    // With the entry gone, the reload below has to rebuild the pixels from the section and cannot
    // find them still in the table.
    EXPECT_EQ(SceneLightmapManager::FindSharedLightmap(key), nullptr);
    ASSERT_TRUE(LoadLightmaps(saved));
    EXPECT_EQ(KeyOf(a), key);
    EXPECT_EQ(KeyOf(b), key);
    const Lightmap* shared = SceneLightmapManager::FindSharedLightmap(key);
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(shared->useCount, 2u);
    EXPECT_EQ(Bytes(shared->pixels.begin(), shared->pixels.end()), pixels);
    // Saving the reloaded state must give identical bytes, so record order and the choice of which
    // object carries the pixels are stable too.
    EXPECT_EQ(SaveLightmaps(), saved);
}

TEST_F(LightmapManagerTest, FirstLayoutStoresRawPixels)
{
    Object* a = AddLitShape();
    Object* b = AddLitShape();
    const Bytes pixels = Pattern(3 * 3 * 3, 5);
    // In layout 1 the pixel bytes follow their size directly, without the packed size that layout
    // 2 puts in between.
    Writer w;
    w.U8(1).U32(4);
    w.U32(a->GetID()).U8(0).U16(3).U16(3).U32(u32(pixels.size())).Raw(pixels);
    // This works because the record carrying the pixels comes first: the key can then be found
    // when b's record is read.
    w.U32(b->GetID()).U8(255).U32(Crc32::Compute(u32(pixels.size()), pixels.data(), 0)).U32(0);
    w.U32(999).U8(0).U16(1).U16(1).U32(3).Raw(Bytes{1, 2, 3}); // no such object: dropped
    w.U32(b->GetID() + 1000).U8(255).U32(123).U32(0);           // unknown key: ignored
    // Two unusable records do not fail the load. The dropped one still has its three pixel bytes
    // consumed, or the record after it would be read from the wrong place.
    ASSERT_TRUE(LoadLightmaps(w.bytes));
    EXPECT_EQ(Lightmaps().GetObjectCount(), 2u);
    EXPECT_EQ(KeyOf(a), KeyOf(b));
    EXPECT_EQ(Instance(b)->GetLightmapTexture()->GetWidth(), 3u);
}

TEST_F(LightmapManagerTest, ImagesFollowTheDeviceAndTheSizeLimit)
{
    // The first capability flag below governs RGB 5-6-5 textures, the second luminance, and the
    // number is the largest side in pixels.
    GFXDevice* device = kernel->GetGFXDevice();
    Object* object = AddLitShape();

    // RGB 5-6-5 expanded to RGB on a device without such textures.
    device->SetTextureCapabilities(false, false, 2048);
    ASSERT_TRUE(Set(object, SceneLightmapManager::kKindRGB565, 1, 1, Bytes{0xFF, 0xFF}));
    GFXTexture* texture = Instance(object)->GetLightmapTexture();
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->GetImageFormat(), GFXTexture::kImageRGB);
    // Five set bits shifted up by 3 give 0xF8 and six shifted up by 2 give 0xFC. The low bits stay
    // zero, so full white does not become 0xFF.
    EXPECT_EQ(Bytes(texture->GetImagePixels().begin(), texture->GetImagePixels().end()), (Bytes{0xF8, 0xFC, 0xF8}));

    // Luminance falls back to RGB 5-6-5, then is kept as luminance where it can be.
    device->SetTextureCapabilities(true, false, 2048);
    ASSERT_TRUE(Set(object, SceneLightmapManager::kKindLuminance, 2, 1, Bytes{0xFF, 0x00}));
    EXPECT_EQ(Instance(object)->GetLightmapTexture()->GetImageFormat(), GFXTexture::kImageRGB565);
    device->SetTextureCapabilities(true, true, 2048);
    // The first byte differs from the previous call, so the key does too, and the image cannot
    // come from an entry made under the earlier capabilities.
    ASSERT_TRUE(Set(object, SceneLightmapManager::kKindLuminance, 2, 1, Bytes{0x10, 0x00}));
    EXPECT_EQ(Instance(object)->GetLightmapTexture()->GetImageFormat(), GFXTexture::kImageLuminance);

    // A lightmap larger than the device takes is resampled down to it.
    device->SetTextureCapabilities(true, true, 256);
    ASSERT_TRUE(Set(object, SceneLightmapManager::kKindRGB, 1024, 1024, Pattern(1024 * 1024 * 3, 2)));
    EXPECT_EQ(Instance(object)->GetLightmapTexture()->GetWidth(), 256u);
    EXPECT_EQ(Instance(object)->GetLightmapTexture()->GetHeight(), 256u);
}

TEST_F(LightmapManagerTest, GameOptionLimitsTheSizeToAPowerOfTwo)
{
    Game* game = CORVANE_NEW(Game, MemoryCategory::None);
    ASSERT_NE(game, nullptr);
    // The option is looked up through the kernel's current game, so the game has to be in place
    // before a lightmap is set.
    kernel->SetCurrentGame(game);
    kernel->GetGFXDevice()->SetTextureCapabilities(true, true, 2048);
    Object* object = AddLitShape();
    // Each pair is the option and the expected width. 1000 is nearer to 1024 than to 512, and 700
    // is nearer to 512 than to 1024. 4096 gives 2048, which is both the device limit and the width
    // of the source image.
    const std::vector<std::pair<u32, u32>> cases = {{1000, 1024}, {700, 512}, {4096, 2048}, {64, 64}};
    u8 seed = 0;
    for (const auto& [option, size] : cases) {
        game->SetOption(Game::kOptionMaxLightmapSize, option, false);
        // A new seed on each pass gives a new key, so the image is made under the option just set.
        ASSERT_TRUE(Set(object, SceneLightmapManager::kKindLuminance, 2048, 4, Pattern(2048 * 4, ++seed)));
        ASSERT_NE(Instance(object)->GetLightmapTexture(), nullptr);
        EXPECT_EQ(Instance(object)->GetLightmapTexture()->GetWidth(), size) << option;
    }
    // Zero shows no lightmap at all.
    game->SetOption(Game::kOptionMaxLightmapSize, 0, false);
    // Setting still succeeds: the object gets its lightmap, and just the texture on the instance
    // is missing.
    ASSERT_TRUE(Set(object, SceneLightmapManager::kKindLuminance, 2, 2, Pattern(4, 77)));
    EXPECT_EQ(Instance(object)->GetLightmapTexture(), nullptr);
    // Cleared before the release so that the kernel does not go on naming a game this test has
    // given up.
    kernel->SetCurrentGame(nullptr);
    game->Release();
}

TEST_F(LightmapManagerTest, ShortPixelBuffersAreKeyedOverWhatTheyHold)
{
    Object* object = AddLitShape();
    const Bytes shortPixels = Pattern(10, 4);
    // A 4 by 4 RGB image needs 48 bytes and gets 10. The call still succeeds and records the
    // lightmap.
    ASSERT_TRUE(Set(object, SceneLightmapManager::kKindRGB, 4, 4, shortPixels));
    EXPECT_EQ(KeyOf(object), Crc32::Compute(10, shortPixels.data(), 0));
    // No image can be made from too few bytes: the instance shows none.
    EXPECT_EQ(Instance(object)->GetLightmapTexture(), nullptr);
    // The object must be in the scene and have a mesh.
    Object* bare = kernel->GetObjectFactory()->CreateObject(ObjectType::kShape, 0);
    scene->AddObject(bare);
    objects.push_back(bare);
    // The shape is in the scene but has no mesh, so it is refused; the id 4242 below fails because
    // no such object is in the scene.
    EXPECT_FALSE(Set(bare, SceneLightmapManager::kKindRGB, 1, 1, Bytes{1, 2, 3}));
    EXPECT_FALSE(Lightmaps().SetObjectLightmap(4242, 0, 1, 1, shortPixels.data(), 3));
}

namespace {

// The log callback is a plain function with no context argument, so the lines it collects need
// static storage. They persist between uses, hence the clear before each one.
std::vector<std::string>& Warnings()
{
    static std::vector<std::string> lines;
    return lines;
}

void KeepWarning(u32 /*category*/, const char* text)
{
    // Copies the text into a string, so the line can be read after the callback has returned.
    Warnings().push_back(text);
}

} // namespace

// A lightmap's pixels are taken from the game budget before they are read or copied and given
// back with the last object that shows them. A record the budget refuses, or whose pixels pass
// its image, is skipped (one line for all of the latter) and the records after it load.
TEST_F(LightmapManagerTest, PixelsComeFromTheGameBudgetAndRecordsPastItOrTheirImageAreSkipped)
{
    Object* a = AddLitShape();
    Object* b = AddLitShape();
    Object* c = AddLitShape();
    const Bytes large = Pattern(64 * 64 * 3, 11);
    const Bytes small = Pattern(4 * 4 * 3, 9);
    Writer w;
    w.U8(1).U32(4);
    // 64 * 64 * 3 = 12288 bytes, more than the 4096 left in the budget, so this record is refused
    // and its bytes must be stepped over.
    w.U32(a->GetID()).U8(0).U16(64).U16(64).U32(u32(large.size())).Raw(large);
    // One RGB pixel takes 3 bytes but the record holds 48, so it passes its image.
    w.U32(b->GetID()).U8(0).U16(1).U16(1).U32(u32(small.size())).Raw(small);
    // Also too long: even at three bytes a pixel, a 2 by 2 image takes 12 bytes, not 48.
    w.U32(b->GetID()).U8(2).U16(2).U16(2).U32(u32(small.size())).Raw(small);
    // 4 * 4 * 3 = 48 matches exactly, so this is the one record that is kept, and it shows that
    // reading went on correctly past the three before it.
    w.U32(c->GetID()).U8(0).U16(4).U16(4).U32(u32(small.size())).Raw(small);
    const u64 before = GameBudget::GetUsed();
    // Set relative to what is already in use, so the room left is 4096 bytes whatever earlier
    // allocations hold.
    GameBudget::SetLimit(before + 4096);
    Log::SetWarningCallback(&KeepWarning);
    Warnings().clear();
    const bool loaded = LoadLightmaps(w.bytes);
    // Must run while the limit still stands: setting pixels directly is refused by the budget just
    // as loading them is.
    EXPECT_FALSE(Set(a, SceneLightmapManager::kKindRGB, 64, 64, large));
    // The callback and the limit are put back before the first ASSERT, because a failing ASSERT
    // leaves the test at once and would carry them into later tests.
    Log::SetWarningCallback(nullptr);
    GameBudget::Reset();
    ASSERT_TRUE(loaded);

    EXPECT_EQ(Lightmaps().GetObjectCount(), 1u);
    const Lightmap* kept = SceneLightmapManager::FindSharedLightmap(KeyOf(c));
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept->heldBytes, small.size());
    // At least the 48 pixel bytes must be charged; a lower bound leaves room for other memory
    // counted in the same budget.
    EXPECT_GE(GameBudget::GetUsed() - before, small.size());
    EXPECT_EQ(Instance(a)->GetLightmapTexture(), nullptr);
    // Both overlong records are counted in one line. Other warnings, such as those for the refused
    // allocations, do not disturb this check.
    EXPECT_EQ(std::count(Warnings().begin(), Warnings().end(),
                         "2 lightmap record(s) hold more pixel bytes than their image : skipped"),
              1);
    const u64 held = GameBudget::GetUsed();
    Lightmaps().Clear();
    EXPECT_LE(GameBudget::GetUsed(), held - small.size());
}

TEST_F(LightmapManagerTest, MalformedSectionsFailCleanly)
{
    Object* object = AddLitShape();
    const u32 id = object->GetID();
    Writer countBeyond;
    // Announces 1000 records and then ends.
    countBeyond.U8(2).U32(1000);
    Writer rawBeyond;
    // The size agrees with the image, 100 * 100 * 3 = 30000, but just 20 bytes follow.
    rawBeyond.U8(1).U32(1).U32(id).U8(0).U16(100).U16(100).U32(30000).Raw(Bytes(20, 0));
    Writer compressedBeyond;
    // Layout 2 gives the unpacked size, 3, and then the packed size, 5000, of which 20 bytes are
    // present.
    compressedBeyond.U8(2).U32(1).U32(id).U8(0).U16(1).U16(1).U32(3).U32(5000).Raw(Bytes(20, 0));
    Writer inflationBeyond;
    // The image would take 60000 * 60000 * 3 = 10.8 billion bytes, so the claimed size of about 4
    // billion does not pass it. What must stop the load is that 8 packed bytes cannot unpack to
    // that much.
    inflationBeyond.U8(2).U32(1).U32(id).U8(0).U16(60000).U16(60000).U32(0xF0000000u).U32(8).Raw(Bytes(8, 0));
    Writer badStream;
    // All sizes agree here, so the failure has to come from unpacking the four bytes themselves.
    badStream.U8(2).U32(1).U32(id).U8(0).U16(1).U16(1).U32(3).U32(4).Raw(Bytes{1, 2, 3, 4});
    // The last case holds the version and two of the four bytes of the record count.
    const std::vector<std::pair<const char*, Bytes>> cases = {
        {"count beyond the bytes", countBeyond.bytes},   {"raw pixels beyond the bytes", rawBeyond.bytes},
        {"compressed block beyond the bytes", compressedBeyond.bytes},
        {"size no block inflates to", inflationBeyond.bytes}, {"corrupt stream", badStream.bytes},
        {"cut short", Bytes{2, 1, 0}},
    };
    // All cases load into the same manager, so the zero count also shows that a failed load leaves
    // nothing for the next one.
    for (const auto& [what, bytes] : cases) {
        EXPECT_FALSE(LoadLightmaps(bytes)) << what;
        EXPECT_EQ(Lightmaps().GetObjectCount(), 0u) << what;
    }
}

namespace {

// A two-vertex subset (normals +Z and -Z) with a colour buffer and a lightable material, and a
// white directional light shining along +Z.
class LightmapVertexLightingTest : public LightmapManagerTest {
protected:
    void SetUp() override
    {
        LightmapManagerTest::SetUp();
        lit = AddLitShape();
        GFXMeshInstance* instance = Instance(lit);
        auto* vertices = GFXVertexBuffer::Create(1, GFXVertexBuffer::kUsageStatic, 0, 2);
        vertices->SetNormal(0, Vector3(0, 0, 1));
        vertices->SetNormal(1, Vector3(0, 0, -1));
        instance->GetMesh()->GetSubsetAt(0)->SetVertexBuffer(vertices);
        // The mesh subset keeps the buffer alive from here on; the test gives up its own
        // reference.
        vertices->Release();
        colors = GFXVertexBuffer::Create(3, GFXVertexBuffer::kUsageStatic, 0, 2);
        // In memory this is 0, 0, 0, 0x77. The 0x77 is a marker that shows whether the lighting
        // writes to the fourth byte.
        colors->SetColor(0, 0x77000000u);
        colors->SetColor(1, 0x77000000u);
        instance->SetSubsetVertexColorBuffer(0, colors);
        colors->Release();
        material = static_cast<GFXMaterial*>(GFXMaterial::Create());
        // Without this flag ComputeVertexColors refuses the subset, which the preconditions test
        // relies on.
        material->iFlags = GFXMaterial::kFlagStaticLighting;
        material->iAmbient = 0xFFFFFFFF;
        material->iDiffuse = 0xFFFFFFFF;
        instance->SetSubsetMaterial(0, material);
        material->Release();

        Object* lamp = kernel->GetObjectFactory()->CreateObject(ObjectType::kLight, 0);
        light = static_cast<ObjectLightAttributes*>(lamp->GetAttributes(ObjectType::kLight));
        light->type = ObjectLightAttributes::kTypeDirectional;
        light->flags = ObjectLightAttributes::kFlagActive;
        light->color = 0xFFFFFFFF;
        scene->AddObject(lamp);
        objects.push_back(lamp);
    }
    // Red, green, blue and the untouched fourth byte of a vertex colour.
    Bytes ColorOf(u32 vertex)
    {
        const u8* bytes = colors->GetAttribute(vertex, GFXVertexBuffer::kColor);
        return Bytes(bytes, bytes + 4);
    }

    Object* lit = nullptr;
    // Not owned: the reference from Create is released in SetUp, and the pointer stays usable
    // because the mesh instance holds the buffer. The same goes for `material`.
    GFXVertexBuffer* colors = nullptr;
    GFXMaterial* material = nullptr;
    ObjectLightAttributes* light = nullptr;
};

} // namespace

TEST_F(LightmapVertexLightingTest, DirectionalLightAddsOrRemovesOnFacingVerticesOnly)
{
    ASSERT_TRUE(Lightmaps().ComputeVertexColors(lit->GetID(), 0));
    // The base of 128 plus the full white light passes 255 and is clamped there.
    EXPECT_EQ(ColorOf(0), (Bytes{255, 255, 255, 0x77}));
    // Facing away: the base colour, the scene ambient through the material.
    EXPECT_EQ(ColorOf(1), (Bytes{128, 128, 128, 0x77}));

    // With this bit set the same light is subtracted: 128 - 255 falls below zero and is clamped to
    // 0.
    light->flags |= 0x800;
    ASSERT_TRUE(Lightmaps().ComputeVertexColors(lit->GetID(), 0));
    EXPECT_EQ(ColorOf(0), (Bytes{0, 0, 0, 0x77}));
    // Still 128 after a second run, so the colours are computed afresh from the base and do not
    // build up on the earlier result.
    EXPECT_EQ(ColorOf(1), (Bytes{128, 128, 128, 0x77}));
    // The lock taken for writing has to be given back, since a locked buffer makes the next
    // computation fail.
    EXPECT_EQ(colors->GetLockMode(), GFXVertexBuffer::kLockNone);
}

TEST_F(LightmapVertexLightingTest, PreconditionsLeaveTheColoursUntouched)
{
    material->iFlags = 0;
    EXPECT_FALSE(Lightmaps().ComputeVertexColors(lit->GetID(), 0));
    // Restored so that each refusal below has its own cause: a subset index that does not exist,
    // an unknown object, and a buffer that is already locked.
    material->iFlags = GFXMaterial::kFlagStaticLighting;
    EXPECT_FALSE(Lightmaps().ComputeVertexColors(lit->GetID(), 1));
    EXPECT_FALSE(Lightmaps().ComputeVertexColors(4242, 0));
    ASSERT_TRUE(colors->Lock(GFXVertexBuffer::kLockRead));
    EXPECT_FALSE(Lightmaps().ComputeVertexColors(lit->GetID(), 0));
    colors->Unlock();
    // Still the starting colour from SetUp, so none of the four refused calls wrote even the base
    // colour.
    EXPECT_EQ(ColorOf(0), (Bytes{0, 0, 0, 0x77}));
}
