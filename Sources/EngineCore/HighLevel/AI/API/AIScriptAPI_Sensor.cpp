#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Sensor.h"

#include "EngineCore/HighLevel/AI/API/ScriptFrame.h"
#include "EngineCore/HighLevel/AI/API/ScriptPackageRows.h"
#include "EngineCore/HighLevel/AI/API/ScriptPackageTable.h"
#include "EngineCore/HighLevel/AI/API/ScriptWorldArguments.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectSensorAttributes.h"

#include <cmath>

namespace Corvane::EngineCore {

namespace {

CORVANE_SCRIPT_PACKAGE_TABLES(sensor, CORVANE_SCRIPT_PACKAGE_SENSOR)

} // namespace

namespace SensorPackageDetail {

using Sensor = ObjectSensorAttributes::Sensor;

ObjectSensorAttributes* ReadSensors(const ScriptFrame& frame, Object*& object)
{
    object = ScriptWorldArguments::ReadObject(frame, 1);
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
    index = frame.ReadIndex(2);
    return sensors != nullptr && index < sensors->GetSensorCount();
}

// A point given in a space (0 global, 1 parent, anything else local) into the object's space.
Vector3 ToLocal(const Object& object, Vector3 point, u32 space)
{
    if (space == kGlobalSpace)
        object.GetTransform().GlobalToLocal(point, true, true, true);
    else if (space == kParentSpace)
        object.GetTransform().ParentToLocal(point, true, true, true);
    return point;
}

Vector3 FromLocal(const Object& object, Vector3 point, u32 space)
{
    if (space == kGlobalSpace)
        object.GetTransform().LocalToGlobal(point, true, true, true, true);
    else if (space == kParentSpace)
        object.GetTransform().LocalToParent(point, true, true, true, true);
    return point;
}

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
    if (value >= 2147483647.0f)
        integer = 2147483647;
    else if (value <= -2147483648.0f)
        integer = -2147483647 - 1;
    else if (value == value)
        integer = static_cast<i32>(value);
    return static_cast<u8>(static_cast<u32>(integer) & 0xFFu);
}

int SetBit(ScriptFrame& frame, u16 Sensor::*bits)
{
    ObjectSensorAttributes* sensors = nullptr;
    u32 index = 0;
    u16 mask = 0;
    if (ReadSensor(frame, sensors, index) && ScriptWorldArguments::ReadBitOf16(frame, 3, mask)) {
        u16& word = sensors->GetSensorAt(index).*bits;
        word = frame.ReadBoolean(4) ? static_cast<u16>(word | mask) : static_cast<u16>(word & ~mask);
    }
    return 0;
}

int GetBit(ScriptFrame& frame, u16 Sensor::*bits)
{
    ObjectSensorAttributes* sensors = nullptr;
    u32 index = 0;
    u16 mask = 0;
    frame.PushBoolean(ReadSensor(frame, sensors, index) && ScriptWorldArguments::ReadBitOf16(frame, 3, mask) &&
                      (sensors->GetSensorAt(index).*bits & mask) != 0);
    return 1;
}

void DropAttribute(Object& object) { object.DestroyAttributes(ObjectType::kSensor, true); }

} // namespace SensorPackageDetail


AIScriptAPI_Sensor::AIScriptAPI_Sensor() : ScriptTablePackage("sensor", sensorRows) {}

AIScriptAPI_Sensor& AIScriptAPI_Sensor::GetInstance()
{
    static AIScriptAPI_Sensor package;
    return package;
}

int AIScriptAPI_Sensor::GetCount(ScriptFrame& frame)
{
    const ObjectSensorAttributes* sensors = SensorPackageDetail::ReadSensors(frame);
    frame.PushNumber(sensors != nullptr ? static_cast<f32>(sensors->GetSensorCount()) : 0.0f);
    return 1;
}

int AIScriptAPI_Sensor::SetActiveAt(ScriptFrame& frame)
{
    ObjectSensorAttributes* sensors = nullptr;
    u32 index = 0;
    if (SensorPackageDetail::ReadSensor(frame, sensors, index))
        sensors->SetSensorActiveAt(index, frame.ReadBoolean(3));
    return 0;
}

