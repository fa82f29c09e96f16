// The renderer's frame on the recording GL table: the order of a view's passes, the clear rule,
// stereoscopic eyes and the HUD of frames whose scene pass does not run.
#include "../GLES2/MesaContext.h"
#include "../SceneSupport/CameraScene.h"

#include "EngineCore/HighLevel/HUD/HUDElement.h"
#include "EngineCore/HighLevel/HUD/HUDTree.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectCameraAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectFactory.h"
#include "EngineCore/HighLevel/Rendering/Renderer.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Core/Memory.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceContext.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GLES/GLESRecorder.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderTarget.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Corvane::EngineCore;

namespace {

// Runs the renderer against a recorder that keeps GL calls as text, so the tests judge which calls
// were made and in what order, not pixels. SetUp restarts the kernel, opens a 320 x 480 device
// without a window and builds a camera scene and an empty HUD tree. Texture returns the bind call
// that identifies a texture, and IndexOf looks for a call from a given position, so searches
// chained from hit to hit prove an order. TakeCalls hands over the recorded calls and starts
// afresh, so it is called right before the part a test measures.
class RendererFrame : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The kernel is shared by the process, and an earlier test may have left it running with
        // another device.
        kernel->Shutdown();
        ASSERT_TRUE(kernel->Init(1));
        // A device without a window takes its driver from the current context: a Mesa test
        // before may have left the process's OpenGL ES 2.0 window current.
        GLES2TestSupport::ReleaseCurrentContext();
        device = kernel->GetGFXDevice();
        ASSERT_TRUE(device->Init(0, 0, 320, 480, 0, 1, 0, false, nullptr, 0));
        target = device->GetCurrentRenderTarget();
        ASSERT_NE(target, nullptr);
        ASSERT_NO_FATAL_FAILURE(SceneSupport::StartCameraScene(target, renderer, scene, camera));
        tree = CORVANE_NEW(HUDTree, MemoryCategory::HUD);
        tree->SetViewport(0.0f, 0.0f, 1.0f, 1.0f);
        // Drops the calls made while setting up.
        gl.TakeCalls();
    }
    void TearDown() override
    {
        // A test that stops before it renders leaves its tree with the manager, so the manager
        // lets go before the tree's own reference is released.
        renderer->GetHUDManager().Clear();
        tree->Release();
        scene->Release();
        camera->Release();
        for (GFXTexture* texture : textures)
            texture->Release();
        // The kernel's pointer to the target is cleared before Shutdown takes the device down.
        kernel->SetMainRenderTarget(nullptr);
        kernel->Shutdown();
        // The driver type is static and outlives the kernel, so it is put back for later tests.
        GFXDeviceContext::SetDriverType(0);
    }

    // A 2 x 2 texture; the bind call that names it.
    std::string Texture(GFXTexture*& texture)
    {
        // Four texels of three bytes each, 12 bytes in all.
        const std::vector<u8> texels(2 * 2 * 3, 0x80);
        texture = static_cast<GFXTexture*>(GFXTexture::Create());
        EXPECT_TRUE(texture->CreateRGB(2, 2, 1, GFXTexture::kPlain, 0, 0, texels.data(), u32(texels.size()),
                                       GFXTexture::PackSource(0, 1)));
        textures.push_back(texture);
        // The upload may also bind 0 to unbind, so those calls are skipped and the last real name
        // is kept.
        std::string named;
        for (const std::string& bind : gl.CallsStartingWith("glBindTexture(GL_TEXTURE_2D, "))
            if (bind != "glBindTexture(GL_TEXTURE_2D, 0)")
                named = bind;
        // The upload's own binds must not be mistaken for those of a later frame.
        gl.TakeCalls();
        return named;
    }

    HUDElement* Component(Vector2 size, u32 background)
    {
        HUDElement* e = tree->CreateComponent(5, "panel");
        e->SetSize(size);
        e->backgroundColor = background;
        e->borderColor = 0;
        return e;
    }

    // Gives -1 when the call is missing. A -1 passed on as the start becomes the largest size_t,
    // so the loop does not run and the next search fails too, instead of starting over.
    static long IndexOf(const std::vector<std::string>& calls, const std::string& call, long from = 0)
    {
        for (size_t i = size_t(from); i < calls.size(); ++i)
            if (calls[i] == call)
                return long(i);
        return -1;
    }

    // Being a member, the recorder exists before SetUp opens the device and until after TearDown.
    GLESRecorder gl;
    Kernel* kernel = Kernel::GetInstance();
    GFXDevice* device = nullptr;
    GFXRenderTarget* target = nullptr;
    Renderer* renderer = nullptr;
    Scene* scene = nullptr;
    Object* camera = nullptr;
    HUDTree* tree = nullptr;
    std::vector<GFXTexture*> textures;
};

// Clear, background layers, sky box, then the HUD: each pass shows by the texture it binds.
TEST_F(RendererFrame, ViewPassesRunInOrder)
{
    GFXTexture *background = nullptr, *sky = nullptr, *panel = nullptr;
    const std::string bindBackground = Texture(background);
    const std::string bindSky = Texture(sky);
    const std::string bindPanel = Texture(panel);
    scene->SetBackgroundMap(0, background);
    scene->SetSkyBoxTopFaceMap(sky);
    Component({0.5f, 0.5f}, 0xFFFFFFFF)->SetBackgroundImage(panel);
    renderer->GetHUDManager().AddTree(tree);

    EXPECT_TRUE(renderer->Render(scene, true));
    const std::vector<std::string> calls = gl.TakeCalls();
    const long clear = IndexOf(calls, "glClear(0x4500)"); // colour, depth and stencil
    const long first = IndexOf(calls, bindBackground, clear);
    const long second = IndexOf(calls, bindSky, first);
    const long third = IndexOf(calls, bindPanel, second);
    EXPECT_GE(clear, 0);
    EXPECT_GT(first, clear) << "background after the clear";
    EXPECT_GT(second, first) << "sky box after the background";
    EXPECT_GT(third, second) << "HUD last";
    EXPECT_TRUE(renderer->GetHUDManager().GetTrees().IsEmpty()) << "trees are released after the frame";
}

