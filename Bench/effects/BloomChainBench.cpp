// Bloom, contrast and gamma run by the render target's post-effect chain at 1024 x 768 on Mesa's
// OpenGL ES 2.0, against a raw OpenGL ES 2.0 sequence of the same full-screen draws with the same
// programs and framebuffers: the GL calls of one chain frame are captured once, their redundant
// state changes dropped, and the rest replayed straight through the GL table. Ten frames each;
// prints the ratio of their best times.

#include "../Support/BenchClock.h"
#include "../Support/GLES2BenchDevice.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GLES/GFXDeviceGLES_Window_EGL.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GLES2/GLES2Functions.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderTarget.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <vector>

namespace {

using namespace Corvane::EngineCore;

// Times the render target's post-effect chain against a replay of the GL calls that one such frame
// makes. The fixture opens the device, runs the chain until its resources exist, then installs a
// table of Spy functions for a single frame. Each spy forwards to the real table and records its
// call in the Capture behind the global pointer, where settings that repeat the current state are
// dropped. The real table goes back in before any timing, so neither timed side pays for
// recording. Replay then walks the stored list, and both sides run the same number of frames and
// end in Finish.
constexpr u16 kWidth = 1024;
constexpr u16 kHeight = 768;
constexpr int kFrames = 10;

using BenchClock::Seconds;

// One GL call of the raw sequence.
struct Call {
    // The kind is also the first number of a key in Capture::last, which keeps the state of
    // different GL calls apart.
    enum Kind {
        kBindFramebuffer, kViewport, kUseProgram, kUniform4fv, kUniform1i, kActiveTexture, kBindTexture,
        kTexParameteri, kEnable, kDisable, kBlendFunc, kScissor, kBindBuffer, kVertexAttribPointer,
        kEnableVertexAttribArray, kDisableVertexAttribArray, kCopyTexImage2D, kCopyTexSubImage2D, kDrawArrays,
        kDrawElements
    } kind;
    // Integer arguments in the order the GL function takes them. Eight is the most a recorded call
    // needs (the two texture copies), and Make does not check the length, so a longer list would
    // write past the array.
    std::array<GLint, 8> i{};
    // A copy of the uniform values, because the caller's array need not outlive the call.
    std::vector<GLfloat> f;
    // A buffer offset or a client address. Only the address is kept, so data in client memory must
    // stay in place until the last replay.
    const void* pointer = nullptr;
};

// Records the calls that make up the draws, keeping only those that change GL state.
struct Capture {
    // The table the spies forward to, so the captured frame is really drawn while it is recorded.
    const GLES2Functions* real = nullptr;
    std::vector<Call> calls;
    // The last value seen for each piece of state. A key is the call's kind followed by whatever
    // selects the state, such as program and location for a uniform; a missing key means the frame
    // has not set that state yet.
    std::map<std::vector<GLint>, std::vector<GLfloat>> last;
    // Part of the uniform keys, since GL stores uniform values in the program object and not in
    // the context.
    GLint program = 0;
    GLint activeUnit = 0;
    // The texture bound on each unit. Texture parameters belong to the texture object, so their
    // keys need its name and not the unit's.
    std::map<GLint, GLint> boundTexture;

