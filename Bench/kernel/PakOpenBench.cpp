// Opening a pack is linear in its table: the time per record of opening a pack of the most
// records a table may list (262,144) over that of a pack of a tenth as many, with distinct names
// and with one name in every record. `ratio NAME VALUE`: near 1 when the work per record does
// not grow with the table.

#include "EngineCore/Kernel/PakFile.h"
#include "EngineCore/LowLevel/Core/ResourceLimits.h"
#include "PackWriter.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

using namespace Corvane::EngineCore;
using Corvane::Tools::PackWriter;

constexpr std::uint32_t kLarge = ResourceLimits::kMaxPackEntries;
constexpr std::uint32_t kSmall = kLarge / 10;

std::string WritePack(std::uint32_t records, bool oneName, const char* tag)
{
    PackWriter writer(PackWriter::Options{});
    for (std::uint32_t i = 0; i < records; ++i)
        writer.AddRawEntry(oneName ? std::string("Resources/Bench/x.bin") : "Resources/Bench/" + std::to_string(i) + ".bin",
                           0, 0, 0, 0, 0x04);
    const std::string path = std::string("/tmp/corvane-bench-open-") + tag + "-" + std::to_string(getpid()) + ".zpq";
    writer.Write(path);
    return path;
}

double OpenSeconds(const std::string& path)
{
    PakFile pak;
    const auto start = std::chrono::steady_clock::now();
    if (!pak.Open(String(path.c_str()), 0, nullptr, String("gam"), nullptr))
        std::abort();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The two sizes take turns; each keeps its best time.
void ComparePerRecord(benchmark::State& state, bool oneName, const char* ratioName, bool& printed)
{
    const std::string large = WritePack(kLarge, oneName, "large");
    const std::string small = WritePack(kSmall, oneName, "small");
    double bestLarge = 1e30;
    double bestSmall = 1e30;
    for (auto _ : state) {
        bestLarge = std::min(bestLarge, OpenSeconds(large));
        bestSmall = std::min(bestSmall, OpenSeconds(small));
    }
    std::remove(large.c_str());
    std::remove(small.c_str());
    state.counters["large_ms"] = bestLarge * 1000.0;
    state.counters["small_ms"] = bestSmall * 1000.0;
    if (!printed) {
        printed = true;
        std::printf("ratio %s %.3f\n", ratioName, (bestLarge / kLarge) / (bestSmall / kSmall));
        std::fflush(stdout);
    }
}

void PakOpenDistinct(benchmark::State& state)
{
    static bool printed = false;
    ComparePerRecord(state, false, "pak_open_262144_vs_26214_per_record", printed);
}

void PakOpenOneName(benchmark::State& state)
{
    static bool printed = false;
    ComparePerRecord(state, true, "pak_open_duplicates_262144_vs_26214_per_record", printed);
}

} // namespace

BENCHMARK(PakOpenDistinct)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(PakOpenOneName)->Iterations(5)->Unit(benchmark::kMillisecond);
