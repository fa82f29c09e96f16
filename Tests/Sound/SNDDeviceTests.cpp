/*
 * Tests the rules the sound device applies before anything reaches a back end, along with its
 * audio session and its registry of plugin back ends. A scripted back end answers with fixed
 * values and records what it is given, so a result that differs from its answer must come from the
 * device. The session tests use the real back end instead, and the registry test builds its device
 * and log callbacks by hand. Handles tie the first group together: each pairs a channel with a
 * serial number, and a later play on the same channel makes the earlier handle stale.
 */
#include "SoundTestsSupport.h"

#include "EngineCore/K7ZX/Plugin.h"
#include "EngineCore/LowLevel/Sound/SNDAudioSession.h"
#include "EngineCore/LowLevel/Sound/SNDDeviceAudioBackend.h"
#include "EngineCore/LowLevel/Sound/SNDMusic.h"
#include "EngineCore/LowLevel/Sound/SNDPluginAudioBackend.h"
#include "EngineCore/LowLevel/Sound/SNDSound.h"

#include <AL/alc.h>
#include <gtest/gtest.h>

#include <memory>

using namespace SoundTestsSupport;

namespace {

// A back end that plays on the channel it is told and records what reaches it.
class ScriptedBackend : public SNDDevice::AudioBackend {
public:
    // The channel every play reports. A test changes it to steer the next play, and -1 stands for
    // a refusal.
    i32 nextChannel = 17;
    bool gotPosition = false;
    // Volumes start at -1, which no test sends, so a value still at -1 shows that no call arrived.
    f32 lastGain = -1.0f;
    f32 masterVolume = -1.0f;
    u32 stops = 0;
    u32 positionsSet = 0;

    const char* GetName() const override { return "Scripted"; }
    bool Init(SNDDevice::Capabilities& capabilities) override
    {
        capabilities.suspendSupported = 1;
        capabilities.musicChannelCount = 2;
        return true;
    }
    bool Shutdown() override { return true; }
    void Suspend(bool) override {}
    void Update(const Vector3&, const Vector3&, const Vector3&) override {}
    bool CaptureGetData(u32& size, const void*& data) override
    {
        size = 0;
        data = nullptr;
        return false;
    }
    void CaptureClearData() override {}
    i32 PlaySound(SNDSound*, bool, u32, const Vector3* position, const Vector3*, f32 gain, f32, f32, f32,
                  f32) override
    {
        // Records only whether a position came through, which is how the device's spatialization
        // switch becomes visible.
        gotPosition = position != nullptr;
        lastGain = gain;
        return nextChannel;
    }
    i32 PlayMusic(SNDMusic*, bool, f32 gain, f32, f32, f32) override
    {
        lastGain = gain;
        return nextChannel;
    }
    bool MovieStreamOpen(MOVMovie*) override { return false; }
    void MovieStreamClose(MOVMovie*) override {}
    bool PCMStreamOpen(SNDPCMStream*) override { return false; }
    void PCMStreamClose(SNDPCMStream*) override {}
    f32 MovieStreamGetQueuedTime(MOVMovie*) override { return 0.0f; }
    void ChannelSetPosition(u32, const Vector3&) override { ++positionsSet; }
    void ChannelSetVelocity(u32, const Vector3&) override {}
    void ChannelSetRolloffFactor(u32, f32) override {}
    void ChannelSetReferenceDistance(u32, f32) override {}
    // Always true, so a false from the device's own query can come only from its handle or
    // suspension checks.
    bool ChannelIsPlaying(u32) override { return true; }
    bool ChannelIsPaused(u32) override { return false; }
    f32 ChannelGetPlaybackProgress(u32) override { return 0.5f; }
    void ChannelSetPlaybackProgress(u32, f32) override {}
    bool ChannelPauseAll(bool) override { return true; }
    bool ChannelPause(u32, bool) override { return true; }
    bool ChannelStopAll() override { return true; }
    bool ChannelStop(u32) override
    {
        // Counts the stops that get through, so that a stale handle can be shown to stop nothing.
        ++stops;
        return true;
    }
    void SetMasterVolume(f32 volume) override { masterVolume = volume; }
    void ChannelSetVolumeAll(f32) override {}
    void ChannelSetVolume(u32, f32 gain, f32) override { lastGain = gain; }
    void ChannelSetPitch(u32, f32) override {}
    void ChannelSetLooping(u32, bool) override {}
    bool SampleLoad(u64&, const void*, u32, bool, u32, u32) override { return false; }
    void SampleFree(u64) override {}
    f32 SampleGetLength(u64) override { return 0.0f; }
    bool StreamOpen(u64&, const void*, u32) override { return false; }
    void StreamClose(u64) override {}
    f32 StreamGetLength(u64) override { return 0.0f; }
    f32 StreamGetCursor(u64) override { return 0.0f; }
    bool CaptureEnable(bool, u32*) override { return false; }
    bool SetReverbPreset(u32) override { return false; }
    void SetReverbLevel(f32) override {}
};

class DevicePolicyTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The back end has to be in place before Init, which starts it and fills in the
        // capabilities.
        device.SetBackend(&backend);
        ASSERT_TRUE(device.Init());
    }
    void TearDown() override { device.Shutdown(); }

    // Declared ahead of the device and so destroyed after it, which keeps the device's pointer to
    // it valid throughout.
    ScriptedBackend backend;
    SNDDevice device;
    // Default-constructed and never loaded: the scripted back end takes the pointer but never
    // looks behind it.
    SNDSound sound;
    SNDMusic music;
};

} // namespace

