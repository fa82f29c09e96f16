#include "EngineCore/LowLevel/Core/Maths/Transform.h"

#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/Maths/Matrix44.h"

#include "MathsTestHelpers.h"

#include <glm/gtc/matrix_transform.hpp>

#include <cmath>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

using namespace Corvane::EngineCore;
using namespace Corvane::EngineCore::Testing;

namespace {

const Quaternion kParentTurn = AxisAngle({0.3f, 1, -0.2f}, 0.9f);
const Quaternion kChildTurn = AxisAngle({1, 0, 0.5f}, -0.6f);

// Parent at (5, 1, 0), turned and scaled by 2; child at local (1, 2, 3), turned.
struct Family {
    Transform parent, child;

    Family()
    {
        parent.SetTranslation({5, 1, 0}, kParentSpace);
        parent.SetRotation(kParentTurn, kParentSpace);
        parent.SetScale({2, 2, 2});
        child.SetParent(&parent, false);
        child.SetTranslation({1, 2, 3}, kParentSpace);
        child.SetRotation(kChildTurn, kParentSpace);
    }
    void Update()
    {
        parent.Update();
        child.Update();
    }
};

glm::mat4 GlmObject(const Vector3& t, const Quaternion& r, const Vector3& s)
{
    return glm::translate(glm::mat4(1.0f), ToGlm(t)) * glm::mat4_cast(glm::conjugate(ToGlm(r))) *
           glm::scale(glm::mat4(1.0f), ToGlm(s));
}

} // namespace

TEST(Transform, InitialState)
{
    Transform t;
    EXPECT_EQ(t.GetFlags(), Transform::kAllOptions | Transform::kStale);
    t.Update();
    EXPECT_EQ(t.GetFlags(), Transform::kAllOptions);
    ExpectMatrixNear(t.GetGlobalMatrix(), Matrix44(), 0.0f);
    EXPECT_EQ(t.GetGlobalUniformScale(), 1.0f * 0.33333334f * 3);
}

TEST(Transform, ChildFollowsItsParentsTranslation)
{
    Transform parent, child;
    parent.SetTranslation({10, 0, 0}, kGlobalSpace);
    child.SetParent(&parent, false);
    child.SetTranslation({1, 0, 0}, kParentSpace);
    ExpectVectorNear(child.GetGlobalTranslation(), {11, 0, 0}, 0.0f); // stale: computed
    child.Update();
    ExpectVectorNear(child.GetGlobalTranslation(), {11, 0, 0}, 0.0f); // from the cache
    child.SetTranslation({0, 0, 0}, kGlobalSpace);
    ExpectVectorNear(child.GetTranslation(), {-10, 0, 0}, 0.0f);
}

TEST(Transform, GlobalMatricesMatchTheGlmChain)
{
    Family f;
    Transform grandChild;
    grandChild.SetParent(&f.child, false);
    grandChild.SetTranslation({0, -1, 2}, kParentSpace);
    grandChild.SetScale({1, 3, 0.5f});
    // Reads before the update compute what the caches will hold.
    const Vector3 staleTranslation = grandChild.GetGlobalTranslation();
    const Quaternion staleRotation = grandChild.GetGlobalRotation();
    grandChild.Update(); // updates the stale ancestors first

    const glm::mat4 parent = GlmObject({5, 1, 0}, kParentTurn, {2, 2, 2});
    const glm::mat4 child = parent * GlmObject({1, 2, 3}, kChildTurn, {1, 1, 1});
    const glm::mat4 expected = child * GlmObject({0, -1, 2}, {}, {1, 3, 0.5f});
    ExpectMatrixNear(grandChild.GetGlobalMatrix(), FromGlm(expected), 1e-4f);
    ExpectMatrixNear(grandChild.GetInverseGlobalMatrix(), FromGlm(glm::inverse(expected)), 1e-4f);
    ExpectVectorNear(staleTranslation, grandChild.GetGlobalTranslation(), 1e-4f);
    ExpectSameRotation(staleRotation, kChildTurn * kParentTurn, 1e-6f);
    ExpectSameRotation(grandChild.GetGlobalRotation(), kChildTurn * kParentTurn, 1e-6f);

    // Axes: global ones are the rows of the global rotation, without scale.
    Matrix44 rotation;
    rotation.SetRotationTranslation({0, 0, 0}, kChildTurn * kParentTurn);
    ExpectVectorNear(grandChild.GetXAxis(kGlobalSpace), rotation.GetRow(0), 1e-5f);
    ExpectVectorNear(grandChild.ComputeGlobalZAxis(), rotation.GetRow(2), 1e-5f);
    ExpectVectorNear(grandChild.GetYAxis(kLocalSpace), {0, 1, 0}, 0.0f);
    rotation.SetRotationTranslation({0, 0, 0}, kChildTurn);
    ExpectVectorNear(f.child.GetYAxis(kParentSpace), rotation.GetRow(1), 1e-5f);
    EXPECT_NEAR(grandChild.GetGlobalUniformScale(), 1.5f * 2.0f, 1e-5f);
}

