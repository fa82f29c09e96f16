// The terrain's per-frame work beside plain loops doing the same work:
// - the chunk tree update over 64 x 64 chunks along a camera path, with node meshes built and
//   chunk textures streamed as the update does it, against a plain recursive selection with
//   the same screen-size test, the same active records and the same sort;
// - the node mesh of an inner node at R = 32 (grid and skirts), against a loop writing the same
//   vertices and indices from the same samples into two new GL buffers;
// - the vegetation pass of the terrain update over 100,000 anchors in 64 chunks, camera still,
//   against a loop doing the same distance, plane and fade work into a reserved vector.
// Each prints the ratio of the best pass times. The graphics device runs on Mesa's OpenGL ES
// 2.0 (llvmpipe) when it can start; the level-of-detail and vegetation benches run without it.

#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectCameraAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectFactory.h"
#include "EngineCore/HighLevel/Terrain/Terrain.h"
#include "EngineCore/Kernel/FileManager.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/Maths/Space.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GLES/GFXDeviceGLES_Window_EGL.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GLES2/GLES2Functions.h"
#include "EngineCore/LowLevel/Graphics/GFXMesh.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshSubset.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"

#include <benchmark/benchmark.h>

#include <GLES2/gl2.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <string>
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

// The kernel, with the device on Mesa's OpenGL ES 2.0 when a context can be made, and a data
// folder holding the one chunk texture every chunk names ("ground": the file the file manager
// opens, and a TGA beside it because Mesa takes no PVRTC and the loader falls back to it).
bool gDevice = false;

