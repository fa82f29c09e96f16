/*
 * Drives an object's animation controller with small clips built in memory and checks the cursors,
 * levels, blended joints, object motion and stored record. Clips go into a bank, the bank goes to
 * the controller, and each of its eight layers plays one clip of the bank at its own cursor, speed
 * and level. Update moves the cursors and levels by the time step, then blends the result into the
 * owner's skinned mesh or transform, while BlendJointsInto runs the joint blend alone on skinning
 * data that a test supplies. Channels are matched to joints by the CRC of their name.
 */
#include "AnimClipTestsSupport.h"

#include "EngineCore/HighLevel/Animation/AnimBank.h"
#include "EngineCore/HighLevel/Animation/AnimClip.h"
#include "EngineCore/HighLevel/Animation/AnimController.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectShapeAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectFactory.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/Kernel/ResourceType.h"
#include "EngineCore/LowLevel/Core/Crc32.h"
#include "EngineCore/LowLevel/Graphics/GFXMesh.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshInstance.h"
#include "EngineCore/LowLevel/Graphics/GFXSkeleton.h"
#include "EngineCore/LowLevel/Graphics/GFXSkinningData.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace Corvane::EngineCore;
using namespace AnimTestsSupport;

namespace {

u32 Crc(const char* name)
{
    // Uses seed 0. Channels are added under this key and joints are looked up by it, so both sides
    // have to agree.
    return Crc32::ComputeString(name, 0);
}

Quaternion AboutY(f32 radians)
{
    return Quaternion(0.0f, std::sin(radians / 2), 0.0f, std::cos(radians / 2));
}

void ExpectNear(const Vector3& a, const Vector3& b)
{
    EXPECT_NEAR(a.x, b.x, 1e-5f);
    EXPECT_NEAR(a.y, b.y, 1e-5f);
    EXPECT_NEAR(a.z, b.z, 1e-5f);
}

// Gives each test an object with an animation controller and an empty bank. The bank is not
// attached yet, so a test can fill it first and then call SetAnimBank, which sets up the layers'
// key frame range.
class AnimControllerTest : public KernelFixture {
protected:
    void SetUp() override
    {
        KernelFixture::SetUp();
        factory = kernel->GetResourceFactory();
        bank = static_cast<AnimBank*>(factory->CreateTemporaryResource(ResourceType::AnimBank));
        ASSERT_NE(bank, nullptr);
        object = kernel->GetObjectFactory()->CreateObject(0, 0);
        ASSERT_NE(object, nullptr);
        ASSERT_TRUE(object->CreateAnimController());
        controller = static_cast<AnimController*>(object->GetController(ObjectControllerType::kIndexAnimation));
        ASSERT_NE(controller, nullptr);
    }
    void TearDown() override
    {
        // The null checks matter because SetUp can stop at a failed ASSERT with some members
        // unset. The releases come before the base TearDown, which shuts down the kernel that made
        // these objects.
        if (object != nullptr)
            object->Release();
        for (AnimClip* clip : clips)
            clip->Release();
        if (bank != nullptr)
            bank->Release();
        KernelFixture::TearDown();
    }

    // A clip in the bank under the index, spanning frames 0 to 10 through a filler channel.
    AnimClip* AddClip(u32 index)
    {
        AnimClip* clip = static_cast<AnimClip*>(factory->CreateTemporaryResource(ResourceType::AnimClip));
        clips.push_back(clip);
        // The two filler keys give a clip the range 0 to 10 even when its real channels have a
        // single key at frame 0. The range is computed here once, so a test that later adds a key
        // past frame 10 must compute it again before attaching the bank.
        SetTranslation(clip, "Filler", 0, Vector3());
        SetTranslation(clip, "Filler", 10, Vector3());
        clip->ComputeKeyFrameRange();
        bank->SetClip(index, clip);
        return clip;
    }
    static AnimChannel* Channel(AnimClip* clip, const char* name)
    {
        // Adding a key that is already there is refused and changes nothing, so the lookup returns
        // the channel whether it is new or old.
        clip->AddChannel(Crc(name), String(name));
        return clip->FindChannel(Crc(name));
    }
    static void SetTranslation(AnimClip* clip, const char* name, u32 frame, const Vector3& value)
    {
        AnimChannel* channel = Channel(clip, name);
        // AddTrack succeeds when the track is new, and that is when the curve gets its key type.
        // It has to happen before the first AddKey, which refuses keys on a curve without a type.
        if (channel->AddTrack(AnimTrackType::kTrackTypeTranslation))
            channel->GetTrack(1)->GetCurve().SetKeyType(AnimCurve::kKeyTypeVector3);
        channel->GetTrack(1)->GetCurve().AddKey(frame, value);
    }
    static void SetRotation(AnimClip* clip, const char* name, u32 frame, const Quaternion& value)
    {
        AnimChannel* channel = Channel(clip, name);
        if (channel->AddTrack(AnimTrackType::kTrackTypeRotation))
            channel->GetTrack(2)->GetCurve().SetKeyType(AnimCurve::kKeyTypeQuaternion);
        channel->GetTrack(2)->GetCurve().AddKey(frame, value);
    }

