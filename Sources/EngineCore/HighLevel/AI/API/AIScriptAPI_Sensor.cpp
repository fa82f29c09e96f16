/*
 * Gives scripts the "sensor" package, whose functions read and change the sensors that an object
 * keeps in its sensor attribute. Most calls name a sensor by the object in argument 1 and the
 * index in argument 2; both are resolved first, and the actual read or change runs only on a
 * sensor that was found. A call that names none is tolerated: setters change nothing, while
 * getters push nil, false or a zero count. Centers are converted between the space the script asks
 * for and the object's own space, in which the shapes are stored. Adding a sensor creates the
 * attribute when the object lacks it, and removing the last one destroys it.
 */
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Sensor.h"

#include "EngineCore/HighLevel/AI/API/ScriptFrame.h"
#include "EngineCore/HighLevel/AI/API/ScriptPackageRows.h"
#include "EngineCore/HighLevel/AI/API/ScriptPackageTable.h"
#include "EngineCore/HighLevel/AI/API/ScriptWorldArguments.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectSensorAttributes.h"
#include "EngineCore/LowLevel/Core/GameBudget.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/LogBudget.h"

#include <cmath>

namespace Corvane::EngineCore {

namespace {

CORVANE_SCRIPT_PACKAGE_TABLES(sensor, CORVANE_SCRIPT_PACKAGE_SENSOR)

} // namespace

namespace SensorPackageDetail {

using Sensor = ObjectSensorAttributes::Sensor;

// The object is handed back even when the result is null, for example when it exists but has no
// sensor attribute. A non-null result therefore implies a non-null object, but not the reverse.
ObjectSensorAttributes* ReadSensors(const ScriptFrame& frame, Object*& object)
{
    object = ScriptWorldArguments::ReadObject(frame, 1);
    // The kind is tested first because the static_cast below checks nothing itself.
    return object != nullptr && object->HasKinds(ObjectType::kSensor)
               ? static_cast<ObjectSensorAttributes*>(object->GetAttributes(ObjectType::kSensor))
               : nullptr;
}

ObjectSensorAttributes* ReadSensors(const ScriptFrame& frame)
{
    Object* object = nullptr;
    return ReadSensors(frame, object);
}

// The sensor the object and index arguments name; false when there is none (no attribute, an
// index at or past the count), so that nothing reads past the list.
bool ReadSensor(const ScriptFrame& frame, ObjectSensorAttributes*& sensors, u32& index, Object** owner = nullptr)
{
    Object* object = nullptr;
    sensors = ReadSensors(frame, object);
    if (owner != nullptr)
        *owner = object;
    // The index is written even when the lookup fails, so callers must go by the returned bool and
    // not by the values filled in.
    index = frame.ReadIndex(2);
    // The null test has to come first. With 3 sensors, indices 0, 1 and 2 pass and 3 is refused.
    return sensors != nullptr && index < sensors->GetSensorCount();
}

// A point given in a space (0 global, 1 parent, anything else local) into the object's space.
Vector3 ToLocal(const Object& object, Vector3 point, u32 space)
{
    // The point is this function's own copy, so it can be converted in place; a local point
    // matches neither branch and comes back unchanged.
    if (space == kGlobalSpace)
        object.GetTransform().GlobalToLocal(point, true, true, true);
    else if (space == kParentSpace)
        object.GetTransform().ParentToLocal(point, true, true, true);
    return point;
}

// The opposite of ToLocal with the same space values, used by getters to report a stored point in
// the space the script asked for.
Vector3 FromLocal(const Object& object, Vector3 point, u32 space)
{
    if (space == kGlobalSpace)
        object.GetTransform().LocalToGlobal(point, true, true, true, true);
    else if (space == kParentSpace)
        object.GetTransform().LocalToParent(point, true, true, true, true);
    return point;
}

// Returns the count so that a caller can pass it straight on as its number of script results.
int PushNils(ScriptFrame& frame, u32 count)
{
    for (u32 i = 0; i < count; ++i)
        frame.PushNil();
    return static_cast<int>(count);
}

// A shape type as scripts give it: truncated to a signed integer, kept as its low byte.
u8 ReadShapeType(const ScriptFrame& frame, u32 position)
{
    const f32 value = frame.ReadNumber(position);
    i32 integer = 0;
    // The limits are tested before the cast because converting an out-of-range float to an integer
    // is undefined in C++. NaN fails all three tests, including the comparison with itself, and
    // leaves 0.
    if (value >= 2147483647.0f)
        integer = 2147483647;
    else if (value <= -2147483648.0f)
        integer = -2147483647 - 1;
    else if (value == value)
        integer = static_cast<i32>(value);
    // For example, 258.9 truncates to 258 and is kept as 2, while -1 becomes 255.
    return static_cast<u8>(static_cast<u32>(integer) & 0xFFu);
}

// The member pointer selects which 16-bit word of the sensor is changed, so one body serves both
// category and mask bits. Argument 3 picks the bit and argument 4 its new state.
int SetBit(ScriptFrame& frame, u16 Sensor::*bits)
{
    ObjectSensorAttributes* sensors = nullptr;
    u32 index = 0;
    u16 mask = 0;
    if (ReadSensor(frame, sensors, index) && ScriptWorldArguments::ReadBitOf16(frame, 3, mask)) {
        u16& word = sensors->GetSensorAt(index).*bits;
        // The casts bring the result back to 16 bits after integer promotion. With word 0x0005 and
        // mask 0x0004, false leaves 0x0001 and true leaves 0x0005.
        word = frame.ReadBoolean(4) ? static_cast<u16>(word | mask) : static_cast<u16>(word & ~mask);
    }
    return 0;
}

int GetBit(ScriptFrame& frame, u16 Sensor::*bits)
{
    ObjectSensorAttributes* sensors = nullptr;
    u32 index = 0;
    u16 mask = 0;
    // The order matters: the index and mask are usable only once both reads have succeeded. A
    // missing sensor or a refused bit gives false, not nil.
    frame.PushBoolean(ReadSensor(frame, sensors, index) && ScriptWorldArguments::ReadBitOf16(frame, 3, mask) &&
                      (sensors->GetSensorAt(index).*bits & mask) != 0);
    return 1;
}

void DropAttribute(Object& object) { object.DestroyAttributes(ObjectType::kSensor, true); }

// The sensor the object and index arguments name, read once for a getter or setter of it.
struct SensorTarget {
    ObjectSensorAttributes* sensors = nullptr;
    Object* object = nullptr;
    u32 index = 0;
    bool found = false;

