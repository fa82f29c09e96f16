/*
 * Exercises GFXSkinningData on a small three-joint skeleton: bind pose, locked writes, local and
 * custom translations, scale, overrides, clones and attached transforms. Tests change joint inputs
 * between Lock and Unlock, then read back the derived position, rotation, scale or skin matrix.
 * Derived values refresh when a write lock is released with the dirty bit set, so an edit that
 * should show has to follow that whole sequence. Joints are addressed by index, mostly found
 * through name keys in the skeleton the data was built on.
 */
#include "EngineCore/LowLevel/Graphics/GFXSkinningData.h"

#include "EngineCore/LowLevel/Core/Maths/Transform.h"
#include "EngineCore/LowLevel/Graphics/GFXSkeleton.h"

#include "GFXMeshTestSupport.h"

#include <cmath>

using namespace Corvane::EngineCore;

namespace {

using SD = GFXSkinningData;

u32 Key(const char* name)
{
    return GFXSkeleton::ComputeJointKey(String(name));
}

Quaternion About(const Vector3& axis, f32 radians)
{
    Quaternion q;
    q.SetAxisAngle(axis, radians);
    return q;
}

void ExpectNear(const Vector3& actual, const Vector3& expected, f32 tolerance = 1e-5f)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

void ExpectSameRotation(const Quaternion& a, const Quaternion& b)
{
    // A quaternion and its negation describe the same turn, so the sign of the dot product is
    // dropped. For unit quaternions a magnitude of 1 means equal rotations.
    EXPECT_NEAR(std::fabs(a.Dot(b)), 1.0f, 1e-5f);
}

// Root (rotated, raised), Arm (child of Root, rotated), Hand (child of Arm).
GFXSkeleton* NewRig()
{
    auto* skeleton = static_cast<GFXSkeleton*>(GFXSkeleton::Create());
    skeleton->AddJoint(String("Root"), {0, 1, 0}, About({0, 1, 0}, 0.5f), {1, 1, 1});
    // Root and Arm turn about different axes, so Arm's and Hand's axes differ from the world's. A
    // mix-up of local and world space then shows up as a wrong position.
    skeleton->AddJoint(String("Arm"), {1, 0, 0}, About({0, 0, 1}, 0.3f), {1, 1, 1}, Key("Root"));
    skeleton->AddJoint(String("Hand"), {0, 2, 0}, Quaternion(), {1, 1, 1}, Key("Arm"));
    return skeleton;
}

struct Rig {
    // Members initialise in declaration order, so skeleton has to stay declared above data, which
    // is built from it.
    Rig() : skeleton(NewRig()), data(skeleton)
    {
        root = skeleton->FindJointIndex(Key("Root"));
        arm = skeleton->FindJointIndex(Key("Arm"));
        hand = skeleton->FindJointIndex(Key("Hand"));
    }
    // This body runs before data is destroyed, so the skinning data outlives the rig's own
    // reference to the skeleton.
    ~Rig() { skeleton->Release(); }
    Rig(const Rig&) = delete;
    Rig& operator=(const Rig&) = delete;
    // Writes through a lock of the mode, setting the dirty bit when asked.
    template <typename Edit>
    void Write(u8 mode, bool dirty, Edit edit)
    {
        // The edit has to happen between Lock and Unlock, and SetDirty before Unlock, because
        // derived joint values are expected to be current as soon as Write returns.
        data.Lock(mode);
        edit(data);
        if (dirty)
            data.SetDirty();
        data.Unlock();
    }
    GFXSkeleton* skeleton;
    SD data;
    u32 root = 0, arm = 0, hand = 0;
};

} // namespace

