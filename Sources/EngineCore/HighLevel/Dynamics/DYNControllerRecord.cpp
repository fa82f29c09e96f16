#include "EngineCore/HighLevel/Dynamics/DYNController.h"

#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectRecordReader.h"
#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/LogCategory.h"

namespace Corvane::EngineCore {

namespace {

// A nested geometry section: its size word, kind, flags, dimensions and offset.
constexpr u32 kGeomRecordSize = 4 + 1 + 2 + 12 + 12;

void WriteFloats(File& file, const f32* values, u32 count)
{
    for (u32 i = 0; i < count; ++i)
        file.WriteFloat(values[i]);
}

bool ReadVector(File& file, Vector3& v)
{
    return ObjectRecordReader::ReadFloats(file, {&v.x, &v.y, &v.z});
}

} // namespace

bool DYNController::Save(File& file)
{
    if (!file.BeginWriteSection())
        return false;
    file.WriteUInt8(bodyType);
    WriteFloats(file, dimensions, 3);
    if (bodyType == kBodyComposite) {
        file.WriteUInt16(static_cast<u16>(geoms.GetCount()));
        for (const Geom& geom : geoms) {
            file.BeginWriteSection();
            file.WriteUInt8(geom.kind);
            file.WriteUInt16(geom.flags);
            WriteFloats(file, geom.dimensions, 3);
            file.WriteVector3(geom.offset);
            file.EndWriteSection();
        }
    }
    file.WriteVector3(offset);
    // The centre of gravity offset has no behaviour: it is stored as zeros.
    file.WriteVector3(Vector3());
    file.WriteUInt16(options);
    const f32 surface[] = {mass, friction, softness, bounce, bounceThreshold};
    WriteFloats(file, surface, 5);
    file.WriteVector3(linearDamping);
    file.WriteVector3(angularDamping);
    file.WriteFloat(linearSpeedLimit);
    const f32 autoIdle[] = {autoIdleLinearThreshold, autoIdleAngularThreshold, autoIdleTime};
    WriteFloats(file, autoIdle, 3);
    file.WriteVector3(guardBoxMin);
    file.WriteVector3(guardBoxMax);
    file.WriteUInt16(categoryBits);
    file.WriteUInt16(maskBits);
    return file.EndWriteSection();
}

bool DYNController::LoadCompositeGeoms(File& file)
{
    u16 count = 0;
    if (!file.ReadUInt16(count))
        return false;
    const u32 end = ObjectRecordReader::GetSectionEnd(file);
    const u32 cursor = file.GetCursor();
    if (u64(count) * kGeomRecordSize > (end > cursor ? end - cursor : 0)) {
        Log::WarningF(LogCategory::LoadSave, "Dynamics record geometry count %u does not fit its section", count);
        return false;
    }
    // A body holds no more geometries than the add functions allow: the physics step collides
    // them pair by pair. The rest are skipped, so the fields after them still read.
    const u32 limit = GetCompositeGeometryLimit();
    if (count > limit)
        Log::WarningF(LogCategory::LoadSave,
                      "Dynamics record lists %u geometries, more than the %u a composite body may hold: the rest are "
                      "skipped",
                      count, limit);
    for (u32 i = 0; i < count; ++i) {
        if (!ObjectRecordReader::OpenSection(file))
            continue;
        Geom geom;
        const bool whole = geoms.GetCount() < limit && file.ReadUInt8(geom.kind) && file.ReadUInt16(geom.flags) &&
                           ObjectRecordReader::ReadFloats(file, {&geom.dimensions[0], &geom.dimensions[1],
                                                                 &geom.dimensions[2]}) &&
                           ReadVector(file, geom.offset);
        file.EndReadSection();
        if (whole)
            geoms.Add(geom);
    }
    return true;
}

bool DYNController::LoadFields(File& file, u8 version)
{
    u8 type = 0;
    if (!file.ReadUInt8(type) || type > kBodyComposite)
        return false;
    bodyType = type;
    if (!ObjectRecordReader::ReadFloats(file, {&dimensions[0], &dimensions[1], &dimensions[2]}))
        return false;
    if (bodyType == kBodyComposite && !LoadCompositeGeoms(file))
        return false;
    Vector3 ignoredCenterOfGravity;
    if (!ReadVector(file, offset) || !ReadVector(file, ignoredCenterOfGravity) || !file.ReadUInt16(options))
        return false;
    if (!ObjectRecordReader::ReadFloats(file, {&mass, &friction, &softness, &bounce, &bounceThreshold}))
        return false;
    if (mass == kInfiniteMass)
        options |= kOptionKinematic;
    if (!ReadVector(file, linearDamping) || !ReadVector(file, angularDamping) ||
        !ObjectRecordReader::ReadFloats(file, {&linearSpeedLimit, &autoIdleLinearThreshold,
                                               &autoIdleAngularThreshold, &autoIdleTime}) ||
        !ReadVector(file, guardBoxMin) || !ReadVector(file, guardBoxMax))
        return false;
    if (version >= 50) {
        u16 category = 0;
        u16 mask = 0;
        if (!file.ReadUInt16(category) || !file.ReadUInt16(mask))
            return false;
        categoryBits = category;
        maskBits = mask;
    }
    return true;
}

bool DYNController::Load(File& file, u8 version)
{
    DestroyBody(true, true, true);
    if (!ObjectRecordReader::OpenSection(file))
        return false;
    if (version > 30) {
        if (!LoadFields(file, version))
            Log::Warning(LogCategory::LoadSave, "Dynamics controller record is truncated");
        RecountBodyShares();
        dirty = kDirtyAll;
    }
    file.EndReadSection();
    return true;
}

} // namespace Corvane::EngineCore
