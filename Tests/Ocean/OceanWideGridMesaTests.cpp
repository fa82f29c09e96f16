// Oceans of 256 vertices a side and more carry 32-bit indices: drawn on Mesa (llvmpipe) by both
// OpenGL ES back ends, and refused with a warning by a driver without 32-bit indices.
#include "../GFXDevice/TestLog.h"
#include "../WaitSupport.h"
#include "GLES2TestSupport.h"
#include "MesaContext.h"

#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectFactory.h"
#include "EngineCore/HighLevel/Rendering/Renderer.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Core/Maths/Quaternion.h"
#include "EngineCore/LowLevel/Core/Memory.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceContext.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GLES2/GLES2Functions.h"
#include "EngineCore/LowLevel/Graphics/GFXIndexBuffer.h"
#include "EngineCore/LowLevel/Graphics/GFXMesh.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshInstance.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshSubset.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderTarget.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include <unistd.h>

using namespace Corvane::EngineCore;

namespace {

constexpr u16 kSize = 64;

// The parameter is true for the fixed-function device (OpenGL ES 1.1).
class OceanWideGridMesa : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override
    {
        window = GLES2TestSupport::SceneWindow(GetParam() ? 1 : 2, kSize, ownWindow);
        ASSERT_NE(window, nullptr);
        window->MakeCurrent();
        ASSERT_NO_FATAL_FAILURE(GLES2TestSupport::StartKernelDevice(
            device, window, kSize,
            {.driverType = GetParam() ? GFXDevice::kDriverTypeGLES : GFXDevice::kDriverTypeGLES2}));
        scene = CORVANE_NEW(Scene, MemoryCategory::None);
        camera = kernel->GetObjectFactory()->CreateObject(ObjectType::kCamera, 0);
        ASSERT_NE(camera, nullptr);
        ASSERT_TRUE(scene->AddObject(camera));
        scene->SetActiveCamera(camera);
        // Three units above the sea, looking a little down: the water fills the lower half.
        camera->GetTransform().SetTranslation(Vector3(0.0f, 3.0f, 0.0f), kGlobalSpace);
        Quaternion turn;
        turn.SetEulerAngles(0.25f, 0.0f, 0.0f);
        camera->GetTransform().SetRotation(turn, kGlobalSpace);
        camera->Update(true);
    }
    void TearDown() override
    {
        if (scene != nullptr) {
            Idle();
            scene->Release();
        }
        if (camera != nullptr)
            camera->Release();
        GLES2TestSupport::StopKernelDevice(device);
        if (ownWindow != nullptr)
            GFXDeviceGLES_Window_EGL::Destroy(ownWindow);
    }

    void Idle()
    {
        WaitSupport::Until([&] { return scene->GetOcean().busy.load() == 0; });
    }

    std::vector<u8> Frame()
    {
        EXPECT_TRUE(kernel->GetRenderer()->Render(scene, true));
        std::vector<u8> pixels(kSize * kSize * 4);
        EXPECT_TRUE(device->GetCurrentRenderTarget()->ReadPixels(pixels.data(), u32(pixels.size()), 0, 0, kSize, kSize,
                                                                 GFXRenderTarget::kPixelsRGBA));
        return pixels;
    }

    // How many pixels of the lower half (the rows read back first) differ between two frames.
    static u32 LowerHalfChanges(const std::vector<u8>& a, const std::vector<u8>& b)
    {
        u32 changed = 0;
        for (u32 p = 0; p < kSize * kSize / 2; ++p)
            for (u32 k = 0; k < 3; ++k)
                if (a[p * 4 + k] != b[p * 4 + k]) {
                    ++changed;
                    break;
                }
        return changed;
    }

    GFXIndexBuffer* OceanIndices()
    {
        GFXMeshInstance* instance = scene->GetOcean().meshInstance;
        if (instance == nullptr || instance->GetMesh() == nullptr || instance->GetMesh()->GetSubsetCount() == 0)
            return nullptr;
        return instance->GetMesh()->GetSubsetAt(0)->GetIndexBuffer();
    }

    Kernel* kernel = Kernel::GetInstance();
    GFXDeviceGLES_Window_EGL* window = nullptr;
    GFXDeviceGLES_Window_EGL* ownWindow = nullptr;
    GFXDevice* device = nullptr;
    Scene* scene = nullptr;
    Object* camera = nullptr;
};

// Mesa offers 32-bit indices on both back ends: the 256-a-side ocean covers the lower half of
// the view, with no warning. With the capability off the same frame shows no water and warns.
TEST_P(OceanWideGridMesa, Side256DrawsWhereTheDriverHas32BitIndices)
{
    EXPECT_EQ(device->GetCapabilities().bElementIndexUint, 1);
    const std::vector<u8> empty = Frame();

    ASSERT_TRUE(scene->CreateOcean(256, 1.0f, 16.0f));
    scene->UpdateOcean(0.0f);
    Idle();
    GFXIndexBuffer* indices = OceanIndices();
    ASSERT_NE(indices, nullptr);
    ASSERT_EQ(indices->GetIndexSize(), 4);

    TestLogOf<false, true, false> log;
    const std::vector<u8> drawn = Frame();
    EXPECT_TRUE(log.Matching("W Bad Index Size").empty());
    EXPECT_EQ(LowerHalfChanges(empty, drawn), kSize * kSize / 2u);

    device->GetCapabilities().bElementIndexUint = 0;
    log.Take();
    const std::vector<u8> refused = Frame();
    EXPECT_FALSE(log.Matching("W Bad Index Size").empty());
    EXPECT_EQ(LowerHalfChanges(empty, refused), 0u);
}

INSTANTIATE_TEST_SUITE_P(BothBackEnds, OceanWideGridMesa, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? std::string("FixedFunction") : std::string("Programmable");
                         });

} // namespace
