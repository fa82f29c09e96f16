/*
 * Holds one animation channel as curves keyed by track type, and can bake the translation,
 * rotation and scale curves into copies sampled at whole frames. Load fills the source tracks
 * through AddTrack, Save writes only those, and Bake rebuilds the baked ones from them. Direct
 * pointers to the three main tracks of both tables are cached, so a change to either table has to
 * be followed by RefreshTrackReferences before they are used.
 */
#include "EngineCore/HighLevel/Animation/AnimChannel.h"

#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/LogCategory.h"
#include "EngineCore/LowLevel/Core/Maths/Quaternion.h"
#include "EngineCore/LowLevel/Core/Maths/Vector3.h"

namespace Corvane::EngineCore {

namespace {

// A track entry is at least its type and its curve section's size word.
constexpr u32 kMinTrackEntrySize = 8;

bool SkipSection(File& file)
{
    const bool opened = file.BeginReadSection();
    file.EndReadSection();
    return opened;
}

} // namespace

AnimChannel::AnimChannel(const AnimChannel& other)
    : trackMask(other.trackMask), bakedMask(other.bakedMask), tracks(other.tracks), bakedTracks(other.bakedTracks),
      name(other.name)
{
    // The cached pointers have to be looked up again in this channel's own tables; the other
    // channel's pointers lead into its tables.
    RefreshTrackReferences();
}

AnimChannel& AnimChannel::operator=(const AnimChannel& other)
{
    if (this != &other) {
        trackMask = other.trackMask;
        bakedMask = other.bakedMask;
        tracks = other.tracks;
        bakedTracks = other.bakedTracks;
        name = other.name;
        RefreshTrackReferences();
    }
    return *this;
}

AnimChannel::~AnimChannel()
{
    tracks.RemoveAll(true);
    bakedTracks.RemoveAll(true);
    name.Empty();
}

void AnimChannel::RefreshTrackReferences()
{
    translationTrack = tracks.Find(AnimTrackType::kTrackTypeTranslation);
    rotationTrack = tracks.Find(AnimTrackType::kTrackTypeRotation);
    scaleTrack = tracks.Find(AnimTrackType::kTrackTypeScale);
    bakedTranslationTrack = bakedTracks.Find(AnimTrackType::kTrackTypeTranslation);
    bakedRotationTrack = bakedTracks.Find(AnimTrackType::kTrackTypeRotation);
    bakedScaleTrack = bakedTracks.Find(AnimTrackType::kTrackTypeScale);
}

bool AnimChannel::AddTrack(u32 type)
{
    if (type > kMaxTrackType || !tracks.AddEmpty(type))
        return false;
    // The type is the bit number, so type 2 sets the value 4. The range check has to come before
    // this shift, as the mask has only 16 bits.
    trackMask = static_cast<u16>(trackMask | (1u << type));
    RefreshTrackReferences();
    return true;
}

// Counts the source curves only; baked copies are not part of the size.
u32 AnimChannel::GetDataSize() const
{
    u32 size = 0;
    for (u32 i = 0; i < tracks.GetCount(); ++i)
        size += tracks.GetValueAt(i).GetCurve().GetDataSize();
    return size;
}

void AnimChannel::RemoveRedundantKeys()
{
    for (u32 i = 0; i < tracks.GetCount(); ++i)
        tracks.GetValueAt(i).GetCurve().RemoveRedundantKeys();
}

// Reading and writing ------------------------------------------------------------------

// A track type listed twice keeps its first curve; the repeat's section is skipped.
bool AnimChannel::Load(File& file, u8 version)
{
    if (!file.BeginReadSection()) {
        file.EndReadSection();
        Log::Warning(LogCategory::LoadSave, "Animation channel record is missing or truncated");
        return false;
    }
    const u32 sectionEnd = file.GetCursor() + file.GetCurrentSectionSize();
    u32 trackCount = 0;
    // The count is checked against the bytes left before any track is made. A 20-byte section
    // leaves 16 after the count, room for two entries of 8, so a count of 3 is refused. The
    // product is 64-bit because a count of 0x20000000 would wrap to 0 in 32 bits and pass.
    bool valid = file.GetCurrentSectionSize() >= 4 && file.ReadUInt32(trackCount) &&
                 u64(trackCount) * kMinTrackEntrySize <= u64(sectionEnd - file.GetCursor());
    for (u32 i = 0; i < trackCount && valid; ++i) {
        u32 type = 0;
        valid = file.ReadUInt32(type);
        // A type that AddTrack refuses does not fail the load: its section is passed over and the
        // next entry is read.
        if (valid && AddTrack(type))
            valid = tracks.Find(type)->Load(file, version);
        else if (valid)
            valid = SkipSection(file);
    }
    file.EndReadSection();
    if (!valid)
        Log::Warning(LogCategory::LoadSave, "Malformed animation channel record");
    return valid;
}

bool AnimChannel::Save(File& file, bool pack) const
{
    bool written = file.BeginWriteSection() && file.WriteUInt32(tracks.GetCount());
    for (u32 i = 0; i < tracks.GetCount() && written; ++i)
        written = file.WriteUInt32(tracks.GetKeyAt(i)) && tracks.GetValueAt(i).Save(file, pack);
    // EndWriteSection is called first so that the section is closed even when a write inside it
    // failed.
    return file.EndWriteSection() && written;
}

// Baking -------------------------------------------------------------------------------

void AnimChannel::Bake()
{
    // The allowance is local: each channel baked this way starts with the full default, and what
    // remains is dropped.
    u32 budget = kDefaultBakedKeyBudget;
    Bake(budget);
}

void AnimChannel::Bake(u32& bakedKeyBudget)
{
    bakedMask = 0;
    bakedTracks.RemoveAll(true);
    // Needed even if nothing gets baked below, since the cached baked pointers would otherwise
    // still lead to the removed tracks.
    RefreshTrackReferences();
    for (u32 i = 0; i < tracks.GetCount(); ++i) {
        const u32 type = tracks.GetKeyAt(i);
        const AnimCurve& curve = tracks.GetValueAt(i).GetCurve();
        if (curve.GetDataSize() == 0 || curve.IsConstant() || curve.IsBaked() || curve.GetKeyCount() <= 2)
            continue;
        if (type < AnimTrackType::kTrackTypeTranslation || type > AnimTrackType::kTrackTypeScale)
            continue;
        // Both end keys count: keys from frame 10 to 40 make 31 frames. In 64 bits the full range
        // from 0 to 0xFFFFFFFF gives 2^32 instead of wrapping to 0. A curve over the budget is
        // skipped without being charged, so a shorter one after it may still fit.
        const u64 frames = u64(curve.GetKeyFrame(curve.GetKeyCount() - 1)) - curve.GetKeyFrame(0) + 1;
        if (frames > bakedKeyBudget) {
            Log::WarningF(LogCategory::LoadSave, "Animation channel '%s' left unbaked: its range is too long",
                          name.GetBuffer());
            continue;
        }
        if (AddBakedTrack(type, curve))
            bakedKeyBudget -= static_cast<u32>(frames);
    }
}

bool AnimChannel::AddBakedTrack(u32 type, const AnimCurve& source)
{
    if (!bakedTracks.AddEmpty(type))
        return false;
    RefreshTrackReferences();
    AnimCurve& baked = bakedTracks.Find(type)->GetCurve();
    baked.SetKeyType(source.GetKeyType());
    const u32 first = source.GetKeyFrame(0);
    const u32 last = source.GetKeyFrame(source.GetKeyCount() - 1);
    baked.Reserve(last - first + 1);
    // The counter is 64-bit so that the loop ends when last is 0xFFFFFFFF; a 32-bit one would wrap
    // to 0 and go on. A frame the source cannot evaluate gets no key.
    for (u64 frame = first; frame <= last; ++frame) {
        const f32 cursor = static_cast<f32>(frame);
        if (type == AnimTrackType::kTrackTypeRotation) {
            Quaternion q;
            if (source.Evaluate(cursor, q))
                baked.AddKey(static_cast<u32>(frame), q);
        } else {
            Vector3 v;
            if (source.Evaluate(cursor, v))
                baked.AddKey(static_cast<u32>(frame), v);
        }
    }
    baked.SetBaked(first, last);
    bakedMask = static_cast<u16>(bakedMask | (1u << type));
    return true;
}

} // namespace Corvane::EngineCore
