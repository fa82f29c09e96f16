/*
 * Turns per-camera occlusion queries into a decision on which objects to leave undrawn.
 * ReadQueryResults consumes the queries pending in a camera's OcclusionData and keeps, for each
 * object, a count of results without a sample; IsObjectOccluded compares that count with the hide
 * threshold. IssueQueries then takes the candidates collected since, pairs each with a query and a
 * box matrix, and draws the boxes through the QueryDevice. The results must be fully read before
 * new queries go out, because the pending list also tells which pooled queries are in use. The
 * query and matrix lists are scratch data of the manager, rebuilt by each issue that queues boxes,
 * while everything that lasts between frames belongs to the camera.
 */
#include "EngineCore/HighLevel/Rendering/RendererOcclusionManager.h"

#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/Kernel/ResourceType.h"
#include "EngineCore/LowLevel/Core/Maths/Math.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXMaterial.h"
#include "EngineCore/LowLevel/Graphics/GFXMesh.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshGenerator.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshSubset.h"

#include <cmath>

namespace Corvane::EngineCore {

// The kernel's graphics device. Neither OpenGL ES back end reports occlusion support, so with
// them nothing past HasHardwareOcclusion is ever reached.
class RendererOcclusionManager::KernelQueryDevice final : public QueryDevice {
public:
    // Looked up anew on each call, so this class holds no pointer that could outlive the kernel or
    // its device.
    static GFXDevice* Device()
    {
        Kernel* kernel = Kernel::GetInstance();
        return kernel != nullptr ? kernel->GetGFXDevice() : nullptr;
    }
    bool HasHardwareOcclusion() override
    {
        GFXDevice* device = Device();
        return device != nullptr && device->IsInitialized() && device->GetCapabilities().bOcclusionQueries != 0;
    }
    bool ShufflesCandidates() override { return false; }
    u32 CreateQuery(void* object) override
    {
        GFXDevice* device = Device();
        return device != nullptr ? device->CreateOcclusionQuery(object) : 0;
    }
    void Flush() override
    {
        if (GFXDevice* device = Device())
            device->Flush(false);
    }
    bool GetQueryResult(u32 query, u32& samples) override
    {
        GFXDevice* device = Device();
        samples = device != nullptr ? device->GetOcclusionQueryResult(query) : 0;
        // A result is reported as ready on every call, so with this device ReadQueryResults never
        // stops midway to resume later.
        return true;
    }
    void DrawQueries(GFXMesh* box, GFXMaterial* material, u32 count, const Matrix44* boxes,
                     const u32* queries) override
    {
        GFXDevice* device = Device();
        if (device == nullptr || box == nullptr || box->GetSubsetCount() == 0)
            return;
        // Nothing of an object's draw may leak into the boxes.
        device->ReleaseInputs();
        GFXDevice::InputDatas& inputs = device->GetInputs();
        inputs.bFogOn = 0;
        inputs.pMaterial = material;
        GFXMeshSubset* subset = box->GetSubsetAt(0);
        device->SetVertexBuffer(subset->GetVertexBuffer());
        device->SetIndexBuffer(subset->GetIndexBuffer());
        for (u32 i = 0; i < count; ++i) {
            // Matrix i belongs to query i; QueueQuery keeps the two lists parallel for this loop.
            device->SetWorldMatrix(boxes[i], nullptr);
            device->DrawOcclusionQueryGeometry(queries[i], nullptr, nullptr);
        }
        device->SetVertexBuffer(nullptr);
        device->SetIndexBuffer(nullptr);
        // The slot was filled without taking a reference, so it is emptied by hand. A pointer left
        // here would later be released by code that counts references on the inputs, as the ocean
        // pass does.
        inputs.pMaterial = nullptr;
    }
};

// The box is made only here. Without a kernel and resource factory at this point the mesh and
// material stay null, and IssueQueries returns early for the manager's whole life.
RendererOcclusionManager::RendererOcclusionManager() { CreateBox(); }

RendererOcclusionManager::~RendererOcclusionManager()
{
    if (boxMesh != nullptr)
        boxMesh->Release();
    if (boxMaterial != nullptr)
        boxMaterial->Release();
    queryList.RemoveAll(true, true);
    boxMatrices.RemoveAll(true, true);
}

void RendererOcclusionManager::CreateBox()
{
    Kernel* kernel = Kernel::GetInstance();
    ResourceFactory* factory = kernel != nullptr ? kernel->GetResourceFactory() : nullptr;
    if (factory == nullptr)
        return;
    boxMesh = static_cast<GFXMesh*>(factory->CreateTemporaryResource(ResourceType::Mesh));
    if (boxMesh != nullptr) {
        GFXMeshSubset* subset = boxMesh->AddSubset();
        GFXMeshGenerator* generator = GFXMeshGenerator::GetInstance();
        // A half-built mesh is released and nulled, since IssueQueries takes a non-null mesh as
        // ready to draw. QueueQuery's matrices count on a box of edge one centred on the origin.
        if (subset == nullptr || generator == nullptr || !generator->CreateBox(subset, Vector3{1.0f, 1.0f, 1.0f}, Vector3{0.0f, 0.0f, 0.0f})) {
            boxMesh->Release();
            boxMesh = nullptr;
        }
    }
    boxMaterial = static_cast<GFXMaterial*>(factory->CreateTemporaryResource(ResourceType::Material));
    if (boxMaterial != nullptr) {
        boxMaterial->SetEmissive(0x203040FF);
        boxMaterial->SetAmbient(0x000000FF);
        // With a camera inside an object's box only the inner faces are in view. Culling them
        // would give no samples and count the object as hidden.
        boxMaterial->iFlags |= GFXMaterial::kFlagTwoSided;
        // Depth writes stay off unless the boxes are displayed, so that a box cannot cover other
        // boxes or later geometry.
        boxMaterial->SetDepthWrite(display != 0);
    }
}

RendererOcclusionManager::QueryDevice* RendererOcclusionManager::GetQueryDevice()
{
    static KernelQueryDevice kernelDevice;
    return queryDevice != nullptr ? queryDevice : &kernelDevice;
}

void RendererOcclusionManager::SetDebugDisplay(bool on)
{
    if ((display != 0) == on)
        return;
    display = on ? 1 : 0;
    if (boxMaterial != nullptr)
        boxMaterial->SetDepthWrite(on);
}

// The count must exceed the threshold: with a threshold of 1, the first empty result gives 1 and
// the object is still drawn, the second gives 2 and hides it. An object without an entry counts as
// visible.
bool RendererOcclusionManager::IsObjectOccluded(ObjectCameraAttributes::OcclusionData& data,
                                                const Object* object) const
{
    if (enabled == 0 || object->HasFlags(Object::kFlagCannotBeOccluded))
        return false;
    u32 index;
    return data.occludedObjects.SearchIndex(object, index) && data.occludedObjects.GetValueAt(index) > hideThreshold;
}

// Call this before IssueQueries in a frame. It clears queriesNeeded, which has to be set again
// between the two calls for new queries to be issued.
void RendererOcclusionManager::ReadQueryResults(ObjectCameraAttributes& camera)
{
    ObjectCameraAttributes::OcclusionData& data = camera.GetOcclusionData();
    QueryDevice& device = *GetQueryDevice();
    if (device.HasHardwareOcclusion() && data.pendingQueries.GetCount() != 0) {
        device.Flush();
        // Entries before resumeIndex were counted by an earlier call; reading them again would
        // raise their counts twice. If result 3 of 5 is not ready, the next call reads only 3 and
        // 4.
        for (u32 i = data.resumeIndex; i < data.pendingQueries.GetCount(); ++i) {
            u32 samples = 0;
            if (!device.GetQueryResult(u32(data.pendingQueries.GetValueAt(i)), samples)) {
                // The rest waits for a later frame; until then nothing new is issued.
                data.resumeIndex = i;
                data.resultsPending = 1;
                return;
            }
            const void* object = data.pendingQueries.GetKeyAt(i);
            if (object == nullptr)
                continue;
            u32 index;
            const bool known = data.occludedObjects.SearchIndex(object, index);
            // One visible sample erases the whole count, so hiding has to build up again from 1.
            if (samples != 0) {
                if (known)
                    data.occludedObjects.RemoveAt(index);
            } else if (known) {
                ++data.occludedObjects.GetValueAt(index);
            } else {
                data.occludedObjects.Add(object, 1);
            }
        }
    }
    // Emptying the list also frees the pooled queries, because QueueQuery uses the pending count
    // as the index of the next free one.
    data.pendingQueries.RemoveAll(false);
    data.queriesNeeded = 0;
    data.resumeIndex = 0;
    data.resultsPending = 0;
}

void RendererOcclusionManager::ShuffleCandidates(Array<Object*>& candidates)
{
    const u32 n = candidates.GetCount();
    for (u32 i = 0; i < n; ++i) {
        // The small subtraction keeps j below n for a random value of 1, but above 32 candidates
        // f32 rounding swallows it, hence the clamp below.
        u32 j = u32((f32(n) - 1e-6f) * Math::RandomFloat());
        if (j >= n)
            j = n - 1;
        if (i != j) {
            Object* swap = candidates[i];
            candidates[i] = candidates[j];
            candidates[j] = swap;
        }
    }
}

// Takes a query for the object (a pooled one when the pool has more than are pending) and
// queues its box. False when no query can be had: the issue ends there.
bool RendererOcclusionManager::QueueQuery(ObjectCameraAttributes::OcclusionData& data, QueryDevice& device,
                                          Object* object)
{
    const u32 pending = data.pendingQueries.GetCount();
    u32 query;
    // Pending queries occupy pool slots 0 to pending - 1, so the slot at index pending is free.
    // With 3 pooled and 3 pending, a new query is created and becomes slot 3.
    if (data.queryPool.GetCount() > pending) {
        query = data.queryPool[pending];
    } else {
        query = device.CreateQuery(object);
        if (query == 0)
            return false;
        if (data.queryPool.Add(query) == kInvalidIndex)
            return false;
    }
    const Box& box = object->GetBoundingBox();
    Matrix44 matrix;
    // Scales the box to the object's full extents: min.x of -2 and max.x of 3 give a width of 5
    // around a centre of 0.5.
    matrix.m[0] = std::fabs(box.max.x - box.min.x);
    matrix.m[5] = std::fabs(box.max.y - box.min.y);
    matrix.m[10] = std::fabs(box.max.z - box.min.z);
    matrix.SetTranslation(box.GetCenter());
    if (!data.pendingQueries.Add(object, query))
        return false;
    if (queryList.Add(query) == kInvalidIndex || boxMatrices.Add(matrix) == kInvalidIndex) {
        // Keep the three lists parallel: a box that cannot be drawn gets no pending query.
        data.pendingQueries.Remove(object);
        // Only a failed matrix leaves the query list one entry longer; if the query itself was not
        // added, both lists already match.
        if (queryList.GetCount() > boxMatrices.GetCount())
            queryList.RemoveAt(queryList.GetCount() - 1);
        return false;
    }
    return true;
}

// An object that got no query would have no later result to make it visible again, so its count is
// dropped and it is drawn. The index advances only past kept entries, since a removal moves the
// next one into place.
void RendererOcclusionManager::DropObjectsWithoutQuery(ObjectCameraAttributes::OcclusionData& data)
{
    for (u32 i = 0; i < data.occludedObjects.GetCount();) {
        u32 index;
        if (data.pendingQueries.SearchIndex(data.occludedObjects.GetKeyAt(i), index))
            ++i;
        else
            data.occludedObjects.RemoveAt(i);
    }
}

void RendererOcclusionManager::IssueQueries(ObjectCameraAttributes& camera)
{
    ObjectCameraAttributes::OcclusionData& data = camera.GetOcclusionData();
    QueryDevice& device = *GetQueryDevice();
    if (!device.HasHardwareOcclusion() || boxMesh == nullptr || boxMaterial == nullptr)
        return;
    if (data.resultsPending != 0)
        return;
    // With nothing to ask, all counts are forgotten, so no object stays hidden on old results.
    if (enabled == 0 || data.queriesNeeded == 0 || data.candidates.IsEmpty()) {
        data.occludedObjects.RemoveAll(false);
    } else {
        if (device.ShufflesCandidates())
            ShuffleCandidates(data.candidates);
        queryList.RemoveAll(false, true);
        boxMatrices.RemoveAll(false, true);
        // The limit is a diameter and is compared with a radius: 9999 allows radii up to 4999.5.
        // Larger objects get no query and so are never hidden.
        const f32 largest = maxObjectSize * 0.5f;
        for (Object* object : data.candidates) {
            u32 index;
            if (object->GetBoundingSphereRadius() > largest || data.pendingQueries.SearchIndex(object, index))
                continue;
            if (!QueueQuery(data, device, object))
                break;
        }
        if (!queryList.IsEmpty())
            device.DrawQueries(boxMesh, boxMaterial, queryList.GetCount(), boxMatrices.GetItems(),
                               queryList.GetItems());
        // Has to follow the queueing, because it keeps just the objects found in the pending list.
        DropObjectsWithoutQuery(data);
    }
    data.candidates.RemoveAll(false, true);
}

} // namespace Corvane::EngineCore
