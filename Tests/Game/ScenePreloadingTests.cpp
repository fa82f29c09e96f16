#include "SceneTestsSupport.h"
#include "../WaitSupport.h"

#include "EngineCore/Kernel/FileManager.h"
#include "EngineCore/Kernel/PakFile.h"
#include "EngineCore/Kernel/Resource.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/Kernel/ResourceType.h"
#include "EngineCore/LowLevel/Core/LogBudget.h"
#include "EngineCore/LowLevel/Core/Memory.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice.h"
#include "PackWriter.h"

#include <ctime>
#include <map>
#include <string>
#include <utility>

using namespace Corvane::EngineCore;
using namespace SceneTestsSupport;
using Corvane::Tools::PackWriter;

namespace {

using Resources = std::vector<std::pair<std::uint8_t, std::string>>;

// A scene file with a resource list and every other item empty.
Bytes MinimalSceneFile(std::uint8_t version, const Resources& resources)
{
    Writer w;
    w.Header(version);
    if (version >= 24)
        w.Section([&](Writer& s) {
            s.U32(std::uint32_t(resources.size()));
            for (const auto& [type, name] : resources)
                s.U8(type).Str(name);
        });
    for (int item = 0; item < 15; ++item)
        w.EmptySection(); // settings, background, sky box, ocean
    w.U32(0).U32(0xFFFFFFFFu);  // no objects, no camera
    for (int item = 0; item < 7; ++item)
        w.EmptySection(); // tags, managers, terrain, closing
    return w.bytes;
}

class ScenePreloading : public SceneTest {
protected:
    void Mount(const std::map<std::string, Bytes>& files)
    {
        PackWriter writer{PackWriter::Options()};
        for (const auto& [name, bytes] : files)
            writer.AddFile(name, bytes);
        const std::string packPath = folder + "Game.zpq";
        ASSERT_TRUE(writer.Write(packPath));
        PakFile* pak = CORVANE_NEW(PakFile, MemoryCategory::None);
        ASSERT_TRUE(pak->Open(String(packPath.c_str()), 0, nullptr, String("gam"), nullptr));
        kernel->GetFileManager()->AddPakFile(pak);
        pak->SetMounted(true);
    }