    ResourceFactory* factory = nullptr;
    AnimBank* bank = nullptr;
    std::vector<AnimClip*> clips;
    Object* object = nullptr;
    AnimController* controller = nullptr;
};

} // namespace

TEST_F(AnimControllerTest, DefaultsAndBankRange)
{
    EXPECT_EQ(controller->GetBits(), AnimController::kBitPlaybackEnabled);
    EXPECT_EQ(controller->GetTimeSinceLastBlend(), 9999.0f);
    EXPECT_EQ(controller->GetLayer(0)->level, 1.0f);
    EXPECT_EQ(controller->GetLayer(1)->level, 0.0f);
    // Layers run from 0 to 7, and asking for layer 8 gives null.
    EXPECT_EQ(controller->GetLayer(7)->flags, 0x0D);
    EXPECT_EQ(controller->GetLayer(8), nullptr);

    AnimClip* clip = AddClip(3);
    // Moves the clip's last key to frame 25, so its range has to be computed again. The bank has
    // no clip 0, yet layer 0 takes the end of 25 from clip 3 while its clip index stays 0.
    SetTranslation(clip, "Filler", 25, Vector3());
    clip->ComputeKeyFrameRange();
    AddClip(7);
    controller->SetAnimBank(bank);
    // One reference belongs to the fixture and one to the controller.
    EXPECT_EQ(bank->GetRefCount(), 2u);
    EXPECT_EQ(controller->GetLayer(0)->keyFrameEnd, 25u);
    EXPECT_EQ(controller->GetLayer(0)->cursor, 0.0f);
    EXPECT_EQ(controller->GetLayer(0)->clipIndex, 0u);

    controller->SetCurrentClip(1, 7);
    EXPECT_EQ(controller->GetDirty(), AnimController::kDirtyBlend);
    EXPECT_EQ(controller->GetLayer(1)->keyFrameEnd, 10u);
    // Moving an end of the range drags the cursor along: an end of 4 pulls it down from 6 to 4,
    // and a begin of 5 then pushes it up to 5.
    controller->SetPlaybackCursor(1, 6.0f);
    controller->SetPlaybackKeyFrameEnd(1, 4);
    EXPECT_EQ(controller->GetLayer(1)->cursor, 4.0f);
    controller->SetPlaybackKeyFrameBegin(1, 5);
    EXPECT_EQ(controller->GetLayer(1)->cursor, 5.0f);
    // Layer 9 does not exist, so the call does nothing. The level of 3 on layer 2 is cut to 1.
    controller->SetPlaybackLevel(9, 1.0f, 0.0f);
    controller->SetPlaybackLevel(2, 3.0f, 0.0f);
    EXPECT_EQ(controller->GetLayer(2)->level, 1.0f);
}