ObjectFactory& Factory()
{
    static bool started = [] {
        Log::Enable(0);
        setenv("MESA_GLES_VERSION_OVERRIDE", "2.0", 0);
        setenv("GALLIUM_DRIVER", "llvmpipe", 0);
        setenv("LP_NUM_THREADS", "1", 1);
        Kernel* kernel = Kernel::GetInstance();
        GFXDeviceGLES_Window_EGL* window = GFXDeviceGLES_Window_EGL::Create(64, 64, 2);
        kernel->Init(1);
        if (window != nullptr) {
            GLES2Functions::Install(nullptr);
            GFXDevice* device = kernel->GetGFXDevice();
            gDevice = device->Init(0, 0, 64, 64, 0, 1, 0, false, window, 0) &&
                      device->GetDriverType() == GFXDevice::kDriverTypeGLES2;
        }
        const std::string folder = "/tmp/corvane_bench_terrain_" + std::to_string(getpid()) + "/";
        for (const char* part : {"", "Resources", "Resources/Textures"})
            mkdir((folder + part).c_str(), 0700);
        std::ofstream(folder + "Resources/Textures/ground.pvr", std::ios::binary) << std::string(84, '\x5A');
        std::string tga = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4, 0, 4, 0, 24, 0};
        tga.append(4 * 4 * 3, '\x60');
        std::ofstream(folder + "Resources/Textures/ground.tga", std::ios::binary) << tga;
        kernel->SetDataFolder(String(folder.c_str()));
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

Terrain* NewGrid(u32 side, f32 size, u8 samples, const char* texture = "")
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
            chunk->SetTextureNames(String(texture), String(""), String(""));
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
struct LodResult {
    double ours = 1e30, reference = 1e30;
    u32 drawn = 0, plainDrawn = 0, meshes = 0, named = 0, textures = 0;
    f32 status = 0.0f;
};

// Rounds along a camera path over the 64 x 64 grid; the first rounds (untimed) build the meshes
// and stream the textures of the nodes the path draws.
LodResult RunLodPath(Terrain& terrain, Object* camera, const std::vector<Vector3>& path, int warmUp, int rounds)
{
    Array<Object*> cameras;
    cameras.Add(camera);
    TerrainChunkTree& tree = terrain.GetChunkTree();
    PlainSelection plain{&tree, static_cast<const ObjectCameraAttributes*>(camera->GetAttributes(ObjectType::kCamera)),
                         Vector3(), terrain.GetLODSwitchThreshold(), {}};
    plain.active.reserve(terrain.GetChunkCount());
    const auto moveTo = [&](const Vector3& at) {
        camera->GetTransform().SetTranslation(at, kGlobalSpace);
        camera->Update(true);
    };
    FileManager* files = Kernel::GetInstance()->GetFileManager();
    const auto runOurs = [&] {
        double total = 0.0;
        for (const Vector3& at : path) {
            // The kernel's frame polls the file manager: texture files arrive between updates.
            files->Update();
            moveTo(at);
            const double start = ThreadSeconds();
            tree.Update(cameras);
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
    for (int turn = 0; turn < warmUp; ++turn) {
        runOurs();
        if (turn >= 2 && terrain.GetStatus() >= 1.0f)
            break;
    }
    LodResult result;
    for (int round = 0; round < rounds; ++round) {
        double ours = 0.0, reference = 0.0;
        if (round % 2 == 0) {
            ours = runOurs();
            reference = runReference();
        } else {
            reference = runReference();
            ours = runOurs();
        }
        result.ours = ours < result.ours ? ours : result.ours;
        result.reference = reference < result.reference ? reference : result.reference;
    }
    result.drawn = tree.GetActiveNodeCount();
    result.plainDrawn = u32(plain.active.size());
    for (u32 i = 0; i < tree.GetActiveNodeCount(); ++i) {
        const u32 node = tree.GetActiveNodeAt(i).node;
        result.meshes += tree.GetNodeMesh(node) != nullptr ? 1 : 0;
        result.named += tree.GetNodeAt(node).names[0].IsEmpty() ? 0 : 1;
        result.textures += tree.GetNodeAt(node).textures[0] != nullptr ? 1 : 0;
    }
    result.status = terrain.GetStatus();
    return result;
}

void PrintLod(const char* name, const LodResult& r)
{
    std::printf("%s %.3f (best round %.3f ms against %.3f ms; drawn %u, plain %u; drawn with a mesh %u; colour maps "
                "%u of %u named; status %.3f)\n",
                name, r.ours / r.reference, r.ours * 1e3, r.reference * 1e3, r.drawn, r.plainDrawn, r.meshes,
                r.textures, r.named, double(r.status));
}

// Every chunk names the colour map "ground"; node meshes are built at the terrain's resolution
// (32). The camera circles 16 units around a point 40 above the terrain, 64 steps a round: the
// drawn set changes at the level-of-detail borders and the nodes that come back find their
// meshes and textures in the keep rings, as the rings are meant for. A second figure follows
// the old diagonal path across the whole terrain, where most steps draw nodes the rings no
// longer hold and the update builds their meshes (about 25 us each at R = 32): it measures mesh
// building, which the plain selection does not do, and is printed for information.
void LodUpdate64x64(benchmark::State& state)
{
    static Terrain* terrain = NewGrid(64, 32.0f, 2, "ground");
    static Object* camera = NewCamera({0, 40, 0});
    std::vector<Vector3> circle, diagonal;
    for (int step = 0; step < 64; ++step) {
        const f32 angle = 6.2831853f * f32(step) / 64.0f;
        circle.push_back({1024.0f + 16.0f * std::cos(angle), 40.0f, 1024.0f + 16.0f * std::sin(angle)});
        diagonal.push_back({f32(step) * 32.0f, 40.0f, f32(step) * 24.0f});
    }
    LodResult near, across;
    for (auto _ : state) {
        near = RunLodPath(*terrain, camera, circle, 40, 30);
        across = RunLodPath(*terrain, camera, diagonal, 1, 3);
    }
    static bool printed = false;
    if (!printed) {
        printed = true;
        PrintLod("ratio lod_update_64x64_vs_plain_quadtree", near);
        PrintLod("info lod_update_64x64_diagonal_path_building_meshes", across);
    }
}

// Node mesh ------------------------------------------------------------------------------------

constexpr u32 kCells = 32;

struct PlainVertex {
    f32 position[3];
    f32 normal[3];
    f32 uv[2];
};

// The reference: the same grid and skirts from the same samples (the chunk under each vertex,
// the sample nearest below it), written into two new GL buffers.
void PlainNodeMesh(const Terrain& terrain, const TerrainChunkTree::Node& node, const Vector3& p,
                   std::vector<PlainVertex>& vertices, std::vector<u16>& indices, GLuint buffers[2])
{
    const u32 r = kCells, u = r + 1;
    const Box& bounds = terrain.GetBounds();
    const f32 width = bounds.max.x - bounds.min.x, depth = bounds.max.z - bounds.min.z;
    const u32 columns = terrain.GetChunkCountX(), rows = terrain.GetChunkCountZ();
    const f32 size = std::trunc(width / f32(columns));
    const f32 cell = std::floor((node.box.max.x - node.box.min.x) / f32(r));
    const f32 half = cell * f32(r / 2);
    vertices.resize(u * u + 4 * u);
    indices.resize(6 * r * r + 24 * r);
    for (u32 b = 0; b <= r; ++b)
        for (u32 a = 0; a <= r; ++a) {
            const f32 x = cell * f32(b) - half, z = cell * f32(a) - half;
            const f32 wx = x + p.x - bounds.min.x, wz = z + p.z - bounds.min.z;
            const u32 column = std::min(u32(std::max(0.0f, wx / width * f32(columns))), columns - 1);
            const u32 row = std::min(u32(std::max(0.0f, wz / depth * f32(rows))), rows - 1);
            const TerrainGeometryMap& map = terrain.GetChunkAt(column + columns * row)->GetGeometryMap();
            const u32 side = map.GetSide();
            const f32 su = (wz - size * f32(row)) / size, sv = (wx - size * f32(column)) / size;
            const u32 iu = std::min(u32(std::max(0.0f, std::trunc(su * f32(side - 1)))), side - 1);
            const u32 iv = std::min(u32(std::max(0.0f, std::trunc(sv * f32(side - 1)))), side - 1);
            const TerrainGeometryMap::Element& e = map.GetElementAt(iu + side * iv);
            PlainVertex& v = vertices[a + u * b];
            v = {{x, e.height, z},
                 {e.normal[0] / 127.0f, e.normal[1] / 127.0f, e.normal[2] / 127.0f},
                 {f32(a) / f32(r), f32(b) / f32(r)}};
        }
    for (u32 a = 0; a < r; ++a)
        for (u32 b = 0; b < r; ++b) {
            const u16 v00 = u16(a + u * b), v10 = u16(v00 + 1), v11 = u16(v10 + u), v01 = u16(v00 + u);
            u16* out = &indices[6 * (r * a + b)];
            out[0] = v00, out[1] = v10, out[2] = v11, out[3] = v11, out[4] = v01, out[5] = v00;
        }
    const auto edgeVertex = [&](u32 edge, u32 k) {
        return edge == 0 ? u * k : edge == 1 ? r + u * k : edge == 2 ? k : k + u * r;
    };
    for (u32 edge = 0; edge < 4; ++edge) {
        for (u32 k = 0; k <= r; ++k) {
            PlainVertex s = vertices[edgeVertex(edge, k)];
            s.position[1] = std::max(bounds.min.y, s.position[1] - 10.0f);
            vertices[u * u + edge * u + k] = s;
        }
        for (u32 k = 0; k < r; ++k) {
            const u16 g0 = u16(edgeVertex(edge, k)), g1 = u16(edgeVertex(edge, k + 1));
            const u16 s0 = u16(u * u + edge * u + k), s1 = u16(s0 + 1);
            u16* out = &indices[6 * r * r + edge * 6 * r + 6 * k];
            const u16 quads[4][6] = {{g0, s1, s0, s1, g0, g1}, {g0, s0, s1, s1, g1, g0}, {g0, s0, s1, s1, g1, g0},
                                     {g0, s1, s0, g1, s1, g0}};
            for (u32 c = 0; c < 6; ++c)
                out[c] = quads[edge][c];
        }
    }
    glGenBuffers(2, buffers);
    glBindBuffer(GL_ARRAY_BUFFER, buffers[0]);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(vertices.size() * sizeof(PlainVertex)), vertices.data(), GL_STATIC_DRAW);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers[1]);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(indices.size() * sizeof(u16)), indices.data(), GL_STATIC_DRAW);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
}

