/*
 * Sets out the calls SNDDevice makes on a platform's audio, so that the device's policy stays
 * apart from the audio library behind it. Init comes first and its result decides whether the
 * device passes anything on. After that Update runs with the listener placement, followed by
 * CaptureGetData and CaptureClearData to drain the microphone.
 */
#pragma once

#include "EngineCore/LowLevel/Sound/SNDDevice.h"

namespace Corvane::EngineCore {

// What the sound device reaches the platform's audio through. Channel arguments are
// back-end channel indexes that the device has already checked against its handles.
class SNDDevice::AudioBackend {
public:
    virtual ~AudioBackend() = default;

    virtual const char* GetName() const = 0;
    // Fills in capabilities, which the device reads later to allow suspension and the spectrum
    // analyser.
    virtual bool Init(Capabilities& capabilities) = 0;
    virtual bool Shutdown() = 0;
    virtual void Suspend(bool suspend) = 0;
    virtual void Update(const Vector3& position, const Vector3& forward, const Vector3& up) = 0;
    // False or a size of 0 means nothing was captured. The device reads data until it calls
    // CaptureClearData, so the block must stay valid up to then.
    virtual bool CaptureGetData(u32& size, const void*& data) = 0;
    virtual void CaptureClearData() = 0;
    // Returns the channel index. A result outside 0 to 255 reaches the caller as handle -1.
    virtual i32 PlaySound(SNDSound* sound, bool loop, u32 flag, const Vector3* position, const Vector3* velocity,
                          f32 gain, f32 priority, f32 startProgress, f32 rolloffFactor, f32 referenceDistance) = 0;
    virtual i32 PlayMusic(SNDMusic* music, bool loop, f32 gain, f32 fourthValue, f32 startProgress,
                          f32 musicVolume) = 0;
    virtual bool MovieStreamOpen(MOVMovie* movie) = 0;
    virtual void MovieStreamClose(MOVMovie* movie) = 0;
    virtual bool PCMStreamOpen(SNDPCMStream* stream) = 0;
    virtual void PCMStreamClose(SNDPCMStream* stream) = 0;
    virtual f32 MovieStreamGetQueuedTime(MOVMovie* movie) = 0;
    virtual void ChannelSetPosition(u32 channel, const Vector3& position) = 0;
    virtual void ChannelSetVelocity(u32 channel, const Vector3& velocity) = 0;
    virtual void ChannelSetRolloffFactor(u32 channel, f32 factor) = 0;
    virtual void ChannelSetReferenceDistance(u32 channel, f32 distance) = 0;
    virtual bool ChannelIsPlaying(u32 channel) = 0;
    virtual bool ChannelIsPaused(u32 channel) = 0;
    virtual f32 ChannelGetPlaybackProgress(u32 channel) = 0;
    virtual void ChannelSetPlaybackProgress(u32 channel, f32 progress) = 0;
    virtual bool ChannelPauseAll(bool pause) = 0;
    virtual bool ChannelPause(u32 channel, bool pause) = 0;
    virtual bool ChannelStopAll() = 0;
    virtual bool ChannelStop(u32 channel) = 0;
    virtual void SetMasterVolume(f32 volume) = 0;
    virtual void ChannelSetVolumeAll(f32 volume) = 0;
    // gain already contains categoryVolume, so the two must not be multiplied again.
    virtual void ChannelSetVolume(u32 channel, f32 gain, f32 categoryVolume) = 0;
    virtual void ChannelSetPitch(u32 channel, f32 pitch) = 0;
    virtual void ChannelSetLooping(u32 channel, bool loop) = 0;
    virtual bool SampleLoad(u64& sample, const void* data, u32 size, bool rawPCM, u32 channelCount,
                            u32 sampleRate) = 0;
    virtual void SampleFree(u64 sample) = 0;
    virtual f32 SampleGetLength(u64 sample) = 0;
    virtual bool StreamOpen(u64& stream, const void* data, u32 size) = 0;
    virtual void StreamClose(u64 stream) = 0;
    virtual f32 StreamGetLength(u64 stream) = 0;
    virtual f32 StreamGetCursor(u64 stream) = 0;
    // Gets the address of the device's own rate, also when capture is switched off.
    virtual bool CaptureEnable(bool on, u32* captureRate) = 0;
    virtual bool SetReverbPreset(u32 preset) = 0;
    virtual void SetReverbLevel(f32 level) = 0;
};

} // namespace Corvane::EngineCore
