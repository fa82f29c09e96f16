/*
 * Plays several clips of one animation bank at once on an object, each in a blend layer with its
 * own cursor, speed, level and key frame range. The setters change that per-layer state, and
 * Update consumes it: it blends the object channel into the owner's transform, blends the joints
 * into the skinning data of the owner's shape, and then advances the cursors. Both blends share
 * SelectLayers, ChooseTrack and TrackValue to pick layers and read curves. In incremental mode the
 * object channel is applied as movement instead of position, so each layer also keeps its last
 * sample and the travel gathered when its loop wraps.
 */
#include "EngineCore/HighLevel/Animation/AnimController.h"

#include "EngineCore/HighLevel/Animation/AnimBank.h"
#include "EngineCore/HighLevel/Animation/AnimChannel.h"
#include "EngineCore/HighLevel/Animation/AnimClip.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectCameraAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectShapeAttributes.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/Kernel/ResourceBankEntries.h"
#include "EngineCore/Kernel/ResourceType.h"
#include "EngineCore/LowLevel/Core/Crc32.h"
#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/LogCategory.h"
#include "EngineCore/LowLevel/Core/Memory.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshInstance.h"
#include "EngineCore/LowLevel/Graphics/GFXSkeleton.h"
#include "EngineCore/LowLevel/Graphics/GFXSkinningData.h"

#include <cmath>

