#pragma once

// The best time of each side over the benchmark's iterations, both sides run in turn in each,
// as counters in milliseconds and a ratio line. Header-only: each benchmark program includes it.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>

namespace BestOfCompare {

// ours and reference each run once and return their time in seconds.
template <typename Ours, typename Reference>
void Compare(benchmark::State& state, const char* name, Ours ours, Reference reference)
{
    double bestOurs = 1e30;
    double bestReference = 1e30;
    for (auto _ : state) {
        bestOurs = std::min(bestOurs, ours());
        bestReference = std::min(bestReference, reference());
    }
    state.counters["ours_ms"] = bestOurs * 1000.0;
    state.counters["reference_ms"] = bestReference * 1000.0;
    std::printf("ratio %s %.3f\n", name, bestOurs / bestReference);
    std::fflush(stdout);
}

} // namespace BestOfCompare