TEST_F(DevicePolicyTest, HandlesCarryChannelAndSerialAndGoStaleWhenTheChannelIsReissued)
{
    const SNDDevice::ChannelHandle first = device.PlaySound(&sound, false, 1, nullptr, nullptr, 1, 1, 0, 1, 1);
    // Serial 1 on channel 17: (1 << 8) | 0x11 = 0x111.
    EXPECT_EQ(first, 0x111);
    backend.nextChannel = 3;
    // Music draws on the same serial counter as sounds, so this is serial 2 on channel 3, and the
    // next sound gets 3.
    EXPECT_EQ(device.PlayMusic(&music, true, 1, 1, 0), 0x203);
    backend.nextChannel = 17;
    const SNDDevice::ChannelHandle second = device.PlaySound(&sound, false, 1, nullptr, nullptr, 1, 1, 0, 1, 1);
    EXPECT_EQ(second, 0x311);
    // The old handle names a reissued channel: every operation refuses it.
    EXPECT_FALSE(device.IsChannelPlaying(first));
    // The back end would answer 0.5 here, so the 0 shows that it was not asked.
    EXPECT_EQ(device.GetChannelPlaybackProgress(first), 0.0f);
    EXPECT_FALSE(device.StopChannel(first));
    EXPECT_FALSE(device.IsChannelPlaying(-1));
    EXPECT_TRUE(device.StopChannel(second));
    // Stopping gives the handle up, so a second stop fails. Only one of the three stop calls
    // reached the back end.
    EXPECT_FALSE(device.StopChannel(second));
    EXPECT_EQ(backend.stops, 1u);

    backend.nextChannel = -1;
    EXPECT_EQ(device.PlaySound(&sound, false, 1, nullptr, nullptr, 1, 1, 0, 1, 1), -1);
}

