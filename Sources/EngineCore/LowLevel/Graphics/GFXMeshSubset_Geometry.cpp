// Derived vertex data of a subset: box, flat and smooth normals, crease-angle smoothing,
// tangents and morphing.
#include "EngineCore/LowLevel/Graphics/GFXMeshSubset.h"

#include "EngineCore/LowLevel/Graphics/GFXIndexBuffer.h"
#include "EngineCore/LowLevel/Graphics/GFXScratchArray.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Corvane::EngineCore {

namespace {

constexpr f32 kBoxStart = 9999999.0f;
// Records visited by the smooth normals' scans between two looks at `shouldStop`.
constexpr u64 kRecordsPerLook = 1u << 16;

struct KeyedCorner {
    f32 key;
    u32 corner;
};

// From 2^40 on the spacing of floats is far above either tolerance of this file, so only equal
// coordinates match: each such float is a cell of its own, numbered past every cell of a grid.
constexpr f32 kGridExtent = 1099511627776.0f;
constexpr i64 kFarCells = i64(1) << 58;
// Cells 2^-13 units wide for the smooth normals, a little wider than their 0.0001 tolerance.
constexpr double kSmoothCellsPerUnit = 8192.0;

// The grid cell of a coordinate, for cells 1 / cellsPerUnit wide: a power of two, so that the
// scaling is exact and two coordinates closer than a cell's width fall in the same or adjacent
// cells.
i64 CellOf(f32 x, double cellsPerUnit)
{
    if (std::fabs(x) < kGridExtent)
        return static_cast<i64>(std::floor(static_cast<double>(x) * cellsPerUnit));
    u32 bits;
    std::memcpy(&bits, &x, 4);
    const i64 magnitude = kFarCells + (bits & 0x7fffffffu);
    return x < 0.0f ? -magnitude : magnitude;
}

bool CellBefore(const i64 (&a)[3], const i64 (&b)[3])
{
    return a[0] != b[0] ? a[0] < b[0] : a[1] != b[1] ? a[1] < b[1] : a[2] < b[2];
}

bool SameCell(const i64 (&a)[3], const i64 (&b)[3])
{
    return a[0] == b[0] && a[1] == b[1] && a[2] == b[2];
}

// An index into a list sorted by cell, with its cell.
struct CellEntry {
    i64 cell[3];
    u32 index;
};

// The entries of `sorted` (ordered by cell, then index) in the cell `at`.
template <typename Visit>
void VisitCell(const Array<CellEntry, MemoryCategory::Meshes>& sorted, const i64 (&at)[3], Visit&& visit)
{
    const CellEntry* e = std::lower_bound(sorted.begin(), sorted.end(), at, [](const CellEntry& g, const i64(&c)[3]) {
        return CellBefore(g.cell, c);
    });
    for (; e != sorted.end() && SameCell(e->cell, at); ++e)
        visit(*e);
}

void SortByCell(Array<CellEntry, MemoryCategory::Meshes>& entries)
{
    const auto before = [](const CellEntry& a, const CellEntry& b) {
        return CellBefore(a.cell, b.cell) || (SameCell(a.cell, b.cell) && a.index < b.index);
    };
    // Entries made in index order are often in order already (one cell, a heap).
    if (!std::is_sorted(entries.begin(), entries.end(), before))
        std::sort(entries.begin(), entries.end(), before);
}

// Keys in ascending order; equal keys by corner so that the result never depends on how the
// sort treats ties.
void SortByKey(Array<KeyedCorner, MemoryCategory::Meshes>& records)
{
    std::sort(records.begin(), records.end(), [](const KeyedCorner& a, const KeyedCorner& b) {
        return a.key < b.key || (a.key == b.key && a.corner < b.corner);
    });
}

Vector3 FaceNormal(const Vector3& p0, const Vector3& p1, const Vector3& p2)
{
    return (p1 - p0).GetNormalized().Cross((p2 - p1).GetNormalized());
}

bool Near(const Vector3& a, const Vector3& b, f32 tolerance)
{
    return std::fabs(a.x - b.x) <= tolerance && std::fabs(a.y - b.y) <= tolerance && std::fabs(a.z - b.z) <= tolerance;
}

void ReadFloats(const u8* source, f32* values, u32 count)
{
    std::memcpy(values, source, count * 4);
}

void WriteFloats(u8* target, const f32* values, u32 count)
{
    std::memcpy(target, values, count * 4);
}

} // namespace

