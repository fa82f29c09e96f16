/*
 * Turns sound requests into calls on currentBackend, after checking that the device is in a state
 * to take them. PlaySound and PlayMusic get a channel index from the back end, and IssueHandle
 * packs it with a serial into a handle noted in channelTable. Later channel calls go through
 * CheckHandle, which gives the index back only while the table still holds that same handle.
 * Update passes on the listener placement and collects captured audio under streamMutex, which the
 * PCM and movie stream calls and CloseStream take too. Plug-in back ends sit in a registry of
 * their own, and selecting one does not change currentBackend.
 */
#include "EngineCore/LowLevel/Sound/SNDDevice.h"

#include "EngineCore/K7ZX/Plugin.h"
#include "EngineCore/Kernel/ServiceTrace.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/LogCategory.h"
#include "EngineCore/LowLevel/Sound/AudioBackend_OpenAL.h"
#include "EngineCore/LowLevel/Core/Memory.h"
#include "EngineCore/LowLevel/Sound/SNDConverterThread.h"
#include "EngineCore/LowLevel/Sound/SNDDeviceAudioBackend.h"
#include "EngineCore/LowLevel/Sound/SNDPluginAudioBackend.h"
#include "EngineCore/LowLevel/Sound/SNDSound.h"

#include <cstring>
#include <unistd.h>

