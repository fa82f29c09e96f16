#pragma once

#include "EngineCore/LowLevel/Core/Buffer.h"
#include "EngineCore/LowLevel/Core/Maths/Vector3.h"
#include "EngineCore/LowLevel/Core/Mutex.h"
#include "EngineCore/LowLevel/Core/String.h"
#include "EngineCore/LowLevel/Core/Types.h"

namespace Corvane::EngineCore {

namespace K7ZX {
class Plugin;
}

class FFTransform;
struct FFTSampleIter;
class MOVMovie;
class SNDConverterThread;
class SNDMusic;
class SNDStream;
class SNDPCMStream;
class SNDPluginAudioBackend;
class SNDSound;

// The engine's one sound device. It forwards every request to one audio back end and adds
// the policy around it: handles that go stale when a back-end channel is reused, the master,
// music and sound volumes, mute, suspension, the spatialization switch, the listener update
// and the registry of back ends offered by native plug-ins. Every operation refuses quietly
// (false, 0 or -1) while the device is not initialised or is suspended.
class SNDDevice {
public:
    class AudioBackend;
    class OGGDecompressor;

    // Bits 0-7 the back-end channel, bits 8-27 the play serial; -1 for none.
    using ChannelHandle = i32;

    struct Capabilities {
        u32 musicChannelCount = 0;
        u8 captureAvailable = 0;
        u8 suspendSupported = 0;
        u8 streamsFromMemory = 0;
        u8 decodesOggSamples = 0;
        u8 efxSupport = 0;
        u8 eaxSupport[4] = {0, 0, 0, 0};
        u8 asaSupport = 0;
    };

    static constexpr u32 kDriverTypeBuiltIn = 1;
    static constexpr u32 kChannelTableSize = 256;
    static constexpr u32 kNoHandle = 0xFFFFFFFFu;
    static constexpr u32 kPluginBackendCount = 8;

    SNDDevice();
    ~SNDDevice();
    SNDDevice(const SNDDevice&) = delete;
    SNDDevice& operator=(const SNDDevice&) = delete;

    bool Init();
    bool Shutdown();
    bool IsInitialized() const { return initialized; }
    bool IsSuspended() const { return suspended; }
    u32 GetDriverType() const { return driverType; }
    const Capabilities& GetCapabilities() const { return capabilities; }

    void Suspend(bool suspend);
    void SetMuted(bool mute);
    bool IsMuted() const { return muted; }
    void SetMasterVolume(f32 volume);
    f32 GetMasterVolume() const { return masterVolume; }
    void SetMusicVolume(f32 volume);
    void SetSoundVolume(f32 volume);
    f32 GetMusicVolume() const { return musicVolume; }
    f32 GetSoundVolume() const { return soundVolume; }
    void EnableSpatialization(bool on) { spatialization = on; }
    bool IsSpatializationEnabled() const { return spatialization; }
    bool SetReverbPreset(u32 preset);
    void SetReverbLevel(f32 level);
    void Reset();
    void Update(const Vector3& position, const Vector3& forward, const Vector3& up);
    static f32 ComputeDistanceAttenuation(f32 distance, f32 rolloffFactor, f32 referenceDistance);

    // The listener placement given to the last update that ran.
    const Vector3& GetListenerPosition() const { return listenerPosition; }
    const Vector3& GetListenerForward() const { return listenerForward; }
    const Vector3& GetListenerUp() const { return listenerUp; }

    ChannelHandle PlaySound(SNDSound* sound, bool loop, u32 flag, const Vector3* position, const Vector3* velocity,
                            f32 volume, f32 priority, f32 startProgress, f32 rolloffFactor, f32 referenceDistance);
    ChannelHandle PlayMusic(SNDMusic* music, bool loop, f32 volume, f32 fourthValue, f32 startProgress);

    bool IsChannelPlaying(ChannelHandle handle);
    bool IsChannelPaused(ChannelHandle handle);
    f32 GetChannelPlaybackProgress(ChannelHandle handle);
    void SetChannelPlaybackProgress(ChannelHandle handle, f32 progress);
    bool PauseChannel(ChannelHandle handle, bool pause);
    bool StopChannel(ChannelHandle handle);
    void SetMusicChannelVolume(ChannelHandle handle, f32 volume);
    void SetSoundChannelVolume(ChannelHandle handle, f32 volume);
    void SetChannelPitch(ChannelHandle handle, f32 pitch);
    void SetChannelLooping(ChannelHandle handle, bool loop);
    void SetChannelPosition(ChannelHandle handle, const Vector3& position);
    void SetChannelVelocity(ChannelHandle handle, const Vector3& velocity);
    void SetChannelRolloffFactor(ChannelHandle handle, f32 factor);
    void SetChannelReferenceDistance(ChannelHandle handle, f32 distance);

    bool LoadSample(u64& sample, const char* name, const void* data, u32 size, bool rawPCM, u32 channelCount,
                    u32 sampleRate);
    void FreeSample(u64 sample);
    f32 GetSampleLength(u64 sample);
    bool OpenStream(u64& stream, const char* name, const void* data, u32 size);
    void CloseStream(u64 stream);
    f32 GetStreamLength(u64 stream);
    f32 GetStreamCursor(u64 stream);
    bool OpenMovieStream(MOVMovie* movie);
    void CloseMovieStream(MOVMovie* movie);
    // Called from the converter thread: serialised with the per-frame refill.
    bool OpenPCMStream(SNDPCMStream* stream);
    void ClosePCMStream(SNDPCMStream* stream);

