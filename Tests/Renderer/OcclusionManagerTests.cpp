/*
 * Checks how the occlusion manager turns query results into hidden objects, with a scripted device
 * answering in place of graphics hardware. Frame plays one view: it reads the results of earlier
 * queries, collects candidates, asks which objects are hidden and then issues new queries. The
 * state that lasts between frames is in the camera's OcclusionData, which the tests inspect and
 * the scripted device also searches to find the object behind a query. An answer scripted after
 * one Frame is therefore read at the start of the next.
 */
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectCameraAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectFactory.h"
#include "EngineCore/HighLevel/Rendering/RendererOcclusionManager.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Graphics/GFXMaterial.h"
#include "EngineCore/LowLevel/Graphics/GFXMesh.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <vector>

namespace {

using namespace Corvane::EngineCore;

// A device whose queries answer what the test scripts per object: a sample count, or not ready.
class ScriptedQueries : public RendererOcclusionManager::QueryDevice {
public:
    // Negative, so it cannot be mistaken for a sample count; this is why the script stores i64
    // although samples are u32.
    static constexpr i64 kNotReady = -1;

    bool HasHardwareOcclusion() override { return support; }
    bool ShufflesCandidates() override { return false; }
    u32 CreateQuery(void*) override
    {
        // 0 reports failure, so real queries are numbered from 1. The counter is both the number
        // of queries made and the last one handed out.
        if (created >= createLimit)
            return 0;
        return ++created;
    }
    void Flush() override { ++flushes; }
    bool GetQueryResult(u32 query, u32& samples) override
    {
        // The script is keyed by object but the manager asks by query, so the pending table
        // (object to query) is searched backwards for the object.
        const ObjectCameraAttributes::OcclusionData& data = camera->GetOcclusionData();
        for (u32 i = 0; i < data.pendingQueries.GetCount(); ++i) {
            if (data.pendingQueries.GetValueAt(i) != query)
                continue;
            // An object the test has not scripted gets a new entry of 0, which reads as zero
            // samples and so counts towards hiding it.
            const i64 answer = script[data.pendingQueries.GetKeyAt(i)];
            if (answer == kNotReady)
                return false;
            samples = u32(answer);
            return true;
        }
        // Reading a query that is no longer pending fails the test, which catches results being
        // read twice or after a reset.
        ADD_FAILURE() << "result asked for query " << query << " that is not pending";
        return false;
    }
    void DrawQueries(GFXMesh* box, GFXMaterial* material, u32 count, const Matrix44* boxes,
                     const u32* queries) override
    {
        EXPECT_NE(box, nullptr);
        EXPECT_NE(material, nullptr);
        // Each call replaces what was recorded before. If a frame draws no queries, the values of
        // the last drawing frame remain.
        drawn.assign(queries, queries + count);
        boxMatrices.assign(boxes, boxes + count);
    }

    ObjectCameraAttributes* camera = nullptr;
    bool support = true;
    u32 created = 0;
    u32 createLimit = 1000;
    u32 flushes = 0;
    std::map<const void*, i64> script;
    std::vector<u32> drawn;
    std::vector<Matrix44> boxMatrices;
};

class OcclusionManager : public ::testing::Test {
protected:
    void SetUp() override
    {
        kernel = Kernel::GetInstance();
        // The kernel instance is shared by the tests, so state left by an earlier one is shut down
        // before a fresh start.
        kernel->Shutdown();
        ASSERT_TRUE(kernel->Init(1));
        manager = new RendererOcclusionManager;
        // Needed before the first frame with pending queries, because GetQueryResult looks them up
        // through this camera.
        device.camera = &camera;
        manager->SetQueryDevice(&device);
    }
    void TearDown() override
    {
        // The camera's tables refer to objects by pointer, so they are reset before the objects
        // are released. The kernel is shut down last, since the objects were created under it.
        camera.GetOcclusionData().Reset();
        delete manager;
        for (Object* object : objects)
            object->Release();
        kernel->Shutdown();
    }

