// Chunk textures streamed in file mode through the kernel's file manager: the file names asked
// for and the streaming status as files arrive. A running kernel serves every test here.
#include "../Terrain/TerrainTestsSupport.h"
#include "../WaitSupport.h"

#include "GameWriter.h"
#include "ImageWriter.h"
#include "PackWriter.h"

#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/HighLevel/Game/GameFactory.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/Kernel/FileManager.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/PakFile.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/Kernel/ResourceType.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GLES/GLESRecorder.h"

#include <sys/stat.h>

#include <cmath>
#include <time.h>

using namespace TerrainTestsSupport;

namespace {

class Streaming : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Kernel::GetInstance()->Init(1));
        // Textures are created on the recording GL table.
        ASSERT_TRUE(Kernel::GetInstance()->GetGFXDevice()->Init(0, 0, 320, 480, 0, 1, 0, false, nullptr, 0));
        // Chunk textures are PVRTC: the device takes them as they are.
        Kernel::GetInstance()->GetGFXDevice()->GetCapabilities().bPVRTC = 1;
        folder = TempPath("stream_" + std::to_string(++round) + "/");
        for (const char* part : {"", "Resources", "Resources/Textures"})
            mkdir((folder + part).c_str(), 0700);
        Kernel::GetInstance()->SetDataFolder(String(folder.c_str()));
    }
    void TearDown() override
    {
        terrain.reset();
        for (Object* object : objects)
            object->Release();
        Kernel::GetInstance()->SetCurrentDataProfileName(String(""));
        Kernel::GetInstance()->SetDataFolder(String(""));
        Kernel::GetInstance()->Shutdown();
    }

    // Chunk i of the terrain's grid `columns` chunks wide, 32 x 10 x 32 each, its object at its
    // centre, in `chunk`; false, and no chunk, when the terrain adds none.
    bool AddGridChunk(u32 i, u32 columns, TerrainChunk*& chunk)
    {
        u32 index = 0;
        chunk = nullptr;
        if (!terrain->AddChunk(index))
            return false;
        chunk = terrain->GetChunkAt(index);
        const f32 x0 = 32.0f * f32(i % columns), z0 = 32.0f * f32(i / columns);
        chunk->SetBox(Box{{x0, 0, z0}, {x0 + 32, 10, z0 + 32}});
        chunk->GetObject()->GetTransform().SetTranslation({x0 + 16, 0, z0 + 16}, kGlobalSpace);
        chunk->GetObject()->Update(true);
        return true;
    }

    // A 2 x 2 grid whose chunks have the given colour and normal map names; drawn at leaf level.
    Terrain& Grid(const std::vector<std::pair<std::string, std::string>>& names)
    {
        terrain = std::make_unique<Terrain>();
        for (u32 i = 0; i < 4; ++i) {
            TerrainChunk* chunk = nullptr;
            EXPECT_TRUE(AddGridChunk(i, 2, chunk));
            if (chunk != nullptr && i < names.size())
                chunk->SetTextureNames(String(names[i].first.c_str()), String(names[i].second.c_str()), String(""));
        }
        terrain->ComputeBounds();
        EXPECT_TRUE(terrain->GetChunkTree().Build(terrain.get()));
        terrain->SetLODSwitchThreshold(0.0f);
        return *terrain;
    }

    Array<Object*>& Cameras()
    {
        if (cameras.IsEmpty()) {
            Object* camera = ObjectFactory::GetInstance()->CreateObject(ObjectType::kCamera, 0);
            camera->GetTransform().SetTranslation({32, 50, 150}, kParentSpace);
            camera->Update(true);
            static_cast<ObjectCameraAttributes*>(camera->GetAttributes(ObjectType::kCamera))->UpdateProjection(0, 1.0f);
            objects.push_back(camera);
            cameras.Add(camera);
        }
        return cameras;
    }

    void WriteFile(const std::string& relative, const Bytes& bytes) { WriteWholeFile(folder + relative, bytes); }

    // An 8 x 8 PVRTC 4-bit picture in a version 3 container: texture format 19.
    static Bytes SmallPVR()
    {
        ImageWriter::PVRImage image;
        image.width = image.height = 8;
        image.format = 2;
        image.data.assign(32, 0x5A);
        return ImageWriter::MakePVR(image);
    }
    static constexpr u8 kPVRTCFormat = 19;

    // A 2 x 2 uncompressed 24-bit DDS picture, as the cache delivers downloads.
    static Bytes SmallDDS()
    {
        ImageWriter::DDSImage image;
        image.format = ImageWriter::DDSFormat::RGB24;
        image.width = image.height = 2;
        image.linearSizeFlag = false;
        image.data.assign(12, 0x80);
        return ImageWriter::MakeDDS(image);
    }

    GLESRecorder gl;
    std::string folder;
    std::unique_ptr<Terrain> terrain;
    std::vector<Object*> objects;
    Array<Object*> cameras;
    static int round;
};

