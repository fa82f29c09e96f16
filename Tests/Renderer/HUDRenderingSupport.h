/*
 * Gives each HUD test a running device, an empty tree and a HUD manager, and takes them down again
 * afterwards. A test adds root components, calls Draw, which hands the tree to the manager,
 * renders one frame and refills the pixel buffer, and then compares single pixels with expected
 * colours. Pixel reads see whatever the last Draw left, so a Draw has to come first. Centre turns
 * a pixel back into a screen point, which lets a test put the same pixel to the tree's hit test.
 */
#pragma once

// HUD trees drawn by the renderer's HUD manager on Mesa's OpenGL ES 2.0 (llvmpipe, 64 x 64) and
// read back, bottom row first.
#include "GoldenPNG.h"
#include "GLES2TestSupport.h"
#include "MesaContext.h"

#include "EngineCore/HighLevel/HUD/HUDElement.h"
#include "EngineCore/HighLevel/HUD/HUDOutput.h"
#include "EngineCore/HighLevel/HUD/HUDTree.h"
#include "EngineCore/HighLevel/Rendering/Renderer.h"
#include "EngineCore/HighLevel/Rendering/RendererHUDManager.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Core/Memory.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceContext.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GLES2/GLES2Functions.h"
#include "EngineCore/LowLevel/Graphics/GFXFont.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderTarget.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace HUDRenderingSupport {

using namespace Corvane::EngineCore;

constexpr u16 kSize = 64;

struct RGB {
    int r, g, b;
};

class HUDDrawTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        window = GLES2TestSupport::MesaWindow();
        // A fatal failure inside the helper only leaves the helper; the wrapper makes it end SetUp
        // too, before the tree is made without a device.
        ASSERT_NO_FATAL_FAILURE(GLES2TestSupport::StartKernelDevice(device, window, kSize));
        tree = CORVANE_NEW(HUDTree, MemoryCategory::HUD);
        ASSERT_NE(tree, nullptr);
        tree->SetViewport(0.0f, 0.0f, 1.0f, 1.0f);
        manager.SetRenderer(kernel->GetRenderer());
    }
    void TearDown() override
    {
        // The order matters: the manager lets go of the tree before it is released, fonts go
        // before the textures they draw from, and the device stops last. After a SetUp that ended
        // early the tree is still null.
        manager.Clear();
        if (tree != nullptr)
            tree->Release();
        for (GFXFont* font : fonts)
            font->Release();
        for (GFXTexture* texture : textures)
            texture->Release();
        GLES2TestSupport::StopKernelDevice(device);
    }

    // A root component of the test's tree with no border, so that edges show only its fill.
    HUDElement* Component(u8 kind, const char* tag, Vector2 position, Vector2 size, u32 background)
    {
        HUDElement* e = tree->CreateComponent(kind, tag);
        EXPECT_NE(e, nullptr);
        e->position = position;
        e->SetSize(size);
        e->backgroundColor = background;
        e->borderColor = 0x00000000;
        return e;
    }

    // One frame: the tree drawn over a black clear, the picture read back.
    void Draw()
    {
        manager.AddTree(tree);
        device->inputs.iClearColor = 0x000000FF;
        ASSERT_TRUE(device->BeginScene(true, true, true));
        // A failed render is recorded without leaving, so that EndScene still closes the scene
        // that BeginScene opened.
        EXPECT_TRUE(manager.Render(true));
        EXPECT_TRUE(device->EndScene());
        pixels.assign(kSize * kSize * 4, 0);
        ASSERT_TRUE(device->GetCurrentRenderTarget()->ReadPixels(pixels.data(), u32(pixels.size()), 0, 0, kSize, kSize,
                                                                 GFXRenderTarget::kPixelsRGBA));
    }

    RGB At(int x, int y) const
    {
        const u8* p = &pixels[(y * kSize + x) * 4];
        return RGB{p[0], p[1], p[2]};
    }
    static bool Near(const RGB& a, const RGB& b, int tolerance = 8)
    {
        return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
    }
    // The screen point at a pixel's centre.
    static Vector2 Centre(int x, int y)
    {
        // The half pixel keeps points off the picture's edges and middle: column 0 gives -0.984
        // and column 32 gives 0.016.
        return Vector2((f32(x) + 0.5f) / kSize * 2.0f - 1.0f, (f32(y) + 0.5f) / kSize * 2.0f - 1.0f);
    }

    GFXTexture* Texture(u16 width, u16 height, const std::vector<u8>& rgba)
    {
        auto* texture = static_cast<GFXTexture*>(GFXTexture::Create());
        EXPECT_TRUE(texture->CreateRGBA(width, height, 1, GFXTexture::kPlain, 0, 0, rgba.data(), u32(rgba.size()),
                                        GFXTexture::PackSource(3, 1)));
        // The list holds the reference that TearDown releases, so a test must not release the
        // texture itself.
        textures.push_back(texture);
        return texture;
    }

    // A texture font whose glyphs are white boxes, narrower for some characters than others.
    GFXFont* BoxFont()
    {
        constexpr u32 side = 256, cell = 16;
        std::vector<u8> texels(side * side * 4, 0);
        for (u32 g = 33; g < 256; ++g) {
            const u32 column = g % 16, row = g / 16;
            for (u32 y = 3; y < cell - 3; ++y)
                for (u32 x = 1; x < 5 + (g % 7); ++x) {
                    // Codes run through a 16 x 16 grid of cells, with row 0 in the highest texel
                    // rows. Code 42 has column 10 and row 2, so its box fills x 161..164 and y
                    // 211..220.
                    u8* t = &texels[(((15 - row) * cell + y) * side + column * cell + x) * 4];
                    t[0] = t[1] = t[2] = t[3] = 255;
                }
        }
        GFXTexture* texture = Texture(side, side, texels);
        GFXFont* font = nullptr;
        EXPECT_TRUE(GFXFont::Create(GFXFont::kKindTexture, font));
        font->SetTexture(texture);
        font->SetScript(0xFF);
        // Widths are stored as 255ths of a 16-texel cell: 6 + g % 7 texels, at most 12, which
        // gives 191 and fits a byte. Each is wider than its box, which leaves the gap between
        // glyphs.
        for (u32 g = 0; g < 256; ++g)
            font->GetWidths()[g] = u8((6 + (g % 7)) * 255 / 16);
        fonts.push_back(font);
        return font;
    }

    Kernel* kernel = Kernel::GetInstance();
    GFXDeviceGLES_Window_EGL* window = nullptr;
    GFXDevice* device = nullptr;
    HUDTree* tree = nullptr;
    RendererHUDManager manager;
    std::vector<u8> pixels;
    std::vector<GFXTexture*> textures;
    std::vector<GFXFont*> fonts;
};

} // namespace HUDRenderingSupport
