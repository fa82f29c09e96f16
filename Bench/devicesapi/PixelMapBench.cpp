// Pixel writes from a script beside a reference in the same process, printing
// `ratio NAME VALUE` (our best round / the reference's best round; processor time of this thread).
//   pixelmap_set_pixel_vs_lua51_cfunction: 10^6 pixelmap.setPixel calls from a Lua loop on a
//     locked 1,024 × 1,024 map, against Debian's Lua 5.1 looping over a C function that packs
//     the colour and writes one pixel into a buffer of the same size.

#include "../Support/ScriptHandlerBench.h"

#include "EngineCore/LowLevel/Graphics/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GLES/GLESRecorder.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int kSide = 1024;
constexpr int kRows = 977; // 977 rows of 1,024 pixels: 1,000,448 writes
constexpr int kCalls = kRows * kSide;
constexpr int kRounds = 7;

// Both sides loop over rows and columns the same way (Lua 5.0 has no % operator).
const char* const kHandlerSource =
    "function Bench.onLoop()\n"
    "  local m = pixelmap.newInstance(1024, 1024)\n"
    "  pixelmap.lock(m)\n"
    "  local set = pixelmap.setPixel\n"
    "  for y = 0, 976 do for x = 0, 1023 do set(m, x, y, 255, 128, 64, 255) end end\n"
    "  pixelmap.unlock(m)\n"
    "end\n";

const char* const kReferenceSource =
    "local m = pixels\n"
    "local set = setpixel\n"
    "for y = 0, 976 do for x = 0, 1023 do set(m, x, y, 255, 128, 64, 255) end end\n";

std::vector<unsigned> referencePixels(kSide * kSide);

// The reference's pixel write: bounds, the packed colour in memory order R, G, B, A.
int SetPixel(lua_State* L)
{
    auto* pixels = static_cast<unsigned*>(lua_touserdata(L, 1));
    const auto x = static_cast<unsigned>(lua_tonumber(L, 2));
    const auto y = static_cast<unsigned>(lua_tonumber(L, 3));
    const unsigned colour = static_cast<unsigned>(lua_tonumber(L, 4)) << 24 |
                            static_cast<unsigned>(lua_tonumber(L, 5)) << 16 |
                            static_cast<unsigned>(lua_tonumber(L, 6)) << 8 | static_cast<unsigned>(lua_tonumber(L, 7));
    if (pixels != nullptr && x < kSide && y < kSide)
        pixels[x + y * kSide] = __builtin_bswap32(colour);
    return 0;
}

void PrepareReference(lua_State* L)
{
    lua_pushlightuserdata(L, referencePixels.data());
    lua_setglobal(L, "pixels");
    lua_pushcfunction(L, SetPixel);
    lua_setglobal(L, "setpixel");
}

void PixelMapSetPixelVersusLua51CFunction(benchmark::State& state)
{
    using namespace Corvane::EngineCore;
    Kernel* kernel = Kernel::GetInstance();
    kernel->Init(1);
    GLESRecorder gl;
    kernel->GetGFXDevice()->Init(0, 0, 320, 480, 0, 1, 0, false, nullptr, 0);
    kernel->GetGFXDevice()->GetCapabilities().iMaxTextureSize = 2048;
    double ours = 0.0;
    double reference = 0.0;
    ScriptHandlerBench::BestRounds(state, "onLoop", kHandlerSource, kRounds, kReferenceSource, PrepareReference, ours,
                                   reference);
    kernel->Shutdown();
    ScriptHandlerBench::ReportRatio(state, ours, reference, kCalls, "call", "pixelmap_set_pixel_vs_lua51_cfunction");
}

} // namespace

BENCHMARK(PixelMapSetPixelVersusLua51CFunction)->Iterations(1)->Unit(benchmark::kMillisecond);