int Streaming::round = 0;

TEST_F(Streaming, FileNamesCarryTheDataProfileAfterTheNameOrBeforeItForNormalMaps)
{
    struct Case {
        const char* profile;
        const char* color;
        const char* normal;
        const char* file;
    };
    const Case cases[] = {
        {"", "c0", "", "Resources/Textures/c0.pvr"},
        {"hi", "c0", "", "Resources/Textures/c0@hi.pvr"},
        {"hi", "", "n0", "Resources/Textures/@hin0.pvr"},
        // A name's folder comes before the texture folder, as the texture loader reads it.
        {"", "Ground/c0", "", "Ground/Resources/Textures/c0.pvr"},
        {"hi", "Ground/c0", "", "Ground/Resources/Textures/c0@hi.pvr"},
        {"hi", "", "Ground/n0", "Ground/Resources/Textures/@hin0.pvr"},
        {"", "", "Ground/n0", "Ground/Resources/Textures/n0.pvr"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.profile) + " " + c.file);
        Kernel::GetInstance()->SetCurrentDataProfileName(String(c.profile));
        Scene* scene = CORVANE_NEW(Scene, MemoryCategory::None);
        Terrain& t = Grid({{c.color, c.normal}});
        t.SetScene(scene);
        t.Update(Cameras());
        EXPECT_STREQ(t.GetChunkTree().GetInFlightPath().GetBuffer(), (folder + c.file).c_str());
        terrain.reset();
        scene->Release();
    }
}

TEST_F(Streaming, StatusRisesAsTheFilesArrive)
{
    for (const char* name : {"t0", "t1", "t2"})
        WriteFile(std::string("Resources/Textures/") + name + ".pvr", SmallPVR());
    Terrain& t = Grid({{"t0", ""}, {"t1", ""}, {"t2", ""}}); // chunk 3 has no textures to wait for
    t.Update(Cameras());
    EXPECT_FLOAT_EQ(t.GetStatus(), 0.25f);
    FileManager* files = Kernel::GetInstance()->GetFileManager();
    WaitSupport::Until([&] {
        if (t.GetStatus() >= 1.0f)
            return true;
        files->Update();
        t.Update(Cameras());
        return t.GetStatus() >= 1.0f;
    });
    EXPECT_FLOAT_EQ(t.GetStatus(), 1.0f);
    // Drawn nodes take their textures as they are when the frame starts.
    t.Update(Cameras());
    const TerrainChunkTree& tree = t.GetChunkTree();
    for (u32 i = 0; i < tree.GetActiveNodeCount(); ++i) {
        const auto& active = tree.GetActiveNodeAt(i);
        const bool named = tree.GetNodeAt(active.node).chunk < 3;
        EXPECT_EQ(active.textures[0] != nullptr, named);
        if (named) {
            EXPECT_EQ(active.textures[0]->GetFormat(), kPVRTCFormat);
        }
    }
}

