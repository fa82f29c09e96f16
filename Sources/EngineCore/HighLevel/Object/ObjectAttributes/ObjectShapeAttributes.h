#pragma once

#include "EngineCore/HighLevel/Object/ObjectAttributes.h"
#include "EngineCore/LowLevel/Core/Array.h"
#include "EngineCore/LowLevel/Core/Maths/Box.h"
#include "EngineCore/LowLevel/Core/Maths/Vector3.h"
#include "EngineCore/LowLevel/Graphics/GFXCurve.h"

namespace Corvane::EngineCore {

class GFXMesh;
class GFXMeshInstance;

// What makes an object visible as geometry: at most one mesh instance (owned) and a list of
// drawable curves. The record stores the mesh instance; curves are not stored.
class ObjectShapeAttributes : public ObjectAttributes {
public:
    static constexpr u8 kFlagHasMeshInstance = 0x2;
    static constexpr u8 kFlagHasCurves = 0x4;

    ~ObjectShapeAttributes() override;

    bool Load(File& file, u8 version) override;
    bool Save(File& file) override;
    bool CopyFrom(const Object& source) override;
    bool SearchReferencedResources(u32 type, Array<ResourceRef>& resources, bool filter, bool skipModel) override;
    void OnModelChanged() override {}
    void OnSceneChanged() override {}
    void Reset() override;
    bool BindTransformToJoint(i32 joint, Transform* transform, bool attach) override;
    bool ComputeBoundingBox(Box& box) override;

    // What a shape attribute that a script makes holds (its record, with the allocator's
    // header), and a mesh instance it makes for it (its record, likewise, and for each subset of
    // its mesh one entry of each of its per-subset lists): taken from the game budget before they
    // are made (`shape.createRuntimeMesh`, `shape.setMesh`, `shape.addCurve`).
    static constexpr u64 kInstanceBytesPerSubset = 6 * sizeof(void*) + 2 * sizeof(u64);
    static u64 GetAttributeBytes();
    static u64 GetMeshInstanceBytes(u32 subsets = 0);
    // Keeps bytes taken for the attribute (GetAttributeBytes) until it goes.
    void HoldAttributeBytes(GameBudgetShare& taken) { attributeShare.TakeFrom(taken, GetAttributeBytes()); }
    // Keeps bytes taken for the mesh instance (GetMeshInstanceBytes) until that instance goes.
    void HoldMeshInstanceBytes(GameBudgetShare& taken, u32 subsets = 0)
    {
        instanceShare.TakeFrom(taken, GetMeshInstanceBytes(subsets));
    }

    // Replaces the mesh instance by a new one of the mesh (null allowed); false when it cannot
    // be allocated (the shape then has none).
    bool CreateMeshInstance(GFXMesh* mesh);
    void DestroyMeshInstance();
    GFXCurve* AddCurve();
    void RemoveCurveAt(u32 index);
    bool CopyMeshInstanceFrom(const GFXMeshInstance* source);

    u8 GetFlags() const { return flags; }
    GFXMeshInstance* GetMeshInstance() const { return meshInstance; }
    u32 GetCurveCount() const { return curves.GetCount(); }
    GFXCurve& GetCurveAt(u32 index) { return curves[index]; }
    const Box& GetBoundingBox() const { return boundingBox; }
    const Vector3& GetBoundingSphereCenter() const { return sphereCenter; }
    f32 GetBoundingSphereRadius() const { return sphereRadius; }

private:
    bool ComputeLocalBox(Box& local) const;
    void StoreBounds(const Box& box);

    u8 flags = 0;
    GFXMeshInstance* meshInstance = nullptr;
    Array<GFXCurve> curves;
    // The curves' records against the game budget (their points count in each curve), and the
    // room of the list's first block.
    GameBudgetShare curveShare;
    GameBudgetShare attributeShare;
    GameBudgetShare instanceShare;
    Box boundingBox;
    Vector3 sphereCenter;
    f32 sphereRadius = 0.0f;
};

} // namespace Corvane::EngineCore