TEST(Transform, ConversionsBetweenTheThreeSpacesRoundTrip)
{
    Family f;
    for (bool updated : {false, true}) {
        if (updated)
            f.Update();
        const Vector3 local(0.5f, -1, 2);
        Vector3 v = local;
        f.child.LocalToGlobal(v, true, true, true, true);
        const glm::mat4 expected = GlmObject({5, 1, 0}, kParentTurn, {2, 2, 2}) * GlmObject({1, 2, 3}, kChildTurn, {1, 1, 1});
        ExpectNearGlm(v, glm::vec3(expected * glm::vec4(ToGlm(local), 1.0f)), 1e-4f);
        f.child.GlobalToLocal(v, true, true, true);
        ExpectVectorNear(v, local, 1e-4f);

        // Global to parent is the parent's own global to local.
        v = Vector3(3, 4, 5);
        f.child.GlobalToParent(v, true, true, true);
        Vector3 back = v;
        f.parent.LocalToGlobal(back, true, true, true, true);
        ExpectVectorNear(back, {3, 4, 5}, 1e-4f);

        Quaternion q = AxisAngle({0, 1, 0}, 0.4f);
        f.child.LocalToGlobal(q);
        ExpectSameRotation(q, AxisAngle({0, 1, 0}, 0.4f) * kChildTurn * kParentTurn, 1e-5f);
        f.child.GlobalToLocal(q);
        ExpectSameRotation(q, AxisAngle({0, 1, 0}, 0.4f), 1e-5f);
    }
}

TEST(Transform, SettersInEachSpace)
{
    const Vector3 v(1, -2, 0.5f);
    {
        Family f;
        const Vector3 before = f.child.GetGlobalTranslation();
        f.child.Translate(v, kGlobalSpace);
        ExpectVectorNear(f.child.GetGlobalTranslation(), before + v, 1e-4f);
        f.child.SetTranslation({7, 8, 9}, kGlobalSpace);
        ExpectVectorNear(f.child.GetGlobalTranslation(), {7, 8, 9}, 1e-4f);
    }
    {
        Family f;
        f.child.Translate(v, kParentSpace);
        ExpectVectorNear(f.child.GetTranslation(), Vector3(1, 2, 3) + v, 0.0f);
        f.child.Translate(v, kLocalSpace); // along the child's own axes
        ExpectVectorNear(f.child.GetTranslation(), Vector3(1, 2, 3) + v + kChildTurn.Turn(v), 1e-5f);
        f.child.SetTranslation(v, kLocalSpace);
        ExpectVectorNear(f.child.GetTranslation(), Vector3(1, 2, 3) + v + kChildTurn.Turn(v) * 2.0f, 1e-5f);
        f.child.SetTranslation(v, static_cast<Space>(7)); // any other value is local
        ExpectVectorNear(f.child.GetTranslation(), Vector3(1, 2, 3) + v + kChildTurn.Turn(v) * 3.0f, 1e-5f);
    }
    {
        Family f;
        const Quaternion q = AxisAngle({0, 0, 1}, 0.7f);
        f.child.SetRotation(q, kGlobalSpace);
        ExpectSameRotation(f.child.GetGlobalRotation(), q, 1e-5f);
        f.child.Rotate(q, kParentSpace);
        ExpectSameRotation(f.child.GetRotation(), q * kParentTurn.GetConjugate() * q, 1e-5f);
        f.child.SetRotation(kChildTurn, kParentSpace);
        f.child.Rotate(q, kLocalSpace); // before the existing rotation
        ExpectSameRotation(f.child.GetRotation(), q * kChildTurn, 1e-6f);
    }
}

