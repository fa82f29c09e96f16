// HUD sounds through the package: the bank by name, volumes 0 to 255, fades in milliseconds,
// on the loopback output.
#include "HUDAPITestsSupport.h"

using namespace HUDAPITestsSupport;

namespace {

class HUDSoundPackageTest : public HUDAPITest {
protected:
    const HUDTree::SoundInfo& Slot(u32 index) { return Tree().GetSoundSlots()[index]; }
    void Frames(int count) { output.Frames(sound, count); }
};

} // namespace

TEST_F(HUDSoundPackageTest, PlaysFadesAndStopsByIndex)
{
    const std::string u = "local u = application.getCurrentUser() ";
    ExpectBoth(u, "hud.setSoundBank", "u, 'Missing'", "false");
    ExpectBoth(u, "hud.setSoundBank", "application.getUser(2), 'Bank'", "false");
    ExpectBoth(u, "hud.setSoundBank", "nil, 'Bank'", "true");
    ExpectBoth(u, "hud.getSoundBankName", "u", "'Bank'");
    ExpectBoth(u, "hud.getSoundName", "u, 0", "'Tone'");
    ExpectBoth(u, "hud.getSoundName", "u, 2", "''");
    ASSERT_EQ(Tree().GetSoundBank(), bank);

    // 128 over half a second: silent at first, 128/255 after it.
    RunHere(u + "hud.playSound(u, 0, 128, true, 500)");
    ASSERT_TRUE(Tree().IsSoundPlaying(0));
    EXPECT_EQ(Slot(0).currentVolume, 0.0f);
    for (int i = 0; i < 2; ++i)
        ASSERT_TRUE(Tree().Update(0.25f));
    EXPECT_FLOAT_EQ(Slot(0).currentVolume, 128.0f * 0.003921569f);
    Frames(2);
    ExpectBoth(u, "hud.isSoundPlaying", "u, 0", "true");
    // The volume's fade time is read and ignored.
    RunHere(u + "native.call('hud.setSoundVolume', u, 0, 255, 1000)");
    EXPECT_EQ(Slot(0).currentVolume, 1.0f);
    // Volumes clamp; four arguments play at once.
    for (const auto& [volume, expected] : {std::pair<const char*, f32>{"510", 1.0f}, {"-10", 0.0f}}) {
        RunHere(u + "hud.stopSound(u, 1) hud.playSound(u, 1, " + volume + ", false)");
        EXPECT_EQ(Slot(1).currentVolume, expected) << volume;
        EXPECT_EQ(Slot(1).volume, expected) << volume;
    }
    // A fading pause pauses at the end of its fade.
    RunHere(u + "hud.pauseSound(u, 0, 200)");
    ASSERT_TRUE(Tree().Update(0.1f));
    ExpectBoth(u, "hud.isSoundPaused", "u, 0", "false");
    ASSERT_TRUE(Tree().Update(0.1f));
    ExpectBoth(u, "hud.isSoundPaused", "u, 0", "true");
    RunHere(u + "hud.resumeSound(u, 0)");
    ExpectBoth(u, "hud.isSoundPaused", "u, 0", "false");
    Frames(30);
    const std::string progress = Call(u, "hud.getSoundPlaybackProgress", "u, 0", false);
    EXPECT_GT(std::stof(progress), 0.0f);
    EXPECT_LT(std::stof(progress), 255.0f);
    // Indexes past the bank do nothing.
    RunHere(u + "hud.playSound(u, 2, 255, false) hud.playSound(u, 4294967296, 255, false)");
    EXPECT_LE(Tree().GetSoundSlots().GetCount(), 2u);
    ExpectBoth(u, "hud.getSoundPlaybackProgress", "u, 9", "0");
    // A remote user's sounds are out of reach.
    ExpectBoth(u, "hud.isSoundPlaying", "application.getUser(2), 0", "false");
    // stopAllSounds fades out; the empty bank name stops everything at once and removes the bank.
    RunHere(u + "hud.stopAllSounds(u, 100)");
    EXPECT_TRUE(Tree().IsSoundPlaying(0));
    ASSERT_TRUE(Tree().Update(0.1f));
    EXPECT_FALSE(Tree().IsSoundPlaying(0));
    RunHere(u + "hud.playSound(u, 0, 255, true)");
    ExpectBoth(u, "hud.setSoundBank", "u, ''", "true");
    EXPECT_EQ(Tree().GetSoundBank(), nullptr);
    EXPECT_FALSE(Tree().IsSoundPlaying(0));
    ExpectBoth(u, "hud.getSoundBankName", "u", "''");
}
