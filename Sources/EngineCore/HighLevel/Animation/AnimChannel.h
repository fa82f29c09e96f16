#pragma once

#include "EngineCore/HighLevel/Animation/AnimTrack.h"
#include "EngineCore/LowLevel/Core/IntegerHashTable.h"
#include "EngineCore/LowLevel/Core/MemoryCategory.h"
#include "EngineCore/LowLevel/Core/String.h"

namespace Corvane::EngineCore {

class File;

// The animation of one joint or named node: its tracks by track type, and the baked copies
// (one key per whole frame) that fast playback reads without searching.
class AnimChannel {
public:
    using TrackTable = IntegerHashTable<AnimTrack, MemoryCategory::Animations>;

    // Track masks are 16 bits wide.
    static constexpr u32 kMaxTrackType = 15;

    AnimChannel() = default;
    AnimChannel(const AnimChannel& other);
    AnimChannel& operator=(const AnimChannel& other);
    ~AnimChannel();

    bool AddTrack(u32 type);
    void SetName(const String& value) { name = value; }
    const String& GetName() const { return name; }
    u16 GetTrackMask() const { return trackMask; }
    u16 GetBakedMask() const { return bakedMask; }

    const TrackTable& GetTracks() const { return tracks; }
    AnimTrack* GetTrack(u32 type) { return tracks.Find(type); }
    const AnimTrack* GetTranslationTrack() const { return translationTrack; }
    const AnimTrack* GetRotationTrack() const { return rotationTrack; }
    const AnimTrack* GetScaleTrack() const { return scaleTrack; }
    const AnimTrack* GetBakedTranslationTrack() const { return bakedTranslationTrack; }
    const AnimTrack* GetBakedRotationTrack() const { return bakedRotationTrack; }
    const AnimTrack* GetBakedScaleTrack() const { return bakedScaleTrack; }

    bool Load(File& file, u8 version);
    bool Save(File& file, bool pack) const;
    void RemoveRedundantKeys();
    u32 GetDataSize() const;
    // Baking allocates one key per frame of a track's range: a budget of keys, spent by
    // every channel of a clip, keeps a file from asking for unbounded memory.
    static constexpr u32 kDefaultBakedKeyBudget = 1u << 21;
    void Bake();
    void Bake(u32& bakedKeyBudget);

private:
    // The direct references point into the tables' storage, which moves as they grow.
    void RefreshTrackReferences();
    bool AddBakedTrack(u32 type, const AnimCurve& source);

    u16 trackMask = 0;
    u16 bakedMask = 0;
    TrackTable tracks;
    TrackTable bakedTracks;
    AnimTrack* translationTrack = nullptr;
    AnimTrack* rotationTrack = nullptr;
    AnimTrack* scaleTrack = nullptr;
    AnimTrack* bakedTranslationTrack = nullptr;
    AnimTrack* bakedRotationTrack = nullptr;
    AnimTrack* bakedScaleTrack = nullptr;
    String name;
};

} // namespace Corvane::EngineCore
