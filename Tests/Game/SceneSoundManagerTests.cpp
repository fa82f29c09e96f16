/*
 * Checks a scene's sound manager from playback down to its saved section, with real Ogg files
 * streamed through OpenAL's null output. The fixture writes two musics to a temporary data folder
 * and puts them at indices 0 and 1 of the manager's table. Playback tests request a music, then
 * step Update by hand and read gains and streams from the back end, because requests take effect
 * over updates. Section tests clear the table first, then load handwritten bytes to check
 * renumbering, malformed input and the limits on missing names and memory.
 */
#include "SceneManagerObjectsSupport.h"
#include "SceneManagerTestsSupport.h"

#include "EngineCore/HighLevel/Scene/SceneSoundManager.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/Kernel/ResourceType.h"
#include "EngineCore/LowLevel/Core/GameBudget.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/LogBudget.h"
#include "EngineCore/LowLevel/Core/ResourceLimits.h"
#include "EngineCore/LowLevel/Sound/AudioBackend_OpenAL.h"
#include "EngineCore/LowLevel/Sound/SNDDevice.h"
#include "EngineCore/LowLevel/Sound/SNDMusic.h"

#include "MediaWriter.h"

#include <AL/al.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

using namespace Corvane::EngineCore;
using namespace SceneManagerTestsSupport;
using namespace SceneManagerObjectsSupport;