bool GFXMeshSubset::ComputeBoundingBox()
{
    if (pVertexBuffer == nullptr || !pVertexBuffer->HasAttribute(GFXVertexBuffer::kPosition) ||
        !pVertexBuffer->Lock(GFXVertexBuffer::kLockRead))
        return true;
    Box box{{kBoxStart, kBoxStart, kBoxStart}, {-kBoxStart, -kBoxStart, -kBoxStart}};
    for (u32 v = 0; v < pVertexBuffer->GetVertexCount(); ++v) {
        const Vector3 p = pVertexBuffer->GetPosition(v);
        box.min = {std::min(box.min.x, p.x), std::min(box.min.y, p.y), std::min(box.min.z, p.z)};
        box.max = {std::max(box.max.x, p.x), std::max(box.max.y, p.y), std::max(box.max.z, p.z)};
    }
    pVertexBuffer->Unlock();
    oBoundingBox = box;
    return true;
}

// The normal is not normalised again: its length is the sine of the angle at the second corner.
bool GFXMeshSubset::ComputeFlatNormals()
{
    if (iPrimitiveType != kPrimitiveTriangleList)
        return false;
    if (pVertexBuffer == nullptr || pVertexBuffer->GetVertexCount() == 0 ||
        !pVertexBuffer->HasAttribute(GFXVertexBuffer::kPosition) || !pVertexBuffer->HasAttribute(GFXVertexBuffer::kNormal))
        return true;
    Array<u32, MemoryCategory::Meshes> corners;
    if (!CollectCorners(corners) || !pVertexBuffer->Lock(GFXVertexBuffer::kLockReadWrite))
        return true;
    for (u32 t = 0; t + 3 <= corners.GetCount(); t += 3) {
        const u32 i0 = corners[t], i1 = corners[t + 1], i2 = corners[t + 2];
        const Vector3 n =
            FaceNormal(pVertexBuffer->GetPosition(i0), pVertexBuffer->GetPosition(i1), pVertexBuffer->GetPosition(i2));
        pVertexBuffer->SetNormal(i0, n);
        pVertexBuffer->SetNormal(i1, n);
        pVertexBuffer->SetNormal(i2, n);
    }
    pVertexBuffer->Unlock();
    return true;
}