    // A unit box around the position (what an object without attributes gets).
    Object* NewObject(const Vector3& position)
    {
        Object* object = ObjectFactory::GetInstance()->CreateObject(ObjectType::kDummy, 0);
        EXPECT_NE(object, nullptr);
        object->GetTransform().SetTranslation(position, kGlobalSpace);
        // The bounding volumes follow from the transform, so the new position is applied before
        // they are computed.
        object->Update(true);
        object->ComputeBoundingVolumes();
        objects.push_back(object);
        return object;
    }

    // One main view as the gathering and the opaque pass drive the manager: read, collect the
    // visible candidates (nothing while results are pending), say whether an occluder was seen,
    // then issue. Returns which candidates were hidden.
    std::vector<bool> Frame(const std::vector<Object*>& visible, bool occluderSeen = true)
    {
        ObjectCameraAttributes::OcclusionData& data = camera.GetOcclusionData();
        // Reading comes first because it decides whether results are still pending, and with that
        // whether this frame may collect candidates.
        manager->ReadQueryResults(camera);
        std::vector<bool> hidden;
        if (occluderSeen && data.resultsPending == 0)
            data.queriesNeeded = 1;
        for (Object* object : visible) {
            if (data.resultsPending == 0)
                data.candidates.Add(object);
            // Asked after reading and before issuing, so the answer reflects results up to this
            // frame's reading but not the changes the issue makes to the occluded set.
            hidden.push_back(manager->IsObjectOccluded(data, object));
        }
        manager->IssueQueries(camera);
        return hidden;
    }

