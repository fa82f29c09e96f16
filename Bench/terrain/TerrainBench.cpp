// The terrain's per-frame work beside plain loops doing the same work:
// - the chunk tree update over 64 x 64 chunks along a camera path, against a plain recursive
//   selection with the same screen-size test, the same active records and the same sort (node
//   meshes are not built yet and the chunks have no textures, so neither is present);
// - the vegetation pass of the terrain update over 100,000 anchors in 64 chunks, camera still,
//   against a loop doing the same distance, plane and fade work into a reserved vector.
// Each prints the ratio of the best pass times.

#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectCameraAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectFactory.h"
#include "EngineCore/HighLevel/Terrain/Terrain.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/Maths/Space.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>

namespace {

using namespace Corvane::EngineCore;

double Seconds(std::chrono::steady_clock::time_point from)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
}

double ThreadSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

ObjectFactory& Factory()
{
    static bool started = [] {
        Log::Enable(0);
        Kernel::GetInstance()->Init(1);
        return true;
    }();
    (void)started;
    return *Kernel::GetInstance()->GetObjectFactory();
}

Object* NewCamera(const Vector3& at)
{
    Object* camera = Factory().CreateObject(ObjectType::kCamera, 0);
    camera->GetTransform().SetTranslation(at, kGlobalSpace);
    camera->Update(true);
    static_cast<ObjectCameraAttributes*>(camera->GetAttributes(ObjectType::kCamera))->UpdateProjection(0, 1.0f);
    camera->Update(true);
    return camera;
}

Terrain* NewGrid(u32 side, f32 size, u8 samples)
{
    Factory();
    Terrain* terrain = new Terrain();
    for (u32 r = 0; r < side; ++r)
        for (u32 c = 0; c < side; ++c) {
            u32 index = 0;
            terrain->AddChunk(index);
            TerrainChunk* chunk = terrain->GetChunkAt(index);
            const f32 x0 = size * f32(c), z0 = size * f32(r);
            chunk->SetBox(Box{{x0, 0.0f, z0}, {x0 + size, 10.0f, z0 + size}});
            chunk->GetObject()->GetTransform().SetTranslation({x0 + size / 2, 0.0f, z0 + size / 2}, kGlobalSpace);
            chunk->GetObject()->Update(true);
            chunk->GetGeometryMap().SetSize(samples);
        }
    terrain->ComputeBounds();
    terrain->GetChunkTree().Build(terrain);
    return terrain;
}

// Level of detail ------------------------------------------------------------------------------

using PlainActive = TerrainChunkTree::ActiveNode;

struct PlainSelection {
    const TerrainChunkTree* tree;
    const ObjectCameraAttributes* camera;
    Vector3 eye;
    f32 threshold;
    std::vector<PlainActive> active;

    void Add(u32 index)
    {
        const TerrainChunkTree::Node& node = tree->GetNodeAt(index);
        const Vector3 p = node.object->GetTransform().GetGlobalTranslation();
        PlainActive record;
        record.node = index;
        record.distance = (eye - p).GetSquaredLength();
        record.visible = u8(camera->GetFrustum().IntersectsBox(node.box) ? 1 : 0);
        for (u32 slot = 0; slot < 3; ++slot)
            record.textures[slot] = node.textures[slot];
        active.push_back(record);
    }
    bool Select(u32 index)
    {
        const TerrainChunkTree::Node& node = tree->GetNodeAt(index);
        if (camera->ComputeScreenSize(node.box) < threshold)
            return false;
        bool refined[4] = {};
        bool any = false;
        for (u32 k = 0; k < 4; ++k) {
            refined[k] = node.children[k] != TerrainChunkTree::kNone && Select(node.children[k]);
            any = any || refined[k];
        }
        if (any) {
            for (u32 k = 0; k < 4; ++k)
                if (!refined[k] && node.children[k] != TerrainChunkTree::kNone)
                    Add(node.children[k]);
            return true;
        }
        Add(index);
        return true;
    }
    void Run()
    {
        active.clear();
        for (u32 r = 0; r < tree->GetRootCount(); ++r)
            if (!Select(tree->GetRootAt(r)))
                Add(tree->GetRootAt(r));
        std::qsort(active.data(), active.size(), sizeof(PlainActive), [](const void* a, const void* b) {
            const auto& x = *static_cast<const PlainActive*>(a);
            const auto& y = *static_cast<const PlainActive*>(b);
            if (x.visible != y.visible)
                return x.visible != 0 ? -1 : 1;
            return x.distance < y.distance ? -1 : (x.distance > y.distance ? 1 : 0);
        });
        benchmark::DoNotOptimize(active.data());
    }
};

