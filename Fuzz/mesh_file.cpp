// Loads the input as a mesh file through the resource factory of a running engine, then runs the
// geometry operations over what it holds: malformed files must fail cleanly, and whatever loads
// must be safe to compute with.

#include "EngineInput.h"

#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/Kernel/ResourceType.h"
#include "EngineCore/LowLevel/Core/Maths/Vector3.h"
#include "EngineCore/LowLevel/Graphics/GFXMesh.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshSubset.h"

using namespace Corvane::EngineCore;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    EngineInput::Start("Meshes/Fuzz.msh", "corvane_fuzz_mesh_absent");
    if (!EngineInput::Serve(data, size))
        return 0;
    Resource* resource =
        Kernel::GetInstance()->GetResourceFactory()->GetResource(ResourceType::Mesh, String("Fuzz"), String(), true);
    if (resource == nullptr)
        return 0;
    auto* mesh = static_cast<GFXMesh*>(resource);
    for (u32 i = 0; i < mesh->GetSubsetCount(); ++i) {
        GFXMeshSubset* subset = mesh->GetSubsetAt(i);
        subset->GetIndexBufferForLOD(0.3f);
        subset->ComputeSmoothNormals();
        subset->ComputeVertexTangents();
        subset->BuildExpandedBuffers();
        subset->SortIndexBuffersFromAxis(Vector3(0.0f, 1.0f, 0.0f));
        subset->Optimize();
        subset->ConvertToNonIndexed();
    }
    mesh->ComputeBoundingVolumes(true);
    mesh->Release();
    return 0;
}
