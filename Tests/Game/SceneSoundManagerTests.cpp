#include "SceneManagerObjectsSupport.h"
#include "SceneManagerTestsSupport.h"

#include "EngineCore/HighLevel/Scene/SceneSoundManager.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/Kernel/ResourceType.h"
#include "EngineCore/LowLevel/Sound/AudioBackend_OpenAL.h"
#include "EngineCore/LowLevel/Sound/SNDDevice.h"
#include "EngineCore/LowLevel/Sound/SNDMusic.h"

#include "MediaWriter.h"

#include <AL/al.h>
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
        folder = TempPath("data/");
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder + "Resources/Musics");
        kernel->SetDataFolder(String(folder.c_str()));
        device = kernel->GetSNDDevice();
        ASSERT_TRUE(device->Init());
        WriteMusicFile("First");
        WriteMusicFile("Second");
        first = LoadMusic("First");
        second = LoadMusic("Second");
        ASSERT_TRUE(first != nullptr && second != nullptr);
        Music().SetMusic(0, first);
        Music().SetMusic(1, second);
    }
    void TearDown() override
    {
        if (first != nullptr)
            first->Release();
        if (second != nullptr)
            second->Release();
        SceneFixture::TearDown();
        std::filesystem::remove_all(folder);
    }
    SNDMusic* LoadMusic(const char* name)
    {
        return static_cast<SNDMusic*>(
            kernel->GetResourceFactory()->GetResource(ResourceType::Music, String(name), String(), false));
    }
    // Two seconds of stereo Ogg Vorbis.
    void WriteMusicFile(const std::string& name)
    {
        using Corvane::Tools::MediaWriter;
        const std::string ogg = MediaWriter::Ogg(MediaWriter::Tone(330.0, 88200, 2, 44100), 2, 44100);
        ASSERT_TRUE(MediaWriter::WriteFile(folder + "Resources/Musics/" + name + ".mus", ogg));
    }
    // What the back end plays on a channel: the music streamed there and the source's gain.
    static bool Plays(i32 handle, const SNDMusic* music)
    {
        return AudioBackend_OpenAL::GetInstance()->GetStream(static_cast<u32>(handle) & 0xFF) ==
               AudioBackend_OpenAL::GetInstance()->GetStream(static_cast<u32>(music->GetDeviceObject() - 1));
    }
    static f32 Gain(i32 handle)
    {
        ALfloat gain = -1.0f;
        alGetSourcef(AudioBackend_OpenAL::GetInstance()->GetSourceName(static_cast<u32>(handle) & 0xFF), AL_GAIN,
                     &gain);
        return gain;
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
    EXPECT_TRUE(Plays(old, first));

    Music().PlayMusic(1, 2.0f, 0.0f);
    const i32 incoming = Music().GetIncomingChannel();
    ASSERT_NE(incoming, -1);
    for (float expected : {1.0f, 0.75f, 0.5f, 0.25f}) {
        Music().Update(0.5f);
        EXPECT_FLOAT_EQ(Gain(old), expected);
        EXPECT_FLOAT_EQ(Gain(incoming), 1.0f - expected);
    }
    Music().Update(0.5f);
    EXPECT_FALSE(device->IsChannelPlaying(old));
    EXPECT_EQ(Music().GetCurrentMusic(), second);
    EXPECT_EQ(Music().GetCurrentChannel(), incoming);
    EXPECT_EQ(Music().GetIncomingChannel(), -1);
    Music().Update(0.5f);
    EXPECT_FLOAT_EQ(Gain(incoming), 1.0f);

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
    EXPECT_EQ(Gain(channel), 0.0f);

    // Stopping with no fade ends the music at the next update.
    Music().PlayMusic(-1, 0.0f, 0.0f);
    EXPECT_TRUE(device->IsChannelPlaying(channel));
    Music().Update(0.1f);
    EXPECT_FALSE(device->IsChannelPlaying(channel));
    EXPECT_EQ(Music().GetCurrentMusic(), nullptr);
    EXPECT_EQ(Music().GetPlaybackProgress(), 0.0f);

    // A music channel reports the end of the buffer that plays: at most one buffer ahead.
    Music().PlayMusic(1, 1.0f, 0.25f);
    const f32 total = 88200.0f * 4.0f;
    EXPECT_GE(Music().GetPlaybackProgress(), 0.25f);
    EXPECT_LE(Music().GetPlaybackProgress(), 0.25f + 16384.0f / total);
    Music().Reset();
    EXPECT_EQ(Music().GetIncomingMusic(), nullptr);
    EXPECT_EQ(Music().GetVolume(), 0.0f);
    EXPECT_EQ(first->GetRefCount(), 2u); // the test's and the table's
}

TEST_F(SceneSoundManagerTest, TheOpenALBackEndRefusesReverbPresets)
{
    Music().SetReverbLevel(0.3f);
    Music().Update(0.0f);
    EXPECT_EQ(Music().GetReverbLevel(), 0.3f);
    EXPECT_FALSE(Music().SetReverbPreset(3));
    EXPECT_EQ(Music().GetReverbPreset(), 0u);
    // The preset already stored is not asked again.
    EXPECT_TRUE(Music().SetReverbPreset(0));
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