// One round walks the camera along the whole path; each side is timed over the round in thread
// CPU time (other processes on the machine do not count), the two sides alternate which goes
// first, and the best round of each is compared.
void LodUpdate64x64(benchmark::State& state)
{
    static Terrain* terrain = NewGrid(64, 32.0f, 2);
    static Object* camera = NewCamera({0, 40, 0});
    Array<Object*> cameras;
    cameras.Add(camera);
    PlainSelection plain{&terrain->GetChunkTree(),
                         static_cast<const ObjectCameraAttributes*>(camera->GetAttributes(ObjectType::kCamera)),
                         Vector3(), terrain->GetLODSwitchThreshold(), {}};
    plain.active.reserve(terrain->GetChunkCount());
    constexpr int kSteps = 64;
    std::vector<Vector3> path;
    for (int step = 0; step < kSteps; ++step)
        path.push_back({f32(step) * 32.0f, 40.0f, f32(step) * 24.0f});
    const auto moveTo = [&](const Vector3& at) {
        camera->GetTransform().SetTranslation(at, kGlobalSpace);
        camera->Update(true);
    };
    const auto runOurs = [&] {
        double total = 0.0;
        for (const Vector3& at : path) {
            moveTo(at);
            const double start = ThreadSeconds();
            terrain->GetChunkTree().Update(cameras);
            total += ThreadSeconds() - start;
        }
        return total;
    };
    const auto runReference = [&] {
        double total = 0.0;
        for (const Vector3& at : path) {
            moveTo(at);
            plain.eye = camera->GetTransform().GetGlobalTranslation();
            const double start = ThreadSeconds();
            plain.Run();
            total += ThreadSeconds() - start;
        }
        return total;
    };
    double bestOurs = 1e30, bestReference = 1e30;
    u32 ourCount = 0;
    int round = 0;
    for (auto _ : state) {
        for (int pass = 0; pass < 30; ++pass, ++round) {
            double ours = 0.0, reference = 0.0;
            if (round % 2 == 0) {
                ours = runOurs();
                reference = runReference();
            } else {
                reference = runReference();
                ours = runOurs();
            }
            bestOurs = ours < bestOurs ? ours : bestOurs;
            bestReference = reference < bestReference ? reference : bestReference;
        }
        ourCount = terrain->GetChunkTree().GetActiveNodeCount();
    }
    static bool printed = false;
    if (!printed) {
        printed = true;
        std::printf("ratio lod_update_64x64_vs_plain_quadtree %.3f (best round %.3f ms against %.3f ms; drawn %u, plain %zu)\n",
                    bestOurs / bestReference, bestOurs * 1e3, bestReference * 1e3, ourCount, plain.active.size());
    }
}

// Vegetation -----------------------------------------------------------------------------------

constexpr u32 kAnchors = 100000;

