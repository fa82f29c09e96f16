// Reading every entry of a 64 MiB pack through PakFile::OpenFile (seek and read under the
// pack-read lock, unscrambling, CRC test, decompression) against the bare decoder on the same
// compressed bytes held in memory.

#include "EngineCore/Kernel/PakFile.h"
#include "EngineCore/LowLevel/Core/Buffer.h"
#include "PackWriter.h"

#include <benchmark/benchmark.h>
#include <lzma/LzmaDec.h>
#include <zlib.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace Corvane::EngineCore;
using Corvane::Tools::PackWriter;
using Bytes = std::vector<std::uint8_t>;

// Each of the 256 entries unpacks to exactly 256 KiB, which makes the 64 MiB. ReadThroughPak
// compares the size it gets back with this value, and the reference's output buffer is allocated
// from it, so entries of mixed sizes would break both sides.
constexpr std::size_t kEntrySize = 256 * 1024;
constexpr std::size_t kEntryCount = 256; // 64 MiB unpacked

// Game-like bytes that compress about three to one: repeated records whose fields vary,
// between stretches of noise.
Bytes EntryContents(std::uint32_t seed)
{
    Bytes out(kEntrySize);
    // The generator is seeded from the entry's number, so an entry has the same bytes in every run
    // while different entries differ. Unsigned arithmetic wraps modulo 2^32, which the generator
    // relies on.
    std::uint32_t state = seed * 2654435761u + 12345u;
    for (std::size_t i = 0; i < out.size(); ++i) {
        state = state * 1664525u + 1013904223u;
        // The top byte is taken because the low bits of a generator with a power-of-two modulus
        // repeat after short periods.
        const std::uint32_t r = state >> 24;
        // In each 1024-byte block, 800 bytes are records and 224 are noise. A 48-byte record has
        // 40 predictable bytes, at most 39 * 5 + 7 = 202 and so within a byte, then 8 bytes
        // holding values from 0 to 15.
        if ((i & 1023) < 800)
            out[i] = static_cast<std::uint8_t>((i % 48) < 40 ? (i % 48) * 5 + (seed & 7) : r & 0x0F);
        else
            out[i] = static_cast<std::uint8_t>(r);
    }
    return out;
}

// Index i means the same entry in names and in compressed, which is how CompareWithReference hands
// both sides the same work.
struct Fixture {
    std::string path;
    std::unique_ptr<PakFile> pak;
    std::vector<std::string> names;
    std::vector<Bytes> compressed;

    Fixture(PackWriter::Method method, const char* tag)
    {
        PackWriter::Options options;
        options.version = 6;
        options.method = method;
        options.zlibLevel = 6;
        options.lzmaLevel = 1;
        PackWriter writer(options);
        for (std::size_t i = 0; i < kEntryCount; ++i) {
            names.push_back("Resources/Bench/" + std::to_string(i) + ".bin");
            writer.AddFile(names.back(), EntryContents(static_cast<std::uint32_t>(i)));
        }
        // The process id in the name keeps two runs at the same time from overwriting each other's
        // pack.
        path = std::string("/tmp/corvane-bench-") + tag + "-" + std::to_string(getpid()) + ".zpq";
        writer.Write(path);
        pak = std::make_unique<PakFile>();
        if (!pak->Open(String(path.c_str()), 0, nullptr, String("gam"), nullptr))
            std::fprintf(stderr, "bench: cannot open %s\n", path.c_str());
        pak->SetMounted(true);
        // This comes last because it looks up entries and the key in the opened pack and reads the
        // stored bytes from the file written above.
        LoadCompressedCopies();
    }

    // The reference decodes the same compressed bytes, unscrambled once here.
    void LoadCompressedCopies()
    {
        std::FILE* file = std::fopen(path.c_str(), "rb");
        for (const std::string& name : names) {
            const PakFile::PakFileEntry* entry = pak->FindEntry(PakFile::ComputeKey(name.c_str()));
            // A missing entry gets an empty buffer here, so that the null test in the condition
            // below is reached and ends the run.
            Bytes stored(entry != nullptr ? entry->storedSize : 0);
            if (file == nullptr || entry == nullptr || std::fseek(file, pak->GetDataStart() + entry->offset, SEEK_SET) != 0 ||
                std::fread(stored.data(), 1, stored.size(), file) != stored.size())
                std::abort();
            // The four key bytes repeat from the start of each entry, not of the file: byte 5 of
            // an entry is combined with key byte 1.
            for (std::size_t j = 0; j < stored.size(); ++j)
                stored[j] ^= pak->GetKey()[j & 3];
            compressed.push_back(std::move(stored));
        }
        std::fclose(file);
    }

    ~Fixture()
    {
        // The pack object is destroyed before its file is removed; left to the member destructors,
        // it would go only after this body had finished.
        pak.reset();
        std::remove(path.c_str());
    }
};

// The pack is built on the first call, so a benchmark that is filtered out costs nothing, and it
// stays until the program exits, when its destructor removes the file.
Fixture& ZlibFixture()
{
    static Fixture fixture(PackWriter::Method::Zlib, "zlib");
    return fixture;
}

