/*
 * Computes a light's range and bounds, and reads, writes and copies its settings. The range
 * follows the scales up the parent chain and sizes the box of a point light, while a light of
 * another type reports no box. Load and Save share one sectioned layout in which the flags decide
 * whether attenuation floats follow, so the two must change together.
 */
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectLightAttributes.h"

#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectRecordReader.h"
#include "EngineCore/LowLevel/Core/File.h"

namespace Corvane::EngineCore {

f32 ObjectLightAttributes::ComputeRange() const
{
    f32 meanScale = 1.0f;
    for (const Object* object = GetOwner(); object != nullptr; object = object->GetParent()) {
        const Vector3& scale = object->GetTransform().GetScale();
        // The means multiply up the chain: a scale of (1, 2, 3) gives 2, a parent of (2, 2, 2)
        // raises it to 4, and a rangeFactor of 5 then makes the range 20.
        meanScale *= (scale.x + scale.y + scale.z) * 0.33333334f;
    }
    return meanScale * rangeFactor;
}

bool ObjectLightAttributes::ComputeBoundingBox(Box& box)
{
    if (type != kTypePoint) {
        box = Box();
        return false;
    }
    const f32 range = ComputeRange();
    const Vector3 position = GetOwner()->GetTransform().ComputeGlobalTranslation();
    const Vector3 extent(range, range, range);
    box.min = position - extent;
    box.max = position + extent;
    return true;
}

bool ObjectLightAttributes::Load(File& file, u8 version)
{
    if (!ObjectRecordReader::OpenSection(file))
        return false;
    u16 newType = 0;
    u16 newClipMask = clipMask;
    bool read = true;
    if (version >= 45) {
        read = file.ReadUInt16(newType) && file.ReadUInt16(newClipMask);
    } else {
        u32 oldType = 0;
        read = file.ReadUInt32(oldType);
        newType = static_cast<u16>(oldType);
    }
    u32 newColor = 0;
    u32 newFlags = 0;
    // Values pass through locals, so a record cut short before the flags leaves the light as it
    // was, although Load still returns true.
    if (read && file.ReadColor(newColor) && file.ReadUInt32(newFlags)) {
        type = newType;
        clipMask = newClipMask;
        color = newColor;
        // Clearing the bit also keeps the float reads below from running for these records.
        if (version <= 23)
            newFlags &= ~kFlagAttenuation;
        if (version <= 17)
            newFlags |= kFlagActive;
        flags = newFlags;
        // Versions 24 to 51 supply two floats and attenuation[2] keeps its current value; from 52
        // on a third is read, but only once the first two were there.
        if ((flags & kFlagAttenuation) != 0 &&
            ObjectRecordReader::ReadFloats(file, {&attenuation[0], &attenuation[1]}) && version >= 52)
            ObjectRecordReader::ReadFloats(file, {&attenuation[2]});
    }
    file.EndReadSection();
    return true;
}

bool ObjectLightAttributes::Save(File& file)
{
    // A dynamic light never uses attenuation values, so none are stored for it.
    if ((flags & kFlagDynamic) != 0)
        flags &= ~kFlagAttenuation;
    if (!file.BeginWriteSection())
        return false;
    file.WriteUInt16(type);
    file.WriteUInt16(clipMask);
    file.WriteColor(color);
    file.WriteUInt32(flags);
    if ((flags & kFlagAttenuation) != 0)
        for (f32 value : attenuation)
            file.WriteFloat(value);
    return file.EndWriteSection();
}

bool ObjectLightAttributes::CopyFrom(const Object& source)
{
    const auto* other = static_cast<const ObjectLightAttributes*>(source.GetAttributes(ObjectType::kLight));
    if (other == nullptr)
        return true;
    color = other->color;
    type = other->type;
    flags = other->flags;
    clipMask = other->clipMask;
    rangeFactor = other->rangeFactor;
    for (u32 i = 0; i < 4; ++i)
        dynamicShadowsClipRect[i] = other->dynamicShadowsClipRect[i];
    for (u32 i = 0; i < 3; ++i)
        attenuation[i] = other->attenuation[i];
    return true;
}

} // namespace Corvane::EngineCore
