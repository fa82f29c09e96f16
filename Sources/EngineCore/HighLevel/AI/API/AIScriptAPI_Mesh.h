#pragma once

#include "EngineCore/HighLevel/Scripting/ScriptTablePackage.h"
#include "EngineCore/K7ZX/AIFunction.h"
#include "EngineCore/LowLevel/Core/Types.h"

namespace Corvane::EngineCore {

class ScriptFrame;

// The mesh package: mesh resources edited at run time through resource handles of the mesh
// type: subsets, vertex and index buffers (16 or 32 bits) with their levels of detail, locks,
// vertex and index values read and written inside the locked range, normals, tangents, bounds,
// morphing and axis sorting.
class AIScriptAPI_Mesh final : public ScriptTablePackage {
public:
    AIScriptAPI_Mesh();

    static AIScriptAPI_Mesh& GetInstance();

    static int GetSubsetCount(ScriptFrame& frame);
    static int GetSubsetVertexCount(ScriptFrame& frame);
    static int GetSubsetIndexCount(ScriptFrame& frame);
    static int GetSubsetLODCount(ScriptFrame& frame);
    static int AddSubset(ScriptFrame& frame);
    static int RemoveSubset(ScriptFrame& frame);
    static int CreateSubsetVertexBuffer(ScriptFrame& frame);
    static int ResizeSubsetVertexBuffer(ScriptFrame& frame);
    static int DestroySubsetVertexBuffer(ScriptFrame& frame);
    static int CreateSubsetIndexBuffer(ScriptFrame& frame);
    static int ResizeSubsetIndexBuffer(ScriptFrame& frame);
    static int DestroySubsetIndexBuffer(ScriptFrame& frame);
    static int DestroySubsetIndexBuffers(ScriptFrame& frame);
    static int LockSubsetVertexBuffer(ScriptFrame& frame);
    static int UnlockSubsetVertexBuffer(ScriptFrame& frame);
    static int LockSubsetIndexBuffer(ScriptFrame& frame);
    static int UnlockSubsetIndexBuffer(ScriptFrame& frame);
    static int SetSubsetVertexBufferDynamic(ScriptFrame& frame);
    static int IsSubsetVertexBufferDynamic(ScriptFrame& frame);
    static int SetSubsetIndexBufferDynamic(ScriptFrame& frame);
    static int IsSubsetIndexBufferDynamic(ScriptFrame& frame);
    static int SetSubsetVertexPosition(ScriptFrame& frame);
    static int GetSubsetVertexPosition(ScriptFrame& frame);
    static int SetSubsetVertexNormal(ScriptFrame& frame);
    static int GetSubsetVertexNormal(ScriptFrame& frame);
    static int SetSubsetVertexTexCoord(ScriptFrame& frame);
    static int GetSubsetVertexTexCoord(ScriptFrame& frame);
    static int SetSubsetIndexValue(ScriptFrame& frame);
    static int GetSubsetIndexValue(ScriptFrame& frame);
    static int SetSubsetValidIndexCount(ScriptFrame& frame);
    static int GetSubsetValidIndexCount(ScriptFrame& frame);
    static int SetSubsetBoundingBox(ScriptFrame& frame);
    static int ComputeSubsetVertexNormals(ScriptFrame& frame);
    static int ComputeSubsetVertexTangents(ScriptFrame& frame);
    static int UpdateBoundingVolumes(ScriptFrame& frame);
    static int MorphSubsetVertexPositions(ScriptFrame& frame);
    static int MorphSubsetVertexPositionsAbsolute(ScriptFrame& frame);
    static int MorphSubsetVertexNormals(ScriptFrame& frame);
    static int MorphSubsetVertexTangents(ScriptFrame& frame);
    static int SortSubsetIndexBuffersFromAxis(ScriptFrame& frame);
    static int GetResourceHandle(ScriptFrame& frame);

    // Native only: runs of vertex data copied from plug-in memory into a subset's locked vertex
    // buffer. Source element i starts at i × (nStride with its two low bits cleared); a stride of
    // 0 repeats the first element. Nothing is written unless the data is a raw address (type
    // 0x80) that is not null, the count is above 0, the handle names a mesh whose subset has a
    // vertex buffer holding the attribute, and the whole run lies inside the locked range.
    static u32 SetSubsetVertexPositions(u32 argumentCount, const K7ZX::AIVariable* arguments, K7ZX::AIVariable* results);
    static u32 SetSubsetVertexNormals(u32 argumentCount, const K7ZX::AIVariable* arguments, K7ZX::AIVariable* results);
    static u32 SetSubsetVertexTexCoords(u32 argumentCount, const K7ZX::AIVariable* arguments, K7ZX::AIVariable* results);
};

} // namespace Corvane::EngineCore
