// Allocating and releasing short texts through the string pool on its owner thread, beside
// malloc/free of the same sizes in the same order.

#include "EngineCore/LowLevel/Core/StringManager.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

using namespace Corvane::EngineCore;

namespace {

// Draws a million text lengths and one shuffled release order up front, then replays exactly that
// workload through the pool and through malloc. SecondsFor takes the two allocators as callables,
// so both run the same loop and differ only in the calls under test. Each of the 1,000 rounds
// fills all slots of one pointer array and then empties them out of order, and the quickest of
// five replays counts.
constexpr u32 kTexts = 1000000;
// Has to divide kTexts evenly, because the last round would otherwise read past the end of the
// lengths.
constexpr u32 kLive = 1000; // texts alive at once: a round allocates this many, then frees them
constexpr int kRepeats = 5;

struct Workload {
    std::vector<u32> lengths;      // 16 to 256 bytes
    std::vector<u32> releaseOrder; // a shuffled order within each round
};

Workload MakeWorkload()
{
    Workload work;
    std::mt19937 random(20261214);
    // Both bounds are inclusive, and the lower one guarantees that every block has a first byte to
    // write to.
    std::uniform_int_distribution<u32> length(16, 256);
    work.lengths.resize(kTexts);
    for (u32& l : work.lengths)
        l = length(random);
    work.releaseOrder.resize(kLive);
    for (u32 i = 0; i < kLive; ++i)
        work.releaseOrder[i] = i;
    std::shuffle(work.releaseOrder.begin(), work.releaseOrder.end(), random);
    return work;
}

template <typename Allocate, typename Release>
double SecondsFor(const Workload& work, Allocate allocate, Release release)
{
    std::vector<char*> live(kLive);
    double best = 1e30;
    for (int repeat = 0; repeat < kRepeats; ++repeat) {
        auto start = std::chrono::steady_clock::now();
        for (u32 round = 0; round < kTexts; round += kLive) {
            for (u32 i = 0; i < kLive; ++i) {
                live[i] = allocate(work.lengths[round + i]);
                // Touching the block makes the allocation count as used, so the compiler cannot
                // remove the malloc and free pair.
                live[i][0] = char(i);
            }
            benchmark::DoNotOptimize(live.data());
            // The length is looked up again by slot, since the pool wants the size back when a
            // block is freed.
            for (u32 i : work.releaseOrder)
                release(work.lengths[round + i], live[i]);
        }
        double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        best = std::min(best, seconds);
    }
    return best;
}

void StringPoolVersusMalloc(benchmark::State& state)
{
    Workload work = MakeWorkload();
    StringManager& pool = StringManager::GetInstance();
    double ours = 0;
    double reference = 0;
    for (auto _ : state) {
        ours = SecondsFor(work, [&](u32 l) { return pool.Alloc(l); },
                          [&](u32 l, char*& block) { pool.Free(l, block); });
        reference = SecondsFor(work, [](u32 l) { return static_cast<char*>(std::malloc(l)); },
                               [](u32, char*& block) { std::free(block); });
    }
    state.counters["pool_ms"] = ours * 1000;
    state.counters["malloc_ms"] = reference * 1000;
    std::printf("ratio stringpool_vs_malloc %.3f\n", ours / reference);
}

BENCHMARK(StringPoolVersusMalloc)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
