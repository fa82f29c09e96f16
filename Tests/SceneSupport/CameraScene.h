#pragma once

#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectFactory.h"
#include "EngineCore/HighLevel/Rendering/Renderer.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Core/Memory.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderTarget.h"

#include <gtest/gtest.h>

namespace SceneSupport {

// The target becomes the kernel's main render target; `renderer` is the kernel's renderer and
// `scene` a new scene whose active camera is `camera`, a new camera object in it. The caller
// releases the scene and the camera. Call inside ASSERT_NO_FATAL_FAILURE.
inline void StartCameraScene(Corvane::EngineCore::GFXRenderTarget* target, Corvane::EngineCore::Renderer*& renderer,
                             Corvane::EngineCore::Scene*& scene, Corvane::EngineCore::Object*& camera)
{
    using namespace Corvane::EngineCore;
    Kernel* kernel = Kernel::GetInstance();
    kernel->SetMainRenderTarget(target);
    renderer = kernel->GetRenderer();
    ASSERT_NE(renderer, nullptr);
    scene = CORVANE_NEW(Scene, MemoryCategory::None);
    camera = kernel->GetObjectFactory()->CreateObject(ObjectType::kCamera, 0);
    ASSERT_NE(camera, nullptr);
    ASSERT_TRUE(scene->AddObject(camera));
    scene->SetActiveCamera(camera);
}

} // namespace SceneSupport