namespace Corvane::EngineCore {

namespace {

// Both volume ends are kept: -0.2 gives 0, 1.5 gives 1 and 0.3 stays 0.3.
f32 Clamp01(f32 value)
{
    return value < 0.0f ? 0.0f : (value > 1.0f ? 1.0f : value);
}

} // namespace

// Both back-end pointers start at the OpenAL instance. SetBackend replaces only currentBackend, so
// builtInBackend still names the one the device began with.
SNDDevice::SNDDevice() : currentBackend(AudioBackend_OpenAL::GetInstance()), builtInBackend(currentBackend)
{
    ServiceTrace::Record("SNDDevice::SNDDevice");
    // The table has no initialiser of its own, so it must be filled before a handle is checked.
    // kNoHandle has all 32 bits set while an issued handle uses only the low 28, so an empty entry
    // can never match one.
    for (u32& entry : channelTable)
        entry = kNoHandle;
    AudioBackend_OpenAL::GetInstance()->SetOwner(this);
    // The converter is given this device because it opens its mix stream on it.
    converter = CORVANE_NEW(SNDConverterThread, MemoryCategory::Sounds, this);
}

// The order matters: Shutdown still needs the back end, and DestroyCaptureState unlists the
// diffusion stream through the converter, so the converter is freed only after both.
SNDDevice::~SNDDevice()
{
    ServiceTrace::Record("SNDDevice::~SNDDevice");
    if (initialized)
        Shutdown();
    DestroyCaptureState();
    Memory::Free(converter, true);
    // Ownership is given up only if it is still ours, so that a device that took the instance over
    // later keeps it.
    if (AudioBackend_OpenAL::GetInstance()->GetOwner() == this)
        AudioBackend_OpenAL::GetInstance()->SetOwner(nullptr);
}

bool SNDDevice::Init()
{
    // A second call is harmless: the back end is not started again and its capabilities stay as
    // they were.
    if (initialized)
        return true;
    if (currentBackend == nullptr)
        return false;
    // The back end fills in capabilities, which Suspend and EnableSpectrumAnalyzer consult later.
    // If it fails, the device stays uninitialised and Init can be tried again.
    initialized = currentBackend->Init(capabilities);
    return initialized;
}

bool SNDDevice::Shutdown()
{
    ServiceTrace::Record("SNDDevice::Shutdown");
    // Shutting down a device that is not running counts as success.
    if (!initialized)
        return true;
    // This has to come before initialized is cleared, because StopRecording does nothing on an
    // uninitialised device. It also saves a music recording while the back end is still up.
    if (recording)
        StopRecording();
    DestroyCaptureState();
    if (currentBackend != nullptr) {
        // Capture is switched off before the back end itself goes down.
        currentBackend->CaptureEnable(false, &captureRate);
        currentBackend->Shutdown();
    }
    initialized = false;
    suspended = false;
    // Handles from this session go stale here. playSerial is not reset, so plays after a new Init
    // carry on with fresh serials instead of repeating the old ones.
    for (u32& entry : channelTable)
        entry = kNoHandle;
    return true;
}

// State ------------------------------------------------------------------------------------

void SNDDevice::Suspend(bool suspend)
{
    // A call that would not change the state is ignored, as is one on a back end that did not
    // report suspend support in Init.
    if (!initialized || capabilities.suspendSupported == 0 || suspend == suspended || currentBackend == nullptr)
        return;
    // The flag goes up before the back end suspends and comes down only after it has resumed.
    // IsWorking is therefore false for the whole time the back end is suspended.
    if (suspend) {
        suspended = true;
        currentBackend->Suspend(true);
    } else {
        currentBackend->Suspend(false);
        suspended = false;
    }
    Log::Message(LogCategory::Sound, suspend ? "Audio device suspended" : "Audio device resumed");
}

void SNDDevice::SetMuted(bool mute)
{
    if (!IsWorking() || mute == muted)
        return;
    // Only the back end's volume drops to 0. masterVolume keeps its value, so unmuting restores
    // it.
    muted = mute;
    if (currentBackend != nullptr)
        currentBackend->SetMasterVolume(muted ? 0.0f : masterVolume);
}

void SNDDevice::SetMasterVolume(f32 volume)
{
    if (!IsWorking())
        return;
    // While muted the new level is only stored; SetMuted(false) sends it to the back end later.
    masterVolume = Clamp01(volume);
    if (!muted && currentBackend != nullptr)
        currentBackend->SetMasterVolume(masterVolume);
}

// Stores the level without touching channels that already play. It enters the gain at the next
// PlayMusic or SetMusicChannelVolume. Unlike the master volume it can be set while suspended,
// since no back-end call is made.
void SNDDevice::SetMusicVolume(f32 volume)
{
    if (initialized)
        musicVolume = Clamp01(volume);
}

// Works as SetMusicVolume does, for PlaySound and SetSoundChannelVolume.
void SNDDevice::SetSoundVolume(f32 volume)
{
    if (initialized)
        soundVolume = Clamp01(volume);
}

bool SNDDevice::SetReverbPreset(u32 preset)
{
    return IsWorking() && currentBackend != nullptr && currentBackend->SetReverbPreset(preset);
}

void SNDDevice::SetReverbLevel(f32 level)
{
    if (IsWorking() && currentBackend != nullptr)
        currentBackend->SetReverbLevel(level);
}

void SNDDevice::Reset()
{
    // The handles are dropped only when the back end reports that it stopped its channels;
    // otherwise they still name live channels and must keep working.
    if (IsWorking() && currentBackend != nullptr && currentBackend->ChannelStopAll())
        for (u32& entry : channelTable)
            entry = kNoHandle;
    // This part asks only for an initialised device, so capture is switched off even while
    // suspended.
    if (initialized && currentBackend != nullptr) {
        if (recording)
            StopRecording();
        currentBackend->CaptureEnable(false, &captureRate);
    }
    if (IsWorking() && currentBackend != nullptr) {
        currentBackend->SetReverbPreset(0);
        currentBackend->SetReverbLevel(0.0f);
    }
}

void SNDDevice::Update(const Vector3& position, const Vector3& forward, const Vector3& up)
{
    // While suspended the listener getters keep the placement of the last update that ran.
    if (!IsWorking())
        return;
    listenerPosition = position;
    listenerForward = forward;
    listenerUp = up;
    // The converter thread opens and closes its PCM stream under this same mutex, so the back end
    // never refills a stream that is being closed. CollectCapture runs inside the lock as well.
    streamMutex.Lock();
    if (currentBackend != nullptr) {
        currentBackend->Update(position, forward, up);
        CollectCapture();
    }
    streamMutex.Unlock();
}

// With reference 0 and rolloff 0 the formula is 0/0: nothing attenuates, so 1.
f32 SNDDevice::ComputeDistanceAttenuation(f32 distance, f32 rolloffFactor, f32 referenceDistance)
{
    // Distances inside the reference distance count as the reference distance, so beyond is never
    // negative and a near source is not boosted. With distance 10, rolloff 1 and reference 2,
    // beyond is 8, the denominator is 10 and the result is 0.2.
    const f32 beyond = (distance > referenceDistance ? distance : referenceDistance) - referenceDistance;
    const f32 denominator = referenceDistance + rolloffFactor * beyond;
    if (denominator <= 0.0f)
        return 1.0f;
    const f32 attenuation = referenceDistance / denominator;
    // A negative rolloff factor could push the quotient above 1, so the result is capped there.
    return attenuation < 1.0f ? attenuation : 1.0f;
}

// Handles ----------------------------------------------------------------------------------

SNDDevice::ChannelHandle SNDDevice::IssueHandle(i32 channel)
{
    // The back end's "no channel" answer ends up here and becomes -1, as does an index that would
    // not fit in the handle's low 8 bits.
    if (channel < 0 || static_cast<u32>(channel) >= kChannelTableSize)
        return -1;
    // Channel 5 with serial 3 gives 0x305. The mask keeps 20 bits of the serial and leaves the top
    // four bits clear, so a handle is never negative. The serial part repeats only after 1048576
    // plays.
    const u32 handle = static_cast<u32>(channel) | ((playSerial << 8) & 0x0FFFFF00u);
    ++playSerial;
    // Overwriting the entry is what makes the handle of the channel's previous sound stale.
    channelTable[channel] = handle;
    return static_cast<ChannelHandle>(handle);
}

i32 SNDDevice::CheckHandle(ChannelHandle handle) const
{
    // The back-end test belongs here: callers use currentBackend without a check of their own once
    // they get a channel of 0 or more.
    if (!IsWorking() || handle < 0 || currentBackend == nullptr)
        return -1;
    // The low 8 bits give 0 to 255, which always lies inside the 256-entry table. If channel 5 has
    // been reused with serial 4, the table holds 0x405, so the old handle 0x305 yields -1.
    const u32 channel = static_cast<u32>(handle) & 0xFF;
    return channelTable[channel] == static_cast<u32>(handle) ? static_cast<i32>(channel) : -1;
}

i32 SNDDevice::CheckSpatialHandle(ChannelHandle handle) const
{
    // With spatialization off, the position, velocity, rolloff and reference distance setters do
    // nothing, even for a valid handle.
    return spatialization ? CheckHandle(handle) : -1;
}

SNDDevice::ChannelHandle SNDDevice::PlaySound(SNDSound* sound, bool loop, u32 flag, const Vector3* position,
                                              const Vector3* velocity, f32 volume, f32 priority, f32 startProgress,
                                              f32 rolloffFactor, f32 referenceDistance)
{
    if (!initialized || sound == nullptr || suspended)
        return -1;
    // Blocks the caller until the sound's samples are decoded, polling about once a millisecond,
    // because the back end needs finished samples to play.
    while (sound->IsDecoding() && !sound->FinishDecoding())
        usleep(1000);
    if (currentBackend == nullptr)
        return -1;
    // Null position and velocity tell the back end that the sound has no place in space. The gain
    // is the product of both volumes: soundVolume 0.5 and volume 0.8 give 0.4.
    const i32 channel = currentBackend->PlaySound(sound, loop, flag, spatialization ? position : nullptr,
                                                  spatialization ? velocity : nullptr, soundVolume * volume, priority,
                                                  startProgress, rolloffFactor, referenceDistance);
    // If the back end found no channel, IssueHandle passes the failure on as -1.
    return IssueHandle(channel);
}

SNDDevice::ChannelHandle SNDDevice::PlayMusic(SNDMusic* music, bool loop, f32 volume, f32 fourthValue,
                                              f32 startProgress)
{
    if (!initialized || music == nullptr || suspended || currentBackend == nullptr)
        return -1;
    // The music volume goes along twice, once inside the gain and once alone, as
    // SetMusicChannelVolume does too.
    return IssueHandle(
        currentBackend->PlayMusic(music, loop, musicVolume * volume, fourthValue, startProgress, musicVolume));
}

// Channels ---------------------------------------------------------------------------------

bool SNDDevice::IsChannelPlaying(ChannelHandle handle)
{
    const i32 channel = CheckHandle(handle);
    return channel >= 0 && currentBackend->ChannelIsPlaying(channel);
}

bool SNDDevice::IsChannelPaused(ChannelHandle handle)
{
    const i32 channel = CheckHandle(handle);
    return channel >= 0 && currentBackend->ChannelIsPaused(channel);
}

f32 SNDDevice::GetChannelPlaybackProgress(ChannelHandle handle)
{
    const i32 channel = CheckHandle(handle);
    return channel >= 0 ? currentBackend->ChannelGetPlaybackProgress(channel) : 0.0f;
}

void SNDDevice::SetChannelPlaybackProgress(ChannelHandle handle, f32 progress)
{
    if (const i32 channel = CheckHandle(handle); channel >= 0)
        currentBackend->ChannelSetPlaybackProgress(channel, progress);
}

bool SNDDevice::PauseChannel(ChannelHandle handle, bool pause)
{
    const i32 channel = CheckHandle(handle);
    return channel >= 0 && currentBackend->ChannelPause(channel, pause);
}

bool SNDDevice::StopChannel(ChannelHandle handle)
{
    const i32 channel = CheckHandle(handle);
    // If the back end refuses to stop the channel, the entry stays and the handle remains usable.
    if (channel < 0 || !currentBackend->ChannelStop(channel))
        return false;
    // From here on the handle is stale, so stopping twice returns false the second time.
    channelTable[channel] = kNoHandle;
    return true;
}

void SNDDevice::SetMusicChannelVolume(ChannelHandle handle, f32 volume)
{
    // The back end gets the combined gain and the category volume by itself. The handle does not
    // record its category, so the caller has to pick the music or the sound variant to match how
    // the channel was started.
    if (const i32 channel = CheckHandle(handle); channel >= 0)
        currentBackend->ChannelSetVolume(channel, musicVolume * volume, musicVolume);
}

void SNDDevice::SetSoundChannelVolume(ChannelHandle handle, f32 volume)
{
    if (const i32 channel = CheckHandle(handle); channel >= 0)
        currentBackend->ChannelSetVolume(channel, soundVolume * volume, soundVolume);
}

void SNDDevice::SetChannelPitch(ChannelHandle handle, f32 pitch)
{
    if (const i32 channel = CheckHandle(handle); channel >= 0)
        currentBackend->ChannelSetPitch(channel, pitch);
}

void SNDDevice::SetChannelLooping(ChannelHandle handle, bool loop)
{
    if (const i32 channel = CheckHandle(handle); channel >= 0)
        currentBackend->ChannelSetLooping(channel, loop);
}

void SNDDevice::SetChannelPosition(ChannelHandle handle, const Vector3& position)
{
    if (const i32 channel = CheckSpatialHandle(handle); channel >= 0)
        currentBackend->ChannelSetPosition(channel, position);
}

void SNDDevice::SetChannelVelocity(ChannelHandle handle, const Vector3& velocity)
{
    if (const i32 channel = CheckSpatialHandle(handle); channel >= 0)
        currentBackend->ChannelSetVelocity(channel, velocity);
}

void SNDDevice::SetChannelRolloffFactor(ChannelHandle handle, f32 factor)
{
    if (const i32 channel = CheckSpatialHandle(handle); channel >= 0)
        currentBackend->ChannelSetRolloffFactor(channel, factor);
}

void SNDDevice::SetChannelReferenceDistance(ChannelHandle handle, f32 distance)
{
    if (const i32 channel = CheckSpatialHandle(handle); channel >= 0)
        currentBackend->ChannelSetReferenceDistance(channel, distance);
}

// Samples and streams ----------------------------------------------------------------------

bool SNDDevice::LoadSample(u64& sample, const char*, const void* data, u32 size, bool rawPCM, u32 channelCount,
                           u32 sampleRate)
{
    return IsWorking() && currentBackend != nullptr &&
           currentBackend->SampleLoad(sample, data, size, rawPCM, channelCount, sampleRate);
}

void SNDDevice::FreeSample(u64 sample)
{
    if (IsWorking() && currentBackend != nullptr)
        currentBackend->SampleFree(sample);
}

f32 SNDDevice::GetSampleLength(u64 sample)
{
    return IsWorking() && currentBackend != nullptr ? currentBackend->SampleGetLength(sample) : 0.0f;
}

bool SNDDevice::OpenStream(u64& stream, const char*, const void* data, u32 size)
{
    return IsWorking() && currentBackend != nullptr && currentBackend->StreamOpen(stream, data, size);
}

void SNDDevice::CloseStream(u64 stream)
{
    if (IsWorking() && currentBackend != nullptr) {
        // Keeps the close from running in the middle of the refill that Update does under the same
        // mutex.
        streamMutex.Lock();
        currentBackend->StreamClose(stream);
        streamMutex.Unlock();
    }
}

f32 SNDDevice::GetStreamLength(u64 stream)
{
    return IsWorking() && currentBackend != nullptr ? currentBackend->StreamGetLength(stream) : 0.0f;
}

f32 SNDDevice::GetStreamCursor(u64 stream)
{
    return IsWorking() && currentBackend != nullptr ? currentBackend->StreamGetCursor(stream) : 0.0f;
}

bool SNDDevice::OpenMovieStream(MOVMovie* movie)
{
    if (!IsWorking() || currentBackend == nullptr || movie == nullptr)
        return false;
    streamMutex.Lock();
    const bool opened = currentBackend->MovieStreamOpen(movie);
    streamMutex.Unlock();
    return opened;
}

void SNDDevice::CloseMovieStream(MOVMovie* movie)
{
    if (!IsWorking() || currentBackend == nullptr || movie == nullptr)
        return;
    streamMutex.Lock();
    currentBackend->MovieStreamClose(movie);
    streamMutex.Unlock();
}

bool SNDDevice::OpenPCMStream(SNDPCMStream* stream)
{
    if (!IsWorking() || currentBackend == nullptr)
        return false;
    streamMutex.Lock();
    const bool opened = currentBackend->PCMStreamOpen(stream);
    streamMutex.Unlock();
    return opened;
}

void SNDDevice::ClosePCMStream(SNDPCMStream* stream)
{
    if (!IsWorking() || currentBackend == nullptr)
        return;
    streamMutex.Lock();
    currentBackend->PCMStreamClose(stream);
    streamMutex.Unlock();
}

// Plug-in back ends ------------------------------------------------------------------------

bool SNDDevice::RegisterAudioBackends(K7ZX::Plugin* plugin)
{
    // Having no plug-in is not an error, and neither is a full table: the result is true either
    // way.
    if (plugin == nullptr)
        return true;
    for (u32 i = 0; i < plugin->GetAudioBackendCount(); ++i) {
        auto* backend = static_cast<SNDPluginAudioBackend*>(plugin->GetAudioBackendAt(i));
        if (backend == nullptr)
            continue;
        // Takes the first free place. When all eight are taken the back end is skipped with a
        // warning, and the loop goes on to the next one.
        u32 place = 0;
        while (place < kPluginBackendCount && pluginBackends[place] != nullptr)
            ++place;
        if (place == kPluginBackendCount) {
            Log::WarningF(LogCategory::None, "Failed to register audio backend: %s", backend->GetName());
            continue;
        }
        pluginBackends[place] = backend;
        // The first back end that starts becomes the selection. If its Init fails the selection
        // stays null, so the next one registered gets its turn.
        if (selectedPluginBackend == nullptr)
            SelectAudioBackend(backend->GetName());
        Log::MessageF(LogCategory::None, "Registered audio backend: %s", backend->GetName());
    }
    return true;
}

bool SNDDevice::SelectAudioBackend(const char* name)
{
    // A null or empty name means no plug-in back end: the selected one is shut down and the call
    // succeeds.
    if (name == nullptr || name[0] == '\0') {
        if (selectedPluginBackend != nullptr)
            selectedPluginBackend->Shutdown();
        selectedPluginBackend = nullptr;
        return true;
    }
    for (SNDPluginAudioBackend* candidate : pluginBackends) {
        if (candidate == nullptr || std::strcmp(candidate->GetName(), name) != 0)
            continue;
        // The running back end is stopped before the candidate starts, so two are never up
        // together. Selecting the current name therefore restarts it, and if Init fails nothing is
        // left selected. An unknown name leaves the selection alone, because this point is reached
        // only on a match.
        if (selectedPluginBackend != nullptr)
            selectedPluginBackend->Shutdown();
        selectedPluginBackend = nullptr;
        if (candidate->Init()) {
            selectedPluginBackend = candidate;
            return true;
        }
    }
    return false;
}

void SNDDevice::UnregisterAudioBackends()
{
    // The selected back end is shut down while its pointer is still held. The table entries are
    // only cleared, not freed, as the device does not own them.
    if (selectedPluginBackend != nullptr)
        selectedPluginBackend->Shutdown();
    selectedPluginBackend = nullptr;
    for (SNDPluginAudioBackend*& backend : pluginBackends)
        backend = nullptr;
}

} // namespace Corvane::EngineCore
