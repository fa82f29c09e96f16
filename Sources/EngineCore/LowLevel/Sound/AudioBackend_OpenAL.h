/*
 * Gives the sound device its OpenAL output: a fixed table of sources addressed by channel number,
 * and sixteen slots for streamed sound. Callers reach a stream by a handle that is its slot index
 * plus one, so 0 means no stream. Each stream has a ring of OpenAL buffers filled from an Ogg
 * reader, a movie or a PCM producer. RefillStreams keeps the rings supplied during playback, so it
 * has to run regularly. A stream's source is stopped before its buffers are deleted.
 */
#pragma once

#include "EngineCore/LowLevel/Sound/SNDDeviceAudioBackend.h"
#include "EngineCore/LowLevel/Sound/SNDOggReader.h"

namespace Corvane::EngineCore {

// The built-in audio back end on OpenAL: 32 sources, 0-15 for streams (stream i plays on
// source i), 16-31 for samples. One instance lives in static storage.
class AudioBackend_OpenAL : public SNDDevice::AudioBackend {
public:
    static constexpr u32 kMaxSources = 32;
    static constexpr u32 kStreamCount = 16;
    // Stream slots use the channels below this one under their own index, so it may not fall below
    // kStreamCount.
    static constexpr u32 kFirstSampleChannel = 16;
    // RefillStream wraps its ring indices with the mask 0x0F and fills only while at most 15
    // buffers are queued, so this count cannot change on its own.
    static constexpr u32 kStreamBufferCount = 16;
    // In bytes. At 44100 Hz in 16-bit stereo, 176400 bytes a second, a full buffer lasts about 93
    // ms and a full ring about 1.5 s.
    static constexpr u32 kStreamBufferSize = 16384;

    // At most one of pcmStream and movie is set, and closing the stream leaves that object alive;
    // with both null the stream is music decoded by reader.
    struct Stream {
        SNDPCMStream* pcmStream = nullptr;
        MOVMovie* movie = nullptr;
        SNDOggReader reader;
        u32 buffers[kStreamBufferCount] = {};
        // Where each music buffer began in the decoded PCM, in bytes; movie and PCM streams leave
        // this and bufferSize at zero.
        u32 bufferStart[kStreamBufferCount] = {};
        u32 bufferSize[kStreamBufferCount] = {};
        // Stays 0 when the reader cannot tell the length or it exceeds 0x7FFFFFFF bytes.
        u32 totalBytes = 0;
        // Ring index of the buffer to fill and queue next; playingBuffer follows behind it as
        // OpenAL finishes buffers.
        u32 nextBuffer = 0;
        u32 playingBuffer = 0;
        // Stays -1 until PlayMusic binds a music stream; movie and PCM streams get theirs on
        // opening. RefillStreams passes over negative ones.
        i32 channel = -1;
        // The queue length seen at the last refill, not a live count.
        u32 queued = 0;
    };

    struct Source {
        u32 source = 0;
        Stream* stream = nullptr;
        u32 serial = 0;
        f32 priority = 0.0f;
        bool created = false;
    };

    static AudioBackend_OpenAL* GetInstance();

    // The device whose Suspend the session's interruptions call.
    void SetOwner(SNDDevice* device) { owner = device; }
    SNDDevice* GetOwner() const { return owner; }
    // An output device opened by the caller (an ALCdevice, e.g. a loopback one) and the context
    // attributes to create on it; null opens the default device at the next Init.
    void SetOutputDevice(void* device, const i32* contextAttributes);

