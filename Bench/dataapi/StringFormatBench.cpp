// The string package's formatter from a Lua loop beside Debian's Lua 5.1 running the same loop
// in the same process, printing `ratio NAME VALUE` (our best round / the reference's best round;
// processor time of this thread).
//   string_format_vs_lua51_format: 10^6 string.format ("%5.1f|%-3d|%x|%s", 3.14159, 7, 255, "ok")
//     calls in one handler, against Lua 5.1's string.format with the same format and values.

#include "../Support/ScriptHandlerBench.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>

namespace {

constexpr int kCalls = 1000000;
constexpr int kRounds = 7;
const char* const kHandlerSource = "function Bench.onLoop()\n  for i = 1, 1000000 do "
                                   "string.format('%5.1f|%-3d|%x|%s', 3.14159, 7, 255, 'ok') end\nend\n";
const char* const kReferenceSource =
    "for i = 1, 1000000 do string.format('%5.1f|%-3d|%x|%s', 3.14159, 7, 255, 'ok') end\n";

void StringFormatVersusLua51Format(benchmark::State& state)
{
    double ours = 0.0;
    double reference = 0.0;
    ScriptHandlerBench::BestRounds(state, "onLoop", kHandlerSource, kRounds, kReferenceSource, nullptr, ours, reference);
    ScriptHandlerBench::ReportRatio(state, ours, reference, kCalls, "call", "string_format_vs_lua51_format");
}

} // namespace

BENCHMARK(StringFormatVersusLua51Format)->Iterations(1)->Unit(benchmark::kMillisecond);
