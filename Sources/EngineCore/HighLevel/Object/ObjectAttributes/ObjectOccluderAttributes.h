#pragma once

#include "EngineCore/HighLevel/Object/ObjectAttributes.h"
#include "EngineCore/LowLevel/Core/Array.h"
#include "EngineCore/LowLevel/Core/Maths/Box.h"
#include "EngineCore/LowLevel/Core/Maths/Vector3.h"

namespace Corvane::EngineCore {

// Occluding geometry: triangles in the object's local space and the local box around them.
class ObjectOccluderAttributes : public ObjectAttributes {
public:
    struct Triangle {
        Vector3 a;
        Vector3 b;
        Vector3 c;
    };

    bool Load(File& file, u8 version) override;
    bool Save(File& file) override;
    bool CopyFrom(const Object& source) override;
    bool ComputeBoundingBox(Box& box) override;

    // The box is not updated; false when the list cannot grow.
    bool AddTriangle(const Vector3& a, const Vector3& b, const Vector3& c);
    void UpdateBox();

    u32 GetTriangleCount() const { return triangles.GetCount(); }
    const Triangle& GetTriangleAt(u32 index) const { return triangles[index]; }
    const Box& GetLocalBox() const { return localBox; }

private:
    Array<Triangle> triangles;
    Box localBox;
};

} // namespace Corvane::EngineCore