Fixture& LzmaFixture()
{
    static Fixture fixture(PackWriter::Method::LZMA, "lzma");
    return fixture;
}

bool ReadThroughPak(Fixture& fixture, std::size_t index, Buffer& out)
{
    u32 size = 0;
    const bool read = fixture.pak->OpenFile(String(fixture.names[index].c_str()), &out, &size, 0, 0) && size == kEntrySize;
    benchmark::DoNotOptimize(out.GetData());
    return read;
}

bool ReadThroughUncompress(const Bytes& stored, Bytes& out)
{
    // The size goes in as the buffer's capacity and comes back as the number of bytes written.
    uLongf size = out.size();
    const bool read = uncompress(out.data(), &size, stored.data(), static_cast<uLong>(stored.size())) == Z_OK;
    benchmark::DoNotOptimize(out.data());
    return read;
}

void* LzmaAlloc(void*, size_t size)
{
    return std::malloc(size);
}

void LzmaFree(void*, void* address)
{
    std::free(address);
}

bool ReadThroughLzmaDecode(const Bytes& stored, Bytes& out)
{
    ISzAlloc alloc = {LzmaAlloc, LzmaFree};
    SizeT size = out.size();
    // The stored bytes begin with the LZMA properties, which are passed separately below, so the
    // stream's length leaves them out. LZMA_FINISH_ANY lets decoding stop once the output is full,
    // without asking for an end mark.
    SizeT source = stored.size() - LZMA_PROPS_SIZE;
    ELzmaStatus status;
    const bool read = LzmaDecode(out.data(), &size, stored.data() + LZMA_PROPS_SIZE, &source, stored.data(),
                                 LZMA_PROPS_SIZE, LZMA_FINISH_ANY, &status, &alloc) == SZ_OK;
    benchmark::DoNotOptimize(out.data());
    return read;
}

double Seconds(std::chrono::steady_clock::time_point from, std::chrono::steady_clock::time_point to)
{
    return std::chrono::duration<double>(to - from).count();
}

// Entry by entry, our read and the reference take turns, so that both meet the same load on
// the machine; each side's best pass over all entries is kept, and the ratio printed once.
template <typename Reference>
void CompareWithReference(benchmark::State& state, Fixture& fixture, Reference reference, const char* ratioName,
                          bool& printed)
{
    // Both output buffers live across all passes, so neither side is handed a new one for each
    // entry.
    Buffer ours;
    Bytes theirs(kEntrySize);
    double bestOurs = 1e30;
    double bestReference = 1e30;
    for (auto _ : state) {
        double oursTotal = 0.0;
        double referenceTotal = 0.0;
        for (std::size_t i = 0; i < fixture.names.size(); ++i) {
            // Which side runs first alternates, so that neither inherits the other's cache state.
            const bool oursFirst = (i & 1) == 0;
            bool read = true;
            const auto start = std::chrono::steady_clock::now();
            // The call stands to the left of the &&, so it runs whatever read holds; the other way
            // round, a failure would skip the second side's work.
            read = (oursFirst ? ReadThroughPak(fixture, i, ours) : reference(fixture.compressed[i], theirs)) && read;
            const auto middle = std::chrono::steady_clock::now();
            read = (oursFirst ? reference(fixture.compressed[i], theirs) : ReadThroughPak(fixture, i, ours)) && read;
            const auto end = std::chrono::steady_clock::now();
            if (!read)
                std::abort();
            // The middle reading closes one interval and opens the other. For entry 0 our time is
            // start to middle; for entry 1 it is middle to end.
            oursTotal += Seconds(oursFirst ? start : middle, oursFirst ? middle : end);
            referenceTotal += Seconds(oursFirst ? middle : start, oursFirst ? end : middle);
        }
        bestOurs = std::min(bestOurs, oursTotal);
        bestReference = std::min(bestReference, referenceTotal);
    }
    state.counters["ours_ms"] = bestOurs * 1000.0;
    state.counters["reference_ms"] = bestReference * 1000.0;
    if (!printed) {
        // The flag is a static of the calling benchmark, so it survives if the library calls that
        // function again, and each benchmark still prints its own line.
        printed = true;
        std::printf("ratio %s %.3f\n", ratioName, bestOurs / bestReference);
        std::fflush(stdout);
    }
}

void PakReadZlib(benchmark::State& state)
{
    static bool printed = false;
    CompareWithReference(state, ZlibFixture(), ReadThroughUncompress, "pak_read_zlib_vs_uncompress", printed);
}

void PakReadLzma(benchmark::State& state)
{
    static bool printed = false;
    CompareWithReference(state, LzmaFixture(), ReadThroughLzmaDecode, "pak_read_lzma_vs_lzmadecode", printed);
}

} // namespace

// One iteration is a full pass over the 256 entries on both sides, so the best here is taken from
// 8 passes, and for LZMA below from 4.
BENCHMARK(PakReadZlib)->Iterations(8)->Unit(benchmark::kMillisecond);
BENCHMARK(PakReadLzma)->Iterations(4)->Unit(benchmark::kMillisecond);