TEST(GFXSkinningDataTest, TheBindPoseGivesIdentitySkinMatrices)
{
    Rig rig;
    ASSERT_EQ(rig.data.GetJointCount(), 3u);
    EXPECT_EQ(rig.data.GetJoint(rig.hand).iParent, rig.arm);
    EXPECT_EQ(rig.data.GetJoint(rig.root).iParent, SD::kNoParent);
    for (u32 j = 0; j < 3; ++j) {
        const GFXSkeleton::Joint& bind = rig.skeleton->GetJointAt(j);
        ExpectNear(rig.data.GetJoint(j).vPosition, bind.vBindTranslation);
        const Matrix44& m = rig.data.GetJoint(j).mSkinMatrix;
        // In a 16-element 4x4 matrix the diagonal sits at 0, 5, 10 and 15, the multiples of 5, so
        // this compares with identity.
        for (u32 k = 0; k < 16; ++k)
            EXPECT_NEAR(m.m[k], (k % 5 == 0) ? 1.0f : 0.0f, 1e-5f) << j << " " << k;
    }
    // The comparison is exact: the top of the box is the highest joint position, with no margin
    // added.
    EXPECT_EQ(rig.data.GetBoundingBox().max.y, std::max({rig.data.GetJoint(0).vPosition.y, rig.data.GetJoint(1).vPosition.y,
                                                          rig.data.GetJoint(2).vPosition.y}));
}

// A bind-pose vertex follows its joint: (v - bind translation) turned and moved to the joint.
TEST(GFXSkinningDataTest, SkinMatricesCarryBindPoseVerticesWithTheirJoint)
{
    Rig rig;
    const Quaternion turn = About({1, 0, 0}, 0.7f);
    // Turning Arm rather than Hand makes the hand both move and rotate through its parent, so the
    // matrix has to carry both changes.
    rig.Write(SD::kLockWrite, true, [&](SD& d) { d.GetJoint(rig.arm).qLocalRotation = turn; });
    const SD::Joint& hand = rig.data.GetJoint(rig.hand);
    const GFXSkeleton::Joint& bind = rig.skeleton->GetJointAt(rig.hand);
    // The hand's own origin lands on its new position.
    ExpectNear(hand.mSkinMatrix.TransformPoint(bind.vBindTranslation), hand.vPosition);
    // A point one unit along the hand's bind axis x lands one unit along its current axis x.
    const Vector3 bindX = bind.qBindRotation.Turn({1, 0, 0});
    ExpectNear(hand.mSkinMatrix.TransformPoint(bind.vBindTranslation + bindX), hand.vPosition + hand.qRotation.Turn({1, 0, 0}),
               1e-4f);
}

TEST(GFXSkinningDataTest, OnlyDirtyWritesRecompute)
{
    Rig rig;
    const Vector3 before = rig.data.GetJoint(rig.root).vPosition;
    auto move = [&](SD& d) { d.GetJoint(rig.root).vLocalTranslation = {5, 5, 5}; };
    // This write already stores {5, 5, 5} in the local translation, and it stays there. The
    // derived position is what tells whether a recompute ran: a read lock with the dirty bit does
    // not trigger one, nor does a write lock without it.
    rig.Write(SD::kLockRead, true, move);
    EXPECT_EQ(rig.data.GetJoint(rig.root).vPosition, before);
    rig.Write(SD::kLockWrite, false, move);
    EXPECT_EQ(rig.data.GetJoint(rig.root).vPosition, before);
    rig.Write(SD::kLockWrite, true, move);
    EXPECT_EQ(rig.data.GetJoint(rig.root).vPosition, Vector3(5, 5, 5));
    // Unlock has to leave the data ready for the next edit, with both the lock mode and the dirty
    // bit cleared.
    EXPECT_EQ(rig.data.GetLockMode(), SD::kLockNone);
    EXPECT_FALSE(rig.data.IsDirty());
}

TEST(GFXSkinningDataTest, CustomTranslationsMoveChildrenAlongTheirOwnAxes)
{
    Rig rig;
    const Vector3 rootBefore = rig.data.GetJoint(rig.root).vPosition;
    const Vector3 armBefore = rig.data.GetJoint(rig.arm).vPosition;
    rig.Write(SD::kLockWrite, true, [&](SD& d) {
        // Root has no parent, and its custom translation is expected to change neither its own
        // position nor Arm's. Arm's is turned by Arm's final rotation before it is added, so {0,
        // 1, 0} moves it along its own y axis, not the world's or Root's.
        d.GetJoint(rig.root).vCustomTranslation = {0, 0, 9};
        d.GetJoint(rig.arm).vCustomTranslation = {0, 1, 0};
    });
    EXPECT_EQ(rig.data.GetJoint(rig.root).vPosition, rootBefore);
    ExpectNear(rig.data.GetJoint(rig.arm).vPosition, armBefore + rig.data.GetJoint(rig.arm).qRotation.Turn({0, 1, 0}));
}