// Every position gets the normalised sum of the unit normals of the triangles touching it: those
// of the corners within 0.0001 on each axis whose distances from the box's minimum are within
// 0.001 of its own, added in order of that distance. Corners at one exact position have one sum:
// it is made once for all of them. The corners matched are looked for in a grid of cells a little
// wider than the tolerance, the position's cell and the 26 around it: a window of distances
// alone held every corner of a mesh whose corners lie at one distance (a circle around the
// minimum), and made the call quadratic in them.
bool GFXMeshSubset::BuildSmoothNormals(Array<Vector3, MemoryCategory::Meshes>& normals, bool (*shouldStop)())
{
    normals.RemoveAll(false, true);
    if (iPrimitiveType != kPrimitiveTriangleList || pVertexBuffer == nullptr ||
        !pVertexBuffer->HasAttribute(GFXVertexBuffer::kNormal) || !pVertexBuffer->HasAttribute(GFXVertexBuffer::kPosition))
        return false;
    const u32 vertexCount = pVertexBuffer->GetVertexCount();
    if (vertexCount == 0)
        return true;
    Array<u32, MemoryCategory::Meshes> corners;
    if (!CollectCorners(corners))
        return false;
    const u32 cornerCount = corners.GetCount() / 3 * 3;
    ComputeBoundingBox();
    Array<Vector3, MemoryCategory::Meshes> positions, faceNormals;
    Array<f32, MemoryCategory::Meshes> keys;
    Array<CellEntry, MemoryCategory::Meshes> grid;
    Array<KeyedCorner, MemoryCategory::Meshes> found;
    Array<u32, MemoryCategory::Meshes> byPosition;
    if ((cornerCount != 0 && (!AddScratch(positions, cornerCount, true) ||
                              !AddScratch(faceNormals, cornerCount, true) ||
                              !AddScratch(keys, cornerCount, false) || !grid.Grow(cornerCount) ||
                              !AddScratch(byPosition, cornerCount, false))) ||
        !AddScratch(normals, vertexCount, true))
        return false;
    for (u32 t = 0; t < cornerCount; t += 3) {
        for (u32 k = 0; k < 3; ++k)
            positions[t + k] = pVertexBuffer->GetPosition(corners[t + k]);
        const Vector3 n = FaceNormal(positions[t], positions[t + 1], positions[t + 2]).GetNormalized();
        faceNormals[t] = faceNormals[t + 1] = faceNormals[t + 2] = n;
    }
    const auto finite = [&](u32 c) {
        return std::isfinite(positions[c].x) && std::isfinite(positions[c].y) && std::isfinite(positions[c].z);
    };
    // A corner whose position is not finite is within the tolerance of none, not even itself:
    // it stays out of the grid, and its sum is empty.
    for (u32 c = 0; c < cornerCount; ++c) {
        keys[c] = (positions[c] - oBoundingBox.min).GetLength();
        const Vector3& p = positions[c];
        if (finite(c))
            grid.Add({{CellOf(p.x, kSmoothCellsPerUnit), CellOf(p.y, kSmoothCellsPerUnit),
                       CellOf(p.z, kSmoothCellsPerUnit)},
                      c});
    }
    SortByCell(grid);
    // Corners in order of their positions, equal positions together. A coordinate that is not a
    // number orders with nothing: such a corner is a group of its own, ordered by its index.
    for (u32 c = 0; c < cornerCount; ++c)
        byPosition[c] = c;
    const auto ordered = [&](u32 c) {
        return !std::isnan(positions[c].x) && !std::isnan(positions[c].y) && !std::isnan(positions[c].z);
    };
    std::sort(byPosition.begin(), byPosition.end(), [&](u32 a, u32 b) {
        const bool fa = ordered(a), fb = ordered(b);
        if (fa != fb || !fa)
            return fa != fb ? fa : a < b;
        const Vector3& p = positions[a];
        const Vector3& q = positions[b];
        return p.x != q.x ? p.x < q.x : p.y != q.y ? p.y < q.y : p.z < q.z;
    });
    u64 visited = 0, nextLook = kRecordsPerLook;
    for (u32 g = 0; g < cornerCount;) {
        const u32 c = byPosition[g];
        u32 groupEnd = g + 1;
        while (groupEnd < cornerCount && ordered(c) && positions[byPosition[groupEnd]] == positions[c])
            ++groupEnd;
        const f32 key = keys[c];
        const Vector3 position = positions[c];
        found.RemoveAll(false, false);
        bool grown = true;
        if (finite(c)) {
            const i64 cell[3] = {CellOf(position.x, kSmoothCellsPerUnit), CellOf(position.y, kSmoothCellsPerUnit),
                                 CellOf(position.z, kSmoothCellsPerUnit)};
            for (i64 dx = -1; dx <= 1; ++dx)
                for (i64 dy = -1; dy <= 1; ++dy)
                    for (i64 dz = -1; dz <= 1; ++dz) {
                        const i64 around[3] = {cell[0] + dx, cell[1] + dy, cell[2] + dz};
                        VisitCell(grid, around, [&](const CellEntry& e) {
                            ++visited;
                            const f32 k = keys[e.index];
                            if (k >= key - 0.001f && k < key + 0.001f && std::fabs(k - key) <= 0.001f &&
                                Near(positions[e.index], position, 0.0001f))
                                grown = grown && found.Add({k, e.index}) != kInvalidIndex;
                        });
                    }
        }
        if (!grown)
            return false;
        SortByKey(found);
        Vector3 sum;
        for (const KeyedCorner& r : found)
            sum += faceNormals[r.corner];
        const Vector3 normal = sum.GetNormalized();
        for (; g < groupEnd; ++g)
            normals[corners[byPosition[g]]] = normal;
        if (visited >= nextLook) {
            nextLook = visited + kRecordsPerLook;
            if (shouldStop != nullptr && shouldStop())
                return false;
        }
    }
    return true;
}

