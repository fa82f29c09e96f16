// The visibility gathering of one view over 10,000 shape objects (two subsets each, eight
// materials, about half of them in view) against a plain loop doing the same tests per object
// and subset into a reserved vector, sorted with std::sort on the same keys. Prints the ratio of
// the best pass times.

#include "../Support/BenchClock.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectCameraAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectShapeAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectFactory.h"
#include "EngineCore/HighLevel/Rendering/Renderer.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/Kernel/ResourceType.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/Maths/Space.h"
#include "EngineCore/LowLevel/Graphics/GFXMaterial.h"
#include "EngineCore/LowLevel/Graphics/GFXMesh.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshInstance.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshSubset.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <vector>

namespace {

using namespace Corvane::EngineCore;

using BenchClock::ThreadSeconds;

constexpr u32 kObjects = 10000;
// Also the number of meshes, since both arrays below are sized with it.
constexpr u32 kMaterials = 8;
constexpr u32 kShapeList = 4;

// The scene both sides gather from. It is filled once and then left unchanged, so every pass does
// the same work.
struct World {
    Renderer* renderer = nullptr;
    Scene* scene = nullptr;
    Object* camera = nullptr;
    ObjectCameraAttributes* cameraAttributes = nullptr;
    GFXMaterial* materials[kMaterials] = {};

    World()
    {
        Log::Enable(0);
        Kernel* kernel = Kernel::GetInstance();
        kernel->Init(1);
        ResourceFactory* factory = kernel->GetResourceFactory();
        scene = CORVANE_NEW(Scene, MemoryCategory::None);
        renderer = new Renderer(kernel->GetGFXDevice());
        renderer->SetScene(scene);
        for (u32 m = 0; m < kMaterials; ++m) {
            materials[m] = static_cast<GFXMaterial*>(factory->CreateTemporaryResource(ResourceType::Material));
            // Keys run from 100 to 102, so several materials share a group (0, 3 and 6 all get
            // 100) and the sorts have to fall back on their later keys.
            materials[m]->iSortKey = u8(100 + m % 3);
            // Only the last material is translucent, which sends roughly an eighth of the subsets
            // to the blended list.
            if (m == kMaterials - 1)
                materials[m]->iOpacity = 128;
        }
        // Eight meshes of two 24-vertex subsets (a small box each), shared by the objects.
        GFXMesh* meshes[kMaterials];
        for (u32 k = 0; k < kMaterials; ++k) {
            meshes[k] = static_cast<GFXMesh*>(factory->CreateTemporaryResource(ResourceType::Mesh));
            // The low three bits of i choose the corner, so 24 vertices go round the eight corners
            // three times. The second subset sits one unit along x: the first spans -0.5 to 0.5,
            // the second 0.5 to 1.5.
            for (u32 s = 0; s < 2; ++s) {
                GFXMeshSubset* subset = meshes[k]->AddSubset();
                GFXVertexBuffer* vertices = GFXVertexBuffer::Create(1, GFXVertexBuffer::kUsageCPUOnly, 0, 24);
                for (u32 i = 0; i < 24; ++i)
                    vertices->SetPosition(i, {f32(i & 1) - 0.5f + f32(s), f32((i >> 1) & 1) - 0.5f, f32((i >> 2) & 1) - 0.5f});
                subset->SetVertexBuffer(vertices);
                // Gives up the reference from Create once the subset has the buffer.
                vertices->Release();
                // Each subset needs its own box before the mesh's box is put together from them
                // after this loop.
                subset->ComputeBoundingBox();
            }
            meshes[k]->UpdateBoundingBoxFromSubsets(false);
        }
        // Objects run from (-200, -200) for i = 0 to (196, 196) for i = 9999 in x and z.
        for (u32 i = 0; i < kObjects; ++i) {
            Object* object = ObjectFactory::GetInstance()->CreateObject(ObjectType::kShape, 0);
            object->SetFlags(Object::kFlagVisible, true);
            // A 100 x 100 grid, 4 units apart, in front of and behind the camera.
            object->GetTransform().SetTranslation({f32(i % 100) * 4.0f - 200.0f, 0.0f, f32(i / 100) * 4.0f - 200.0f},
                                                   kGlobalSpace);
            auto* shape = static_cast<ObjectShapeAttributes*>(object->GetAttributes(ObjectType::kShape));
            // Multiplying with 32-bit wrap-around scatters meshes and materials among neighbours,
            // yet gives the same scene in every run. For i = 1, h is 0x9E3779B1: mesh 1, then
            // materials 1 and 7, so that object has one opaque and one blended subset.
            const u32 h = i * 2654435761u;
            shape->CreateMeshInstance(meshes[h % kMaterials]);
            shape->GetMeshInstance()->SetSubsetMaterial(0, materials[(h >> 8) % kMaterials]);
            shape->GetMeshInstance()->SetSubsetMaterial(1, materials[(h >> 16) % kMaterials]);
            scene->AddObject(object);
            // The volumes are invalidated after the object has its mesh and position, then
            // computed after the update, so the boxes and spheres tested later match where the
            // object stands.
            object->InvalidateBoundingVolumesInternal(true, false);
            object->Update(true);
            object->ComputeBoundingVolumes();
        }
        camera = ObjectFactory::GetInstance()->CreateObject(ObjectType::kCamera, 0);
        camera->GetTransform().SetTranslation({0.0f, 10.0f, 0.0f}, kGlobalSpace);
        scene->AddObject(camera);
        camera->Update(true);
        cameraAttributes = static_cast<ObjectCameraAttributes*>(camera->GetAttributes(ObjectType::kCamera));
        cameraAttributes->SetFieldOfView(1.4f);
        cameraAttributes->SetFarDistance(400.0f);
        cameraAttributes->UpdateProjection(0, 1.0f);
        // A second update after the projection has changed and before the frustum is read below.
        camera->Update(true);
        // Copied once, as the camera does not move again. The plain loop reads its planes from the
        // renderer as well.
        for (u32 p = 0; p < 6; ++p)
            renderer->GetCullingPlanes()[p] = cameraAttributes->GetFrustum().planes[p];
    }
};

// The plain loop: the same per-object and per-subset tests, written out once, into a reserved
// std::vector, then std::sort on the same keys.
struct PlainGather {
    const World& world;
    std::vector<RenderInfo> opaque;
    std::vector<RenderInfo> blended;

