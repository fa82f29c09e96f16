// Ray casts from a script beside a plain physics-library program, printing `ratio NAME VALUE`
// (our best round / the reference's best round; processor time of this thread).
//   scene_ray_cast_10k_vs_plain_ode: 10,000 scene.getFirstHitCollider calls from a Lua loop over
//     a scene of 1,000 box colliders, against a plain ODE program casting the same rays into a
//     hash space holding the same 1,000 triangle-mesh boxes and keeping the nearest contact.

#include "../Support/ScriptHandlerBench.h"

#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectShapeAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectFactory.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/LowLevel/Graphics/GFXIndexBuffer.h"
#include "EngineCore/LowLevel/Graphics/GFXMesh.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshSubset.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"

#include <benchmark/benchmark.h>
#include <ode/ode.h>

#include <algorithm>
#include <cstdio>

namespace {

using namespace Corvane::EngineCore;

constexpr int kCasts = 10000;
constexpr int kRounds = 9;
constexpr int kColumns = 40; // 40 x 25 boxes of side 1, two units apart
constexpr int kRows = 25;

// The corners of a unit box and its twelve triangles, outward.
const float kCorners[8][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}, {0, 0, 1}, {1, 0, 1}, {0, 1, 1}, {1, 1, 1}};
const dTriIndex kFaces[36] = {0, 2, 3, 0, 3, 1, 4, 5, 7, 4, 7, 6, 0, 1, 5, 0, 5, 4,
                              2, 6, 7, 2, 7, 3, 0, 4, 6, 0, 6, 2, 1, 3, 7, 1, 7, 5};

// 100 x 100 rays straight down from y = 10, 20 long, over the whole field: most hit a box top.
const char* const kHandlerSource =
    "function Bench.onLoop()\n"
    "  local s = application.getCurrentUserScene()\n"
    "  local cast = scene.getFirstHitCollider\n"
    "  for a = 0, 99 do for b = 0, 99 do cast(s, a * 0.8 + 0.3, 10, b * 0.5 + 0.3, 0, -1, 0, 20) end end\n"
    "end\n";

Vector3 BoxOrigin(int column, int row) { return Vector3(2.0f * column, 0.0f, 2.0f * row); }

GFXMesh* NewBoxMesh()
{
    auto* mesh = static_cast<GFXMesh*>(GFXMesh::Create());
    GFXMeshSubset* subset = mesh->AddSubset();
    subset->SetPrimitiveType(GFXMeshSubset::kPrimitiveTriangleList);
    GFXVertexBuffer* vertices = GFXVertexBuffer::Create(5, GFXVertexBuffer::kUsageStatic, 0, 8);
    for (u32 i = 0; i < 8; ++i)
        vertices->SetPosition(i, Vector3(kCorners[i][0], kCorners[i][1], kCorners[i][2]));
    subset->SetVertexBuffer(vertices);
    vertices->Release();
    GFXIndexBuffer* indices = GFXIndexBuffer::Create(4, GFXIndexBuffer::kUsageStatic, 0, 36);
    for (u32 i = 0; i < 36; ++i)
        indices->SetIndex(i, kFaces[i]);
    subset->SetIndexBuffer(indices);
    indices->Release();
    return mesh;
}

// The engine's side: a scene with the boxes, the user standing in it.
void FillScene(Game& game, Scene& scene, ObjectFactory& factory)
{
    GFXMesh* mesh = NewBoxMesh();
    for (int row = 0; row < kRows; ++row)
        for (int column = 0; column < kColumns; ++column) {
            Object* object = factory.CreateObject(ObjectType::kShape | ObjectType::kCollider, 0);
            object->GetTransform().SetTranslation(BoxOrigin(column, row), kGlobalSpace);
            static_cast<ObjectShapeAttributes*>(object->GetAttributes(ObjectType::kShape))->CreateMeshInstance(mesh);
            object->Update(true);
            scene.AddObject(object);
            object->Release();
        }
    mesh->Release();
    game.FindPlayer(0)->SetScene(&scene);
}

// The reference: the same boxes as triangle meshes in a hash space, the nearest contact kept.
struct Nearest {
    dGeomID ray;
    dReal depth;
    bool hit;
};

void KeepNearest(void* data, dGeomID a, dGeomID b)
{
    auto* nearest = static_cast<Nearest*>(data);
    dContactGeom contact;
    if (dCollide(a, b, 1, &contact, sizeof(dContactGeom)) > 0 && contact.depth < nearest->depth) {
        nearest->depth = contact.depth;
        nearest->hit = true;
    }
}

double ReferenceRound(int& hits)
{
    dSpaceID space = dHashSpaceCreate(nullptr);
    dTriMeshDataID data = dGeomTriMeshDataCreate();
    dGeomTriMeshDataBuildSingle(data, kCorners, 3 * sizeof(float), 8, kFaces, 36, 3 * sizeof(dTriIndex));
    for (int row = 0; row < kRows; ++row)
        for (int column = 0; column < kColumns; ++column) {
            dGeomID box = dCreateTriMesh(space, data, nullptr, nullptr, nullptr);
            const Vector3 at = BoxOrigin(column, row);
            dGeomSetPosition(box, at.x, at.y, at.z);
        }
    dGeomID ray = dCreateRay(nullptr, 20);
    dGeomRaySetClosestHit(ray, 1);
    const double start = ScriptHandlerBench::ThreadSeconds();
    hits = 0;
    for (int a = 0; a < 100; ++a)
        for (int b = 0; b < 100; ++b) {
            const float x = static_cast<float>(a) * 0.8f + 0.3f;
            const float z = static_cast<float>(b) * 0.5f + 0.3f;
            dGeomRaySet(ray, x, 10, z, 0, -1, 0);
            Nearest nearest{ray, 20, false};
            dSpaceCollide2(ray, reinterpret_cast<dGeomID>(space), &nearest, &KeepNearest);
            hits += nearest.hit ? 1 : 0;
        }
    const double seconds = ScriptHandlerBench::ThreadSeconds() - start;
    dGeomDestroy(ray);
    dSpaceDestroy(space);
    dGeomTriMeshDataDestroy(data);
    return seconds;
}

void SceneRayCastVersusPlainODE(benchmark::State& state)
{
    double ours = 1e9;
    double reference = 1e9;
    int referenceHits = 0;
    for (auto _ : state) {
        Kernel::GetInstance()->Init(1);
        {
            ScriptHandlerBench::HandlerGame handlerGame("onLoop", kHandlerSource);
            Game* game = Kernel::GetInstance()->GetCurrentGame();
            Scene* scene = game->CreateScene(String("Field"), 0, String());
            ObjectFactory* factory = Kernel::GetInstance()->GetObjectFactory();
            FillScene(*game, *scene, *factory);
            for (int round = 0; round < kRounds; ++round) {
                ours = std::min(ours, handlerGame.Round());
                reference = std::min(reference, ReferenceRound(referenceHits));
            }
        }
        Kernel::GetInstance()->Shutdown();
    }
    state.counters["ours_us_per_cast"] = ours / kCasts * 1e6;
    state.counters["ode_us_per_cast"] = reference / kCasts * 1e6;
    state.counters["ode_hits"] = referenceHits;
    std::printf("ratio scene_ray_cast_10k_vs_plain_ode %.3f\n", ours / reference);
}

} // namespace

BENCHMARK(SceneRayCastVersusPlainODE)->Iterations(1)->Unit(benchmark::kMillisecond);
