// One 2D group of 300 rectangles and 100 short texts through the device (Begin2D, DrawRectangle,
// DrawText, End2D) on Mesa's OpenGL ES 1.1, against a plain OpenGL ES 1.1 loop drawing the same
// quads: one draw per rectangle and per text, colours and blending set by hand.

#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GLES/GFXDeviceGLES_Window_EGL.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GLES/GLESFunctions.h"
#include "EngineCore/LowLevel/Graphics/GFXFont.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"

#include "BestOfPasses.h"

#include <benchmark/benchmark.h>

#include <GLES/gl.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

using namespace Corvane::EngineCore;

// Draws one screen of rectangles and texts in two ways and lets BestOfPasses time them in turn.
// The fixture brings up the kernel, window and device, makes an engine texture for the font and a
// plain GL texture from the same texels, and begins the scene in which all passes draw. Ours and
// Reference take their positions from Corner and use the same rectangle colours. They share one GL
// context, so Reference sets the state it needs at the start of each pass and switches its client
// arrays off at the end.
constexpr u32 kRectangles = 300;
constexpr u32 kTexts = 100;
constexpr int kPasses = 10;
const char* const kWords[] = {"Score", "Lives", "12:30", "Menu", "Play!"};

struct Fixture {
    GFXDeviceGLES_Window_EGL* window = nullptr;
    GFXDevice* device = nullptr;
    GFXTexture* texture = nullptr;
    GFXFont* font = nullptr;
    u32 plainTexture = 0;
    bool ready = false;

    Fixture()
    {
        // Limits Mesa's software rasteriser to one thread. It has to be set before the window
        // starts the driver.
        setenv("LP_NUM_THREADS", "1", 1);
        Log::Enable(0);
        Kernel* kernel = Kernel::GetInstance();
        kernel->Init(1);
        window = GFXDeviceGLES_Window_EGL::Create(256, 256);
        device = kernel->GetGFXDevice();
        if (window == nullptr || !device->Init(0, 0, 256, 256, 0, 1, 0, false, window, 0))
            return;
        // All texels are opaque white, so modulating with the texture leaves the drawing colour
        // unchanged.
        std::vector<u8> texels(128 * 128 * 4, 0xFF);
        texture = static_cast<GFXTexture*>(GFXTexture::Create());
        texture->CreateRGBA(128, 128, 1, GFXTexture::kPlain, 0, 0, texels.data(), u32(texels.size()),
                            GFXTexture::PackSource(3, 1));
        GFXFont::Create(GFXFont::kKindTexture, font);
        font->SetTexture(texture);
        device->CreateTexture(&plainTexture, 3, 128, 128, 1, 0, 0, texels.data(), u32(texels.size()), 3);
        // The frame and scene are begun once, outside the timing, and each pass then draws its 2D
        // group inside them.
        device->BeginFrame();
        device->BeginScene(true, false, false);
        ready = true;
    }

    static Vector2 Corner(u32 i, f32 size)
    {
        // Places 20 items in a row, in clip space from -1 to 1. For i = 299 that is column 19 of
        // row 14, at x = 0.9 and y = 0.82.
        return {-1.0f + 0.1f * f32(i % 20), -1.0f + 0.13f * f32(i / 20) + size * 0.0f};
    }

    void Ours()
    {
        device->Begin2D(0, 1.0f);
        for (u32 i = 0; i < kRectangles; ++i) {
            // The sum in the colour below can carry into the top byte: i = 160 turns 0x40608080
            // into 0x41008080. Reference computes the same sum, so both sides get the same
            // colours.
            const Vector2 a = Corner(i, 0.0f);
            device->DrawRectangle(a, {a.x + 0.08f, a.y + 0.1f}, true, 0x40608080u + (i & 0xFF) * 0x10000u, 0, nullptr,
                                  true, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f, true, 4);
        }
        for (u32 i = 0; i < kTexts; ++i) {
            // Taking every third position spreads the texts over the rectangles' grid. The last
            // one, i = 99, uses position 297.
            const Vector2 a = Corner(i * 3, 0.0f);
            device->DrawText(a, {a.x + 0.3f, a.y + 0.1f}, kWords[i % 5], false, false, font, 0x808080FF, 0.0f, 0.8f,
                             0.0f, 0.0f, 0.0f, 0.0f, 0, 1, 4, 0, 0xFFFF, 0, 0, 0xFFFF, 0);
        }
        device->End2D();
    }

