/*
 * Holds a scene's musics by index and moves the background music from one to the next with a
 * linear cross-fade. PlayMusic sets the incoming music and, on a device with at least two music
 * channels, starts it silent; Update then shifts the volumes and calls EndCrossFade when the time
 * is up. After that, currentMusic and incomingMusic are the same pointer with one reference each,
 * and this equality tells Update that no fade is running. Fades advance only through Update, with
 * or without a device. The table holds its own references, apart from those of the two playing
 * musics.
 */
#include "EngineCore/HighLevel/Scene/SceneSoundManager.h"
#include "EngineCore/HighLevel/AI/ScriptInterrupt.h"

#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectResourceLookup.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/Kernel/ResourceType.h"
#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/LogBudget.h"
#include "EngineCore/LowLevel/Core/LogCategory.h"
#include "EngineCore/LowLevel/Core/ResourceLimits.h"
#include "EngineCore/LowLevel/Sound/SNDDevice.h"
#include "EngineCore/LowLevel/Sound/SNDMusic.h"

#include <cmath>

namespace Corvane::EngineCore {

namespace {

// Serves as the tolerance for volumes, for times and for a music's length alike.
constexpr f32 kEpsilon = 1e-6f;
// Driver types whose channels report their own progress.
constexpr u32 kChannelProgressDrivers[] = {1, 9, 10, 11, 12, 13};
// The values the scene passes with every music it starts.
constexpr i32 kMusicFlag = 1;
constexpr f32 kMusicParameter = 1.0f;

f32 Clamp01(f32 value)
{
    return value < 0.0f ? 0.0f : value > 1.0f ? 1.0f : value;
}

} // namespace

// Channels are stopped first, while the table still holds its musics.
SceneSoundManager::~SceneSoundManager()
{
    Reset();
    ReleaseMusics();
}

// The result may be null, so callers test it before use.
SNDDevice* SceneSoundManager::GetDevice()
{
    return Kernel::GetInstance()->GetSNDDevice();
}

// Takes the member by reference and nulls it, so releasing twice is harmless; Clear relies on
// this, as both of its calls release the same two members.
void SceneSoundManager::ReleaseMusic(SNDMusic*& music)
{
    if (music != nullptr)
        music->Release();
    music = nullptr;
}

// Stops playback but keeps the table and the reverb settings. Volume restarts at 0 with a target
// of 1, so the next music rises over half a second.
void SceneSoundManager::Reset()
{
    if (SNDDevice* device = GetDevice()) {
        if (currentChannel != -1)
            device->StopChannel(currentChannel);
        if (incomingChannel != -1)
            device->StopChannel(incomingChannel);
    }
    ReleaseMusic(currentMusic);
    ReleaseMusic(incomingMusic);
    currentChannel = -1;
    incomingChannel = -1;
    crossFadeTime = 0.5f;
    crossFadeElapsed = 0.0f;
    volume = 0.0f;
    targetVolume = 1.0f;
    volumeRampTime = 0.5f;
}

// Stops no channel, which is why Clear and the destructor call Reset before it. The budget share
// is given back once the table is empty.
void SceneSoundManager::ReleaseMusics()
{
    ReleaseMusic(currentMusic);
    ReleaseMusic(incomingMusic);
    for (u32 i = 0; i < musics.GetCount(); ++i)
        musics.GetValueAt(i)->Release();
    musics.RemoveAll(true);
    musicShare.Give();
}

void SceneSoundManager::Clear()
{
    Reset();
    ReleaseMusics();
}

// The pointer is lent: no reference is added for the caller.
SNDMusic* SceneSoundManager::GetMusic(u32 index) const
{
    u32 position = 0;
    return musics.SearchIndex(index, position) ? musics.GetValueAt(position) : nullptr;
}

bool SceneSoundManager::SetMusic(u32 index, SNDMusic* music)
{
    if (music == nullptr)
        return false;
    // Replacing the music of a known index adds no entry, so it takes nothing from the budget.
    if (SNDMusic** held = musics.Find(index)) {
        if (*held == music)
            return true;
        (*held)->Release();
        *held = music;
    } else {
        // The budget is asked before the table grows. With 8-byte pointers an entry counts 4 + 8 =
        // 12 bytes.
        if (!musicShare.Take(kEntryBytes, "Scene music entry"))
            return false;
        if (!musics.Add(index, music)) {
            // Gives back this entry's bytes alone; the share still covers the entries already in
            // the table.
            musicShare.ShrinkTo(musicShare.GetBytes() - kEntryBytes);
            return false;
        }
    }
    music->AddRef();
    return true;
}

// A negative index, or one with no music, becomes null and so fades the current music out to
// silence.
void SceneSoundManager::PlayMusic(i32 index, f32 fadeTime, f32 startProgress)
{
    PlayMusic(index < 0 ? nullptr : GetMusic(static_cast<u32>(index)), fadeTime, startProgress);
}

void SceneSoundManager::PlayMusic(SNDMusic* music, f32 fadeTime, f32 startProgress)
{
    // Asking again for the music that is coming in, or already playing after its fade, neither
    // restarts it nor changes the fade time.
    if (music == incomingMusic)
        return;
    SNDDevice* device = GetDevice();
    // A fade interrupted by a new request drops its incoming music at once; the current one keeps
    // playing and fades against the new one.
    if (incomingChannel != -1 && incomingChannel != currentChannel && device != nullptr)
        device->StopChannel(incomingChannel);
    ReleaseMusic(incomingMusic);
    incomingChannel = -1;
    crossFadeTime = fadeTime;
    crossFadeElapsed = 0.0f;
    if (music == nullptr)
        return;
    incomingMusic = music;
    music->AddRef();
    // With fewer than two music channels the handle stays -1, and EndCrossFade starts the music
    // after stopping the current one.
    if (device != nullptr && device->GetCapabilities().musicChannelCount >= 2)
        incomingChannel = device->PlayMusic(music, kMusicFlag, 0.0f, kMusicParameter, startProgress);
}

void SceneSoundManager::PauseMusic(bool pause)
{
    SNDDevice* device = GetDevice();
    if (device == nullptr)
        return;
    // Between fades incomingChannel is -1, so the call reaches the current channel.
    if (incomingChannel != -1)
        device->PauseChannel(incomingChannel, pause);
    else if (currentChannel != -1)
        device->PauseChannel(currentChannel, pause);
}

// Nothing is sent to the device here; Update moves the volume. A ramp time of 0 makes it jump to
// the target on the next Update.
void SceneSoundManager::SetVolume(f32 value, f32 rampTime)
{
    targetVolume = value;
    volumeRampTime = rampTime;
}

f32 SceneSoundManager::GetPlaybackProgress() const
{
    SNDDevice* device = GetDevice();
    if (device == nullptr)
        return 0.0f;
    bool channelProgress = false;
    for (u32 type : kChannelProgressDrivers)
        channelProgress = channelProgress || device->GetDriverType() == type;
    if (channelProgress) {
        const i32 channel = incomingChannel != -1 ? incomingChannel : currentChannel;
        return channel != -1 ? Clamp01(device->GetChannelPlaybackProgress(channel)) : 0.0f;
    }
    // For the other drivers progress is cursor over length, taken from incomingMusic, which is
    // also the playing music once a fade has ended.
    if (incomingMusic == nullptr)
        return 0.0f;
    const f32 length = incomingMusic->GetLength();
    return Clamp01(std::fabs(length) < kEpsilon ? 0.0f : incomingMusic->GetStreamCursor() / length);
}

bool SceneSoundManager::SetReverbPreset(u32 preset)
{
    if (preset == reverbPreset)
        return true;
    SNDDevice* device = GetDevice();
    // The preset is remembered only when the device took it, so a refused one is tried again on
    // the next call.
    if (device == nullptr || !device->SetReverbPreset(preset))
        return false;
    reverbPreset = preset;
    return true;
}

// ---------------------------------------------------------------------------------------------
// Frame update

void SceneSoundManager::Update(f32 dt)
{
    SNDDevice* device = GetDevice();
    if (device != nullptr)
        device->SetReverbLevel(reverbLevel);
    if (std::fabs(volume - targetVolume) >= kEpsilon) {
        if (volumeRampTime > kEpsilon) {
            // Dividing by the time that remains keeps the ramp linear. From 0 to 1 in 0.5 s with
            // dt 0.1: 0.1 / 0.5 gives 0.2, then 0.8 * 0.1 / 0.4 adds another 0.2. A dt longer than
            // the remaining time may overshoot the target; the time is then 0 and the next Update
            // sets the exact value.
            volume = Clamp01(volume + (targetVolume - volume) * dt / volumeRampTime);
            volumeRampTime = std::fmax(volumeRampTime - dt, 0.0f);
        } else {
            volume = targetVolume;
        }
    }
    if (currentMusic != incomingMusic) {
        // Tested before the elapsed time grows, so a fade time of 0 ends on the first Update.
        if (crossFadeElapsed >= crossFadeTime) {
            EndCrossFade(device);
        } else if (device != nullptr) {
            // The two volumes add up to the overall volume: 0.5 s into a 2 s fade at volume 0.8, t
            // is 0.25, the current channel gets 0.6 and the incoming one 0.2.
            const f32 t = std::fabs(crossFadeTime) < kEpsilon ? 0.0f : crossFadeElapsed / crossFadeTime;
            if (currentChannel != -1)
                device->SetMusicChannelVolume(currentChannel, (1.0f - t) * volume);
            if (incomingChannel != -1)
                device->SetMusicChannelVolume(incomingChannel, t * volume);
        }
        crossFadeElapsed += dt;
    } else if (currentChannel != -1 && device != nullptr) {
        device->SetMusicChannelVolume(currentChannel, volume);
    }
}

// Also ends a fade to null: the current channel stops, and both musics are then null.
void SceneSoundManager::EndCrossFade(SNDDevice* device)
{
    if (currentChannel != -1 && device != nullptr)
        device->StopChannel(currentChannel);
    if (incomingMusic != nullptr) {
        // This is the reference currentMusic will hold; incomingMusic keeps its own.
        incomingMusic->AddRef();
        if (incomingChannel == -1 && device != nullptr)
            incomingChannel = device->PlayMusic(incomingMusic, kMusicFlag, volume, kMusicParameter, 0.0f);
    }
    ReleaseMusic(currentMusic);
    currentMusic = incomingMusic;
    currentChannel = incomingChannel;
    // The channel now belongs to currentMusic. Left here as well, it would be taken for a fade
    // still under way by PauseMusic and GetPlaybackProgress.
    incomingChannel = -1;
    crossFadeTime = 0.0f;
    crossFadeElapsed = 0.0f;
}

// ---------------------------------------------------------------------------------------------
// File section

bool SceneSoundManager::Load(File& file)
{
    u8 version = 0;
    u32 count = 0;
    // The product is formed in 64 bits because it could wrap in 32: a count of 0x40000000 times 4
    // would give 0 and pass.
    if (!file.ReadUInt8(version) || !file.ReadUInt32(count) || u64(count) * 4 > file.GetBytesLeftInSection()) {
        Log::Warning(LogCategory::LoadSave, "Music section rejected : count passes its bytes");
        return false;
    }
    Kernel* kernel = Kernel::GetInstance();
    ResourceFactory* factory = kernel->GetResourceFactory();
    // Each missing name costs a search of every pack and of the disk: past
    // ResourceLimits::kMaxMissingListedNames of them the rest are counted, not looked up.
    u32 missing = 0;
    u32 unlooked = 0;
    bool read = true;
    for (u32 i = 0; i < count; ++i) {
        // Stopping early returns false, but the musics set so far stay in the table.
        if (ScriptInterrupt::WorkDue()) {
            read = false;
            break;
        }
        String name;
        if (!file.ReadStringLimited(name, file.GetBytesLeftInSection())) {
            Log::Warning(LogCategory::LoadSave, "Music section rejected : name passes its bytes");
            return false;
        }
        // A skipped name still uses up its index, so the names after it keep their places.
        if (name.IsEmpty() || factory == nullptr)
            continue;
        if (missing >= ResourceLimits::kMaxMissingListedNames) {
            ++unlooked;
            continue;
        }
        String path = kernel->GetResourceFolder();
        path.Append(name);
        Resource* resource = factory->GetResource(ResourceType::Music, path, String(), false);
        if (resource == nullptr) {
            ++missing;
            continue;
        }
        const bool kept = SetMusic(i, static_cast<SNDMusic*>(resource));
        // SetMusic added the table's own reference, so the one obtained from the factory is given
        // back whether or not the music was kept.
        resource->Release();
        // Past the game budget the rest of the table is not read: the budget's line says why.
        if (!kept) {
            read = false;
            break;
        }
    }
    if (unlooked != 0) {
        String line;
        line.Format("Music section : %u names not looked up past %u that could not be had", unlooked,
                    ResourceLimits::kMaxMissingListedNames);
        LogBudget::GameWarning(LogCategory::LoadSave, line.GetBuffer());
    }
    return read;
}

bool SceneSoundManager::Save(File& file)
{
    bool written = file.WriteUInt8(kSectionVersion) && file.WriteUInt32(musics.GetCount());
    // The write stands before "&& written", so each name is still attempted after an earlier
    // failure.
    for (u32 i = 0; i < musics.GetCount(); ++i)
        written = file.WriteString(ObjectResourceLookup::NameOf(musics.GetValueAt(i))) && written;
    return written;
}

// True when at least one reference was new to the array. The filter limits the musics' own entries
// to modified ones, yet each music is still searched for what it refers to, whatever its flags.
bool SceneSoundManager::SearchReferencedResources(u32 type, Array<ResourceRef>& resources, bool filter)
{
    bool added = false;
    for (u32 i = 0; i < musics.GetCount(); ++i) {
        SNDMusic* music = musics.GetValueAt(i);
        if ((type == ResourceType::Music || type == 0x7FFFFFFF) &&
            (!filter || (music->GetFlags() & Resource::kFlagModified) != 0))
            added = resources.AddIfNotPresent(ResourceRef(ResourceType::Music, music->GetName())) || added;
        added = music->SearchReferencedResources(type, resources, filter) || added;
    }
    return added;
}

} // namespace Corvane::EngineCore