bool GFXMeshSubset::ComputeSmoothNormals(bool (*shouldStop)())
{
    Array<Vector3, MemoryCategory::Meshes> normals;
    if (!BuildSmoothNormals(normals, shouldStop))
        return false;
    if (normals.IsEmpty() || !pVertexBuffer->Lock(GFXVertexBuffer::kLockWrite))
        return true;
    for (u32 v = 0; v < normals.GetCount(); ++v)
        pVertexBuffer->SetNormal(v, normals[v]);
    pVertexBuffer->Unlock();
    return true;
}

namespace {

constexpr f32 kSharedPositionTolerance = 0.00001f;
// Grid cells 2^-16 units wide, a little wider than the tolerance.
constexpr double kCellsPerUnit = 65536.0;
// Comparisons (and vertices written) between two looks at `shouldStop`.
constexpr u64 kComparisonsPerLook = 1u << 16;
// A vertex is compared with at most this many of the kinds of vertex around it, the first in
// vertex order. Only a crowd of different vertices heaped at one place has more.
constexpr u32 kMaxCandidatesPerVertex = 1024;
// Up to this many vertices around a cell, each of its vertices is compared with each of them.
// Past it, the vertices of one kind (equal position and normal bits) are met once: they match
// the same others, so they share one sum, and a heap of copies costs its size, not its size
// times the vertices around it.
constexpr u32 kMaxVerticesComparedOneByOne = 64;

// Vertices of equal position and normal bits, consecutive in the grid from `begin`.
struct VertexKind {
    u32 begin;
    u32 count;
};

} // namespace

