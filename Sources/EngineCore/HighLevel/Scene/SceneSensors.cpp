// Sensors: which sensors of different objects touch this frame, the begin, collision and end
// events sent to the objects' AI models, and ray casts against sensors.
#include "EngineCore/HighLevel/Scene/Scene.h"

#include "EngineCore/HighLevel/AI/AIController.h"
#include "EngineCore/HighLevel/AI/AIInstance.h"
#include "EngineCore/HighLevel/AI/AIModel.h"
#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectSensorAttributes.h"
#include "EngineCore/HighLevel/Scene/SceneSectorManager.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/MessageManager.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/Maths/Box.h"
#include "EngineCore/LowLevel/Core/Maths/Math.h"
#include "EngineCore/LowLevel/Core/Maths/Ray3.h"
#include "EngineCore/LowLevel/Core/Maths/Sphere.h"

#include <algorithm>
#include <cmath>

namespace Corvane::EngineCore {

namespace {

using Sensor = ObjectSensorAttributes::Sensor;

constexpr u32 kIDMask = 0x807FFFFF;
constexpr u8 kStateBegan = 3;
constexpr u8 kStateSeen = 2;
constexpr u8 kStateEnded = 1;
constexpr f32 kNoHit = 3.4028235e38f;

const ObjectSensorAttributes* SensorsOf(const Object& object)
{
    return static_cast<const ObjectSensorAttributes*>(object.GetAttributes(ObjectType::kSensor));
}

bool TakesPart(const Sensor& sensor)
{
    return (sensor.flags & ObjectSensorAttributes::kSensorActive) != 0 &&
           sensor.kind == ObjectSensorAttributes::kKindTested;
}

bool HasAI(const Object& object)
{
    return object.HasFlags(ObjectControllerType::kAI);
}

bool BoxesOverlap(const Box& a, const Box& b)
{
    return a.min.x <= b.max.x && a.min.y <= b.max.y && a.min.z <= b.max.z && b.min.x <= a.max.x &&
           b.min.y <= a.max.y && b.min.z <= a.max.z;
}

// Squared distance from a point to a box: how far it lies outside, axis by axis.
f32 SquaredDistanceOutside(const Vector3& point, const Box& box)
{
    f32 sum = 0.0f;
    const f32 p[3] = {point.x, point.y, point.z};
    const f32 lo[3] = {box.min.x, box.min.y, box.min.z};
    const f32 hi[3] = {box.max.x, box.max.y, box.max.z};
    for (u32 axis = 0; axis < 3; ++axis) {
        const f32 outside = p[axis] < lo[axis] ? lo[axis] - p[axis] : (p[axis] > hi[axis] ? p[axis] - hi[axis] : 0.0f);
        sum += outside * outside;
    }
    return sum;
}

// An oriented box in world space: the sensor box scaled by the object, placed without scale.
struct OrientedBox {
    Vector3 center;
    Vector3 halfExtents;
    Vector3 axes[3];
};

OrientedBox MakeOrientedBox(const Object& object, u32 sensor)
{
    const Box box = SensorsOf(object)->GetSensorScaledBoxAt(sensor);
    OrientedBox result;
    result.center = box.GetCenter();
    object.GetTransform().LocalToGlobal(result.center, true, true, false, true);
    const Vector3 size = box.max - box.min;
    result.halfExtents = Vector3{std::fabs(size.x), std::fabs(size.y), std::fabs(size.z)} * 0.5f;
    const Transform& transform = object.GetTransform();
    result.axes[0] = transform.ComputeGlobalXAxis().GetNormalized();
    result.axes[1] = transform.ComputeGlobalYAxis().GetNormalized();
    result.axes[2] = transform.ComputeGlobalZAxis().GetNormalized();
    return result;
}

bool BoxTouchesSphere(const Object& boxOwner, u32 boxSensor, const Object& sphereOwner, u32 sphereSensor)
{
    const Sphere sphere = SensorsOf(sphereOwner)->GetSensorGlobalSphereAt(sphereSensor);
    Vector3 local = sphere.center;
    boxOwner.GetTransform().GlobalToLocal(local, true, true, false);
    const Box box = SensorsOf(boxOwner)->GetSensorScaledBoxAt(boxSensor);
    return SquaredDistanceOutside(local, box) <= sphere.radius * sphere.radius;
}

bool SensorsTouch(const Object& a, u32 sa, const Object& b, u32 sb)
{
    const Sensor& s = SensorsOf(a)->GetSensorAt(sa);
    const Sensor& t = SensorsOf(b)->GetSensorAt(sb);
    const bool boxS = s.shapeType == ObjectSensorAttributes::kShapeBox;
    const bool boxT = t.shapeType == ObjectSensorAttributes::kShapeBox;
    if (boxS && boxT) {
        const OrientedBox first = MakeOrientedBox(a, sa);
        const OrientedBox second = MakeOrientedBox(b, sb);
        return Math::OrientedBoxesIntersect(first.halfExtents, first.center, first.axes, second.halfExtents,
                                            second.center, second.axes);
    }
    if (boxS)
        return BoxTouchesSphere(a, sa, b, sb);
    if (boxT)
        return BoxTouchesSphere(b, sb, a, sa);
    const Sphere first = SensorsOf(a)->GetSensorGlobalSphereAt(sa);
    const Sphere second = SensorsOf(b)->GetSensorGlobalSphereAt(sb);
    const f32 reach = first.radius + second.radius;
    return (first.center - second.center).GetSquaredLength() < reach * reach;
}

u32 HalfKey(u32 objectID, u8 sensorID)
{
    return (objectID & kIDMask) | (u32(sensorID) << 23);
}

// Work one frame spends on sensors at most. Candidate object pairs come from a sweep along the
// axis on which the objects' boxes spread most, so an ordinary scene examines about as many pairs
// as touch; objects crowded in one place still make every pair a candidate, and sensors per
// object are capped but multiply. Past either count the frame stops and the next one goes on from
// the pair where it stopped, so every pair has its turn; the contacts of pairs not tested in a
// frame end as if they had parted. A hostile scene so costs a bounded fraction of a second a
// frame and not minutes; a normal scene stays far below both.
constexpr u32 kMaxSensorObjectPairsPerFrame = 1u << 18;
constexpr u32 kMaxSensorPairTestsPerFrame = 1u << 16;

// The frame's remaining pair tests, and whether the previous frame ran out too (one log line
// when a run of such frames starts). Scenes update on the main thread only.
u32 sensorPairTestsLeft = kMaxSensorPairTestsPerFrame;
bool sensorPairTestsRanOut = false;
// Set when the pair being tested ran out of sensor pair tests before its last one.
bool sensorPairCutShort = false;
// The keys of the contacts the pair pass found, merged into the scene's sorted table once after
// it: adding each in its place would move the table once per contact.
Array<u64, MemoryCategory::Misc> frameContactKeys;

// An object of the sweep: its box's extent on the sweep axis.
struct SweepEntry {
    f32 low;
    f32 high;
    Object* object;
};
Array<SweepEntry, MemoryCategory::Misc> sweepEntries;

f32 AxisOf(const Vector3& v, u32 axis)
{
    return axis == 0 ? v.x : (axis == 1 ? v.y : v.z);
}

// The axis along which the boxes' centres spread most: the one that separates most pairs.
u32 ChooseSweepAxis(const Array<Object*>& objects)
{
    Vector3 low = objects[0]->GetBoundingBox().GetCenter();
    Vector3 high = low;
    for (const Object* object : objects) {
        const Vector3 center = object->GetBoundingBox().GetCenter();
        low = {std::min(low.x, center.x), std::min(low.y, center.y), std::min(low.z, center.z)};
        high = {std::max(high.x, center.x), std::max(high.y, center.y), std::max(high.z, center.z)};
    }
    const Vector3 spread = high - low;
    if (spread.x >= spread.y && spread.x >= spread.z)
        return 0;
    return spread.y >= spread.z ? 1 : 2;
}

MessageManager* FindCurrentMessageManager()
{
    Game* game = Kernel::GetInstance()->GetCurrentGame();
    return game != nullptr ? game->GetMessageManager() : nullptr;
}

} // namespace

u64 Scene::MakeSensorPairKey(u32 firstID, u8 firstSensor, u32 secondID, u8 secondSensor)
{
    const u32 first = HalfKey(firstID, firstSensor);
    const u32 second = HalfKey(secondID, secondSensor);
    // The object with the smaller masked ID takes the high half; on a tie the second does.
    if ((firstID & kIDMask) < (secondID & kIDMask))
        return (u64(first) << 32) | second;
    return (u64(second) << 32) | first;
}

i8 Scene::GetSensorContactState(u64 key) const
{
    u32 index;
    return sensorContacts.SearchIndex(key, index) ? sensorContacts.GetValueAt(index) : 0;
}

void Scene::UpdateSensors()
{
    sensorObjectPairsOfFrame = 0;
    if (FindCurrentMessageManager() == nullptr)
        return;
    DropLeftSensorObjects();
    if (!sensorObjects.IsEmpty())
        FindSensorContacts();
    SendSensorEvents();
}

void Scene::DropLeftSensorObjects()
{
    if (leftSensorObjects == 0)
        return;
    u32 kept = 0;
    for (u32 i = 0; i < sensorObjects.GetCount(); ++i)
        if (Object* object = sensorObjects[i]; object != nullptr) {
            object->SetSensorListPlace(kept);
            sensorObjects[kept++] = object;
        }
    sensorObjects.RemoveAt(kept, sensorObjects.GetCount() - kept);
    leftSensorObjects = 0;
}

void Scene::FindSensorContacts()
{
    sensorPairTestsLeft = kMaxSensorPairTestsPerFrame;
    sensorPairCutShort = false;
    frameContactKeys.RemoveAll(false, true);
    sweepEntries.RemoveAll(false, true);
    // Only pairs with an AI model on one side at least are tested.
    if (std::none_of(sensorObjects.begin(), sensorObjects.end(), [](const Object* o) { return HasAI(*o); })) {
        sensorResumeFirst = sensorResumeSecond = 0;
        sensorPairTestsRanOut = false;
        return;
    }
    const u32 axis = ChooseSweepAxis(sensorObjects);
    for (Object* object : sensorObjects) {
        const Box& box = object->GetBoundingBox();
        const SweepEntry entry{AxisOf(box.min, axis), AxisOf(box.max, axis), object};
        // A box with no number on this axis overlaps nothing (every comparison fails).
        if (!std::isnan(entry.low) && !std::isnan(entry.high))
            sweepEntries.Add(entry);
    }
    std::sort(sweepEntries.begin(), sweepEntries.end(),
              [](const SweepEntry& a, const SweepEntry& b) { return a.low < b.low; });
    // Pairs (i, j), j after i, whose extents overlap on the axis, taken from the pair where the
    // last frame stopped: its first object's pairs from there, the others', then the first one's
    // pairs before there, so that a frame that is not cut still tests every pair.
    const u32 count = sweepEntries.GetCount();
    const bool resumes = sensorResumeFirst < count && sensorResumeSecond > sensorResumeFirst;
    const u32 first = resumes ? sensorResumeFirst : 0;
    const u32 resumeAt = resumes ? std::min(sensorResumeSecond, count) : first + 1;
    u32 objectPairsLeft = kMaxSensorObjectPairsPerFrame;
    bool cut = false;
    for (u32 step = 0; count > 1 && step <= count && !cut; ++step) {
        const u32 i = (first + step) % count;
        const SweepEntry& a = sweepEntries[i];
        u32 j = step == 0 ? resumeAt : i + 1;
        const u32 end = step == count ? resumeAt : count;
        for (; j < end && sweepEntries[j].low <= a.high; ++j) {
            // A pair that is not reached, or whose sensors ran out in the middle, is the next
            // frame's first: one pair's sensor pairs always fit in a whole frame's tests.
            const bool reached = objectPairsLeft != 0 && sensorPairTestsLeft != 0;
            if (reached) {
                --objectPairsLeft;
                TestSensorPair(*a.object, *sweepEntries[j].object);
            }
            if (!reached || sensorPairCutShort) {
                sensorResumeFirst = i;
                sensorResumeSecond = j;
                cut = true;
                break;
            }
        }
    }
    sensorObjectPairsOfFrame = kMaxSensorObjectPairsPerFrame - objectPairsLeft;
    if (!cut)
        sensorResumeFirst = sensorResumeSecond = 0;
    if (cut && !sensorPairTestsRanOut)
        Log::WarningF(LogCategory::Game,
                      "Sensor tests of scene objects stopped after %u object pairs or %u sensor pairs this frame: "
                      "the next frames go on from there",
                      kMaxSensorObjectPairsPerFrame, kMaxSensorPairTestsPerFrame);
    sensorPairTestsRanOut = cut;
    // New contacts come in with state 0 and begin (3); a known one that is not beginning is seen
    // (2). A key found twice this frame stays at 3, as it does when recorded one at a time.
    if (frameContactKeys.IsEmpty() ||
        !sensorContacts.AddEmptyBatch(frameContactKeys.GetItems(), frameContactKeys.GetCount()))
        return;
    for (const u64 key : frameContactKeys) {
        u32 index;
        if (!sensorContacts.SearchIndex(key, index))
            continue;
        i8& state = sensorContacts.GetValueAt(index);
        state = state == 0 ? i8(kStateBegan) : (state != kStateBegan ? i8(kStateSeen) : state);
    }
}

void Scene::TestSensorPair(Object& a, Object& b)
{
    if (!HasAI(a) && !HasAI(b))
        return;
    if (sectorManager != nullptr &&
        !sectorManager->AreSectorsRelated(u32(a.GetSectorIndex()), u32(b.GetSectorIndex())))
        return;
    if (!BoxesOverlap(a.GetBoundingBox(), b.GetBoundingBox()))
        return;
    const ObjectSensorAttributes* sensorsA = SensorsOf(a);
    const ObjectSensorAttributes* sensorsB = SensorsOf(b);
    if (sensorsA == nullptr || sensorsB == nullptr)
        return;
    for (u32 sa = 0; sa < sensorsA->GetSensorCount(); ++sa) {
        const Sensor& s = sensorsA->GetSensorAt(sa);
        if (!TakesPart(s))
            continue;
        for (u32 sb = 0; sb < sensorsB->GetSensorCount(); ++sb) {
            if (sensorPairTestsLeft == 0) {
                sensorPairCutShort = true;
                return;
            }
            --sensorPairTestsLeft;
            const Sensor& t = sensorsB->GetSensorAt(sb);
            if (!TakesPart(t) || (t.maskBits & s.categoryBits) == 0 || (s.maskBits & t.categoryBits) == 0)
                continue;
            if (SensorsTouch(a, sa, b, sb))
                RecordSensorContact(a, s.id, b, t.id);
        }
    }
}

void Scene::RecordSensorContact(const Object& a, u8 sensorA, const Object& b, u8 sensorB)
{
    frameContactKeys.Add(MakeSensorPairKey(a.GetID(), sensorA, b.GetID(), sensorB));
}

void Scene::SendSensorEvents()
{
    // The contacts that go on, rebuilt in key order: removing each ended one in place would move
    // the table once per contact.
    IntegerHashTable64<i8, MemoryCategory::Misc> kept;
    bool removed = false;
    for (u32 index = 0; index < sensorContacts.GetCount(); ++index) {
        const u64 key = sensorContacts.GetKeyAt(index);
        const i8 state = sensorContacts.GetValueAt(index);
        const u32 high = u32(key >> 32);
        const u32 low = u32(key);
        Object* a = GetObject(high & kIDMask);
        Object* b = GetObject(low & kIDMask);
        const u8 sensorA = u8(high >> 23);
        const u8 sensorB = u8(low >> 23);
        if (a != nullptr)
            SendSensorEventsTo(*a, state, sensorA, b, sensorB);
        if (b != nullptr)
            SendSensorEventsTo(*b, state, sensorB, a, sensorA);
        const i8 next = state == kStateBegan ? i8(kStateEnded) : i8(state - 1);
        if (next <= 0) {
            removed = true;
            continue;
        }
        sensorContacts.GetValueAt(index) = next;
        if (kept.AppendUnsorted(key))
            kept.GetValueAt(kept.GetCount() - 1) = next;
    }
    if (removed)
        sensorContacts = kept;
}

void Scene::SendSensorEventsTo(Object& target, i8 state, u8 ownSensor, Object* other, u8 otherSensor)
{
    if (!HasAI(target))
        return;
    auto* controller = static_cast<AIController*>(target.GetController(ObjectControllerType::kIndexAI));
    MessageManager* messages = FindCurrentMessageManager();
    if (controller == nullptr || messages == nullptr)
        return;
    auto send = [&](const AIInstance& instance, const char* handlerName) {
        const AIModel* model = instance.GetModel();
        const StringHashTable<AIHandler, MemoryCategory::AI>& handlers = model->GetHandlers();
        u32 index;
        if (!handlers.SearchIndex(String(handlerName), index) ||
            (handlers.GetValueAt(index).flags & AIHandler::kFlagCustom) != 0)
            return;
        messages->PushString(handlerName);
        messages->PushNumber(f32(ownSensor));
        if (other != nullptr)
            messages->PushObject(other);
        else
            messages->PushNil();
        messages->PushNumber(f32(otherSensor));
        messages->QueueMessage(&target, model->GetShortName().GetBuffer(), MessageManager::kObjectEvent);
    };
    for (u32 i = 0; i < controller->GetInstanceCount(); ++i) {
        const AIInstance* instance = controller->GetInstanceAt(i);
        if (instance == nullptr || !instance->IsEnabled() || instance->GetModel() == nullptr)
            continue;
        if (state == kStateBegan)
            send(*instance, "onSensorCollisionBegin");
        send(*instance, state == kStateEnded ? "onSensorCollisionEnd" : "onSensorCollision");
    }
}

// Ray casts ---------------------------------------------------------------------------------------

template <typename Accept>
bool Scene::CastSensorRay(const Ray3& segment, Accept accept, Object*& object, f32& squaredDistance, u8& sensorID)
{
    object = nullptr;
    squaredDistance = kNoHit;
    sensorID = 0;
    const u32 list = GetAttributeListIndex(ObjectType::kSensor);
    for (u32 i = 0; i < fastAccess[list].GetCount(); ++i) {
        Object& candidate = *fastAccess[list].GetValueAt(i);
        if (!candidate.IsActive())
            continue;
        if ((candidate.GetState() & Object::kStateBoundsOutOfDate) != 0)
            candidate.UpdateBoundingVolumes();
        f32 sphereDistance;
        const Sphere bounds{candidate.GetBoundingSphereCenter(), candidate.GetBoundingSphereRadius()};
        if (!segment.IntersectSphere(bounds, sphereDistance) || !(sphereDistance < squaredDistance))
            continue;
        const ObjectSensorAttributes* sensors = SensorsOf(candidate);
        if (sensors == nullptr)
            continue;
        for (u32 s = 0; s < sensors->GetSensorCount(); ++s) {
            const Sensor& sensor = sensors->GetSensorAt(s);
            if (!TakesPart(sensor) || !accept(sensor.id))
                continue;
            f32 hit;
            bool touched = false;
            if (sensor.shapeType == ObjectSensorAttributes::kShapeBox) {
                Ray3 local = segment;
                candidate.GetTransform().GlobalToLocal(local.start, true, true, false);
                candidate.GetTransform().GlobalToLocal(local.end, true, true, false);
                touched = local.IntersectBox(sensors->GetSensorScaledBoxAt(s), hit);
            } else if (sensor.shapeType == ObjectSensorAttributes::kShapeSphere) {
                touched = segment.IntersectSphere(sensors->GetSensorGlobalSphereAt(s), hit);
            }
            if (touched && hit < squaredDistance) {
                object = &candidate;
                squaredDistance = hit;
                sensorID = sensor.id;
            }
        }
    }
    return object != nullptr;
}

bool Scene::GetFirstHitSensor(const Ray3& segment, Object*& object, f32& squaredDistance, u8& sensorID)
{
    return CastSensorRay(segment, [](u8) { return true; }, object, squaredDistance, sensorID);
}

bool Scene::GetFirstHitSensorWithID(const Ray3& segment, u8 wanted, Object*& object, f32& squaredDistance)
{
    u8 sensorID;
    return CastSensorRay(segment, [wanted](u8 id) { return id == wanted; }, object, squaredDistance, sensorID);
}

bool Scene::GetFirstHitSensorWithIDInRange(const Ray3& segment, u8 minID, u8 maxID, Object*& object,
                                           f32& squaredDistance, u8& sensorID)
{
    return CastSensorRay(segment, [minID, maxID](u8 id) { return id >= minID && id <= maxID; }, object,
                         squaredDistance, sensorID);
}

} // namespace Corvane::EngineCore
