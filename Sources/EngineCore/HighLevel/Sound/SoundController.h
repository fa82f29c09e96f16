/*
 * Declares the controller that ties a sound bank to an object, together with the per-index slot it
 * keeps. The object's activation, transform and reset events are forwarded to the sound methods of
 * the same controller, so a deactivated object's sounds are suspended and come back when it is
 * activated.
 */
#pragma once

#include "EngineCore/HighLevel/Object/ObjectController.h"
#include "EngineCore/LowLevel/Core/Array.h"
#include "EngineCore/LowLevel/Core/Maths/Vector3.h"

namespace Corvane::EngineCore {

class SoundBank;

// Gives an object a sound bank and plays the bank's sounds by index through the sound
// device, optionally placed at the object and with a Doppler velocity from its motion.
class SoundController : public ObjectController {
public:
    // Save writes these bits to the file as they are, so their values must not change.
    static constexpr u32 kFlagSpatialization = 0x02;
    static constexpr u32 kFlagDoppler = 0x04;
    // Object records from this version on carry the flags and distances.
    static constexpr u8 kSettingsVersion = 42;

    // The state of one bank index. A slot is idle, holds a channel, or is suspended with its
    // channel set to -1.
    struct SoundInfo {
        i32 channel = -1;
        f32 volume = 1.0f;
        f32 pitch = 1.0f;
        f32 priority = 1.0f;
        // Filled by SuspendSounds and used as the starting point on restart. While a channel
        // exists, the device is asked instead.
        f32 progress = 0.0f;
        bool loop = false;
        bool paused = false;
        bool suspended = false;
    };

    static ObjectController* Create(Object& owner);
    explicit SoundController(Object* owner);
    ~SoundController() override;
    void Destroy() override;

    bool Load(File& file, u8 version) override;
    bool Save(File& file) override;
    bool IsEmptyAfterLoad() const override { return bank == nullptr; }
    bool CopyFrom(const ObjectController& source) override;
    bool SearchReferencedResources(u32 type, Array<ResourceRef>& resources, bool filter) override;
    // The camera plays no part, and the result of the other Update is dropped.
    void Update(const Object* /*camera*/, f32 dt) override { Update(dt); }
    void Reset() override { StopAllSounds(); }
    void OnObjectActivated() override { RestartSuspendedSounds(); }
    void OnObjectDeactivated() override { SuspendSounds(); }
    void OnObjectTransformChanged() override { UpdateChannelPositions(); }

    void SetSoundBank(SoundBank* newBank);
    SoundBank* GetSoundBank() const { return bank; }
    void EnableSpatialization(bool on);
    void EnableDopplerEffect(bool on);
    void SetSpatializationReferenceDistance(f32 distance);
    void SetSpatializationRolloffFactor(f32 factor);
    u32 GetFlags() const { return flags; }
    f32 GetReferenceDistance() const { return referenceDistance; }
    f32 GetRolloffFactor() const { return rolloffFactor; }
    const Vector3& GetVelocity() const { return velocity; }

    void PlaySound(u32 index, bool loop, f32 volume, f32 priority);
    void PauseSound(u32 index);
    void ResumeSound(u32 index);
    void StopSound(u32 index);
    void SetSoundVolume(u32 index, f32 volume);
    void SetSoundPitch(u32 index, f32 pitch);
    void SetSoundPlaybackProgress(u32 index, f32 progress);
    bool IsSoundPlaying(u32 index) const;
    bool IsSoundPaused(u32 index) const;
    f32 GetSoundPlaybackProgress(u32 index) const;

    bool Update(f32 dt);
    bool StopAllSounds();
    void UpdateChannelPositions();
    void SuspendSounds();
    void RestartSuspendedSounds();

    // Counts the slots made so far, which can be fewer than the bank's own slot count.
    u32 GetSlotCount() const { return sounds.GetCount(); }
    // The index must be below GetSlotCount().
    const SoundInfo& GetSlot(u32 index) const { return sounds[index]; }

private:
    // The slot of an index below the bank's slot count, growing the array to reach it.
    SoundInfo* Grow(u32 index);
    Vector3 GetOwnerPosition() const;
    void ApplyToPlayingChannels(void (*apply)(SoundController&, i32 channel));

    // Holds one reference, taken and released in SetSoundBank, so assign it only there.
    SoundBank* bank = nullptr;
    u32 flags = 0;
    // Indexed like the bank: slot 3 belongs to the bank's sound 3.
    Array<SoundInfo> sounds;
    f32 referenceDistance = 1.0f;
    f32 rolloffFactor = 1.0f;
    // The point from which Update measures the next movement, not necessarily the position of the
    // last frame.
    Vector3 lastPosition;
    Vector3 velocity;
};

} // namespace Corvane::EngineCore