// All sums use a copy of the normals, so the result does not depend on the vertex order. Each
// sum adds the matching normals in ascending vertex order, the same order for every vertex; the
// vertices compared with one vertex are those of its grid cell and the 26 around it. Around a
// crowd (more than kMaxVerticesComparedOneByOne) the sum runs over the kinds of vertex instead,
// in the order of their first vertex (at most kMaxCandidatesPerVertex of them), each kind adding
// all its normals; a vertex's own kind adds its other copies.
bool GFXMeshSubset::SmoothNormalsWithinAngle(f32 radians, bool (*shouldStop)())
{
    if (pVertexBuffer == nullptr || pVertexBuffer->GetVertexCount() == 0 || !(radians > 0.0f) ||
        !pVertexBuffer->HasAttribute(GFXVertexBuffer::kNormal) || !pVertexBuffer->HasAttribute(GFXVertexBuffer::kPosition))
        return true;
    const u32 count = pVertexBuffer->GetVertexCount();
    const f32 limit = std::cos(radians);
    // The angle test compares directions: flat normals are not unit vectors (their length is the
    // sine of the corner angle), and their plain dot product would pass nearly opposite normals.
    Array<Vector3, MemoryCategory::Meshes> original, directions, positions, kindSums;
    Array<CellEntry, MemoryCategory::Meshes> grid;
    Array<VertexKind, MemoryCategory::Meshes> kinds;
    Array<CellEntry, MemoryCategory::Meshes> kindCells;
    Array<u32, MemoryCategory::Meshes> candidates;
    if (!AddScratch(original, count, false) || !AddScratch(directions, count, false) ||
        !AddScratch(positions, count, false) || !grid.Grow(count) ||
        !pVertexBuffer->Lock(GFXVertexBuffer::kLockReadWrite))
        return true;
    for (u32 v = 0; v < count; ++v) {
        original[v] = pVertexBuffer->GetNormal(v);
        directions[v] = original[v].GetNormalized();
        positions[v] = pVertexBuffer->GetPosition(v);
        const Vector3& p = positions[v];
        // A coordinate that is not finite matches nothing: its normal keeps its own direction.
        if (std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z))
            grid.Add({{CellOf(p.x, kCellsPerUnit), CellOf(p.y, kCellsPerUnit), CellOf(p.z, kCellsPerUnit)}, v});
        else
            pVertexBuffer->SetNormal(v, directions[v]);
    }
    // By cell, then by vertex; a cell of more than one kind then by position and normal bits
    // (copies together), then by vertex. A heap of copies is one kind: seen so in one pass.
    SortByCell(grid);
    const auto bits = [&](u32 v, u32 (&out)[6]) {
        std::memcpy(out, &positions[v], 12);
        std::memcpy(out + 3, &original[v], 12);
    };
    const auto sameKind = [&](u32 a, u32 b) {
        u32 x[6], y[6];
        bits(a, x);
        bits(b, y);
        return std::equal(x, x + 6, y);
    };
    for (CellEntry* run = grid.begin(); run != grid.end();) {
        CellEntry* runEnd = run + 1;
        bool oneKind = true;
        for (; runEnd != grid.end() && SameCell(runEnd->cell, run->cell); ++runEnd)
            oneKind = oneKind && sameKind(runEnd->index, run->index);
        if (!oneKind)
            std::sort(run, runEnd, [&](const CellEntry& a, const CellEntry& b) {
                u32 x[6], y[6];
                bits(a.index, x);
                bits(b.index, y);
                return std::lexicographical_compare(x, x + 6, y, y + 6) || (std::equal(x, x + 6, y) && a.index < b.index);
            });
        run = runEnd;
    }
    // Each kind with its cell, and the sum of its normals in vertex order.
    for (u32 i = 0; i < grid.GetCount();) {
        u32 end = i + 1;
        while (end < grid.GetCount() && sameKind(grid[end].index, grid[i].index))
            ++end;
        Vector3 sum = original[grid[i].index];
        for (u32 m = i + 1; m < end; ++m)
            sum += original[grid[m].index];
        if (kinds.Add({i, end - i}) == kInvalidIndex || kindSums.Add(sum) == kInvalidIndex ||
            kindCells.Add({{grid[i].cell[0], grid[i].cell[1], grid[i].cell[2]}, kinds.GetCount() - 1}) ==
                kInvalidIndex) {
            pVertexBuffer->Unlock();
            return true;
        }
        i = end;
    }
    u64 comparisons = 0, nextLook = kComparisonsPerLook;
    const auto lookDue = [&](u64 work) {
        comparisons += work;
        if (comparisons < nextLook)
            return false;
        nextLook = comparisons + kComparisonsPerLook;
        return shouldStop != nullptr && shouldStop();
    };
    for (u32 run = 0; run < kinds.GetCount();) {
        u32 runEnd = run + 1;
        while (runEnd < kinds.GetCount() && SameCell(kindCells[runEnd].cell, kindCells[run].cell))
            ++runEnd;
        // The kinds of the 27 cells around, and how many vertices they hold.
        candidates.RemoveAll(false, false);
        u64 around = 0;
        bool grown = true;
        for (i64 dx = -1; dx <= 1; ++dx)
            for (i64 dy = -1; dy <= 1; ++dy)
                for (i64 dz = -1; dz <= 1; ++dz) {
                    const i64(&at)[3] = kindCells[run].cell;
                    const i64 cell[3] = {at[0] + dx, at[1] + dy, at[2] + dz};
                    VisitCell(kindCells, cell, [&](const CellEntry& e) {
                        around += kinds[e.index].count;
                        grown = grown && candidates.Add(e.index) != kInvalidIndex;
                    });
                }
        if (!grown) {
            pVertexBuffer->Unlock();
            return true;
        }
        if (around <= kMaxVerticesComparedOneByOne) {
            // Few vertices around: each compared with each, as vertices.
            const u32 kindCount = candidates.GetCount();
            for (u32 c = 0; c < kindCount; ++c)
                for (u32 m = 0; m < kinds[candidates[c]].count; ++m)
                    if (candidates.Add(grid[kinds[candidates[c]].begin + m].index) == kInvalidIndex) {
                        pVertexBuffer->Unlock();
                        return true;
                    }
            const u32 expanded = candidates.GetCount();
            std::sort(candidates.begin() + kindCount, candidates.end());
            for (u32 r = run; r < runEnd; ++r)
                for (u32 m = 0; m < kinds[r].count; ++m) {
                    const u32 j = grid[kinds[r].begin + m].index;
                    const Vector3 pj = positions[j];
                    Vector3 sum = original[j];
                    for (u32 i = kindCount; i < expanded; ++i) {
                        const u32 k = candidates[i];
                        if (k != j && Near(positions[k], pj, kSharedPositionTolerance) &&
                            directions[k].Dot(directions[j]) >= limit)
                            sum += original[k];
                    }
                    pVertexBuffer->SetNormal(j, sum.GetNormalized());
                    if (lookDue(around)) {
                        pVertexBuffer->Unlock();
                        return false;
                    }
                }
        } else {
            std::sort(candidates.begin(), candidates.end(), [&](u32 a, u32 b) {
                return grid[kinds[a].begin].index < grid[kinds[b].begin].index;
            });
            const u32 compared = std::min(candidates.GetCount(), kMaxCandidatesPerVertex);
            for (u32 r = run; r < runEnd; ++r) {
                const u32 j = grid[kinds[r].begin].index;
                const Vector3 pj = positions[j];
                Vector3 sum = original[j];
                for (u32 i = 0; i < compared; ++i) {
                    const u32 kind = candidates[i];
                    const u32 k = grid[kinds[kind].begin].index;
                    if (!Near(positions[k], pj, kSharedPositionTolerance) || directions[k].Dot(directions[j]) < limit)
                        continue;
                    if (kind != r)
                        sum += kindSums[kind];
                    else
                        for (u32 m = 1; m < kinds[r].count; ++m)
                            sum += original[j];
                }
                const Vector3 normal = sum.GetNormalized();
                for (u32 m = 0; m < kinds[r].count; ++m)
                    pVertexBuffer->SetNormal(grid[kinds[r].begin + m].index, normal);
                if (lookDue(compared + 2 * u64(kinds[r].count))) {
                    pVertexBuffer->Unlock();
                    return false;
                }
            }
        }
        run = runEnd;
    }
    pVertexBuffer->Unlock();
    return true;
}