    // Steps the preloading frame by frame until it settles, or a deadline only a fault reaches;
    // the statuses it reported.
    std::vector<f32> Run(Scene& scene)
    {
        std::vector<f32> statuses;
        WaitSupport::Until([&] { return Step(scene, statuses); }, WaitSupport::kFaultSeconds,
                           std::chrono::microseconds(500));
        return statuses;
    }
    // Steps the preloading for so many frames, or until it settles first.
    std::vector<f32> RunFrames(Scene& scene, int frames)
    {
        std::vector<f32> statuses;
        for (int frame = 0; frame < frames && !Step(scene, statuses); ++frame)
            usleep(500);
        return statuses;
    }
    // One frame: true once the preloading has settled.
    bool Step(Scene& scene, std::vector<f32>& statuses)
    {
        const f32 status = scene.UpdatePreloading();
        statuses.push_back(status);
        if (status == 1.0f || status < 0.0f)
            return true;
        kernel->GetFileManager()->Update();
        return false;
    }
};

TEST_F(ScenePreloading, StatusRisesFromZeroToOneFromAPackWithoutAGraphicsDevice)
{
    ASSERT_FALSE(kernel->GetGFXDevice()->IsInitialized()) << "a headless run";
    const Resources list = {{ResourceType::Texture, "Rock"}, {ResourceType::XMLTemplate, "Config"}};
    const std::string xml = "<Config/>";
    Mount({{"Scenes/Level.scn", MinimalSceneFile(44, list)},
           {"Resources/Textures/Rock.tga", Bytes(16, 0x7F)},
           {"Resources/XML/Config.xml", Bytes(xml.begin(), xml.end())}});

    Scene scene;
    scene.SetName("Level");
    ASSERT_TRUE(scene.StartPreloading(Array<String>(), 1));
    EXPECT_EQ(scene.GetPreloadingStatus(), 0.0f) << "the scene file is still opening";
    EXPECT_FALSE(scene.StartPreloading(Array<String>(), 1));
    EXPECT_TRUE(Logged("W Trying to preload a scene that is already preloading"));

    const std::vector<f32> statuses = Run(scene);
    ASSERT_FALSE(statuses.empty());
    EXPECT_EQ(statuses.back(), 1.0f);
    for (std::size_t i = 1; i < statuses.size(); ++i)
        EXPECT_GE(statuses[i], statuses[i - 1]) << "the status never goes back";
    EXPECT_EQ(scene.GetPreloadedResourceCount(), 2u);
    EXPECT_EQ(scene.GetPreloadFileCount(ResourceType::Texture), 1u);

    ASSERT_TRUE(scene.Load(false)) << "the load reads the file preloading opened";
    EXPECT_TRUE(Logged("M Preloading statistics:"));
    EXPECT_EQ(scene.GetPreloadedResourceCount(), 0u) << "released once the scene is loaded";
    EXPECT_EQ(scene.GetPreloadingStatus(), 1.0f);
    EXPECT_FALSE(scene.StartPreloading(Array<String>(), 1));
    EXPECT_TRUE(Logged("W Trying to preload a scene that is already loaded"));
}

TEST_F(ScenePreloading, OldFilesAndLoadedResourcesLeaveNothingToDo)
{
    Mount({{"Scenes/Old.scn", MinimalSceneFile(23, {})},
           {"Scenes/Cached.scn", MinimalSceneFile(44, {{ResourceType::Texture, "Rock"}})},
           {"Resources/Textures/Rock.tga", Bytes(16, 0x7F)}});
    Scene old;
    old.SetName("Old");
    ASSERT_TRUE(old.StartPreloading(Array<String>(), 4));
    EXPECT_EQ(Run(old).back(), 1.0f);

    Resource* rock = kernel->GetResourceFactory()->GetResource(ResourceType::Texture, "Rock", String(), false);
    ASSERT_NE(rock, nullptr);
    Scene cached;
    cached.SetName("Cached");
    ASSERT_TRUE(cached.StartPreloading(Array<String>(), 1));
    const std::vector<f32> statuses = Run(cached);
    EXPECT_EQ(statuses.back(), 1.0f);
    EXPECT_EQ(cached.GetPreloadedResourceCount(), 0u);
    rock->Release();
}

TEST_F(ScenePreloading, MissingFilesAreSkippedOrHoldTheStatus)
{
    Mount({{"Scenes/Level.scn", MinimalSceneFile(44, {{ResourceType::XMLTemplate, "Absent"}})},
           {"Scenes/Plain.scn", MinimalSceneFile(44, {})}});
    Array<String> models;
    models.Add("Ghost");
    Scene plain;
    plain.SetName("Plain");
    ASSERT_TRUE(plain.StartPreloading(models, 1));
    EXPECT_EQ(Run(plain).back(), 1.0f) << "a missing model file does not block";

    Scene waiting;
    waiting.SetName("Level");
    ASSERT_TRUE(waiting.StartPreloading(Array<String>(), 1));
    const std::vector<f32> statuses = RunFrames(waiting, 200);
    EXPECT_LT(statuses.back(), 1.0f) << "its one possible file is in no mounted pack";
    EXPECT_GT(statuses.back(), 0.0f);

    Scene missing;
    missing.SetName("Nowhere");
    ASSERT_TRUE(missing.StartPreloading(Array<String>(), 1));
    EXPECT_EQ(Run(missing).back(), -1.0f);
    EXPECT_EQ(missing.GetPreloadingStatus(), 1.0f) << "a failed preloading leaves an idle scene";
}

// An entry of a type no factory makes is warned about once, and nothing is asked of a factory
// for it.
TEST_F(ScenePreloading, AnEntryOfAnUnknownTypeIsWarnedAboutOnce)
{
    const Resources list = {{200, "A"}, {201, "B"}, {200, "C"}};
    Mount({{"Scenes/Odd.scn", MinimalSceneFile(44, list)}});
    Scene scene;
    scene.SetName("Odd");
    const std::size_t warnedBefore = CollectedLog::CountLogged("W Unknown resource type");
    const std::size_t madeBefore = CollectedLog::CountLogged("W Cannot allocate memory for a resource");
    ASSERT_TRUE(scene.StartPreloading(Array<String>(), 255));
    EXPECT_EQ(Run(scene).back(), 1.0f);
    EXPECT_EQ(CollectedLog::CountLogged("W Unknown resource type") - warnedBefore, 3u);
    EXPECT_EQ(CollectedLog::CountLogged("W Cannot allocate memory for a resource"), madeBefore);
}

// A model file naming many resources (of a type no factory makes) is scanned in one pass per
// list, not a search per entry, and its entries are each warned about through the game's budget.
TEST_F(ScenePreloading, LongModelResourceListIsScannedInTime)
{
    constexpr std::uint32_t kDistinct = 80000;
    Writer model;
    model.Str("QvX").U32(0).U32(6);
    model.Section([&](Writer& s) {
        s.U32(kDistinct + 1);
        for (std::uint32_t i = 0; i < kDistinct; ++i)
            s.U8(200).Str(std::to_string(i));
        s.U8(200).Str("5");  // a repeat
    });
    model.U32(0).U32(0);
    Mount({{"Scenes/Plain.scn", MinimalSceneFile(44, {})}, {"Models/Big.mdo", model.bytes}});
    Array<String> models;
    models.Add("Big");
    Scene scene;
    scene.SetName("Plain");
    ASSERT_TRUE(scene.StartPreloading(models, 255));
    const auto processorSeconds = [] {
        timespec now{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
    };
    const double start = processorSeconds();
    // Past the model stage the status is the share done: above zero, below one.
    std::vector<f32> statuses;
    WaitSupport::Until(
        [&] {
            statuses.clear();
            Step(scene, statuses);
            return statuses.back() != 0.0f;
        },
        WaitSupport::kFaultSeconds, std::chrono::microseconds(500));
    // A fault limit, many times what the hashed pass takes under the sanitizers.
    EXPECT_LT(processorSeconds() - start, 5.0);
    ASSERT_FALSE(statuses.empty());
    EXPECT_GT(statuses.back(), 0.0f);
    EXPECT_LT(statuses.back(), 1.0f);

    // Each entry's warning is a line the game causes: the game's budget holds them.
    EXPECT_EQ(Run(scene).back(), 1.0f);
    const std::size_t warned = CollectedLog::CountLogged("W Unknown resource type");
    EXPECT_GT(warned, 0u);
    EXPECT_LT(warned, kDistinct / 2);
    LogBudget::Game().ResetForTesting();
}

} // namespace
