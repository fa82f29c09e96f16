// The programmable back end's program path on Mesa's OpenGL ES 2.0, each beside a reference:
// - program_lookup_vs_unordered_map: both keys computed from the state records and the cache
//   look-ups of 10,000 draws over 50 program pairs, against the same keys looked up in
//   std::unordered_map tables;
// - generate_translate_vs_mesa_link: writing and translating 500 programs, against Mesa
//   compiling, linking and first drawing the same sources.

#include "../Support/BenchClock.h"
#include "../Support/GLES2BenchDevice.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GLES/GFXDeviceGLES_Window_EGL.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GLES2/GLES2Functions.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GLES2/GLES2Library.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

using namespace Corvane::EngineCore;

// Times the device's program cache and its shader generator on one shared fixture. Shared() opens
// the device at the first call and builds every pair up front, so ProgramLookup asks only for
// programs that have been requested before. GenerateTranslate uses the same device but makes its
// own keys, and hands the sources from its first timed half to its second. The look-ups keep the
// best time of many passes, while generation adds up its time. Each benchmark prints its ratio
// once, our time divided by the reference's, so a value below 1 means the device was faster.
constexpr u32 kPairs = 50;
constexpr u32 kDraws = 10000;
constexpr u32 kPrograms = 500;

using BenchClock::Seconds;

struct PairHash {
    // The product may wrap, which is well defined for unsigned integers. Two pairs with the same
    // hash are still told apart, because the map compares the pairs themselves.
    size_t operator()(const std::pair<u64, u64>& p) const { return std::hash<u64>()(p.first * 31 + p.second); }
};

// The constructor returns early on failure and leaves ready false, so a benchmark must test ready
// before it touches the device or the tables.
struct Fixture {
    GFXDeviceGLES_Window_EGL* window = nullptr;
    GFXDevice device;
    std::vector<GFXDevice::VertexProgramState> vertexStates;
    std::vector<GFXDevice::FragmentProgramState> fragmentStates;
    std::unordered_map<u64, u64> vertexReference, fragmentReference;
    std::unordered_map<std::pair<u64, u64>, const GFXDevice::LinkedProgram*, PairHash> linkedReference;
    bool ready = false;

    Fixture()
    {
        // Mesa's disk cache would hand back programs of an earlier run instead of building them.
        setenv("MESA_SHADER_CACHE_DISABLE", "true", 1);
        if (!GLES2BenchDevice::Open(window, device))
            return;
        // 50 pairs: lights, skinning, fog and combine modes as a scene mixes them.
        for (u32 i = 0; i < kPairs; ++i) {
            // Both records start zeroed, so the fields that are not set below are the same in all
            // pairs.
            GFXDevice::VertexProgramState v{};
            GFXDevice::FragmentProgramState f{};
            // The vertex state repeats after 48 steps: i = 48 gives the same vertex fields as i =
            // 0. The pair still differs, since the combine mode is then (48 / 2) % 5 = 4 instead
            // of 0 and the alpha test is (48 / 16) % 2 = 1 instead of 0.
            v.iSkinInfluences = static_cast<u8>(i % 3);
            v.iDirectionalLights = static_cast<u8>(i % 4);
            v.bDistanceFog = static_cast<u8>((i / 4) % 2);
            v.bVertexAlpha = static_cast<u8>((i / 8) % 2);
            f.bVertexColor = 1;
            f.iCombineMode = static_cast<u8>((i / 2) % 5);
            // Copied from the vertex state so that both halves of a pair agree about fog.
            f.bFog = v.bDistanceFog;
            f.bAlphaTest = static_cast<u8>((i / 16) % 2);
            vertexStates.push_back(v);
            fragmentStates.push_back(f);
            const u64 vk = device.ComputeVertexProgramKey(v), fk = device.ComputeFragmentProgramKey(f);
            // Requesting the pair here keeps its building out of the timed loops, and must come
            // before FindLinkedProgram below asks for the result.
            if (!device.UseGenericProgram(vk, fk))
                return;
            // The reference loop tests only whether a key is present, so the stored values 1 and 2
            // are never read.
            vertexReference[vk] = 1;
            fragmentReference[fk] = 2;
            linkedReference[{vk, fk}] = device.FindLinkedProgram(false, vk, fk);
        }
        ready = true;
    }
};

Fixture& Shared()
{
    // Built once, at the first call, whichever benchmark runs first. A failed start is not tried
    // again.
    static Fixture fixture;
    return fixture;
}

