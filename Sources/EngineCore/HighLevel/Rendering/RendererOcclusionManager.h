#pragma once

#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectCameraAttributes.h"
#include "EngineCore/LowLevel/Core/Array.h"
#include "EngineCore/LowLevel/Core/Maths/Matrix44.h"
#include "EngineCore/LowLevel/Core/Maths/Scalar.h"
#include "EngineCore/LowLevel/Core/Types.h"

namespace Corvane::EngineCore {

class GFXMaterial;
class GFXMesh;
class Renderer;

// Hides objects covered by occluder meshes: each main view reads the results of the queries an
// earlier frame issued for its camera, and issues new ones for the candidates the gathering
// collected, one invisible box per candidate inside a device occlusion query.
class RendererOcclusionManager {
public:
    RendererOcclusionManager() = default;
    ~RendererOcclusionManager();
    RendererOcclusionManager(const RendererOcclusionManager&) = delete;
    RendererOcclusionManager& operator=(const RendererOcclusionManager&) = delete;

    void SetRenderer(Renderer* owner) { renderer = owner; }
    void SetEnabled(bool on) { enabled = on ? 1 : 0; }
    bool IsEnabled() const { return enabled != 0; }
    void SetDebugDisplay(bool on);
    bool GetDebugDisplay() const { return display != 0; }
    void SetMaxObjectSize(f32 size) { maxObjectSize = size; }
    f32 GetMaxObjectSize() const { return maxObjectSize; }
    u32 GetHideThreshold() const { return hideThreshold; }
    void ReadQueryResults(ObjectCameraAttributes& camera);
    void IssueQueries(ObjectCameraAttributes& camera);

private:
    Renderer* renderer = nullptr;
    u8 enabled = 1;
    u8 display = 0;
    u32 hideThreshold = 1;
    f32 maxObjectSize = 9999.0f;
    GFXMesh* boxMesh = nullptr;
    GFXMaterial* boxMaterial = nullptr;
    Array<u32> queries;
    Array<Matrix44> boxMatrices;
};

} // namespace Corvane::EngineCore
