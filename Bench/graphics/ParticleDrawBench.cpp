// 20 particle systems of 600 camera-facing particles drawn through the device's particle pass on
// Mesa's OpenGL ES 1.1, against a plain loop that builds the same quads in a client array and
// draws them with the same GL state. Prints the ratio of their best times.

#include "../Support/BenchClock.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceContext.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GLES/GFXDeviceGLES_Window_EGL.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GLES/GLESFunctions.h"

#include <benchmark/benchmark.h>

#include <GLES/gl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

using namespace Corvane::EngineCore;
using Particle = GFXParticleSystemInstance::Particle;

// Together 12,000 particles, or 72,000 vertices, a pass, in 20 draw calls on the plain side.
constexpr u32 kSystems = 20;
constexpr u32 kParticles = 600;
constexpr int kPasses = 10;

using BenchClock::Seconds;

// One interleaved vertex of 24 bytes: 12 for the position, 4 for the colour and 8 for the texture
// coordinates. The colour is kept as bytes, so GL reads red, green, blue, alpha in memory order on
// any machine.
struct PlainVertex {
    float x, y, z;
    u8 rgba[4];
    float u, v;
};

struct Fixture {
    GFXDeviceGLES_Window_EGL* window = nullptr;
    GFXDevice device;
    std::vector<std::vector<Particle>> systems;
    std::vector<PlainVertex> plain;
    // A GL texture name, which the plain path binds directly.
    u32 whiteTexture = 0;
    bool ready = false;

    Fixture()
    {
        // Has to precede the window: Mesa reads the variable when its software rasteriser starts.
        setenv("LP_NUM_THREADS", "1", 1);
        Log::Enable(0);
        window = GFXDeviceGLES_Window_EGL::Create(256, 256);
        if (window == nullptr || !device.Init(0, 0, 256, 256, 0, 1, 0, false, window, 0))
            return;
        // All white, so modulating by the texture leaves the vertex colour as it is.
        std::vector<u8> texels(4 * 4 * 4, 0xFF);
        device.CreateTexture(&whiteTexture, 3, 4, 4, 1, 0, 0, texels.data(), u32(texels.size()), 3);
        systems.resize(kSystems);
        for (u32 s = 0; s < kSystems; ++s)
            for (u32 i = 0; i < kParticles; ++i) {
                Particle p{};
                // A row for each system. Neighbours sit 0.003 apart, while the plain path makes
                // quads 0.008 wide, so they overlap and blend over one another.
                p.vPosition = {-0.9f + 0.003f * f32(i), -0.9f + 0.09f * f32(s), 0.0f};
                p.fSize = 0.004f;
                // Adds 0 to 63 to a low byte of 0x80, which ends at 0xBF at most and never carries
                // into the next channel. The plain path reads that byte as alpha.
                p.iColor = 0xFF804080u + (i & 0x3F);
                p.iLife = 100;
                systems[s].push_back(p);
            }
        // Room for one system, 3,600 vertices, allocated here so that the timed loop only refills
        // it.
        plain.resize(kParticles * 6);
        device.BeginFrame();
        device.BeginScene(true, true, false);
        device.SetViewMatrix(Matrix44(), nullptr);
        device.SetWorldMatrix(Matrix44(), nullptr);
        ready = true;
    }

    ~Fixture()
    {
        // The device goes before the window whose context it draws with.
        device.Shutdown();
        GFXDeviceGLES_Window_EGL::Destroy(window);
    }

    void DrawOurs()
    {
        device.BeginParticles(nullptr, false, 0.1f, 100.0f);
        for (const auto& particles : systems)
            device.DrawParticleSystem(particles.data(), kParticles, nullptr, false, false, false, false, 1.0f, 8.0f,
                                      0.5f, 1.0f, 1.0f, nullptr, false, false, false, 1, 1, false);
        device.EndParticles();
    }