bool GFXMeshSubset::ComputeVertexTangents()
{
    if (iPrimitiveType != kPrimitiveTriangleList || pVertexBuffer == nullptr)
        return false;
    const u32 count = pVertexBuffer->GetVertexCount();
    if (count == 0)
        return true;
    if (!pVertexBuffer->HasAttribute(GFXVertexBuffer::kPosition) || !pVertexBuffer->HasAttribute(GFXVertexBuffer::kNormal) ||
        !pVertexBuffer->HasAttribute(GFXVertexBuffer::kTexCoord0))
        return false;
    SetTangentBuffer(nullptr);
    GFXVertexBuffer* tangents = GFXVertexBuffer::Create(4, GFXVertexBuffer::kUsageStatic, 0, count);
    if (tangents == nullptr)
        return false;
    Array<u32, MemoryCategory::Meshes> corners;
    Array<Vector3, MemoryCategory::Meshes> t, b;
    if (!CollectCorners(corners) || !AddScratch(t, count, true) ||
        !AddScratch(b, count, true) || !tangents->Lock(GFXVertexBuffer::kLockWrite)) {
        tangents->Release();
        return false;
    }
    if (!pVertexBuffer->Lock(GFXVertexBuffer::kLockRead)) {
        tangents->Unlock();
        tangents->Release();
        return false;
    }
    for (u32 c = 0; c + 3 <= corners.GetCount(); c += 3) {
        const u32 i0 = corners[c], i1 = corners[c + 1], i2 = corners[c + 2];
        const Vector3 p0 = pVertexBuffer->GetPosition(i0);
        const Vector3 e1 = pVertexBuffer->GetPosition(i1) - p0, e2 = pVertexBuffer->GetPosition(i2) - p0;
        const Vector2 uv0 = pVertexBuffer->GetTexCoord(i0), uv1 = pVertexBuffer->GetTexCoord(i1),
                      uv2 = pVertexBuffer->GetTexCoord(i2);
        const f32 ds1 = uv1.x - uv0.x, dt1 = uv1.y - uv0.y, ds2 = uv2.x - uv0.x, dt2 = uv2.y - uv0.y;
        const f32 d = ds1 * dt2 - dt1 * ds2;
        const f32 r = std::fabs(d) >= 0.000001f ? 1.0f / d : 0.0f;
        const Vector3 tangent = (e1 * dt2 - e2 * dt1) * r, bitangent = (e2 * ds1 - e1 * ds2) * r;
        for (u32 i : {i0, i1, i2}) {
            t[i] += tangent;
            b[i] += bitangent;
        }
    }
    for (u32 v = 0; v < count; ++v) {
        const Vector3 n = pVertexBuffer->GetNormal(v);
        const Vector3 orthogonal = (t[v] - n * n.Dot(t[v])).GetNormalized();
        const f32 w = n.Cross(t[v]).Dot(b[v]) >= 0.0f ? 1.0f : -1.0f;
        const f32 values[4] = {orthogonal.x, orthogonal.y, orthogonal.z, w};
        WriteFloats(tangents->GetAttribute(v, GFXVertexBuffer::kTangent), values, 4);
    }
    pVertexBuffer->Unlock();
    tangents->Unlock();
    SetTangentBuffer(tangents);
    tangents->Release();
    if ((iFlags & kFlagHasExpandedBuffers) != 0)
        BuildExpandedBuffers();
    return true;
}