// One update of step 1 (speed 2, dt 0.5) over frames 0..10, by playback mode.
TEST_F(AnimControllerTest, CursorsByPlaybackMode)
{
    AddClip(0);
    controller->SetAnimBank(bank);
    // Looping takes 9.5 + 1 to 0.5, and reversed looping takes 0.5 - 1 to 9.5. The mirrored loop
    // reflects 10.5 back to 9.5 and turns around. Playing once stops at 10, and the step that
    // arrives there is not yet out of range; the next one is, provided the ignore setting is on.
    // Mode 7 is unknown and leaves the cursor where it was.
    const struct {
        u32 mode;
        f32 cursor;
        bool forward;
        bool ignoreOutOfRange;
        f32 expected;
        bool expectedForward;
        bool outOfRange;
    } cases[] = {
        {AnimPlaybackMode::kPlaybackModeLoop, 9.5f, true, true, 0.5f, true, false},
        {AnimPlaybackMode::kPlaybackModeLoop, 3.0f, true, true, 4.0f, true, false},
        {AnimPlaybackMode::kPlaybackModeLoopReversed, 0.5f, true, true, 9.5f, true, false},
        {AnimPlaybackMode::kPlaybackModeLoopMirrored, 9.5f, true, true, 9.5f, false, false},
        {AnimPlaybackMode::kPlaybackModeLoopMirrored, 0.5f, false, true, 0.5f, true, false},
        {AnimPlaybackMode::kPlaybackModeOnce, 9.5f, true, true, 10.0f, true, false},
        {AnimPlaybackMode::kPlaybackModeOnce, 10.0f, true, true, 10.0f, true, true},
        {AnimPlaybackMode::kPlaybackModeOnce, 10.0f, true, false, 10.0f, true, false},
        {AnimPlaybackMode::kPlaybackModeOnceReversed, 0.5f, true, true, 0.0f, true, false},
        {AnimPlaybackMode::kPlaybackModeOnceReversed, 0.0f, true, true, 0.0f, true, true},
        {7, 4.0f, true, true, 4.0f, true, false},
    };
    for (const auto& c : cases) {
        // The bank has no clip 1, so going there and back makes the layer start afresh on clip 0.
        // Without it a direction left over from the row before would carry into this one.
        controller->SetCurrentClip(0, 1);
        controller->SetCurrentClip(0, 0);
        if (!c.forward) {
            // Reach the backward half of the mirrored loop first.
            controller->SetPlaybackMode(0, AnimPlaybackMode::kPlaybackModeLoopMirrored);
            controller->SetPlaybackSpeed(0, 2.0f);
            controller->SetPlaybackCursor(0, 9.5f);
            // From 9.5 a step of 1 passes the end and turns the layer backward. The calls below
            // change mode, speed and cursor but keep that direction, which the row starting at 0.5
            // depends on.
            controller->Update(nullptr, true, 0.5f);
        }
        controller->SetPlaybackMode(0, c.mode);
        controller->SetPlaybackIgnoreIfCursorOutOfRange(0, c.ignoreOutOfRange);
        controller->SetPlaybackSpeed(0, 2.0f);
        controller->SetPlaybackCursor(0, c.cursor);
        controller->Update(nullptr, false, 0.5f);
        const AnimController::BlendLayer* layer = controller->GetLayer(0);
        EXPECT_EQ(layer->cursor, c.expected) << c.mode << " " << c.cursor;
        EXPECT_EQ((layer->flags & AnimController::kLayerForward) != 0, c.expectedForward) << c.mode << " " << c.cursor;
        EXPECT_EQ((layer->flags & AnimController::kLayerOutOfRange) != 0, c.outOfRange) << c.mode << " " << c.cursor;
    }
}

