/*
 * Plays a bank's sounds for one object, keeping a slot per bank index with the device channel and
 * the settings last given. The per-sound calls work on that slot: with a channel they drive the
 * device, and while the slot is suspended they change only its stored values. SuspendSounds swaps
 * channels for a saved progress, and RestartSuspendedSounds turns that back into channels. Update
 * drops channels that have ended and derives the Doppler velocity from the owner's movement. The
 * device is asked of the kernel again at each use and may be absent, so it is tested before a
 * channel is touched.
 */
#include "EngineCore/HighLevel/Sound/SoundController.h"

#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Sound/SoundBank.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/ResourceBankEntries.h"
#include "EngineCore/Kernel/ResourceType.h"
#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/LogCategory.h"
#include "EngineCore/LowLevel/Core/Memory.h"
#include "EngineCore/LowLevel/Sound/SNDDevice.h"
#include "EngineCore/LowLevel/Sound/SNDSound.h"

#include <cmath>

namespace Corvane::EngineCore {

namespace {

// Serves both as the threshold for a changed value and as the smallest distance or factor the
// setters store.
constexpr f32 kEpsilon = 0.000001f;

SNDDevice* Device()
{
    return Kernel::GetInstance()->GetSNDDevice();
}

// A missing device counts as suspended, so code that gets past this test can use Device() without
// a null check of its own.
bool DeviceSuspended()
{
    SNDDevice* device = Device();
    return device == nullptr || device->IsSuspended();
}

// An absolute comparison: 0.5 and 0.5000001 count as equal, 0.5 and 0.50001 do not. A NaN never
// differs, so a setter given one keeps its old value.
bool Differs(f32 a, f32 b)
{
    return std::fabs(a - b) >= kEpsilon;
}

} // namespace

ObjectController* SoundController::Create(Object& owner)
{
    return CORVANE_NEW(SoundController, MemoryCategory::Sounds, &owner);
}

SoundController::SoundController(Object* owner) : ObjectController(owner) {}

SoundController::~SoundController()
{
    SetSoundBank(nullptr);
}

// The controller frees itself here, so neither this method nor its caller may touch a member
// afterwards.
void SoundController::Destroy()
{
    SoundController* self = this;
    Memory::Free(self, true);
}

// Settings ---------------------------------------------------------------------------------

void SoundController::SetSoundBank(SoundBank* newBank)
{
    // Without this test, setting the same bank again could release its last reference before the
    // new one is taken.
    if (newBank == bank)
        return;
    if (bank != nullptr)
        bank->Release();
    bank = newBank;
    if (bank != nullptr)
        bank->AddRef();
}

void SoundController::EnableSpatialization(bool on)
{
    // Only the flag changes. PlaySound and UpdateChannelPositions read it the next time they run.
    flags = on ? flags | kFlagSpatialization : flags & ~kFlagSpatialization;
}

void SoundController::EnableDopplerEffect(bool on)
{
    // Setting the state it already has must not wipe the motion gathered so far.
    if (((flags & kFlagDoppler) != 0) == on)
        return;
    flags = on ? flags | kFlagDoppler : flags & ~kFlagDoppler;
    lastPosition = Vector3();
    velocity = Vector3();
    // The velocity is already zero here, so switching the effect off takes the shift away from
    // sounds that are still playing.
    if (!on && !DeviceSuspended())
        ApplyToPlayingChannels(
            [](SoundController& self, i32 channel) { Device()->SetChannelVelocity(channel, self.velocity); });
}

void SoundController::SetSpatializationReferenceDistance(f32 distance)
{
    if (!Differs(distance, referenceDistance))
        return;
    // Zero and negative distances become 0.000001. The value is kept even when no channel is
    // updated below, because PlaySound hands it to spatialized sounds started later.
    referenceDistance = distance > kEpsilon ? distance : kEpsilon;
    if ((flags & kFlagSpatialization) != 0 && !DeviceSuspended())
        ApplyToPlayingChannels([](SoundController& self, i32 channel) {
            Device()->SetChannelReferenceDistance(channel, self.referenceDistance);
        });
}

void SoundController::SetSpatializationRolloffFactor(f32 factor)
{
    if (!Differs(factor, rolloffFactor))
        return;
    // Limited in the same way as the reference distance: a factor of -2 is stored as 0.000001.
    rolloffFactor = factor > kEpsilon ? factor : kEpsilon;
    if ((flags & kFlagSpatialization) != 0 && !DeviceSuspended())
        ApplyToPlayingChannels(
            [](SoundController& self, i32 channel) { Device()->SetChannelRolloffFactor(channel, self.rolloffFactor); });
}

// Takes a plain function pointer, so the lambdas given to it cannot capture and receive the
// controller as an argument. They may use Device() unchecked, since nothing is called without a
// device.
void SoundController::ApplyToPlayingChannels(void (*apply)(SoundController&, i32 channel))
{
    SNDDevice* device = Device();
    if (device == nullptr)
        return;
    for (const SoundInfo& slot : sounds)
        if (slot.channel >= 0 && device->IsChannelPlaying(slot.channel))
            apply(*this, slot.channel);
}

Vector3 SoundController::GetOwnerPosition() const
{
    return GetOwner() != nullptr ? GetOwner()->GetTransform().GetGlobalTranslation() : Vector3();
}

// Per sound --------------------------------------------------------------------------------

// Slots that cannot be added leave the array short: the caller then does nothing.
SoundController::SoundInfo* SoundController::Grow(u32 index)
{
    // The bank's slot count caps the array, so a stray index from a caller cannot make it grow
    // without end.
    if (bank == nullptr || index >= bank->GetSlotCount())
        return nullptr;
    // Slots are made on first use: with 2 slots present, index 4 adds slots 2, 3 and 4 with
    // default values.
    while (sounds.GetCount() <= index)
        if (sounds.Add(SoundInfo()) == kInvalidIndex)
            return nullptr;
    return &sounds[index];
}

// Has three outcomes: a slot without a channel starts the sound, a paused channel resumes with the
// new volume and loop setting, and a channel that is not paused is left as it is.
void SoundController::PlaySound(u32 index, bool loop, f32 volume, f32 priority)
{
    SNDSound* sound = bank != nullptr ? bank->GetSound(index) : nullptr;
    SNDDevice* device = Device();
    if (sound == nullptr || device == nullptr)
        return;
    SoundInfo* slot = Grow(index);
    // A suspended sound is waiting for RestartSuspendedSounds. Starting it here would give the
    // slot a channel while it is still marked suspended.
    if (slot == nullptr || slot->suspended)
        return;
    if (slot->channel < 0) {
        if ((flags & kFlagSpatialization) != 0) {
            const Vector3 position = GetOwnerPosition();
            slot->channel = device->PlaySound(sound, loop, 1, &position, &velocity, volume, priority, 0.0f,
                                              rolloffFactor, referenceDistance);
        } else {
            // Without spatialization the device gets no position or velocity, a rolloff of 0 and a
            // reference distance of 1.
            slot->channel = device->PlaySound(sound, loop, 1, nullptr, nullptr, volume, priority, 0.0f, 0.0f, 1.0f);
        }
        // When the device gives no channel, the slot keeps its earlier settings.
        if (slot->channel == -1)
            return;
    } else {
        if (!device->IsChannelPaused(slot->channel))
            return;
        device->PauseChannel(slot->channel, false);
        device->SetSoundChannelVolume(slot->channel, volume);
        device->SetChannelLooping(slot->channel, loop);
        if ((flags & kFlagSpatialization) != 0)
            device->SetChannelPosition(slot->channel, GetOwnerPosition());
    }
    // Remembered because RestartSuspendedSounds starts the sound again from these values.
    slot->volume = volume;
    slot->priority = priority;
    slot->loop = loop;
}

void SoundController::PauseSound(u32 index)
{
    SoundInfo* slot = Grow(index);
    if (slot == nullptr)
        return;
    // A suspended slot has no channel to pause, so only the flag can record the request.
    if (slot->suspended) {
        slot->paused = true;
    } else if (slot->channel >= 0 && !slot->paused && Device() != nullptr) {
        Device()->PauseChannel(slot->channel, true);
        slot->paused = true;
    }
}

void SoundController::ResumeSound(u32 index)
{
    SoundInfo* slot = Grow(index);
    if (slot == nullptr)
        return;
    if (slot->suspended) {
        slot->paused = false;
    } else if (slot->channel >= 0 && slot->paused && Device() != nullptr) {
        Device()->PauseChannel(slot->channel, false);
        slot->paused = false;
    }
}

void SoundController::StopSound(u32 index)
{
    SoundInfo* slot = Grow(index);
    if (slot == nullptr)
        return;
    // Clearing the flag is enough to stop a suspended sound: RestartSuspendedSounds then passes it
    // by.
    if (slot->suspended) {
        slot->suspended = false;
    } else if (slot->channel >= 0) {
        if (Device() != nullptr)
            Device()->StopChannel(slot->channel);
        // The channel is forgotten even without a device, so the slot is free for the next
        // PlaySound.
        slot->channel = -1;
    }
}

// Has an effect only on a slot that is suspended or holds a channel. For an idle slot the value is
// dropped, as PlaySound brings its own volume.
void SoundController::SetSoundVolume(u32 index, f32 volume)
{
    SoundInfo* slot = Grow(index);
    if (slot == nullptr)
        return;
    if (slot->suspended) {
        slot->volume = volume;
    } else if (slot->channel >= 0) {
        slot->volume = volume;
        if (Device() != nullptr)
            Device()->SetSoundChannelVolume(slot->channel, volume);
    }
}

void SoundController::SetSoundPitch(u32 index, f32 pitch)
{
    SoundInfo* slot = Grow(index);
    if (slot == nullptr)
        return;
    if (slot->suspended) {
        slot->pitch = pitch;
    } else if (slot->channel >= 0) {
        slot->pitch = pitch;
        if (Device() != nullptr)
            Device()->SetChannelPitch(slot->channel, pitch);
    }
}

void SoundController::SetSoundPlaybackProgress(u32 index, f32 progress)
{
    SoundInfo* slot = Grow(index);
    if (slot == nullptr)
        return;
    // Replaces the point saved by SuspendSounds, so the restarted sound begins from here.
    if (slot->suspended)
        slot->progress = progress;
    else if (slot->channel >= 0 && Device() != nullptr)
        Device()->SetChannelPlaybackProgress(slot->channel, progress);
}

bool SoundController::IsSoundPlaying(u32 index) const
{
    if (bank == nullptr || index >= sounds.GetCount())
        return false;
    const SoundInfo& slot = sounds[index];
    // To callers a suspended sound is still playing, although the device no longer has a channel
    // for it.
    if (slot.suspended)
        return true;
    return slot.channel >= 0 && Device() != nullptr && Device()->IsChannelPlaying(slot.channel);
}

bool SoundController::IsSoundPaused(u32 index) const
{
    if (bank == nullptr || index >= sounds.GetCount() || sounds[index].channel < 0 || Device() == nullptr)
        return false;
    return Device()->IsChannelPaused(sounds[index].channel);
}

f32 SoundController::GetSoundPlaybackProgress(u32 index) const
{
    if (bank == nullptr || index >= sounds.GetCount())
        return 0.0f;
    const SoundInfo& slot = sounds[index];
    // The saved point stands in for the device's answer while there is no channel.
    if (slot.suspended)
        return slot.progress;
    return slot.channel >= 0 && Device() != nullptr ? Device()->GetChannelPlaybackProgress(slot.channel) : 0.0f;
}

// Controller-wide --------------------------------------------------------------------------

bool SoundController::Update(f32 dt)
{
    SNDDevice* device = Device();
    if (bank == nullptr || GetOwner() == nullptr || device == nullptr || device->IsSuspended())
        return true;
    // An ended sound must give up its channel number, or PlaySound would take the slot for one in
    // use and not start it again.
    for (SoundInfo& slot : sounds)
        if (slot.channel >= 0 && !device->IsChannelPlaying(slot.channel))
            slot.channel = -1;
    if ((flags & (kFlagSpatialization | kFlagDoppler)) != (kFlagSpatialization | kFlagDoppler))
        return true;
    const Vector3 position = GetOwnerPosition();
    const Vector3 moved = position - lastPosition;
    const f32 squared = moved.x * moved.x + moved.y * moved.y + moved.z * moved.z;
    // Compares squares, so a move of up to about 0.001 units is ignored. lastPosition stays put,
    // which lets slow movement add up over several frames until it counts.
    if (squared <= kEpsilon)
        return true;
    // The speed is one unit per frame time whatever the distance: only the direction moves.
    const f32 distance = std::sqrt(squared);
    const Vector3 direction = distance != 0.0f ? moved * (1.0f / distance) : Vector3();
    // For a move of (3, 0, 4) and a dt of 0.02, the direction is (0.6, 0, 0.8), perSecond is 50
    // and the velocity (30, 0, 40). A dt near zero gives a zero velocity instead of a division by
    // zero.
    const f32 perSecond = std::fabs(dt) < kEpsilon ? 0.0f : 1.0f / dt;
    const Vector3 newVelocity = direction * perSecond;
    // An unchanged velocity saves the device calls. lastPosition is not moved either, so the next
    // direction is still measured from the older point.
    if (!Differs(newVelocity.x, velocity.x) && !Differs(newVelocity.y, velocity.y) &&
        !Differs(newVelocity.z, velocity.z))
        return true;
    lastPosition = position;
    velocity = newVelocity;
    ApplyToPlayingChannels(
        [](SoundController& self, i32 channel) { Device()->SetChannelVelocity(channel, self.velocity); });
    return true;
}

bool SoundController::StopAllSounds()
{
    SNDDevice* device = Device();
    for (SoundInfo& slot : sounds) {
        if (slot.channel < 0)
            continue;
        if (device != nullptr)
            device->StopChannel(slot.channel);
        // Returns the slot to its defaults, so volume, pitch and progress do not carry over to the
        // next sound at this index.
        slot = SoundInfo();
    }
    lastPosition = Vector3();
    velocity = Vector3();
    return true;
}

void SoundController::UpdateChannelPositions()
{
    // Also rules out a missing device, which is why the pointer below is used without a test.
    if ((flags & kFlagSpatialization) == 0 || DeviceSuspended())
        return;
    const Vector3 position = GetOwnerPosition();
    SNDDevice* device = Device();
    for (const SoundInfo& slot : sounds)
        if (slot.channel >= 0 && device->IsChannelPlaying(slot.channel))
            device->SetChannelPosition(slot.channel, position);
}

void SoundController::SuspendSounds()
{
    SNDDevice* device = Device();
    for (SoundInfo& slot : sounds) {
        if (slot.channel < 0)
            continue;
        if (device != nullptr) {
            // The progress has to be read before the stop, while the channel still plays this
            // sound.
            slot.progress = device->GetChannelPlaybackProgress(slot.channel);
            device->StopChannel(slot.channel);
        }
        slot.channel = -1;
        // Set even without a device, in which case the slot keeps the progress it had.
        slot.suspended = true;
    }
}

void SoundController::RestartSuspendedSounds()
{
    SNDDevice* device = Device();
    const Vector3 position = GetOwnerPosition();
    // The position in the array is also the index in the bank, so the loop needs the counter to
    // find the sound.
    for (u32 i = 0; i < sounds.GetCount(); ++i) {
        SoundInfo& slot = sounds[i];
        if (!slot.suspended)
            continue;
        SNDSound* sound = bank != nullptr ? bank->GetSound(i) : nullptr;
        slot.channel = device != nullptr ? device->PlaySound(sound, slot.loop, 1, &position, &velocity, slot.volume,
                                                             slot.priority, slot.progress, rolloffFactor,
                                                             referenceDistance)
                                         : -1;
        // Cleared whether or not a channel was obtained: a sound that could not start is not tried
        // again at the next activation.
        slot.suspended = false;
    }
}

// Record -----------------------------------------------------------------------------------

bool SoundController::Load(File& file, u8 version)
{
    // The old bank goes first, so a record that names no usable bank leaves the controller empty,
    // which IsEmptyAfterLoad then reports.
    SetSoundBank(nullptr);
    return ResourceBankEntries::ReadControllerRecord(
        file, ResourceType::SoundBank, [this](Resource* found) { SetSoundBank(static_cast<SoundBank*>(found)); },
        [this, &file, version](bool valid, const ResourceBankEntries::SectionLeft& left) {
            // The 12 bytes are the flags and two floats, 4 bytes each. Older records end before
            // them, and the current settings stay.
            if (valid && version >= kSettingsVersion)
                valid = left() >= 12 && file.ReadUInt32(flags) && file.ReadFloat(referenceDistance) &&
                        file.ReadFloat(rolloffFactor);
            return valid;
        },
        "Sound controller record is missing or truncated", "Malformed sound controller record");
}

bool SoundController::Save(File& file)
{
    // Has to match the order in which Load reads. A controller without a bank writes an empty
    // name.
    const bool written = file.BeginWriteSection() &&
                         file.WriteString(bank != nullptr ? bank->GetName() : String()) && file.WriteUInt32(flags) &&
                         file.WriteFloat(referenceDistance) && file.WriteFloat(rolloffFactor);
    // EndWriteSection stands first so that the section is closed even after a failed write.
    return file.EndWriteSection() && written;
}

bool SoundController::CopyFrom(const ObjectController& source)
{
    // The cast is unchecked: the caller must pass another SoundController.
    const SoundController& other = static_cast<const SoundController&>(source);
    // The bank is shared and gains a reference. Slots and channels are not copied, so nothing
    // starts to play here.
    SetSoundBank(other.bank);
    EnableDopplerEffect((other.flags & kFlagDoppler) != 0);
    // Set before the two values below, whose setters update playing channels only when this flag
    // is on.
    EnableSpatialization((other.flags & kFlagSpatialization) != 0);
    SetSpatializationReferenceDistance(other.referenceDistance);
    SetSpatializationRolloffFactor(other.rolloffFactor);
    return true;
}

bool SoundController::SearchReferencedResources(u32 type, Array<ResourceRef>& resources, bool filter)
{
    if (bank == nullptr)
        return false;
    bool added = false;
    if ((type == ResourceType::SoundBank || type == ResourceType::kAny) &&
        (!filter || (bank->GetFlags() & Resource::kFlagModified) != 0))
        added = resources.AddIfNotPresent(ResourceRef(ResourceType::SoundBank, bank->GetName()));
    // The bank is searched first in the expression, so its sounds are listed even when the bank
    // itself was already added.
    return bank->SearchReferencedResources(type, resources, filter) || added;
}

} // namespace Corvane::EngineCore