// Steps the file manager and the update until every named leaf holds its colour map or has
// failed it; answers the leaves' colour maps by chunk.
std::vector<GFXTexture*> StreamLeaves(Terrain& t, Array<Object*>& cameras, u32 named)
{
    FileManager* files = Kernel::GetInstance()->GetFileManager();
    const TerrainChunkTree& tree = t.GetChunkTree();
    std::vector<GFXTexture*> maps(named, nullptr);
    WaitSupport::Until([&] {
        t.Update(cameras);
        u32 settled = 0;
        for (u32 i = 0; i < tree.GetNodeCount(); ++i) {
            const TerrainChunkTree::Node& node = tree.GetNodeAt(i);
            if (node.chunk >= named)
                continue;
            maps[node.chunk] = node.textures[0];
            settled += node.textures[0] != nullptr || (node.flags & 0x4) != 0 ? 1 : 0;
        }
        if (settled == named)
            return true;
        files->Update();
        return false;
    });
    return maps;
}

// Texture names may carry a folder, as other resource names do: "Ground/c0" is the texture the
// loader reads from "Ground/Resources/Textures/c0". The file opened ahead must be that one, or
// the slot fails once the open is done.
TEST_F(Streaming, NamesWithAFolderStreamFromThatFolder)
{
    mkdir((folder + "Ground").c_str(), 0700);
    mkdir((folder + "Ground/Resources").c_str(), 0700);
    mkdir((folder + "Ground/Resources/Textures").c_str(), 0700);
    WriteFile("Ground/Resources/Textures/c0.pvr", SmallPVR());
    WriteFile("Resources/Textures/c1.pvr", SmallPVR());
    Terrain& t = Grid({{"Ground/c0", ""}, {"c1", ""}});
    const std::vector<GFXTexture*> maps = StreamLeaves(t, Cameras(), 2);
    for (u32 chunk = 0; chunk < 2; ++chunk) {
        SCOPED_TRACE(chunk);
        ASSERT_NE(maps[chunk], nullptr);
        EXPECT_EQ(maps[chunk]->GetFormat(), kPVRTCFormat);
    }
    EXPECT_STREQ(maps[0]->GetName().GetBuffer(), "Ground/c0");
    EXPECT_FLOAT_EQ(t.GetStatus(), 1.0f);
}

// A pack stores one checksum per content: two names for the same bytes give one key, and the
// second node takes the first one's texture from the shared table without loading its own.
TEST_F(Streaming, PackedFilesWithTheSameContentShareOneTexture)
{
    Bytes other = SmallPVR();
    other.back() ^= 0xFF;
    Corvane::Tools::PackWriter writer{Corvane::Tools::PackWriter::Options()};
    writer.AddFile("Resources/Textures/a.pvr", SmallPVR());
    writer.AddAlias("Resources/Textures/b.pvr", "Resources/Textures/a.pvr");
    writer.AddFile("Resources/Textures/c.pvr", other);
    const std::string packPath = folder + "Terrain.zpq";
    ASSERT_TRUE(writer.Write(packPath));
    PakFile* pak = CORVANE_NEW(PakFile, MemoryCategory::None);
    ASSERT_TRUE(pak->Open(String(packPath.c_str()), 0, nullptr, String("gam"), nullptr));
    FileManager* files = Kernel::GetInstance()->GetFileManager();
    files->AddPakFile(pak); // owned by the file manager from here
    pak->SetMounted(true);
    const u32 keyA = files->FileExistsInPacks(String((folder + "Resources/Textures/a.pvr").c_str()));
    ASSERT_NE(keyA, 0u);
    ASSERT_EQ(files->FileExistsInPacks(String((folder + "Resources/Textures/b.pvr").c_str())), keyA);

    Terrain& t = Grid({{"a", ""}, {"b", ""}, {"c", ""}});
    const std::vector<GFXTexture*> maps = StreamLeaves(t, Cameras(), 3);
    ASSERT_NE(maps[0], nullptr);
    ASSERT_NE(maps[2], nullptr);
    EXPECT_EQ(maps[1], maps[0]);
    EXPECT_NE(maps[2], maps[0]);
    ResourceFactory* factory = Kernel::GetInstance()->GetResourceFactory();
    EXPECT_EQ(factory->IsResourceLoaded(ResourceType::Texture, String("a"), String("")) +
                  factory->IsResourceLoaded(ResourceType::Texture, String("b"), String("")),
              1);
    const TerrainChunkTree& tree = t.GetChunkTree();
    for (u32 i = 0; i < tree.GetNodeCount(); ++i) {
        const TerrainChunkTree::Node& node = tree.GetNodeAt(i);
        if (node.chunk < 2) {
            EXPECT_EQ(node.keys[0], keyA) << node.chunk;
        }
    }
    // Leaving the drawn set lets both references go; coming back finds the texture again.
    t.SetLODSwitchThreshold(1e9f);
    t.Update(Cameras());
    for (u32 i = 0; i < tree.GetNodeCount(); ++i)
        EXPECT_EQ(tree.GetNodeAt(i).keys[0], 0u) << i;
    t.SetLODSwitchThreshold(0.0f);
    const std::vector<GFXTexture*> again = StreamLeaves(t, Cameras(), 3);
    EXPECT_EQ(again[0], maps[0]);
    EXPECT_EQ(again[1], maps[0]);
}