    // Keeps a call only if it changes the value under its key. The comparison is with the latest
    // value alone: setting A, A, B, A keeps the first, third and fourth calls. The first setting
    // of a state is kept even if GL already had that value before the capture began.
    void Add(Call call, std::vector<GLint> key, std::vector<GLfloat> value = {})
    {
        auto it = last.find(key);
        if (it != last.end() && it->second == value)
            return;
        last[key] = value;
        calls.push_back(std::move(call));
    }
};

// The spies must have GL's plain function signatures and cannot carry a context, so they reach the
// recording through this pointer. They use it unchecked, so it has to be set for as long as the
// spy table is installed.
Capture* capture = nullptr;

// Integers that are not given stay zero.
Call Make(Call::Kind kind, std::initializer_list<GLint> ints, std::vector<GLfloat> floats = {},
          const void* pointer = nullptr)
{
    Call c{kind, {}, std::move(floats), pointer};
    std::copy(ints.begin(), ints.end(), c.i.begin());
    return c;
}

// Lets integer state share the float value type of Capture::last. Floats hold integers exactly up
// to 16,777,216, so different enums such as 0x8892 and 0x8893 still compare as different.
std::vector<GLfloat> AsFloats(std::initializer_list<GLint> ints)
{
    return std::vector<GLfloat>(ints.begin(), ints.end());
}

// Like the spies after it, this makes the real call first and then records it. The target is not
// part of the key because OpenGL ES 2.0 has just one framebuffer target.
void GL_APIENTRY SpyBindFramebuffer(GLenum t, GLuint f)
{
    capture->real->BindFramebuffer(t, f);
    capture->Add(Make(Call::kBindFramebuffer, {GLint(t), GLint(f)}), {Call::kBindFramebuffer}, AsFloats({GLint(f)}));
}
void GL_APIENTRY SpyViewport(GLint x, GLint y, GLsizei w, GLsizei h)
{
    capture->real->Viewport(x, y, w, h);
    capture->Add(Make(Call::kViewport, {x, y, w, h}), {Call::kViewport}, AsFloats({x, y, w, h}));
}
// The current program is noted even when Add drops the call, because the uniform spies build their
// keys from it.
void GL_APIENTRY SpyUseProgram(GLuint p)
{
    capture->real->UseProgram(p);
    capture->program = GLint(p);
    capture->Add(Make(Call::kUseProgram, {GLint(p)}), {Call::kUseProgram}, AsFloats({GLint(p)}));
}
// The count is in vectors of four, so a call with c = 2 copies eight floats. The key holds the
// program and the location: switching to another program and back does not make an unchanged
// uniform count as new.
void GL_APIENTRY SpyUniform4fv(GLint l, GLsizei c, const GLfloat* v)
{
    capture->real->Uniform4fv(l, c, v);
    std::vector<GLfloat> values(v, v + 4 * c);
    capture->Add(Make(Call::kUniform4fv, {l, c}, values), {Call::kUniform4fv, capture->program, l}, values);
}
void GL_APIENTRY SpyUniform1i(GLint l, GLint v)
{
    capture->real->Uniform1i(l, v);
    capture->Add(Make(Call::kUniform1i, {l, v}), {Call::kUniform1i, capture->program, l}, AsFloats({v}));
}
void GL_APIENTRY SpyActiveTexture(GLenum u)
{
    capture->real->ActiveTexture(u);
    capture->activeUnit = GLint(u);
    capture->Add(Make(Call::kActiveTexture, {GLint(u)}), {Call::kActiveTexture}, AsFloats({GLint(u)}));
}
// The key is the active unit, so binding one texture on two units keeps both calls.
void GL_APIENTRY SpyBindTexture(GLenum t, GLuint n)
{
    capture->real->BindTexture(t, n);
    capture->boundTexture[capture->activeUnit] = GLint(n);
    capture->Add(Make(Call::kBindTexture, {GLint(t), GLint(n)}), {Call::kBindTexture, capture->activeUnit},
                 AsFloats({GLint(n)}));
}
// Keyed by the texture now bound on the active unit: a filter already set on a texture is not
// recorded again after other textures were bound in between.
void GL_APIENTRY SpyTexParameteri(GLenum t, GLenum p, GLint v)
{
    capture->real->TexParameteri(t, p, v);
    capture->Add(Make(Call::kTexParameteri, {GLint(t), GLint(p), v}),
                 {Call::kTexParameteri, capture->boundTexture[capture->activeUnit], GLint(p)}, AsFloats({v}));
}
void GL_APIENTRY SpyEnable(GLenum c)
{
    capture->real->Enable(c);
    capture->Add(Make(Call::kEnable, {GLint(c)}), {Call::kEnable, GLint(c)}, {1.0f});
}
// Shares the kEnable key with SpyEnable, with 0 against 1, so each sees the other's effect.
// Enable, Enable, Disable on one capability keeps the first and the last call.
void GL_APIENTRY SpyDisable(GLenum c)
{
    capture->real->Disable(c);
    capture->Add(Make(Call::kDisable, {GLint(c)}), {Call::kEnable, GLint(c)}, {0.0f});
}
void GL_APIENTRY SpyBlendFunc(GLenum s, GLenum d)
{
    capture->real->BlendFunc(s, d);
    capture->Add(Make(Call::kBlendFunc, {GLint(s), GLint(d)}), {Call::kBlendFunc}, AsFloats({GLint(s), GLint(d)}));
}
void GL_APIENTRY SpyScissor(GLint x, GLint y, GLsizei w, GLsizei h)
{
    capture->real->Scissor(x, y, w, h);
    capture->Add(Make(Call::kScissor, {x, y, w, h}), {Call::kScissor}, AsFloats({x, y, w, h}));
}
void GL_APIENTRY SpyBindBuffer(GLenum t, GLuint b)
{
    capture->real->BindBuffer(t, b);
    capture->Add(Make(Call::kBindBuffer, {GLint(t), GLint(b)}), {Call::kBindBuffer, GLint(t)}, AsFloats({GLint(b)}));
}
// GL ties an attribute to the array buffer bound at the time of this call. The binding is
// therefore part of the compared value: the same offset into another buffer is a different state
// and must be kept.
void GL_APIENTRY SpyVertexAttribPointer(GLuint i, GLint s, GLenum t, GLboolean n, GLsizei st, const void* p)
{
    capture->real->VertexAttribPointer(i, s, t, n, st, p);
    // Looking up an unseen key inserts an empty value, which is read here as buffer 0. The empty
    // entry does no harm later, since it never equals the one-float value of a real bind and that
    // bind is still recorded.
    const GLint bufferBinding = GLint(capture->last[{Call::kBindBuffer, GL_ARRAY_BUFFER}].empty()
                                          ? 0
                                          : capture->last[{Call::kBindBuffer, GL_ARRAY_BUFFER}][0]);
    capture->Add(Make(Call::kVertexAttribPointer, {GLint(i), s, GLint(t), n, st}, {}, p),
                 {Call::kVertexAttribPointer, GLint(i)},
                 {GLfloat(s), GLfloat(t), GLfloat(n), GLfloat(st), GLfloat(reinterpret_cast<std::uintptr_t>(p)),
                  GLfloat(bufferBinding)});
}
void GL_APIENTRY SpyEnableVertexAttribArray(GLuint i)
{
    capture->real->EnableVertexAttribArray(i);
    capture->Add(Make(Call::kEnableVertexAttribArray, {GLint(i)}), {Call::kEnableVertexAttribArray, GLint(i)}, {1.0f});
}
// Uses the enable call's key with 0, as SpyDisable does.
void GL_APIENTRY SpyDisableVertexAttribArray(GLuint i)
{
    capture->real->DisableVertexAttribArray(i);
    capture->Add(Make(Call::kDisableVertexAttribArray, {GLint(i)}), {Call::kEnableVertexAttribArray, GLint(i)},
                 {0.0f});
}
// Copies and draws skip Add and are always stored. They produce pixels from the current contents,
// so two calls with equal arguments are still two pieces of work.
void GL_APIENTRY SpyCopyTexImage2D(GLenum t, GLint l, GLenum f, GLint x, GLint y, GLsizei w, GLsizei h, GLint b)
{
    capture->real->CopyTexImage2D(t, l, f, x, y, w, h, b);
    capture->calls.push_back(Make(Call::kCopyTexImage2D, {GLint(t), l, GLint(f), x, y, w, h, b}));
}
void GL_APIENTRY SpyCopyTexSubImage2D(GLenum t, GLint l, GLint xo, GLint yo, GLint x, GLint y, GLsizei w, GLsizei h)
{
    capture->real->CopyTexSubImage2D(t, l, xo, yo, x, y, w, h);
    capture->calls.push_back(Make(Call::kCopyTexSubImage2D, {GLint(t), l, xo, yo, x, y, w, h}));
}
void GL_APIENTRY SpyDrawArrays(GLenum m, GLint f, GLsizei c)
{
    capture->real->DrawArrays(m, f, c);
    capture->calls.push_back(Make(Call::kDrawArrays, {GLint(m), f, c}));
}
void GL_APIENTRY SpyDrawElements(GLenum m, GLsizei c, GLenum t, const void* i)
{
    capture->real->DrawElements(m, c, t, i);
    capture->calls.push_back(Make(Call::kDrawElements, {GLint(m), c, GLint(t)}, {}, i));
}

// Issues the calls in recorded order, turning the stored integers back into GL's types. The list
// holds the first setting of each state it touches, so a later pass sets again what an earlier
// pass left changed.
void Replay(const GLES2Functions& gl, const std::vector<Call>& calls)
{
    for (const Call& c : calls) {
        const auto& i = c.i;
        switch (c.kind) {
        case Call::kBindFramebuffer: gl.BindFramebuffer(GLenum(i[0]), GLuint(i[1])); break;
        case Call::kViewport: gl.Viewport(i[0], i[1], i[2], i[3]); break;
        case Call::kUseProgram: gl.UseProgram(GLuint(i[0])); break;
        case Call::kUniform4fv: gl.Uniform4fv(i[0], i[1], c.f.data()); break;
        case Call::kUniform1i: gl.Uniform1i(i[0], i[1]); break;
        case Call::kActiveTexture: gl.ActiveTexture(GLenum(i[0])); break;
        case Call::kBindTexture: gl.BindTexture(GLenum(i[0]), GLuint(i[1])); break;
        case Call::kTexParameteri: gl.TexParameteri(GLenum(i[0]), GLenum(i[1]), i[2]); break;
        case Call::kEnable: gl.Enable(GLenum(i[0])); break;
        case Call::kDisable: gl.Disable(GLenum(i[0])); break;
        case Call::kBlendFunc: gl.BlendFunc(GLenum(i[0]), GLenum(i[1])); break;
        case Call::kScissor: gl.Scissor(i[0], i[1], i[2], i[3]); break;
        case Call::kBindBuffer: gl.BindBuffer(GLenum(i[0]), GLuint(i[1])); break;
        // Takes effect on the array buffer bound by the kBindBuffer calls before it, which is why
        // the order of the list matters.
        case Call::kVertexAttribPointer:
            gl.VertexAttribPointer(GLuint(i[0]), i[1], GLenum(i[2]), GLboolean(i[3]), i[4], c.pointer);
            break;
        case Call::kEnableVertexAttribArray: gl.EnableVertexAttribArray(GLuint(i[0])); break;
        case Call::kDisableVertexAttribArray: gl.DisableVertexAttribArray(GLuint(i[0])); break;
        case Call::kCopyTexImage2D:
            gl.CopyTexImage2D(GLenum(i[0]), i[1], GLenum(i[2]), i[3], i[4], i[5], i[6], i[7]);
            break;
        case Call::kCopyTexSubImage2D:
            gl.CopyTexSubImage2D(GLenum(i[0]), i[1], i[2], i[3], i[4], i[5], i[6], i[7]);
            break;
        case Call::kDrawArrays: gl.DrawArrays(GLenum(i[0]), i[1], i[2]); break;
        case Call::kDrawElements: gl.DrawElements(GLenum(i[0]), i[1], GLenum(i[2]), c.pointer); break;
        }
    }
}

// Holds the device, the effect target and the recorded frame. A failed step returns from the
// constructor early and leaves ready false; the object still counts as built, so the destructor
// runs and cleans up what exists.
struct Fixture {
    Kernel* kernel = Kernel::GetInstance();
    GFXDeviceGLES_Window_EGL* window = nullptr;
    GFXDevice* device = nullptr;
    GFXRenderTarget* target = nullptr;
    GFXTexture* scene = nullptr;
    GLES2Functions spy{};
    Capture recorded;
    bool ready = false;

