/*
 * Keeps the playback state of one animated object: eight blend layers held by value, a pointer to
 * the bank of clips, a mask of behaviour bits and the numbers of an update-rate rule. The engine
 * drives it through the ObjectController hooks, and the frame update passes through Update, which
 * also has a form that callers can force. Layers are changed through setters taking a layer index
 * and read through GetLayer, which gives a const view into the same array. A layer names its clip
 * by index, so the bank and the layers have to be understood together.
 */
#pragma once

#include "EngineCore/HighLevel/Object/ObjectController.h"
#include "EngineCore/LowLevel/Core/Maths/Quaternion.h"
#include "EngineCore/LowLevel/Core/Maths/Vector3.h"
#include "EngineCore/LowLevel/Core/String.h"

namespace Corvane::EngineCore {

// Forward declarations are enough because this header uses these classes only through pointers and
// references.
class AnimBank;
class AnimChannel;
class AnimClip;
class AnimTrack;
class GFXSkinningData;

// Playback modes of a blend layer.
namespace AnimPlaybackMode {
inline constexpr u32 kPlaybackModeOnce = 0;
inline constexpr u32 kPlaybackModeOnceReversed = 1;
inline constexpr u32 kPlaybackModeLoop = 2;
inline constexpr u32 kPlaybackModeLoopReversed = 3;
inline constexpr u32 kPlaybackModeLoopMirrored = 4;
} // namespace AnimPlaybackMode

namespace AnimPlaybackBlendMode {
inline constexpr u32 kPlaybackBlendModeDefault = 0;
inline constexpr u32 kPlaybackBlendModeAdditive = 1;
} // namespace AnimPlaybackBlendMode

// Plays up to eight clips of an animation bank at once, one per blend layer, and writes the
// blend into the joints of the owner's skinned shape and, through the object channel, into
// the owner's own transform.
class AnimController : public ObjectController {
public:
    // Sizes the layers array and bounds the layer index: GetLayer(7) gives the last layer and
    // GetLayer(8) gives null.
    static constexpr u32 kLayerCount = 8;

    // Controller bits.
    static constexpr u32 kBitBlendWhenNotDrawn = 0x01;
    static constexpr u32 kBitIgnoreJointScale = 0x02;
    static constexpr u32 kBitPlaybackEnabled = 0x04;
    static constexpr u32 kBitObjectChannelNoTranslation = 0x08;
    static constexpr u32 kBitObjectChannelNoRotation = 0x10;
    static constexpr u32 kBitObjectChannelNoScale = 0x20;
    static constexpr u32 kBitObjectChannelIncremental = 0x40;
    static constexpr u32 kBitObjectChannelFullLevels = 0x80;

    // Belongs to dirty, not to bits, so sharing the value 0x1 with kBitBlendWhenNotDrawn causes no
    // clash.
    static constexpr u32 kDirtyBlend = 0x1;

    // Layer flags.
    static constexpr u8 kLayerForward = 0x1;
    static constexpr u8 kLayerOutOfRange = 0x2;
    static constexpr u8 kLayerIgnoreNotAnimated = 0x4;
    static constexpr u8 kLayerIgnoreIfOutOfRange = 0x8;

    struct BlendLayer {
        // The three flags combine to 0x1 | 0x4 | 0x8 = 0x0D, which leaves kLayerOutOfRange as the
        // one layer flag that starts clear.
        u8 flags = kLayerForward | kLayerIgnoreNotAnimated | kLayerIgnoreIfOutOfRange;
        u32 playbackMode = AnimPlaybackMode::kPlaybackModeLoop;
        u32 blendMode = AnimPlaybackBlendMode::kPlaybackBlendModeDefault;
        // An index rather than a pointer, so it has a meaning only for the bank the controller
        // currently holds.
        u32 clipIndex = 0;
        f32 cursor = 1.0f;
        f32 speed = 60.0f;
        f32 level = 0.0f;
        f32 targetLevel = 0.0f;
        f32 levelRate = 0.0f;
        u32 keyFrameBegin = 0;
        u32 keyFrameEnd = 1;
        f32 skeletonScale = 1.0f;
        Vector3 lastObjectChannelSample;
        Vector3 accumulatedObjectChannelDelta;
    };

    struct JointRBlendKey {
        f32 weight = 0.0f;
        Quaternion rotation;
    };
    struct JointVBlendKey {
        f32 weight = 0.0f;
        Vector3 value;
    };

    static ObjectController* Create(Object& owner);

    explicit AnimController(Object* owner);
    ~AnimController() override;
    void Destroy() override;

    // ObjectController hooks.
    bool Load(File& file, u8 version) override;
    bool Save(File& file) override;
    // Only the bank pointer decides this: layer settings or an object channel name do not make a
    // controsller without a bank count as filled.
    bool IsEmptyAfterLoad() const override { return bank == nullptr; }
    bool CopyFrom(const ObjectController& source) override;
    bool SearchReferencedResources(u32 type, Array<ResourceRef>& resources, bool filter) override;
    // The hook returns void, so the bool of the longer overload is dropped here; a caller that
    // needs that result, or wants to force the update, has to call the longer overload itself.
    void Update(const Object* camera, f32 dt) override { Update(camera, false, dt); }
    void Reset() override {}