TEST(Transform, GlobalRotateTurnsTheWorldOrientation)
{
    // With a turned parent, a world turn by q makes the world rotation G*q; the identity changes nothing.
    Family f;
    const Quaternion before = f.child.GetGlobalRotation();
    f.child.Rotate({0, 0, 0, 1}, kGlobalSpace);
    ExpectSameRotation(f.child.GetGlobalRotation(), before, 1e-6f);
    const Quaternion q = AxisAngle({1, 1, 0}, 0.5f);
    f.child.Rotate(q, kGlobalSpace);
    ExpectSameRotation(f.child.GetGlobalRotation(), before * q, 1e-5f);
    f.Update();
    ExpectSameRotation(f.child.GetGlobalRotation(), before * q, 1e-5f);
}

TEST(Transform, RotateAroundAPivot)
{
    const Quaternion q = AxisAngle({0, 0, 1}, 1.5707964f);
    {
        Transform t;
        t.SetTranslation({2, 0, 0}, kParentSpace);
        t.RotateAround({1, 0, 0}, q, kParentSpace);
        ExpectVectorNear(t.GetTranslation(), {1, 1, 0}, 1e-6f); // offset turned by q*d*conj(q)
        const Vector3 before = t.GetTranslation();
        t.RotateAround({0, 0, 0}, q, static_cast<Space>(3));
        ExpectVectorNear(t.GetTranslation(), before, 0.0f);
    }
    {
        // In world space with a turned parent, the world offset from the pivot turns by q.
        Transform parent, child;
        parent.SetRotation(AxisAngle({0, 1, 0}, 1.5707964f), kParentSpace);
        child.SetParent(&parent, false);
        child.SetTranslation({2, 0, 0}, kParentSpace);
        const Vector3 pivot(0, 0, 1); // in the parent's frame
        Vector3 worldPivot = pivot;
        parent.LocalToGlobal(worldPivot, true, true, true, true);
        const Vector3 worldOffset = child.GetGlobalTranslation() - worldPivot;
        const Quaternion worldTurn = AxisAngle({1, 0, 0}, 0.8f);
        child.RotateAround(pivot, worldTurn, kGlobalSpace);
        ExpectVectorNear(child.GetGlobalTranslation(), worldPivot + worldTurn.TurnBack(worldOffset), 1e-5f);
    }
}

TEST(Transform, OnlyInheritedTranslation)
{
    Transform parent, child;
    parent.SetTranslation({3, 0, 0}, kParentSpace);
    parent.SetRotation(AxisAngle({0, 1, 0}, 1.0f), kParentSpace);
    parent.SetScale({2, 2, 2});
    child.SetParent(&parent, false);
    for (u32 option : {1u, 2u, 3u, 4u})
        child.SetOption(option, false);
    EXPECT_TRUE(child.GetOption(0));
    child.SetTranslation({1, 0, 0}, kParentSpace);
    child.Update();
    ExpectVectorNear(child.GetGlobalTranslation(), {4, 0, 0}, 1e-6f);
    EXPECT_EQ(child.GetGlobalRotation(), Quaternion());
    const Vector3 p(0.5f, 2, -1);
    Vector3 v = p;
    child.LocalToGlobal(v, true, true, true, true);
    ExpectVectorNear(v, p + Vector3(4, 0, 0), 1e-6f);
    child.GlobalToLocal(v, true, true, true);
    ExpectVectorNear(v, p, 1e-6f);
}

TEST(Transform, InverseCacheIsTheInverseForEveryOptionSet)
{
    for (u32 options = 0; options < 32; ++options) {
        Family f;
        f.child.SetShear({0.2f, 0, 0.1f});
        f.child.SetScale({1, 2, 0.5f});
        for (u32 option = 0; option < 5; ++option)
            f.child.SetOption(option, (options >> option) & 1);
        f.Update();
        const Matrix44 product = Matrix44::Multiply(f.child.GetGlobalMatrix(), f.child.GetInverseGlobalMatrix());
        ExpectMatrixNear(product, Matrix44(), 1e-4f);
    }
}

