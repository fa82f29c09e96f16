/*
 * Builds a small scene for a test and leaves it ready to be drawn. A test adds boxes, a sun and a
 * camera in code, calls Settle, and then compares the pixels of the frames it draws. Placing or
 * turning an object only changes its transform, so Settle has to run again after each such change
 * and before the next frame.
 */
#pragma once

// Whole frames drawn by Renderer::Render over the kernel's OpenGL ES 2.0 device on the Mesa
// window: a scene built in code from boxes, lights and a camera.
#include "../GLES2/GoldenPNG.h"
#include "../SceneSupport/MesaSceneFixture.h"

#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectCameraAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectLightAttributes.h"
#include "EngineCore/LowLevel/Core/Maths/Quaternion.h"

#include <vector>

namespace SceneFrameSupport {

using namespace Corvane::EngineCore;

constexpr u16 kFrameSize = 64;

// A box of half size h: 24 vertices (a normal per face), 36 indices, vertex format 1.
using Corvane::Tools::SceneMeshes::BoxMesh;

class SceneFrame : public SceneSupport::MesaSceneFixture<> {
protected:
    // A fatal failure in StartScene ends the set-up, and GoogleTest then skips the test body.
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(StartScene()); }

    Object* Add(u32 kinds, const Vector3& at) { return AddObject(*scene, kinds, at, true); }
    Object* AddBox(const Vector3& half, GFXMaterial* material, const Vector3& at, u32 extraKinds = 0)
    {
        Object* object = Add(ObjectType::kShape | extraKinds, at);
        auto* shape = static_cast<ObjectShapeAttributes*>(object->GetAttributes(ObjectType::kShape));
        GFXMesh* mesh = BoxMesh(half);
        shape->CreateMeshInstance(mesh);
        // Gives up this function's own reference; the shape's mesh instance goes on using the
        // mesh.
        mesh->Release();
        shape->GetMeshInstance()->SetSubsetMaterial(0, material);
        return object;
    }
    GFXMaterial* Material(u32 diffuse) { return LitMaterial(diffuse, 0x606060FF); }
    Object* AddSun(const Vector3& at, u32 flags)
    {
        Object* sun = Add(ObjectType::kLight, at);
        auto* light = static_cast<ObjectLightAttributes*>(sun->GetAttributes(ObjectType::kLight));
        light->type = ObjectLightAttributes::kTypeDirectional;
        light->flags = ObjectLightAttributes::kFlagDynamic | ObjectLightAttributes::kFlagActive | flags;
        light->color = 0xFFF0D0FF;
        // The sun is turned from its position towards the origin, so {-2, 6, 1} shines down along
        // (2, -6, -1); a position at the origin would give no direction.
        sun->GetTransform().LookAt({0.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, kGlobalSpace, 1.0f);
        return sun;
    }
    Object* AddCamera(const Vector3& at, const Vector3& target)
    {
        camera = Add(ObjectType::kCamera, at);
        camera->GetTransform().LookAt(target, {0.0f, 1.0f, 0.0f}, kGlobalSpace, 1.0f);
        scene->SetActiveCamera(camera);
        return camera;
    }
    void Settle()
    {
        for (Object* object : objects) {
            // The transform goes first, so that the bounding volumes are computed from the
            // object's current placement.
            object->GetTransform().Update();
            object->ComputeBoundingVolumes();
        }
    }
};

} // namespace SceneFrameSupport
