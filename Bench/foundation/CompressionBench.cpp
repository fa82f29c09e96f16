// Decoding through the compression front ends, beside the libraries' own calls on the same
// data: NRV2B against libucl's fast decoder, zlib against calling uncompress directly.

#include "EngineCore/LowLevel/Core/Compression.h"

#include <benchmark/benchmark.h>
#include <ucl/ucl.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

using namespace Corvane::EngineCore;

namespace {

// Each benchmark packs the same 8 MiB of generated content once, then times unpacking it into a
// buffer allocated beforehand, so neither compression nor that allocation enters the figures.
// BestSeconds runs a decoder nine times and keeps the quickest run. Success flags gathered in the
// timed lambdas and a byte comparison outside them decide whether the benchmark is reported as
// failed. The results leave as millisecond counters and as a printed ratio of front end to
// library, where a value below 1 means the front end was quicker.
constexpr u32 kBytes = 8u << 20;
constexpr int kRepeats = 9;

using Bytes = std::vector<u8>;

// Game-data-like content: words with near and far repeats, runs, and incompressible stretches.
Bytes MakeContent()
{
    const std::string words[] = {"Scene",  "Object", "Mesh",    "Material", "Texture", " ",        "\n",  "0.000",
                                 "1.5",    "true",   "onEnter", "hud.",     "_",       "Resources/", "/", "Level"};
    Bytes bytes;
    bytes.reserve(kBytes);
    // A fixed start value and unsigned arithmetic that wraps at 32 bits give the same content on
    // every run, which keeps timings comparable.
    u32 seed = 5;
    while (bytes.size() < kBytes) {
        seed = seed * 1664525u + 1013904223u;
        // The top byte chooses the kind of piece: 0 to 239 a word, 240 to 249 a run of 64 to 319
        // equal bytes, 250 to 255 noise. As 240 is 15 times 16, each word is equally likely; a
        // pick of 36 gives words[4], "Texture".
        const u32 pick = seed >> 24;
        if (pick < 240) {
            const std::string& word = words[pick % 16];
            bytes.insert(bytes.end(), word.begin(), word.end());
        } else if (pick < 250) {
            bytes.insert(bytes.end(), 64 + (seed & 0xFF), static_cast<u8>(seed >> 8));
        } else {
            for (u32 i = 0; i < 200; ++i) {
                seed = seed * 1664525u + 1013904223u;
                bytes.push_back(static_cast<u8>(seed >> 24));
            }
        }
    }
    // The last piece can overshoot, so the content is cut to exactly the size the decoders are
    // told to expect.
    bytes.resize(kBytes);
    return bytes;
}

// Keeps the minimum rather than the mean, because interruptions by the system only ever lengthen a
// run.
template <typename Decode>
double BestSeconds(Decode decode)
{
    double best = 1e30;
    for (int repeat = 0; repeat < kRepeats; ++repeat) {
        const auto start = std::chrono::steady_clock::now();
        decode();
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    return best;
}

void NRV2BVersusUcl(benchmark::State& state)
{
    const Bytes content = MakeContent();
    ucl_init();
    // NRV2B can enlarge data that does not compress; an eighth more plus 256 bytes, 9,437,440 in
    // all, leaves room for that.
    Bytes packed(kBytes + kBytes / 8 + 256);
    ucl_uint packedSize = static_cast<ucl_uint>(packed.size());
    ucl_nrv2b_99_compress(content.data(), kBytes, packed.data(), &packedSize, nullptr, 7, nullptr, nullptr);
    Bytes output(kBytes);
    double ours = 0;
    double reference = 0;
    bool same = true;
    for (auto _ : state) {
        ours = BestSeconds([&] {
            u32 size = kBytes;
            same &= Compression::DecompressNRV2B(packed.data(), packedSize, output.data(), &size) && size == kBytes;
            benchmark::DoNotOptimize(output.data());
        });
        // This has to come before the reference decoder runs, since that writes into the same
        // buffer and would cover up wrong bytes.
        same &= output == content;
        reference = BestSeconds([&] {
            ucl_uint size = kBytes;
            ucl_nrv2b_decompress_8(packed.data(), packedSize, output.data(), &size, nullptr);
            benchmark::DoNotOptimize(output.data());
        });
    }
    if (!same)
        state.SkipWithError("the decoded bytes differ");
    state.counters["ours_ms"] = ours * 1000;
    state.counters["ucl_ms"] = reference * 1000;
    std::printf("ratio nrv2b_vs_ucl %.3f\n", ours / reference);
}

void ZlibFrontEndVersusUncompress(benchmark::State& state)
{
    const Bytes content = MakeContent();
    Bytes packed(compressBound(kBytes));
    // Goes into compress2 as the capacity of the buffer and comes back as the packed length.
    uLongf packedSize = packed.size();
    compress2(packed.data(), &packedSize, content.data(), kBytes, 9);
    Bytes output(kBytes);
    double ours = 0;
    double reference = 0;
    bool same = true;
    for (auto _ : state) {
        // Alternate the two so that neither profits from a warmer machine.
        double oursBest = 1e30;
        double referenceBest = 1e30;
        for (int round = 0; round < 3; ++round) {
            oursBest = std::min(oursBest, BestSeconds([&] {
                u32 size = kBytes;
                same &= Compression::DecompressZlib(packed.data(), static_cast<u32>(packedSize), output.data(), &size);
                benchmark::DoNotOptimize(output.data());
            }));
            referenceBest = std::min(referenceBest, BestSeconds([&] {
                uLongf size = kBytes;
                uncompress(output.data(), &size, packed.data(), packedSize);
                benchmark::DoNotOptimize(output.data());
            }));
        }
        ours = oursBest;
        reference = referenceBest;
    }
    if (!same || output != content)
        state.SkipWithError("the decoded bytes differ");
    state.counters["ours_ms"] = ours * 1000;
    state.counters["uncompress_ms"] = reference * 1000;
    std::printf("ratio zlib_frontend_vs_uncompress %.3f\n", ours / reference);
}

BENCHMARK(NRV2BVersusUcl)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(ZlibFrontEndVersusUncompress)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