// A step longer than the clip wraps as often as needed: speed 60, dt 0.5 over frames 0..10.
TEST_F(AnimControllerTest, LongStepsWrapAsOftenAsNeeded)
{
    AddClip(0);
    controller->SetAnimBank(bank);
    // A step is 60 * 0.5 = 30 frames, three whole loops, so plain and reversed looping land where
    // they began. The mirrored row from 7 runs 3 to the end, 10 back, 10 forward and 7 back,
    // giving 3 backward. The next step runs 3 to the begin, 10 forward, 10 back and 7 forward,
    // giving 7.
    const struct {
        u32 mode;
        f32 cursor;
        f32 expected[3];
        bool forwardAfterFirst;
    } cases[] = {
        {AnimPlaybackMode::kPlaybackModeLoop, 5.0f, {5.0f, 5.0f, 5.0f}, true},
        {AnimPlaybackMode::kPlaybackModeLoop, 2.0f, {2.0f, 2.0f, 2.0f}, true},
        {AnimPlaybackMode::kPlaybackModeLoopReversed, 5.0f, {5.0f, 5.0f, 5.0f}, true},
        {AnimPlaybackMode::kPlaybackModeLoopReversed, 2.0f, {2.0f, 2.0f, 2.0f}, true},
        // 5 + 30: to the end, back to the begin, to the end again, then 5 back.
        {AnimPlaybackMode::kPlaybackModeLoopMirrored, 5.0f, {5.0f, 5.0f, 5.0f}, false},
        // 7 + 30: to the end, back to the begin, to the end again, then 7 back.
        {AnimPlaybackMode::kPlaybackModeLoopMirrored, 7.0f, {3.0f, 7.0f, 3.0f}, false},
    };
    for (const auto& c : cases) {
        // Both mirrored rows count on starting forward, and the first leaves the layer going
        // backward, so the clip is switched away and back to reset it.
        controller->SetCurrentClip(0, 1);
        controller->SetCurrentClip(0, 0);
        controller->SetPlaybackMode(0, c.mode);
        controller->SetPlaybackSpeed(0, 60.0f);
        controller->SetPlaybackCursor(0, c.cursor);
        for (u32 i = 0; i < 3; ++i) {
            controller->Update(nullptr, false, 0.5f);
            EXPECT_FLOAT_EQ(controller->GetLayer(0)->cursor, c.expected[i]) << c.mode << " " << c.cursor << " " << i;
            if (i == 0) {
                EXPECT_EQ((controller->GetLayer(0)->flags & AnimController::kLayerForward) != 0, c.forwardAfterFirst)
                    << c.mode << " " << c.cursor;
            }
        }
    }

    // Mirrored over 0..10 from 9 with a step of 14: 5 past the end, back past the begin by 3,
    // then forward.
    controller->SetPlaybackMode(0, AnimPlaybackMode::kPlaybackModeLoopMirrored);
    controller->SetCurrentClip(0, 1);
    controller->SetCurrentClip(0, 0);
    controller->SetPlaybackSpeed(0, 28.0f);
    controller->SetPlaybackCursor(0, 9.0f);
    controller->Update(nullptr, false, 0.5f);
    EXPECT_FLOAT_EQ(controller->GetLayer(0)->cursor, 3.0f);
    EXPECT_NE(controller->GetLayer(0)->flags & AnimController::kLayerForward, 0);
}

TEST_F(AnimControllerTest, LevelsFadeToTheirTargetAndStop)
{
    AddClip(0);
    controller->SetAnimBank(bank);
    // Fading from 0 to 1 in 0.5 seconds is a rate of 2 per second, so each 0.25 second update adds
    // 0.5. The third update must not overshoot, and the rate drops to 0 once the target is
    // reached.
    controller->SetPlaybackLevel(1, 1.0f, 0.5f);
    const f32 expected[] = {0.5f, 1.0f, 1.0f};
    for (f32 level : expected) {
        controller->Update(nullptr, false, 0.25f);
        EXPECT_EQ(controller->GetLayer(1)->level, level);
    }
    EXPECT_EQ(controller->GetLayer(1)->levelRate, 0.0f);

    // Nothing moves without playback or without a bank.
    controller->SetBit(AnimController::kBitPlaybackEnabled, false);
    controller->SetPlaybackCursor(0, 2.0f);
    controller->Update(nullptr, false, 0.5f);
    EXPECT_EQ(controller->GetLayer(0)->cursor, 2.0f);
}

TEST_F(AnimControllerTest, UpdateIntervalFollowsScreenSize)
{
    // Until rates are set the interval is 0.
    EXPECT_EQ(controller->ComputeUpdateInterval(50.0f), 0.0f);
    // The interval is 0.1 from size 100 upward and 0.5 from size 20 downward, with a straight line
    // between. Size 60 is halfway, which gives 0.3.
    controller->SetUpdateRates(0.1f, 0.5f, 100.0f, 20.0f);
    EXPECT_NEAR(controller->ComputeUpdateInterval(60.0f), 0.3f, 1e-6f);
    EXPECT_EQ(controller->ComputeUpdateInterval(100.0f), 0.1f);
    EXPECT_EQ(controller->ComputeUpdateInterval(250.0f), 0.1f);
    EXPECT_EQ(controller->ComputeUpdateInterval(20.0f), 0.5f);
    EXPECT_EQ(controller->ComputeUpdateInterval(5.0f), 0.5f);
}

TEST_F(AnimControllerTest, RotationBlendIsWeightedSlerp)
{
    // The second key is a turn of 1.2 with its sign flipped, so the blend has to bring it back to
    // the same side first. Three quarters of the way from 0 to 1.2 is 0.9.
    const AnimController::JointRBlendKey keys[] = {{0.25f, Quaternion()}, {0.75f, -AboutY(1.2f)}};
    const Quaternion q = AnimController::ComputeFinalRotation(2, keys);
    const Quaternion expected = AboutY(0.9f);
    EXPECT_NEAR(q.y, expected.y, 1e-5f);
    EXPECT_NEAR(q.w, expected.w, 1e-5f);
    // With a count of 1 the first key comes back as it is, whatever its weight.
    EXPECT_EQ(AnimController::ComputeFinalRotation(1, keys), Quaternion());
}