TEST_F(DevicePolicyTest, SuspensionRefusesChannelsAndKeepsTheirHandles)
{
    const SNDDevice::ChannelHandle handle = device.PlaySound(&sound, false, 1, nullptr, nullptr, 1, 1, 0, 1, 1);
    device.Suspend(true);
    EXPECT_TRUE(device.IsSuspended());
    // The channel still plays as far as the back end is concerned; suspension alone makes the
    // device answer no.
    EXPECT_FALSE(device.IsChannelPlaying(handle));
    EXPECT_EQ(device.PlaySound(&sound, false, 1, nullptr, nullptr, 1, 1, 0, 1, 1), -1);
    device.SetMasterVolume(0.1f);
    // Still the starting value: the device holds the volume back while suspended.
    EXPECT_EQ(backend.masterVolume, -1.0f);
    device.Suspend(false);
    // The handle issued before suspension works again, so suspending must not clear the channel
    // table or move the serial on.
    EXPECT_TRUE(device.IsChannelPlaying(handle));
}

TEST_F(DevicePolicyTest, VolumesClampMuteAndSpatialization)
{
    device.SetMuted(true);
    EXPECT_EQ(backend.masterVolume, 0.0f);
    // Clamped to 1 and remembered, but the back end keeps getting 0 until the mute is lifted, when
    // the remembered volume is sent.
    device.SetMasterVolume(3.0f);
    EXPECT_EQ(device.GetMasterVolume(), 1.0f);
    EXPECT_EQ(backend.masterVolume, 0.0f);
    device.SetMuted(false);
    EXPECT_EQ(backend.masterVolume, 1.0f);

    device.SetSoundVolume(0.5f);
    const Vector3 at(1.0f, 2.0f, 3.0f);
    const SNDDevice::ChannelHandle handle = device.PlaySound(&sound, false, 1, &at, nullptr, 0.5f, 1, 0, 1, 1);
    // The category volume multiplies the sound's own: 0.5 * 0.5 = 0.25.
    EXPECT_FLOAT_EQ(backend.lastGain, 0.25f);
    EXPECT_TRUE(backend.gotPosition);
    device.EnableSpatialization(false);
    device.PlaySound(&sound, false, 1, &at, nullptr, 1, 1, 0, 1, 1);
    EXPECT_FALSE(backend.gotPosition);
    // Neither handle is current. Serial 4 was never issued, and the second play reissued channel
    // 17 as 0x211, which left the first handle stale.
    device.SetChannelPosition(static_cast<SNDDevice::ChannelHandle>(0x411), at);
    device.SetChannelPosition(handle, at);
    EXPECT_EQ(backend.positionsSet, 0u);
}

TEST(SNDDeviceAttenuation, FollowsTheInverseClampedModel)
{
    struct Case {
        f32 distance, rolloff, reference, expected;
    };
    // Gain is reference / (reference + rolloff * (distance - reference)), with the distance raised
    // to at least the reference: 2 / (2 + 8) = 0.2 at distance 10, and 1 at distance 1. The rows
    // with a zero reference would divide zero by zero, and have to give full volume.
    for (const Case& c : {Case{1, 1, 2, 1.0f}, Case{10, 1, 2, 0.2f}, Case{10, 0, 2, 1.0f}, Case{5, 0, 0, 1.0f},
                          Case{0, 0, 0, 1.0f}})
        EXPECT_FLOAT_EQ(SNDDevice::ComputeDistanceAttenuation(c.distance, c.rolloff, c.reference), c.expected)
            << c.distance << " " << c.rolloff << " " << c.reference;
}

// The session's interruptions suspend and resume the device; resuming retries activation.
class AudioSessionTest : public SoundFixture {};