    // For each plane, takes the box corner lying farthest along the normal; if even that is not in
    // front, the whole box is outside. With the plane x >= 10, a box from 4 to 12 gives 2 and
    // passes, and one from 4 to 9 gives -1 and fails. A box that only touches a plane fails too.
    bool BoxInside(const Box& box) const
    {
        const Plane* planes = world.renderer->GetCullingPlanes();
        for (u32 i = 0; i < 6; ++i) {
            const Plane& p = planes[i];
            const Vector3 c{p.a >= 0 ? box.max.x : box.min.x, p.b >= 0 ? box.max.y : box.min.y,
                            p.c >= 0 ? box.max.z : box.min.z};
            if (!(p.GetDistance(c) > 0.0f))
                return false;
        }
        return true;
    }

    void Run()
    {
        // Clearing keeps the capacity, so the space reserved before the timing is used again in
        // every pass.
        opaque.clear();
        blended.clear();
        const Plane* planes = world.renderer->GetCullingPlanes();
        const Vector3 eye = world.camera->GetTransform().GetGlobalTranslation();
        const u32 count = world.scene->GetFastAccessCount(kShapeList);
        for (u32 o = 0; o < count; ++o) {
            Object* object = world.scene->GetFastAccessObjectAt(kShapeList, o);
            if (!object->IsVisible())
                continue;
            const Vector3& centre = object->GetBoundingSphereCenter();
            const f32 radius = object->GetBoundingSphereRadius();
            bool inside = true;
            // The sphere test is the cheap one and goes first, stopping at the first plane that
            // has the whole sphere behind it. The box test then runs only for what is left.
            for (u32 i = 0; i < 6 && inside; ++i)
                inside = planes[i].GetDistance(centre) > -radius;
            if (!inside || !BoxInside(object->GetBoundingBox()))
                continue;
            auto* shape = static_cast<ObjectShapeAttributes*>(object->GetAttributes(ObjectType::kShape));
            GFXMeshInstance* instance = shape->GetMeshInstance();
            GFXMesh* mesh = instance->GetMesh();
            const f32 screenSize = world.cameraAttributes->ComputeScreenSize(object->GetBoundingBox());
            // The squared length sorts in the same order as the length and saves a square root.
            const f32 distance = (centre - eye).GetSquaredLength();
            const Matrix44& m = object->GetTransform().GetGlobalMatrix();
            for (u32 j = 0; j < mesh->GetSubsetCount(); ++j) {
                GFXMeshSubset* subset = mesh->GetSubsetAt(j);
                GFXVertexBuffer* vertices = subset->GetVertexBuffer();
                // Subsets with no vertices produce no record.
                if (vertices == nullptr || vertices->GetVertexCount() == 0)
                    continue;
                const Box& local = subset->GetBoundingBox();
                // If the box's centre is in front of every plane, the box must be at least partly
                // in view, and the eight corner transforms below can be skipped.
                const Vector3 c = m.TransformPoint(local.GetCenter());
                bool centreInside = true;
                for (u32 i = 0; i < 6; ++i)
                    centreInside = centreInside && planes[i].GetDistance(c) >= 0.0f;
                if (!centreInside) {
                    // Corner 0 is local.min, so it seeds both ends and the loop starts at 1. All
                    // eight corners are needed because a rotation can turn any of them into an
                    // extreme. The bits of k choose the sides: k = 5 takes max x, min y and max z.
                    Box global{m.TransformPoint(local.min), m.TransformPoint(local.min)};
                    for (u32 k = 1; k < 8; ++k) {
                        const Vector3 p = m.TransformPoint({(k & 1) ? local.max.x : local.min.x,
                                                            (k & 2) ? local.max.y : local.min.y,
                                                            (k & 4) ? local.max.z : local.min.z});
                        global.min = {std::min(global.min.x, p.x), std::min(global.min.y, p.y), std::min(global.min.z, p.z)};
                        global.max = {std::max(global.max.x, p.x), std::max(global.max.y, p.y), std::max(global.max.z, p.z)};
                    }
                    if (!BoxInside(global))
                        continue;
                }
                GFXMaterial* material = instance->GetMaterial(j);
                // Starting from Zero() gives drawFlags a defined value when the batch test below
                // fails.
                RenderInfo info = RenderInfo::Zero();
                const u8 format = vertices->GetFormat();
                // All four conditions must hold for a batch candidate. The 24-vertex subsets of
                // this scene pass the size limit of 32.
                if (vertices->GetVertexCount() <= 32 && format == 1 && (material->iFlags & 0x101004) == 0 &&
                    material->iTextureCombineMode != 10)
                    info.drawFlags = RenderInfo::kFlagBatchCandidate;
                info.kind = format;
                // The record keeps bare pointers, so it can be used only while the world's
                // objects, materials and instances exist.
                info.object = object;
                info.material = material;
                info.renderable = instance;
                info.subsetIndex = j;
                info.cameraDistance = distance;
                info.screenSize = screenSize;
                info.opacity = 1.0f;
                info.sortGroup = material->iSortKey;
                // Any one of these makes the subset blended. Full opacity is 255, for the instance
                // and the material alike.
                const bool isBlended = instance->GetOpacity() != 255 || material->iOpacity != 255 ||
                                       material->iTextureCombineMode == 8 || material->iTextureCombineMode == 11 ||
                                       (material->iFlags & 0xC0000040u) != 0 || (material->iFlags2 & 0x20) != 0;
                (isBlended ? blended : opaque).push_back(info);
            }
        }
        // Higher groups come first, then records sharing a material are kept together, and within
        // a material the nearest come first. Object and subset settle what is left, so no two
        // records compare equal and the result does not depend on std::sort being unstable.
        std::sort(opaque.begin(), opaque.end(), [](const RenderInfo& a, const RenderInfo& b) {
            if (a.sortGroup != b.sortGroup)
                return a.sortGroup > b.sortGroup;
            // std::less gives a consistent order for pointers to unrelated objects, which the
            // built-in < does not promise.
            if (a.material != b.material)
                return std::less<const void*>()(a.material, b.material);
            if (a.cameraDistance != b.cameraDistance)
                return a.cameraDistance < b.cameraDistance;
            if (a.object != b.object)
                return std::less<const void*>()(a.object, b.object);
            return a.subsetIndex < b.subsetIndex;
        });
        // Blended records go from far to near within a group, so that nearer surfaces are drawn
        // over farther ones. Material is left out of the keys, since grouping by it would break
        // that order.
        std::sort(blended.begin(), blended.end(), [](const RenderInfo& a, const RenderInfo& b) {
            if (a.sortGroup != b.sortGroup)
                return a.sortGroup > b.sortGroup;
            if (a.cameraDistance != b.cameraDistance)
                return a.cameraDistance > b.cameraDistance;
            if (a.object != b.object)
                return std::less<const void*>()(a.object, b.object);
            return a.subsetIndex < b.subsetIndex;
        });
    }
};

void Gather10k(benchmark::State& state)
{
    static World world;
    PlainGather plain{world, {}, {}};
    // Room for 20,000 records in each list, two subsets for each object, so push_back never has to
    // reallocate during a timed pass.
    plain.opaque.reserve(kObjects * 2);
    plain.blended.reserve(kObjects * 2);
    double bestOurs = 1e30, bestReference = 1e30;
    int round = 0;
    for (auto _ : state) {
        for (int pass = 0; pass < 30; ++pass, ++round) {
            double ours = 0.0, reference = 0.0;
            for (int side = 0; side < 2; ++side) {
                // The side that goes first changes every round, so the benefit of data already in
                // the cache is shared between them.
                if ((side == 0) == (round % 2 == 0)) {
                    const double start = ThreadSeconds();
                    world.renderer->CollectVisibleObjects(world.camera, false);
                    ours = ThreadSeconds() - start;
                } else {
                    const double start = ThreadSeconds();
                    plain.Run();
                    reference = ThreadSeconds() - start;
                    benchmark::DoNotOptimize(plain.opaque.data());
                }
            }
            bestOurs = std::min(bestOurs, ours);
            bestReference = std::min(bestReference, reference);
        }
    }
    // These are the lists left by the last pass. They are printed beside the plain loop's sizes so
    // that a difference in what was gathered shows up next to the ratio.
    const u32 opaque = world.renderer->GetDrawList(Renderer::kOpaqueMeshes).GetCount();
    const u32 blended = world.renderer->GetDrawList(Renderer::kBlendedMeshes).GetCount();
    // Keeps the ratio line to one per process, even if the function is run again.
    static bool printed = false;
    if (!printed) {
        printed = true;
        std::printf("ratio gather_10k_vs_plain_loop %.3f (best pass %.3f ms against %.3f ms; records %u + %u, "
                    "plain %zu + %zu)\n",
                    bestOurs / bestReference, bestOurs * 1e3, bestReference * 1e3, opaque, blended,
                    plain.opaque.size(), plain.blended.size());
    }
}

BENCHMARK(Gather10k)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
