#pragma once

// A scene with a terrain drawn by the renderer on Mesa's OpenGL ES 2.0 driver: the kernel's
// device over the shared Mesa window, a scene with a camera, and helpers that build chunk grids,
// vegetation layers and small meshes.
#include "../SceneSupport/MesaSceneFixture.h"

#include "EngineCore/HighLevel/Model/ObjectModel.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectCameraAttributes.h"
#include "EngineCore/HighLevel/Terrain/Terrain.h"
#include "EngineCore/LowLevel/Graphics/GFXIndexBuffer.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshSubset.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace TerrainDrawingSupport {

using namespace Corvane::EngineCore;

constexpr u16 kSize = 64;

// A flat rectangle in the x-z plane (y up) or, with upright set, in the x-y plane facing +z:
// four vertices of format 1 around the origin, six indices.
inline GFXMesh* Rectangle(f32 halfX, f32 halfOther, bool upright)
{
    auto* mesh = static_cast<GFXMesh*>(GFXMesh::Create());
    GFXMeshSubset* subset = mesh->AddSubset();
    GFXVertexBuffer* vertices = GFXVertexBuffer::Create(1, GFXVertexBuffer::kUsageStatic, 0, 4);
    GFXIndexBuffer* indices = GFXIndexBuffer::Create(2, GFXIndexBuffer::kUsageStatic, 0, 6);
    if (vertices->Lock(GFXVertexBuffer::kLockWrite) && indices->Lock(GFXIndexBuffer::kLockWrite)) {
        const f32 corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
        for (u32 v = 0; v < 4; ++v) {
            const f32 a = corners[v][0] * halfX, b = corners[v][1] * halfOther;
            vertices->SetPosition(v, upright ? Vector3{a, b, 0.0f} : Vector3{a, 0.0f, -b});
            vertices->SetNormal(v, upright ? Vector3{0.0f, 0.0f, 1.0f} : Vector3{0.0f, 1.0f, 0.0f});
            // The first coordinate runs along z, the second along x, as on the terrain's meshes.
            vertices->SetTexCoord(v, {0.5f - 0.5f * corners[v][1], 0.5f + 0.5f * corners[v][0]});
        }
        const u32 order[6] = {0, 1, 2, 0, 2, 3};
        for (u32 i = 0; i < 6; ++i)
            indices->SetIndex(i, order[i]);
        vertices->Unlock();
        indices->Unlock();
    }
    subset->SetVertexBuffer(vertices);
    subset->SetIndexBuffer(indices);
    vertices->Release();
    indices->Release();
    mesh->ComputeBoundingVolumes(false);
    return mesh;
}