TEST(GFXSkinningDataTest, AParentScaleMovesChildrenAndScalesThemOnlyWhenInherited)
{
    for (bool inherit : {false, true}) {
        // A fresh rig for each pass keeps the scale and the inherit flag of one case out of the
        // other.
        Rig rig;
        const Vector3 offset = rig.data.GetJoint(rig.hand).vPosition - rig.data.GetJoint(rig.arm).vPosition;
        rig.Write(SD::kLockWrite, true, [&](SD& d) {
            d.GetJoint(rig.arm).vLocalScale = {2, 2, 2};
            if (inherit)
                d.GetJoint(rig.hand).iJointFlags |= SD::kJointInheritsParentScale;
        });
        const SD::Joint& hand = rig.data.GetJoint(rig.hand);
        // Hand's offset from Arm doubles in both passes, since the parent's scale applies to the
        // child's translation regardless of the flag. The flag decides only whether Hand's own
        // scale becomes 2 or stays 1.
        ExpectNear(hand.vPosition - rig.data.GetJoint(rig.arm).vPosition, offset * 2.0f);
        EXPECT_EQ(hand.vScale, inherit ? Vector3(2, 2, 2) : Vector3(1, 1, 1));
    }
}

TEST(GFXSkinningDataTest, OverridesBlendTowardTheirTargets)
{
    Rig rig;
    const Quaternion current = rig.data.GetJoint(rig.arm).qRotation;
    const Quaternion target = About({1, 0, 0}, 1.2f);
    rig.Write(SD::kLockWrite, true, [&](SD& d) {
        d.GetJoint(rig.arm).fRotationOverrideFactor = 1.0f;
        // The target is compared directly with qRotation although Root is turned as well, so the
        // override acts on the final rotation, not on the one relative to the parent.
        d.GetJoint(rig.arm).qRotationOverride = target;
        d.GetJoint(rig.root).fTranslationOverrideFactor = 0.5f;
        d.GetJoint(rig.root).vTranslationOverride = {0, 3, 0};
    });
    ExpectSameRotation(rig.data.GetJoint(rig.arm).qRotation, target);
    // Root's unmodified height is 1 and the target's is 3, so a factor of 0.5 gives 1 + 0.5 * (3 -
    // 1) = 2.
    ExpectNear(rig.data.GetJoint(rig.root).vPosition, {0, 2, 0});
    rig.Write(SD::kLockWrite, true, [&](SD& d) {
        d.GetJoint(rig.arm).fRotationOverrideFactor = 0.5f;
        // With Root's rotation unchanged, Arm's computed rotation is again current. Blending
        // halfway from it to the same value must leave it there.
        d.GetJoint(rig.arm).qRotationOverride = current;
        d.GetJoint(rig.root).fTranslationOverrideFactor = 0.0f;
    });
    ExpectSameRotation(rig.data.GetJoint(rig.arm).qRotation, current);
}