    // The same quads with the same colours and texture, as a hand-written OpenGL ES 1.1 loop.
    void Reference(const GLESFunctions& gl)
    {
        // Room for five quads of six vertices with five floats each, the size of one text. The
        // draws read it directly, so it is filled again before each one while the pointers set
        // below stay valid.
        static f32 vertices[6 * 5 * 5];
        gl.MatrixMode(GL_PROJECTION);
        // With both matrices at identity, the positions from Corner are clip-space coordinates
        // already.
        gl.LoadIdentity();
        gl.MatrixMode(GL_MODELVIEW);
        gl.LoadIdentity();
        gl.Enable(GL_BLEND);
        gl.BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        gl.Disable(GL_DEPTH_TEST);
        gl.ActiveTexture(GL_TEXTURE0);
        gl.BindTexture(GL_TEXTURE_2D, plainTexture);
        gl.Enable(GL_TEXTURE_2D);
        gl.TexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
        // Without a bound buffer, the pointers below are taken as memory addresses. With one
        // bound, they would be offsets into it.
        gl.BindBuffer(GL_ARRAY_BUFFER, 0);
        gl.EnableClientState(GL_VERTEX_ARRAY);
        gl.EnableClientState(GL_TEXTURE_COORD_ARRAY);
        // 20 bytes are five floats: three for the position, then two for the coordinates that
        // start at vertices + 3.
        gl.VertexPointer(3, GL_FLOAT, 20, vertices);
        gl.TexCoordPointer(2, GL_FLOAT, 20, vertices + 3);
        auto quad = [&](u32 at, f32 x0, f32 y0, f32 x1, f32 y1) {
            // The first four corners go round the outline, so they draw the quad as a fan. All six
            // together form two separate triangles, as the texts need them.
            const f32 corners[6][5] = {{x0, y0, 0, 0, 0}, {x0, y1, 0, 0, 1}, {x1, y1, 0, 1, 1},
                                       {x1, y0, 0, 1, 0}, {x0, y0, 0, 0, 0}, {x1, y1, 0, 1, 1}};
            for (u32 k = 0; k < 6; ++k)
                for (u32 j = 0; j < 5; ++j)
                    vertices[(at * 6 + k) * 5 + j] = corners[k][j];
        };
        for (u32 i = 0; i < kRectangles; ++i) {
            const Vector2 a = Corner(i, 0.0f);
            const u32 c = 0x40608080u + (i & 0xFF) * 0x10000u;
            // Red, green and blue are doubled on their way to 16.16 fixed point, so a byte of 0x80
            // gives 128 * 514 = 65792, just over 1.0. Alpha is not doubled, and 0x80 gives 32896,
            // about one half.
            gl.Color4x(GLfixed((c >> 24) * 2 * 257), GLfixed((c >> 16 & 0xFF) * 2 * 257), GLfixed((c >> 8 & 0xFF) * 2 * 257),
                       GLfixed((c & 0xFF) * 257));
            quad(0, a.x, a.y, a.x + 0.08f, a.y + 0.1f);
            gl.DrawArrays(GL_TRIANGLE_FAN, 0, 4);
        }
        for (u32 i = 0; i < kTexts; ++i) {
            const Vector2 a = Corner(i * 3, 0.0f);
            // Opaque white, which is what the texts' 0x808080FF becomes under the same doubling.
            gl.Color4x(0x10000, 0x10000, 0x10000, 0x10000);
            // Puts five quads of width 0.06 side by side, the last from 0.24 to 0.30, so that one
            // call draws the whole text with 5 * 6 = 30 vertices.
            for (u32 g = 0; g < 5; ++g)
                quad(g, a.x + 0.06f * f32(g), a.y, a.x + 0.06f * f32(g + 1), a.y + 0.08f);
            gl.DrawArrays(GL_TRIANGLES, 0, 30);
        }
        // Leaves no client array enabled that could still point at vertices when the device draws
        // its next pass.
        gl.DisableClientState(GL_VERTEX_ARRAY);
        gl.DisableClientState(GL_TEXTURE_COORD_ARRAY);
    }
};

void Hud2D(benchmark::State& state)
{
    static Fixture fixture;
    if (!fixture.ready) {
        state.SkipWithError("no OpenGL ES 1.1 window");
        return;
    }
    const GLESFunctions& gl = *GLESFunctions::Current();
    BestOfPasses best;
    // GL must finish after each side, so the work of one is not charged to the other.
    best.Run(state, kPasses, [&] { fixture.Ours(); }, [&] { fixture.Reference(gl); }, [&] { gl.Finish(); });
    static bool printed = false;
    if (!printed) {
        printed = true;
        std::printf("ratio hud_2d_vs_raw_gl %.3f\n", best.ours / best.reference);
        std::printf("best %.3f ms against %.3f ms\n", best.ours * 1e3, best.reference * 1e3);
    }
}

} // namespace

// Three iterations of ten passes give each side 30 runs.
BENCHMARK(Hud2D)->Iterations(3)->Unit(benchmark::kMillisecond);