TEST_F(Streaming, AMissingFileFailsItsSlotForGood)
{
    Terrain& t = Grid({{"absent", ""}});
    FileManager* files = Kernel::GetInstance()->GetFileManager();
    const TerrainChunkTree& tree = t.GetChunkTree();
    u32 leaf = 0;
    for (u32 i = 0; i < tree.GetNodeCount(); ++i)
        if (tree.GetNodeAt(i).chunk == 0)
            leaf = i;
    WaitSupport::Until([&] {
        if ((tree.GetNodeAt(leaf).flags & 0x4) != 0)
            return true;
        t.Update(Cameras());
        files->Update();
        return false;
    });
    EXPECT_NE(tree.GetNodeAt(leaf).flags & 0x4, 0u);
    EXPECT_EQ(tree.GetNodeAt(leaf).flags & 0x20, 0u);
    // A failed leaf is no longer eligible and not waited for: nothing is left to stream.
    t.Update(Cameras());
    EXPECT_FLOAT_EQ(t.GetStatus(), 1.0f);
}

// The terrain quality is the first game's option 9. Over an 8 x 8 grid (levels 3 at the root,
// 2, 1, 0 at the leaves) a drawn leaf still waiting for its colour map borrows from its nearest
// eligible ancestor, which the borrowed rectangle's scale shows: 0.5 from its parent, 0.25 from
// a level 2 node, 0.125 from the root.
TEST_F(Streaming, TerrainQualityDecidesWhichAncestorsLendTheirTextures)
{
    mkdir((folder + "Games").c_str(), 0700);
    ASSERT_TRUE(Corvane::Tools::GameWriter::WriteFile(Corvane::Tools::GameWriter::Game(), folder + "Games/Quality.gam"));
    Game* game = Kernel::GetInstance()->GetGameFactory()->GetGame(String("Quality"));
    ASSERT_NE(game, nullptr);

    terrain = std::make_unique<Terrain>();
    for (u32 i = 0; i < 64; ++i) {
        TerrainChunk* chunk = nullptr;
        ASSERT_TRUE(AddGridChunk(i, 8, chunk));
        chunk->SetTextureNames(String(("Ground/c" + std::to_string(i)).c_str()), String(""), String(""));
    }
    terrain->ComputeBounds();
    ASSERT_TRUE(terrain->GetChunkTree().Build(terrain.get()));
    terrain->SetLODSwitchThreshold(0.0f);
    const TerrainChunkTree& tree = terrain->GetChunkTree();
    ASSERT_EQ(tree.GetNodeAt(tree.GetRootAt(0)).level, 3);

    struct Case {
        u32 quality;
        f32 scale;
    };
    for (const Case c : {Case{4, 0.5f}, Case{3, 0.25f}, Case{2, 0.125f}, Case{1, 0.125f}, Case{5, 0.125f},
                         Case{0, 0.125f}}) {
        SCOPED_TRACE(c.quality);
        game->SetOption(Game::kOptionTerrainsQuality, c.quality, true);
        terrain->Update(Cameras());
        EXPECT_EQ(tree.GetTerrainQuality(), c.quality);
        ASSERT_EQ(tree.GetActiveNodeCount(), 64u);
        for (u32 i = 0; i < 64; ++i) {
            const auto& active = tree.GetActiveNodeAt(i);
            EXPECT_EQ(active.rectangle[2], c.scale);
            EXPECT_EQ(active.rectangle[3], c.scale);
            // The offsets place the leaf inside the lender's image.
            const Box& box = tree.GetNodeAt(active.node).box;
            const f32 side = 32.0f / c.scale;
            EXPECT_EQ(active.rectangle[0], std::fmod(box.min.z, side) / side);
            EXPECT_EQ(active.rectangle[1], std::fmod(box.min.x, side) / side);
        }
    }
    terrain.reset();
    game->Release();
}