TEST(Transform, SetParentKeepingTheWorldPlacement)
{
    Family f;
    Transform newParent;
    newParent.SetTranslation({-3, 2, 1}, kParentSpace);
    newParent.SetRotation(AxisAngle({1, 0, 0}, 0.4f), kParentSpace);
    newParent.SetScale({0.5f, 0.5f, 0.5f});
    const Vector3 translation = f.child.GetGlobalTranslation();
    const Quaternion rotation = f.child.GetGlobalRotation();
    ASSERT_TRUE(f.child.SetParent(&newParent, true));
    EXPECT_EQ(f.child.GetParent(), &newParent);
    EXPECT_EQ(f.parent.GetFirstChild(), nullptr);
    ExpectVectorNear(f.child.GetGlobalTranslation(), translation, 1e-4f);
    ExpectSameRotation(f.child.GetGlobalRotation(), rotation, 1e-5f);
    f.child.Update();
    ExpectVectorNear(f.child.GetGlobalTranslation(), translation, 1e-4f);
    ExpectVectorNear(f.child.GetScale(), {4, 4, 4}, 1e-5f); // world scale 2 under a parent of 0.5

    // Without keeping, the local values stay and the world placement follows the new parent.
    const Vector3 local = f.child.GetTranslation();
    ASSERT_TRUE(f.child.SetParent(&f.parent, false));
    ExpectVectorNear(f.child.GetTranslation(), local, 0.0f);
    EXPECT_GT((f.child.GetGlobalTranslation() - translation).GetLength(), 1.0f);

    // Detaching with keepGlobal leaves the world values in the local ones.
    const Vector3 world = f.child.GetGlobalTranslation();
    ASSERT_TRUE(f.child.SetParent(nullptr, true));
    ExpectVectorNear(f.child.GetTranslation(), world, 1e-4f);
    EXPECT_EQ(f.child.GetFlags() & Transform::kHasParent, 0u);
}

TEST(Transform, ChildListsAndCycles)
{
    Transform parent, a, b, c;
    for (Transform* t : {&a, &b, &c})
        t->SetParent(&parent, false);
    EXPECT_EQ(parent.GetFirstChild(), &c); // newest first
    ASSERT_TRUE(b.SetParent(nullptr, false));
    EXPECT_EQ(parent.GetFirstChild(), &c);
    EXPECT_EQ(c.GetNextSibling(), &a);
    EXPECT_EQ(a.GetNextSibling(), nullptr);
    EXPECT_EQ(b.GetParent(), nullptr);

    // A transform never becomes its own ancestor.
    EXPECT_FALSE(parent.SetParent(&a, false));
    EXPECT_FALSE(parent.SetParent(&parent, true));
    EXPECT_EQ(parent.GetParent(), nullptr);

    // Invalidating a parent marks the whole subtree stale.
    a.Update();
    c.Update();
    parent.Invalidate();
    EXPECT_TRUE(a.IsStale());
    EXPECT_TRUE(c.IsStale());
}

// Children leave a long child list oldest first, the far end of a list kept newest first: each
// leaves without a walk of its siblings, and the ones that stay keep their order.
TEST(Transform, ChildrenLeaveALongListWithoutAWalkEach)
{
    constexpr u32 kChildren = 100000;
    Transform parent;
    std::vector<Transform> children(kChildren);
    for (Transform& child : children)
        child.SetParent(&parent, false);
    timespec before{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &before);
    // Every other child leaves (the odd ones), the first and the last among them.
    for (u32 i = 1; i < kChildren; i += 2)
        ASSERT_TRUE(children[i].SetParent(nullptr, false));
    timespec after{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &after);
    // A fault limit, far above what the leaving takes under the sanitizers.
    EXPECT_LT(double(after.tv_sec - before.tv_sec) + double(after.tv_nsec - before.tv_nsec) * 1e-9, 5.0);

    u32 expected = kChildren - 2; // newest first: the even ones, from the last down
    u32 count = 0;
    for (Transform* child = parent.GetFirstChild(); child != nullptr; child = child->GetNextSibling(), expected -= 2) {
        ASSERT_EQ(child, &children[expected]) << count;
        ++count;
    }
    EXPECT_EQ(count, kChildren / 2);
    // The list's ends leave and join again as before: the newest, then the oldest.
    for (u32 i : {kChildren - 2, 0u}) {
        children[i].SetParent(nullptr, false);
        EXPECT_EQ(children[i].GetParent(), nullptr);
        EXPECT_EQ(children[i].GetNextSibling(), nullptr);
    }
    EXPECT_EQ(parent.GetFirstChild(), &children[kChildren - 4]);
    children[0].SetParent(&parent, false);
    EXPECT_EQ(parent.GetFirstChild(), &children[0]);
    EXPECT_EQ(children[0].GetNextSibling(), &children[kChildren - 4]);
    u32 last = 0;
    for (Transform* child = parent.GetFirstChild(); child != nullptr; child = child->GetNextSibling())
        last = static_cast<u32>(child - children.data());
    EXPECT_EQ(last, 2u);
}

