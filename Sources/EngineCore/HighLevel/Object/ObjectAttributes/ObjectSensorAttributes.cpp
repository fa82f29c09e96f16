/*
 * Keeps an object's list of sensors, measures their bounds in world space and carries them through
 * records and copies. Shape edits and removals mark the owner's bounding volumes as stale, and
 * ComputeBoundingBox measures them anew from the sensors. Two members accompany the list: bits,
 * where kBitSomeActive is set as active sensors come in, and sensorShare, the bytes that AddSensor
 * takes from the game budget. Load and CopyFrom add to the list without touching that budget, so
 * the share can be smaller than the list.
 */
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectSensorAttributes.h"

#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectRecordReader.h"
#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/Maths/Matrix44.h"

#include <algorithm>
#include <cmath>

namespace Corvane::EngineCore {

namespace {

// Flags, ID, kind, shape, two vectors and the radius.
constexpr u32 kMinSensorRecordSize = 4 + 12 + 12 + 4;

// Grows the box to hold the point. The first point seeds both corners, because the caller's box
// may hold anything before that: growing a zeroed box by (5,5,5) would wrongly keep the origin
// inside. The flag is shared by the calls of one measurement and ends up false once a point has
// been taken.
void Extend(Box& box, const Vector3& point, bool& first)
{
    if (first) {
        box.min = box.max = point;
        first = false;
        return;
    }
    box.min = {std::min(box.min.x, point.x), std::min(box.min.y, point.y), std::min(box.min.z, point.z)};
    box.max = {std::max(box.max.x, point.x), std::max(box.max.y, point.y), std::max(box.max.z, point.z)};
}

// Moves the cursor past a string that old records hold and nothing here uses; its length is known
// only by reading it.
bool SkipString(File& file)
{
    String ignored;
    return file.ReadString(ignored);
}

} // namespace

void ObjectSensorAttributes::InvalidateOwnerBounds()
{
    if (GetOwner() != nullptr)
        GetOwner()->InvalidateBoundingVolumesInternal(true, false);
}

// Sensors ------------------------------------------------------------------------------------

u64 ObjectSensorAttributes::GetAttributeBytes()
{
    // An array's first block holds 4 elements; a pointer table's entry is its key and value,
    // and a table keeps up to as much again in room; the allocator's header is 16 bytes a block.
    constexpr u64 kFirstListCapacity = 4;
    constexpr u64 kBlockHeader = 16;
    // With 8-byte pointers this is 2 * 16 + 16 = 48 bytes: a table entry with its spare room, then
    // two pointers for the place in the frame's list.
    constexpr u64 kSceneEntries = 2 * (2 * sizeof(void*)) + 2 * sizeof(void*);
    // The first sensor's record is left out of the block's four, since AddSensor takes those bytes
    // itself when the sensor arrives.
    return sizeof(ObjectSensorAttributes) + (kFirstListCapacity - 1) * sizeof(Sensor) + 2 * kBlockHeader +
           kSceneEntries;
}

bool ObjectSensorAttributes::AddSensor(u32& index)
{
    index = kInvalidIndex;
    // The cap is tested first, so a full list takes nothing from the budget. The bytes are taken
    // before the list grows, so a refusal leaves the list as it was.
    if (sensors.GetCount() >= kMaxSensors || !sensorShare.Take(sizeof(Sensor), "Sensor"))
        return false;
    index = sensors.Add(Sensor());
    if (index == kInvalidIndex) {
        // The list could not grow, so only the bytes just taken go back; those of earlier sensors
        // stay.
        sensorShare.ShrinkTo(sensorShare.GetBytes() - sizeof(Sensor));
        return false;
    }
    bits |= kBitSomeActive;
    return true;
}

void ObjectSensorAttributes::GiveBackRemovedSensors()
{
    // Example: three loaded and two added sensors leave two records in the share. Removing one
    // leaves four held, more than the share, so nothing is returned. Only when a single sensor is
    // left does the share shrink to one record.
    const u64 held = u64(sensors.GetCount()) * sizeof(Sensor);
    if (sensorShare.GetBytes() > held)
        sensorShare.ShrinkTo(held);
}

bool ObjectSensorAttributes::AddSensorFrom(u32& index, const Object& source, u32 sourceIndex, const Matrix44* matrix)
{
    index = kInvalidIndex;
    const auto* other = static_cast<const ObjectSensorAttributes*>(source.GetAttributes(ObjectType::kSensor));
    if (other == nullptr || sourceIndex >= other->sensors.GetCount() || !AddSensor(index))
        return false;
    // Both elements are looked up after AddSensor, because growing a list can move its elements
    // and the source may be this very object.
    Sensor& sensor = sensors[index];
    sensor = other->sensors[sourceIndex];
    if (matrix != nullptr)
        sensor.first = matrix->TransformPoint(sensor.first);
    return true;
}

void ObjectSensorAttributes::RemoveSensorAt(u32 index)
{
    if (index < sensors.GetCount())
        sensors.RemoveAt(index);
    GiveBackRemovedSensors();
    InvalidateOwnerBounds();
}

void ObjectSensorAttributes::RemoveAllSensors()
{
    while (!sensors.IsEmpty())
        RemoveSensorAt(0);
}

// The shape decides which of the sensor's values ComputeBoundingBox reads, so the bounds change
// although no coordinate does.
void ObjectSensorAttributes::SetSensorShapeTypeAt(u32 index, u8 shapeType)
{
    sensors[index].shapeType = shapeType;
    InvalidateOwnerBounds();
}

void ObjectSensorAttributes::SetSensorActiveAt(u32 index, bool on)
{
    Sensor& sensor = sensors[index];
    if (((sensor.flags & kSensorActive) != 0) == on)
        return;
    if (on) {
        sensor.flags |= kSensorActive;
        bits |= kBitSomeActive;
        return;
    }
    // One sensor going off does not tell whether another is still on, so the summary bit is
    // cleared and set again by any active sensor found. This sensor's own flag is cleared before
    // the scan, so it cannot count itself; a list of one needs no scan.
    sensor.flags &= ~kSensorActive;
    bits &= ~kBitSomeActive;
    if (sensors.GetCount() > 1)
        for (const Sensor& other : sensors)
            if ((other.flags & kSensorActive) != 0)
                bits |= kBitSomeActive;
}

void ObjectSensorAttributes::SetSensorSphereAt(u32 index, const Sphere& sphere)
{
    sensors[index].first = sphere.center;
    sensors[index].radius = sphere.radius;
    InvalidateOwnerBounds();
}

void ObjectSensorAttributes::SetSensorBoxAt(u32 index, const Box& box)
{
    sensors[index].first = box.min;
    sensors[index].second = box.max;
    InvalidateOwnerBounds();
}

Sphere ObjectSensorAttributes::GetSensorGlobalSphereAt(u32 index) const
{
    const Transform& transform = GetOwner()->GetTransform();
    const Vector3& scale = transform.GetScale();
    const Sensor& sensor = sensors[index];
    Sphere sphere;
    sphere.center = transform.ComputeGlobalTranslation() + transform.ComputeGlobalRotation().Turn(sensor.first.Scaled(scale));
    // A sphere stays a sphere under uneven scale by taking the mean of the three factors: radius 2
    // with scale (1, 2, 3) gives 2 * 6 / 3 = 4.
    sphere.radius = sensor.radius * (scale.x + scale.y + scale.z) * 0.33333334f;
    return sphere;
}

Box ObjectSensorAttributes::GetSensorScaledBoxAt(u32 index) const
{
    const Vector3& scale = GetOwner()->GetTransform().GetScale();
    return {sensors[index].first.Scaled(scale), sensors[index].second.Scaled(scale)};
}

// Bounds -----------------------------------------------------------------------------------------

bool ObjectSensorAttributes::AppendBoxCorners(u32 index, Box& box, bool& first) const
{
    const Transform& transform = GetOwner()->GetTransform();
    const Box scaled = GetSensorScaledBoxAt(index);
    Vector3 center = (scaled.min + scaled.max) * 0.5f;
    const Vector3 difference = scaled.max - scaled.min;
    // Absolute values keep the half sizes positive when a negative scale or swapped corners put
    // the minimum above the maximum.
    const Vector3 half(std::fabs(difference.x) * 0.5f, std::fabs(difference.y) * 0.5f, std::fabs(difference.z) * 0.5f);
    Vector3 origin;
    // A zero vector put through the whole transform gives the object's origin in the world. The
    // centre and the corner offsets are only turned, since the box is already scaled and the
    // origin must be added once.
    transform.LocalToGlobal(origin, true, true, true, true);
    transform.LocalToGlobal(center, false, true, false, true);
    const Vector3 worldCenter = origin + center;
    for (u32 corner = 0; corner < 8; ++corner) {
        // The three low bits of the corner number choose the signs: corner 5, binary 101, is +x,
        // -y, +z.
        Vector3 offset((corner & 1) != 0 ? half.x : -half.x, (corner & 2) != 0 ? half.y : -half.y,
                       (corner & 4) != 0 ? half.z : -half.z);
        transform.LocalToGlobal(offset, false, true, false, true);
        Extend(box, worldCenter + offset, first);
    }
    return true;
}

// Measures spheres and boxes whether active or not, so switching a sensor needs no new bounds.
// With no sensor of either shape the box is left untouched and the result is false.
bool ObjectSensorAttributes::ComputeBoundingBox(Box& box)
{
    bool first = true;
    for (u32 i = 0; i < sensors.GetCount(); ++i) {
        if (sensors[i].shapeType == kShapeBox) {
            AppendBoxCorners(i, box, first);
        } else if (sensors[i].shapeType == kShapeSphere) {
            const Sphere sphere = GetSensorGlobalSphereAt(i);
            const Vector3 extent(sphere.radius, sphere.radius, sphere.radius);
            Extend(box, sphere.center - extent, first);
            Extend(box, sphere.center + extent, first);
        }
    }
    return !first;
}

// Record -----------------------------------------------------------------------------------------

bool ObjectSensorAttributes::ReadSensor(File& file, u8 version, Sensor& sensor)
{
    // The stored flags byte is read only to keep the following fields in step; Load sets the flags
    // itself.
    u8 ignoredFlags = 0;
    if (!file.ReadUInt8(ignoredFlags) || !file.ReadUInt8(sensor.id) || !file.ReadUInt8(sensor.kind) ||
        !file.ReadUInt8(sensor.shapeType) || !file.ReadVector3(sensor.first) || !file.ReadVector3(sensor.second) ||
        !file.ReadFloat(sensor.radius))
        return false;
    // Records up to version 15 carry one extra string after the radius, and version 12 carries a
    // second one, so both tests apply to it.
    if (version <= 15 && !SkipString(file))
        return false;
    if (version == 12 && !SkipString(file))
        return false;
    // Older records end before the two masks, which then keep the defaults of the Sensor struct, 1
    // and 1.
    if (version >= 50)
        return file.ReadUInt16(sensor.categoryBits) && file.ReadUInt16(sensor.maskBits);
    return true;
}

bool ObjectSensorAttributes::Load(File& file, u8 version)
{
    if (!ObjectRecordReader::OpenSection(file))
        return false;
    u32 count = 0;
    // The size passed is the 32 bytes that a sensor takes in every version; the strings and masks
    // only add to it.
    ObjectRecordReader::ReadCount(file, ObjectRecordReader::GetSectionEnd(file), kMinSensorRecordSize, count);
    bool added = false;
    u32 skipped = 0;
    for (u32 i = 0; i < count; ++i) {
        Sensor sensor;
        // A failed read ends the loop but not the load: sensors read before it stay, and the
        // section is still closed below.
        if (!ReadSensor(file, version, sensor))
            break;
        // Sensors past the cap are still read, so that the warning can count them: 300 in a record
        // for an empty list keeps 256 and skips 44.
        if (sensors.GetCount() >= kMaxSensors) {
            ++skipped;
            continue;
        }
        // Every loaded sensor is active.
        sensor.flags = kSensorActive;
        added |= sensors.Add(sensor) != kInvalidIndex;
    }
    if (skipped != 0)
        Log::WarningF(LogCategory::LoadSave, "Object record holds %u sensors: the %u past %u are skipped", count,
                      skipped, kMaxSensors);
    if (added)
        bits |= kBitSomeActive;
    file.EndReadSection();
    return true;
}

bool ObjectSensorAttributes::Save(File& file)
{
    if (!file.BeginWriteSection())
        return false;
    file.WriteUInt32(sensors.GetCount());
    for (const Sensor& sensor : sensors) {
        // Zero stands in for the flags, so whether a sensor is active is not kept in the record.
        file.WriteUInt8(0);
        file.WriteUInt8(sensor.id);
        file.WriteUInt8(sensor.kind);
        file.WriteUInt8(sensor.shapeType);
        file.WriteVector3(sensor.first);
        file.WriteVector3(sensor.second);
        file.WriteFloat(sensor.radius);
        file.WriteUInt16(sensor.categoryBits);
        file.WriteUInt16(sensor.maskBits);
    }
    return file.EndWriteSection();
}

bool ObjectSensorAttributes::CopyFrom(const Object& source)
{
    // The old sensors go even when the source has no sensor attribute. With the list empty, the
    // share shrinks to nothing before the copies come in.
    sensors.RemoveAll(true, true);
    GiveBackRemovedSensors();
    const auto* other = static_cast<const ObjectSensorAttributes*>(source.GetAttributes(ObjectType::kSensor));
    if (other == nullptr)
        return true;
    // A copy is made with its object (a runtime object counts what its making took from the
    // heap), so its sensors take nothing of their own, as loaded ones do not.
    for (const Sensor& sensor : other->sensors) {
        if (sensors.GetCount() >= kMaxSensors)
            break;
        if (sensors.Add(sensor) != kInvalidIndex)
            bits |= kBitSomeActive;
    }
    return true;
}

} // namespace Corvane::EngineCore
