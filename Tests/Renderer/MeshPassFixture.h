/*
 * Builds scenes of small quads and draws them through the renderer's opaque pass, so that a test
 * can check the picture or the device's state. SetUp starts the device and takes the renderer from
 * the kernel; Material and AddCrate then put records straight into the opaque draw list, with no
 * culling or gathering before them. DrawOpaque renders that list and returns the pixels, which At
 * and Lit sample by scene position. The scene owns the materials and objects it hands out, while
 * the draw records hold plain pointers to them, so the lists are emptied before anything is
 * released.
 */
#pragma once

#include "../GLES2/GLES2TestSupport.h"
#include "../GLES2/MesaContext.h"

#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectLightAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectShapeAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectFactory.h"
#include "EngineCore/HighLevel/Rendering/Renderer.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceContext.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GLES2/GLES2Functions.h"
#include "EngineCore/LowLevel/Graphics/GFXIndexBuffer.h"
#include "EngineCore/LowLevel/Graphics/GFXMaterial.h"
#include "EngineCore/LowLevel/Graphics/GFXMesh.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshInstance.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshSubset.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderTarget.h"
#include "EngineCore/LowLevel/Graphics/GFXSkeleton.h"
#include "EngineCore/LowLevel/Graphics/GFXSkinningData.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

// Small scenes of flat crates for the mesh-pass tests: each crate is a quad facing the viewer,
// drawn from the renderer's opaque list into a 64 x 64 target under an orthographic view.
namespace MeshPassFixture {

using namespace Corvane::EngineCore;

constexpr u16 kSize = 64;
// Red is in the highest byte and alpha in the lowest; Lit compares against the same 0x20 in red,
// green and blue.
constexpr u32 kClearColor = 0x202020FF;
// A crate is 0.24 wide, so neighbours 0.3 apart keep a gap of 0.06 and do not cover each other's
// centres.
constexpr f32 kHalf = 0.12f;

// A quad of half size kHalf facing +z, counter-clockwise seen from the front: four vertices and
// six indices, or six vertices.
inline GFXMesh* QuadMesh(bool indexed, GFXVertexBuffer* extraColors = nullptr)
{
    (void)extraColors;
    auto* mesh = static_cast<GFXMesh*>(GFXMesh::Create());
    GFXMeshSubset* subset = mesh != nullptr ? mesh->AddSubset() : nullptr;
    if (subset == nullptr)
        return mesh;
    static const f32 kCorners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    static const u32 kOrder[6] = {0, 1, 2, 0, 2, 3};
    const u32 count = indexed ? 4 : 6;
    GFXVertexBuffer* vertices = GFXVertexBuffer::Create(1, GFXVertexBuffer::kUsageStatic, 0, count);
    if (vertices == nullptr || !vertices->Lock(GFXVertexBuffer::kLockWrite))
        return mesh;
    for (u32 v = 0; v < count; ++v) {
        // Without indices the corners are written out in triangle order: v = 3 takes corner 0 and
        // v = 4 takes corner 2, so both forms describe the same two triangles.
        const f32* corner = kCorners[indexed ? v : kOrder[v]];
        vertices->SetPosition(v, {corner[0] * kHalf, corner[1] * kHalf, 0.0f});
        vertices->SetNormal(v, {0.0f, 0.0f, 1.0f});
        // Maps a corner from -1..1 to 0..1: -1 gives 0 and 1 gives 1.
        vertices->SetTexCoord(v, {corner[0] * 0.5f + 0.5f, corner[1] * 0.5f + 0.5f});
    }
    vertices->Unlock();
    subset->SetVertexBuffer(vertices);
    vertices->Release();
    if (indexed) {
        GFXIndexBuffer* indices = GFXIndexBuffer::Create(2, GFXIndexBuffer::kUsageStatic, 0, 6);
        if (indices != nullptr && indices->Lock(GFXIndexBuffer::kLockWrite)) {
            for (u32 i = 0; i < 6; ++i)
                indices->SetIndex(i, kOrder[i]);
            indices->Unlock();
            subset->SetIndexBuffer(indices);
        }
        // Reached after a failed lock too, so the creation reference is given up on both paths.
        if (indices != nullptr)
            indices->Release();
    }
    // Must come before the mesh's box is updated, because that box is built from the boxes of the
    // subsets. It is flat in z, like the vertices.
    subset->SetBoundingBox(Box{{-kHalf, -kHalf, 0.0f}, {kHalf, kHalf, 0.0f}});
    mesh->UpdateBoundingBoxFromSubsets(false);
    return mesh;
}

class MeshScene : public ::testing::Test {
protected:
    void SetUp() override
    {
        window = GLES2TestSupport::MesaWindow();
        // A fatal failure inside the helper only leaves the helper; the macro makes SetUp return
        // as well, so the renderer is not fetched from a device that failed to start.
        ASSERT_NO_FATAL_FAILURE(
            GLES2TestSupport::StartKernelDevice(device, window, kSize, {.mainRenderTarget = false}));
        renderer = kernel->GetRenderer();
        ASSERT_NE(renderer, nullptr);
    }
    void TearDown() override
    {
        // Goes first so that no draw record still points at a material or object when these are
        // released. The device is stopped last, after its inputs have let go of what they hold.
        Clear();
        for (GFXMaterial* m : materials)
            m->Release();
        materials.clear();
        if (device != nullptr)
            device->ReleaseInputs();
        GLES2TestSupport::StopKernelDevice(device);
    }

