#include "EngineCore/HighLevel/Animation/AnimClip.h"

#include "EngineCore/Kernel/ResourceType.h"
#include "EngineCore/LowLevel/Core/Crc32.h"
#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/LogCategory.h"
#include "EngineCore/LowLevel/Core/Memory.h"

namespace Corvane::EngineCore {

namespace {

bool bakeAnimations = false;

// The least bytes a channel entry takes: its key or name count and its section's size word.
constexpr u32 kMinChannelEntrySize = 8;

// What a clip holds for a channel and for a track besides their keys and names (the tables' key
// and record).
constexpr u64 kChannelRecord = sizeof(u32) + sizeof(AnimChannel);
constexpr u64 kTrackRecord = sizeof(u32) + sizeof(AnimTrack);
// The most a byte of the channels' sections can make: a track entry takes at least 8 bytes of
// the file, and a key in memory (at most 20 bytes) at most 3 times its bytes there (a packed
// rotation: 7 bytes).
constexpr u64 kMostPerSectionByte = (kTrackRecord + 7) / 8 > 3 ? (kTrackRecord + 7) / 8 : 3;

} // namespace

Resource* AnimClip::Create()
{
    AnimClip* clip = CORVANE_NEW(AnimClip, MemoryCategory::Animations);
    if (clip == nullptr)
        Log::Error(LogCategory::None, "Not enough memory to allocate anim clip");
    return clip;
}

void AnimClip::SetBakeAnimations(bool bake)
{
    bakeAnimations = bake;
}

bool AnimClip::GetBakeAnimations()
{
    return bakeAnimations;
}

AnimClip::AnimClip() : Resource(ResourceType::AnimClip)
{
    flags |= kFlagCanBeSaved;
}

AnimClip::~AnimClip()
{
    channels.RemoveAll(true);
}

void AnimClip::Release()
{
    ReleaseReference(this);
}

u64 AnimClip::GetHeldBytes() const
{
    u64 held = 0;
    for (u32 i = 0; i < channels.GetCount(); ++i) {
        const AnimChannel& channel = channels.GetValueAt(i);
        held += kChannelRecord + channel.GetName().GetLength();
        for (u32 t = 0; t < channel.GetTracks().GetCount(); ++t)
            held += kTrackRecord + channel.GetTracks().GetValueAt(t).GetCurve().GetDataSize();
    }
    return held;
}

u32 AnimClip::GetMemorySize() const
{
    u32 size = Resource::GetMemorySize();
    for (u32 i = 0; i < channels.GetCount(); ++i)
        size += channels.GetValueAt(i).GetDataSize();
    return size;
}

const AnimChannel* AnimClip::FindChannel(u32 key) const
{
    u32 index;
    return channels.SearchIndex(key, index) ? &channels.GetValueAt(index) : nullptr;
}

bool AnimClip::AddChannel(u32 key, const String& channelName)
{
    if (!channels.AddEmpty(key))
        return false;
    channels.Find(key)->SetName(channelName);
    return true;
}

void AnimClip::ComputeKeyFrameRange()
{
    bool found = false;
    firstKeyFrame = lastKeyFrame = 0;
    for (u32 c = 0; c < channels.GetCount(); ++c) {
        const AnimChannel::TrackTable& tracks = channels.GetValueAt(c).GetTracks();
        for (u32 t = 0; t < tracks.GetCount(); ++t) {
            const AnimCurve& curve = tracks.GetValueAt(t).GetCurve();
            const u32 count = curve.GetKeyCount();
            if (count == 0)
                continue;
            const u32 first = curve.GetKeyFrame(0);
            const u32 last = curve.GetKeyFrame(count - 1);
            firstKeyFrame = !found || first < firstKeyFrame ? first : firstKeyFrame;
            lastKeyFrame = !found || last > lastKeyFrame ? last : lastKeyFrame;
            found = true;
        }
    }
}

void AnimClip::RemoveRedundantKeys()
{
    for (u32 i = 0; i < channels.GetCount(); ++i)
        channels.GetValueAt(i).RemoveRedundantKeys();
}

// Loading ------------------------------------------------------------------------------

bool AnimClip::Load()
{
    channels.RemoveAll(true);
    loadShare.Give();
    firstKeyFrame = lastKeyFrame = 0;
    File file;
    u8 version = 0;
    if (!OpenForLoad(file, version, kNewestVersion))
        return false;
    const u64 refusals = GameBudget::GetRefusalCount();
    const bool loaded = LoadChannels(file, version);
    file.Close();
    loadShare.ShrinkTo(GetHeldBytes());
    if (!loaded) {
        // A clip the game budget refused has had its one line.
        if (GameBudget::GetRefusalCount() == refusals)
            Log::WarningF(LogCategory::LoadSave, "Malformed animation clip file '%s'", name.GetBuffer());
        return false;
    }
    ComputeKeyFrameRange();
    if (version < 5)
        RemoveRedundantKeys();
    if (bakeAnimations) {
        u32 budget = AnimChannel::kDefaultBakedKeyBudget;
        for (u32 i = 0; i < channels.GetCount(); ++i)
            channels.GetValueAt(i).Bake(budget);
    }
    return true;
}

bool AnimClip::LoadChannels(File& file, u8 version)
{
    u32 count = 0;
    if (!file.ReadUInt32(count))
        return false;
    const u32 left = file.GetLength() > file.GetCursor() ? file.GetLength() - file.GetCursor() : 0;
    if (u64(count) * kMinChannelEntrySize > left)
        return false;
    // What reading may make is taken from the game budget first (trimmed to what it made after).
    if (!loadShare.Take(count * kChannelRecord + (left - u64(count) * kMinChannelEntrySize) * kMostPerSectionByte,
                        "Animation clip"))
        return false;
    // Channels are read in file order and sorted by key once: a file listing keys from the
    // highest down would otherwise move the table once per channel.
    for (u32 i = 0; i < count; ++i)
        if (!ReadChannelEntry(file, version))
            return false;
    u32 repeated = 0;
    if (!channels.SortAppended(repeated)) {
        Log::WarningF(LogCategory::LoadSave, "Animation clip '%s' lists channel %08X twice", name.GetBuffer(), repeated);
        return false;
    }
    return true;
}

// Version 1 and older name channels only (the key is the name's CRC-32), version 2 keys them
// only, and version 3 on stores both.
bool AnimClip::ReadChannelEntry(File& file, u8 version)
{
    u32 key = 0;
    String channelName;
    if (version >= 2 && !file.ReadUInt32(key))
        return false;
    if (version != 2 && !file.ReadString(channelName))
        return false;
    if (version <= 1)
        key = Crc32::Compute(channelName.GetCharacterCount(), channelName.GetBuffer(), 0);
    if (!channels.AppendUnsorted(key))
        return false; // out of memory
    AnimChannel& channel = channels.GetValueAt(channels.GetCount() - 1);
    channel.SetName(channelName);
    return channel.Load(file, version);
}

bool AnimClip::Reload()
{
    return Load() && OnReloaded();
}

// Saving -------------------------------------------------------------------------------

bool AnimClip::Save(const String& path)
{
    const bool toExplicitPath = !path.IsEmpty();
    OnSaveStart(toExplicitPath);
    File file;
    if (!OpenForSave(file, kNewestVersion, path)) {
        OnSaveEnd(toExplicitPath, false);
        return false;
    }
    bool written = file.WriteUInt32(channels.GetCount());
    for (u32 i = 0; i < channels.GetCount() && written; ++i) {
        const AnimChannel& channel = channels.GetValueAt(i);
        written = file.WriteUInt32(channels.GetKeyAt(i)) && file.WriteString(channel.GetName()) &&
                  channel.Save(file, true);
    }
    written = file.Close() && written;
    OnSaveEnd(toExplicitPath, written);
    return written;
}

} // namespace Corvane::EngineCore