// Eight layers on a three-joint skeleton: six default layers averaged by level, two additive
// layers adding weighted offsets, a joint no clip animates left alone, and a layer without a
// channel that contributes the bind pose.
TEST_F(AnimControllerTest, EightLayerBlendOnASmallSkeleton)
{
    auto* skeleton = static_cast<GFXSkeleton*>(GFXSkeleton::Create());
    const Vector3 bindT(0, 1, 0);
    skeleton->AddJoint(String("Arm"), bindT, Quaternion(), Vector3(1, 1, 1));
    skeleton->AddJoint(String("Still"), Vector3(5, 5, 5), Quaternion(), Vector3(1, 1, 1));
    skeleton->AddJoint(String("Hand"), Vector3(0, 0, 0), Quaternion(), Vector3(2, 2, 2));
    GFXSkinningData skinning(skeleton);
    // The test gives up its own reference here. From now on the skeleton is reached through the
    // skinning data.
    skeleton->Release();

    // Layers 0 to 5 are averaged and their levels add up to 3. Their x values 1 to 6 weigh in at
    // 9.25, so the arm's x is about 3.083. Layers 6 and 7 add 2 * 0.5 in y and 4 * 0.25 in z, for
    // a final (3.083, 1, 1).
    const f32 levels[8] = {1.0f, 0.5f, 0.25f, 0.25f, 0.5f, 0.5f, 0.5f, 0.25f};
    Vector3 weighted;
    f32 total = 0.0f;
    for (u32 k = 0; k < 8; ++k) {
        AnimClip* clip = AddClip(k);
        const bool additive = k >= 6;
        // An additive clip is keyed as the bind pose plus its offset, because the blend takes the
        // bind pose off before weighting. Clips of the averaged layers hold plain positions that
        // replace the bind pose.
        const Vector3 t = additive ? bindT + (k == 6 ? Vector3(0, 2, 0) : Vector3(0, 0, 4)) : Vector3(f32(k + 1), 0, 0);
        SetTranslation(clip, "Arm", 0, t);
        SetRotation(clip, "Arm", 0, AboutY(0.4f));
        if (k == 0)
            SetTranslation(clip, "Hand", 0, Vector3(8, 0, 0));
        // Adds up the expected average by hand, leaving out the additive layers since they do not
        // share in the total weight.
        if (!additive) {
            weighted += t * levels[k];
            total += levels[k];
        }
    }
    controller->SetAnimBank(bank);
    for (u32 k = 0; k < 8; ++k) {
        controller->SetCurrentClip(k, k);
        controller->SetPlaybackLevel(k, levels[k], 0.0f);
        controller->SetPlaybackBlendMode(k, k >= 6 ? AnimPlaybackBlendMode::kPlaybackBlendModeAdditive : 0);
    }
    // Layer 1 blends the bind pose into joints its clip does not animate.
    controller->SetPlaybackIgnoreNotAnimatedChannels(1, false);
    // Joints keep their own scale with this bit set, which is why "Hand" still has its 2, 2, 2
    // after the blend.
    controller->SetBit(AnimController::kBitIgnoreJointScale, true);
    // Joints are in key order, not in the order they were added.
    const u32 arm = skinning.GetSkeleton()->FindJointIndex(Crc("Arm"));
    const u32 still = skinning.GetSkeleton()->FindJointIndex(Crc("Still"));
    const u32 hand = skinning.GetSkeleton()->FindJointIndex(Crc("Hand"));
    // Starts the joint away from its bind pose of (5, 5, 5), so that finding the bind pose
    // afterwards proves that the blend wrote it.
    skinning.GetJoint(still).vLocalTranslation = Vector3(7, 7, 7);

    ASSERT_TRUE(controller->BlendJointsInto(skinning, 0.0f));
    const Vector3 additiveOffset = Vector3(0, 2, 0) * 0.5f + Vector3(0, 0, 4) * 0.25f;
    ExpectNear(skinning.GetJoint(arm).vLocalTranslation, weighted * (1.0f / total) + additiveOffset);
    // The unlock recomputed the model-space pose of the root joint.
    ExpectNear(skinning.GetJoint(arm).vPosition, weighted * (1.0f / total) + additiveOffset);
    // All eight clips hold the same turn of 0.4, and the joint ends at 0.4, so the additive layers
    // are not expected to turn it any further.
    EXPECT_NEAR(skinning.GetJoint(arm).qLocalRotation.y, AboutY(0.4f).y, 1e-5f);
    EXPECT_EQ(skinning.GetJoint(arm).vLocalScale, Vector3(1, 1, 1));
    // "Still" has no channel anywhere; only layer 1 contributes, with the bind pose.
    EXPECT_EQ(skinning.GetJoint(still).vLocalTranslation, Vector3(5, 5, 5));
    // "Hand": layer 0's key (level 1) and layer 1's bind pose (level 0.5).
    ExpectNear(skinning.GetJoint(hand).vLocalTranslation, Vector3(8, 0, 0) * (1.0f / 1.5f));
    EXPECT_EQ(skinning.GetJoint(hand).vLocalScale, Vector3(2, 2, 2));

    // With every layer ignoring channels it lacks, the joint keeps its pose.
    controller->SetPlaybackIgnoreNotAnimatedChannels(1, true);
    // Again a value that differs from the bind pose, this time to show that the joint is left
    // untouched.
    skinning.GetJoint(still).vLocalTranslation = Vector3(7, 7, 7);
    controller->BlendJointsInto(skinning, 0.0f);
    EXPECT_EQ(skinning.GetJoint(still).vLocalTranslation, Vector3(7, 7, 7));
}