TEST(GFXSkinningDataTest, ClonesCopyJointsByKey)
{
    Rig master;
    // Same skeleton: the results are copied as they are.
    SD* same = CORVANE_NEW(SD, MemoryCategory::Meshes, master.skeleton);
    ASSERT_TRUE(master.data.AddCloneModifier(same));
    // Adding the same clone again succeeds without a second entry, hence the count of 1.
    ASSERT_TRUE(master.data.AddCloneModifier(same));
    EXPECT_EQ(master.data.GetCloneModifierCount(), 1u);
    // Another skeleton that shares only "Arm": only that joint follows, and it is recomputed.
    auto* other = static_cast<GFXSkeleton*>(GFXSkeleton::Create());
    other->AddJoint(String("Arm"), {0, 0, 0}, Quaternion(), {1, 1, 1});
    other->AddJoint(String("Tail"), {0, 0, 4}, Quaternion(), {1, 1, 1});
    SD* foreign = CORVANE_NEW(SD, MemoryCategory::Meshes, other);
    other->Release();
    ASSERT_TRUE(master.data.AddCloneModifier(foreign));
    master.Write(SD::kLockWrite, true, [&](SD& d) {
        d.GetJoint(master.arm).vLocalTranslation = {7, 0, 0};
        // Custom translations are inputs that clones do not receive. The clone on the same
        // skeleton still matches Hand's matrix, because it takes the finished result, while its
        // own custom value stays zero.
        d.GetJoint(master.arm).vCustomTranslation = {0, 0, 1};
    });
    EXPECT_EQ(same->GetJoint(master.arm).vLocalTranslation, Vector3(7, 0, 0));
    EXPECT_EQ(same->GetJoint(master.hand).mSkinMatrix.m[12], master.data.GetJoint(master.hand).mSkinMatrix.m[12]);
    EXPECT_EQ(same->GetJoint(master.arm).vCustomTranslation, Vector3(0, 0, 0));
    // Indices belong to one skeleton, so Arm has to be looked up again here; master.arm could name
    // another joint.
    const u32 arm = foreign->GetSkeleton()->FindJointIndex(Key("Arm"));
    const u32 tail = foreign->GetSkeleton()->FindJointIndex(Key("Tail"));
    // Arm has no parent in this skeleton, so its position is the copied local translation itself,
    // without the master's custom offset. Tail has no counterpart in the master and keeps its bind
    // position.
    EXPECT_EQ(foreign->GetJoint(arm).vPosition, Vector3(7, 0, 0));
    EXPECT_EQ(foreign->GetJoint(tail).vPosition, Vector3(0, 0, 4));
    same->Release();
    foreign->Release();
}

// A registration that would close a loop of clones is refused: the copies would never end.
TEST(GFXSkinningDataTest, CloneLoopsAreRefused)
{
    GFXSkeleton* skeleton = NewRig();
    SD* a = CORVANE_NEW(SD, MemoryCategory::Meshes, skeleton);
    SD* b = CORVANE_NEW(SD, MemoryCategory::Meshes, skeleton);
    SD* c = CORVANE_NEW(SD, MemoryCategory::Meshes, skeleton);
    EXPECT_FALSE(a->AddCloneModifier(a));
    ASSERT_TRUE(a->AddCloneModifier(b));
    ASSERT_TRUE(b->AddCloneModifier(c));
    EXPECT_FALSE(b->AddCloneModifier(a));
    // With a feeding b and b feeding c, this loop closes through b, so the check has to follow the
    // chain beyond direct clones.
    EXPECT_FALSE(c->AddCloneModifier(a));
    EXPECT_EQ(c->GetCloneModifierCount(), 0u);
    const u32 root = skeleton->FindJointIndex(Key("Root"));
    a->Lock(SD::kLockWrite);
    a->GetJoint(root).vLocalTranslation = {1, 2, 3};
    a->SetDirty();
    a->Unlock();
    // The refused calls must leave the accepted links working: a write to a still reaches b.
    EXPECT_EQ(b->GetJoint(root).vPosition, Vector3(1, 2, 3));
    a->Release();
    b->Release();
    c->Release();
    skeleton->Release();
}

TEST(GFXSkinningDataTest, BoundTransformsFollowTheirJoint)
{
    Rig rig;
    Transform bound;
    ASSERT_TRUE(rig.data.AttachTransform(rig.hand, &bound));
    ASSERT_TRUE(rig.data.AttachTransform(rig.hand, &bound));
    EXPECT_EQ(rig.data.GetJoint(rig.hand).aAttachedTransforms.GetCount(), 1u);
    // The rig has three joints, so index 7 is out of range and must be refused.
    EXPECT_FALSE(rig.data.AttachTransform(7, &bound));
    rig.Write(SD::kLockWrite, true, [&](SD& d) { d.GetJoint(rig.root).vLocalTranslation = {0, 4, 0}; });
    ExpectNear(bound.GetTranslation(), rig.data.GetJoint(rig.hand).vPosition);
    // Removing the last transform also clears the joint's flag. The order matters for lifetime
    // too: bound is declared after rig and is therefore destroyed first.
    ASSERT_TRUE(rig.data.DetachTransform(rig.hand, &bound));
    EXPECT_EQ(rig.data.GetJoint(rig.hand).iJointFlags & SD::kJointHasAttachedTransforms, 0u);
}