    // The members' default values are set before this body runs, so the lookup fills in fields
    // that are already initialised.
    explicit SensorTarget(const ScriptFrame& frame) { found = ReadSensor(frame, sensors, index, &object); }
    // Call this only when found is true, since the pointer may be null or the index past the end
    // otherwise. The reference is to the sensor in the list, not to a copy.
    Sensor& Get() const { return sensors->GetSensorAt(index); }
};

// A setter: nothing happens when the arguments name no sensor.
template <class Change> int ChangeSensor(ScriptFrame& frame, Change change)
{
    // The callback reads its remaining arguments itself, from position 3 on, and so only after the
    // sensor is known to exist.
    const SensorTarget target(frame);
    if (target.found)
        change(target);
    return 0;
}

// Getters: nil results when the arguments name no sensor.
template <class Read> int PushSensorNumber(ScriptFrame& frame, Read read)
{
    // The read callback may use target.Get() freely, because it runs only after the found test.
    const SensorTarget target(frame);
    if (!target.found)
        return PushNils(frame, 1);
    frame.PushNumber(read(target));
    return 1;
}

// A vector counts as three results, so a missing sensor gives three nils and a script receives the
// same number of values either way.
template <class Read> int PushSensorVector(ScriptFrame& frame, Read read)
{
    const SensorTarget target(frame);
    if (!target.found)
        return PushNils(frame, 3);
    ScriptWorldArguments::PushVector(frame, read(target));
    return 3;
}

} // namespace SensorPackageDetail


AIScriptAPI_Sensor::AIScriptAPI_Sensor() : ScriptTablePackage("sensor", sensorRows) {}

AIScriptAPI_Sensor& AIScriptAPI_Sensor::GetInstance()
{
    // Built on the first call and shared by every later one; C++ guarantees that this
    // initialisation happens once.
    static AIScriptAPI_Sensor package;
    return package;
}

int AIScriptAPI_Sensor::GetCount(ScriptFrame& frame)
{
    // An object without the attribute counts as 0, so a script can loop up to the count without
    // testing for nil first.
    const ObjectSensorAttributes* sensors = SensorPackageDetail::ReadSensors(frame);
    frame.PushNumber(sensors != nullptr ? static_cast<f32>(sensors->GetSensorCount()) : 0.0f);
    return 1;
}

int AIScriptAPI_Sensor::SetActiveAt(ScriptFrame& frame)
{
    return SensorPackageDetail::ChangeSensor(frame, [&frame](const SensorPackageDetail::SensorTarget& target) {
        target.sensors->SetSensorActiveAt(target.index, frame.ReadBoolean(3));
    });
}

int AIScriptAPI_Sensor::IsActiveAt(ScriptFrame& frame)
{
    ObjectSensorAttributes* sensors = nullptr;
    u32 index = 0;
    // False covers both an inactive sensor and one that does not exist; the short circuit keeps
    // GetSensorAt from being reached with a bad index.
    frame.PushBoolean(SensorPackageDetail::ReadSensor(frame, sensors, index) &&
                      (sensors->GetSensorAt(index).flags & ObjectSensorAttributes::kSensorActive) != 0);
    return 1;
}

int AIScriptAPI_Sensor::SetAllActive(ScriptFrame& frame)
{
    if (ObjectSensorAttributes* sensors = SensorPackageDetail::ReadSensors(frame)) {
        // No index is taken here, so the state is argument 2 and not 3 as in SetActiveAt.
        const bool active = frame.ReadBoolean(2);
        for (u32 i = 0; i < sensors->GetSensorCount(); ++i)
            sensors->SetSensorActiveAt(i, active);
    }
    return 0;
}

int AIScriptAPI_Sensor::RemoveAll(ScriptFrame& frame)
{
    Object* object = nullptr;
    // The object can be dereferenced below because ReadSensors returns an attribute only for an
    // object it found.
    if (ObjectSensorAttributes* sensors = SensorPackageDetail::ReadSensors(frame, object)) {
        sensors->RemoveAllSensors();
        SensorPackageDetail::DropAttribute(*object);
    }
    return 0;
}

int AIScriptAPI_Sensor::RemoveAt(ScriptFrame& frame)
{
    Object* object = nullptr;
    if (ObjectSensorAttributes* sensors = SensorPackageDetail::ReadSensors(frame, object)) {
        sensors->RemoveSensorAt(frame.ReadIndex(2));
        // The count is read after the removal, so taking out the last sensor also takes away the
        // attribute.
        if (sensors->GetSensorCount() == 0)
            SensorPackageDetail::DropAttribute(*object);
    }
    return 0;
}

int AIScriptAPI_Sensor::Add(ScriptFrame& frame)
{
    Object* object = ScriptWorldArguments::ReadObject(frame, 1);
    // An attribute made for the sensor takes what it holds from the game budget first.
    GameBudgetShare attributeBytes;
    // Recorded before anything is created, because the kind test would no longer tell a new
    // attribute from an existing one afterwards.
    const bool makes = object != nullptr && !object->HasKinds(ObjectType::kSensor);
    // The short circuit sets the order: without an object nothing is tried, and a refused budget
    // means CreateAttributes is not called. An object that already has the attribute skips both
    // steps.
    if (object == nullptr ||
        (makes && (!attributeBytes.Take(ObjectSensorAttributes::GetAttributeBytes(), "Sensor attribute") ||
                   !object->CreateAttributes(ObjectType::kSensor, true)))) {
        frame.PushBoolean(false);
        return 1;
    }
    auto* sensors = static_cast<ObjectSensorAttributes*>(object->GetAttributes(ObjectType::kSensor));
    // The share goes to the attribute only when this call made it; for an existing attribute
    // nothing was taken.
    if (makes && sensors != nullptr)
        sensors->HoldAttributeBytes(attributeBytes);
    u32 index = 0;
    const bool added = sensors != nullptr && sensors->AddSensor(index);
    // The shape type can be set only now, since AddSensor supplies the index of the new sensor.
    if (added)
        sensors->SetSensorShapeTypeAt(index, SensorPackageDetail::ReadShapeType(frame, 2));
    // Refused by the game budget (its own line), an attribute made for this sensor goes again.
    if (!added && sensors != nullptr && sensors->GetSensorCount() == 0)
        SensorPackageDetail::DropAttribute(*object);
    // One line per object that reaches the limit, however many times a script retries.
    static const Object* lastRefused = nullptr;
    if (!added && sensors != nullptr && sensors->GetSensorCount() >= ObjectSensorAttributes::kMaxSensors &&
        object != lastRefused) {
        lastRefused = object;
        if (LogBudget::Game().Admit(80))
            Log::WarningF(LogCategory::Scripting, "sensor.add refused: an object holds at most %u sensors",
                          ObjectSensorAttributes::kMaxSensors);
    }
    // The script learns only whether the sensor was added, not its index.
    frame.PushBoolean(added);
    return 1;
}

int AIScriptAPI_Sensor::GetIDAt(ScriptFrame& frame)
{
    return SensorPackageDetail::PushSensorNumber(frame, [](const SensorPackageDetail::SensorTarget& target) {
        return static_cast<f32>(target.Get().id);
    });
}

int AIScriptAPI_Sensor::SetIDAt(ScriptFrame& frame)
{
    return SensorPackageDetail::ChangeSensor(frame, [&frame](const SensorPackageDetail::SensorTarget& target) {
        // Only the low byte is kept, so 256 becomes 0 and 300 becomes 44.
        target.sensors->SetSensorIDAt(target.index, static_cast<u8>(frame.ReadIndex(3) & 0xFFu));
    });
}

int AIScriptAPI_Sensor::GetShapeTypeAt(ScriptFrame& frame)
{
    return SensorPackageDetail::PushSensorNumber(frame, [](const SensorPackageDetail::SensorTarget& target) {
        return static_cast<f32>(target.Get().shapeType);
    });
}

int AIScriptAPI_Sensor::SetSphereCenterAt(ScriptFrame& frame)
{
    return SensorPackageDetail::ChangeSensor(frame, [&frame](const SensorPackageDetail::SensorTarget& target) {
        // Starts from the stored sphere so that the radius survives when the center is replaced.
        Sphere sphere = target.sensors->GetSensorSphereAt(target.index);
        // The center fills arguments 3 to 5, which puts the space at 6.
        sphere.center = SensorPackageDetail::ToLocal(*target.object, ScriptWorldArguments::ReadVector(frame, 3), frame.ReadIndex(6));
        target.sensors->SetSensorSphereAt(target.index, sphere);
    });
}

int AIScriptAPI_Sensor::SetSphereRadiusAt(ScriptFrame& frame)
{
    return SensorPackageDetail::ChangeSensor(frame, [&frame](const SensorPackageDetail::SensorTarget& target) {
        // The counterpart of SetSphereCenterAt: the stored center is kept and only the radius
        // changes. The radius is taken as given, with no space conversion.
        Sphere sphere = target.sensors->GetSensorSphereAt(target.index);
        sphere.radius = frame.ReadNumber(3);
        target.sensors->SetSensorSphereAt(target.index, sphere);
    });
}

int AIScriptAPI_Sensor::GetSphereCenterAt(ScriptFrame& frame)
{
    return SensorPackageDetail::PushSensorVector(frame, [&frame](const SensorPackageDetail::SensorTarget& target) {
        // A sphere's center is read from the field that holds a box's first corner. No vector
        // comes before the space here, so it is argument 3.
        return SensorPackageDetail::FromLocal(*target.object, target.Get().first, frame.ReadIndex(3));
    });
}

int AIScriptAPI_Sensor::GetSphereRadiusAt(ScriptFrame& frame)
{
    return SensorPackageDetail::PushSensorNumber(frame, [](const SensorPackageDetail::SensorTarget& target) {
        return target.Get().radius;
    });
}

int AIScriptAPI_Sensor::SetBoxCenterAt(ScriptFrame& frame)
{
    return SensorPackageDetail::ChangeSensor(frame, [&frame](const SensorPackageDetail::SensorTarget& target) {
        const ObjectSensorAttributes::Sensor& sensor = target.Get();
        const Vector3 center = SensorPackageDetail::ToLocal(*target.object, ScriptWorldArguments::ReadVector(frame, 3), frame.ReadIndex(6));
        // Half the stored extent keeps the size while the box moves. On one axis, corners 2 and 6
        // give 2, so a new center of 10 yields corners 8 and 12.
        const Vector3 half = (sensor.second - sensor.first) * 0.5f;
        target.sensors->SetSensorBoxAt(target.index, Box{center - half, center + half});
    });
}

int AIScriptAPI_Sensor::SetBoxSizeAt(ScriptFrame& frame)
{
    return SensorPackageDetail::ChangeSensor(frame, [&frame](const SensorPackageDetail::SensorTarget& target) {
        const ObjectSensorAttributes::Sensor& sensor = target.Get();
        // The sum of the corners is twice the center, which keeps the box in place while it is
        // resized. Corners 2 and 6 sum to 8, so size 10 gives -1 and 9, still centered on 4.
        const Vector3 sum = sensor.first + sensor.second;
        // No space argument is read: the size applies along the object's own axes and in its own
        // units.
        const Vector3 size = ScriptWorldArguments::ReadVector(frame, 3);
        target.sensors->SetSensorBoxAt(target.index, Box{(sum - size) * 0.5f, (sum + size) * 0.5f});
    });
}

int AIScriptAPI_Sensor::GetBoxCenterAt(ScriptFrame& frame)
{
    return SensorPackageDetail::PushSensorVector(frame, [&frame](const SensorPackageDetail::SensorTarget& target) {
        const ObjectSensorAttributes::Sensor& sensor = target.Get();
        // The midpoint is taken in the object's space first, so only one point has to be
        // converted.
        return SensorPackageDetail::FromLocal(*target.object, (sensor.first + sensor.second) * 0.5f, frame.ReadIndex(3));
    });
}

int AIScriptAPI_Sensor::GetBoxSizeAt(ScriptFrame& frame)
{
    return SensorPackageDetail::PushSensorVector(frame, [](const SensorPackageDetail::SensorTarget& target) {
        const ObjectSensorAttributes::Sensor& sensor = target.Get();
        const Vector3 size = sensor.second - sensor.first;
        // The absolute values keep the size positive even if the second corner lies below the
        // first on some axis: 6 and 2 give 4.
        return Vector3(std::fabs(size.x), std::fabs(size.y), std::fabs(size.z));
    });
}

// Shares SetBit with SetMaskBitAt; only the word named by the member pointer differs.
int AIScriptAPI_Sensor::SetCategoryBitAt(ScriptFrame& frame) { return SensorPackageDetail::SetBit(frame, &ObjectSensorAttributes::Sensor::categoryBits); }

int AIScriptAPI_Sensor::GetCategoryBitAt(ScriptFrame& frame) { return SensorPackageDetail::GetBit(frame, &ObjectSensorAttributes::Sensor::categoryBits); }

int AIScriptAPI_Sensor::SetMaskBitAt(ScriptFrame& frame) { return SensorPackageDetail::SetBit(frame, &ObjectSensorAttributes::Sensor::maskBits); }

// Reads the mask word alone; category bits are kept separately and do not affect the result.
int AIScriptAPI_Sensor::GetMaskBitAt(ScriptFrame& frame) { return SensorPackageDetail::GetBit(frame, &ObjectSensorAttributes::Sensor::maskBits); }

} // namespace Corvane::EngineCore
