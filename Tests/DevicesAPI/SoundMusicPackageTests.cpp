// The sound package on an object's sound controller, heard on the loopback output, and the
// music package on the scene's music manager.
#include "DevicesAPITestsSupport.h"

#include "EngineCore/LowLevel/Core/Maths/Space.h"
#include "EngineCore/LowLevel/Core/Maths/Transform.h"

using namespace DevicesAPITestsSupport;

namespace SoundMusicPackageTests {

using SoundTest = DevicesAPITest;

// Each row runs once through the script call and once through the native one, so both routes must
// convert arguments alike. The second half then follows one sound through play, pause, resume and
// stop, checking real output as well as state.
TEST_F(SoundTest, PlayTakesTruncatedIndexesAndANumberAsLoopingAndIsHeard)
{
    // slot and loop are what the controller should hold after conversion: 2.9 drops its fraction
    // to slot 2, -1 ends at slot 0, and nil for the loop argument reads as false.
    struct Case {
        const char* arguments;
        u32 slot;
        bool loop;
    } cases[] = {
        {"this.crate(), 2.9, 1, false, 1", 2, false},
        {"this.crate(), -1, 1, false, 1", 0, false},
        {"this.crate(), 1, 1, 0, 1", 1, true}, // the number 0 reads as true
        {"this.crate(), 3, 1, nil, 1", 3, false},
    };
    for (const bool native : {false, true})
        for (const Case& c : cases) {
            // Without this, a slot started by the previous row would still be playing and fail the
            // check that just one slot plays.
            Controller().StopAllSounds();
            EXPECT_EQ(Call("", "sound.play", c.arguments, native), "") << c.arguments;
            // All four slots are compared, so a sound started in a wrong slot fails twice: once
            // for the missing slot and once for the extra one.
            for (u32 slot = 0; slot < 4; ++slot)
                EXPECT_EQ(Controller().IsSoundPlaying(slot), slot == c.slot) << c.arguments << " slot " << slot;
            // An assertion rather than an expectation, because the next line indexes the slots
            // with c.slot.
            ASSERT_GT(Controller().GetSlotCount(), c.slot);
            EXPECT_EQ(Controller().GetSlot(c.slot).loop, c.loop) << c.arguments;
        }
    // Near silence is measured first as a baseline, so the loud level further down can come only
    // from the sound started in between.
    Controller().StopAllSounds();
    EXPECT_LT(Rms(Frames(3)), 1.0f);
    // Looping keeps the sound from running out while frames are captured and while the pause and
    // resume steps below still need it.
    RunHere("sound.play(this.crate(), 0, 1, true, 1)");
    EXPECT_GT(Rms(Frames(6)), 1000.0f);
    RunHere("sound.pause(this.crate(), 0)");
    ExpectBoth("", "sound.isPaused", "this.crate(), 0", "true");
    RunHere("sound.resume(this.crate(), 0)");
    ExpectBoth("", "sound.isPlaying", "this.crate(), 0", "true");
    RunHere("sound.stop(this.crate(), 0)");
    ExpectBoth("", "sound.isPlaying", "this.crate(), 0", "false");
    // The deprecated playSound plays at full volume without looping.
    RunHere("sound.playSound(this.crate(), 1)");
    // The table above last played slot 1 with looping on, so a flag left over from then would show
    // up here.
    EXPECT_TRUE(Controller().IsSoundPlaying(1));
    EXPECT_FALSE(Controller().GetSlot(1).loop);
    EXPECT_EQ(Controller().GetSlot(1).volume, 1.0f);
}

// The gain heard at the listener: min(1, ref / (ref + rolloff × (max(d, ref) − ref))).
TEST_F(SoundTest, SpatializationGain)
{
    // The listener is never moved and the crate is placed at x = distance, so the expected gains
    // hold only with the listener at the origin.
    Object* listener = AddObject();
    ASSERT_TRUE(game->SetAudioListenerObject(listener));
    RunHere("sound.enableSpatialization(this.crate(), true)");
    // For distance 3, reference 1 and rolloff 1 the gain is 1 / (1 + 1 × (3 − 1)) = 0.333333; for
    // 5, 2 and 0.5 it is 2 / (2 + 0.5 × 3) = 0.571429. Distances at or inside the reference are
    // raised to it, which leaves 1. The gain is text because results are compared in printed form.
    struct Case {
        f32 distance, reference, rolloff;
        const char* gain;
    } cases[] = {
        {3.0f, 1.0f, 1.0f, "0.333333"}, {0.0f, 1.0f, 1.0f, "1"}, {1.0f, 1.0f, 1.0f, "1"},
        {0.5f, 1.0f, 1.0f, "1"},        {5.0f, 2.0f, 0.5f, "0.571429"},
    };
    for (const Case& c : cases) {
        crate->GetTransform().SetTranslation(Vector3(c.distance, 0.0f, 0.0f), kGlobalSpace);
        // Reference distance and rolloff are set on the controller directly, so this loop tests
        // the gain getter without leaning on the script setters.
        Controller().SetSpatializationReferenceDistance(c.reference);
        Controller().SetSpatializationRolloffFactor(c.rolloff);
        ExpectBoth("", "sound.getSpatializationGain", "this.crate()", c.gain);
    }
    // Without spatialization, without a controller, and without any listener: 1.
    ExpectBoth("", "sound.getSpatializationGain", "this.plain()", "1");
    // The crate still stands where the last row put it, with a gain of 0.571429, so reading 1
    // shows that the switch is what counts.
    RunHere("sound.enableSpatialization(this.crate(), false)");
    ExpectBoth("", "sound.getSpatializationGain", "this.crate()", "1");
    // Switched on again first, so that the missing listener is the one remaining reason for a gain
    // of 1.
    RunHere("sound.enableSpatialization(this.crate(), true)");
    game->SetAudioListenerObject(nullptr);
    ExpectBoth("", "sound.getSpatializationGain", "this.crate()", "1");
}

// Getters on an object without a sound controller answer with an empty name, false or 0, while the
// crate gives its own values. Rows run in order on the same crate, so a setting made by one row is
// still there for the next.
TEST_F(SoundTest, SettingsNamesAndAnObjectWithoutController)
{
    const std::string crateSide = "local o = this.crate()";
    const std::string plainSide = "local o = this.plain()";
    // prelude is a reference. The joined strings in the table are temporaries, and brace
    // initialization extends their life to that of the array; a Case copied out to outlive the
    // array would refer to a dead string.
    struct Case {
        const std::string& prelude;
        const char* function;
        const char* arguments;
        const char* result;
    } cases[] = {
        {crateSide, "sound.getName", "o, 2", "'Hum'"},
        {crateSide, "sound.getName", "o, 9", "''"},
        {plainSide, "sound.getName", "o, 0", "''"},
        {plainSide, "sound.isPlaying", "o, 0", "false"},
        {plainSide, "sound.getSpatializationRolloffFactor", "o", "0"},
        {plainSide, "sound.getSpatializationReferenceDistance", "o", "0"},
        {crateSide, "sound.getSpatializationRolloffFactor", "o", "1"},
        {crateSide + " sound.setSpatializationReferenceDistance(o, 4)", "sound.getSpatializationReferenceDistance", "o",
         "4"},
        {crateSide + " sound.enableSpatialization(o, true)", "sound.isSpatializationEnabled", "o", "true"},
        {crateSide, "sound.isSpatializationEnabled", "this.getUser()", "false"},
        {crateSide + " sound.play(o, 0, 1, true, 1) sound.setPlaybackProgress(o, 0, 0.5)", "sound.getPlaybackProgress",
         "o, 0", "0.5"},
    };
    for (const Case& c : cases)
        ExpectBoth(c.prelude, c.function, c.arguments, c.result);
    // 0.25 and 2 have exact float values, so the slot can be compared with plain equality.
    RunHere("local o = this.crate() sound.play(o, 0, 1, true, 1) sound.setVolume(o, 0, 0.25) sound.setPitch(o, 0, 2)");
    EXPECT_EQ(Controller().GetSlot(0).volume, 0.25f);
    EXPECT_EQ(Controller().GetSlot(0).pitch, 2.0f);
    RunHere("sound.enableDopplerEffect(this.crate(), true)");
    EXPECT_EQ(RunHere("return native.describe(sound.isDopplerEffectEnabled(this.crate()))"), "true");
    // Playing on an object without a controller must not create one as a side effect, which the
    // null check below confirms.
    RunHere("sound.play(this.plain(), 0, 1, true, 1)");
    EXPECT_EQ(plain->GetController(ObjectControllerType::kIndexSound), nullptr);
}

// Writes three musics but lists only Dawn (index 0) and Dusk (index 1) in the scene. Extra stays
// unlisted, so a test can reach it by name alone.
class MusicTest : public DevicesAPITest {
protected:
    void SetUp() override
    {
        DevicesAPITest::SetUp();
        for (const char* name : {"Dawn", "Dusk", "Extra"})
            ASSERT_TRUE(WriteMusic(name, MediaWriter::Ogg(MediaWriter::Tone(330.0, kRate * 4, 2, kRate), 2, kRate)));
        for (u32 index = 0; index < 2; ++index) {
            auto* music = static_cast<SNDMusic*>(
                Factory().GetResource(ResourceType::Music, String(index == 0 ? "Dawn" : "Dusk"), String(), false));
            ASSERT_NE(music, nullptr);
            Manager().SetMusic(index, music);
            // Gives up the reference obtained above. The tests read GetMusic(0) and GetMusic(1)
            // later, so they count on the manager keeping its own.
            music->Release();
        }
    }
    SceneSoundManager& Manager() { return *scene->GetSoundManager(); }
};

// Run before each scripted music call to bind s, the scene handle that the argument strings name.
const std::string kScene = "local s = application.getCurrentUserScene()";

TEST_F(MusicTest, CrossFadesAndProgress)
{
    for (const bool native : {false, true}) {
        // Ends whatever the previous round left playing, so that the native round also starts from
        // progress 0.
        Manager().PlayMusic(-1, 0.0f, 0.0f);
        Manager().Update(1.0f);
        ExpectBoth(kScene, "music.getPlaybackProgress", "s", "0");
        Call(kScene, "music.play", "s, 0, 2", native);
        EXPECT_EQ(Manager().GetIncomingMusic(), Manager().GetMusic(0));
        // One second of a two-second fade: the new music is incoming but not yet current.
        Manager().Update(1.0f);
        EXPECT_NE(Manager().GetCurrentMusic(), Manager().GetIncomingMusic()); // still fading in
        // Brings the total to 2.5 seconds, past the end of the fade; a further update of zero
        // length follows before the current music is read.
        Manager().Update(1.5f);
        Manager().Update(0.0f);
        EXPECT_EQ(Manager().GetCurrentMusic(), Manager().GetMusic(0));
        // Four arguments start halfway; five ignore the fourth.
        Call(kScene, "music.play", "s, 1, 2, 0.5", native);
        EXPECT_NEAR(std::stof(Call(kScene, "music.getPlaybackProgress", "s", native)), 0.5f, 0.05f);
        Call(kScene, "music.play", "s, 0, 2, 0.5, 9", native);
        EXPECT_NEAR(std::stof(Call(kScene, "music.getPlaybackProgress", "s", native)), 0.0f, 0.05f);
        // An index the scene does not list fades out; so does stop.
        Call(kScene, "music.play", "s, 7, 1", native);
        EXPECT_EQ(Manager().GetIncomingMusic(), nullptr);
        // Makes a music incoming again, since otherwise the null after stop would already have
        // been there from the call before.
        Call(kScene, "music.play", "s, 1, 0", native);
        EXPECT_EQ(Manager().GetIncomingMusic(), Manager().GetMusic(1));
        Call(kScene, "music.stop", "s, 0", native);
        EXPECT_EQ(Manager().GetIncomingMusic(), nullptr);
    }
}

TEST_F(MusicTest, PauseVolumeAndMusicsByName)
{
    RunHere(kScene + " music.play(s, 0, 0)");
    // The music needs an update before its channel is read; -1 would mean there is none to pause.
    Manager().Update(0.1f);
    const i32 channel = Manager().GetCurrentChannel();
    ASSERT_NE(channel, -1);
    for (const bool native : {false, true}) {
        Call(kScene, "music.pause", "s, 5", native);
        EXPECT_TRUE(sound->IsChannelPaused(channel));
        // Resuming also restores the state the second round starts from.
        Call(kScene, "music.resume", "s, 5", native);
        EXPECT_FALSE(sound->IsChannelPaused(channel));
        Call(kScene, "music.setVolume", "s, 0.25, 0", native);
        Manager().Update(0.1f);
        EXPECT_EQ(Manager().GetVolume(), 0.25f);
        // Back to full volume, so that 0.25 is a real change in the second round too.
        Call(kScene, "music.setVolume", "s, 1, 0", native);
    }
    // A name that cannot be found must leave the incoming music as it was, not fade it out.
    ExpectBoth(kScene, "music.playAdditional", "s, 'Missing', 1", "false");
    EXPECT_EQ(Manager().GetIncomingMusic(), Manager().GetMusic(0));
    ExpectBoth(kScene, "music.playAdditional", "s, 'Extra', 1", "true");
    ASSERT_NE(Manager().GetIncomingMusic(), nullptr);
    EXPECT_EQ(Manager().GetIncomingMusic()->GetName(), "Extra");
    ExpectBoth(kScene, "music.playAdditional", "s, '', 1", "true");
    EXPECT_EQ(Manager().GetIncomingMusic(), nullptr);
    // A handle that is no scene, and the hidden analyser rows.
    ExpectBoth("", "music.playAdditional", "this.getUser(), 'Extra', 1", "false");
    ExpectBoth("", "music.getPlaybackProgress", "this.crate()", "0");
    EXPECT_EQ(RunHere(kScene + " music.enableSpectrumAnalyzer(s, true) return native.describe(music.getSpectrumLevel(s, 440))"),
              "0");
}

} // namespace SoundMusicPackageTests