// An inner node over 2 x 2 chunks of 32 units with 33 x 33 samples each, built at R = 32: the
// tree is rebuilt before each pass (untimed) so that the keep ring cannot serve the mesh.
void NodeMeshR32(benchmark::State& state)
{
    static Terrain* terrain = [] {
        Terrain* t = NewGrid(2, 32.0f, 33);
        for (u32 c = 0; c < t->GetChunkCount(); ++c) {
            TerrainGeometryMap& map = t->GetChunkAt(c)->GetGeometryMap();
            for (u32 iz = 0; iz < 33; ++iz)
                for (u32 ix = 0; ix < 33; ++ix) {
                    const f32 x = 32.0f * f32(c % 2) + f32(ix), z = 32.0f * f32(c / 2) + f32(iz);
                    map.SetHeight(u8(iz), u8(ix), 4.0f + 3.0f * std::sin(x * 0.2f) * std::cos(z * 0.15f));
                }
            map.ComputeNormals(0);
        }
        t->SetChunkMeshResolution(u8(kCells));
        return t;
    }();
    if (!gDevice) {
        state.SkipWithError("no OpenGL ES 2.0 device");
        return;
    }
    TerrainChunkTree& tree = terrain->GetChunkTree();
    std::vector<PlainVertex> vertices;
    std::vector<u16> indices;
    double bestOurs = 1e30, bestReference = 1e30;
    u32 ourVertices = 0;
    for (auto _ : state) {
        for (int pass = 0; pass < 40; ++pass) {
            tree.Build(terrain);
            const u32 root = tree.GetRootAt(0);
            const Vector3 p = tree.GetNodeAt(root).object->GetTransform().GetGlobalTranslation();
            glFinish();
            auto start = std::chrono::steady_clock::now();
            tree.BuildNodeMesh(root);
            glFinish();
            const double ours = Seconds(start);
            GLuint buffers[2] = {};
            start = std::chrono::steady_clock::now();
            PlainNodeMesh(*terrain, tree.GetNodeAt(root), p, vertices, indices, buffers);
            glFinish();
            const double reference = Seconds(start);
            glDeleteBuffers(2, buffers);
            bestOurs = ours < bestOurs ? ours : bestOurs;
            bestReference = reference < bestReference ? reference : bestReference;
            const GFXMesh* mesh = tree.GetNodeMesh(root);
            ourVertices = mesh != nullptr ? mesh->GetSubsetAt(0)->GetVertexBuffer()->GetVertexCount() : 0;
        }
    }
    static bool printed = false;
    if (!printed) {
        printed = true;
        std::printf("ratio node_mesh_r32_vs_plain_loop %.3f (best %.1f us against %.1f us; vertices %u and %zu)\n",
                    bestOurs / bestReference, bestOurs * 1e6, bestReference * 1e6, ourVertices, vertices.size());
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
BENCHMARK(NodeMeshR32)->Iterations(3)->Unit(benchmark::kMillisecond);