    bool RegisterAudioBackends(K7ZX::Plugin* plugin);
    bool SelectAudioBackend(const char* name);
    void UnregisterAudioBackends();
    SNDPluginAudioBackend* GetSelectedPluginBackend() const { return selectedPluginBackend; }

    // The back end every operation goes to; tests hand in one of their own.
    AudioBackend* GetBackend() const { return currentBackend; }
    void SetBackend(AudioBackend* backend) { currentBackend = backend; }

    // Voice streams: the converter thread converts and mixes them.
    bool AddStream(SNDStream* stream);
    void RemoveStream(SNDStream* stream);
    SNDConverterThread* GetConverterThread() const { return converter; }

    // Microphone: capture, its activity level and spectrum, recordings and diffusion.
    static constexpr u32 kMaxSpectrumWidth = 256;
    bool EnableCapture(bool on);
    void SetCaptureRate(u32 rate);
    u16 GetCaptureRate() const { return static_cast<u16>(captureRate); }
    u8 GetCaptureChannelCount() const { return 1; }
    f32 GetActivityLevel() const { return activityLevel; }
    bool EnableSpectrumAnalyzer(bool on);
    bool IsSpectrumAnalyzerEnabled() const { return analyzer != nullptr; }
    void SetSpectrumWidth(u32 width) { spectrumWidth = width < kMaxSpectrumWidth ? width : kMaxSpectrumWidth; }
    u32 GetSpectrumWidth() const { return spectrumWidth; }
    f32 GetSpectrumLevel(u32 band) const { return band < spectrumWidth ? spectrumLevels[band] : 0.0f; }
    void SetRecordingQuality(f32 quality);
    f32 GetRecordingQuality() const { return recordingQuality; }
    bool StartRecordingAsMusic(const String& name);
    bool StartDiffusion();
    void StopRecording();
    bool IsRecording() const { return recording; }
    bool IsDiffusing() const { return recording && diffusionStream != nullptr; }
    void LockCaptureBuffer();
    Buffer& GetCaptureBuffer();
    void ClearCaptureBuffer();
    void UnlockCaptureBuffer();
    // One captured block: its activity level and, with the analyser on, its spectrum.
    void AnalyzeCapture(const void* samples, u32 byteCount);
    void NormalizeRecording();
    bool EncodeRecording();
    const Buffer& GetEncodedRecording() const { return encodedRecording; }
    // A recording name is one path component: "/", "\", ".." and control characters are refused.
    static bool IsValidRecordingName(const String& name);

    // Ogg Vorbis, WAV and VAG images (sound resources and their decoder threads).
    // `shouldStop`, when given, is asked between packets: true ends the decode (false).
    static bool DecodeOggVorbis(const void* image, u32 size, u32 capacity, void* output, u32& decoded, bool& tooSmall,
                                bool (*shouldStop)() = nullptr);
    static bool GetOggVorbisInfo(const void* image, u32 size, u32& channels, u32& rate, f32& duration, u32& pcmBytes);
    static bool GetWAVInfo(const void* image, u32 size, u32& channels, u32& rate, f32& duration, u32& dataSize,
                           u32& dataOffset);
    // The bytes of samples a sound image decodes to, told from its header before any work: a
    // VAG image's 28 16-bit samples for each 16-byte block after the first, an AU image's samples
    // at 16 bits; any other image (a WAV image's samples are its own bytes) its size.
    // Reads at most the first 24 bytes: a pack entry's head is judged with it.
    static u64 GetDecodedSampleBytes(const void* image, u32 size);
    static constexpr u32 kVAGHeaderSize = 48;
    static constexpr u32 kVAGBlockSize = 16;

private:
    // The back-end channel of a handle that still names it, or -1.
    i32 CheckHandle(ChannelHandle handle) const;
    i32 CheckSpatialHandle(ChannelHandle handle) const;
    ChannelHandle IssueHandle(i32 channel);
    bool IsWorking() const { return initialized && !suspended; }

    Capabilities capabilities;
    u32 driverType = kDriverTypeBuiltIn;
    bool initialized = false;
    bool suspended = false;
    bool spatialization = true;
    bool muted = false;
    f32 masterVolume = 0.5f;
    f32 musicVolume = 1.0f;
    f32 soundVolume = 1.0f;
    u32 channelTable[kChannelTableSize];
    u32 playSerial = 1;
    Vector3 listenerPosition;
    Vector3 listenerForward;
    Vector3 listenerUp;
    void CollectCapture();
    void DestroyCaptureState();

    u32 captureRate = 11025;
    f32 activityLevel = 0.0f;
    u32 spectrumWidth = kMaxSpectrumWidth;
    f32 spectrumLevels[kMaxSpectrumWidth] = {};
    bool recording = false;
    String recordingName;
    SNDStream* diffusionStream = nullptr;
    Buffer recordedPCM;
    Mutex recordedPCMMutex;
    Buffer encodedRecording;
    FFTransform* analyzer = nullptr;
    FFTSampleIter* analyzerSamples = nullptr;
    f32 recordingQuality = 0.1f;
    SNDConverterThread* converter = nullptr;
    Mutex streamMutex;
    AudioBackend* currentBackend;
    AudioBackend* builtInBackend;
    SNDPluginAudioBackend* selectedPluginBackend = nullptr;
    SNDPluginAudioBackend* pluginBackends[kPluginBackendCount] = {};
};

} // namespace Corvane::EngineCore
