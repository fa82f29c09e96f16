// Building a text one byte at a time must cost the same per byte however long the text gets,
// printing `ratio NAME VALUE`: the time per byte of appending 10^6 single bytes to one String
// over that of appending 10^5 (best of several rounds, processor time of this thread; ten
// texts of 10^5 make a round as long as one of 10^6). Near 1 is linear; 10 would be quadratic.
// Freed memory stays with the process (no mapping of large blocks, no trimming), so the best
// round measures the appends and not the system handing out fresh pages.
//   string_append_1m_vs_100k_per_byte: String::Append (char).

#include "EngineCore/LowLevel/Core/String.h"

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <algorithm>
#include <cstdio>

#include <time.h>

using namespace Corvane::EngineCore;

namespace {

constexpr int kRounds = 15;
constexpr u32 kBytes = 1000000;

double ThreadSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

// Seconds per byte of building kBytes / length texts of `length` bytes each: both sizes do the
// same number of appends, so that a round takes long enough to be measured.
double SecondsPerByte(u32 length)
{
    const double start = ThreadSeconds();
    for (u32 made = 0; made < kBytes; made += length) {
        String text;
        for (u32 i = 0; i < length; ++i)
            text.Append(static_cast<char>('a' + i % 26));
        benchmark::DoNotOptimize(text.GetBuffer());
        if (text.GetCharacterCount() != length)
            return 0.0;
    }
    return (ThreadSeconds() - start) / kBytes;
}

void StringAppendPerByte(benchmark::State& state)
{
    double large = 1e30;
    double small = 1e30;
    mallopt(M_MMAP_MAX, 0);
    mallopt(M_TRIM_THRESHOLD, 0x7FFFFFFF);
    for (auto _ : state) {
        // Rounds alternate, so that a busy moment of the machine weighs on both sizes alike.
        for (int round = 0; round < kRounds; ++round) {
            large = std::min(large, SecondsPerByte(1000000));
            small = std::min(small, SecondsPerByte(100000));
        }
    }
    // The allocator's defaults again, for the other benchmarks of this program.
    mallopt(M_MMAP_MAX, 65536);
    mallopt(M_TRIM_THRESHOLD, 128 * 1024);
    state.counters["ns_per_byte_large"] = large * 1e9;
    state.counters["ns_per_byte_small"] = small * 1e9;
    std::printf("ratio string_append_1m_vs_100k_per_byte %.3f\n", large / small);
}

BENCHMARK(StringAppendPerByte)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
