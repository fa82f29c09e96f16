// The image codecs on 2048 x 2048 pictures beside plain uses of the libraries they stand on:
// JPEG decoding against libjpeg-turbo straight, PNG decoding against libpng's simplified API,
// DXT5 and PVRTC decoding against squish, and the software mip chain against a plain halving loop.

#include "../Support/BenchClock.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Graphics/ImageUtils.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <jpeglib.h>
#include <lodepng.h>
#include <png.h>
#include <squish.h>

namespace {

using namespace Corvane::EngineCore;
using Bytes = std::vector<u8>;

// A power of two, so halving reaches a side of 1 without a remainder, and a multiple of 4, so DXT
// blocks cover the picture exactly.
constexpr u32 kSide = 2048;
constexpr int kPasses = 5;

using BenchClock::Seconds;

// A photograph-like picture: smooth gradients with some texture, R,G,B(,A).
Bytes Picture(u32 channels)
{
    Bytes out(size_t(kSide) * kSide * channels);
    u32 seed = 12345;
    for (u32 y = 0; y < kSide; ++y)
        for (u32 x = 0; x < kSide; ++x) {
            // The generator wraps modulo 2^32 and starts from a fixed seed, so each run codes the
            // same picture. Only its top bits are used below, because the low bits of such a
            // generator repeat after short periods.
            seed = seed * 1103515245u + 12345u;
            u8* p = &out[(size_t(y) * kSide + x) * channels];
            // The gradient climbs from 0 to 255 over the 2048 columns and the noise adds 0 to 15.
            // The mask wraps the overflow: 255 + 15 = 270 becomes 14.
            p[0] = u8((x / 8 + (seed >> 28)) & 0xFF);
            p[1] = u8((y / 8 + (seed >> 29)) & 0xFF);
            // Needs no noise and cannot wrap: the largest sum is 4094, and 4094 / 16 = 255.
            p[2] = u8(((x + y) / 16) & 0xFF);
            if (channels == 4)
                p[3] = u8(255 - (x / 8));
        }
    return out;
}

// Times the two callables in turn within each pass, so a slow spell of the machine tends to touch
// both, and divides the best times. A ratio below 1 means that ours is faster.
template <typename Ours, typename Reference>
void Ratio(const char* name, Ours ours, Reference reference)
{
    double bestOurs = 1e30, bestReference = 1e30;
    for (int pass = 0; pass < kPasses; ++pass) {
        auto start = std::chrono::steady_clock::now();
        ours();
        const double a = Seconds(start);
        start = std::chrono::steady_clock::now();
        reference();
        const double b = Seconds(start);
        // The minimum is kept and not the mean, since interruptions can only lengthen a pass.
        bestOurs = a < bestOurs ? a : bestOurs;
        bestReference = b < bestReference ? b : bestReference;
    }
    std::printf("ratio %s %.3f (best %.3f ms against %.3f ms)\n", name, bestOurs / bestReference, bestOurs * 1e3,
                bestReference * 1e3);
}

// Decodes into tightly packed RGB rows, so out must already hold width x height x 3 bytes. The
// file must be a valid JPEG: the standard error manager ends the process on a fatal error.
void PlainJPEGDecode(const Bytes& file, Bytes& out)
{
    jpeg_decompress_struct info;
    jpeg_error_mgr errors;
    // The error manager has to be in place before the decompressor is created, because creation
    // already reports its failures through it.
    info.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, file.data(), file.size());
    jpeg_read_header(&info, TRUE);
    // Set between the two calls on purpose: reading the header fills in default output settings,
    // and starting the decoder fixes them.
    info.out_color_space = JCS_RGB;
    jpeg_start_decompress(&info);
    while (info.output_scanline < info.output_height) {
        // output_scanline is advanced by the read call, so it serves as both the loop counter and
        // the row index. Row 10 of a 2048-wide picture starts at byte 10 x 2048 x 3 = 61,440.
        JSAMPROW row = out.data() + size_t(info.output_scanline) * info.output_width * 3;
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
}

void JPEGDecode(benchmark::State& state)
{
    Log::Enable(0);
    const Bytes picture = Picture(3);
    Bytes file(picture.size() + ImageUtils::kJPGHeaderRoom);
    // Goes into the encoder as the capacity of the buffer and is read afterwards as the length of
    // the encoded file.
    u32 size = u32(file.size());
    if (!ImageUtils::EncodeJPG(kSide, kSide, 3, picture.data(), file.data(), size, 90)) {
        state.SkipWithError("encode failed");
        return;
    }
    // Drops the spare room, so that the reference, which passes file.size(), sees the same length
    // as our decoder.
    file.resize(size);
    Bytes out(picture.size());
    for (auto _ : state)
        Ratio(
            "jpeg_decode_2048_vs_libjpeg_turbo",
            [&] { ImageUtils::DecodeJPG(file.data(), size, kSide, kSide, out.data()); },
            [&] { PlainJPEGDecode(file, out); });
}

void PNGDecode(benchmark::State& state)
{
    Log::Enable(0);
    const Bytes picture = Picture(3);
    unsigned char* encoded = nullptr;
    size_t size = 0;
    // lodepng allocates the output itself. Encoding takes place before the timed loop, so only
    // decoding is measured.
    if (lodepng_encode24(&encoded, &size, picture.data(), kSide, kSide) != 0) {
        state.SkipWithError("encode failed");
        return;
    }
    const Bytes file(encoded, encoded + size);
    // The bytes were copied into file just above, so the C allocation can be given back before the
    // timing starts.
    std::free(encoded);
    Bytes out(picture.size());
    for (auto _ : state)
        Ratio(
            "png_decode_2048_vs_libpng",
            [&] { ImageUtils::DecodePNG(file.data(), u32(file.size()), kSide, kSide, out.data()); },
            [&] {
                png_image image;
                // libpng requires a zeroed png_image with its version filled in before the read
                // begins.
                std::memset(&image, 0, sizeof(image));
                image.version = PNG_IMAGE_VERSION;
                png_image_begin_read_from_memory(&image, file.data(), file.size());
                // Must follow the begin call, which stores the file's own format here; the new
                // value asks for 3-byte RGB output. The zero row stride passed below means rows
                // without padding.
                image.format = PNG_FORMAT_RGB;
                png_image_finish_read(&image, nullptr, out.data(), 0, nullptr);
            });
}

void DXT5Decode(benchmark::State& state)
{
    const Bytes picture = Picture(4);
    // DXT5 stores each 4 x 4 block in 16 bytes, so this is 512 x 512 x 16 = 4,194,304 bytes.
    Bytes blocks(size_t(squish::GetStorageRequirements(kSide, kSide, squish::kDxt5)));
    squish::CompressImage(picture.data(), kSide, kSide, blocks.data(), squish::kDxt5 | squish::kColourRangeFit);
    // Sized for four channels because squish writes RGBA; our decoder is asked for three and
    // shares the same buffer.
    Bytes out(picture.size());
    for (auto _ : state)
        Ratio(
            "dxt5_decode_2048_vs_squish", [&] { ImageUtils::DecodeDXT5(kSide, kSide, blocks.data(), out.data(), 3); },
            [&] { squish::DecompressImage(out.data(), kSide, kSide, blocks.data(), squish::kDxt5); });
}

// A 4096 x 4096 PVRTC level (the largest a texture takes), both block widths, beside squish
// decoding a DXT5 picture of the same side: a texture the device decodes in software is decoded
// within its frame.
void PVRTCDecode(benchmark::State& state)
{
    constexpr u32 kLarge = 4096;
    Bytes dxt(size_t(squish::GetStorageRequirements(kLarge, kLarge, squish::kDxt5)));
    // Pseudo-random bytes stand in for encoded pictures: any bit pattern is a decodable block in
    // both formats, so no encoder is needed. The seed runs on from one buffer to the next.
    u32 seed = 99;
    for (u8& byte : dxt)
        byte = u8((seed = seed * 1103515245u + 12345u) >> 24);
    Bytes out(size_t(kLarge) * kLarge * 4);
    Bytes blocks[2];
    for (const bool twoBits : {false, true}) {
        // The flag doubles as the index: the false variant is kept in blocks[0], the true one in
        // blocks[1].
        blocks[twoBits].resize(size_t(ImageUtils::GetPVRTCDataSize(kLarge, kLarge, twoBits)));
        for (u8& byte : blocks[twoBits])
            byte = u8((seed = seed * 1103515245u + 12345u) >> 24);
    }
    // Each width gets its own call of Ratio, so squish is timed afresh for each printed line.
    for (auto _ : state)
        for (const bool twoBits : {true, false})
            Ratio(twoBits ? "pvrtc2_decode_4096_vs_squish_dxt5" : "pvrtc4_decode_4096_vs_squish_dxt5",
                  [&] { ImageUtils::DecompressPVRTC(blocks[twoBits].data(), twoBits, kLarge, kLarge, out.data()); },
                  [&] { squish::DecompressImage(out.data(), kLarge, kLarge, dxt.data(), squish::kDxt5); });
}

// Each level averages the 2 x 2 pixels above it.
void PlainHalving(const u8* source, u32 side, u8* destination)
{
    // Levels are written back to back, and each one becomes the source of the next. From 2048 this
    // gives 11 levels, down to 1 x 1.
    while (side > 1) {
        const u32 half = side / 2;
        for (u32 y = 0; y < half; ++y)
            for (u32 x = 0; x < half; ++x)
                for (u32 c = 0; c < 4; ++c) {
                    // p[4] is the same channel of the pixel to the right, and p[side * 4] that of
                    // the pixel below.
                    const u8* p = source + (size_t(2 * y) * side + 2 * x) * 4 + c;
                    // The bytes are added as ints, so the sum of up to 1020 fits. The division
                    // truncates: 1, 2, 2, 2 gives 7 / 4 = 1.
                    destination[(size_t(y) * half + x) * 4 + c] =
                        u8((p[0] + p[4] + p[size_t(side) * 4] + p[size_t(side) * 4 + 4]) / 4);
                }
        // The source has to take the finished level before destination moves past it.
        source = destination;
        destination += size_t(half) * half * 4;
        side = half;
    }
}

void MipChain(benchmark::State& state)
{
    const Bytes picture = Picture(4);
    // All the levels below the top need about a third of its size, 5,592,404 bytes here, so half
    // is enough.
    Bytes chain(picture.size() / 2);
    for (auto _ : state)
        Ratio(
            "mipchain_2048_vs_plain_loop",
            [&] {
                // Both pointers start over in each pass, so passes repeat the same work. Each
                // resize reads the level written just before it, as the plain loop does.
                const u8* previous = picture.data();
                u8* next = chain.data();
                for (u32 side = kSide; side > 1; side /= 2) {
                    ImageUtils::Resize(side, side, 4, previous, side / 2, side / 2, next, 0);
                    previous = next;
                    next += size_t(side / 2) * (side / 2) * 4;
                }
            },
            [&] { PlainHalving(picture.data(), kSide, chain.data()); });
}

} // namespace

// One iteration is enough for each of these benchmarks, because Ratio repeats the work kPasses
// times itself.
BENCHMARK(JPEGDecode)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(PNGDecode)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(DXT5Decode)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(PVRTCDecode)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(MipChain)->Iterations(1)->Unit(benchmark::kMillisecond);
