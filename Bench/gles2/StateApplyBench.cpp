// state_apply_draw_vs_raw_gl: 5,000 small draws switching between two materials (blending,
// depth test and texture) through the device context's state cache, apply and draw, against
// raw OpenGL ES 2.0 calls doing the same on Mesa.

#include "../Support/BenchClock.h"
#include "../Support/GLES2BenchDevice.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceContext.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GLES/GFXDeviceGLES_Window_EGL.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GLES2/GLES2Functions.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GLES2/GLES2Library.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace {

using namespace Corvane::EngineCore;

// Draws the same triangle with the same program and materials in two ways, through
// GFXDeviceContext in Ours and with direct GL calls in Raw. Both work in one GL context, so each
// starts from the state the other left behind. The last draw, i = 4999, uses material 1 on both
// sides, since 4999 / 4 = 1249 is odd, so both leave the same blending, depth test and texture.
// StateApplyDraw runs the two in turn and compares their best times.
constexpr u32 kDraws = 5000;

// The two flags hold 0 or 1 and go to the context as they are, while Raw turns them into enable
// and disable calls.
struct Material {
    u32 blend;
    u32 depthTest;
    GLuint texture;
};

struct Fixture {
    GFXDeviceGLES_Window_EGL* window = nullptr;
    GFXDevice device;
    GFXDeviceContext context;
    const GFXDevice::LinkedProgram* program = nullptr;
    Material materials[2] = {};
    // One small triangle: positions and coordinates.
    f32 positions[9] = {-0.5f, -0.5f, 0.0f, 0.5f, -0.5f, 0.0f, 0.0f, 0.5f, 0.0f};
    f32 coordinates[6] = {0.0f, 0.0f, 1.0f, 0.0f, 0.5f, 1.0f};
    bool ready = false;

    Fixture()
    {
        if (!GLES2BenchDevice::Open(window, device))
            return;
        device.caps.bStencilBuffer = 1;
        // The program has to be requested before FindLinkedProgram can be asked for it with the
        // same two keys.
        if (!device.UseGenericProgram(0, 0x100))
            return;
        program = device.FindLinkedProgram(false, 0, 0x100);
        const u8 white[4] = {255, 255, 255, 255}, grey[4] = {128, 128, 128, 128};
        for (u32 i = 0; i < 2; ++i) {
            glGenTextures(1, &materials[i].texture);
            glBindTexture(GL_TEXTURE_2D, materials[i].texture);
            // With a single texel the coordinates do not affect the colour that is sampled.
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, i == 0 ? white : grey);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
            // Material 0 gets the depth test without blending and material 1 blending without the
            // depth test, so a switch changes both states as well as the texture.
            materials[i].blend = i;
            materials[i].depthTest = 1 - i;
        }
        context.pDevice = &device;
        context.iStageCount = 1;
        context.iProgram = program->iName;
        // These tables belong to the linked program, which must stay alive as long as the context
        // draws with it. Raw reads its locations from the same program.
        context.pProgramUniforms = program->aVertexUniforms;
        context.pProgramConstants = program->aFragmentUniforms;
        context.pProgramSamplers = program->aSamplers;
        // The streams point into the fixture's own arrays, so the fixture must stay where it is.
        // The strides are those of tightly packed data: 12 bytes for three floats, 8 for two.
        context.aStreams.apStreamData[GFXDeviceContext::kStreamPosition] = positions;
        context.aStreams.aiStreamStride[GFXDeviceContext::kStreamPosition] = 12;
        context.aStreams.apStreamData[GFXDeviceContext::kStreamTexCoord0] = coordinates;
        context.aStreams.aiStreamStride[GFXDeviceContext::kStreamTexCoord0] = 8;
        ready = program != nullptr && program->iName != 0;
    }
};

using BenchClock::Seconds;

