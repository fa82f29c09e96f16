#include "EngineCore/LowLevel/Sound/SNDDevice.h"

#include "EngineCore/Kernel/ServiceTrace.h"

namespace Corvane::EngineCore {

SNDDevice::SNDDevice() { ServiceTrace::Record("SNDDevice::SNDDevice"); }

SNDDevice::~SNDDevice() { ServiceTrace::Record("SNDDevice::~SNDDevice"); }

void SNDDevice::Shutdown()
{
    ServiceTrace::Record("SNDDevice::Shutdown");
    for (Channel& channel : channels)
        channel = Channel();
}

i32 SNDDevice::PlayMusic(SNDMusic* music, i32 /*flag*/, f32 volume, f32 /*unused*/, f32 startProgress)
{
    if (music == nullptr)
        return -1;
    for (u32 slot = 0; slot < kMusicSlotCount; ++slot) {
        Channel& channel = channels[slot];
        if (channel.handle != -1)
            continue;
        serial = (serial + 1) & 0x7FFFFF;
        channel.handle = static_cast<i32>((serial << 8) | slot);
        channel.music = music;
        channel.volume = volume;
        channel.progress = startProgress > 1e-6f ? startProgress : 0.0f;
        channel.paused = false;
        return channel.handle;
    }
    return -1;
}

SNDDevice::Channel* SNDDevice::FindChannel(i32 handle)
{
    if (handle < 0)
        return nullptr;
    const u32 slot = static_cast<u32>(handle) & 0xFF;
    if (slot >= kMusicSlotCount || channels[slot].handle != handle)
        return nullptr;
    return &channels[slot];
}

const SNDDevice::Channel* SNDDevice::FindChannel(i32 handle) const
{
    return const_cast<SNDDevice*>(this)->FindChannel(handle);
}

bool SNDDevice::StopChannel(i32 handle)
{
    Channel* channel = FindChannel(handle);
    if (channel == nullptr)
        return false;
    *channel = Channel();
    return true;
}

void SNDDevice::PauseChannel(i32 handle, bool pause)
{
    if (Channel* channel = FindChannel(handle))
        channel->paused = pause;
}

void SNDDevice::SetMusicChannelVolume(i32 handle, f32 volume)
{
    if (Channel* channel = FindChannel(handle))
        channel->volume = volume;
}

f32 SNDDevice::GetChannelPlaybackProgress(i32 handle) const
{
    const Channel* channel = FindChannel(handle);
    return channel != nullptr ? channel->progress : 0.0f;
}

bool SNDDevice::SetReverbPreset(u32 preset)
{
    if (preset >= kReverbPresetCount)
        return false;
    reverbPreset = preset;
    return true;
}

bool SNDDevice::IsChannelPaused(i32 handle) const
{
    const Channel* channel = FindChannel(handle);
    return channel != nullptr && channel->paused;
}

f32 SNDDevice::GetChannelVolume(i32 handle) const
{
    const Channel* channel = FindChannel(handle);
    return channel != nullptr ? channel->volume : 0.0f;
}

SNDMusic* SNDDevice::GetChannelMusic(i32 handle) const
{
    const Channel* channel = FindChannel(handle);
    return channel != nullptr ? channel->music : nullptr;
}

void SNDDevice::Update(const Vector3& position, const Vector3& forward, const Vector3& up)
{
    listenerPosition = position;
    listenerForward = forward;
    listenerUp = up;
}

} // namespace Corvane::EngineCore