TEST_F(AudioSessionTest, InterruptionsSuspendAndResumeTheDevice)
{
    EXPECT_TRUE(Logged("SND Driver Vendor : "));
    // The line names the machine's own default capture device.
    const char* capture = alcGetString(nullptr, ALC_CAPTURE_DEFAULT_DEVICE_SPECIFIER);
    EXPECT_TRUE(Logged(std::string("SND Capture default specifier : ") +
                       (capture != nullptr && *capture != '\0' ? capture : "Unknown")));
    EXPECT_TRUE(Logged("SND EAX 5.0 Support : No"));
    SNDAudioSession::Interrupt(true);
    EXPECT_TRUE(device->IsSuspended());
    EXPECT_TRUE(Logged("Audio device suspended"));
    // Three failures make the fourth attempt the one that succeeds, so the count of 4 also shows
    // that retrying stops there.
    SNDAudioSession::FailNextActivations(3);
    SNDAudioSession::Interrupt(false);
    EXPECT_FALSE(device->IsSuspended());
    EXPECT_EQ(SNDAudioSession::GetActivationAttempts(), 4u);
    EXPECT_TRUE(SNDAudioSession::IsActive());
    EXPECT_TRUE(Logged("Audio device resumed"));
}

namespace {

class PluginBackend : public SNDPluginAudioBackend {
public:
    // Inside the initializers' parentheses both names mean the parameters, not the members.
    PluginBackend(std::string name, bool starts) : name(std::move(name)), starts(starts) {}
    const char* GetName() const override { return name.c_str(); }
    bool Init() override
    {
        ++inits;
        return starts;
    }
    void Shutdown() override { ++shutdowns; }

    std::string name;
    bool starts;
    int inits = 0;
    int shutdowns = 0;
};

class BackendPlugin : public K7ZX::Plugin {
public:
    // Not owned: the test keeps the back ends alive for longer than the device that uses them.
    std::vector<PluginBackend*> backends;
    u32 GetSDKVersion() const override { return 1; }
    void OnEngineEvent(u32, void*, void*) override {}
    u32 GetAudioBackendCount() const override { return static_cast<u32>(backends.size()); }
    // The index is not checked, so callers have to stay below GetAudioBackendCount.
    void* GetAudioBackendAt(u32 index) override { return backends[index]; }
};

} // namespace

TEST(SNDDeviceRegistry, TheFirstBackEndThatStartsIsSelectedAndANinthIsRefused)
{
    LogLines().clear();
    Log::SetWarningCallback(&CollectLog);
    Log::SetMessageCallback(&CollectLog);
    std::vector<std::unique_ptr<PluginBackend>> owned;
    BackendPlugin plugin;
    // Nine back ends, one more than the registry takes, and B0 refuses to start so that selection
    // has to move on.
    for (int i = 0; i < 9; ++i) {
        owned.push_back(std::make_unique<PluginBackend>("B" + std::to_string(i), i != 0));
        plugin.backends.push_back(owned.back().get());
    }
    // Declared after the back ends and the plugin, so it is destroyed before them.
    SNDDevice device;
    // Registration succeeds as a whole even though B8 is turned away.
    EXPECT_TRUE(device.RegisterAudioBackends(&plugin));
    ASSERT_NE(device.GetSelectedPluginBackend(), nullptr);
    EXPECT_STREQ(device.GetSelectedPluginBackend()->GetName(), "B1");
    // Trying stops at the first back end that starts, so those after B1 are never initialized.
    EXPECT_EQ(owned[2]->inits, 0);
    EXPECT_TRUE(Logged("Registered audio backend: B7"));
    EXPECT_TRUE(Logged("Failed to register audio backend: B8"));

    // The current back end is shut down before the new one is tried, so a failed switch still
    // costs B1 its run.
    EXPECT_FALSE(device.SelectAudioBackend("B0"));
    EXPECT_EQ(owned[1]->shutdowns, 1);
    EXPECT_FALSE(device.SelectAudioBackend("nothing"));
    EXPECT_TRUE(device.SelectAudioBackend("B3"));
    device.UnregisterAudioBackends();
    EXPECT_EQ(device.GetSelectedPluginBackend(), nullptr);
    EXPECT_EQ(owned[3]->shutdowns, 1);
    // The callbacks are global, so they are cleared to keep later tests from logging into this
    // collector.
    Log::SetWarningCallback(nullptr);
    Log::SetMessageCallback(nullptr);
}