namespace {

// A subset may morph from itself, or between one source twice, and locks do not nest: each
// distinct buffer is locked once, the target for reading too when it is also a source.
bool LockForMorph(GFXVertexBuffer* target, GFXVertexBuffer* from, GFXVertexBuffer* to)
{
    const bool targetIsSource = from == target || to == target;
    if (!target->Lock(targetIsSource ? GFXVertexBuffer::kLockReadWrite : GFXVertexBuffer::kLockWrite))
        return false;
    if (from != target && !from->Lock(GFXVertexBuffer::kLockRead)) {
        target->Unlock();
        return false;
    }
    if (to != target && to != from && !to->Lock(GFXVertexBuffer::kLockRead)) {
        if (from != target)
            from->Unlock();
        target->Unlock();
        return false;
    }
    return true;
}

void UnlockAfterMorph(GFXVertexBuffer* target, GFXVertexBuffer* from, GFXVertexBuffer* to)
{
    if (to != target && to != from)
        to->Unlock();
    if (from != target)
        from->Unlock();
    target->Unlock();
}

} // namespace

// Each buffer is addressed with its own layout, so the three subsets may differ in format.
bool GFXMeshSubset::Morph(const GFXMeshSubset* a, const GFXMeshSubset* b, u32 positionMode, bool normals,
                          bool tangents, f32 factor, f32 maxDistance)
{
    if (a == nullptr || b == nullptr || pVertexBuffer == nullptr || a->pVertexBuffer == nullptr ||
        b->pVertexBuffer == nullptr)
        return false;
    GFXVertexBuffer* target = pVertexBuffer;
    GFXVertexBuffer* from = a->pVertexBuffer;
    GFXVertexBuffer* to = b->pVertexBuffer;
    const u32 n = std::min({target->GetVertexCount(), from->GetVertexCount(), to->GetVertexCount()});
    if (n == 0)
        return true;
    factor = factor < 0.0f ? 0.0f : (factor > 1.0f ? 1.0f : factor);
    bool verticesLocked = false, tangentsLocked = false;
    if (positionMode != 0 || normals)
        verticesLocked = LockForMorph(target, from, to);
    GFXVertexBuffer* tangentTarget = (iFlags & kFlagHasTangents) != 0 ? pTangentBuffer : nullptr;
    GFXVertexBuffer* tangentFrom = (a->iFlags & kFlagHasTangents) != 0 ? a->pTangentBuffer : nullptr;
    GFXVertexBuffer* tangentTo = (b->iFlags & kFlagHasTangents) != 0 ? b->pTangentBuffer : nullptr;
    if (tangents && tangentTarget != nullptr && tangentFrom != nullptr && tangentTo != nullptr)
        tangentsLocked = LockForMorph(tangentTarget, tangentFrom, tangentTo);
    const bool havePositions = target->HasAttribute(GFXVertexBuffer::kPosition) &&
                               from->HasAttribute(GFXVertexBuffer::kPosition) && to->HasAttribute(GFXVertexBuffer::kPosition);
    if (verticesLocked && positionMode == 1 && havePositions) {
        for (u32 v = 0; v < n; ++v) {
            const Vector3 pa = from->GetPosition(v), pb = to->GetPosition(v);
            Vector3 result;
            if (maxDistance > 0.0f) {
                Vector3 delta = pb - pa;
                const f32 length = delta.GetLength();
                delta = length >= 0.000001f ? delta * std::min(1.0f, maxDistance / length) : Vector3();
                result = pa + delta;
            } else {
                result = pa + (pb - pa) * factor;
            }
            target->SetPosition(v, result);
        }
    }
    if (verticesLocked && normals && target->HasAttribute(GFXVertexBuffer::kNormal) &&
        from->HasAttribute(GFXVertexBuffer::kNormal) && to->HasAttribute(GFXVertexBuffer::kNormal))
        for (u32 v = 0; v < n; ++v) {
            const Vector3 na = from->GetNormal(v), nb = to->GetNormal(v);
            target->SetNormal(v, na + (nb - na) * factor);
        }
    if (tangentsLocked) {
        const u32 m = std::min({n, tangentTarget->GetVertexCount(), tangentFrom->GetVertexCount(),
                                tangentTo->GetVertexCount()});
        if (tangentTarget->HasAttribute(GFXVertexBuffer::kTangent) && tangentFrom->HasAttribute(GFXVertexBuffer::kTangent) &&
            tangentTo->HasAttribute(GFXVertexBuffer::kTangent))
            for (u32 v = 0; v < m; ++v) {
                f32 ta[4], tb[4], result[4];
                ReadFloats(tangentFrom->GetAttribute(v, GFXVertexBuffer::kTangent), ta, 4);
                ReadFloats(tangentTo->GetAttribute(v, GFXVertexBuffer::kTangent), tb, 4);
                for (u32 c = 0; c < 4; ++c)
                    result[c] = ta[c] + (tb[c] - ta[c]) * factor;
                WriteFloats(tangentTarget->GetAttribute(v, GFXVertexBuffer::kTangent), result, 4);
            }
    }
    if (verticesLocked)
        UnlockAfterMorph(target, from, to);
    if (tangentsLocked)
        UnlockAfterMorph(tangentTarget, tangentFrom, tangentTo);
    return true;
}

} // namespace Corvane::EngineCore
