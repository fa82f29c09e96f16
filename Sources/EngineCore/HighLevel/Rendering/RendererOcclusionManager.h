#pragma once

#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectCameraAttributes.h"
#include "EngineCore/LowLevel/Core/Array.h"
#include "EngineCore/LowLevel/Core/Maths/Matrix44.h"
#include "EngineCore/LowLevel/Core/Types.h"

namespace Corvane::EngineCore {

class GFXDevice;
class GFXMaterial;
class GFXMesh;
class Object;
class Renderer;

// Hides objects covered by occluder meshes. Each main view the gathering reads the results of
// the queries issued for its camera in an earlier frame and collects candidates; the opaque pass
// then draws every candidate's bounding box invisibly inside one device occlusion query. An
// object whose queries found no visible sample more often in a row than the hide threshold is
// left out of the draw lists. It acts only on a device that reports occlusion support.
class RendererOcclusionManager {
public:
    // The device side of the queries. The default forwards to the kernel's GFXDevice; a test
    // installs one whose queries answer what the test scripts.
    class QueryDevice {
    public:
        virtual ~QueryDevice() = default;
        virtual bool HasHardwareOcclusion() = 0;
        // Whether candidates are shuffled before each issue.
        virtual bool ShufflesCandidates() = 0;
        // 0 when no query can be created.
        virtual u32 CreateQuery(void* object) = 0;
        // Hands the commands sent so far to the GPU, without waiting for them.
        virtual void Flush() = 0;
        // False while the result is not ready; otherwise the visible sample count.
        virtual bool GetQueryResult(u32 query, u32& samples) = 0;
        // Sets up the box geometry and material and draws the box once per matrix, each inside
        // its query; then restores what it changed.
        virtual void DrawQueries(GFXMesh* box, GFXMaterial* material, u32 count, const Matrix44* boxes,
                                 const u32* queries) = 0;
    };

    RendererOcclusionManager();
    ~RendererOcclusionManager();
    RendererOcclusionManager(const RendererOcclusionManager&) = delete;
    RendererOcclusionManager& operator=(const RendererOcclusionManager&) = delete;

    void SetRenderer(Renderer* owner) { renderer = owner; }
    Renderer* GetRenderer() const { return renderer; }
    // Null returns to the kernel's device. The manager does not own the given device.
    void SetQueryDevice(QueryDevice* device) { queryDevice = device; }

    void SetEnabled(bool on) { enabled = on ? 1 : 0; }
    bool IsEnabled() const { return enabled != 0; }
    void SetDebugDisplay(bool on);
    bool GetDebugDisplay() const { return display != 0; }
    void SetHideThreshold(u32 threshold) { hideThreshold = threshold; }
    u32 GetHideThreshold() const { return hideThreshold; }
    void SetMaxObjectSize(f32 size) { maxObjectSize = size; }
    f32 GetMaxObjectSize() const { return maxObjectSize; }

    // Whether the camera's results hide the object (the gathering asks this for every object
    // that may be occluded).
    bool IsObjectOccluded(ObjectCameraAttributes::OcclusionData& data, const Object* object) const;

    void ReadQueryResults(ObjectCameraAttributes& camera);
    void IssueQueries(ObjectCameraAttributes& camera);

    GFXMesh* GetBoxMesh() const { return boxMesh; }
    GFXMaterial* GetBoxMaterial() const { return boxMaterial; }
    // The queries and box matrices of the last issue, in draw order.
    const Array<u32>& GetQueryList() const { return queryList; }
    const Array<Matrix44>& GetBoxMatrixList() const { return boxMatrices; }

private:
    class KernelQueryDevice;

    QueryDevice* GetQueryDevice();
    void CreateBox();
    static void ShuffleCandidates(Array<Object*>& candidates);
    bool QueueQuery(ObjectCameraAttributes::OcclusionData& data, QueryDevice& device, Object* object);
    static void DropObjectsWithoutQuery(ObjectCameraAttributes::OcclusionData& data);

    Renderer* renderer = nullptr;
    u8 enabled = 1;
    u8 display = 0;
    u32 hideThreshold = 1;
    f32 maxObjectSize = 9999.0f;
    GFXMesh* boxMesh = nullptr;
    GFXMaterial* boxMaterial = nullptr;
    Array<u32> queryList;
    Array<Matrix44> boxMatrices;
    QueryDevice* queryDevice = nullptr;
};

} // namespace Corvane::EngineCore