void Vegetation100k(benchmark::State& state)
{
    static Terrain* terrain = [] {
        Terrain* t = NewGrid(8, 32.0f, 2);
        u32 layer = 0;
        t->AddVegetationLayer(layer);
        t->GetVegetationLayerAt(layer)->viewDistance = 150.0f;
        for (u32 i = 0; i < kAnchors; ++i) {
            TerrainChunk& chunk = *t->GetChunkAt(i % 64);
            if (chunk.GetVegetationInfos().GetCount() == 0)
                chunk.GetVegetationInfos().AddEmpty(layer);
            TerrainChunk::EntityAnchor anchor;
            const u32 h = i * 2654435761u;
            anchor.position = Vector3(f32(h % 320) / 10.0f - 16.0f, 0.0f, f32((h >> 10) % 320) / 10.0f - 16.0f);
            anchor.orientation[0] = anchor.orientation[4] = anchor.orientation[8] = 127;
            anchor.color = 0x808080C0;
            chunk.GetVegetationInfos().GetValueAt(0).anchors.Add(anchor);
        }
        return t;
    }();
    static Object* camera = NewCamera({128, 30, 300});
    Array<Object*> cameras;
    cameras.Add(camera);
    const auto* attributes = static_cast<const ObjectCameraAttributes*>(camera->GetAttributes(ObjectType::kCamera));
    const TerrainVegetationLayer& layer = *terrain->GetVegetationLayerAt(0);
    std::vector<GFXEntityAnchor> plain;
    plain.reserve(kAnchors);
    double bestOurs = 1e30, bestReference = 1e30;
    for (auto _ : state) {
        for (int pass = 0; pass < 20; ++pass) {
            auto start = std::chrono::steady_clock::now();
            terrain->Update(cameras);
            const double ours = Seconds(start);

            start = std::chrono::steady_clock::now();
            plain.clear();
            const Vector3 eye = camera->GetTransform().GetGlobalTranslation();
            const Frustum& frustum = attributes->GetFrustum();
            const f32 reach = layer.viewDistance, reach2 = reach * reach, half = reach2 * 0.5f, slope = 2.0f / reach2;
            const f32 radius = std::sqrt(layer.size.x * layer.size.x + layer.size.y * layer.size.y);
            for (u32 c = 0; c < terrain->GetChunkCount(); ++c) {
                const TerrainChunk& chunk = *terrain->GetChunkAt(c);
                const u32 inside = frustum.ClassifyBox(chunk.GetBox());
                if (inside == 0)
                    continue;
                const Vector3 q = chunk.GetPosition();
                for (const TerrainChunk::EntityAnchor& a : chunk.GetVegetationInfos().GetValueAt(0).anchors) {
                    const Vector3 w = q + a.position;
                    const f32 d2 = (eye - w).GetSquaredLength();
                    if (d2 > reach2)
                        continue;
                    bool outside = false;
                    if (inside != 2)
                        for (const Plane& p : frustum.planes)
                            outside = outside || p.a * w.x + p.b * w.y + p.c * w.z + p.d < -2.0f * radius;
                    if (outside)
                        continue;
                    GFXEntityAnchor r;
                    const f32 s = f32(a.color & 0xFF) / (127.0f * 255.0f);
                    for (u32 row = 0; row < 3; ++row)
                        for (u32 col = 0; col < 3; ++col)
                            r.rows[row][col] = (row == 1 ? layer.size.y : layer.size.x) * s * f32(a.orientation[3 * row + col]);
                    r.rows[3][0] = w.x;
                    r.rows[3][1] = w.y;
                    r.rows[3][2] = w.z;
                    r.rows[3][3] = 1.0f;
                    const f32 alpha = d2 <= half ? 255.0f : std::trunc((1.0f + slope * (half - d2)) * 255.0f);
                    r.color = (a.color & 0xFFFFFF00u) | u32(alpha < 0 ? 0 : (alpha > 255 ? 255 : alpha));
                    plain.push_back(r);
                }
            }
            benchmark::DoNotOptimize(plain.data());
            const double reference = Seconds(start);
            bestOurs = ours < bestOurs ? ours : bestOurs;
            bestReference = reference < bestReference ? reference : bestReference;
        }
    }
    static bool printed = false;
    if (!printed) {
        printed = true;
        std::printf("ratio vegetation_100k_vs_plain_loop %.3f (instances %u, plain %zu)\n", bestOurs / bestReference,
                    layer.GetInstances().GetCount(), plain.size());
    }
}

} // namespace

BENCHMARK(LodUpdate64x64)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(Vegetation100k)->Iterations(3)->Unit(benchmark::kMillisecond);