// Negative when a draw was refused.
double Ours(Fixture& f)
{
    GFXDeviceContext::SetDriverType(GFXDeviceContext::kDriverGLES2);
    GFXDeviceContext& c = f.context;
    const auto start = std::chrono::steady_clock::now();
    for (u32 i = 0; i < kDraws; ++i) {
        // Draws 0 to 3 use material 0, draws 4 to 7 material 1, and so on, so only one draw in
        // four brings a change.
        const Material& m = f.materials[(i / 4) % 2];
        // Set for every draw, even when the value is the same as before, so the cost of handling
        // repeated values is part of the measurement.
        c.SetState(&GFXDeviceContext::State::bBlendEnabled, m.blend, GFXDeviceContext::kDirtyBlendEnabled);
        c.SetState(&GFXDeviceContext::State::bDepthTestEnabled, m.depthTest, GFXDeviceContext::kDirtyDepthTestEnabled);
        c.aStages[0].iTexture = m.texture;
        c.Apply();
        // A measured time cannot be negative, so -1 is free to tell the caller that the run
        // failed.
        if (!c.Draw(GL_TRIANGLES, 0, 3))
            return -1.0;
    }
    glFinish();
    return Seconds(start);
}

double Raw(Fixture& f)
{
    const GFXDevice::LinkedProgram& p = *f.program;
    const i32* vertex = p.aVertexUniforms;
    const GLint mvp = vertex[7];  // uVPModelViewProjRow0
    // The identity reads the same by rows and by columns, so the order of its elements does not
    // matter.
    const GLfloat identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    const auto start = std::chrono::steady_clock::now();
    glUseProgram(static_cast<GLuint>(p.iName));
    // A sampler uniform keeps its value in the program, so setting it once before the loop is
    // enough. A negative location means that the program has no such uniform.
    if (p.aSamplers[0] >= 0)
        glUniform1i(p.aSamplers[0], 0);
    // Matches neither index, so the first draw sets all the states.
    u32 current = 2;
    for (u32 i = 0; i < kDraws; ++i) {
        const u32 index = (i / 4) % 2;
        const Material& m = f.materials[index];
        // A hand-written state cache: the block runs for 1,250 of the 5,000 draws.
        if (index != current) {
            m.blend ? glEnable(GL_BLEND) : glDisable(GL_BLEND);
            m.depthTest ? glEnable(GL_DEPTH_TEST) : glDisable(GL_DEPTH_TEST);
            glBindTexture(GL_TEXTURE_2D, m.texture);
            current = index;
        }
        // The matrix is sent again for each draw, row r to location mvp + r, which relies on the
        // four rows having consecutive locations.
        for (u32 r = 0; r < 4; ++r)
            if (mvp >= 0)
                glUniform4fv(mvp + static_cast<GLint>(r), 1, identity + 4 * r);
        glVertexAttribPointer(5, 2, GL_FLOAT, GL_FALSE, 8, f.coordinates);
        glEnableVertexAttribArray(5);
        glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 12, f.positions);
        glEnableVertexAttribArray(0);
        glDrawArrays(GL_TRIANGLES, 0, 3);
        glDisableVertexAttribArray(5);
        glDisableVertexAttribArray(0);
    }
    // Ends the timed part as in Ours, so both sides include the time the driver needs to complete
    // the draws.
    glFinish();
    return Seconds(start);
}

void StateApplyDraw(benchmark::State& state)
{
    static Fixture fixture;
    if (!fixture.ready) {
        state.SkipWithError("no OpenGL ES 2.0 context");
        return;
    }
    // GL calls go to the current context, so this must come before either side draws.
    fixture.window->MakeCurrent();
    double bestOurs = 1e30, bestRaw = 1e30;
    for (auto _ : state) {
        for (int pass = 0; pass < 5; ++pass) {
            // The sides alternate within each pass, so a slow spell of the machine is likely to
            // touch both rather than one.
            const double ours = Ours(fixture);
            if (ours < 0.0) {
                state.SkipWithError("the context refused a draw");
                return;
            }
            const double raw = Raw(fixture);
            bestOurs = ours < bestOurs ? ours : bestOurs;
            bestRaw = raw < bestRaw ? raw : bestRaw;
        }
    }
    static bool printed = false;
    if (!printed) {
        printed = true;
        std::printf("ratio state_apply_draw_vs_raw_gl %.3f\n", bestOurs / bestRaw);
    }
}

} // namespace

// Two iterations of five passes give each side ten runs to take its best from.
BENCHMARK(StateApplyDraw)->Iterations(2)->Unit(benchmark::kMillisecond);