    GFXMaterial* Material(u32 emissive)
    {
        auto* material = static_cast<GFXMaterial*>(GFXMaterial::Create());
        if (material != nullptr) {
            material->iEmissive = emissive;
            // The scene keeps the creation reference until TearDown, so callers must not release
            // the material. Clear leaves materials alone, which lets a test reuse one across
            // several scenes.
            materials.push_back(material);
        }
        return material;
    }

    // A crate at (x, 0) in the opaque list; mirrored crates are scaled by -1 along x.
    Object* AddCrate(f32 x, GFXMaterial* material, bool indexed, bool mirrored, bool batch = true)
    {
        GFXMesh* mesh = QuadMesh(indexed);
        Object* object = kernel->GetObjectFactory()->CreateObject(ObjectType::kShape, 0);
        EXPECT_NE(object, nullptr);
        if (object == nullptr || mesh == nullptr)
            return nullptr;
        auto* shape = static_cast<ObjectShapeAttributes*>(object->GetAttributes(ObjectType::kShape));
        shape->CreateMeshInstance(mesh);
        // The mesh instance now uses the mesh, so the reference from QuadMesh is no longer needed
        // here.
        mesh->Release();
        GFXMeshInstance* instance = shape->GetMeshInstance();
        instance->SetSubsetMaterial(0, material);
        Transform& transform = object->GetTransform();
        transform.SetTranslation({x, 0.0f, 0.0f}, kGlobalSpace);
        // The quad covers the same area, but its corners swap sides (x = 0.12 becomes -0.12),
        // which turns its winding clockwise as seen by the viewer.
        if (mirrored)
            transform.SetScale({-1.0f, 1.0f, 1.0f});
        // Runs after translation and scale are both set, so the transform is brought up to date
        // with the two together.
        transform.Update();
        objects.push_back(object);
        // Starts from an all-zero record, so fields not set below are zero. The record points at
        // the object, material and instance without taking references here.
        RenderInfo record = RenderInfo::Zero();
        record.drawFlags = batch ? RenderInfo::kFlagBatchCandidate : 0;
        record.kind = 1;
        record.object = object;
        record.material = material;
        record.renderable = instance;
        // Below 1.0, the screen size from which the culled triangles are drawn; a test that wants
        // those changes the value in the list.
        record.screenSize = 0.5f;
        record.opacity = 1.0f;
        renderer->GetDrawList(Renderer::kOpaqueMeshes).Add(record);
        return object;
    }

    void Clear()
    {
        // The renderer is null when SetUp stopped early. Otherwise every list is emptied, not just
        // the opaque one, and this happens before the objects are released.
        if (renderer != nullptr)
            for (u32 list = 0; list < Renderer::kDrawListCount; ++list)
                renderer->GetDrawList(Renderer::DrawList(list)).RemoveAll(false, true);
        for (Object* object : objects)
            object->Release();
        objects.clear();
    }

    // The opaque list drawn on a dark clear; the picture read back, bottom row first.
    std::vector<u8> DrawOpaque()
    {
        device->inputs.iClearColor = kClearColor;
        // The checks here are the non-fatal kind, since the fatal ones return without a value and
        // cannot be used in a function that returns the pixels.
        EXPECT_TRUE(device->BeginScene(true, true, false));
        Matrix44 projection;
        // With an identity view, scene x and y run from -1 to 1 across the target, so one unit is
        // 32 pixels and a crate is about 7.7 pixels wide.
        projection.SetOrthographic({-1.0f, -1.0f}, {1.0f, 1.0f}, false, -2.0f, 2.0f);
        device->inputs.mProjection = projection;
        device->SetViewMatrix(Matrix44(), nullptr);
        EXPECT_TRUE(renderer->DrawOpaqueMeshes(nullptr, false));
        EXPECT_TRUE(device->EndScene());
        std::vector<u8> pixels(kSize * kSize * 4);
        EXPECT_TRUE(device->GetCurrentRenderTarget()->ReadPixels(pixels.data(), u32(pixels.size()), 0, 0, kSize, kSize,
                                                                 GFXRenderTarget::kPixelsRGBA));
        return pixels;
    }

    static const u8* At(const std::vector<u8>& pixels, f32 x, f32 y = 0.0f)
    {
        // For x = 0.5 and y = 0 this gives column 48 and row 32, so the pixel starts at byte (32 *
        // 64 + 48) * 4 = 8384. Both coordinates must lie in -1 up to but not including 1: x = 1
        // would give column 64, which is already the next row. The pointer is valid only as long
        // as the vector is.
        const u32 column = u32((x + 1.0f) * 0.5f * kSize), row = u32((y + 1.0f) * 0.5f * kSize);
        return &pixels[(row * kSize + column) * 4];
    }
    // Whether the crate centred at (x, 0) was drawn (the clear colour is a dark grey).
    static bool Lit(const std::vector<u8>& pixels, f32 x)
    {
        const u8* p = At(pixels, x);
        // Alpha is ignored. A crate shaded to exactly the clear colour would count as not drawn,
        // so tests need materials that differ from it.
        return p[0] != 0x20 || p[1] != 0x20 || p[2] != 0x20;
    }

    Kernel* kernel = Kernel::GetInstance();
    Corvane::EngineCore::GFXDeviceGLES_Window_EGL* window = nullptr;
    GFXDevice* device = nullptr;
    Renderer* renderer = nullptr;
    std::vector<GFXMaterial*> materials;
    std::vector<Object*> objects;
};

} // namespace MeshPassFixture
