#pragma once

#include "EngineCore/HighLevel/Object/ObjectAttributes.h"
#include "EngineCore/LowLevel/Core/Array.h"
#include "EngineCore/LowLevel/Core/GameBudget.h"
#include "EngineCore/LowLevel/Core/Maths/Box.h"
#include "EngineCore/LowLevel/Core/Maths/Sphere.h"
#include "EngineCore/LowLevel/Core/Maths/Vector3.h"

namespace Corvane::EngineCore {

struct Matrix44;

// A list of sensors, spheres or boxes in the object's local space, that the scene tests against
// each other and casts rays at. Indexes given to the own operations are checked by the callers.
class ObjectSensorAttributes : public ObjectAttributes {
public:
    static constexpr u32 kBitSomeActive = 0x1;
    static constexpr u8 kSensorActive = 0x1;
    static constexpr u8 kShapeSphere = 1;
    static constexpr u8 kShapeBox = 2;
    // Only sensors of this kind take part in the scene's tests.
    static constexpr u8 kKindTested = 2;
    // Sensors one object may hold, as many as there are sensor IDs: the scene tests every sensor
    // of an object against every sensor of a touching one, so a record or a script with
    // thousands would make each frame quadratic in them. Further adds are refused.
    static constexpr u32 kMaxSensors = 256;

    struct Sensor {
        u8 flags = kSensorActive;
        u8 id = 0;
        u8 kind = kKindTested;
        u8 shapeType = kShapeSphere;
        u16 categoryBits = 1;
        u16 maskBits = 1;
        // The sphere centre or the box minimum, local space before scaling.
        Vector3 first;
        Vector3 second;
        f32 radius = 1.0f;
    };

    bool Load(File& file, u8 version) override;
    bool Save(File& file) override;
    bool CopyFrom(const Object& source) override;
    bool ComputeBoundingBox(Box& box) override;

    // What a sensor attribute that a script makes holds beside its sensors' records: its own
    // record, the room of the sensor list's first block past its first sensor, and the scene's
    // entries for a sensor object (its fast-access entry and its place in the frame's sensor
    // list, with their tables' room), with the allocator's headers of the two blocks.
    static u64 GetAttributeBytes();
    // Keeps bytes taken for the attribute (GetAttributeBytes) until it goes.
    void HoldAttributeBytes(GameBudgetShare& taken) { attributeShare.TakeFrom(taken, GetAttributeBytes()); }

    // Adds a sensor a script or a group's combining makes: its record is taken from the game
    // budget first (share "Sensor"), so false also when the budget is used up.
    bool AddSensor(u32& index);
    // Copies sensor i of the source object; with a matrix, its first vector moves as a point.
    bool AddSensorFrom(u32& index, const Object& source, u32 sourceIndex, const Matrix44* matrix);
    void RemoveSensorAt(u32 index);
    void RemoveAllSensors();
    void SetSensorIDAt(u32 index, u8 id) { sensors[index].id = id; }
    void SetSensorShapeTypeAt(u32 index, u8 shapeType);
    void SetSensorActiveAt(u32 index, bool on);
    void SetSensorSphereAt(u32 index, const Sphere& sphere);
    Sphere GetSensorSphereAt(u32 index) const { return {sensors[index].first, sensors[index].radius}; }
    void SetSensorBoxAt(u32 index, const Box& box);
    Sphere GetSensorGlobalSphereAt(u32 index) const;
    Box GetSensorScaledBoxAt(u32 index) const;

    u32 GetBits() const { return bits; }
    u32 GetSensorCount() const { return sensors.GetCount(); }
    const Sensor& GetSensorAt(u32 index) const { return sensors[index]; }
    Sensor& GetSensorAt(u32 index) { return sensors[index]; }

private:
    bool ReadSensor(File& file, u8 version, Sensor& sensor);
    bool AppendBoxCorners(u32 index, Box& box, bool& first) const;
    void InvalidateOwnerBounds();

    // Gives back the bytes of sensors that are gone: never more than the sensors still held,
    // since loaded and copied ones were counted with their object and took nothing here.
    void GiveBackRemovedSensors();

    u32 bits = 0;
    Array<Sensor> sensors;
    // What the sensors added by AddSensor took from the game budget.
    GameBudgetShare sensorShare;
    // What a script's making of the attribute took (GetAttributeBytes); empty for a loaded one.
    GameBudgetShare attributeShare;
};

} // namespace Corvane::EngineCore