// A stale child that leaves keeping its world placement marks again the ancestors it brought
// current (their owners still see they moved) and leaves its siblings alone: emptying a group
// visits each child once instead of every remaining sibling per child.
TEST(Transform, KeepingThePlacementTouchesOnlyTheLeavingChain)
{
    Transform root, group, a, b, c;
    group.SetParent(&root, false);
    for (Transform* t : {&a, &b, &c})
        t->SetParent(&group, false);
    root.SetTranslation({1, 0, 0}, kParentSpace);
    group.SetTranslation({0, 2, 0}, kParentSpace);
    for (Transform* t : {&root, &group, &a, &b, &c})
        t->Update();

    // Only the leaving child is stale: nothing else changes.
    b.SetTranslation({0, 0, 3}, kParentSpace);
    ASSERT_TRUE(b.SetParent(nullptr, true));
    ExpectVectorNear(b.GetTranslation(), {1, 2, 3}, 1e-5f);
    for (const Transform* t : {&root, &group, &a, &c})
        EXPECT_FALSE(t->IsStale());

    // The group moved: it is stale again after a child leaves, the current root stays current.
    group.SetTranslation({0, 4, 0}, kParentSpace);
    ASSERT_TRUE(a.SetParent(nullptr, true));
    ExpectVectorNear(a.GetTranslation(), {1, 4, 0}, 1e-5f);
    EXPECT_FALSE(root.IsStale());
    EXPECT_TRUE(group.IsStale());
    EXPECT_TRUE(c.IsStale());
    c.Update();
    ExpectVectorNear(c.GetGlobalTranslation(), {1, 4, 0}, 1e-5f);
}

TEST(Transform, DestroyingAParentOrphansItsChildren)
{
    Transform child;
    {
        auto parent = std::make_unique<Transform>();
        child.SetParent(parent.get(), false);
        Transform sibling;
        sibling.SetParent(parent.get(), false);
    } // the sibling leaves first, then the parent releases the child
    EXPECT_EQ(child.GetParent(), nullptr);
    EXPECT_EQ(child.GetFlags() & Transform::kHasParent, 0u);
    child.Update();
}

TEST(Transform, ScalePresenceThreshold)
{
    struct Case {
        Vector3 scale;
        bool present;
    } cases[] = {{{1.0005f, 1, 1}, false}, {{1.001f, 1, 1}, true}, {{1, 1, 0.998f}, true}};
    for (const Case& c : cases) {
        Transform t;
        t.SetScale(c.scale);
        t.Update();
        EXPECT_EQ((t.GetFlags() & Transform::kScalePresent) != 0, c.present);
        Vector3 v(1, 1, 1);
        t.LocalToParent(v, true, true, true, true);
        EXPECT_EQ(v.x, c.present ? c.scale.x : 1.0f);
    }
}

TEST(Transform, LookAt)
{
    Transform t;
    t.SetTranslation({0, 0, 5}, kGlobalSpace);
    t.LookAt({0, 0, 0}, {0, 1, 0}, kGlobalSpace, 1);
    t.Update();
    ExpectVectorNear(t.GetZAxis(kGlobalSpace) * -1.0f, {0, 0, -1}, 1e-6f);

    t.LookAt({5, 0, 5}, {0, 1, 0}, kGlobalSpace, 1); // -Z toward +X
    t.Update();
    ExpectVectorNear(t.GetZAxis(kGlobalSpace), {-1, 0, 0}, 1e-6f);
    ExpectVectorNear(t.GetYAxis(kGlobalSpace), {0, 1, 0}, 1e-6f);
    const Quaternion facingX = t.GetRotation();

    // Nothing changes for the target at the position, a zero up or a negative factor.
    t.LookAt({0, 0, 5}, {0, 1, 0}, kGlobalSpace, 1);
    t.LookAt({0, 0, 0}, {0, 0, 0}, kGlobalSpace, 1);
    t.LookAt({0, 0, 0}, {0, 1, 0}, kGlobalSpace, -0.5f);
    EXPECT_EQ(t.GetRotation(), facingX);

    // Halfway between facing +X and facing -Z: -Z toward (1, 0, -1).
    t.LookAt({0, 0, 0}, {0, 1, 0}, kGlobalSpace, 0.5f);
    t.Update();
    ExpectVectorNear(t.GetZAxis(kGlobalSpace) * -1.0f, Vector3(1, 0, -1).GetNormalized(), 1e-5f);

    // Looking straight up: the current X axis decides the roll.
    Transform up;
    up.LookAt({0, 10, 0}, {0, 1, 0}, kGlobalSpace, 1);
    up.Update();
    ExpectVectorNear(up.GetZAxis(kGlobalSpace), {0, -1, 0}, 1e-6f);
    ExpectVectorNear(up.GetXAxis(kGlobalSpace), {1, 0, 0}, 1e-6f);
}

