// Costs that must stay linear in the work one call does, printing `ratio NAME VALUE`: the time per
// item of one handler call doing 10^6 items over that of one doing 10^5 (best of a few rounds,
// processor time of this thread, a fresh game for every round so that no storage is left grown).
// A ratio near 1 is linear; 10 would be quadratic. Freed memory stays with the process (no
// mapping of large blocks, no trimming), so the best round measures the work and not the cost of
// the system handing out fresh pages, which on a virtual machine can outweigh it.
//   handles_1m_vs_100k_per_handle: table.getFirst making one handle each time.
//   table_add_1m_vs_100k_per_add: table.add of numbers to one table.
//   xml_chain_1m_vs_100k_per_append: xml.appendElementChild, each child appended to the last.
//   string_rep_100m_vs_10m_per_byte: string.rep of one byte.
//   script_string_replace_1m_vs_100k_per_byte: string.replace of each "a" of a text of 1,000
//     (100) by 1,000 "b": 10^6 (10^5) bytes out, counted and made by the script function itself.

#include "../Support/ScriptHandlerBench.h"

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

constexpr int kRounds = 5;

std::string Handler(const std::string& body)
{
    return "function Bench.onLoop()\n" + body + "\nend\n";
}

double BestRound(const std::string& source)
{
    double best = 1e9;
    for (int round = 0; round < kRounds; ++round) {
        ScriptHandlerBench::HandlerGame game("onLoop", source.c_str());
        best = std::min(best, game.Round());
    }
    return best;
}

// body names its item count N.
void ReportPerItem(benchmark::State& state, const char* body, double large, double small, const char* unit,
                   const char* ratioName)
{
    double ours = 0.0;
    double reference = 0.0;
    mallopt(M_MMAP_MAX, 0);
    mallopt(M_TRIM_THRESHOLD, 0x7FFFFFFF);
    for (auto _ : state) {
        const std::string text(body);
        auto withCount = [&](double count) {
            char line[64];
            std::snprintf(line, sizeof(line), "local N = %.0f\n", count);
            return Handler(line + text);
        };
        ours = BestRound(withCount(large)) / large;
        reference = BestRound(withCount(small)) / small;
    }
    // The allocator's defaults again, for the other benchmarks of this program.
    mallopt(M_MMAP_MAX, 65536);
    mallopt(M_TRIM_THRESHOLD, 128 * 1024);
    state.counters[std::string("ns_per_") + unit + "_large"] = ours * 1e9;
    state.counters[std::string("ns_per_") + unit + "_small"] = reference * 1e9;
    std::printf("ratio %s %.3f\n", ratioName, ours / reference);
}

void Handles(benchmark::State& state)
{
    ReportPerItem(state,
                  "local t = table.newInstance() table.add(t, table.newInstance()) local get = table.getFirst\n"
                  "for i = 1, N do get(t) end",
                  1e6, 1e5, "handle", "handles_1m_vs_100k_per_handle");
}

void TableAdd(benchmark::State& state)
{
    ReportPerItem(state, "local t = table.newInstance() local add = table.add\nfor i = 1, N do add(t, i) end", 1e6, 1e5,
                  "add", "table_add_1m_vs_100k_per_add");
}

void XMLChain(benchmark::State& state)
{
    ReportPerItem(state,
                  "local x = xml.newInstance() local e = xml.getRootElement(x) local append = xml.appendElementChild\n"
                  "for i = 1, N do e = append(e, 'c') end",
                  1e6, 1e5, "append", "xml_chain_1m_vs_100k_per_append");
}

void StringRep(benchmark::State& state)
{
    ReportPerItem(state, "local s = string.rep('x', N)", 1e8, 1e7, "byte", "string_rep_100m_vs_10m_per_byte");
}

void ScriptStringReplace(benchmark::State& state)
{
    // The handler fails unless the result is whole, and a failing one stops the program: a
    // refusal must not pass for a fast run.
    const char* body = "local s = string.rep('a', N / 1000) local w = string.rep('b', 1000)\n"
                       "local r = string.replace(s, 'a', w)\n"
                       "if string.getLength(r) ~= N then error('short result') end";
    for (const char* count : {"local N = 1000000\n", "local N = 100000\n"}) {
        ScriptHandlerBench::HandlerGame game("onLoop", Handler(count + std::string(body)).c_str());
        if (game.GetInstance()->CallHandler("onLoop", 0, nullptr) == Corvane::EngineCore::AIInstance::kCallFailed) {
            std::fprintf(stderr, "script_string_replace: the handler failed (%s)\n", count);
            std::abort();
        }
    }
    ReportPerItem(state, body, 1e6, 1e5, "byte", "script_string_replace_1m_vs_100k_per_byte");
}

} // namespace

BENCHMARK(Handles)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(TableAdd)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(XMLChain)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(StringRep)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(ScriptStringReplace)->Iterations(1)->Unit(benchmark::kMillisecond);
