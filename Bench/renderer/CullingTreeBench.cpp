// The triangle culling tree of a 60,000-triangle subset with a quarter of it in view, against a
// loop that tests every triangle's box against the same frustum and writes the same 16-bit
// indices. Prints the ratio of the best pass times.

#include "../Support/BenchClock.h"
#include "EngineCore/LowLevel/Core/Maths/Frustum.h"
#include "EngineCore/LowLevel/Core/Maths/Matrix44.h"
#include "EngineCore/LowLevel/Graphics/GFXCullingTree.h"
#include "EngineCore/LowLevel/Graphics/GFXIndexBuffer.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

namespace {

using namespace Corvane::EngineCore;

using BenchClock::ThreadSeconds;

// A grid of 200 x 150 quads (60,000 triangles, 30,351 vertices) in the x-z plane, one unit a
// quad, with a gentle height so the boxes are not flat.
constexpr u32 kColumns = 200;
// The grid's 201 x 151 = 30,351 vertices must stay within 65,536 if these sizes change, because
// the corners are stored as 16-bit indices.
constexpr u32 kRows = 150;
constexpr u32 kTriangles = kColumns * kRows * 2;

// Holds the same geometry twice: engine buffers for building the tree, and plain vectors for the
// brute-force loop, so that loop pays nothing for buffer access.
struct Grid {
    GFXVertexBuffer* vertices = nullptr;
    GFXIndexBuffer* indices = nullptr;
    std::vector<Vector3> positions;
    std::vector<u16> corners;