namespace {

// Adds a sound device, a data folder and two loaded musics to the scene fixture. The test holds
// its own reference to each music besides the one the table takes, which is why reference counts
// of 2 are expected when nothing plays.
class SceneSoundManagerTest : public SceneFixture {
protected:
    void SetUp() override
    {
        SceneFixture::SetUp();
        folder = TempPath("data/");
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder + "Resources/Musics");
        // Must precede LoadMusic, since the music files are looked up under this folder.
        kernel->SetDataFolder(String(folder.c_str()));
        device = kernel->GetSNDDevice();
        // OpenAL's null output, unless the run names drivers of its own: no sound card is needed.
        setenv("ALSOFT_DRIVERS", "null", 0);
        // Follows the setenv because OpenAL Soft reads the driver list when it starts; the final 0
        // there keeps a value already in the environment.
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
        // The musics are null if SetUp stopped before loading them. They are released while the
        // kernel still runs, and the folder is deleted only after the shutdown.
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
        // The low byte of a channel handle is the back end's source index, while a music's device
        // object is one-based, hence the subtraction. Both must lead to the same stream.
        return AudioBackend_OpenAL::GetInstance()->GetStream(static_cast<u32>(handle) & 0xFF) ==
               AudioBackend_OpenAL::GetInstance()->GetStream(static_cast<u32>(music->GetDeviceObject() - 1));
    }
    static f32 Gain(i32 handle)
    {
        // OpenAL gains are never negative, so a query that fails leaves a value no test expects.
        ALfloat gain = -1.0f;
        alGetSourcef(AudioBackend_OpenAL::GetInstance()->GetSourceName(static_cast<u32>(handle) & 0xFF), AL_GAIN,
                     &gain);
        return gain;
    }
    SceneSoundManager& Music() { return *scene->GetSoundManager(); }
    // Plays music 0 at full volume with no fade, as after a scene start.
    i32 StartFirst()
    {
        // The update is needed: PlayMusic only fills the incoming channel, and Update promotes it
        // to the current one, whose handle is returned.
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
    // A two-second fade stepped by 0.5 moves the gain by 0.25 a step. The first update still shows
    // 1 and 0, so gains reflect the time elapsed before the step; the fourth shows 0.25 and 0.75.
    for (float expected : {1.0f, 0.75f, 0.5f, 0.25f}) {
        Music().Update(0.5f);
        EXPECT_FLOAT_EQ(Gain(old), expected);
        EXPECT_FLOAT_EQ(Gain(incoming), 1.0f - expected);
    }
    // The fifth update finds the full two seconds elapsed: the old channel stops and the incoming
    // one becomes current, keeping its handle.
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
    // The request alone does not silence the channel; only the following update does.
    EXPECT_TRUE(device->IsChannelPlaying(channel));
    Music().Update(0.1f);
    EXPECT_FALSE(device->IsChannelPlaying(channel));
    EXPECT_EQ(Music().GetCurrentMusic(), nullptr);
    EXPECT_EQ(Music().GetPlaybackProgress(), 0.0f);

    // A music channel reports the end of the buffer that plays: at most one buffer ahead.
    Music().PlayMusic(1, 1.0f, 0.25f);
    // Size of the decoded music in bytes: 88200 frames of two 16-bit samples, 352800 in all. One
    // 16384-byte buffer is about 0.046 of that, so a start at 0.25 may report up to about 0.296.
    const f32 total = 88200.0f * 4.0f;
    EXPECT_GE(Music().GetPlaybackProgress(), 0.25f);
    EXPECT_LE(Music().GetPlaybackProgress(), 0.25f + 16384.0f / total);
    // Drops the music that was still fading in, but leaves the volume at the 0 set earlier and the
    // table intact.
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
    // A refused preset is not stored, so the earlier 0 remains, and asking for 0 again succeeds
    // without the back end.
    EXPECT_EQ(Music().GetReverbPreset(), 0u);
    // The preset already stored is not asked again.
    EXPECT_TRUE(Music().SetReverbPreset(0));
}

TEST_F(SceneSoundManagerTest, SectionRenumbersTheMusicsItCanLoad)
{
    WriteMusicFile("Intro");
    WriteMusicFile("Outro");
    // Removes the fixture's two musics so that only names from the section count.
    Music().Clear();
    Writer w;
    w.U8(1).U32(4).Text("Intro").Text("").Text("Outro").Text("Missing");
    ASSERT_TRUE(LoadSection(w.bytes, [&](File& file) { return Music().Load(file); }));
    // Four names are listed but only the two that load are counted. Loading keeps the listed
    // positions, so Outro stays at index 2 with a null entry before it.
    EXPECT_EQ(Music().GetMusicCount(), 2u);
    ASSERT_NE(Music().GetMusic(0), nullptr);
    EXPECT_EQ(Music().GetMusic(1), nullptr);
    ASSERT_NE(Music().GetMusic(2), nullptr);
    EXPECT_STREQ(Music().GetMusic(2)->GetName().GetBuffer(), "Outro");

    const Bytes saved = SaveSection([&](File& file) { return Music().Save(file); });
    Writer expected;
    // Saving leaves out the null entries, so Outro moves from index 2 to index 1 on the next load.
    // Anything that refers to musics by index must allow for this.
    expected.U8(1).U32(2).Text("Intro").Text("Outro");
    EXPECT_EQ(saved, expected.bytes);
    Music().Clear();
    ASSERT_TRUE(LoadSection(saved, [&](File& file) { return Music().Load(file); }));
    ASSERT_NE(Music().GetMusic(1), nullptr);
    EXPECT_STREQ(Music().GetMusic(1)->GetName().GetBuffer(), "Outro");
    // With no gaps left, another load and save gives the same bytes.
    EXPECT_EQ(SaveSection([&](File& file) { return Music().Save(file); }), saved);

    Array<ResourceRef> references;
    EXPECT_TRUE(Music().SearchReferencedResources(ResourceType::Music, references, false));
    EXPECT_EQ(references.GetCount(), 2u);
    EXPECT_FALSE(Music().SearchReferencedResources(ResourceType::Texture, references, false));
}

TEST_F(SceneSoundManagerTest, MalformedSectionsFailCleanly)
{
    // Three ways to run out of content: a count of about a billion with one name behind it, a
    // 500-byte name with one byte present, and a section that ends before its count.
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

namespace {

std::vector<std::string>& MusicWarnings()
{
    // The warning callback is a plain function pointer and cannot capture, so the lines are kept
    // in a static that each case clears.
    static std::vector<std::string> lines;
    return lines;
}

void KeepMusicWarning(u32 /*category*/, const char* text)
{
    MusicWarnings().emplace_back(text);
}

} // namespace

// A table of names no pack holds costs a search of every pack and of the disk per name: past the
// missing-name limit the rest are counted in one line, not looked up, even one that exists.
TEST_F(SceneSoundManagerTest, NamesPastTheMissingLimitAreNotLookedUp)
{
    WriteMusicFile("Intro");
    // With a limit of 1024, the first case has 1023 missing names, so Intro at index 1023 is still
    // looked up. The second has 1029: 1024 fail, and the remaining five and Intro make the 6 names
    // reported.
    const u32 limit = ResourceLimits::kMaxMissingListedNames;
    const struct {
        u32 missing;
        bool introFound;
        const char* line;
    } cases[] = {
        {limit - 1, true, nullptr},
        {limit + 5, false, "Music section : 6 names not looked up past 1024 that could not be had"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.missing);
        Music().Clear();
        Writer w;
        w.U8(1).U32(c.missing + 1);
        for (u32 i = 0; i < c.missing; ++i)
            w.Text(("m" + std::to_string(i)).c_str());
        w.Text("Intro");
        // Warnings from an earlier case could otherwise use up the log budget and hide the summary
        // line.
        LogBudget::Game().ResetForTesting();
        MusicWarnings().clear();
        Log::SetWarningCallback(&KeepMusicWarning);
        const bool loaded = LoadSection(w.bytes, [&](File& file) { return Music().Load(file); });
        Log::SetWarningCallback(nullptr);
        // Reaching the limit does not fail the load; the skipped names just stay null.
        EXPECT_TRUE(loaded);
        EXPECT_EQ(Music().GetMusic(c.missing) != nullptr, c.introFound);
        const auto lines = std::count_if(MusicWarnings().begin(), MusicWarnings().end(),
                                         [](const std::string& line) { return line.rfind("Music section", 0) == 0; });
        EXPECT_EQ(lines, c.line != nullptr ? 1 : 0) << ::testing::PrintToString(MusicWarnings());
        if (c.line != nullptr)
            EXPECT_NE(std::find(MusicWarnings().begin(), MusicWarnings().end(), c.line), MusicWarnings().end());
    }
}

// Each index of the table takes from the game budget: a table naming one music millions of times
// stops where the budget does, and the indices it kept are given back with the table.
TEST_F(SceneSoundManagerTest, TableEntriesComeFromTheGameBudget)
{
    WriteMusicFile("Intro");
    // Held before the limit is set: only the table's indices are measured.
    SNDMusic* intro = LoadMusic("Intro");
    ASSERT_NE(intro, nullptr);
    // Done before the baseline is taken, so the fixture's own entries do not distort it.
    Music().Clear();
    Writer w;
    w.U8(1).U32(50);
    for (u32 i = 0; i < 50; ++i)
        w.Text("Intro");
    const u64 before = GameBudget::GetUsed();
    const u64 refusals = GameBudget::GetRefusalCount();
    // Leaves room for exactly ten entries of the fifty. The eleventh is refused and ends the load,
    // so one refusal is counted rather than forty.
    GameBudget::SetLimit(before + 10 * SceneSoundManager::kEntryBytes);
    const bool loaded = LoadSection(w.bytes, [&](File& file) { return Music().Load(file); });
    // Usage and refusals are read before Reset, while they still describe the limited load.
    const u64 held = GameBudget::GetUsed() - before;
    const u64 refused = GameBudget::GetRefusalCount() - refusals;
    GameBudget::Reset();
    EXPECT_FALSE(loaded);
    EXPECT_EQ(Music().GetMusicCount(), 10u);
    EXPECT_EQ(held, 10 * SceneSoundManager::kEntryBytes);
    EXPECT_EQ(refused, 1u);
    Music().Clear();
    // The failed load kept its ten entries, and clearing the table returns their bytes to the
    // budget.
    EXPECT_EQ(GameBudget::GetUsed(), before);
    intro->Release();
}
