// 2,000 small textured quads, each changing the blending or the texture, drawn through the
// device context's apply and draw on Mesa's OpenGL ES 1.1, against a plain loop making the
// same GL calls on the same context. The ratio is what the state cache and its dirty bits
// cost. Both loops are recorded once and compared call by call before timing.

#include "../Support/BenchClock.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceContext.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GLES/GFXDeviceGLES_Window_EGL.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GLES/GLESFunctions.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GLES/GLESRecorder.h"

#include <benchmark/benchmark.h>

#include <GLES/gl.h>
#include <GLES/glext.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

using namespace Corvane::EngineCore;
using Context = GFXDeviceContext;

// Draws the same 2,000 quads in two ways on one GL context and prints best time over best time, so
// a result above 1 means the device context costs more than the bare calls. The fixture opens the
// window, creates two textures, fills the vertex array and draws every quad once before anything
// is compared. DrawOurs goes through the context's cached state and DrawPlain goes around it, so
// they can alternate only while both leave GL in the same state. SameCalls has to confirm matching
// calls before the timing loop runs.
constexpr u32 kQuads = 2000;
constexpr int kPasses = 20;

struct Vertex {
    float x, y, z, u, v;
};

using BenchClock::Seconds;

struct Fixture {
    GFXDeviceGLES_Window_EGL* window = nullptr;
    GFXDevice device;
    Context* context = nullptr;
    u32 textures[2] = {};
    std::vector<Vertex> vertices;
    bool ready = false;

    Fixture()
    {
        // Mesa's llvmpipe reads its rasterizer thread count from this variable, so it has to be
        // set before the window and its context exist.
        setenv("LP_NUM_THREADS", "1", 1);
        Log::Enable(0);
        window = GFXDeviceGLES_Window_EGL::Create(256, 256);
        // A failure here leaves ready false and context null, so callers have to test ready before
        // they draw.
        if (window == nullptr || !device.Init(0, 0, 256, 256, 0, 1, 0, false, window, 0))
            return;
        std::vector<u8> texels(4 * 4 * 4, 0xC0);
        for (u32& texture : textures)
            device.CreateTexture(&texture, 3, 4, 4, 1, 0, 0, texels.data(), u32(texels.size()), 3);
        // Two-pixel quads: the GPU's share of the work stays small beside the calls.
        for (u32 i = 0; i < kQuads; ++i) {
            // Rows hold 128 quads: quad 130 is column 2 of row 1, at x = -0.97, y = -0.88. Quad
            // 1999 falls in row 15 at y = 0.8, so the whole grid stays between -1 and 1.
            const float x = -1.0f + 0.015f * (i % 128), y = -1.0f + 0.12f * (i / 128);
            // Bit 0 of the corner moves along x and bit 1 along y, giving (0,0), (1,0), (0,1),
            // (1,1), the order in which a four-vertex strip covers the quad.
            for (int corner = 0; corner < 4; ++corner)
                vertices.push_back({x + 0.015f * (corner & 1), y + 0.015f * (corner >> 1), 0.0f, float(corner & 1),
                                    float(corner >> 1)});
        }
        device.BeginFrame();
        device.BeginScene(true, true, false);
        device.SetupViewport();
        context = device.GetCurrentContext();
        // DrawPlain sends no blend function, so the factors have to be settled here, before the
        // loops are compared.
        context->SetState(&Context::State::iBlendSrc, u32(Context::kBlendSrcAlpha), Context::kDirtyBlendSrc);
        context->SetState(&Context::State::iBlendDst, u32(Context::kBlendInvSrcAlpha), Context::kDirtyBlendDst);
        // Gets one-time state such as the combiners out of the way, since DrawPlain leaves it out.
        // It ends on quad 1999 with texture 1 and blending on, so quads 0 and 1 of the next pass
        // both bring a real change.
        for (u32 i = 0; i < kQuads; ++i)
            DrawOurs(i);
        ready = true;
    }

    ~Fixture()
    {
        device.Shutdown();
        GFXDeviceGLES_Window_EGL::Destroy(window);
    }

    void DrawOurs(u32 i)
    {
        // Four quads make a cycle: texture 0, blending off, texture 1, blending on. Each value
        // differs from the one set four quads' worth of state ago only by its own toggle, so
        // kQuads has to stay a multiple of 4 for passes to join up.
        if (i & 1)
            context->SetState(&Context::State::bBlendEnabled, (i >> 1) & 1, Context::kDirtyBlendEnabled);
        else
            context->SetStage(0, &Context::Stage::iTexture, u64(textures[(i >> 1) & 1]), 0u);
        // Quad 3 starts at vertices[12]. Positions and texture coordinates are interleaved, so
        // both streams step by the 20 bytes of a Vertex.
        context->aStreams.apStreamData[Context::kStreamPosition] = &vertices[i * 4].x;
        context->aStreams.apStreamData[Context::kStreamTexCoord0] = &vertices[i * 4].u;
        context->aStreams.aiStreamStride[Context::kStreamPosition] = sizeof(Vertex);
        context->aStreams.aiStreamStride[Context::kStreamTexCoord0] = sizeof(Vertex);
        context->Apply();
        context->Draw(GL_TRIANGLE_STRIP, 0, 4);
    }