int AIScriptAPI_Sensor::IsActiveAt(ScriptFrame& frame)
{
    ObjectSensorAttributes* sensors = nullptr;
    u32 index = 0;
    frame.PushBoolean(SensorPackageDetail::ReadSensor(frame, sensors, index) &&
                      (sensors->GetSensorAt(index).flags & ObjectSensorAttributes::kSensorActive) != 0);
    return 1;
}

int AIScriptAPI_Sensor::SetAllActive(ScriptFrame& frame)
{
    if (ObjectSensorAttributes* sensors = SensorPackageDetail::ReadSensors(frame)) {
        const bool active = frame.ReadBoolean(2);
        for (u32 i = 0; i < sensors->GetSensorCount(); ++i)
            sensors->SetSensorActiveAt(i, active);
    }
    return 0;
}

int AIScriptAPI_Sensor::RemoveAll(ScriptFrame& frame)
{
    Object* object = nullptr;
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
        if (sensors->GetSensorCount() == 0)
            SensorPackageDetail::DropAttribute(*object);
    }
    return 0;
}

int AIScriptAPI_Sensor::Add(ScriptFrame& frame)
{
    Object* object = ScriptWorldArguments::ReadObject(frame, 1);
    if (object == nullptr || (!object->HasKinds(ObjectType::kSensor) && !object->CreateAttributes(ObjectType::kSensor, true))) {
        frame.PushBoolean(false);
        return 1;
    }
    auto* sensors = static_cast<ObjectSensorAttributes*>(object->GetAttributes(ObjectType::kSensor));
    u32 index = 0;
    const bool added = sensors != nullptr && sensors->AddSensor(index);
    if (added)
        sensors->SetSensorShapeTypeAt(index, SensorPackageDetail::ReadShapeType(frame, 2));
    frame.PushBoolean(added);
    return 1;
}

int AIScriptAPI_Sensor::GetIDAt(ScriptFrame& frame)
{
    ObjectSensorAttributes* sensors = nullptr;
    u32 index = 0;
    if (!SensorPackageDetail::ReadSensor(frame, sensors, index))
        return SensorPackageDetail::PushNils(frame, 1);
    frame.PushNumber(static_cast<f32>(sensors->GetSensorAt(index).id));
    return 1;
}

int AIScriptAPI_Sensor::SetIDAt(ScriptFrame& frame)
{
    ObjectSensorAttributes* sensors = nullptr;
    u32 index = 0;
    if (SensorPackageDetail::ReadSensor(frame, sensors, index))
        sensors->SetSensorIDAt(index, static_cast<u8>(frame.ReadIndex(3) & 0xFFu));
    return 0;
}

int AIScriptAPI_Sensor::GetShapeTypeAt(ScriptFrame& frame)
{
    ObjectSensorAttributes* sensors = nullptr;
    u32 index = 0;
    if (!SensorPackageDetail::ReadSensor(frame, sensors, index))
        return SensorPackageDetail::PushNils(frame, 1);
    frame.PushNumber(static_cast<f32>(sensors->GetSensorAt(index).shapeType));
    return 1;
}

int AIScriptAPI_Sensor::SetSphereCenterAt(ScriptFrame& frame)
{
    ObjectSensorAttributes* sensors = nullptr;
    Object* object = nullptr;
    u32 index = 0;
    if (!SensorPackageDetail::ReadSensor(frame, sensors, index, &object))
        return 0;
    Sphere sphere = sensors->GetSensorSphereAt(index);
    sphere.center = SensorPackageDetail::ToLocal(*object, ScriptWorldArguments::ReadVector(frame, 3), frame.ReadIndex(6));
    sensors->SetSensorSphereAt(index, sphere);
    return 0;
}

int AIScriptAPI_Sensor::SetSphereRadiusAt(ScriptFrame& frame)
{
    ObjectSensorAttributes* sensors = nullptr;
    u32 index = 0;
    if (!SensorPackageDetail::ReadSensor(frame, sensors, index))
        return 0;
    Sphere sphere = sensors->GetSensorSphereAt(index);
    sphere.radius = frame.ReadNumber(3);
    sensors->SetSensorSphereAt(index, sphere);
    return 0;
}

