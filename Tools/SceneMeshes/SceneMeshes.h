#pragma once

// Meshes built in code for scenes that tests, benchmarks and the demo game make without files.
#include "EngineCore/LowLevel/Core/Maths/Box.h"
#include "EngineCore/LowLevel/Core/Maths/Vector3.h"
#include "EngineCore/LowLevel/Graphics/GFXIndexBuffer.h"
#include "EngineCore/LowLevel/Graphics/GFXMesh.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshSubset.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"

namespace Corvane::Tools::SceneMeshes {

using namespace Corvane::EngineCore;

// How a box face's texture coordinates run: 0..uvScale across the face, the second one
// upwards along the face's second axis (or downwards, as an image's rows run, with rowsDown).
struct BoxTexCoords {
    f32 uvScale = 1.0f;
    bool rowsDown = false;
};

// Adds to `mesh` a subset holding a box of half sizes h centred on the origin: 24 vertices of
// format 1 (a normal per face), 36 indices of 16 bits, its bounding box, and the mesh's bounding
// box from its subsets. False when a buffer cannot be made or written (the mesh may then hold an
// empty subset).
inline bool AddBox(GFXMesh& mesh, const Vector3& h, const BoxTexCoords& texCoords = {})
{
    GFXMeshSubset* subset = mesh.AddSubset();
    GFXVertexBuffer* vertices = GFXVertexBuffer::Create(1, GFXVertexBuffer::kUsageStatic, 0, 24);
    GFXIndexBuffer* indices = GFXIndexBuffer::Create(2, GFXIndexBuffer::kUsageStatic, 0, 36);
    const bool built = subset != nullptr && vertices != nullptr && indices != nullptr &&
                       vertices->Lock(GFXVertexBuffer::kLockWrite) && indices->Lock(GFXIndexBuffer::kLockWrite);
    if (built) {
        // Each face: its normal n and two axes u, v with u x v = n, so that the corners run
        // counter-clockwise seen from outside.
        const Vector3 faces[6][3] = {{{1, 0, 0}, {0, 0, -1}, {0, 1, 0}}, {{-1, 0, 0}, {0, 0, 1}, {0, 1, 0}},
                                     {{0, 1, 0}, {1, 0, 0}, {0, 0, -1}}, {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}},
                                     {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}},  {{0, 0, -1}, {-1, 0, 0}, {0, 1, 0}}};
        const f32 corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
        const f32 s = texCoords.uvScale;
        for (u32 f = 0; f < 6; ++f) {
            const Vector3& n = faces[f][0];
            const Vector3& u = faces[f][1];
            const Vector3& v = faces[f][2];
            for (u32 c = 0; c < 4; ++c) {
                const f32 a = corners[c][0], b = corners[c][1];
                vertices->SetPosition(4 * f + c, {h.x * (n.x + a * u.x + b * v.x), h.y * (n.y + a * u.y + b * v.y),
                                                  h.z * (n.z + a * u.z + b * v.z)});
                vertices->SetNormal(4 * f + c, n);
                const f32 up = texCoords.rowsDown ? 1.0f - b : 1.0f + b;
                vertices->SetTexCoord(4 * f + c, {s * 0.5f * (1.0f + a), s * 0.5f * up});
            }
            const u32 order[6] = {0, 1, 2, 0, 2, 3};
            for (u32 i = 0; i < 6; ++i)
                indices->SetIndex(6 * f + i, 4 * f + order[i]);
        }
        vertices->Unlock();
        indices->Unlock();
        subset->SetVertexBuffer(vertices);
        subset->SetIndexBuffer(indices);
        subset->SetBoundingBox(Box{{-h.x, -h.y, -h.z}, {h.x, h.y, h.z}});
        mesh.UpdateBoundingBoxFromSubsets(false);
    }
    if (vertices != nullptr)
        vertices->Release();
    if (indices != nullptr)
        indices->Release();
    return built;
}

// A new mesh (one reference, the caller's) holding one such box.
inline GFXMesh* BoxMesh(const Vector3& h, const BoxTexCoords& texCoords = {})
{
    auto* mesh = static_cast<GFXMesh*>(GFXMesh::Create());
    if (mesh != nullptr)
        AddBox(*mesh, h, texCoords);
    return mesh;
}

} // namespace Corvane::Tools::SceneMeshes
