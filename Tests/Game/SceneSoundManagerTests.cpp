#include "SceneManagerObjectsSupport.h"
#include "SceneManagerTestsSupport.h"

#include "EngineCore/HighLevel/Scene/SceneSoundManager.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/Kernel/ResourceType.h"
#include "EngineCore/LowLevel/Sound/SNDDevice.h"
#include "EngineCore/LowLevel/Sound/SNDMusic.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

using namespace Corvane::EngineCore;
using namespace SceneManagerTestsSupport;
using namespace SceneManagerObjectsSupport;

namespace {

class SceneSoundManagerTest : public SceneFixture {
protected:
    void SetUp() override
    {
        SceneFixture::SetUp();
        ResourceFactory::SetCreator(ResourceType::Music, &SNDMusic::Create);
        folder = TempPath("data/");
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder + "Resources/Musics");
        kernel->SetDataFolder(String(folder.c_str()));
        first = NewMusic("First");
        second = NewMusic("Second");
        Music().SetMusic(0, first);
        Music().SetMusic(1, second);
        device = kernel->GetSNDDevice();
    }
    void TearDown() override
    {
        first->Release();
        second->Release();
        SceneFixture::TearDown();
        ResourceFactory::SetCreator(ResourceType::Music, nullptr);
        std::filesystem::remove_all(folder);
    }
    static SNDMusic* NewMusic(const char* name)
    {
        auto* music = static_cast<SNDMusic*>(SNDMusic::Create());
        music->SetName(String(name));
        return music;
    }
    void WriteMusicFile(const std::string& name)
    {
        WriteWholeFile(folder + "Resources/Musics/" + name + ".mus", Bytes{1, 2, 3});
    }
    SceneSoundManager& Music() { return *scene->GetSoundManager(); }
    // Plays music 0 at full volume with no fade, as after a scene start.
    i32 StartFirst()
    {
        Music().SetVolume(1.0f, 0.0f);
        Music().PlayMusic(0, 0.0f, 0.0f);
        Music().Update(0.5f);
        return Music().GetCurrentChannel();
    }

    std::string folder;
    SNDMusic* first = nullptr;
    SNDMusic* second = nullptr;
    SNDDevice* device = nullptr;
};

} // namespace

TEST_F(SceneSoundManagerTest, CrossFadeMovesTheVolumeLinearlyAndStopsTheOldMusic)
{
    const i32 old = StartFirst();
    ASSERT_NE(old, -1);
    EXPECT_EQ(Music().GetCurrentMusic(), first);
    EXPECT_EQ(device->GetChannelMusic(old), first);

    Music().PlayMusic(1, 2.0f, 0.0f);
    const i32 incoming = Music().GetIncomingChannel();
    ASSERT_NE(incoming, -1);
    for (float expected : {1.0f, 0.75f, 0.5f, 0.25f}) {
        Music().Update(0.5f);
        EXPECT_FLOAT_EQ(device->GetChannelVolume(old), expected);
        EXPECT_FLOAT_EQ(device->GetChannelVolume(incoming), 1.0f - expected);
    }
    Music().Update(0.5f);
    EXPECT_FALSE(device->IsChannelPlaying(old));
    EXPECT_EQ(Music().GetCurrentMusic(), second);
    EXPECT_EQ(Music().GetCurrentChannel(), incoming);
    EXPECT_EQ(Music().GetIncomingChannel(), -1);
    Music().Update(0.5f);
    EXPECT_FLOAT_EQ(device->GetChannelVolume(incoming), 1.0f);

    // The music that plays is not restarted, whatever the fade.
    Music().PlayMusic(1, 7.0f, 0.0f);
    EXPECT_EQ(Music().GetIncomingChannel(), -1);
    EXPECT_EQ(Music().GetCurrentChannel(), incoming);
}