int AIScriptAPI_Sensor::GetSphereCenterAt(ScriptFrame& frame)
{
    ObjectSensorAttributes* sensors = nullptr;
    Object* object = nullptr;
    u32 index = 0;
    if (!SensorPackageDetail::ReadSensor(frame, sensors, index, &object))
        return SensorPackageDetail::PushNils(frame, 3);
    ScriptWorldArguments::PushVector(frame, SensorPackageDetail::FromLocal(*object, sensors->GetSensorAt(index).first, frame.ReadIndex(3)));
    return 3;
}

int AIScriptAPI_Sensor::GetSphereRadiusAt(ScriptFrame& frame)
{
    ObjectSensorAttributes* sensors = nullptr;
    u32 index = 0;
    if (!SensorPackageDetail::ReadSensor(frame, sensors, index))
        return SensorPackageDetail::PushNils(frame, 1);
    frame.PushNumber(sensors->GetSensorAt(index).radius);
    return 1;
}

int AIScriptAPI_Sensor::SetBoxCenterAt(ScriptFrame& frame)
{
    ObjectSensorAttributes* sensors = nullptr;
    Object* object = nullptr;
    u32 index = 0;
    if (!SensorPackageDetail::ReadSensor(frame, sensors, index, &object))
        return 0;
    const ObjectSensorAttributes::Sensor& sensor = sensors->GetSensorAt(index);
    const Vector3 center = SensorPackageDetail::ToLocal(*object, ScriptWorldArguments::ReadVector(frame, 3), frame.ReadIndex(6));
    const Vector3 half = (sensor.second - sensor.first) * 0.5f;
    sensors->SetSensorBoxAt(index, Box{center - half, center + half});
    return 0;
}

int AIScriptAPI_Sensor::SetBoxSizeAt(ScriptFrame& frame)
{
    ObjectSensorAttributes* sensors = nullptr;
    u32 index = 0;
    if (!SensorPackageDetail::ReadSensor(frame, sensors, index))
        return 0;
    const ObjectSensorAttributes::Sensor& sensor = sensors->GetSensorAt(index);
    const Vector3 sum = sensor.first + sensor.second;
    const Vector3 size = ScriptWorldArguments::ReadVector(frame, 3);
    sensors->SetSensorBoxAt(index, Box{(sum - size) * 0.5f, (sum + size) * 0.5f});
    return 0;
}

int AIScriptAPI_Sensor::GetBoxCenterAt(ScriptFrame& frame)
{
    ObjectSensorAttributes* sensors = nullptr;
    Object* object = nullptr;
    u32 index = 0;
    if (!SensorPackageDetail::ReadSensor(frame, sensors, index, &object))
        return SensorPackageDetail::PushNils(frame, 3);
    const ObjectSensorAttributes::Sensor& sensor = sensors->GetSensorAt(index);
    ScriptWorldArguments::PushVector(frame, SensorPackageDetail::FromLocal(*object, (sensor.first + sensor.second) * 0.5f, frame.ReadIndex(3)));
    return 3;
}

int AIScriptAPI_Sensor::GetBoxSizeAt(ScriptFrame& frame)
{
    ObjectSensorAttributes* sensors = nullptr;
    u32 index = 0;
    if (!SensorPackageDetail::ReadSensor(frame, sensors, index))
        return SensorPackageDetail::PushNils(frame, 3);
    const ObjectSensorAttributes::Sensor& sensor = sensors->GetSensorAt(index);
    const Vector3 size = sensor.second - sensor.first;
    ScriptWorldArguments::PushVector(frame, Vector3(std::fabs(size.x), std::fabs(size.y), std::fabs(size.z)));
    return 3;
}

int AIScriptAPI_Sensor::SetCategoryBitAt(ScriptFrame& frame) { return SensorPackageDetail::SetBit(frame, &ObjectSensorAttributes::Sensor::categoryBits); }

int AIScriptAPI_Sensor::GetCategoryBitAt(ScriptFrame& frame) { return SensorPackageDetail::GetBit(frame, &ObjectSensorAttributes::Sensor::categoryBits); }

int AIScriptAPI_Sensor::SetMaskBitAt(ScriptFrame& frame) { return SensorPackageDetail::SetBit(frame, &ObjectSensorAttributes::Sensor::maskBits); }

int AIScriptAPI_Sensor::GetMaskBitAt(ScriptFrame& frame) { return SensorPackageDetail::GetBit(frame, &ObjectSensorAttributes::Sensor::maskBits); }

} // namespace Corvane::EngineCore