TEST_F(AnimControllerTest, TwoLevelsWeightAndASingleLayerIsUnweighted)
{
    auto* skeleton = static_cast<GFXSkeleton*>(GFXSkeleton::Create());
    skeleton->AddJoint(String("J"), Vector3(), Quaternion(), Vector3(1, 1, 1));
    GFXSkinningData skinning(skeleton);
    skeleton->Release();
    SetTranslation(AddClip(0), "J", 0, Vector3(4, 0, 0));
    SetTranslation(AddClip(1), "J", 0, Vector3(0, 8, 0));
    controller->SetAnimBank(bank);
    controller->SetCurrentClip(1, 1);
    // Layer 1 is still at level 0, so layer 0 is the sole contributor and gives its full 4 despite
    // a level of 0.1.
    controller->SetPlaybackLevel(0, 0.1f, 0.0f);
    controller->BlendJointsInto(skinning, 0.0f);
    EXPECT_EQ(skinning.GetJoint(0).vLocalTranslation, Vector3(4, 0, 0));
    controller->SetPlaybackLevel(0, 0.25f, 0.0f);
    // Both layers count now, with weights that add up to 1: 4 * 0.25 = 1 in x and 8 * 0.75 = 6 in
    // y.
    controller->SetPlaybackLevel(1, 0.75f, 0.0f);
    controller->BlendJointsInto(skinning, 0.0f);
    ExpectNear(skinning.GetJoint(0).vLocalTranslation, Vector3(1, 6, 0));
}

// Joint counts are not cut short: every joint of the largest skeleton blends (joint indexes are
// 8-bit with 255 meaning none, so skeletons stop at 255 joints).
TEST_F(AnimControllerTest, EveryJointOfTheLargestSkeletonBlends)
{
    auto* skeleton = static_cast<GFXSkeleton*>(GFXSkeleton::Create());
    AnimClip* clip = AddClip(0);
    for (u32 j = 0; j < 255; ++j) {
        const std::string name = "Joint" + std::to_string(j);
        ASSERT_TRUE(skeleton->AddJoint(String(name.c_str()), Vector3(), Quaternion(), Vector3(1, 1, 1)));
        // The joint's own number is its x value, so a joint that was skipped or given another
        // joint's track shows up in the check below.
        SetTranslation(clip, name.c_str(), 0, Vector3(f32(j), 0, 0));
    }
    EXPECT_FALSE(skeleton->AddJoint(String("Joint255"), Vector3(), Quaternion(), Vector3(1, 1, 1)));
    GFXSkinningData skinning(skeleton);
    skeleton->Release();
    controller->SetAnimBank(bank);
    ASSERT_TRUE(controller->BlendJointsInto(skinning, 0.0f));
    ASSERT_EQ(skinning.GetJointCount(), 255u);
    for (u32 j = 0; j < 255; ++j) {
        // Joints are kept in key order, so the loop counter is not the joint's index and the
        // lookup has to go by name.
        const u32 index = skinning.GetSkeleton()->FindJointIndex(Crc(("Joint" + std::to_string(j)).c_str()));
        ASSERT_NE(index, kInvalidIndex);
        EXPECT_EQ(skinning.GetJoint(index).vLocalTranslation.x, f32(j)) << j;
    }
}

