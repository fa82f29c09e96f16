// Three minutes of stereo Ogg Vorbis decoded from memory in 16 KB reads by the music reader
// (integer decoder), against a plain read loop over the same integer decoder (the ratio that
// measures the reader) and, for information, against the floating-point decoder on the same
// bytes (which measures the two decoders as much as the reader).

#include "EngineCore/LowLevel/Sound/SNDOggReader.h"
#include "IntegerDecoderLoop.h"
#include "MediaWriter.h"

#include <benchmark/benchmark.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

namespace {

using Corvane::EngineCore::SNDOggReader;
using Corvane::EngineCore::u32;
using Corvane::EngineCore::u8;
using Corvane::Tools::MediaWriter;

constexpr u32 kRate = 44100;
constexpr u32 kSeconds = 180;
constexpr int kRounds = 5;

// The lambda runs on the first call only, and later calls hand back the same encoded image. The
// benchmark makes its first call ahead of the timed rounds, so synthesis and encoding stay out of
// every figure.
const std::string& Music()
{
    static const std::string image = [] {
        MediaWriter::Samples samples = MediaWriter::Tone(220.0, kRate * kSeconds, 2, kRate, 0.3);
        const MediaWriter::Samples overtone = MediaWriter::Tone(1330.0, kRate * kSeconds, 2, kRate, 0.1);
        // Both tones are made with the same count, channels and rate, so one bound serves both.
        // The sum is formed in int and then narrowed without clamping.
        for (size_t i = 0; i < samples.size(); ++i)
            samples[i] = static_cast<std::int16_t>(samples[i] + overtone[i]);
        return MediaWriter::Ogg(samples, 2, kRate, 0.4f);
    }();
    return image;
}

// A fresh reader each call puts opening and closing inside the measured time, as in the two loops
// it is compared with.
size_t DecodeOurs(const std::string& image)
{
    SNDOggReader reader;
    reader.Open(reinterpret_cast<const u8*>(image.data()), static_cast<u32>(image.size()));
    static u8 buffer[16384];
    size_t total = 0;
    // Zero and negative results both end the loop, so a decoding error shows up as a smaller
    // total.
    for (int got; (got = reader.Read(buffer, sizeof(buffer))) > 0;)
        total += static_cast<size_t>(got);
    reader.Close();
    return total;
}

// A cursor over a borrowed image. The position must stay between 0 and the image size, because
// ReadMemory subtracts it unsigned.
struct Memory {
    const std::string* image;
    size_t position;
};

size_t ReadMemory(void* destination, size_t size, size_t count, void* source)
{
    auto* memory = static_cast<Memory*>(source);
    // With 100 bytes left, a request for 1 x 4096 copies 100, and the next one returns 0, which
    // marks the end of the data.
    const size_t n = std::min(size * count, memory->image->size() - memory->position);
    std::memcpy(destination, memory->image->data() + memory->position, n);
    memory->position += n;
    return n;
}

int SeekMemory(void* source, ogg_int64_t offset, int origin)
{
    auto* memory = static_cast<Memory*>(source);
    const long long size = static_cast<long long>(memory->image->size());
    // A negative offset survives the unsigned addition, since converting back to signed restores
    // it: position 10 with offset -30 gives -20, which the next line turns into 0.
    long long target = origin == SEEK_SET ? offset : origin == SEEK_CUR ? memory->position + offset : size + offset;
    memory->position = static_cast<size_t>(target < 0 ? 0 : (target > size ? size : target));
    return 0;
}

long TellMemory(void* source)
{
    return static_cast<long>(static_cast<Memory*>(source)->position);
}

size_t DecodeReference(const std::string& image)
{
    Memory memory{&image, 0};
    OggVorbis_File file;
    // With no close callback, ov_clear leaves the source alone: it is a local of this function.
    const ov_callbacks callbacks = {&ReadMemory, &SeekMemory, nullptr, &TellMemory};
    if (ov_open_callbacks(&memory, &file, nullptr, 0, callbacks) != 0)
        return 0;
    static char buffer[16384];
    size_t total = 0;
    int section = 0;
    // The 0, 2, 1 ask for little-endian, 16-bit, signed samples. One read may return less than the
    // buffer holds, so the total adds what was actually returned.
    for (long got; (got = ov_read(&file, buffer, sizeof(buffer), 0, 2, 1, &section)) > 0;)
        total += static_cast<size_t>(got);
    ov_clear(&file);
    return total;
}

size_t DecodeIntegerLoop(const std::string& image)
{
    static char buffer[16384];
    return IntegerDecoderReadAll(reinterpret_cast<const unsigned char*>(image.data()), image.size(), buffer,
                                 sizeof(buffer));
}

// The thread's processor time: the decoders run on this thread alone, and on a busy machine
// the wall clock would also count the time other programs took the processor.
double Seconds()
{
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

void OggDecode(benchmark::State& state)
{
    const std::string& image = Music();
    // Starts above any real time, so the first round always replaces it.
    double bestOurs = 1e30;
    double bestInteger = 1e30;
    double bestFloat = 1e30;
    size_t ours = 0;
    size_t integer = 0;
    size_t floating = 0;
    for (auto _ : state) {
        // Two iterations of five rounds give each decoder ten runs, of which only the fastest
        // counts.
        for (int round = 0; round < kRounds; ++round) {
            double start = Seconds();
            ours = DecodeOurs(image);
            bestOurs = std::min(bestOurs, Seconds() - start);
            start = Seconds();
            integer = DecodeIntegerLoop(image);
            bestInteger = std::min(bestInteger, Seconds() - start);
            start = Seconds();
            floating = DecodeReference(image);
            bestFloat = std::min(bestFloat, Seconds() - start);
        }
    }
    static bool printed = false;
    if (!printed) {
        printed = true;
        std::printf("decoded bytes: ours %zu, integer loop %zu, float decoder %zu\n", ours, integer, floating);
        // Below 1 the reader was faster than the plain loop; 1.050 means it took 5% longer.
        std::printf("ratio ogg_decode_vs_tremor_loop %.3f\n", bestOurs / bestInteger);
        std::printf("ratio ogg_decode_vs_vorbisfile %.3f (information: the two decoders differ)\n",
                    bestOurs / bestFloat);
    }
}

} // namespace

BENCHMARK(OggDecode)->Iterations(2)->Unit(benchmark::kMillisecond);