// A read tree gives inner nodes texture names. Over a 4 x 4 grid (root level 2, four level 1
// nodes, sixteen leaves, all named, all files present), quality 4 streams every node; at
// quality 3 the level 1 nodes are no longer eligible and let their textures go (without being
// marked failed) while the root and the leaves keep theirs.
TEST_F(Streaming, NodesThatLoseEligibilityLetTheirTexturesGo)
{
    mkdir((folder + "Games").c_str(), 0700);
    ASSERT_TRUE(Corvane::Tools::GameWriter::WriteFile(Corvane::Tools::GameWriter::Game(), folder + "Games/Quality.gam"));
    Game* game = Kernel::GetInstance()->GetGameFactory()->GetGame(String("Quality"));
    ASSERT_NE(game, nullptr);
    game->SetOption(Game::kOptionTerrainsQuality, 4, true);

    terrain = std::make_unique<Terrain>();
    for (u32 i = 0; i < 16; ++i) {
        TerrainChunk* chunk = nullptr;
        ASSERT_TRUE(AddGridChunk(i, 4, chunk));
        const std::string name = "leaf" + std::to_string(i);
        chunk->SetTextureNames(String(name.c_str()), String(""), String(""));
        WriteFile("Resources/Textures/" + name + ".pvr", SmallPVR());
    }
    terrain->ComputeBounds();
    // Node 0 the root, nodes 1 to 4 the level 1 blocks (rows, columns halves as a build makes
    // them), 5 to 20 the leaves.
    Writer w;
    w.U16(1).U16(0).U16(21);
    const auto inner = [&](u32 parent, f32 x0, f32 z0, f32 side, const std::string& name, const u32 (&children)[4]) {
        w.U32(parent).U32(TerrainChunkTree::kNone).U32(0).Vec3(x0, 0, z0).Vec3(x0 + side, 10, z0 + side);
        w.Str(name).Str("").Str("");
        for (u32 child : children)
            w.U32(child);
        WriteFile("Resources/Textures/" + name + ".pvr", SmallPVR());
    };
    inner(TerrainChunkTree::kNone, 0, 0, 128, "root", {1, 2, 3, 4});
    const u32 blockRow[4] = {0, 2, 0, 2}, blockColumn[4] = {0, 0, 2, 2};
    for (u32 b = 0; b < 4; ++b) {
        const u32 first = 5 + 4 * b;
        inner(0, 64.0f * f32(blockColumn[b] / 2), 64.0f * f32(blockRow[b] / 2), 64, "block" + std::to_string(b),
              {first, first + 1, first + 2, first + 3});
    }
    for (u32 b = 0; b < 4; ++b)
        for (u32 k = 0; k < 4; ++k) {
            const u32 row = blockRow[b] + (k % 2), column = blockColumn[b] + (k / 2);
            w.U32(1 + b).U32(column + 4 * row).U32(0);
        }
    LoadWith(w.bytes, [&](File& file) { EXPECT_TRUE(terrain->GetChunkTree().Load(file, 39, terrain.get())); });
    const TerrainChunkTree& tree = terrain->GetChunkTree();
    ASSERT_EQ(tree.GetNodeCount(), 21u);
    ASSERT_EQ(tree.GetNodeAt(1).level, 1);
    EXPECT_NE(tree.GetNodeAt(0).textures[0], nullptr); // the root's, at load

    terrain->SetLODSwitchThreshold(0.0f);
    FileManager* files = Kernel::GetInstance()->GetFileManager();
    const auto streamAll = [&] {
        return WaitSupport::Until([&] {
            terrain->Update(Cameras());
            bool all = true;
            for (u32 i = 0; i < tree.GetNodeCount(); ++i)
                all = all && tree.GetNodeAt(i).textures[0] != nullptr;
            if (all)
                return true;
            files->Update();
            return false;
        });
    };
    ASSERT_TRUE(streamAll());

    game->SetOption(Game::kOptionTerrainsQuality, 3, true);
    terrain->Update(Cameras());
    for (u32 i = 0; i < tree.GetNodeCount(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(tree.GetNodeAt(i).textures[0] != nullptr, tree.GetNodeAt(i).level != 1);
        EXPECT_EQ(tree.GetNodeAt(i).flags & 0x4, 0u); // not failed, only set aside
    }
    // Leaves are complete: nothing is left to stream at this quality.
    EXPECT_FLOAT_EQ(terrain->GetStatus(), 1.0f);
    terrain.reset();
    game->Release();
}

TEST_F(Streaming, NamesThatLeaveTheDataFolderAreRefused)
{
    Terrain& t = Grid({{"../../outside", ""}});
    t.Update(Cameras());
    EXPECT_TRUE(t.GetChunkTree().GetInFlightPath().IsEmpty());
    const TerrainChunkTree& tree = t.GetChunkTree();
    bool failed = false;
    for (u32 i = 0; i < tree.GetNodeCount(); ++i)
        failed = failed || (tree.GetNodeAt(i).chunk == 0 && (tree.GetNodeAt(i).flags & 0x4) != 0);
    EXPECT_TRUE(failed);
}

// The client cache in its least form: a status the test sets and the downloads asked for.
struct CacheRecord {
    float status = -1.0f;
    std::vector<std::string> statusAsked;
    std::vector<std::pair<std::string, std::string>> added;
};

TEST_F(Streaming, URLModeDownloadsThroughTheCacheWithEncodedNames)
{
    static CacheRecord cache;
    cache = CacheRecord();
    Kernel* kernel = Kernel::GetInstance();
    kernel->SetCacheGetFileStatusCallback(
        [](const String& path, void*) {
            cache.statusAsked.push_back(path.GetBuffer());
            return cache.status;
        },
        nullptr);
    kernel->SetCacheAddFileCallback(
        [](const String& path, const String& uri, const String&, bool, void*) {
            cache.added.emplace_back(path.GetBuffer(), uri.GetBuffer());
        },
        nullptr);
    WriteFile("Resources/Textures/my tex.dds", SmallDDS());
    Terrain& t = Grid({{"my tex", ""}});
    t.SetStreamingURL(String("http://127.0.0.1/base"));
    t.Update(Cameras());
    ASSERT_EQ(cache.added.size(), 1u);
    EXPECT_NE(cache.added[0].first.find("my tex.dds"), std::string::npos);
    EXPECT_EQ(cache.added[0].second, "http://127.0.0.1/base/Resources/Textures/my%20tex.dds");
    EXPECT_FLOAT_EQ(t.GetStatus(), 0.75f);

    cache.status = 1.0f; // downloaded
    t.Update(Cameras());
    t.Update(Cameras());
    EXPECT_FLOAT_EQ(t.GetStatus(), 1.0f);
    EXPECT_EQ(cache.added.size(), 1u);
    const TerrainChunkTree& tree = t.GetChunkTree();
    for (u32 i = 0; i < tree.GetNodeCount(); ++i) {
        if (tree.GetNodeAt(i).chunk == 0) {
            EXPECT_NE(tree.GetNodeAt(i).textures[0], nullptr);
        }
    }

    // Names that would leave the cache are refused before the cache is asked.
    const size_t asked = cache.statusAsked.size();
    Terrain& escaping = Grid({{"../../escape", ""}});
    escaping.SetStreamingURL(String("http://127.0.0.1/base"));
    escaping.Update(Cameras());
    EXPECT_EQ(cache.statusAsked.size(), asked);
    kernel->SetCacheGetFileStatusCallback(nullptr, nullptr);
    kernel->SetCacheAddFileCallback(nullptr, nullptr);
}

} // namespace