    // What the apply and the draw send once the stage's combiners are set: written out by hand.
    void DrawPlain(const GLESFunctions& gl, u32 i)
    {
        static const GLfixed zero[4] = {0, 0, 0, 0};
        // GLfixed is 16.16 fixed point, so 0x10000 is 1.0.
        static const GLfixed white[4] = {0x10000, 0x10000, 0x10000, 0x10000};
        static const GLfixed constant[4] = {0, 0, 0, 0x10000};
        gl.MatrixMode(GL_PROJECTION);
        gl.LoadMatrixf(context->mProjection.m);
        gl.MatrixMode(GL_MODELVIEW);
        gl.LoadMatrixf(context->mView.m);
        // Multiplying after the load gives view times world, so vertices go through the world
        // matrix first.
        gl.MultMatrixf(context->mWorld.m);
        if (i & 1) {
            if ((i >> 1) & 1)
                gl.Enable(GL_BLEND);
            else
                gl.Disable(GL_BLEND);
        }
        gl.Color4x(0, 0, 0, 0);
        gl.Materialxv(GL_FRONT_AND_BACK, GL_AMBIENT, zero);
        gl.Materialxv(GL_FRONT_AND_BACK, GL_DIFFUSE, white);
        if (!(i & 1)) {
            gl.ActiveTexture(GL_TEXTURE0);
            gl.BindTexture(GL_TEXTURE_2D, textures[(i >> 1) & 1]);
            // The disable has no lasting effect but has to stay: SameCalls compares the calls
            // themselves, not the state they lead to.
            gl.Disable(GL_TEXTURE_2D);
            gl.Enable(GL_TEXTURE_2D);
            gl.MatrixMode(GL_TEXTURE);
            gl.LoadIdentity();
            gl.TexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE);
            gl.TexEnvxv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, constant);
            gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
            gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
            gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
            gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
            if (device.GetCapabilities().bAnisotropy)
                gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY_EXT, 1);
        }
        gl.ActiveTexture(GL_TEXTURE0);
        const Vertex* quad = &vertices[i * 4];
        // With no buffer bound, GL takes the pointers below as client memory addresses, not buffer
        // offsets, and reads them at the draw.
        gl.BindBuffer(GL_ARRAY_BUFFER, 0);
        gl.VertexPointer(3, GL_FLOAT, sizeof(Vertex), &quad->x);
        gl.EnableClientState(GL_VERTEX_ARRAY);
        gl.ClientActiveTexture(GL_TEXTURE0);
        gl.BindBuffer(GL_ARRAY_BUFFER, 0);
        gl.TexCoordPointer(2, GL_FLOAT, sizeof(Vertex), &quad->u);
        gl.EnableClientState(GL_TEXTURE_COORD_ARRAY);
        gl.DrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        gl.DisableClientState(GL_VERTEX_ARRAY);
        gl.ClientActiveTexture(GL_TEXTURE0);
        gl.DisableClientState(GL_TEXTURE_COORD_ARRAY);
        gl.BindBuffer(GL_ARRAY_BUFFER, 0);
    }

    // Both loops over the first quads, recorded: they must make the same calls.
    bool SameCalls()
    {
        // Sixteen quads run the cycle of four states four times. The comparison relies on
        // TakeCalls emptying the record, so that GetCalls returns the plain loop's calls alone.
        GLESRecorder recorder;
        for (u32 i = 0; i < 16; ++i)
            DrawOurs(i);
        const std::vector<std::string> ours = recorder.TakeCalls();
        for (u32 i = 0; i < 16; ++i)
            DrawPlain(*GLESFunctions::Current(), i);
        return ours == recorder.GetCalls();
    }
};

void GLES1Quads(benchmark::State& state)
{
    static Fixture fixture;
    if (!fixture.ready) {
        state.SkipWithError("no OpenGL ES 1.1 window");
        return;
    }
    static const bool same = fixture.SameCalls();
    if (!same) {
        state.SkipWithError("the two loops make different GL calls");
        return;
    }
    // Fetched once SameCalls has returned and its recorder is gone, so recording is no part of the
    // timed loops.
    const GLESFunctions& gl = *GLESFunctions::Current();
    double bestOurs = 1e30, bestReference = 1e30;
    for (auto _ : state) {
        for (int pass = 0; pass < kPasses; ++pass) {
            auto start = std::chrono::steady_clock::now();
            for (u32 i = 0; i < kQuads; ++i)
                fixture.DrawOurs(i);
            // Waiting for GL inside the timed span charges each loop for its own queued work
            // instead of leaving it to the next one.
            gl.Finish();
            const double ours = Seconds(start);
            start = std::chrono::steady_clock::now();
            for (u32 i = 0; i < kQuads; ++i)
                fixture.DrawPlain(gl, i);
            gl.Finish();
            const double reference = Seconds(start);
            bestOurs = ours < bestOurs ? ours : bestOurs;
            bestReference = reference < bestReference ? reference : bestReference;
        }
    }
    static bool printed = false;
    if (!printed) {
        printed = true;
        std::printf("ratio gles1_quads_vs_raw_gl %.3f\n", bestOurs / bestReference);
    }
}

} // namespace

BENCHMARK(GLES1Quads)->Iterations(3)->Unit(benchmark::kMillisecond);