// Through the object: the update blends into the skinned mesh instance of the owner's shape.
TEST_F(AnimControllerTest, UpdateBlendsTheShapeSkeleton)
{
    // The shape attributes must exist before a mesh instance can be created on them.
    ASSERT_TRUE(object->CreateAttributes(ObjectType::kShape, false));
    auto* skeleton = static_cast<GFXSkeleton*>(GFXSkeleton::Create());
    skeleton->AddJoint(String("Head"), Vector3(), Quaternion(), Vector3(1, 1, 1));
    GFXMesh* mesh = static_cast<GFXMesh*>(GFXMesh::Create());
    mesh->SetSkeleton(skeleton);
    // The mesh now has the skeleton and, further down, the shape has the mesh, so the test drops
    // its own references as soon as each is handed over.
    skeleton->Release();
    auto* shape = static_cast<ObjectShapeAttributes*>(object->GetAttributes(ObjectType::kShape));
    ASSERT_TRUE(shape->CreateMeshInstance(mesh));
    mesh->Release();
    SetTranslation(AddClip(0), "Head", 0, Vector3(0, 3, 0));
    controller->SetAnimBank(bank);

    // A time step of 0 moves no cursor but still blends, which lets the pose at frame 0 be
    // checked.
    controller->Update(nullptr, false, 0.0f);
    GFXSkinningData* skinning = shape->GetMeshInstance()->GetSkinningData();
    ASSERT_NE(skinning, nullptr);
    EXPECT_EQ(skinning->GetJoint(0).vLocalTranslation, Vector3(0, 3, 0));
    // The model-space position must follow the local one within the same update.
    EXPECT_EQ(skinning->GetJoint(0).vPosition, Vector3(0, 3, 0));
}

TEST_F(AnimControllerTest, ObjectChannelDrivesTheOwnerTransform)
{
    SetTranslation(AddClip(0), "Root", 0, Vector3(1, 0, 0));
    SetTranslation(AddClip(1), "Root", 0, Vector3(0, 2, 0));
    controller->SetAnimBank(bank);
    controller->SetObjectChannel(String("Root"));
    EXPECT_EQ(controller->GetObjectChannelKey(), Crc("Root"));
    controller->SetCurrentClip(1, 1);
    controller->SetPlaybackLevel(0, 0.25f, 0.0f);
    // The levels add up to 1, so the first update gives 1 * 0.25 = 0.25 in x and 2 * 0.75 = 1.5 in
    // y.
    controller->SetPlaybackLevel(1, 0.75f, 0.0f);

    controller->Update(nullptr, false, 0.0f);
    ExpectNear(object->GetTransform().GetTranslation(), Vector3(0.25f, 1.5f, 0));
    // With this bit each layer counts in full instead of by its level, and the two translations
    // simply add up to (1, 2, 0).
    controller->SetBit(AnimController::kBitObjectChannelFullLevels, true);
    controller->Update(nullptr, false, 0.0f);
    ExpectNear(object->GetTransform().GetTranslation(), Vector3(1, 2, 0));
    controller->SetBit(AnimController::kBitObjectChannelNoTranslation, true);
    // A position the clips never produce, so that finding it unchanged shows that the update wrote
    // no translation.
    object->GetTransform().SetTranslation(Vector3(9, 9, 9), kParentSpace);
    controller->Update(nullptr, false, 0.0f);
    EXPECT_EQ(object->GetTransform().GetTranslation(), Vector3(9, 9, 9));
}