    const char* GetName() const override { return "OpenAL"; }
    bool Init(SNDDevice::Capabilities& capabilities) override;
    bool Shutdown() override;
    void Suspend(bool suspend) override;
    void Update(const Vector3& position, const Vector3& forward, const Vector3& up) override;
    bool CaptureGetData(u32& size, const void*& data) override;
    void CaptureClearData() override;
    i32 PlaySound(SNDSound* sound, bool loop, u32 flag, const Vector3* position, const Vector3* velocity, f32 gain,
                  f32 priority, f32 startProgress, f32 rolloffFactor, f32 referenceDistance) override;
    i32 PlayMusic(SNDMusic* music, bool loop, f32 gain, f32 fourthValue, f32 startProgress,
                  f32 musicVolume) override;
    bool MovieStreamOpen(MOVMovie* movie) override;
    void MovieStreamClose(MOVMovie* movie) override;
    bool PCMStreamOpen(SNDPCMStream* stream) override;
    void PCMStreamClose(SNDPCMStream* stream) override;
    f32 MovieStreamGetQueuedTime(MOVMovie* movie) override;
    void ChannelSetPosition(u32 channel, const Vector3& position) override;
    void ChannelSetVelocity(u32 channel, const Vector3& velocity) override;
    void ChannelSetRolloffFactor(u32 channel, f32 factor) override;
    void ChannelSetReferenceDistance(u32 channel, f32 distance) override;
    bool ChannelIsPlaying(u32 channel) override;
    bool ChannelIsPaused(u32 channel) override;
    f32 ChannelGetPlaybackProgress(u32 channel) override;
    void ChannelSetPlaybackProgress(u32 channel, f32 progress) override;
    bool ChannelPauseAll(bool pause) override;
    bool ChannelPause(u32 channel, bool pause) override;
    bool ChannelStopAll() override;
    bool ChannelStop(u32 channel) override;
    void SetMasterVolume(f32 volume) override;
    void ChannelSetVolumeAll(f32 volume) override;
    void ChannelSetVolume(u32 channel, f32 gain, f32 categoryVolume) override;
    void ChannelSetPitch(u32 channel, f32 pitch) override;
    void ChannelSetLooping(u32 channel, bool loop) override;
    bool SampleLoad(u64& sample, const void* data, u32 size, bool rawPCM, u32 channelCount,
                    u32 sampleRate) override;
    void SampleFree(u64 sample) override;
    f32 SampleGetLength(u64 sample) override;
    // The image is not copied: it must stay in memory until StreamClose.
    bool StreamOpen(u64& stream, const void* data, u32 size) override;
    void StreamClose(u64 stream) override;
    f32 StreamGetLength(u64 stream) override;
    f32 StreamGetCursor(u64 stream) override;
    bool CaptureEnable(bool on, u32* captureRate) override;
    bool SetReverbPreset(u32 preset) override;
    void SetReverbLevel(f32 level) override;

    // Decodes a "VAGp" image into 16-bit mono samples; false when no block was decoded.
    static bool DecodeVAG(const u8* image, u32 size, u8* output, u32 capacity, u32& written, u32& sampleRate);

    u32 GetSourceCount() const { return sourceCount; }
    // The OpenAL name of a channel's source (0 when none), for those that inspect it.
    u32 GetSourceName(u32 channel) const { return channel < kMaxSources ? sources[channel].source : 0; }
    // Takes the slot index, one less than the handle; null for a free slot.
    const Stream* GetStream(u32 index) const { return index < kStreamCount ? streams[index] : nullptr; }

    // Fills one OpenAL buffer from a stream's producer.
    bool UpdateStreamBuffer(Stream* stream, u32 buffer);

private:
    AudioBackend_OpenAL() = default;

    bool OpenContext();
    void CreateSources();
    void StopSource(u32 channel);
    i32 FindSampleChannel(f32 priority);
    bool IsValidChannel(u32 channel) const { return channel < sourceCount && sources[channel].created; }
    Stream* StreamOf(u64 handle, const char* check);
    Stream* MakeStream(u32& place);
    void RefillStreams();
    void RefillStream(Stream& stream);
    bool FillMovieBuffer(MOVMovie& movie, u32 buffer);
    bool OpenProducerStream(MOVMovie* movie, SNDPCMStream* producer);
    bool FillMusicBuffer(Stream& stream, u32 buffer);
    bool LoadFileImage(u64& sample, const u8* bytes, u32 size);
    void LogSampleError(const u8* data);

    SNDDevice* owner = nullptr;
    void* requestedDevice = nullptr;
    const i32* requestedAttributes = nullptr;
    void* device = nullptr;
    void* context = nullptr;
    u8 captureAvailable = 0;
    u32 sourceCount = 0;
    u32 sampleCursor = kFirstSampleChannel;
    Source sources[kMaxSources] = {};
    // A null entry is a free slot; StreamClose frees the stream and clears its entry.
    Stream* streams[kStreamCount] = {};
    f32 reverbLevel = 0.0f;
    u32 playSerial = 1;
};

} // namespace Corvane::EngineCore
