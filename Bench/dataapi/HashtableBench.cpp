// Hashtable lookups from a script beside a reference in the same process, printing
// `ratio NAME VALUE` (our best round / the reference's best round; processor time of this thread).
//   hashtable_get_1k_vs_lua51_rawget: 10^6 hashtable.get lookups over 1,000 string keys from a
//     Lua loop in one handler, against Debian's Lua 5.1 calling rawget on a table with the same keys.

#include "../Support/ScriptHandlerBench.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>

namespace {

constexpr int kLookups = 1000000;
constexpr int kRounds = 9;

// Each side makes its 1,000 keys and its map inside the timed round, then looks every key up
// a thousand times.
const char* const kHandlerSource =
    "function Bench.onLoop()\n"
    "  local keys = {}\n"
    "  local h = hashtable.newInstance()\n"
    "  for i = 1, 1000 do keys[i] = 'key' .. i hashtable.add(h, keys[i], i) end\n"
    "  local get = hashtable.get\n"
    "  for r = 1, 1000 do for k = 1, 1000 do get(h, keys[k]) end end\n"
    "end\n";

const char* const kReferenceSource =
    "local keys = {} local map = {}\n"
    "for i = 1, 1000 do keys[i] = 'key' .. i map[keys[i]] = i end\n"
    "local get = rawget\n"
    "for r = 1, 1000 do for k = 1, 1000 do get(map, keys[k]) end end\n";

void HashtableGetVersusLua51Rawget(benchmark::State& state)
{
    double ours = 0.0;
    double reference = 0.0;
    ScriptHandlerBench::BestRounds(state, "onLoop", kHandlerSource, kRounds, kReferenceSource, nullptr, ours, reference);
    ScriptHandlerBench::ReportRatio(state, ours, reference, kLookups, "lookup", "hashtable_get_1k_vs_lua51_rawget");
}

} // namespace

BENCHMARK(HashtableGetVersusLua51Rawget)->Iterations(1)->Unit(benchmark::kMillisecond);
