/*
 * Checks how a sound controller turns play, pause and stop calls on bank slots into device
 * channels, and how its settings survive saving. The fixture puts a one-second tone in a bank,
 * creates an object and hands the bank to that object's controller, which the tests then drive
 * directly. Rendering happens on demand through Frames, so playback progress depends on the frames
 * asked for and not on real time. Slot state, the playing queries and the OpenAL source are read
 * back to see the effect of each call.
 */
#include "SoundTestsSupport.h"

#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectFactory.h"
#include "EngineCore/HighLevel/Sound/SoundBank.h"
#include "EngineCore/HighLevel/Sound/SoundController.h"
#include "EngineCore/Kernel/ResourceType.h"
#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Sound/SNDSound.h"

#include <gtest/gtest.h>

using namespace SoundTestsSupport;

namespace {

class SoundControllerTest : public ToneBankFixture {
protected:
    void SetUp() override
    {
        // ToneBankFixture has no SetUp of its own, and StartToneBank needs the kernel and data
        // folder that this call prepares.
        SoundFixture::SetUp();
        // Slots 1 and 2 are left without a sound, so the highest index, 3, differs from the number
        // of sounds.
        ASSERT_NO_FATAL_FAILURE(StartToneBank({0, 3}));
        object = kernel->GetObjectFactory()->CreateObject(0, 0);
        ASSERT_NE(object, nullptr);
        ASSERT_TRUE(object->CreateSoundController());
        controller = static_cast<SoundController*>(object->GetController(ObjectControllerType::kIndexSound));
        ASSERT_NE(controller, nullptr);
        controller->SetSoundBank(bank);
    }
    void TearDown() override
    {
        // The object goes before the base class releases the bank its controller uses. It is still
        // null when SetUp stopped early, since TearDown runs even then.
        if (object != nullptr)
            object->Release();
        ToneBankFixture::TearDown();
    }

    Object* object = nullptr;
    SoundController* controller = nullptr;
};

} // namespace

TEST_F(SoundControllerTest, PlayingGrowsSlotsAndDoesNotRestartAPlayingSound)
{
    controller->PlaySound(3, false, 0.5f, 1.0f);
    // Slots are indexed from zero, so playing index 3 needs 3 + 1 = 4 of them.
    ASSERT_EQ(controller->GetSlotCount(), 4u);
    const i32 channel = controller->GetSlot(3).channel;
    ASSERT_NE(channel, -1);
    EXPECT_TRUE(controller->IsSoundPlaying(3));
    // The differing loop flag and volume show that the call is ignored: the slot must keep its
    // channel and 0.5.
    controller->PlaySound(3, true, 1.0f, 1.0f);
    EXPECT_EQ(controller->GetSlot(3).channel, channel);
    EXPECT_EQ(controller->GetSlot(3).volume, 0.5f);

    // Paused, a play resumes it with the new volume and loop flag.
    controller->PauseSound(3);
    EXPECT_TRUE(controller->IsSoundPaused(3));
    controller->PlaySound(3, true, 0.25f, 1.0f);
    EXPECT_FALSE(controller->IsSoundPaused(3));
    EXPECT_TRUE(controller->GetSlot(3).loop);
    ALfloat gain = 0.0f;
    alGetSourcef(SourceOf(channel), AL_GAIN, &gain);
    EXPECT_EQ(gain, 0.25f);

    // Beyond the bank's slots nothing happens.
    controller->PlaySound(4, false, 1.0f, 1.0f);
    EXPECT_EQ(controller->GetSlotCount(), 4u);
    controller->StopSound(3);
    EXPECT_FALSE(controller->IsSoundPlaying(3));
}

