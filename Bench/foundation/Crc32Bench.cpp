// CRC-32 over 64 MiB, beside zlib's crc32 over the same bytes.

#include "EngineCore/LowLevel/Core/Crc32.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

using namespace Corvane::EngineCore;

namespace {

// Fills 64 MiB with reproducible pseudo-random bytes and times both checksums over them, keeping
// the quickest of seven runs each. Every result goes through DoNotOptimize, as a checksum nobody
// reads could otherwise be dropped along with its loop.
constexpr u32 kBytes = 64u << 20;
constexpr int kRepeats = 7;

template <typename Checksum>
double BestSeconds(Checksum checksum)
{
    double best = 1e30;
    for (int repeat = 0; repeat < kRepeats; ++repeat) {
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(checksum());
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    return best;
}

void Crc32VersusZlib(benchmark::State& state)
{
    std::vector<u8> data(kBytes);
    u32 seed = 1;
    for (u8& byte : data) {
        seed = seed * 1664525u + 1013904223u;
        byte = static_cast<u8>(seed >> 24);
    }
    // Built ahead of the timed runs, so that the cost of the table stays out of the comparison.
    Crc32::BuildTable();
    double ours = 0;
    double reference = 0;
    for (auto _ : state) {
        ours = BestSeconds([&] { return Crc32::Compute(kBytes, data.data(), 0); });
        reference = BestSeconds([&] { return static_cast<u32>(crc32(0, data.data(), kBytes)); });
    }
    // Checked once more outside the timing: a ratio means nothing unless both sides compute the
    // same CRC from start value 0.
    if (Crc32::Compute(kBytes, data.data(), 0) != static_cast<u32>(crc32(0, data.data(), kBytes)))
        state.SkipWithError("the CRCs differ");
    state.counters["ours_ms"] = ours * 1000;
    state.counters["zlib_ms"] = reference * 1000;
    std::printf("ratio crc32_vs_zlib %.3f\n", ours / reference);
}

BENCHMARK(Crc32VersusZlib)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