// Root motion: the object moves by what the channel travels, also across a loop wrap.
TEST_F(AnimControllerTest, IncrementalObjectChannelCarriesMotionAcrossLoops)
{
    AnimClip* clip = AddClip(0);
    SetTranslation(clip, "Root", 0, Vector3());
    SetTranslation(clip, "Root", 10, Vector3(10, 0, 0));
    controller->SetAnimBank(bank);
    controller->SetObjectChannel(String("Root"));
    controller->SetBit(AnimController::kBitObjectChannelIncremental, true);
    controller->SetPlaybackCursor(0, 0.0f);
    // One update covers 40 * 0.1 = 4 frames, and the channel travels one unit per frame.
    controller->SetPlaybackSpeed(0, 40.0f);
    // The first update has no earlier pose to measure from and moves nothing. A later step that
    // wraps from frame 8 to frame 2 must count 2 units up to the end and 2 from the begin, which
    // is 4 and not -6.
    const f32 expected[] = {0, 4, 8, 12, 16};
    for (f32 x : expected) {
        controller->Update(nullptr, false, 0.1f);
        EXPECT_NEAR(object->GetTransform().GetTranslation().x, x, 1e-4f);
    }

    // Steps of 25 frames pass more than one loop: each whole loop adds its 10 units.
    controller->SetCurrentClip(0, 1);
    controller->SetCurrentClip(0, 0);
    controller->SetPlaybackSpeed(0, 250.0f);
    // The object keeps the distance it has already covered, so the second half is measured from
    // here. The clip change starts the motion afresh, and the first update again moves nothing.
    const f32 start = object->GetTransform().GetTranslation().x;
    for (f32 x : {0.0f, 25.0f, 50.0f}) {
        controller->Update(nullptr, false, 0.1f);
        EXPECT_NEAR(object->GetTransform().GetTranslation().x - start, x, 1e-3f);
    }
}

TEST_F(AnimControllerTest, RecordVersionsAndRoundTrip)
{
    std::string emptyBank;
    PutU32(emptyBank, 0);
    // Load looks the bank up by name, so the file has to be there first. A bank holding no clips
    // is enough.
    ASSERT_TRUE(WriteResource(BankPath("Hero"), 2, emptyBank));

    // Version 36: bank and object channel name only; bits become 0x06.
    std::string v36;
    PutString(v36, "Hero");
    PutString(v36, "Root");
    ScratchFile old(Section(v36));
    ASSERT_TRUE(controller->Load(old.file, 36));
    ASSERT_NE(controller->GetAnimBank(), nullptr);
    EXPECT_STREQ(controller->GetAnimBank()->GetName().GetBuffer(), "Hero");
    EXPECT_STREQ(controller->GetObjectChannelName().GetBuffer(), "Root");
    EXPECT_EQ(controller->GetBits(), 0x06u);

    // Version 52 keeps every bit; save, load and save again give the same bytes.
    std::string v52;
    PutString(v52, "Hero");
    PutString(v52, "");
    // The bits are followed by four floats for the update rates, of which the third is the
    // full-rate screen size checked below. With its two strings the payload comes to 8 + 4 + 4 +
    // 16 = 32 bytes.
    PutU32(v52, 0xC5);
    for (f32 v : {0.05f, 0.2f, 300.0f, 10.0f})
        PutF32(v52, v);
    ScratchFile current(Section(v52));
    ASSERT_TRUE(controller->Load(current.file, 52));
    EXPECT_EQ(controller->GetBits(), 0xC5u);
    EXPECT_EQ(controller->GetFullRateScreenSize(), 300.0f);
    ScratchFile saved;
    ASSERT_TRUE(controller->Save(saved.file));
    // Save writes the section size itself, so the result is compared with the whole section and
    // not just the payload.
    EXPECT_EQ(saved.Bytes(), Section(v52));

    // An unknown bank leaves the controller without one; cut records fail.
    std::string missing;
    PutString(missing, "Nobody");
    ScratchFile unknown(Section(missing));
    // Version 20 is given the bank name alone, with no object channel name after it. A bank that
    // cannot be found is not a load error: the call succeeds and the controller reports itself
    // empty.
    EXPECT_TRUE(controller->Load(unknown.file, 20));
    EXPECT_EQ(controller->GetAnimBank(), nullptr);
    EXPECT_TRUE(controller->IsEmptyAfterLoad());
    // The second cut is a well-formed section whose 12 bytes hold just the two strings and end
    // before the bits. The third keeps the size of 32 but has 16 payload bytes left, or 20 with
    // the tail.
    const std::string cuts[] = {"", Section(v52.substr(0, 12)), Section(v52).substr(0, 20)};
    for (const std::string& cut : cuts) {
        // For the empty cut the tail itself is read as the section size, which is far more than
        // the file holds.
        ScratchFile file(cut + "tail");
        EXPECT_FALSE(controller->Load(file.file, 52)) << cut.size();
    }
}