namespace {

std::vector<std::string> transformWarnings;

void RecordTransformWarning(u32, const char* text)
{
    transformWarnings.push_back(text);
}

} // namespace

// Content and scripts can chain transforms without end: the chain stops at kMaxDepth with a
// warning, building it stays linear, and updates run at every depth without exhausting the stack.
TEST(Transform, ChainsStopAtTheDepthLimit)
{
    const u32 count = 100000;
    std::vector<Transform> chain(count);
    transformWarnings.clear();
    Log::SetWarningCallback(RecordTransformWarning);
    u32 refused = 0;
    for (u32 i = 0; i < count; ++i) {
        chain[i].SetTranslation({1, 0, 0}, kParentSpace);
        if (i > 0 && !chain[i].SetParent(&chain[i - 1], false))
            ++refused;
    }
    Log::SetWarningCallback(nullptr);
    // Segments of kMaxDepth + 1 transforms: each refused one starts a new root.
    EXPECT_EQ(refused, (count - 1) / (Transform::kMaxDepth + 1));
    EXPECT_EQ(chain[Transform::kMaxDepth].GetParent(), &chain[Transform::kMaxDepth - 1]);
    EXPECT_EQ(chain[Transform::kMaxDepth + 1].GetParent(), nullptr);
    ASSERT_FALSE(transformWarnings.empty());
    EXPECT_EQ(transformWarnings[0], "Transform: a parent chain deeper than 1024 transforms is refused");

    Transform& deepest = chain[Transform::kMaxDepth];
    EXPECT_FLOAT_EQ(deepest.GetGlobalTranslation().x, 1025.0f); // stale: computed through the chain
    deepest.Update();
    EXPECT_FLOAT_EQ(deepest.GetGlobalTranslation().x, 1025.0f);
    EXPECT_FALSE(chain[0].IsStale());

    // Growing a chain from its root hangs the whole chain below a new transform each time.
    std::vector<Transform> upward(2 * Transform::kMaxDepth);
    Log::PushWarningMute();
    u32 accepted = 0;
    Transform* top = &upward[0];
    for (u32 i = 1; i < upward.size(); ++i) {
        if (top->SetParent(&upward[i], false)) {
            top = &upward[i];
            ++accepted;
        }
    }
    Log::PopWarningMute();
    EXPECT_EQ(accepted, Transform::kMaxDepth);
}

// Shear couples Y into X (x), Z into X (y) and Z into Y (z), each on the unsheared axes: the
// cached matrix, the conversions that bypass it and Decompose all read it that way.
TEST(Transform, ShearCouplesTheUnshearedAxes)
{
    const Vector3 shear(0.5f, 0, 0.5f);
    Matrix44 m;
    m.CreateTransfo({0, 0, 0}, Quaternion(), {1, 1, 1}, shear);
    ExpectVectorNear(m.TransformPoint({0, 0, 1}), {0, 0.5f, 1}, 1e-6f);
    ExpectVectorNear(m.TransformPoint({0, 1, 0}), {0.5f, 1, 0}, 1e-6f);

    Transform t;
    t.SetShear(shear);
    Vector3 slow(0, 0, 1);
    t.LocalToGlobal(slow, true, true, true, true); // stale: LocalToParent
    t.Update();
    Vector3 cached(0, 0, 1);
    t.LocalToGlobal(cached, true, true, true, true);
    ExpectVectorNear(slow, {0, 0.5f, 1}, 1e-6f);
    ExpectVectorNear(cached, slow, 1e-6f);

    Vector3 outT, outS, outShear;
    Quaternion outR;
    ASSERT_TRUE(t.GetGlobalMatrix().Decompose(outT, outR, outS, outShear));
    ExpectVectorNear(outShear, shear, 1e-6f);
    ExpectVectorNear(outS, {1, 1, 1}, 1e-6f);
}