class TerrainScene : public SceneSupport::MesaSceneFixture<> {
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(StartScene({.gles = glesVersion, .camera = true})); }

    // The scene's terrain: columns x rows chunks of the given side, listed row by row, heights
    // from the function (flat without one), its tree built.
    Terrain& Grid(u32 columns, u32 rows, f32 size, u8 side = 3, const std::function<f32(f32, f32)>& height = nullptr)
    {
        EXPECT_TRUE(scene->CreateTerrain());
        Terrain& t = *scene->GetTerrain();
        for (u32 r = 0; r < rows; ++r)
            for (u32 c = 0; c < columns; ++c) {
                u32 index = 0;
                EXPECT_TRUE(t.AddChunk(index));
                TerrainChunk* chunk = t.GetChunkAt(index);
                const f32 x0 = size * f32(c), z0 = size * f32(r);
                chunk->SetBox(Box{{x0, 0.0f, z0}, {x0 + size, size / 4, z0 + size}});
                chunk->GetObject()->GetTransform().SetTranslation({x0 + size / 2, 0.0f, z0 + size / 2}, kGlobalSpace);
                chunk->GetObject()->Update(true);
                EXPECT_TRUE(chunk->GetGeometryMap().SetSize(side));
                if (height)
                    for (u32 ix = 0; ix < side; ++ix)
                        for (u32 iz = 0; iz < side; ++iz) {
                            const f32 step = size / f32(side - 1);
                            chunk->GetGeometryMap().SetHeight(u8(iz), u8(ix), height(x0 + step * f32(ix), z0 + step * f32(iz)));
                        }
            }
        t.ComputeBounds();
        EXPECT_TRUE(t.GetChunkTree().Build(&t));
        return t;
    }

    // Every drawn node that has no mesh yet gets a flat rectangle over its box.
    void GiveMissingNodeMeshes(Terrain& t)
    {
        const TerrainChunkTree& tree = t.GetChunkTree();
        for (u32 i = 0; i < tree.GetActiveNodeCount(); ++i) {
            const TerrainChunkTree::Node& node = tree.GetNodeAt(tree.GetActiveNodeAt(i).node);
            auto* shape = static_cast<ObjectShapeAttributes*>(node.object->GetAttributes(ObjectType::kShape));
            if (shape == nullptr || (shape->GetMeshInstance() != nullptr && shape->GetMeshInstance()->GetMesh() != nullptr))
                continue;
            GFXMesh* mesh =
                Rectangle((node.box.max.x - node.box.min.x) / 2, (node.box.max.z - node.box.min.z) / 2, false);
            if (shape->GetMeshInstance() != nullptr)
                shape->GetMeshInstance()->SetMesh(mesh);
            else
                shape->CreateMeshInstance(mesh);
            mesh->Release();
            node.object->Update(true);
        }
    }

    // The camera at a point looking at another, its planes and matrices made current.
    void Look(const Vector3& from, const Vector3& at)
    {
        camera->GetTransform().SetTranslation(from, kGlobalSpace);
        camera->GetTransform().LookAt(at, {0.0f, 1.0f, 0.0f}, kGlobalSpace, 1.0f);
        camera->Update(true);
        Lens().UpdateProjection(0, 1.0f);
        camera->Update(true);
    }
    ObjectCameraAttributes& Lens()
    {
        return *static_cast<ObjectCameraAttributes*>(camera->GetAttributes(ObjectType::kCamera));
    }
    // The terrain's update for the camera, then what a view sets before the terrain pass.
    void PrepareView(Terrain& t)
    {
        Array<Object*> cameras;
        cameras.Add(camera);
        t.Update(cameras);
        GiveMissingNodeMeshes(t);
        for (u32 i = 0; i < 6; ++i)
            renderer->GetCullingPlanes()[i] = Lens().GetFrustum().planes[i];
        renderer->SetScene(scene);
        device->inputs.mProjection = Lens().GetProjection();
        device->SetViewMatrix(Lens().GetView(), nullptr);
    }

    GFXMaterial* Material(u32 emissive) { return UnlitMaterial(emissive); }
    // A model whose template shows the mesh with the material; the caller keeps one reference.
    static ObjectModel* Model(GFXMesh* mesh, GFXMaterial* material)
    {
        ObjectModel* model = CORVANE_NEW(ObjectModel, MemoryCategory::Objects);
        EXPECT_TRUE(model->CreateTemplate(ObjectType::kShape));
        auto* shape = static_cast<ObjectShapeAttributes*>(model->GetTemplate()->GetAttributes(ObjectType::kShape));
        shape->CreateMeshInstance(mesh);
        shape->GetMeshInstance()->SetSubsetMaterial(0, material);
        return model;
    }

    // The OpenGL ES version the device runs on: 2 or 1 (1.1), chosen before SetUp.
    u8 glesVersion = 2;
};

// A terrain scene on the OpenGL ES version of the test's parameter, the kernel's data folder a
// temporary folder named after `name` with "Resources/Textures" in it, removed after the test.
class TerrainFolderScene : public TerrainScene, public ::testing::WithParamInterface<u8> {
protected:
    explicit TerrainFolderScene(const char* name) : folderName(name) {}

    void SetUp() override
    {
        glesVersion = GetParam();
        ASSERT_NO_FATAL_FAILURE(TerrainScene::SetUp());
        folder = ::testing::TempDir() + folderName + std::to_string(getpid()) + "/";
        for (const char* part : {"", "Resources", "Resources/Textures"})
            mkdir((folder + part).c_str(), 0700);
        kernel->SetDataFolder(String(folder.c_str()));
    }
    void TearDown() override
    {
        kernel->SetDataFolder(String(""));
        TerrainScene::TearDown();
        std::filesystem::remove_all(folder);
    }

    const char* folderName;
    std::string folder;
};

} // namespace TerrainDrawingSupport