    Fixture()
    {
        if (!GLES2BenchDevice::OpenKernelDevice(*kernel, window, device, kWidth, kHeight) || !device->BeginFrame())
            return;
        target = device->GetCurrentRenderTarget();
        // The device was started without the post-effect set-up; the target learns its effects.
        if (target == nullptr || !target->ResetOffscreen(true))
            return;
        // A picture with bright and dark parts for the bloom to find.
        std::vector<u8> texels;
        // Squares of 32 texels, bright where column plus row divides by three. Texel (40, 70) is
        // in square (1, 2), sum 3, and is bright; texel (40, 40) is in square (1, 1), sum 2, and
        // gets the dark colour (40, 40, 60).
        for (u32 y = 0; y < 256; ++y)
            for (u32 x = 0; x < 256; ++x) {
                const bool bright = ((x / 32) + (y / 32)) % 3 == 0;
                texels.insert(texels.end(), {u8(bright ? 250 : x), u8(bright ? 240 : y), u8(bright ? 200 : 60), 255});
            }
        scene = static_cast<GFXTexture*>(GFXTexture::Create());
        if (!scene->CreateRGBA(256, 256, 1, GFXTexture::kPlain, 0, 0, texels.data(), u32(texels.size()),
                               GFXTexture::PackSource(0, 1)))
            return;
        for (u32 effect : {kPostEffectBloom, kPostEffectContrast, kPostEffectGamma})
            target->EnablePostEffect(effect, true);
        const f32 bloom[6] = {0.8f, 0.6f, 1.0f, 0.0f, 0.5f, 0.25f};
        for (u32 i = 0; i < 6; ++i)
            target->SetPostEffectParameter(i, bloom[i]);
        target->SetPostEffectParameter(49, 0.2f);
        target->SetPostEffectParameter(67, 1.8f);
        // Warm up: every buffer made and every program linked before anything is timed.
        RunChain();
        RunChain();
        const GLES2Functions* real = GLES2Functions::Current();
        // The whole table is copied before single entries are replaced, so functions without a
        // spy, such as Finish, still go straight to GL.
        spy = *real;
        recorded.real = real;
        // Set before the spy table is installed, because the first spied call already uses it.
        capture = &recorded;
        spy.BindFramebuffer = SpyBindFramebuffer;
        spy.Viewport = SpyViewport;
        spy.UseProgram = SpyUseProgram;
        spy.Uniform4fv = SpyUniform4fv;
        spy.Uniform1i = SpyUniform1i;
        spy.ActiveTexture = SpyActiveTexture;
        spy.BindTexture = SpyBindTexture;
        spy.TexParameteri = SpyTexParameteri;
        spy.Enable = SpyEnable;
        spy.Disable = SpyDisable;
        spy.BlendFunc = SpyBlendFunc;
        spy.Scissor = SpyScissor;
        spy.BindBuffer = SpyBindBuffer;
        spy.VertexAttribPointer = SpyVertexAttribPointer;
        spy.EnableVertexAttribArray = SpyEnableVertexAttribArray;
        spy.DisableVertexAttribArray = SpyDisableVertexAttribArray;
        spy.CopyTexImage2D = SpyCopyTexImage2D;
        spy.CopyTexSubImage2D = SpyCopyTexSubImage2D;
        spy.DrawArrays = SpyDrawArrays;
        spy.DrawElements = SpyDrawElements;
        GLES2Functions::Install(&spy);
        RunChain();
        GLES2Functions::Install(real);
        // Cleared only after the real table is back, when no spy can be reached through it.
        capture = nullptr;
        // Bloom (3 + 4 blur + 2 + 1), contrast and gamma, and the scene itself.
        ready = DrawCount() == 13;
    }

