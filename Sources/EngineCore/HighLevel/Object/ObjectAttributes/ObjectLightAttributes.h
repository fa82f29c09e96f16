#pragma once

#include "EngineCore/HighLevel/Object/ObjectAttributes.h"

namespace Corvane::EngineCore {

// Makes an object a point or directional light. The renderer, the lightmap computation and the
// script light package read and write the fields directly.
class ObjectLightAttributes : public ObjectAttributes {
public:
    static constexpr u16 kTypePoint = 1;
    static constexpr u16 kTypeDirectional = 2;
    static constexpr u32 kFlagDynamic = 0x1;
    static constexpr u32 kFlagActive = 0x4;
    static constexpr u32 kFlagAttenuation = 0x20;
    static constexpr u32 kFlagNoSurfaceAngle = 0x100;
    static constexpr u32 kFlagSquaredFalloff = 0x200;


    bool Load(File& file, u8 version) override;
    bool Save(File& file) override;
    bool CopyFrom(const Object& source) override;
    bool ComputeBoundingBox(Box& box) override;

    // The range factor times the mean local scale of the object and of each of its ancestors.
    f32 ComputeRange() const;

    u16 type = kTypeDirectional;
    u16 clipMask = 1;
    f32 rangeFactor = 1.0f;
    u32 flags = 0;
    // 0xRRGGBBAA.
    u32 color = 0xFFFFFFFFu;
    f32 dynamicShadowsClipRect[4] = {-1.0f, -1.0f, 1.0f, 1.0f};
    f32 attenuation[3] = {1.0f, 0.3f, 0.01f};
};

} // namespace Corvane::EngineCore