namespace Corvane::EngineCore {

namespace {

// One tolerance serves several scales: levels that count as silent, blend times that count as
// instant, update interval and screen size differences, and quaternions that are nearly parallel.
constexpr f32 kEpsilon = 1e-6f;
// The arrays passed to SelectLayers have this length, so one slot per layer is enough and no
// bounds check is needed while filling them.
constexpr u32 kCount = AnimController::kLayerCount;

using VKey = AnimController::JointVBlendKey;
using RKey = AnimController::JointRBlendKey;

// A forward loop cursor c at or past end, wrapped back into [begin, end) as often as needed;
// extraLoops counts the whole loops passed after the first wrap. A step of up to one loop
// gives c - end + begin.
f32 WrapPastEnd(f32 c, f32 begin, f32 end, f32& extraLoops)
{
    extraLoops = 0.0f;
    const f32 range = end - begin;
    // Written as a negated comparison so that a NaN range is caught along with an empty or
    // inverted one. A clip with a single key frame ends up here and stays on begin.
    if (!(range > 0.0f))
        return begin;
    // With begin 10 and end 20, a cursor of 23 becomes 13, which is the usual case of one wrap.
    const f32 wrapped = c - end + begin;
    if (wrapped < end)
        return wrapped;
    // With begin 10 and end 20, a cursor of 47 gives wrapped = 37: floor(27 / 10) = 2 extra loops,
    // and the cursor lands on 10 + 7 = 17.
    extraLoops = std::floor((wrapped - begin) / range);
    return begin + std::fmod(wrapped - begin, range);
}

// The same for a backward cursor at or before begin, wrapped into (begin, end].
f32 WrapPastBegin(f32 c, f32 begin, f32 end, f32& extraLoops)
{
    extraLoops = 0.0f;
    const f32 range = end - begin;
    if (!(range > 0.0f))
        return begin;
    // With begin 10 and end 20, a cursor of 7 becomes 17. A cursor exactly on begin becomes end,
    // because begin is excluded from the range here.
    const f32 wrapped = end + (c - begin);
    if (wrapped > begin)
        return wrapped;
    extraLoops = std::floor((begin - wrapped) / range);
    // With begin 10 and end 20, a cursor of -17 gives wrapped = -7, so the result is 20 - fmod(17,
    // 10) = 13.
    return end - std::fmod(begin - wrapped, range);
}

// Folds an overshoot past one end of a mirrored loop of the given range. After an odd number
// of reflections the cursor moves away from that end and the result is its distance from it;
// after an even number it moves towards that end again and the result is measured from the
// other end.
f32 FoldMirrored(f32 overshoot, f32 range, bool& awayFromThatEnd)
{
    // Stays true for an empty range too, so the caller turns round and keeps the cursor on the end
    // it reached.
    awayFromThatEnd = true;
    if (!(range > 0.0f))
        return 0.0f;
    if (overshoot <= range)
        return overshoot;
    // A full there-and-back trip is twice the range, so only the remainder matters. With range 10,
    // an overshoot of 24 folds to 4, moving away from the end that was passed; an overshoot of 14
    // stays 14 and is handled below as 4 from the other end.
    const f32 folded = std::fmod(overshoot, 2.0f * range);
    if (folded <= range)
        return folded;
    awayFromThatEnd = false;
    return folded - range; // measured from the other end
}

// Normalised weighted average; a single entry is taken as it is.
Vector3 WeightedAverage(u32 count, const VKey* keys)
{
    // A lone layer at level 0.3 therefore gives its full value: a level only matters relative to
    // the other layers in the list.
    if (count == 1)
        return keys[0].value;
    Vector3 sum;
    f32 weights = 0.0f;
    for (u32 i = 0; i < count; ++i) {
        sum += keys[i].value * keys[i].weight;
        weights += keys[i].weight;
    }
    // Levels need not add up to 1: a value of 3 at 0.5 and one of 6 at 0.25 give (1.5 + 1.5) /
    // 0.75 = 4. The test avoids dividing by zero.
    return weights > 0.0f ? sum * (1.0f / weights) : sum;
}

// Not divided by the total weight, unlike WeightedAverage: an offset at level 0.5 adds half of
// itself however many other layers are playing.
Vector3 WeightedSum(u32 count, const VKey* keys)
{
    Vector3 sum;
    for (u32 i = 0; i < count; ++i)
        sum += keys[i].value * keys[i].weight;
    return sum;
}

// Base (the average of the default list, or the bind value) plus the weighted additive offsets.
Vector3 BlendValue(u32 count, const VKey* keys, u32 additiveCount, const VKey* additive, const Vector3& bind)
{
    // The bind value stands in only when no default layer contributed, so additive layers playing
    // alone offset the bind pose.
    const Vector3 base = count > 0 ? WeightedAverage(count, keys) : bind;
    return base + WeightedSum(additiveCount, additive);
}

} // namespace

ObjectController* AnimController::Create(Object& owner)
{
    return CORVANE_NEW(AnimController, MemoryCategory::Animations, &owner);
}

AnimController::AnimController(Object* owner) : ObjectController(owner)
{
    // Layer 0 starts at full level and can contribute without a SetPlaybackLevel call. Level and
    // target are equal, so there is no ramp to run.
    layers[0].level = layers[0].targetLevel = 1.0f;
}

AnimController::~AnimController()
{
    // Gives back the reference that SetAnimBank took on the current bank.
    SetAnimBank(nullptr);
    objectChannelName.Empty();
}

void AnimController::Destroy()
{
    // The controller frees its own memory here, so nothing may touch a member after the call.
    AnimController* self = this;
    Memory::Free(self, true);
}

// Settings -----------------------------------------------------------------------------

void AnimController::SetAnimBank(AnimBank* newBank)
{
    // Setting the same bank again must do nothing: releasing it first could drop the last
    // reference, and layer 0 would jump back to its first key frame.
    if (newBank == bank)
        return;
    if (bank != nullptr)
        bank->Release();
    bank = newBank;
    if (bank == nullptr)
        return;
    bank->AddRef();
    // Only layer 0 takes its range from the bank's first clip. The other layers get theirs from
    // SetCurrentClip or the key frame setters.
    if (const AnimClip* first = bank->GetFirstClip()) {
        layers[0].keyFrameBegin = first->GetFirstKeyFrame();
        layers[0].keyFrameEnd = first->GetLastKeyFrame();
        layers[0].cursor = static_cast<f32>(layers[0].keyFrameBegin);
    }
}

// The key is computed the way AnimClip derives one from a channel name in its oldest files, and
// FindChannel looks it up in each clip. Name and key must change together: BlendObjectChannel
// tests the name for being empty, but searches by the key.
void AnimController::SetObjectChannel(const String& channelName)
{
    objectChannelName = channelName;
    objectChannelKey = Crc32::Compute(channelName.GetCharacterCount(), channelName.GetBuffer(), 0);
}

void AnimController::SetUpdateRates(f32 minimumInterval, f32 maximumInterval, f32 fullRateScreenSize_,
                                    f32 lowestRateScreenSize_)
{
    minimumUpdateInterval = minimumInterval;
    maximumUpdateInterval = maximumInterval;
    fullRateScreenSize = fullRateScreenSize_;
    lowestRateScreenSize = lowestRateScreenSize_;
}

// Interpolates linearly between the two intervals: the smaller the object on screen, the longer
// the wait. With intervals 0 and 0.2 and screen sizes 0.5 (full rate) and 0.1 (lowest rate), a
// size of 0.3 gives t = 0.5 and an interval of 0.1.
f32 AnimController::ComputeUpdateInterval(f32 screenSize) const
{
    if (screenSize >= fullRateScreenSize)
        return minimumUpdateInterval;
    if (screenSize <= lowestRateScreenSize)
        return maximumUpdateInterval;
    const f32 range = fullRateScreenSize - lowestRateScreenSize;
    // Two thresholds that nearly coincide would make the division blow up, so t becomes 0 and the
    // longest interval is used.
    const f32 t = std::fabs(range) < kEpsilon ? 0.0f : (screenSize - lowestRateScreenSize) / range;
    return minimumUpdateInterval + (1.0f - t) * (maximumUpdateInterval - minimumUpdateInterval);
}

void AnimController::SetCurrentClip(u32 layer, u32 clipIndex)
{
    // Selecting the clip that is already current does not restart it; use SetPlaybackCursor for
    // that.
    if (layer >= kCount || layers[layer].clipIndex == clipIndex)
        return;
    BlendLayer& l = layers[layer];
    l.clipIndex = clipIndex;
    // A mirrored loop may have been running backwards, and a finished layer may have been dropped
    // from blending. The new clip starts forwards and takes part again.
    l.flags = static_cast<u8>((l.flags | kLayerForward) & ~kLayerOutOfRange);
    // Without a bank, or with an index the bank has no clip for, the index is still stored but the
    // range and cursor keep their former values.
    if (const AnimClip* clip = bank != nullptr ? bank->GetClip(clipIndex) : nullptr) {
        l.keyFrameBegin = clip->GetFirstKeyFrame();
        l.keyFrameEnd = clip->GetLastKeyFrame();
        l.cursor = static_cast<f32>(l.keyFrameBegin);
        // The reference sample has to come from the new clip, or the next blend would treat the
        // distance between the two clips' positions as movement. It is read at the layer's cursor,
        // so this must follow the cursor assignment above.
        if ((bits & kBitObjectChannelIncremental) != 0) {
            SampleObjectChannelTranslation(layer);
            l.accumulatedObjectChannelDelta = Vector3();
        }
    }
    // Makes the next Update blend at once instead of waiting for the update interval.
    dirty |= kDirtyBlend;
}

void AnimController::SetPlaybackSpeed(u32 layer, f32 speed)
{
    if (layer < kCount)
        layers[layer].speed = speed;
}

// Sets a ramp that AdvanceLayer runs: going from 0 to 1 over a blendTime of 0.5 gives a rate of 2,
// so a dt of 0.1 adds 0.2. A fade out gets a negative rate. A blendTime below the tolerance
// switches at once and cancels a ramp already running.
void AnimController::SetPlaybackLevel(u32 layer, f32 level, f32 blendTime)
{
    if (layer >= kCount)
        return;
    BlendLayer& l = layers[layer];
    level = level < 0.0f ? 0.0f : (level > 1.0f ? 1.0f : level);
    if (blendTime >= kEpsilon) {
        l.targetLevel = level;
        l.levelRate = (l.targetLevel - l.level) / blendTime;
    } else {
        l.level = l.targetLevel = level;
        l.levelRate = 0.0f;
    }
}

// The cursor is only pulled up to the new first frame. The frame is not compared with the end
// frame; the loop helpers cope with a range that comes out empty or inverted.
void AnimController::SetPlaybackKeyFrameBegin(u32 layer, u32 frame)
{
    if (layer >= kCount)
        return;
    layers[layer].keyFrameBegin = frame;
    if (layers[layer].cursor < static_cast<f32>(frame))
        layers[layer].cursor = static_cast<f32>(frame);
}

void AnimController::SetPlaybackKeyFrameEnd(u32 layer, u32 frame)
{
    if (layer >= kCount)
        return;
    layers[layer].keyFrameEnd = frame;
    if (layers[layer].cursor > static_cast<f32>(frame))
        layers[layer].cursor = static_cast<f32>(frame);
}

// A layer that was dropped after finishing is selected again. If the mode is a play-once mode and
// the cursor already rests on its final frame, the next advance decides anew whether to drop it.
void AnimController::SetPlaybackMode(u32 layer, u32 mode)
{
    if (layer >= kCount)
        return;
    layers[layer].playbackMode = mode;
    layers[layer].flags &= static_cast<u8>(~kLayerOutOfRange);
}

void AnimController::SetPlaybackBlendMode(u32 layer, u32 mode)
{
    if (layer < kCount)
        layers[layer].blendMode = mode;
}

// The cursor is stored unclamped. In incremental mode the reference sample moves along with it, so
// a seek does not push the object. The blend is not marked dirty, so a throttled controller may
// show the new pose only when its interval has passed.
void AnimController::SetPlaybackCursor(u32 layer, f32 cursor)
{
    if (layer >= kCount)
        return;
    layers[layer].cursor = cursor;
    layers[layer].flags &= static_cast<u8>(~kLayerOutOfRange);
    if ((bits & kBitObjectChannelIncremental) != 0)
        SampleObjectChannelTranslation(layer);
}

void AnimController::SetPlaybackIgnoreNotAnimatedChannels(u32 layer, bool ignore)
{
    if (layer < kCount)
        layers[layer].flags = static_cast<u8>(ignore ? layers[layer].flags | kLayerIgnoreNotAnimated
                                                     : layers[layer].flags & ~kLayerIgnoreNotAnimated);
}

// Turning the option off does not bring back a layer that has already been dropped; AdvanceLayer
// clears that state on its next pass in a play-once mode, and SetPlaybackMode or SetPlaybackCursor
// clears it directly.
void AnimController::SetPlaybackIgnoreIfCursorOutOfRange(u32 layer, bool ignore)
{
    if (layer < kCount)
        layers[layer].flags = static_cast<u8>(ignore ? layers[layer].flags | kLayerIgnoreIfOutOfRange
                                                     : layers[layer].flags & ~kLayerIgnoreIfOutOfRange);
}

void AnimController::SetSkeletonScale(u32 layer, f32 scale)
{
    if (layer < kCount)
        layers[layer].skeletonScale = scale;
}

// Per frame ----------------------------------------------------------------------------

bool AnimController::Update(const Object* camera, bool force, f32 dt)
{
    Object* owner = GetOwner();
    // Time stands still while playback is disabled or no bank is set: neither the cursors nor the
    // level ramps advance.
    if ((bits & kBitPlaybackEnabled) == 0 || bank == nullptr || owner == nullptr)
        return true;
    if (Scene* scene = owner->GetScene())
        dt *= scene->GetAnimationsFrameTimeFactor();
    const ObjectAttributes* cameraAttributes =
        camera != nullptr ? camera->GetAttributes(ObjectType::kCamera) : nullptr;
    // Throttling needs a camera to measure the screen size and intervals that really differ. A
    // forced or dirty update skips it.
    if (!force && (dirty & kDirtyBlend) == 0 && cameraAttributes != nullptr &&
        maximumUpdateInterval - minimumUpdateInterval > kEpsilon) {
        timeSinceLastBlend += dt;
        const f32 screenSize =
            static_cast<const ObjectCameraAttributes*>(cameraAttributes)->ComputeScreenSize(owner->GetBoundingBox());
        if (timeSinceLastBlend < ComputeUpdateInterval(screenSize)) {
            // Only the blend is postponed. The cursors keep moving, so the next blend shows the
            // pose for the current time rather than resuming from the last one shown.
            AdvancePlayback(dt);
            return true;
        }
    }
    // Blending comes before advancing, so a cursor set by the caller is shown before it moves on.
    BlendObjectChannel(dt);
    // A dirty blend also counts as forced for the joints, which lets a clip change reach a mesh
    // that has not been drawn lately. The flag is cleared only after it has been read here.
    BlendJoints(force || (dirty & kDirtyBlend) != 0, dt);
    timeSinceLastBlend = 0.0f;
    dirty &= ~kDirtyBlend;
    AdvancePlayback(dt);
    return true;
}

void AnimController::AdvancePlayback(f32 dt)
{
    for (u32 i = 0; i < kCount; ++i)
        AdvanceLayer(i, dt);
}

void AnimController::AdvanceLayer(u32 index, f32 dt)
{
    BlendLayer& l = layers[index];
    if (l.levelRate != 0.0f) {
        const f32 step = l.levelRate * dt;
        // The last step lands exactly on the target instead of overshooting. At level 0.9 with
        // target 1, a step of 0.2 sets 1 and ends the ramp.
        if (std::fabs(step) >= std::fabs(l.targetLevel - l.level)) {
            l.level = l.targetLevel;
            l.levelRate = 0.0f;
        } else {
            l.level += step;
        }
    }
    const f32 begin = static_cast<f32>(l.keyFrameBegin);
    const f32 end = static_cast<f32>(l.keyFrameEnd);
    const f32 step = l.speed * dt;
    const bool incremental = (bits & kBitObjectChannelIncremental) != 0;
    const u8 outOfRangeWhenStopped = (l.flags & kLayerIgnoreIfOutOfRange) != 0 ? kLayerOutOfRange : 0;
    switch (l.playbackMode) {
    case AnimPlaybackMode::kPlaybackModeOnce:
        // The exact comparison works because the branch below clamps the cursor to this same
        // value. The layer is flagged one advance after it arrives, which leaves an Update in
        // between to blend the final frame.
        if (l.cursor == end)
            l.flags = static_cast<u8>((l.flags & ~kLayerOutOfRange) | outOfRangeWhenStopped);
        else
            l.cursor = l.cursor + step > end ? end : l.cursor + step;
        break;
    case AnimPlaybackMode::kPlaybackModeOnceReversed:
        if (l.cursor == begin)
            l.flags = static_cast<u8>((l.flags & ~kLayerOutOfRange) | outOfRangeWhenStopped);
        else
            l.cursor = l.cursor - step < begin ? begin : l.cursor - step;
        break;
    case AnimPlaybackMode::kPlaybackModeLoop: {
        const f32 old = l.cursor;
        const f32 c = l.cursor + step;
        if (c < end) {
            l.cursor = c;
        } else {
            f32 extraLoops;
            l.cursor = WrapPastEnd(c, begin, end, extraLoops);
            if (incremental) {
                // The order matters: the first call starts a new delta with the stretch up to the
                // end, the next adds whole loops, the third adds the stretch from begin, and the
                // sample is then taken at the new cursor. For a channel moving 1 unit per frame
                // over frames 0 to 10, a step of 5 from 8 lands on 3 and gathers 2 + 0 + 3 = 5
                // units instead of a jump back of 5.
                AccumulateObjectChannelDelta(index, false, old, end);
                AddObjectChannelLoops(index, extraLoops, begin, end);
                AccumulateObjectChannelDelta(index, true, begin, l.cursor);
                SampleObjectChannelTranslation(index);
            }
        }
        break;
    }
    case AnimPlaybackMode::kPlaybackModeLoopReversed: {
        const f32 old = l.cursor;
        const f32 c = l.cursor - step;
        // Reaching begin exactly counts as a wrap: over frames 0 to 10, a step of 2 from frame 2
        // lands on 10, not 0.
        if (c > begin) {
            l.cursor = c;
        } else {
            f32 extraLoops;
            l.cursor = WrapPastBegin(c, begin, end, extraLoops);
            if (incremental) {
                AccumulateObjectChannelDelta(index, false, old, begin);
                AddObjectChannelLoops(index, extraLoops, end, begin);
                AccumulateObjectChannelDelta(index, true, end, l.cursor);
                SampleObjectChannelTranslation(index);
            }
        }
        break;
    }
    case AnimPlaybackMode::kPlaybackModeLoopMirrored: {
        bool reflected = false;
        bool away = true;
        if ((l.flags & kLayerForward) != 0) {
            l.cursor += step;
            if (l.cursor >= end) {
                // With frames 0 to 10, a step of 4 from 9 overshoots by 3, so the cursor becomes 7
                // and the direction flips. A step long enough to bounce off both ends leaves the
                // direction as it was.
                const f32 back = FoldMirrored(l.cursor - end, end - begin, away);
                l.cursor = away ? end - back : begin + back;
                if (away)
                    l.flags &= static_cast<u8>(~kLayerForward);
                reflected = true;
            }
        } else {
            l.cursor -= step;
            if (l.cursor <= begin) {
                const f32 back = FoldMirrored(begin - l.cursor, end - begin, away);
                l.cursor = away ? begin + back : end - back;
                if (away)
                    l.flags |= kLayerForward;
                reflected = true;
            }
        }
        if (reflected && incremental)
            SampleObjectChannelTranslation(index);
        break;
    }
    // In any other mode the cursor holds still, though the level ramp above has already run.
    default:
        break;
    }
}

// Track reading ------------------------------------------------------------------------

u32 AnimController::SelectLayers(u32* selected, const AnimClip** clips) const
{
    // Fills two parallel arrays that must hold kLayerCount entries. Layers with a level near zero
    // are left out, which keeps the weights used by the averages positive. Clips without channels
    // are left out as well, so they do not drag joints towards the bind pose.
    u32 count = 0;
    for (u32 i = 0; i < kCount; ++i) {
        const BlendLayer& l = layers[i];
        if ((l.flags & kLayerOutOfRange) != 0 || l.level < kEpsilon)
            continue;
        const AnimClip* clip = bank != nullptr ? bank->GetClip(l.clipIndex) : nullptr;
        if (clip == nullptr || clip->GetChannelCount() == 0)
            continue;
        selected[count] = i;
        clips[count] = clip;
        ++count;
    }
    return count;
}

// Fast playback (about a key frame or more per update) reads the baked copy.
const AnimTrack* AnimController::ChooseTrack(const AnimChannel& channel, u32 type, const BlendLayer& layer,
                                             f32 dt) const
{
    // dt is raised to at least 1/60, so very short updates do not turn the baked copy off. A speed
    // of 60 gives 1.0 and counts as fast; a speed of 30 gives 0.5 at that dt but 1.2 at a dt of
    // 0.04.
    const bool fast = layer.speed * (dt > 1.0f / 60.0f ? dt : 1.0f / 60.0f) > 0.99f;
    const AnimTrack* baked = nullptr;
    const AnimTrack* plain = nullptr;
    switch (type) {
    case AnimTrackType::kTrackTypeTranslation:
        baked = channel.GetBakedTranslationTrack();
        plain = channel.GetTranslationTrack();
        break;
    case AnimTrackType::kTrackTypeRotation:
        baked = channel.GetBakedRotationTrack();
        plain = channel.GetRotationTrack();
        break;
    default:
        baked = channel.GetBakedScaleTrack();
        plain = channel.GetScaleTrack();
        break;
    }
    // A channel may have no baked copy, and then the plain track serves at any speed. The plain
    // track can be null too, which TrackValue reports as false.
    return fast && baked != nullptr ? baked : plain;
}

bool AnimController::TrackValue(const AnimTrack* track, f32 cursor, Vector3& value) const
{
    if (track == nullptr)
        return false;
    const AnimCurve& curve = track->GetCurve();
    // A constant curve is read from its first key, which makes the cursor irrelevant and saves
    // evaluating the curve.
    return curve.IsConstant() ? curve.GetKeyValue(0, value) : curve.Evaluate(cursor, value);
}

bool AnimController::TrackValue(const AnimTrack* track, f32 cursor, Quaternion& value) const
{
    if (track == nullptr)
        return false;
    const AnimCurve& curve = track->GetCurve();
    return curve.IsConstant() ? curve.GetKeyValue(0, value) : curve.Evaluate(cursor, value);
}

// Object channel -----------------------------------------------------------------------

void AnimController::BlendObjectChannel(f32 dt)
{
    if (objectChannelName.IsEmpty())
        return;
    u32 selected[kCount];
    const AnimClip* clips[kCount];
    const u32 count = SelectLayers(selected, clips);
    VKey translations[kCount], scales[kCount];
    RKey rotations[kCount];
    u32 translationCount = 0, rotationCount = 0, scaleCount = 0;
    // The layer's blend mode plays no part here: additive layers join the same averages as the
    // default ones. A component without any track leaves that part of the owner's transform alone.
    for (u32 k = 0; k < count; ++k) {
        BlendLayer& l = layers[selected[k]];
        const AnimChannel* channel = clips[k]->FindChannel(objectChannelKey);
        if (channel == nullptr)
            continue;
        Vector3 v;
        Quaternion q;
        if ((bits & kBitObjectChannelNoTranslation) == 0 &&
            TrackValue(ChooseTrack(*channel, AnimTrackType::kTrackTypeTranslation, l, dt), l.cursor, v)) {
            Vector3 entry = v;
            if ((bits & kBitObjectChannelIncremental) != 0) {
                // The entry is the travel since the last blend plus what loop wraps gathered in
                // between. It has to be computed before the sample is replaced, and the delta is
                // cleared so that the same movement is not applied twice.
                entry = (v - l.lastObjectChannelSample) + l.accumulatedObjectChannelDelta;
                l.lastObjectChannelSample = v;
                l.accumulatedObjectChannelDelta = Vector3();
            }
            translations[translationCount++] = {l.level, entry};
        }
        if ((bits & kBitObjectChannelNoRotation) == 0 &&
            TrackValue(ChooseTrack(*channel, AnimTrackType::kTrackTypeRotation, l, dt), l.cursor, q))
            rotations[rotationCount++] = {l.level, q};
        if ((bits & kBitObjectChannelNoScale) == 0 &&
            TrackValue(ChooseTrack(*channel, AnimTrackType::kTrackTypeScale, l, dt), l.cursor, v))
            scales[scaleCount++] = {l.level, v};
    }
    Transform& transform = GetOwner()->GetTransform();
    if (translationCount > 0) {
        // The full-levels bit adds the entries without weights. Two layers moving 1 and 3 at level
        // 0.5 each give an average of 2, but 4 with the bit set.
        Vector3 t = (bits & kBitObjectChannelFullLevels) != 0 ? Vector3() : WeightedAverage(translationCount, translations);
        if ((bits & kBitObjectChannelFullLevels) != 0)
            for (u32 i = 0; i < translationCount; ++i)
                t += translations[i].value;
        if ((bits & kBitObjectChannelIncremental) != 0) {
            // The increment is converted with the transform as it stands before this update's
            // rotation and scale are set further down.
            transform.LocalToParent(t, false, true, false, false);
            transform.Translate(t, kParentSpace);
        } else {
            transform.SetTranslation(t, kParentSpace);
        }
    }
    if (rotationCount > 0)
        transform.SetRotation(rotationCount == 1 ? rotations[0].rotation : ComputeFinalRotation(rotationCount, rotations),
                              kParentSpace);
    if (scaleCount > 0)
        transform.SetScale(WeightedAverage(scaleCount, scales));
}

// Reads the plain track, never the baked one. Null means there is no translation to follow, and
// the callers below then leave their stored values as they were.
const AnimTrack* AnimController::ObjectChannelTranslationTrack(u32 layer) const
{
    if (objectChannelKey == 0 || bank == nullptr)
        return nullptr;
    const AnimClip* clip = bank->GetClip(layers[layer].clipIndex);
    const AnimChannel* channel = clip != nullptr ? clip->FindChannel(objectChannelKey) : nullptr;
    if (channel == nullptr || (channel->GetTrackMask() & (1u << AnimTrackType::kTrackTypeTranslation)) == 0)
        return nullptr;
    return channel->GetTranslationTrack();
}

void AnimController::SampleObjectChannelTranslation(u32 layer)
{
    Vector3 value;
    if (TrackValue(ObjectChannelTranslationTrack(layer), layers[layer].cursor, value))
        layers[layer].lastObjectChannelSample = value;
}

// With accumulate false the travel replaces the stored delta, otherwise it is added to it. If
// either end cannot be read, the delta stays unchanged.
void AnimController::AccumulateObjectChannelDelta(u32 layer, bool accumulate, f32 from, f32 to)
{
    const AnimTrack* track = ObjectChannelTranslationTrack(layer);
    Vector3 a, b;
    if (!TrackValue(track, from, a) || !TrackValue(track, to, b))
        return;
    BlendLayer& l = layers[layer];
    l.accumulatedObjectChannelDelta = (b - a) + (accumulate ? l.accumulatedObjectChannelDelta : Vector3());
}

// Whole loops passed in one step add what the channel travels over the loop, each time.
void AnimController::AddObjectChannelLoops(u32 layer, f32 loops, f32 from, f32 to)
{
    const AnimTrack* track = ObjectChannelTranslationTrack(layer);
    Vector3 a, b;
    if (!(loops > 0.0f) || !TrackValue(track, from, a) || !TrackValue(track, to, b))
        return;
    // For a channel that travels 10 units over the loop, two extra loops add 20.
    layers[layer].accumulatedObjectChannelDelta += (b - a) * loops;
}

// Joints -------------------------------------------------------------------------------

// The skinning data of the owner's shape, when its mesh instance is skinned to a skeleton and
// was drawn within the last second (unless forced or bit 0x01 asks for blending regardless).
GFXSkinningData* AnimController::FindSkinningData(bool force) const
{
    const Object* owner = GetOwner();
    if (owner == nullptr || !owner->HasKinds(ObjectType::kShape))
        return nullptr;
    // The cast relies on the kind check above. The attributes can still be missing, hence the null
    // test that follows.
    const auto* shape = static_cast<const ObjectShapeAttributes*>(owner->GetAttributes(ObjectType::kShape));
    const GFXMeshInstance* instance = shape != nullptr ? shape->GetMeshInstance() : nullptr;
    if (instance == nullptr || instance->GetMesh() == nullptr ||
        (instance->GetStateFlags() & GFXMeshInstance::kStateSkinned) == 0)
        return nullptr;
    if (!force && (bits & kBitBlendWhenNotDrawn) == 0 && instance->GetElapsedTime() > 1.0f)
        return nullptr;
    GFXSkinningData* skinning = instance->GetSkinningData();
    return skinning != nullptr && skinning->GetSkeleton() != nullptr ? skinning : nullptr;
}

void AnimController::BlendJoints(bool force, f32 dt)
{
    GFXSkinningData* skinning = FindSkinningData(force);
    // Bounding volumes are invalidated only when at least one joint was written, so an idle
    // skeleton costs no recomputation.
    if (skinning != nullptr && BlendJointsInto(*skinning, dt))
        GetOwner()->InvalidateBoundingVolumesInternal(true, false);
}

// Every joint of the skeleton takes part, however many there are.
bool AnimController::BlendJointsInto(GFXSkinningData& skinning, f32 dt)
{
    const GFXSkeleton* skeleton = skinning.GetSkeleton();
    // From here on every path has to reach the Unlock call at the bottom, so do not return from
    // inside the joint loop.
    if (skeleton == nullptr || !skinning.Lock(GFXSkinningData::kLockWrite))
        return false;
    u32 selected[kCount];
    const AnimClip* clips[kCount];
    const u32 layerCount = SelectLayers(selected, clips);
    const bool ignoreScale = (bits & kBitIgnoreJointScale) != 0;
    // The same index addresses both the skeleton and the skinning data, so the smaller count
    // bounds the loop.
    const u32 jointCount = skeleton->GetJointCount() < skinning.GetJointCount() ? skeleton->GetJointCount()
                                                                                : skinning.GetJointCount();
    bool written = false;
    for (u32 j = 0; j < jointCount; ++j) {
        const GFXSkeleton::Joint& bind = skeleton->GetJointAt(j);
        const u32 key = skeleton->GetJointKeyAt(j);
        VKey t[kCount], addT[kCount], s[kCount], addS[kCount];
        RKey r[kCount];
        u32 tn = 0, addTn = 0, sn = 0, addSn = 0, rn = 0;
        bool animated = false;
        for (u32 k = 0; k < layerCount; ++k) {
            const BlendLayer& l = layers[selected[k]];
            const AnimChannel* channel = clips[k]->FindChannel(key);
            // A layer without a channel for this joint either steps aside, if its flag says so, or
            // takes part with the bind pose and pulls the joint towards it by its level.
            if (channel == nullptr && (l.flags & kLayerIgnoreNotAnimated) != 0)
                continue;
            animated = true;
            const bool additive = l.blendMode != AnimPlaybackBlendMode::kPlaybackBlendModeDefault;
            Vector3 translation;
            if (channel != nullptr &&
                TrackValue(ChooseTrack(*channel, AnimTrackType::kTrackTypeTranslation, l, dt), l.cursor, translation)) {
                // Only translations read from a track are scaled; the bind translation used as the
                // fallback is not.
                if (l.skeletonScale != 1.0f)
                    translation *= l.skeletonScale;
            } else {
                translation = bind.vTranslation;
            }
            // Additive layers store their distance from the bind pose. With a bind value of 5 and
            // a track value of 7, level 0.5 adds 1 to the base.
            if (additive)
                addT[addTn++] = {l.level, translation - bind.vTranslation};
            else
                t[tn++] = {l.level, translation};
            Quaternion rotation;
            if (channel == nullptr ||
                !TrackValue(ChooseTrack(*channel, AnimTrackType::kTrackTypeRotation, l, dt), l.cursor, rotation))
                rotation = bind.qRotation;
            // Additive layers contribute no rotation. When they are the only ones animating a
            // joint, it gets its bind rotation.
            if (!additive)
                r[rn++] = {l.level, rotation};
            // Both scale lists stay empty then, and BlendValue falls back to the bind scale.
            if (ignoreScale)
                continue;
            Vector3 scale;
            if (channel == nullptr ||
                !TrackValue(ChooseTrack(*channel, AnimTrackType::kTrackTypeScale, l, dt), l.cursor, scale))
                scale = bind.vScale;
            if (additive)
                addS[addSn++] = {l.level, scale - bind.vScale};
            else
                s[sn++] = {l.level, scale};
        }
        // A joint that every layer skipped keeps the local values already in the skinning data.
        if (!animated)
            continue;
        GFXSkinningData::Joint& joint = skinning.GetJoint(j);
        joint.vLocalTranslation = BlendValue(tn, t, addTn, addT, bind.vTranslation);
        joint.qLocalRotation = rn == 0 ? bind.qRotation : (rn == 1 ? r[0].rotation : ComputeFinalRotation(rn, r));
        joint.vLocalScale = BlendValue(sn, s, addSn, addS, bind.vScale);
        skinning.SetDirty();
        written = true;
    }
    skinning.Unlock();
    return written;
}

// Folds the keys one after another into the first by spherical interpolation, each by its share of
// the total weight. With two keys of weights 1 and 3, u is 0.75, so the result lies three quarters
// of the way from the first to the second.
Quaternion AnimController::ComputeFinalRotation(u32 count, const JointRBlendKey* keys)
{
    if (count == 0)
        return Quaternion();
    f32 total = 0.0f;
    for (u32 i = 0; i < count; ++i)
        total += keys[i].weight;
    Quaternion q = keys[0].rotation;
    for (u32 k = 1; k < count; ++k) {
        Quaternion other = keys[k].rotation;
        f32 m = q.Dot(other);
        // A quaternion and its negative are the same rotation. Flipping the sign makes the blend
        // take the shorter arc and keeps m from being negative.
        if (m < 0.0f) {
            other = -other;
            m = -m;
        }
        f32 u = total != 0.0f ? keys[k].weight / total : 0.0f;
        f32 a = 1.0f - u;
        // For nearly equal rotations sinTheta approaches zero, so the plain linear weights are
        // kept. This also keeps acos from seeing an m that rounding pushed above 1.
        if (1.0f - m > kEpsilon) {
            const f32 theta = std::acos(m);
            const f32 sinTheta = std::sin(theta);
            a = std::sin(a * theta) / sinTheta;
            u = std::sin(u * theta) / sinTheta;
        }
        q = q * a + other * u;
    }
    return q;
}

// Record -------------------------------------------------------------------------------

bool AnimController::Load(File& file, u8 version)
{
    // The old bank goes first, so a record that fails to name a new one leaves the controller
    // without a bank.
    SetAnimBank(nullptr);
    return ResourceBankEntries::ReadControllerRecord(
        file, ResourceType::AnimBank, [this](Resource* found) { SetAnimBank(static_cast<AnimBank*>(found)); },
        [this, &file, version](bool valid, const ResourceBankEntries::SectionLeft& left) {
            if (valid && version >= 30) {
                String channelName;
                valid = left() >= 4 && file.ReadStringLimited(channelName, left() - 4);
                SetObjectChannel(channelName);
            }
            if (valid && version >= 37) {
                // The 20 bytes are the five 4-byte fields read here. Checking them up front means
                // a section that is too short changes none of these members.
                valid = left() >= 20 && file.ReadUInt32(bits) && file.ReadFloat(minimumUpdateInterval) &&
                        file.ReadFloat(maximumUpdateInterval) && file.ReadFloat(fullRateScreenSize) &&
                        file.ReadFloat(lowestRateScreenSize);
            }
            // The adjustments for older versions must follow the read above, which would otherwise
            // overwrite them.
            if (version <= 40)
                bits |= kBitIgnoreJointScale;
            if (version <= 48)
                bits |= kBitPlaybackEnabled;
            // Clears bits 3 to 7 and keeps the rest, so 0x1FF becomes 0x107.
            if (version <= 50)
                bits &= ~0xF8u;
            return valid;
        },
        "Animation controller record is missing or truncated", "Malformed animation controller record");
}

// The order of the fields must match what Load reads. The channel key is not written because Load
// recomputes it from the name, and playback state such as clips, cursors and levels is not stored.
bool AnimController::Save(File& file)
{
    const bool written = file.BeginWriteSection() && file.WriteString(bank != nullptr ? bank->GetName() : String()) &&
                         file.WriteString(objectChannelName) && file.WriteUInt32(bits) &&
                         file.WriteFloat(minimumUpdateInterval) && file.WriteFloat(maximumUpdateInterval) &&
                         file.WriteFloat(fullRateScreenSize) && file.WriteFloat(lowestRateScreenSize);
    // The section is ended even when a write failed, and the result is true only if both
    // succeeded.
    return file.EndWriteSection() && written;
}

// The source must be an AnimController, since the cast is unchecked. The bank is shared with a
// reference of its own. Layer state is not copied, but SetAnimBank gives layer 0 the range of a
// newly set bank.
bool AnimController::CopyFrom(const ObjectController& source)
{
    const AnimController& other = static_cast<const AnimController&>(source);
    SetAnimBank(other.bank);
    objectChannelKey = other.objectChannelKey;
    objectChannelName = other.objectChannelName;
    bits = other.bits;
    minimumUpdateInterval = other.minimumUpdateInterval;
    maximumUpdateInterval = other.maximumUpdateInterval;
    fullRateScreenSize = other.fullRateScreenSize;
    lowestRateScreenSize = other.lowestRateScreenSize;
    return true;
}

bool AnimController::SearchReferencedResources(u32 type, Array<ResourceRef>& resources, bool filter)
{
    if (bank == nullptr)
        return false;
    bool added = false;
    // With filter set, the bank itself is listed only if it was modified.
    if ((type == ResourceType::AnimBank || type == ResourceType::kAny) && !(filter && !bank->IsModified(false)))
        added = resources.AddIfNotPresent(ResourceRef(ResourceType::AnimBank, bank->GetName()));
    // The bank's own search comes first in the expression, because a true added on the left would
    // skip it.
    return bank->SearchReferencedResources(type, resources, filter) || added;
}

} // namespace Corvane::EngineCore
