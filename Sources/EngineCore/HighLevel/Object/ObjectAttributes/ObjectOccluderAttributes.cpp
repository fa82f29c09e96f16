/*
 * Keeps an occluder's triangles with a cached local box, and turns that box into global bounds on
 * request. AddTriangle leaves the box alone, so code that adds triangles must call UpdateBox
 * afterwards, as Load does; until then ComputeBoundingBox works from the old box. Save writes the
 * count and then three vectors for each triangle, the layout Load expects.
 */
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectOccluderAttributes.h"

#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectRecordReader.h"
#include "EngineCore/LowLevel/Core/File.h"

#include <algorithm>

namespace Corvane::EngineCore {

namespace {

constexpr u32 kTriangleRecordSize = 3 * 12;

void Include(Box& box, const Vector3& point)
{
    box.min = {std::min(box.min.x, point.x), std::min(box.min.y, point.y), std::min(box.min.z, point.z)};
    box.max = {std::max(box.max.x, point.x), std::max(box.max.y, point.y), std::max(box.max.z, point.z)};
}

} // namespace

bool ObjectOccluderAttributes::AddTriangle(const Vector3& a, const Vector3& b, const Vector3& c)
{
    return triangles.Add(Triangle{a, b, c}) != kInvalidIndex;
}

void ObjectOccluderAttributes::UpdateBox()
{
    localBox = Box();
    if (triangles.IsEmpty())
        return;
    // Starting from a real vertex makes the box span only the triangles, not whatever the default
    // Box covers.
    localBox.min = localBox.max = triangles[0].a;
    for (const Triangle& triangle : triangles) {
        Include(localBox, triangle.a);
        Include(localBox, triangle.b);
        Include(localBox, triangle.c);
    }
}

bool ObjectOccluderAttributes::ComputeBoundingBox(Box& box)
{
    // A box with both corners at the origin stands for no geometry, so the object gets no bounds
    // from it.
    if (localBox.min.IsZero() && localBox.max.IsZero()) {
        box = Box();
        return false;
    }
    const Transform& transform = GetOwner()->GetTransform();
    // The bits of corner choose max or min per axis: 5 is binary 101, so it takes max.x, min.y and
    // max.z. All eight are transformed because a rotation can make any of them the outermost.
    for (u32 corner = 0; corner < 8; ++corner) {
        Vector3 point((corner & 1) != 0 ? localBox.max.x : localBox.min.x,
                      (corner & 2) != 0 ? localBox.max.y : localBox.min.y,
                      (corner & 4) != 0 ? localBox.max.z : localBox.min.z);
        transform.LocalToGlobal(point, true, true, true, true);
        if (corner == 0)
            box.min = box.max = point;
        else
            Include(box, point);
    }
    return true;
}

bool ObjectOccluderAttributes::Load(File& file, u8 /*version*/)
{
    if (!ObjectRecordReader::OpenSection(file))
        return false;
    u32 count = 0;
    // The result can go unchecked because a refused count comes back as 0 and the loop is skipped.
    // With 72 bytes left after the count, 2 triangles of 36 bytes pass and 3 do not.
    ObjectRecordReader::ReadCount(file, ObjectRecordReader::GetSectionEnd(file), kTriangleRecordSize, count);
    for (u32 i = 0; i < count; ++i) {
        Triangle triangle;
        if (!file.ReadVector3(triangle.a) || !file.ReadVector3(triangle.b) || !file.ReadVector3(triangle.c))
            break;
        AddTriangle(triangle.a, triangle.b, triangle.c);
    }
    file.EndReadSection();
    UpdateBox();
    return true;
}

bool ObjectOccluderAttributes::Save(File& file)
{
    if (!file.BeginWriteSection())
        return false;
    file.WriteUInt32(triangles.GetCount());
    for (const Triangle& triangle : triangles) {
        file.WriteVector3(triangle.a);
        file.WriteVector3(triangle.b);
        file.WriteVector3(triangle.c);
    }
    return file.EndWriteSection();
}

bool ObjectOccluderAttributes::CopyFrom(const Object& source)
{
    triangles.RemoveAll(true, true);
    const auto* other = static_cast<const ObjectOccluderAttributes*>(source.GetAttributes(ObjectType::kOccluder));
    if (other == nullptr)
        return true;
    triangles = other->triangles;
    localBox = other->localBox;
    return true;
}

} // namespace Corvane::EngineCore
