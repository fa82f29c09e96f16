#pragma once

#include "EngineCore/HighLevel/Animation/AnimCurve.h"

namespace Corvane::EngineCore {

class File;

// Kinds of animated quantity of a channel (the track table's keys).
namespace AnimTrackType {
inline constexpr u32 kTrackTypeTranslation = 1;
inline constexpr u32 kTrackTypeRotation = 2;
inline constexpr u32 kTrackTypeScale = 3;
} // namespace AnimTrackType

// One animated quantity of a channel: exactly one curve.
class AnimTrack {
public:
    AnimTrack() = default;
    ~AnimTrack() = default;

    AnimCurve& GetCurve() { return curve; }
    const AnimCurve& GetCurve() const { return curve; }

    bool Load(File& file, u8 version) { return curve.Load(file, version); }
    bool Save(File& file, bool pack) const { return curve.Save(file, pack); }

private:
    AnimCurve curve;
};

} // namespace Corvane::EngineCore
