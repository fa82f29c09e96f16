/*
 * Builds box geometry from constant corner tables and hands it to mesh subsets as triangle lists.
 * A table gives each corner as signs, which are scaled by half the wanted size and moved to the
 * centre. Both builders take the same path: create a vertex buffer, fill it, attach it to the
 * subset, give back the creating reference, then derive normals and indices. That last step works
 * on the attached buffer, so it has to come after the others.
 */
#include "EngineCore/LowLevel/Graphics/GFXMeshGenerator.h"

#include "EngineCore/LowLevel/Graphics/GFXMesh.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshSubset.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"

namespace Corvane::EngineCore {

namespace {

// A corner as the signs of x, y and z and its texture coordinates.
struct Corner {
    // Signs of 1 or -1, so one table serves a box of any size.
    i8 x, y, z;
    u8 u, v;
};

constexpr u8 kFormat = 1;

// Sky box faces, fronts facing the inside of the box.
constexpr Corner kSkyFaces[6][6] = {
    {{1, 1, -1, 1, 1}, {-1, 1, -1, 0, 1}, {-1, -1, -1, 0, 0}, {-1, -1, -1, 0, 0}, {1, -1, -1, 1, 0}, {1, 1, -1, 1, 1}},
    {{1, 1, 1, 1, 1}, {1, 1, -1, 0, 1}, {1, -1, -1, 0, 0}, {1, -1, -1, 0, 0}, {1, -1, 1, 1, 0}, {1, 1, 1, 1, 1}},
    {{1, 1, 1, 0, 1}, {1, -1, 1, 0, 0}, {-1, -1, 1, 1, 0}, {-1, -1, 1, 1, 0}, {-1, 1, 1, 1, 1}, {1, 1, 1, 0, 1}},
    {{-1, 1, 1, 0, 1}, {-1, -1, 1, 0, 0}, {-1, -1, -1, 1, 0}, {-1, -1, -1, 1, 0}, {-1, 1, -1, 1, 1}, {-1, 1, 1, 0, 1}},
    {{1, 1, 1, 1, 1}, {-1, 1, 1, 0, 1}, {-1, 1, -1, 0, 0}, {-1, 1, -1, 0, 0}, {1, 1, -1, 1, 0}, {1, 1, 1, 1, 1}},
    {{1, -1, 1, 1, 0}, {1, -1, -1, 1, 1}, {-1, -1, -1, 0, 1}, {-1, -1, -1, 0, 1}, {-1, -1, 1, 0, 0}, {1, -1, 1, 1, 0}},
};

// Closed box faces, fronts facing outward.
constexpr Corner kBoxFaces[6][6] = {
    {{1, 1, 1, 1, 0}, {1, 1, -1, 1, 1}, {-1, 1, -1, 0, 1}, {-1, 1, -1, 0, 1}, {-1, 1, 1, 0, 0}, {1, 1, 1, 1, 0}},
    {{1, -1, 1, 1, 1}, {-1, -1, -1, 0, 0}, {1, -1, -1, 1, 0}, {-1, -1, -1, 0, 0}, {1, -1, 1, 1, 1}, {-1, -1, 1, 0, 1}},
    {{-1, 1, 1, 1, 1}, {-1, 1, -1, 0, 1}, {-1, -1, -1, 0, 0}, {-1, -1, -1, 0, 0}, {-1, -1, 1, 1, 0}, {-1, 1, 1, 1, 1}},
    {{1, 1, 1, 0, 1}, {1, -1, -1, 1, 0}, {1, 1, -1, 1, 1}, {1, -1, -1, 1, 0}, {1, 1, 1, 0, 1}, {1, -1, 1, 0, 0}},
    {{1, 1, 1, 1, 1}, {-1, -1, 1, 0, 0}, {1, -1, 1, 1, 0}, {-1, -1, 1, 0, 0}, {1, 1, 1, 1, 1}, {-1, 1, 1, 0, 1}},
    {{1, 1, -1, 0, 1}, {1, -1, -1, 0, 0}, {-1, -1, -1, 1, 0}, {-1, -1, -1, 1, 0}, {-1, 1, -1, 1, 1}, {1, 1, -1, 0, 1}},
};

void Fill(GFXVertexBuffer* buffer, const Corner* corners, u32 count, const Vector3& half, const Vector3& centre)
{
    if (!buffer->Lock(GFXVertexBuffer::kLockWrite))
        return;
    for (u32 i = 0; i < count; ++i) {
        const Corner& c = corners[i];
        // With a size of (2, 4, 6), half is (1, 2, 3) and the corner signs (1, 1, -1) give (1, 2,
        // -3) before the centre is added.
        buffer->SetPosition(i, Vector3(c.x * half.x, c.y * half.y, c.z * half.z) + centre);
        buffer->SetTexCoord(i, Vector2(c.u, c.v));
    }
    buffer->Unlock();
}

// Needs the vertex buffer and the primitive type in place. The tables repeat shared corners, so
// each triangle has three vertices of its own and can carry its own flat normal.
void Finish(GFXMeshSubset* subset)
{
    subset->ComputeFlatNormals();
    subset->CreateSequentialIndexBuffer();
    subset->Optimize();
}

} // namespace

GFXMeshGenerator* GFXMeshGenerator::GetInstance()
{
    // Built on the first call; the language makes that first construction happen once even when
    // threads race for it.
    static GFXMeshGenerator instance;
    return &instance;
}

bool GFXMeshGenerator::CreateSkyBox(GFXMesh* target, const Vector3& size)
{
    if (target == nullptr)
        return false;
    GFXMeshSubset* subsets[6];
    bool all = true;
    // The assignment stands left of the && so that it runs for each entry, even after one has
    // failed.
    for (GFXMeshSubset*& subset : subsets)
        all = (subset = target->AddSubset()) != nullptr && all;
    if (!all)
        return false;
    GFXVertexBuffer* buffers[6];
    // Here too each entry is assigned whatever happened before, because the clean-up below reads
    // all six and must find a buffer or null.
    for (GFXVertexBuffer*& buffer : buffers)
        all = (buffer = GFXVertexBuffer::Create(kFormat, GFXVertexBuffer::kUsageStatic, 0, 6)) != nullptr && all;
    if (!all) {
        for (GFXVertexBuffer* buffer : buffers)
            if (buffer != nullptr)
                buffer->Release();
        return false;
    }
    const Vector3 half = size * 0.5f;
    // The row number in kSkyFaces is also the subset order: row 0 lies at z = -half, row 1 at x =
    // +half, row 2 at z = +half, row 3 at x = -half, row 4 at the top and row 5 at the bottom.
    for (u32 face = 0; face < 6; ++face) {
        Fill(buffers[face], kSkyFaces[face], 6, half, Vector3());
        subsets[face]->SetVertexBuffer(buffers[face]);
        buffers[face]->Release();
        subsets[face]->SetPrimitiveType(GFXMeshSubset::kPrimitiveTriangleList);
    }
    for (GFXMeshSubset* subset : subsets)
        Finish(subset);
    return true;
}

bool GFXMeshGenerator::CreateBox(GFXMeshSubset* target, const Vector3& size, const Vector3& centre)
{
    if (target == nullptr)
        return false;
    GFXVertexBuffer* buffer = GFXVertexBuffer::Create(kFormat, GFXVertexBuffer::kUsageStatic, 0, 36);
    if (buffer == nullptr)
        return false;
    // Six faces of six corners lie one after another in the table, so one call fills all 36
    // vertices.
    Fill(buffer, &kBoxFaces[0][0], 36, size * 0.5f, centre);
    target->SetVertexBuffer(buffer);
    target->SetPrimitiveType(GFXMeshSubset::kPrimitiveTriangleList);
    buffer->Release();
    Finish(target);
    return true;
}

} // namespace Corvane::EngineCore
