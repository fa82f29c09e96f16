#pragma once

#include "EngineCore/HighLevel/Object/ObjectAttributes.h"
#include "EngineCore/LowLevel/Core/Maths/Plane.h"

namespace Corvane::EngineCore {

class GFXRenderMap;

// Makes an object a planar mirror: the render maps the renderer draws the reflected and the
// refracted scene into, and the settings of those two passes. Colours are 0xRRGGBBAA.
class ObjectReflectorAttributes : public ObjectAttributes {
public:
    // Flag bits copied from another reflector.
    static constexpr u32 kCopiedFlags = 0xF;

    ~ObjectReflectorAttributes() override;

    bool Load(File& file, u8 version) override;
    bool Save(File& file) override;
    bool CopyFrom(const Object& source) override;
    bool SearchReferencedResources(u32 type, Array<ResourceRef>& resources, bool filter, bool skipModel) override;
    bool ComputeBoundingBox(Box& box) override;

    void SetReflectionRenderMap(GFXRenderMap* map);
    void SetRefractionRenderMap(GFXRenderMap* map);
    GFXRenderMap* GetReflectionRenderMap() const { return reflectionMap; }
    GFXRenderMap* GetRefractionRenderMap() const { return refractionMap; }
    // The mirror plane through the object's position, its normal against the object's Z axis.
    Plane ComputePlane() const;

    u32 flags = 0;
    f32 reflectionFarDistance = 1000.0f;
    f32 refractionFarDistance = 1000.0f;
    f32 reflectionClipOffset = 1000.0f;
    f32 refractionClipOffset = 1000.0f;
    u32 reflectionClearColor = 0x000000FFu;
    u32 refractionClearColor = 0x000000FFu;
    u32 reflectionFogColor = 0x000000FFu;
    u32 refractionFogColor = 0x000000FFu;
    f32 reflectionFogDensity = 0.0f;
    f32 refractionFogDensity = 0.0f;
    f32 reflectionPassValue = 0.0f;
    f32 refractionPassValue = 0.0f;
    // Kept and copied, not stored in records.
    f32 factors[2] = {1.0f, 1.0f};
    u32 values[2] = {0, 0};

private:
    void LoadMap(const String& name, bool reflection);
    Vector3 ComputeGlobalZAxis() const;

    GFXRenderMap* reflectionMap = nullptr;
    GFXRenderMap* refractionMap = nullptr;
};

} // namespace Corvane::EngineCore
