#pragma once

#include "EngineCore/LowLevel/Core/Buffer.h"
#include "EngineCore/LowLevel/Core/Maths/Scalar.h"
#include "EngineCore/LowLevel/Core/Maths/Vector3.h"
#include "EngineCore/LowLevel/Core/Types.h"

namespace Corvane::EngineCore {

class SNDMusic;

// The sound device. Until the sound subsystem lands it plays nothing: music channels are only
// booked in a small table (music, gain, pause, progress) so that callers see handles, gains and
// stops as a back end would take them, and the reverb settings are only stored.
class SNDDevice {
public:
    struct Capabilities {
        // A second music channel for cross-fades is started from 2 on.
        u32 musicCapability = 2;
    };

    static constexpr u32 kDriverTypeBuiltIn = 1;
    static constexpr u32 kMusicSlotCount = 4;
    static constexpr u32 kReverbPresetCount = 40;

    SNDDevice();
    ~SNDDevice();
    SNDDevice(const SNDDevice&) = delete;
    SNDDevice& operator=(const SNDDevice&) = delete;

    void Shutdown();

    const Capabilities& GetCapabilities() const { return capabilities; }
    u32 GetDriverType() const { return kDriverTypeBuiltIn; }

    // A channel handle (slot in the low 8 bits, a serial number above), -1 when refused.
    i32 PlayMusic(SNDMusic* music, i32 flag, f32 volume, f32 unused, f32 startProgress);
    bool StopChannel(i32 handle);
    void PauseChannel(i32 handle, bool pause);
    void SetMusicChannelVolume(i32 handle, f32 volume);
    f32 GetChannelPlaybackProgress(i32 handle) const;
    void SetReverbLevel(f32 level) { reverbLevel = level; }
    bool SetReverbPreset(u32 preset);

    // What the booked channels hold (stand-in introspection).
    bool IsChannelPlaying(i32 handle) const { return FindChannel(handle) != nullptr; }
    bool IsChannelPaused(i32 handle) const;
    f32 GetChannelVolume(i32 handle) const;
    SNDMusic* GetChannelMusic(i32 handle) const;
    f32 GetReverbLevel() const { return reverbLevel; }
    u32 GetReverbPreset() const { return reverbPreset; }

    // Stand-ins for what games drive each frame and set through options, until sound lands:
    // the listener placement and the device states are kept so that they can be read back.
    void Update(const Vector3& position, const Vector3& forward, const Vector3& up);
    const Vector3& GetListenerPosition() const { return listenerPosition; }
    const Vector3& GetListenerForward() const { return listenerForward; }
    const Vector3& GetListenerUp() const { return listenerUp; }
    void Reset() {}
    void Suspend(bool on) { suspended = on; }
    bool IsSuspended() const { return suspended; }
    void SetMasterVolume(f32 volume) { masterVolume = volume < 0.0f ? 0.0f : (volume > 1.0f ? 1.0f : volume); }
    f32 GetMasterVolume() const { return masterVolume; }
    void SetMuted(bool on) { muted = on; }
    bool IsMuted() const { return muted; }
    void EnableSpatialization(bool on) { spatialization = on; }
    bool IsSpatializationEnabled() const { return spatialization; }

    // Voice capture (stand-in): nothing is recorded into a diffusion stream.
    bool IsDiffusing() const { return false; }
    void LockCaptureBuffer() {}
    void UnlockCaptureBuffer() {}
    Buffer& GetCaptureBuffer() { return captureBuffer; }
    void ClearCaptureBuffer() { captureBuffer.SetDataSize(0); }
    u8 GetCaptureChannelCount() const { return 1; }
    u16 GetCaptureRate() const { return 8000; }

private:
    struct Channel {
        i32 handle = -1;
        SNDMusic* music = nullptr;
        f32 volume = 0.0f;
        f32 progress = 0.0f;
        bool paused = false;
    };

    Channel* FindChannel(i32 handle);
    const Channel* FindChannel(i32 handle) const;

    Capabilities capabilities;
    Channel channels[kMusicSlotCount];
    u32 serial = 0;
    f32 reverbLevel = 0.0f;
    u32 reverbPreset = 0;
    Vector3 listenerPosition;
    Vector3 listenerForward;
    Vector3 listenerUp;
    bool suspended = false;
    bool muted = false;
    bool spatialization = true;
    f32 masterVolume = 1.0f;
    Buffer captureBuffer;
};

} // namespace Corvane::EngineCore