TEST_F(SoundControllerTest, DeactivationSuspendsAndActivationRestartsFromTheSavedProgress)
{
    controller->PlaySound(0, true, 1.0f, 1.0f);
    controller->PlaySound(3, false, 1.0f, 1.0f);
    // 30 frames at 1/60 s are 0.5 s, half of the one-second tone. The tolerance of 0.05 equals
    // three frames.
    Frames(30);
    controller->OnObjectDeactivated();
    EXPECT_TRUE(controller->GetSlot(0).suspended);
    EXPECT_EQ(controller->GetSlot(0).channel, -1);
    EXPECT_NEAR(controller->GetSoundPlaybackProgress(0), 0.5f, 0.05f);
    // A suspended slot has no channel, yet still counts as playing.
    EXPECT_TRUE(controller->IsSoundPlaying(0));
    // Stopped while suspended: it does not come back.
    controller->StopSound(3);
    controller->OnObjectActivated();
    EXPECT_NE(controller->GetSlot(0).channel, -1);
    EXPECT_EQ(controller->GetSlot(3).channel, -1);
    EXPECT_NEAR(controller->GetSoundPlaybackProgress(0), 0.5f, 0.05f);
}

TEST_F(SoundControllerTest, DopplerVelocityHasTheFrameRateAsItsLength)
{
    controller->EnableSpatialization(true);
    controller->EnableDopplerEffect(true);
    // Both steps must give 60, which is 1 / (1/60): movement sets the direction, and its distance
    // does not matter.
    for (f32 step : {1.0f, 10.0f}) {
        object->GetTransform().Translate(Vector3(step, 0.0f, 0.0f), kGlobalSpace);
        object->Update(true);
        controller->Update(1.0f / 60.0f);
        EXPECT_NEAR(controller->GetVelocity().x, 60.0f, 0.001f) << step;
    }
    controller->SetSpatializationReferenceDistance(0.0f);
    // Zero is raised to a small positive minimum.
    EXPECT_EQ(controller->GetReferenceDistance(), 0.000001f);
}

TEST_F(SoundControllerTest, RecordRoundTripsTheBankAndSettings)
{
    ASSERT_TRUE(ResourceWriter::WriteFile(ResourceWriter::ResourcePath(folder, "SoundBanks/", "Bank", "snb"),
                                          ResourceWriter::File(ResourceWriter::kTagQvX, 2, std::string(4, '\0'))));
    SoundBank* named = Get<SoundBank>(ResourceType::SoundBank, "Bank");
    ASSERT_NE(named, nullptr);
    controller->SetSoundBank(named);
    controller->EnableSpatialization(true);
    controller->SetSpatializationRolloffFactor(2.0f);
    File file;
    const std::string path = folder + "record.bin";
    ASSERT_TRUE(file.OpenForSave(path.c_str(), true));
    ASSERT_TRUE(controller->Save(file));
    ASSERT_TRUE(file.Close());

    SoundController copy(object);
    File in;
    ASSERT_TRUE(in.OpenForLoad(path.c_str(), true));
    ASSERT_TRUE(copy.Load(in, SoundController::kSettingsVersion));
    in.Close();
    EXPECT_EQ(copy.GetSoundBank(), named);
    EXPECT_EQ(copy.GetFlags(), SoundController::kFlagSpatialization);
    EXPECT_EQ(copy.GetRolloffFactor(), 2.0f);
    Array<ResourceRef> references;
    EXPECT_TRUE(copy.SearchReferencedResources(ResourceType::kAny, references, false));
    // The bank is the single resource the loaded controller refers to.
    EXPECT_EQ(references.GetCount(), 1u);

    // Older records carry only the bank: the settings stay.
    SoundController old(object);
    File again;
    ASSERT_TRUE(again.OpenForLoad(path.c_str(), true));
    // The same bytes are read under a lower version, so the settings present in the file must be
    // ignored and the new controller's defaults remain.
    ASSERT_TRUE(old.Load(again, SoundController::kSettingsVersion - 1));
    again.Close();
    EXPECT_EQ(old.GetFlags(), 0u);
    EXPECT_EQ(old.GetRolloffFactor(), 1.0f);
    named->Release();
}