    Kernel* kernel = nullptr;
    RendererOcclusionManager* manager = nullptr;
    ObjectCameraAttributes camera;
    ScriptedQueries device;
    std::vector<Object*> objects;
};

TEST_F(OcclusionManager, BoxResourcesAreMadeAsTheQueriesNeedThem)
{
    ASSERT_NE(manager->GetBoxMesh(), nullptr);
    ASSERT_EQ(manager->GetBoxMesh()->GetSubsetCount(), 1u);
    GFXMaterial* material = manager->GetBoxMaterial();
    ASSERT_NE(material, nullptr);
    EXPECT_EQ(material->iEmissive, 0x203040FFu);
    EXPECT_EQ(material->iAmbient, 0x000000FFu);
    EXPECT_TRUE(material->GetTwoSided());
    // Without depth writing, drawing the boxes leaves the depth buffer as the scene made it. The
    // debug display switches writing on in this same material.
    EXPECT_FALSE(material->GetDepthWrite());
    manager->SetDebugDisplay(true);
    EXPECT_TRUE(material->GetDepthWrite());
}

// Results are read a frame after their issue; with threshold 1 an object hides from its second
// zero-sample result in a row, and one result with samples shows it again.
TEST_F(OcclusionManager, HidingCadence)
{
    Object* object = NewObject({0, 0, 10});
    struct Step {
        i64 samples;
        bool hidden;
    };
    // Each frame is judged before its own samples are read. The 12 of frame 4 is read in frame 5,
    // so frame 4 is still hidden and frame 5 is not; the zeros of frames 5 and 6 are read in
    // frames 6 and 7, and the second one hides the object again.
    const Step steps[] = {{0, false}, {0, false}, {0, true}, {0, true}, {12, true}, {0, false}, {0, false}, {0, true}};
    for (size_t frame = 0; frame < std::size(steps); ++frame) {
        // What the object's pending query will answer when read at the start of the next frame.
        const std::vector<bool> hidden = Frame({object});
        EXPECT_EQ(hidden[0], steps[frame].hidden) << "frame " << frame;
        device.script[object] = steps[frame].samples;
    }
    // Every frame reused the one pooled query.
    EXPECT_EQ(device.created, 1u);
}

TEST_F(OcclusionManager, ResultNotReadySuspendsIssuingAndCollecting)
{
    Object* a = NewObject({0, 0, 10});
    Object* b = NewObject({5, 0, 10});
    device.script[a] = 0;
    device.script[b] = 0;
    // The first frame only issues; the second reads one zero result for each object and issues
    // again, which leaves both one zero short of hiding.
    Frame({a, b});
    Frame({a, b});
    // a's and b's second results: whichever is read first answers, the other is not ready.
    const ObjectCameraAttributes::OcclusionData& data = camera.GetOcclusionData();
    // The order is taken from the table itself, so the test does not depend on which of the two
    // objects comes first in it.
    const void* first = data.pendingQueries.GetKeyAt(0);
    const void* second = data.pendingQueries.GetKeyAt(1);
    device.script[second] = ScriptedQueries::kNotReady;
    std::vector<bool> hidden = Frame({a, b});
    EXPECT_EQ(data.resultsPending, 1);
    // Entry 0 has been read, and the index stands at the entry that was not ready.
    EXPECT_EQ(data.resumeIndex, 1u);
    EXPECT_TRUE(data.candidates.IsEmpty());
    // These are still the two old queries: nothing new was issued while a result was outstanding.
    EXPECT_EQ(data.pendingQueries.GetCount(), 2u);
    // The first one's second zero result counts already.
    EXPECT_EQ(hidden[first == a ? 0 : 1], true);
    EXPECT_EQ(hidden[second == a ? 0 : 1], false);

    device.script[second] = 0;
    // Now the second object's result arrives as its second zero, so both are hidden. With nothing
    // outstanding the frame collects and issues again, which is why two queries are pending
    // afterwards.
    hidden = Frame({a, b});
    EXPECT_EQ(data.resultsPending, 0);
    EXPECT_EQ(hidden, (std::vector<bool>{true, true}));
    EXPECT_EQ(data.pendingQueries.GetCount(), 2u);
}

TEST_F(OcclusionManager, OnlyObjectsUpToHalfTheMaxSizeAreTested)
{
    Object* object = NewObject({0, 0, 10});
    const f32 diameter = object->GetBoundingSphereRadius() * 2.0f;
    // The limit is inclusive: a maximum equal to the diameter still tests the object, while the
    // next smaller float leaves it out.
    for (const f32 maxSize : {diameter, std::nextafter(diameter, 0.0f)}) {
        // Drops the query of the previous pass, which would otherwise still be counted.
        camera.GetOcclusionData().Reset();
        manager->SetMaxObjectSize(maxSize);
        Frame({object});
        EXPECT_EQ(camera.GetOcclusionData().pendingQueries.GetCount(), maxSize == diameter ? 1u : 0u) << maxSize;
    }
    // The box drawn is the object's world box: scaled by its extents and moved to its centre.
    ASSERT_EQ(device.boxMatrices.size(), 1u);
    // Elements 0, 5 and 10 hold the scale and 12 to 14 the translation, so a unit box at (0, 0,
    // 10) gives scales of 1, an x of 0 and a z of 10.
    const Matrix44& box = device.boxMatrices[0];
    EXPECT_FLOAT_EQ(box.m[0], 1.0f);
    EXPECT_FLOAT_EQ(box.m[5], 1.0f);
    EXPECT_FLOAT_EQ(box.m[10], 1.0f);
    EXPECT_FLOAT_EQ(box.m[12], 0.0f);
    EXPECT_FLOAT_EQ(box.m[14], 10.0f);
}

// Hidden objects come back at the next issue when hiding stops applying, in each of these ways.
TEST_F(OcclusionManager, OccludedSetIsEmptiedWhenHidingStops)
{
    enum Change { kDisabled, kNoOccluder, kNoLongerCandidate };
    for (Change change : {kDisabled, kNoOccluder, kNoLongerCandidate}) {
        SCOPED_TRACE(int(change));
        // Cases share one camera and manager, so the previous case's tables are cleared and hiding
        // is switched back on after kDisabled.
        camera.GetOcclusionData().Reset();
        manager->SetEnabled(true);
        Object* object = NewObject({0, 0, 10});
        Object* other = NewObject({3, 0, 10});
        device.script[object] = 0;
        device.script[other] = 0;
        // Hiding takes three frames: one to issue, one for the first zero and one for the second,
        // which the assertion checks before anything is changed.
        Frame({object, other});
        Frame({object, other});
        ASSERT_EQ(Frame({object, other}), (std::vector<bool>{true, true}));
        std::vector<Object*> next{object, other};
        bool occluder = true;
        if (change == kDisabled)
            manager->SetEnabled(false);
        if (change == kNoOccluder)
            occluder = false;
        if (change == kNoLongerCandidate)
            next = {other};
        Frame(next, occluder);
        const ObjectCameraAttributes::OcclusionData& data = camera.GetOcclusionData();
        u32 index;
        EXPECT_FALSE(data.occludedObjects.SearchIndex(object, index));
        // The other object stays hidden only in the last case, where it is still a candidate and
        // hiding still applies. The first two cases empty the whole set.
        EXPECT_EQ(data.occludedObjects.SearchIndex(other, index), change == kNoLongerCandidate);
        EXPECT_FALSE(manager->IsObjectOccluded(camera.GetOcclusionData(), object));
    }
}

TEST_F(OcclusionManager, FailedQueryCreationEndsTheIssue)
{
    Object* a = NewObject({0, 0, 10});
    Object* b = NewObject({2, 0, 10});
    Object* c = NewObject({4, 0, 10});
    // The third creation returns 0. The two queries already made are still drawn and stay pending,
    // the failed one does not enter the pool, and the candidates are cleared although c got no
    // query.
    device.createLimit = 2;
    Frame({a, b, c});
    const ObjectCameraAttributes::OcclusionData& data = camera.GetOcclusionData();
    EXPECT_EQ(data.pendingQueries.GetCount(), 2u);
    EXPECT_EQ(data.queryPool.GetCount(), 2u);
    EXPECT_EQ(device.drawn, (std::vector<u32>{1, 2}));
    u32 index;
    EXPECT_FALSE(data.pendingQueries.SearchIndex(c, index));
    EXPECT_TRUE(data.candidates.IsEmpty());
}

TEST_F(OcclusionManager, DeviceWithoutSupportKeepsEverythingEmpty)
{
    device.support = false;
    Object* object = NewObject({0, 0, 10});
    ObjectCameraAttributes::OcclusionData& data = camera.GetOcclusionData();
    // Puts in a leftover query and a pending mark by hand, to show that the manager clears them
    // when the device has no support.
    data.pendingQueries.Add(object, 7);
    data.resultsPending = 1;
    // Three frames, because with support that is how many it takes for zero results to hide an
    // object.
    for (int frame = 0; frame < 3; ++frame)
        EXPECT_EQ(Frame({object}), (std::vector<bool>{false}));
    EXPECT_EQ(data.pendingQueries.GetCount(), 0u);
    EXPECT_EQ(data.occludedObjects.GetCount(), 0u);
    EXPECT_EQ(data.resultsPending, 0);
    EXPECT_EQ(device.created, 0u);
    EXPECT_EQ(device.flushes, 0u);
}

TEST_F(OcclusionManager, ExemptObjectIsNeverHidden)
{
    Object* object = NewObject({0, 0, 10});
    // Entered by hand instead of running frames. The entry stays in the set below, so the flag
    // alone changes the answer.
    camera.GetOcclusionData().occludedObjects.Add(object, 5);
    EXPECT_TRUE(manager->IsObjectOccluded(camera.GetOcclusionData(), object));
    object->SetFlags(Object::kFlagCannotBeOccluded, true);
    EXPECT_FALSE(manager->IsObjectOccluded(camera.GetOcclusionData(), object));
}

} // namespace