void ProgramLookup(benchmark::State& state)
{
    Fixture& fixture = Shared();
    if (!fixture.ready) {
        state.SkipWithError("no OpenGL ES 2.0 context");
        return;
    }
    // Larger than a real pass time, so the first pass replaces both.
    double bestOurs = 1e30, bestReference = 1e30;
    u64 sink = 0;
    for (auto _ : state) {
        for (int pass = 0; pass < 5; ++pass) {
            auto start = std::chrono::steady_clock::now();
            for (u32 i = 0; i < kDraws; ++i) {
                // 7 and 50 have no common factor, so the index runs through all pairs before it
                // repeats: 0, 7, 14 and so on to 49, then 56 % 50 = 6. Neighbouring draws
                // therefore use different pairs, and each pair is asked for 200 times in a pass.
                const u32 p = (i * 7) % kPairs;
                const u64 vk = fixture.device.ComputeVertexProgramKey(fixture.vertexStates[p]);
                const u64 fk = fixture.device.ComputeFragmentProgramKey(fixture.fragmentStates[p]);
                sink += fixture.device.UseGenericProgram(vk, fk) ? 1 : 0;
            }
            const double ours = Seconds(start);
            start = std::chrono::steady_clock::now();
            for (u32 i = 0; i < kDraws; ++i) {
                const u32 p = (i * 7) % kPairs;
                // The keys are computed again here so that both sides carry the same cost and the
                // ratio differs only by the look-ups.
                const u64 vk = fixture.device.ComputeVertexProgramKey(fixture.vertexStates[p]);
                const u64 fk = fixture.device.ComputeFragmentProgramKey(fixture.fragmentStates[p]);
                const auto v = fixture.vertexReference.find(vk);
                const auto f = fixture.fragmentReference.find(fk);
                const auto l = fixture.linkedReference.find({vk, fk});
                sink += (v != fixture.vertexReference.end() && f != fixture.fragmentReference.end() &&
                         l != fixture.linkedReference.end())
                            ? 1
                            : 0;
            }
            const double reference = Seconds(start);
            bestOurs = ours < bestOurs ? ours : bestOurs;
            bestReference = reference < bestReference ? reference : bestReference;
        }
    }
    // Both loops add to sink, and using it here keeps the compiler from dropping their look-ups.
    benchmark::DoNotOptimize(sink);
    static bool printed = false;
    if (!printed) {
        printed = true;
        std::printf("ratio program_lookup_vs_unordered_map %.3f\n", bestOurs / bestReference);
    }
}

void GenerateTranslate(benchmark::State& state)
{
    Fixture& fixture = Shared();
    if (!fixture.ready) {
        state.SkipWithError("no OpenGL ES 2.0 context");
        return;
    }
    // 250 vertex and 250 fragment keys, none of them built before.
    std::vector<u64> vertexKeys, fragmentKeys;
    // The mixed digits of i go into separate bit fields, which gives 5 * 4 * 4 * 4 = 320 different
    // keys, enough for 250 without a repeat. The last one, i = 249, has the digits 4, 1, 0 and 3
    // and becomes 0x33000000C.
    for (u64 i = 0; vertexKeys.size() < kPrograms / 2; ++i)
        vertexKeys.push_back(((i % 5) << 0) | (((i / 5) % 4) << 3) | (((i / 20) % 4) << 5) | (((i / 80) % 4) << 32) |
                             (u64(1) << 28) | (u64(1) << 29));
    // The same scheme with 12 * 4 * 6 = 288 combinations. For i = 249 the digits are 9, 0 and 5,
    // which gives 0x2800000109.
    for (u64 i = 0; fragmentKeys.size() < kPrograms / 2; ++i)
        fragmentKeys.push_back(0x100 | (i % 12) | (((i / 12) % 4) << 32) | (((i / 48) % 6) << 35));
    double ours = 0.0, reference = 0.0;
    const GLES2Functions& gl = *GLES2Functions::Current();
    for (auto _ : state) {
        std::vector<std::string> vertexSources, fragmentSources;
        auto start = std::chrono::steady_clock::now();
        for (u64 key : vertexKeys)
            vertexSources.emplace_back(fixture.device.TranslateProgram(key, fixture.device.WriteGenericVertexProgram(key, nullptr)));
        for (u64 key : fragmentKeys)
            fragmentSources.emplace_back(fixture.device.TranslateProgram(key, fixture.device.WriteGenericFragmentProgram(key)));
        ours += Seconds(start);

        start = std::chrono::steady_clock::now();
        // One index serves both lists, which hold 250 sources each, so the 500 shaders make 250
        // linked programs.
        for (u32 i = 0; i < vertexSources.size(); ++i) {
            GFXDevice::VertexProgram vertex{};
            GFXDevice::FragmentProgram fragment{};
            fixture.device.CompileVertexShader_GLES2(vertex, vertexSources[i].c_str());
            fixture.device.CompileFragmentShader_GLES2(fragment, fragmentSources[i].c_str());
            const GLuint program = gl.CreateProgram();
            gl.AttachShader(program, static_cast<GLuint>(vertex.iName));
            gl.AttachShader(program, static_cast<GLuint>(fragment.iName));
            // A binding takes effect only at the next link, so it has to come before LinkProgram.
            // It puts the position at attribute 0, which the draw below feeds.
            gl.BindAttribLocation(program, 0, "aPosition");
            gl.LinkProgram(program);
            gl.UseProgram(program);
            // Mesa compiles lazily: the first draw finishes the work.
            const float triangle[] = {-1, -1, 0, 1, -1, 0, 0, 1, 0};
            gl.EnableVertexAttribArray(0);
            gl.VertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 0, triangle);
            gl.DrawArrays(GL_TRIANGLES, 0, 3);
            gl.DisableVertexAttribArray(0);
            // Waits for the driver, so that work it has put off is counted before the timer is
            // read.
            gl.Finish();
            // The program is still current, so GL only marks it for deletion and frees it when
            // another program takes its place. The attached shaders go with it.
            gl.DeleteProgram(program);
            gl.DeleteShader(static_cast<GLuint>(vertex.iName));
            gl.DeleteShader(static_cast<GLuint>(fragment.iName));
        }
        reference += Seconds(start);
    }
    static bool printed = false;
    if (!printed) {
        printed = true;
        std::printf("ratio generate_translate_vs_mesa_link %.3f\n", ours / reference);
    }
}

} // namespace

BENCHMARK(ProgramLookup)->Iterations(3)->Unit(benchmark::kMillisecond);
// Iterations is fixed so that the library does not choose its own count. One run already covers
// every key.
BENCHMARK(GenerateTranslate)->Iterations(1)->Unit(benchmark::kMillisecond);