    bool Update(const Object* camera, bool force, f32 dt);

    void SetAnimBank(AnimBank* newBank);
    // Hands out the stored pointer as it is, which is null until a bank has been set, so callers
    // must check it.
    AnimBank* GetAnimBank() const { return bank; }
    u32 GetBits() const { return bits; }
    // Replaces the whole mask: a value without kBitPlaybackEnabled also clears that bit. The dirty
    // mask is left alone.
    void SetBits(u32 value) { bits = value; }
    // Changes only the given bit. From the default 0x04, SetBit(0x40, true) gives 0x44, and
    // SetBit(0x04, false) then leaves 0x40.
    void SetBit(u32 bit, bool on) { bits = on ? (bits | bit) : (bits & ~bit); }
    u32 GetDirty() const { return dirty; }
    void SetObjectChannel(const String& channelName);
    const String& GetObjectChannelName() const { return objectChannelName; }
    u32 GetObjectChannelKey() const { return objectChannelKey; }
    f32 GetTimeSinceLastBlend() const { return timeSinceLastBlend; }
    void SetUpdateRates(f32 minimumInterval, f32 maximumInterval, f32 fullRateScreenSize, f32 lowestRateScreenSize);
    f32 GetMinimumUpdateInterval() const { return minimumUpdateInterval; }
    f32 GetMaximumUpdateInterval() const { return maximumUpdateInterval; }
    f32 GetFullRateScreenSize() const { return fullRateScreenSize; }
    f32 GetLowestRateScreenSize() const { return lowestRateScreenSize; }
    // The interval between blends the update-rate rule gives for a screen size.
    f32 ComputeUpdateInterval(f32 screenSize) const;

    // Layer setters; an index above 7 does nothing.
    void SetCurrentClip(u32 layer, u32 clipIndex);
    void SetPlaybackSpeed(u32 layer, f32 speed);
    void SetPlaybackLevel(u32 layer, f32 level, f32 blendTime);
    void SetPlaybackKeyFrameBegin(u32 layer, u32 frame);
    void SetPlaybackKeyFrameEnd(u32 layer, u32 frame);
    void SetPlaybackMode(u32 layer, u32 mode);
    void SetPlaybackBlendMode(u32 layer, u32 mode);
    void SetPlaybackCursor(u32 layer, f32 cursor);
    void SetPlaybackIgnoreNotAnimatedChannels(u32 layer, bool ignore);
    void SetPlaybackIgnoreIfCursorOutOfRange(u32 layer, bool ignore);
    void SetSkeletonScale(u32 layer, f32 scale);
    // Null for an index above 7.
    const BlendLayer* GetLayer(u32 layer) const { return layer < kLayerCount ? &layers[layer] : nullptr; }

    // Static, so it works on the keys passed in and needs neither a controller nor its layers.
    static Quaternion ComputeFinalRotation(u32 count, const JointRBlendKey* keys);

    // The joint blend into given skinning data (BlendJoints finds the owner's); true when at
    // least one joint was written.
    bool BlendJointsInto(GFXSkinningData& skinning, f32 dt);

private:
    void AdvancePlayback(f32 dt);
    void AdvanceLayer(u32 index, f32 dt);
    void BlendObjectChannel(f32 dt);
    void BlendJoints(bool force, f32 dt);
    void AccumulateObjectChannelDelta(u32 layer, bool accumulate, f32 from, f32 to);
    void AddObjectChannelLoops(u32 layer, f32 loops, f32 from, f32 to);
    void SampleObjectChannelTranslation(u32 layer);
    // Layers taking part in a blend, with their clips; returns how many.
    u32 SelectLayers(u32* selected, const AnimClip** clips) const;
    const AnimTrack* ChooseTrack(const AnimChannel& channel, u32 type, const BlendLayer& layer, f32 dt) const;
    // The type of the caller's variable selects between this overload and the rotation one below.
    bool TrackValue(const AnimTrack* track, f32 cursor, Vector3& value) const;
    bool TrackValue(const AnimTrack* track, f32 cursor, Quaternion& value) const;
    const AnimTrack* ObjectChannelTranslationTrack(u32 layer) const;
    GFXSkinningData* FindSkinningData(bool force) const;

    AnimBank* bank = nullptr;
    // Playback is the one behaviour switched on by default; the other bits must be set explicitly.
    u32 bits = kBitPlaybackEnabled;
    u32 dirty = 0;
    BlendLayer layers[kLayerCount];
    u32 objectChannelKey = 0;
    String objectChannelName;
    // Starts far above the default longest interval of 0.1, so a new controller does not look as
    // if it had just blended.
    f32 timeSinceLastBlend = 9999.0f;
    f32 minimumUpdateInterval = 0.0f;
    f32 maximumUpdateInterval = 0.1f;
    f32 fullRateScreenSize = 0.0f;
    f32 lowestRateScreenSize = 0.0f;
};

} // namespace Corvane::EngineCore
