// Reorders a shuffled 256 x 256 grid for a 16-entry vertex cache with our index buffer and with
// meshoptimizer on the same input, and prints the ratios of their average cache miss ratios
// (16-entry FIFO, the same counter for both) and of their best times.

#include "../Support/BenchClock.h"
#include "EngineCore/LowLevel/Graphics/GFXIndexBuffer.h"

#include <benchmark/benchmark.h>
#include <meshoptimizer.h>

#include <chrono>
#include <cstdio>
#include <vector>

using namespace Corvane::EngineCore;

namespace {

// Builds one shuffled triangle list, has both optimizers reorder it, and scores the input and both
// results with the same simulated cache. The grid has 256 vertices a side, so 255 x 255 quads and
// 130,050 triangles. Every vertex must miss at least once, which puts the lowest possible ratio at
// 65,536 / 130,050, about 0.504; the highest is 3.
constexpr u32 kSide = 256;
constexpr int kPasses = 5;

std::vector<u32> ShuffledGrid()
{
    std::vector<u32> indices;
    for (u32 y = 0; y + 1 < kSide; ++y)
        for (u32 x = 0; x + 1 < kSide; ++x) {
            const u32 v = y * kSide + x;
            indices.insert(indices.end(), {v, v + 1, v + kSide, v + kSide, v + 1, v + kSide + 1});
        }
    u32 seed = 2024;
    // A Fisher-Yates shuffle from a fixed seed, so every run gets the same order. Whole triangles
    // are swapped, which keeps each one's winding.
    for (u32 t = u32(indices.size() / 3) - 1; t > 0; --t) {
        seed = seed * 1664525u + 1013904223u;
        const u32 other = seed % (t + 1);
        for (u32 k = 0; k < 3; ++k)
            std::swap(indices[3 * t + k], indices[3 * other + k]);
    }
    return indices;
}

double MissRatio(const std::vector<u32>& indices)
{
    u32 fifo[16];
    u32 size = 0, head = 0, misses = 0;
    for (u32 index : indices) {
        bool hit = false;
        for (u32 i = 0; i < size && !hit; ++i)
            hit = fifo[i] == index;
        // A hit does not refresh the entry, which is what makes this FIFO and not least recently
        // used.
        if (hit)
            continue;
        ++misses;
        if (size < 16) {
            fifo[size++] = index;
        } else {
            // The slots filled in order of arrival, so head, starting at 0, is always on the
            // oldest entry.
            fifo[head] = index;
            head = (head + 1) % 16;
        }
    }
    // Misses per triangle; the list must hold at least one.
    return double(misses) / double(indices.size() / 3);
}

using BenchClock::Seconds;

void VertexCacheReordering(benchmark::State& state)
{
    const std::vector<u32> input = ShuffledGrid();
    const u32 count = u32(input.size());
    std::vector<u32> ours(count), reference(count);
    double bestOurs = 1e30, bestReference = 1e30;
    for (auto _ : state) {
        for (int pass = 0; pass < kPasses; ++pass) {
            // Optimize reorders the buffer in place, so each pass needs a new one filled with the
            // shuffled input. Filling and reading back stay outside the timed span.
            GFXIndexBuffer* buffer = GFXIndexBuffer::Create(2, GFXIndexBuffer::kUsageCPUOnly, 0, count);
            for (u32 i = 0; i < count; ++i)
                buffer->SetIndex(i, input[i]);
            auto start = std::chrono::steady_clock::now();
            buffer->Optimize(true);
            const double oursTime = Seconds(start);
            for (u32 i = 0; i < count; ++i)
                ours[i] = buffer->GetIndex(i);
            buffer->Release();
            start = std::chrono::steady_clock::now();
            // Writes to a separate array, so input stays shuffled for the next pass. The vertex
            // count has to be above every index.
            meshopt_optimizeVertexCache(reference.data(), input.data(), count, kSide * kSide);
            const double referenceTime = Seconds(start);
            bestOurs = oursTime < bestOurs ? oursTime : bestOurs;
            bestReference = referenceTime < bestReference ? referenceTime : bestReference;
        }
    }
    static bool printed = false;
    if (!printed) {
        printed = true;
        std::printf("acmr shuffled %.3f ours %.3f meshoptimizer %.3f\n", MissRatio(input), MissRatio(ours),
                    MissRatio(reference));
        std::printf("ratio tipsify_acmr_vs_meshoptimizer %.3f\n", MissRatio(ours) / MissRatio(reference));
        std::printf("ratio tipsify_time_vs_meshoptimizer %.3f\n", bestOurs / bestReference);
    }
}

} // namespace

BENCHMARK(VertexCacheReordering)->Iterations(3)->Unit(benchmark::kMillisecond);
