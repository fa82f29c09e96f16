// Parsing a 1 MiB document with the engine's XML parser, beside tinyxml2 parsing the same text.

#include "EngineCore/HighLevel/XML/XMLDoc.h"

#include <benchmark/benchmark.h>
#include <tinyxml2.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>

using namespace Corvane::EngineCore;

namespace {

constexpr size_t kDocumentSize = 1 << 20;
constexpr int kRepeats = 15;

// A game-data-like document: nested records with attributes, short texts, a few entities and
// comments, deterministic from a fixed seed.
std::string MakeDocument()
{
    unsigned state = 20261214;
    auto next = [&state](unsigned range) {
        state = state * 1664525u + 1013904223u;
        // The low 8 bits, the least random ones of this generator, are dropped before the
        // remainder is taken. The result runs from 0 to range - 1, and range must not be 0.
        return (state >> 8) % range;
    };
    static const char* const kNames[] = {"object", "model", "mesh", "material", "light", "sensor", "item", "entry"};
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!-- generated test data -->\n<scene name=\"bench\">\n";
    unsigned id = 0;
    // The length is tested only between records, so the last record is always completed and the
    // document ends near 1 MiB, not exactly on it. The bytes counter reports the real size.
    while (text.size() < kDocumentSize - 200) {
        const char* record = kNames[next(8)];
        text += "\t<";
        text += record;
        // Double and single quotes are mixed on purpose in one tag, so both parsers must handle
        // the two forms.
        text += " id=\"" + std::to_string(id++) + "\" x=\"" + std::to_string(next(10000)) + ".5\" tag='t" +
                std::to_string(next(100)) + "'>\n";
        unsigned fields = 1 + next(5);
        for (unsigned f = 0; f < fields; ++f) {
            const char* field = kNames[next(8)];
            text += "\t\t<";
            text += field;
            // About one field in four is an empty element that closes itself; the continue skips
            // the text and the end tag, which would otherwise be unmatched.
            if (next(4) == 0) {
                text += " flag=\"on\"/>\n";
                continue;
            }
            text += " k=\"" + std::to_string(next(1000)) + "\">";
            text += next(6) == 0 ? "a &amp; b &lt; c" : "value " + std::to_string(next(100000));
            text += "</";
            text += field;
            text += ">\n";
        }
        if (next(10) == 0)
            text += "\t\t<!-- note -->\n";
        text += "\t</";
        // The name chosen at the top of the loop is used again, so the end tag matches however
        // many fields were drawn in between.
        text += record;
        text += ">\n";
    }
    text += "</scene>\n";
    return text;
}

double Since(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The document object is created before the clock starts and destroyed after it has stopped, so
// only Parse is timed. ParseOnceWithTinyxml2 draws the same limits.
double ParseOnce(const std::string& text)
{
    XMLDoc document;
    auto start = std::chrono::steady_clock::now();
    // No length is passed, so the end of the text is found by its terminating null, while tinyxml2
    // is told the size. A null result means failure.
    const char* end = document.Parse(text.c_str());
    double seconds = Since(start);
    if (end == nullptr)
        std::printf("XMLDoc failed: %s\n", document.GetParseInfo().errorMessage.GetBuffer());
    benchmark::DoNotOptimize(document.GetRootElement());
    return seconds;
}

double ParseOnceWithTinyxml2(const std::string& text)
{
    tinyxml2::XMLDocument document;
    auto start = std::chrono::steady_clock::now();
    tinyxml2::XMLError error = document.Parse(text.c_str(), text.size());
    double seconds = Since(start);
    if (error != tinyxml2::XML_SUCCESS)
        std::printf("tinyxml2 failed: %d\n", int(error));
    benchmark::DoNotOptimize(document.RootElement());
    return seconds;
}

void XmlParseVersusTinyxml2(benchmark::State& state)
{
    const std::string text = MakeDocument();
    double ours = 0;
    double reference = 0;
    for (auto _ : state) {
        // Alternating keeps both parsers on a heap in the same state; the best run of each counts.
        ours = reference = 1e30;
        for (int repeat = 0; repeat < kRepeats; ++repeat) {
            // Each call parses into a new document, so no run starts with nodes left by an earlier
            // one.
            ours = std::min(ours, ParseOnce(text));
            reference = std::min(reference, ParseOnceWithTinyxml2(text));
        }
    }
    state.counters["bytes"] = double(text.size());
    state.counters["ours_ms"] = ours * 1000;
    state.counters["tinyxml2_ms"] = reference * 1000;
    std::printf("ratio xml_parse_vs_tinyxml2 %.3f\n", ours / reference);
}

// The 15 repeats are inside the function, and the best times are reset in each iteration, so a
// single iteration is requested.
BENCHMARK(XmlParseVersusTinyxml2)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
