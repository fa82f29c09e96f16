/*
 * Checks how a HUD tree plays, fades, pauses and stops the sounds of its bank. Each test calls the
 * tree and then steps it with Update, which moves the slot's current volume by its fade speed
 * times the elapsed seconds. Results are read twice, from the tree's sound slots and from the
 * OpenAL source or device channel behind them, so a slot that disagrees with the device is caught.
 */
#include "../Sound/SoundTestsSupport.h"

#include "EngineCore/HighLevel/HUD/HUDTree.h"
#include "EngineCore/HighLevel/Sound/SoundBank.h"
#include "EngineCore/Kernel/ResourceType.h"
#include "EngineCore/LowLevel/Sound/SNDSound.h"

using namespace SoundTestsSupport;

namespace {

// A tree whose bank holds a one-second tone at index 0 and a hole at index 1 (slot count 3),
// played through the loopback device.
class HUDSoundTest : public ToneBankFixture {
protected:
    void SetUp() override
    {
        SoundFixture::SetUp();
        // If the bank fails to start, SetUp returns here and tree stays null, which is why
        // TearDown tests it.
        ASSERT_NO_FATAL_FAILURE(StartToneBank({0, 2}));
        tree = CORVANE_NEW(HUDTree, MemoryCategory::HUD);
        tree->SetSoundBank(bank);
    }
    void TearDown() override
    {
        // The tree refers to the fixture's bank, so it is released before the base teardown.
        if (tree != nullptr)
            tree->Release();
        ToneBankFixture::TearDown();
    }
    // The slot list is empty until a sound is played, so index must be one already played.
    const HUDTree::SoundInfo& Slot(u32 index) const { return tree->GetSoundSlots()[index]; }
    f32 Gain(u32 index) const
    {
        // A gain is never negative, so -1 left by a failed query cannot pass for a real reading.
        ALfloat gain = -1.0f;
        alGetSourcef(SourceOf(Slot(index).channel), AL_GAIN, &gain);
        return gain;
    }

    HUDTree* tree = nullptr;
};

} // namespace

TEST_F(HUDSoundTest, PlayWithAFadeRisesFromSilenceToTheVolume)
{
    // The fade lasts 2 seconds, a speed of 0.5 per second: two updates of 0.5 s reach 0.5, two
    // more reach 1.
    tree->PlaySound(0, true, 1.0f, 2.0f);
    ASSERT_TRUE(tree->IsSoundPlaying(0));
    EXPECT_EQ(Slot(0).currentVolume, 0.0f);
    EXPECT_NEAR(Gain(0), 0.0f, 1e-6f);
    for (int i = 0; i < 2; ++i)
        ASSERT_TRUE(tree->Update(0.5f));
    EXPECT_FLOAT_EQ(Slot(0).currentVolume, 0.5f);
    EXPECT_NEAR(Gain(0), 0.5f, 1e-4f);
    for (int i = 0; i < 2; ++i)
        ASSERT_TRUE(tree->Update(0.5f));
    EXPECT_EQ(Slot(0).currentVolume, 1.0f);
    EXPECT_EQ(Slot(0).fadeSpeed, 0.0f);
    EXPECT_NEAR(Gain(0), 1.0f, 1e-4f);
    Frames(2);

    // Playing again while it plays changes nothing; a fading pause cancelled by a fading resume
    // rises again from where it stood.
    tree->PlaySound(0, false, 0.2f, 0.0f);
    EXPECT_EQ(Slot(0).volume, 1.0f);
    tree->PauseSound(0, 1.0f);
    ASSERT_TRUE(tree->Update(0.5f));
    EXPECT_FLOAT_EQ(Slot(0).currentVolume, 0.5f);
    tree->ResumeSound(0, 1.0f);
    EXPECT_EQ(Slot(0).flags, 0u);
    // The rise covers what is left: from 0.5 to 1 over 1 second is a speed of 0.5.
    EXPECT_FLOAT_EQ(Slot(0).fadeSpeed, 0.5f);
    ASSERT_TRUE(tree->Update(1.0f));
    EXPECT_EQ(Slot(0).currentVolume, 1.0f);
    EXPECT_FALSE(tree->IsSoundPaused(0));

    // A fade-out to a stop empties the slot when it ends.
    tree->StopAllSounds(1.0f);
    ASSERT_TRUE(tree->Update(0.5f));
    // Halfway through the fade the sound still counts as playing.
    EXPECT_TRUE(tree->IsSoundPlaying(0));
    ASSERT_TRUE(tree->Update(0.5f));
    EXPECT_FALSE(tree->IsSoundPlaying(0));
}

TEST_F(HUDSoundTest, IndexesBeyondTheBankAndHolesDoNothing)
{
    EXPECT_FALSE(tree->IsSoundPlaying(0));
    EXPECT_TRUE(tree->GetSoundSlots().IsEmpty());
    tree->PlaySound(1, false, 1.0f, 0.0f); // a hole
    EXPECT_FALSE(tree->IsSoundPlaying(1));
    tree->PlaySound(3, false, 1.0f, 0.0f);
    tree->PlaySound(4000000000u, false, 1.0f, 0.0f);
    tree->SetSoundVolume(100000, 1.0f);
    // Out-of-range indexes must not grow the list past the bank's three slots.
    EXPECT_LE(tree->GetSoundSlots().GetCount(), 3u);
    tree->PlaySound(2, false, 0.7f, 0.0f);
    EXPECT_TRUE(tree->IsSoundPlaying(2));
    EXPECT_EQ(tree->GetSoundSlots().GetCount(), 3u);
}

TEST_F(HUDSoundTest, ReplacingTheBankStopsSoundsThatWereFadingOut)
{
    tree->PlaySound(0, true, 1.0f, 0.0f);
    tree->PlaySound(2, true, 1.0f, 0.0f);
    // The handles are kept so the device can be asked about the channels after the bank is gone.
    const SNDDevice::ChannelHandle fading = Slot(0).channel;
    const SNDDevice::ChannelHandle playing = Slot(2).channel;
    // After 0.1 s of a 5 s fade the channel is still sounding, so only replacing the bank can
    // silence it.
    tree->StopSound(0, 5.0f);
    ASSERT_TRUE(tree->Update(0.1f));
    ASSERT_TRUE(device->IsChannelPlaying(fading));
    tree->SetSoundBank(nullptr);
    EXPECT_FALSE(device->IsChannelPlaying(fading));
    EXPECT_FALSE(device->IsChannelPlaying(playing));
    EXPECT_FALSE(tree->IsSoundPlaying(0));
}