    void DrawPlain(const GLESFunctions& gl)
    {
        // No matrix is loaded in this method, so the quads pass through whatever matrices the
        // context already holds.
        gl.Enable(GL_BLEND);
        gl.BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        gl.Enable(GL_DEPTH_TEST);
        // Depth is tested but not written, so overlapping translucent quads don't hide one
        // another.
        gl.DepthMask(GL_FALSE);
        gl.ActiveTexture(GL_TEXTURE0);
        gl.BindTexture(GL_TEXTURE_2D, whiteTexture);
        gl.Enable(GL_TEXTURE_2D);
        gl.TexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
        gl.EnableClientState(GL_VERTEX_ARRAY);
        gl.EnableClientState(GL_COLOR_ARRAY);
        gl.EnableClientState(GL_TEXTURE_COORD_ARRAY);
        // Two triangles with the same winding. The corners also give the texture coordinates: (c +
        // 1) / 2 turns -1 into 0 and 1 into 1.
        const float corners[6][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}, {-1, -1}, {1, 1}};
        for (const auto& particles : systems) {
            // Starts at the front again for each system. This is allowed because GL has finished
            // reading client arrays when the draw call returns.
            PlainVertex* v = plain.data();
            for (const Particle& p : particles) {
                // The colour is unpacked once a particle and shared by its six vertices.
                const u8 rgba[4] = {u8(p.iColor >> 24), u8(p.iColor >> 16), u8(p.iColor >> 8), u8(p.iColor)};
                for (const auto& c : corners) {
                    *v++ = PlainVertex{p.vPosition.x + c[0] * p.fSize, p.vPosition.y + c[1] * p.fSize, p.vPosition.z,
                                       {rgba[0], rgba[1], rgba[2], rgba[3]}, (c[0] + 1) / 2, (c[1] + 1) / 2};
                }
            }
            gl.VertexPointer(3, GL_FLOAT, sizeof(PlainVertex), &plain[0].x);
            gl.ColorPointer(4, GL_UNSIGNED_BYTE, sizeof(PlainVertex), plain[0].rgba);
            gl.TexCoordPointer(2, GL_FLOAT, sizeof(PlainVertex), &plain[0].u);
            gl.DrawArrays(GL_TRIANGLES, 0, GLsizei(kParticles * 6));
        }
        gl.DisableClientState(GL_VERTEX_ARRAY);
        gl.DisableClientState(GL_COLOR_ARRAY);
        gl.DisableClientState(GL_TEXTURE_COORD_ARRAY);
    }
};

void ParticleDraw(benchmark::State& state)
{
    static Fixture fixture;
    if (!fixture.ready) {
        state.SkipWithError("no OpenGL ES 1.1 window");
        return;
    }
    const GLESFunctions& gl = *GLESFunctions::Current();
    // An untimed draw, so that any work done only the first time stays out of the measurements.
    fixture.DrawOurs();
    gl.Finish();
    // Kept outside the loop, so the best is taken over 3 iterations of 10 passes.
    double bestOurs = 1e30, bestReference = 1e30;
    for (auto _ : state) {
        for (int pass = 0; pass < kPasses; ++pass) {
            auto start = std::chrono::steady_clock::now();
            fixture.DrawOurs();
            // Inside the timed span: without it the clock could stop while commands were still
            // queued, and that work would fall into the other side's time.
            gl.Finish();
            bestOurs = std::min(bestOurs, Seconds(start));
            start = std::chrono::steady_clock::now();
            fixture.DrawPlain(gl);
            gl.Finish();
            bestReference = std::min(bestReference, Seconds(start));
        }
    }
    // The function may be called again, but the ratio is printed only once.
    static bool printed = false;
    if (!printed) {
        printed = true;
        std::printf("ratio particle_draw_vs_raw_gl %.3f\n", bestOurs / bestReference);
    }
}

} // namespace

BENCHMARK(ParticleDraw)->Iterations(3)->Unit(benchmark::kMillisecond);