    Grid()
    {
        const u32 vertexCount = (kColumns + 1) * (kRows + 1);
        vertices = GFXVertexBuffer::Create(1, GFXVertexBuffer::kUsageCPUOnly, 0, vertexCount);
        indices = GFXIndexBuffer::Create(2, GFXIndexBuffer::kUsageCPUOnly, 0, kTriangles * 3);
        for (u32 r = 0; r <= kRows; ++r)
            for (u32 c = 0; c <= kColumns; ++c) {
                // The height steps through 0 to 0.4 in a repeating pattern: column 1 of row 0
                // gives 7 % 5 = 2, so 0.2.
                const Vector3 p{f32(c), f32((c * 7 + r * 3) % 5) * 0.1f, f32(r)};
                vertices->SetPosition(r * (kColumns + 1) + c, p);
                positions.push_back(p);
            }
        for (u32 r = 0; r < kRows; ++r)
            for (u32 c = 0; c < kColumns; ++c) {
                // The corners of one quad: a and b on this row, d and e on the next. For r = 1, c
                // = 0 they are 201, 202, 402 and 403, and the two triangles share the edge from b
                // to d.
                const u16 a = u16(r * (kColumns + 1) + c), b = u16(a + 1), d = u16(a + kColumns + 1), e = u16(d + 1);
                for (u16 index : {a, d, b, b, d, e})
                    corners.push_back(index);
            }
        for (u32 i = 0; i < corners.size(); ++i)
            indices->SetIndex(i, corners[i]);
    }
};

// Builds a box-shaped frustum from six planes whose normals point inwards, so a point inside has a
// distance of zero or more to each. With max.x = 99.5, x = 90 lies 9.5 inside the second plane.
Frustum Region(const Vector3& min, const Vector3& max)
{
    Frustum f;
    f.planes[0] = Plane(1, 0, 0, -min.x);
    f.planes[1] = Plane(-1, 0, 0, max.x);
    f.planes[2] = Plane(0, 1, 0, -min.y);
    f.planes[3] = Plane(0, -1, 0, max.y);
    f.planes[4] = Plane(0, 0, 1, -min.z);
    f.planes[5] = Plane(0, 0, -1, max.z);
    return f;
}

// Every triangle: its box against the frustum, the visible ones' indices appended.
u32 BruteForce(const Grid& grid, const Frustum& frustum, u16* out)
{
    // Counts indices, not triangles, so it is also the next write position. The output needs room
    // for kTriangles * 3 entries, the case where everything is visible.
    u32 count = 0;
    const Vector3* p = grid.positions.data();
    const u16* corner = grid.corners.data();
    for (u32 t = 0; t < kTriangles; ++t, corner += 3) {
        const Vector3& a = p[corner[0]];
        const Vector3& b = p[corner[1]];
        const Vector3& c = p[corner[2]];
        const Box box{{std::min({a.x, b.x, c.x}), std::min({a.y, b.y, c.y}), std::min({a.z, b.z, c.z})},
                      {std::max({a.x, b.x, c.x}), std::max({a.y, b.y, c.y}), std::max({a.z, b.z, c.z})}};
        // The test is on the box, so a triangle can be kept although only its box reaches the
        // frustum. In the benchmark's region, column 99 starts at 99 and is kept, and column 100
        // starts beyond 99.5 and is dropped. That leaves 100 x 75 quads, or 15,000 triangles.
        if (!frustum.IntersectsBox(box))
            continue;
        out[count] = corner[0];
        out[count + 1] = corner[1];
        out[count + 2] = corner[2];
        count += 3;
    }
    return count;
}

void CullingTree60k(benchmark::State& state)
{
    static Grid grid;
    static GFXCullingTree tree;
    // Built once per process and before any clock is read, so the figures cover culling alone. A
    // failed build is remembered too, and later calls also end in the error.
    static bool built = tree.Build(grid.vertices, grid.indices, 16);
    if (!built) {
        state.SkipWithError("the tree did not build");
        return;
    }
    // Sized for every triangle, like the plain vector, so the output has room whatever the frustum
    // lets through.
    GFXIndexBuffer* out = GFXIndexBuffer::Create(2, GFXIndexBuffer::kUsageCPUOnly, 0, kTriangles * 3);
    std::vector<u16> plain(kTriangles * 3);
    // A quarter of the grid: half its width and half its depth.
    const Frustum frustum = Region({-0.5f, -1.0f, -0.5f}, {f32(kColumns) / 2.0f - 0.5f, 2.0f, f32(kRows) / 2.0f - 0.5f});
    const Matrix44 identity;
    double bestOurs = 1e30, bestReference = 1e30;
    u32 ourCount = 0, plainCount = 0;
    int round = 0;
    for (auto _ : state) {
        for (int pass = 0; pass < 50; ++pass, ++round) {
            double ours = 0.0, reference = 0.0;
            for (int side = 0; side < 2; ++side) {
                // Even rounds time the tree first and odd rounds the loop first, so neither side
                // always finds the caches as the other left them. The round number runs on across
                // iterations.
                if ((side == 0) == (round % 2 == 0)) {
                    const double start = ThreadSeconds();
                    tree.Cull(out, frustum, nullptr, identity);
                    ours = ThreadSeconds() - start;
                } else {
                    const double start = ThreadSeconds();
                    plainCount = BruteForce(grid, frustum, plain.data());
                    // Makes the compiler treat the written indices as used, so it cannot drop the
                    // loop's stores.
                    benchmark::DoNotOptimize(plain.data());
                    reference = ThreadSeconds() - start;
                }
            }
            bestOurs = std::min(bestOurs, ours);
            bestReference = std::min(bestReference, reference);
        }
        // The frustum is the same in every pass, so the last pass's count stands for them all.
        ourCount = out->GetDrawIndexCount();
    }
    out->Release();
    static bool printed = false;
    if (!printed) {
        printed = true;
        // Both counts are divided by three to show triangles, which lets a reader see whether the
        // two sides kept the same amount.
        std::printf("ratio culling_tree_60k_vs_brute_force %.3f (best pass %.3f ms against %.3f ms; "
                    "triangles written %u, brute force %u, of %u)\n",
                    bestOurs / bestReference, bestOurs * 1e3, bestReference * 1e3, ourCount / 3, plainCount / 3,
                    kTriangles);
    }
}

BENCHMARK(CullingTree60k)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
