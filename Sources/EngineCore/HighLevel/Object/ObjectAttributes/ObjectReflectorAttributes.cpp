/*
 * Manages a reflector's two render maps, its plane and bounds, and its record. Both maps are
 * counted references that change only through Hold, which the setters and the destructor call and
 * which LoadMap and CopyFrom reach through the setters. ComputePlane builds on ComputeGlobalZAxis,
 * and both take a shorter path for an owner without a parent, whose local transform is already
 * global. Load follows the layout of each record version and stores fields until a read fails,
 * while Save writes the newest layout.
 */
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectReflectorAttributes.h"

#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectRecordReader.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectResourceLookup.h"
#include "EngineCore/Kernel/ResourceType.h"
#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/LogCategory.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderMap.h"

#include <algorithm>

namespace Corvane::EngineCore {

namespace {

// Swaps the reference held in slot; a null map just empties it. The early return matters because
// releasing first could destroy the very map that is about to be stored again.
void Hold(GFXRenderMap*& slot, GFXRenderMap* map)
{
    if (map == slot)
        return;
    if (slot != nullptr)
        slot->Release();
    slot = map;
    if (slot != nullptr)
        slot->AddRef();
}

// Stops at the first missing colour; those read before it are already stored, and the rest keep
// their values.
bool ReadColors(File& file, std::initializer_list<u32*> targets)
{
    for (u32* target : targets) {
        u32 value = 0;
        if (!file.ReadColor(value))
            return false;
        *target = value;
    }
    return true;
}

} // namespace

ObjectReflectorAttributes::~ObjectReflectorAttributes()
{
    Hold(reflectionMap, nullptr);
    Hold(refractionMap, nullptr);
}

void ObjectReflectorAttributes::SetReflectionRenderMap(GFXRenderMap* map)
{
    Hold(reflectionMap, map);
}

void ObjectReflectorAttributes::SetRefractionRenderMap(GFXRenderMap* map)
{
    Hold(refractionMap, map);
}

// Geometry ---------------------------------------------------------------------------------------

Vector3 ObjectReflectorAttributes::ComputeGlobalZAxis() const
{
    const Transform& transform = GetOwner()->GetTransform();
    if (GetOwner()->GetParent() != nullptr)
        return transform.ComputeGlobalZAxis();
    // Without the rotation flag the axis is plain z and the quaternion is not consulted.
    if ((transform.GetFlags() & Transform::kRotationPresent) == 0)
        return {0.0f, 0.0f, 1.0f};
    const Quaternion& q = transform.GetRotation();
    // The z axis taken straight from a unit quaternion, without building a matrix. The identity
    // (0, 0, 0, 1) gives (0, 0, 1), and x = w = 0.7071 gives (0, 1, 0).
    return {2.0f * (q.x * q.z - q.y * q.w), 2.0f * (q.y * q.z + q.x * q.w), q.w * q.w + q.z * q.z - q.x * q.x - q.y * q.y};
}

Plane ObjectReflectorAttributes::ComputePlane() const
{
    const Transform& transform = GetOwner()->GetTransform();
    const Vector3 position = GetOwner()->GetParent() != nullptr ? transform.ComputeGlobalTranslation()
                                                                : transform.GetTranslation();
    // Unit length makes plane values true distances, whatever length the axis had.
    const Vector3 normal = ComputeGlobalZAxis().GetNormalized();
    // The plane faces against the z axis. At position (0, 0, 5) with normal (0, 0, 1) it is (0, 0,
    // -1, 5): a point at z = 5 yields 0, one at z = 3 yields 2 and one at z = 7 yields -2.
    return {-normal.x, -normal.y, -normal.z, position.Dot(normal)};
}

bool ObjectReflectorAttributes::ComputeBoundingBox(Box& box)
{
    const Transform& transform = GetOwner()->GetTransform();
    const Vector3& scale = transform.GetScale();
    const Vector3 corners[4] = {
        {-scale.x, -scale.y, 0.0f}, {-scale.x, scale.y, 0.0f}, {scale.x, -scale.y, 0.0f}, {scale.x, scale.y, 0.0f}};
    // The surface is flat at local z = 0, so four corners are enough, and the box has no thickness
    // when the surface lies square to a global axis.
    for (u32 i = 0; i < 4; ++i) {
        Vector3 point = corners[i];
        transform.LocalToGlobal(point, true, true, true, true);
        if (i == 0) {
            box.min = box.max = point;
            continue;
        }
        box.min = {std::min(box.min.x, point.x), std::min(box.min.y, point.y), std::min(box.min.z, point.z)};
        box.max = {std::max(box.max.x, point.x), std::max(box.max.y, point.y), std::max(box.max.z, point.z)};
    }
    return true;
}

// Record -----------------------------------------------------------------------------------------

void ObjectReflectorAttributes::LoadMap(const String& name, bool reflection)
{
    // An empty name leaves the current map in place; it does not clear it.
    if (name.IsEmpty())
        return;
    Resource* map = ObjectResourceLookup::Get(ResourceType::RenderMap, name);
    if (map == nullptr) {
        Log::WarningF(LogCategory::LoadSave, "Could not load render map : '%s'", name.GetBuffer());
        return;
    }
    if (reflection)
        SetReflectionRenderMap(static_cast<GFXRenderMap*>(map));
    else
        SetRefractionRenderMap(static_cast<GFXRenderMap*>(map));
    // The setter has taken its own reference, so the one from the lookup is given back here;
    // otherwise the map would never be freed.
    map->Release();
}

bool ObjectReflectorAttributes::Load(File& file, u8 version)
{
    if (!ObjectRecordReader::OpenSection(file))
        return false;
    bool read = ObjectRecordReader::ReadFloats(file, {&reflectionFarDistance});
    // Records before version 32 hold a single distance that serves both maps; their clear colours,
    // fog colours and fog densities keep the current values.
    if (version < 32)
        refractionFarDistance = reflectionFarDistance;
    else
        read = read && ObjectRecordReader::ReadFloats(file, {&refractionFarDistance}) &&
               ReadColors(file, {&reflectionClearColor, &refractionClearColor, &reflectionFogColor, &refractionFogColor}) &&
               ObjectRecordReader::ReadFloats(file, {&reflectionFogDensity, &refractionFogDensity});
    String reflectionName;
    String refractionName;
    // Once a read has failed, the && skips the later ones, because the cursor no longer stands
    // where the next field begins.
    read = read && file.ReadString(reflectionName);
    if (version >= 28)
        read = read && file.ReadString(refractionName);
    // Flags and pass values exist from version 34 on. The flags are stored even if the pass values
    // after them are missing.
    if (version >= 34 && read) {
        u32 newFlags = 0;
        if (file.ReadUInt32(newFlags)) {
            flags = newFlags;
            ObjectRecordReader::ReadFloats(file, {&reflectionPassValue, &refractionPassValue});
        }
    }
    file.EndReadSection();
    // The maps are looked up only after the section is closed, and a name counts only if every
    // read up to the last name succeeded. So a missing refraction name also drops a reflection
    // name that was read.
    LoadMap(read ? reflectionName : String(), true);
    LoadMap(read ? refractionName : String(), false);
    return true;
}

bool ObjectReflectorAttributes::Save(File& file)
{
    if (!file.BeginWriteSection())
        return false;
    // This order is the one Load reads for versions from 34 on; a new field needs a place in both
    // and a version test in Load.
    file.WriteFloat(reflectionFarDistance);
    file.WriteFloat(refractionFarDistance);
    file.WriteColor(reflectionClearColor);
    file.WriteColor(refractionClearColor);
    file.WriteColor(reflectionFogColor);
    file.WriteColor(refractionFogColor);
    file.WriteFloat(reflectionFogDensity);
    file.WriteFloat(refractionFogDensity);
    file.WriteString(ObjectResourceLookup::NameOf(reflectionMap));
    file.WriteString(ObjectResourceLookup::NameOf(refractionMap));
    file.WriteUInt32(flags);
    file.WriteFloat(reflectionPassValue);
    file.WriteFloat(refractionPassValue);
    return file.EndWriteSection();
}

// Copies and searches ------------------------------------------------------------------------------

bool ObjectReflectorAttributes::CopyFrom(const Object& source)
{
    const auto* other = static_cast<const ObjectReflectorAttributes*>(source.GetAttributes(ObjectType::kReflector));
    if (other == nullptr)
        return true;
    SetReflectionRenderMap(other->reflectionMap);
    SetRefractionRenderMap(other->refractionMap);
    // Only the bits in kCopiedFlags come from the source, the others stay. If the mask were 0x3,
    // own flags 0x5 and source flags 0x2 would give 0x4 | 0x2 = 0x6.
    flags = (flags & ~kCopiedFlags) | (other->flags & kCopiedFlags);
    reflectionFarDistance = other->reflectionFarDistance;
    refractionFarDistance = other->refractionFarDistance;
    reflectionClipOffset = other->reflectionClipOffset;
    refractionClipOffset = other->refractionClipOffset;
    reflectionClearColor = other->reflectionClearColor;
    refractionClearColor = other->refractionClearColor;
    reflectionFogColor = other->reflectionFogColor;
    refractionFogColor = other->refractionFogColor;
    reflectionFogDensity = other->reflectionFogDensity;
    refractionFogDensity = other->refractionFogDensity;
    reflectionPassValue = other->reflectionPassValue;
    refractionPassValue = other->refractionPassValue;
    for (u32 i = 0; i < 2; ++i) {
        factors[i] = other->factors[i];
        values[i] = other->values[i];
    }
    return true;
}

bool ObjectReflectorAttributes::SearchReferencedResources(u32 type, Array<ResourceRef>& resources, bool filter, bool)
{
    // A reflector refers to nothing but render maps, so a search for another specific type ends
    // here.
    if (type != ResourceType::RenderMap && type != ResourceType::kAny)
        return false;
    // Both results are stored before they are combined; a direct || would skip the refraction map
    // whenever the reflection map had been added.
    const bool reflection = ObjectResourceLookup::AddReference(type, reflectionMap, resources, filter);
    const bool refraction = ObjectResourceLookup::AddReference(type, refractionMap, resources, filter);
    return reflection || refraction;
}

} // namespace Corvane::EngineCore