// A user whose clear mode is not 0 draws over the previous picture.
TEST_F(RendererFrame, ClearArgumentDecidesTheClear)
{
    for (bool clear : {true, false}) {
        EXPECT_TRUE(renderer->Render(scene, clear));
        EXPECT_EQ(gl.CallsStartingWith("glClear(").size(), clear ? 1u : 0u) << clear;
        // Empties the list so that the second round counts only its own clears.
        gl.TakeCalls();
    }
}

// With the HUD in the post effects, a frame without a scene pass still shows its HUD.
TEST_F(RendererFrame, HUDInPostEffectsIsDrawnWhenTheSceneIsSkipped)
{
    struct Case {
        const char* name;
        bool withCamera;
        Vector2 size;
    } cases[] = {
        {"no camera", false, {0.5f, 0.5f}},
        {"screen covered", true, {2.0f, 2.0f}},
    };
    renderer->SetHUDInPostEffects(true);
    for (const Case& c : cases) {
        // Each case gets its own tree because the panel's size differs; the fixture's tree stays
        // unused here.
        HUDTree* own = CORVANE_NEW(HUDTree, MemoryCategory::HUD);
        own->SetViewport(0.0f, 0.0f, 1.0f, 1.0f);
        HUDElement* e = own->CreateComponent(5, "panel");
        e->SetSize(c.size);
        e->backgroundColor = 0xFFFFFFFF;
        e->borderColor = 0;
        scene->SetActiveCamera(c.withCamera ? camera : nullptr);
        renderer->GetHUDManager().AddTree(own);
        // Taken just before the frame, so that any draw call found comes from Render.
        gl.TakeCalls();
        EXPECT_TRUE(renderer->Render(scene, true));
        EXPECT_FALSE(gl.CallsStartingWith("glDrawArrays(").empty()) << c.name;
        EXPECT_TRUE(renderer->GetHUDManager().GetTrees().IsEmpty()) << c.name;
        // The manager has already dropped its reference after the frame, and this releases the
        // test's own.
        own->Release();
    }
    renderer->SetHUDInPostEffects(false);
}

// Each eye's viewport, and the camera's aspect scale: halved side by side, unchanged in mode 5.
TEST_F(RendererFrame, StereoscopicEyes)
{
    auto* attributes = static_cast<ObjectCameraAttributes*>(camera->GetAttributes(ObjectType::kCamera));
    const f32 offsets[2] = {0.0f, 0.0f}, coefficients[4] = {0.0f, 0.0f, 0.0f, 0.0f}, scales[2] = {1.0f, 1.0f};
    ASSERT_TRUE(renderer->Render(scene, true));
    // Element 0 of the projection scales the horizontal axis. The single view is rendered first to
    // give the value that the eyes are measured against.
    const f32 monoWidth = attributes->GetProjection().m[0];
    // Modes 1 and 5 split the 320 columns into halves of 160. Mode 2 stacks halves of 240 rows
    // with the left eye on top, as GL counts y from the bottom. Mode 3 gives both eyes the whole
    // target. Half the width doubles the horizontal scale, which mode 5 leaves at 2 and mode 1
    // brings back to 1.
    struct Case {
        u32 mode;
        const char* left;
        const char* right;
        f32 widthFactor; // the right eye's horizontal projection scale against the single view's
    } cases[] = {
        {1, "glViewport(0, 0, 160, 480)", "glViewport(160, 0, 160, 480)", 1.0f},
        {5, "glViewport(0, 0, 160, 480)", "glViewport(160, 0, 160, 480)", 2.0f},
        {2, "glViewport(0, 240, 320, 240)", "glViewport(0, 0, 320, 240)", 1.0f},
        {3, "glViewport(0, 0, 320, 480)", "glViewport(0, 0, 320, 480)", 1.0f},
    };
    for (const Case& c : cases) {
        // Each case starts from the full viewport, which the eye rectangles are cut from.
        target->SetViewport({0.0f, 0.0f, 1.0f, 1.0f});
        gl.TakeCalls();
        EXPECT_TRUE(renderer->RenderStereoscopic(scene, offsets, coefficients, scales, c.mode, true, 0.0f, 0.0f));
        const std::vector<std::string> calls = gl.TakeCalls();
        const long left = IndexOf(calls, c.left);
        EXPECT_GE(left, 0) << c.mode;
        // The search starts one past the left eye's call, because in mode 3 both calls read the
        // same and the first would be found twice.
        EXPECT_GE(IndexOf(calls, c.right, left + 1), 0) << c.mode;
        EXPECT_NEAR(attributes->GetProjection().m[0], monoWidth * c.widthFactor, 1e-4f) << c.mode;
        // From here on the checks are about what is put back after both eyes: the aspect scale,
        // the target's viewport, the mode and the device's current eye.
        EXPECT_FLOAT_EQ(attributes->GetAspectRatioScale(), 1.0f) << c.mode;
        EXPECT_EQ(target->GetViewport().width, 1.0f) << c.mode;
        EXPECT_EQ(renderer->GetStereoscopicMode(), 0u);
        EXPECT_EQ(device->iStereoEye, 0u);
    }
}

} // namespace
