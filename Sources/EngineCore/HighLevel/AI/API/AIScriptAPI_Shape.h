#pragma once

#include "EngineCore/HighLevel/Scripting/ScriptTablePackage.h"
#include "EngineCore/K7ZX/AIFunction.h"
#include "EngineCore/LowLevel/Core/Types.h"

namespace Corvane::EngineCore {

class ScriptFrame;

// The shape package: an object's shape attribute, its mesh instance (mesh, opacity, masks,
// options, materials, overrides, vertex colour buffers, skinning) and its curves. Every function
// takes an object handle first and acts only on an object with a shape attribute (and, for the
// mesh functions, a mesh instance); the argument rules are ScriptShapeArguments.
class AIScriptAPI_Shape final : public ScriptTablePackage {
public:
    AIScriptAPI_Shape();

    static AIScriptAPI_Shape& GetInstance();

    // Mesh and mesh instance.
    static int SetMeshOpacity(ScriptFrame& frame);
    static int GetMeshOpacity(ScriptFrame& frame);
    static int GetMeshSubsetCount(ScriptFrame& frame);
    static int SetMeshSubsetMaterial(ScriptFrame& frame);
    static int GetMeshSubsetMaterialName(ScriptFrame& frame);
    static int SetMeshMaterial(ScriptFrame& frame);
    static int CompareMeshSubsetMaterial(ScriptFrame& frame);
    static int EnableMeshFrustumCulling(ScriptFrame& frame);
    static int SetMeshLightMaskBit(ScriptFrame& frame);
    static int GetMeshLightMaskBit(ScriptFrame& frame);
    static int SetMeshProjectorMaskBit(ScriptFrame& frame);
    static int GetMeshProjectorMaskBit(ScriptFrame& frame);
    static int SetMeshOption(ScriptFrame& frame);
    static int GetMeshOption(ScriptFrame& frame);
    static int GetMeshName(ScriptFrame& frame);
    static int GetMeshTriangleCount(ScriptFrame& frame);
    static int GetMeshVertexCount(ScriptFrame& frame);
    static int CreateRuntimeMesh(ScriptFrame& frame);
    static int GetMesh(ScriptFrame& frame);
    static int SetMesh(ScriptFrame& frame);

    // Vertex colour buffers of the mesh instance, one per subset.
    static int GetMeshSubsetVertexColorCount(ScriptFrame& frame);
    static int CreateMeshSubsetVertexColorBuffer(ScriptFrame& frame);
    static int DestroyMeshSubsetVertexColorBuffer(ScriptFrame& frame);
    static int LockMeshSubsetVertexColorBuffer(ScriptFrame& frame);
    static int UnlockMeshSubsetVertexColorBuffer(ScriptFrame& frame);
    static int SetMeshSubsetVertexColor(ScriptFrame& frame);
    static int GetMeshSubsetVertexColor(ScriptFrame& frame);
    static int SetMeshSubsetVertexColorBufferDynamic(ScriptFrame& frame);
    static int IsMeshSubsetVertexColorBufferDynamic(ScriptFrame& frame);
    static int ComputeMeshSubsetVertexColors(ScriptFrame& frame);

    // Native only: a run of colours from plug-in memory into a subset's locked colour buffer
    // (hObject, nSubset, nVertex, nVertexCount, nStride, pColors). Each source value packed
    // R << 24 | G << 16 | B << 8 | A lands as the bytes R, G, B, A. Nothing is written unless the
    // data is a raw address (type 0x80) that is not null, the count is above 0, the subset has a
    // colour buffer and the whole run lies inside its locked range.
    static u32 SetMeshSubsetVertexColors(u32 argumentCount, const K7ZX::AIVariable* arguments, K7ZX::AIVariable* results);
};

} // namespace Corvane::EngineCore