    // The texture goes before the kernel that owns the device shuts down, and the window goes
    // last.
    ~Fixture()
    {
        if (scene != nullptr)
            scene->Release();
        kernel->Shutdown();
        GFXDeviceGLES_Window_EGL::Destroy(window);
    }

    // One frame: the chain's begin, the scene as one full-screen draw, the chain.
    void RunChain()
    {
        target->UpdatePostEffects();
        device->BeginEffectPass();
        device->DrawEffectTexture(scene, 0, true);
        device->EndEffectPass();
        target->ApplyOpaquePostEffects();
        target->ApplyPostEffects();
    }

    // Counts draws and leaves out texture copies. The constructor expects 10 for bloom, 2 for
    // contrast and gamma and 1 for the scene, 13 together; with another count the benchmark is
    // skipped.
    size_t DrawCount() const
    {
        return size_t(std::count_if(recorded.calls.begin(), recorded.calls.end(),
                                    [](const Call& c) { return c.kind == Call::kDrawArrays || c.kind == Call::kDrawElements; }));
    }
};

void BloomChain(benchmark::State& state)
{
    // Shut down when the benchmark ends: a device left running would reach the next benchmark's.
    Fixture fixture;
    if (!fixture.ready) {
        state.SkipWithError("no OpenGL ES 2.0 window");
        return;
    }
    // The real table again, since the constructor put it back after the captured frame.
    const GLES2Functions& gl = *GLES2Functions::Current();
    double bestOurs = 1e30, bestReference = 1e30;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        for (int frame = 0; frame < kFrames; ++frame)
            fixture.RunChain();
        // GL queues work, so the clock may stop only after Finish. It also keeps the chain's
        // unfinished work from being charged to the replay that starts next.
        gl.Finish();
        bestOurs = std::min(bestOurs, Seconds(start));
        start = std::chrono::steady_clock::now();
        for (int frame = 0; frame < kFrames; ++frame)
            Replay(gl, fixture.recorded.calls);
        gl.Finish();
        bestReference = std::min(bestReference, Seconds(start));
    }
    // The library may call this function more than once; the ratio is printed for the first
    // completed run.
    static bool printed = false;
    if (!printed) {
        printed = true;
        std::printf("bloom chain: %zu draws, %zu raw calls a frame\n", fixture.DrawCount(), fixture.recorded.calls.size());
        std::printf("ratio bloom_chain_vs_raw_gl %.3f\n", bestOurs / bestReference);
    }
}

} // namespace

// Five iterations of ten frames a side. The time the library reports covers chain and replay
// together, so the printed ratio is the figure to read.
BENCHMARK(BloomChain)->Iterations(5)->Unit(benchmark::kMillisecond);