TEST_F(SceneSoundManagerTest, StopVolumePauseAndProgress)
{
    const i32 channel = StartFirst();
    Music().PauseMusic(true);
    EXPECT_TRUE(device->IsChannelPaused(channel));
    Music().PauseMusic(false);
    EXPECT_FALSE(device->IsChannelPaused(channel));

    Music().SetVolume(0.0f, 0.0f);
    Music().Update(0.1f);
    EXPECT_EQ(Music().GetVolume(), 0.0f);
    EXPECT_EQ(device->GetChannelVolume(channel), 0.0f);

    // Stopping with no fade ends the music at the next update.
    Music().PlayMusic(-1, 0.0f, 0.0f);
    EXPECT_TRUE(device->IsChannelPlaying(channel));
    Music().Update(0.1f);
    EXPECT_FALSE(device->IsChannelPlaying(channel));
    EXPECT_EQ(Music().GetCurrentMusic(), nullptr);
    EXPECT_EQ(Music().GetPlaybackProgress(), 0.0f);

    Music().PlayMusic(1, 1.0f, 0.25f);
    EXPECT_FLOAT_EQ(Music().GetPlaybackProgress(), 0.25f);
    Music().Reset();
    EXPECT_EQ(Music().GetIncomingMusic(), nullptr);
    EXPECT_EQ(Music().GetVolume(), 0.0f);
    EXPECT_EQ(first->GetRefCount(), 2u); // the test's and the table's
}

TEST_F(SceneSoundManagerTest, ReverbGoesToTheDevice)
{
    Music().SetReverbLevel(0.3f);
    Music().Update(0.0f);
    EXPECT_EQ(device->GetReverbLevel(), 0.3f);

    EXPECT_TRUE(Music().SetReverbPreset(3));
    EXPECT_EQ(device->GetReverbPreset(), 3u);
    EXPECT_FALSE(Music().SetReverbPreset(99));
    EXPECT_EQ(Music().GetReverbPreset(), 3u);
    // The preset already stored does not reach the device again.
    device->SetReverbPreset(7);
    EXPECT_TRUE(Music().SetReverbPreset(3));
    EXPECT_EQ(device->GetReverbPreset(), 7u);
}

TEST_F(SceneSoundManagerTest, SectionRenumbersTheMusicsItCanLoad)
{
    WriteMusicFile("Intro");
    WriteMusicFile("Outro");
    Music().Clear();
    Writer w;
    w.U8(1).U32(4).Text("Intro").Text("").Text("Outro").Text("Missing");
    ASSERT_TRUE(LoadSection(w.bytes, [&](File& file) { return Music().Load(file); }));
    EXPECT_EQ(Music().GetMusicCount(), 2u);
    ASSERT_NE(Music().GetMusic(0), nullptr);
    EXPECT_EQ(Music().GetMusic(1), nullptr);
    ASSERT_NE(Music().GetMusic(2), nullptr);
    EXPECT_STREQ(Music().GetMusic(2)->GetName().GetBuffer(), "Outro");

    const Bytes saved = SaveSection([&](File& file) { return Music().Save(file); });
    Writer expected;
    expected.U8(1).U32(2).Text("Intro").Text("Outro");
    EXPECT_EQ(saved, expected.bytes);
    Music().Clear();
    ASSERT_TRUE(LoadSection(saved, [&](File& file) { return Music().Load(file); }));
    ASSERT_NE(Music().GetMusic(1), nullptr);
    EXPECT_STREQ(Music().GetMusic(1)->GetName().GetBuffer(), "Outro");
    EXPECT_EQ(SaveSection([&](File& file) { return Music().Save(file); }), saved);

    Array<ResourceRef> references;
    EXPECT_TRUE(Music().SearchReferencedResources(ResourceType::Music, references, false));
    EXPECT_EQ(references.GetCount(), 2u);
    EXPECT_FALSE(Music().SearchReferencedResources(ResourceType::Texture, references, false));
}

TEST_F(SceneSoundManagerTest, MalformedSectionsFailCleanly)
{
    Writer countBeyond;
    countBeyond.U8(1).U32(0x40000000u).Text("Intro");
    Writer nameBeyond;
    nameBeyond.U8(1).U32(1).U32(500).U8('a');
    for (const Bytes& bytes : {countBeyond.bytes, nameBeyond.bytes, Bytes{1}}) {
        Music().Clear();
        EXPECT_FALSE(LoadSection(bytes, [&](File& file) { return Music().Load(file); }));
        EXPECT_EQ(Music().GetMusicCount(), 0u);
    }
}
