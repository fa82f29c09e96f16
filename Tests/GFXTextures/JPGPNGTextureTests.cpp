// JPEG and PNG pictures: the codecs in memory and the textures decoded on their threads.
#include "GFXTexturesTestSupport.h"

#include "EngineCore/LowLevel/Core/Memory.h"
#include "EngineCore/LowLevel/Graphics/ImageUtils.h"
#include "ImageWriter.h"
#include "../SceneSupport/ChildProcess.h"

#include <chrono>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <jpeglib.h>
#include <lodepng.h>
#include <zlib.h>

using namespace Corvane::EngineCore;
using namespace GFXTexturesTestSupport;

namespace {

using Bytes = std::vector<u8>;
using Lines = std::vector<std::string>;

// A smooth picture, R,G,B rows bottom row first: the pixel at (x, row) is (4x, 4row, 128).
Bytes Gradient(u32 width, u32 height, u32 channels = 3)
{
    Bytes out;
    for (u32 row = 0; row < height; ++row)
        for (u32 x = 0; x < width; ++x) {
            out.insert(out.end(), {u8(x * 4), u8(row * 4), 128});
            if (channels == 4)
                out.push_back(u8(255 - x));
        }
    return out;
}

// A JPEG written straight with libjpeg in any colour space, top row first from `rows`.
Bytes LibJPEG(u32 width, u32 height, int components, J_COLOR_SPACE space, const Bytes& topDown,
              bool progressive = false, const std::vector<jpeg_scan_info>& script = {})
{
    jpeg_compress_struct info;
    jpeg_error_mgr errors;
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &out, &size);
    info.image_width = width;
    info.image_height = height;
    info.input_components = components;
    info.in_color_space = space;
    jpeg_set_defaults(&info);
    if (progressive)
        jpeg_simple_progression(&info);
    if (!script.empty()) {
        info.scan_info = script.data();
        info.num_scans = int(script.size());
    }
    jpeg_start_compress(&info, TRUE);
    for (u32 row = 0; row < height; ++row) {
        JSAMPROW line = const_cast<u8*>(topDown.data()) + u64(row) * width * components;
        jpeg_write_scanlines(&info, &line, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    Bytes file(out, out + size);
    std::free(out);
    return file;
}

Bytes EncodeOurs(u32 width, u32 height, const Bytes& bottomUp, u32 quality = 90)
{
    Bytes out(width * height * 3 + 1024);
    u32 size = static_cast<u32>(out.size());
    if (!ImageUtils::EncodeJPG(width, height, 3, bottomUp.data(), out.data(), size, quality))
        return {};
    out.resize(size);
    return out;
}

// A PNG of exactly the colour type given (LodePNG would otherwise pick the smallest).
Bytes PNG(u32 width, u32 height, LodePNGColorType type, const Bytes& topDown)
{
    LodePNGState state;
    lodepng_state_init(&state);
    state.encoder.auto_convert = 0;
    state.info_raw.colortype = state.info_png.color.colortype = type;
    state.info_raw.bitdepth = state.info_png.color.bitdepth = 8;
    unsigned char* out = nullptr;
    size_t size = 0;
    const unsigned error = lodepng_encode(&out, &size, topDown.data(), width, height, &state);
    lodepng_state_cleanup(&state);
    Bytes file;
    if (error == 0)
        file.assign(out, out + size);
    std::free(out);
    return file;
}

// The offset of the first marker of a kind, 0 when absent.
size_t FindMarker(const Bytes& file, u8 marker)
{
    for (size_t i = 2; i + 1 < file.size(); ++i)
        if (file[i] == 0xFF && file[i + 1] == marker)
            return i;
    return 0;
}

// A palette PNG of two opaque entries; `indices` top row first.
Bytes PalettePNG(u32 width, u32 height, const Bytes& indices)
{
    LodePNGState state;
    lodepng_state_init(&state);
    state.encoder.auto_convert = 0;
    for (LodePNGColorMode* mode : {&state.info_raw, &state.info_png.color}) {
        mode->colortype = LCT_PALETTE;
        mode->bitdepth = 8;
        lodepng_palette_add(mode, 10, 20, 30, 255);
        lodepng_palette_add(mode, 200, 100, 50, 255);
    }
    unsigned char* out = nullptr;
    size_t size = 0;
    const unsigned error = lodepng_encode(&out, &size, indices.data(), width, height, &state);
    lodepng_state_cleanup(&state);
    Bytes file;
    if (error == 0)
        file.assign(out, out + size);
    std::free(out);
    return file;
}

// The end of the entropy-coded data from `at`: the next marker that is neither a stuffed 0xFF nor
// a restart.
size_t ScanDataEnd(const Bytes& file, size_t at)
{
    for (; at + 1 < file.size(); ++at)
        if (file[at] == 0xFF && file[at + 1] != 0 && (file[at + 1] < 0xD0 || file[at + 1] > 0xD7))
            return at;
    return file.size();
}

// A one-colour progressive JPEG of five scans whose second scan, with the table before it, is
// repeated `copies` more times: each copy is a few bytes that make the decoder pass over the
// blocks of a colour component, one coefficient each, so that a thousand scans stay cheap.
Bytes ManyScansJPG(u32 side, size_t copies)
{
    Bytes flat;
    for (u32 i = 0; i < side * side; ++i)
        flat.insert(flat.end(), {200, 100, 50});
    const std::vector<jpeg_scan_info> script = {
        {3, {0, 1, 2}, 0, 0, 0, 0}, {1, {1}, 1, 1, 0, 0}, {1, {1}, 2, 63, 0, 0},
        {1, {2}, 1, 63, 0, 0},      {1, {0}, 1, 63, 0, 0},
    };
    const Bytes file = LibJPEG(side, side, 3, JCS_RGB, flat, true, script);
    std::vector<size_t> ends;
    for (size_t at = 2; at + 4 <= file.size() && ends.size() < 2;) {
        const size_t length = size_t(file[at + 2]) << 8 | file[at + 3];
        if (file[at + 1] == 0xDA) {
            at = ScanDataEnd(file, at + 2 + length);
            ends.push_back(at);
        } else {
            at += 2 + length;
        }
    }
    if (ends.size() < 2)
        return {};
    Bytes out(file.begin(), file.begin() + ends[1]);
    for (size_t i = 0; i < copies; ++i)
        out.insert(out.end(), file.begin() + ends[0], file.begin() + ends[1]);
    out.insert(out.end(), file.begin() + ends[1], file.end());
    return out;
}

// A side x side progressive JPEG (three components, no subsampling) of `scans` AC refinement
// scans of the luminance's whole band and nothing else: each scan is one end-of-band run over all
// the component's blocks, a byte or two that make the decoder visit 63 coefficients a block.
Bytes RefinementScansJPG(u32 side, u32 scans)
{
    auto segment = [](Bytes& out, u8 marker, const Bytes& body) {
        out.insert(out.end(), {0xFF, marker, u8((body.size() + 2) >> 8), u8(body.size() + 2)});
        out.insert(out.end(), body.begin(), body.end());
    };
    const u32 blocks = (side / 8) * (side / 8);
    u32 bits = 0;
    while (bits < 14 && (2u << bits) <= blocks)
        ++bits;
    Bytes out = {0xFF, 0xD8};
    Bytes quantisers(65, 1);
    quantisers[0] = 0;
    segment(out, 0xDB, quantisers);
    segment(out, 0xC2, {8, u8(side >> 8), u8(side), u8(side >> 8), u8(side), 3, 1, 0x11, 0, 2, 0x11, 0, 3, 0x11, 0});
    // One AC code, '0', for an end-of-band run of 2^bits blocks; the run's own bits follow.
    Bytes table = {0x10, 1};
    table.insert(table.end(), 15, 0);
    table.push_back(u8(bits << 4));
    segment(out, 0xC4, table);
    const u32 runs = blocks >> bits, dataBits = runs * (1 + bits);
    for (u32 i = 0; i < scans; ++i) {
        segment(out, 0xDA, {1, 1, 0, 1, 63, 0x10});
        out.insert(out.end(), (dataBits + 7) / 8, 0);
    }
    out.insert(out.end(), {0xFF, 0xD9});
    return out;
}

void PutBigEndian(Bytes& bytes, u32 value)
{
    bytes.insert(bytes.end(), {u8(value >> 24), u8(value >> 16), u8(value >> 8), u8(value)});
}

void AddChunk(Bytes& png, const char* type, const Bytes& data)
{
    PutBigEndian(png, u32(data.size()));
    const size_t start = png.size();
    png.insert(png.end(), type, type + 4);
    png.insert(png.end(), data.begin(), data.end());
    PutBigEndian(png, u32(crc32(0, png.data() + start, uInt(png.size() - start))));
}

// A zlib stream of `zeros` zero bytes after `prefix`.
Bytes Zlib(size_t zeros, const Bytes& prefix = {})
{
    Bytes plain(prefix);
    plain.resize(prefix.size() + zeros, 0);
    uLongf size = compressBound(uLong(plain.size()));
    Bytes out(size);
    compress2(out.data(), &size, plain.data(), uLong(plain.size()), 9);
    out.resize(size);
    return out;
}

struct Chunk {
    const char* type;
    Bytes data;
};

// A 16 x 16 RGB PNG of black pixels with the chunks given between its header and its image
// data; `imageZeros` zero bytes are its inflated image data (16 rows of a filter byte and 48
// bytes: 784).
Bytes ChunkedPNG(const std::vector<Chunk>& chunks, size_t imageZeros = 16 * 49)
{
    Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    Bytes header;
    PutBigEndian(header, 16);
    PutBigEndian(header, 16);
    header.insert(header.end(), {8, 2, 0, 0, 0});
    AddChunk(png, "IHDR", header);
    for (const Chunk& chunk : chunks)
        AddChunk(png, chunk.type, chunk.data);
    AddChunk(png, "IDAT", Zlib(imageZeros));
    AddChunk(png, "IEND", {});
    return png;
}

// A chunk of a keyword, its terminator and compression method 0, then a zlib stream of zeros.
Chunk CompressedChunk(const char* type, size_t zeros)
{
    Bytes data = {'k', 0, 0};
    const Bytes stream = Zlib(zeros);
    data.insert(data.end(), stream.begin(), stream.end());
    return {type, data};
}

double PSNR(const Bytes& a, const Bytes& b)
{
    double sum = 0;
    for (size_t i = 0; i < a.size(); ++i)
        sum += (double(a[i]) - b[i]) * (double(a[i]) - b[i]);
    const double mse = sum / a.size();
    return mse == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mse);
}

} // namespace

TEST(ImageUtilsJPGTest, EncodesAndDecodesBottomRowFirst)
{
    // Quality 90 on a smooth picture keeps it close; the top rows stay on top.
    const Bytes picture = Gradient(64, 32);
    const Bytes file = EncodeOurs(64, 32, picture);
    ASSERT_FALSE(file.empty());
    u32 w = 0, h = 0;
    ASSERT_TRUE(ImageUtils::GetJPGImageSizeFromMemory(file.data(), u32(file.size()), w, h));
    EXPECT_EQ(w, 64u);
    EXPECT_EQ(h, 32u);
    Bytes decoded(64 * 32 * 3);
    ASSERT_TRUE(ImageUtils::DecodeJPG(file.data(), u32(file.size()), 64, 32, decoded.data()));
    EXPECT_GT(PSNR(picture, decoded), 38.0);

    // Scaled on decode to the size asked for.
    Bytes scaled(128 * 16 * 3);
    ASSERT_TRUE(ImageUtils::DecodeJPG(file.data(), u32(file.size()), 128, 16, scaled.data()));
    EXPECT_NEAR(scaled[(15 * 128 + 0) * 3 + 1], 4 * 30, 8); // the top row keeps its green
    EXPECT_NEAR(scaled[1], 2, 8);
}

TEST(ImageUtilsJPGTest, AcceptsOnlyThreeComponentPictures)
{
    const Bytes grey(16 * 16, 90), cmyk(16 * 16 * 4, 90), rgb(16 * 16 * 3, 90);
    struct Case {
        const char* name;
        Bytes file;
        bool sized;
    } cases[] = {
        {"rgb", LibJPEG(16, 16, 3, JCS_RGB, rgb), true},
        {"grey", LibJPEG(16, 16, 1, JCS_GRAYSCALE, grey), false},
        {"cmyk", LibJPEG(16, 16, 4, JCS_CMYK, cmyk), false},
        {"not a jpeg", Bytes(64, 7), false},
        {"start marker alone", Bytes{0xFF, 0xD8}, false},
    };
    for (const Case& c : cases) {
        u32 w = 0, h = 0;
        EXPECT_EQ(ImageUtils::GetJPGImageSizeFromMemory(c.file.data(), u32(c.file.size()), w, h), c.sized) << c.name;
    }
}

TEST(ImageUtilsJPGTest, FailsCleanlyOnBadInputAndFullOutput)
{
    const Bytes picture = Gradient(32, 32);
    Bytes file = EncodeOurs(32, 32, picture);
    Bytes out(32 * 32 * 3);
    // A frame header of 0 components is an error of libjpeg's, which comes back as false.
    Bytes broken = file;
    broken[FindMarker(broken, 0xC0) + 9] = 0;
    EXPECT_FALSE(ImageUtils::DecodeJPG(broken.data(), u32(broken.size()), 32, 32, out.data()));
    // A body cut short ends the picture without reading past the data.
    const size_t scan = FindMarker(file, 0xDA);
    Bytes cut(file.begin(), file.begin() + (scan + file.size()) / 2);
    EXPECT_TRUE(ImageUtils::DecodeJPG(cut.data(), u32(cut.size()), 32, 32, out.data()));
    EXPECT_FALSE(ImageUtils::DecodeJPG(file.data(), u32(file.size()), 0, 32, out.data()));

    // libjpeg's memory comes from the engine allocator: with the heap exhausted the decode fails.
    Memory::SetFailureInjector([](u32, MemoryTag) { return true; });
    const bool decodedWithoutMemory = ImageUtils::DecodeJPG(file.data(), u32(file.size()), 32, 32, out.data());
    Memory::SetFailureInjector(nullptr);
    EXPECT_FALSE(decodedWithoutMemory);
    EXPECT_TRUE(ImageUtils::DecodeJPG(file.data(), u32(file.size()), 32, 32, out.data()));

    // An output buffer that cannot hold the file fails the encode.
    Bytes small(100);
    u32 size = u32(small.size());
    EXPECT_FALSE(ImageUtils::EncodeJPG(32, 32, 3, picture.data(), small.data(), size, 90));
    size = u32(out.size());
    EXPECT_FALSE(ImageUtils::EncodeJPG(32, 32, 4, picture.data(), out.data(), size, 90));
}

TEST(ImageUtilsPNGTest, ReadsChannelsAndDecodesBottomRowFirst)
{
    const Bytes rgb = Gradient(8, 4), rgba = Gradient(8, 4, 4), grey(8 * 4, 50), greyAlpha(8 * 4 * 2, 50);
    struct Case {
        const char* name;
        Bytes file;
        u32 channels;
    } cases[] = {
        {"rgb", PNG(8, 4, LCT_RGB, rgb), 3},
        {"rgba", PNG(8, 4, LCT_RGBA, rgba), 4},
        {"grey", PNG(8, 4, LCT_GREY, grey), 3},
        {"grey and alpha", PNG(8, 4, LCT_GREY_ALPHA, greyAlpha), 4},
        {"palette", PalettePNG(8, 4, Bytes(8 * 4, 1)), 3},
    };
    for (const Case& c : cases) {
        ASSERT_FALSE(c.file.empty()) << c.name;
        u32 w = 0, h = 0, channels = 0;
        ASSERT_TRUE(ImageUtils::GetPNGImageInfo(c.file.data(), u32(c.file.size()), w, h, channels)) << c.name;
        EXPECT_EQ(w, 8u);
        EXPECT_EQ(h, 4u);
        EXPECT_EQ(channels, c.channels) << c.name;
    }
    // The file's first row is the top one: it lands last.
    Bytes out(8 * 4 * 4);
    ASSERT_TRUE(ImageUtils::DecodePNG(cases[1].file.data(), u32(cases[1].file.size()), 8, 4, out.data()));
    EXPECT_EQ(Bytes(out.begin(), out.begin() + 8), Bytes({0, 12, 128, 255, 4, 12, 128, 254}));

    TestLog log;
    u32 w = 0, h = 0, channels = 0;
    const Bytes junk(40, 3);
    EXPECT_FALSE(ImageUtils::GetPNGImageInfo(junk.data(), u32(junk.size()), w, h, channels));
    EXPECT_FALSE(ImageUtils::DecodePNG(junk.data(), u32(junk.size()), 8, 4, out.data()));
    const Lines lines = log.Take();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].substr(0, 2), "W ");
}

TEST(ImageUtilsJPGTest, RefusesAPictureOfMoreScansThanTheLimitWithOneLine)
{
    const u32 side = 64;
    struct Case {
        const char* name;
        size_t copies;
        bool decoded;
    } cases[] = {
        {"five scans", 0, true},
        {"the limit", ImageUtils::kMaxJPGScans - 5, true},
        {"one scan more", ImageUtils::kMaxJPGScans - 4, false},
    };
    TestLog log;
    for (const Case& c : cases) {
        const Bytes file = ManyScansJPG(side, c.copies);
        ASSERT_FALSE(file.empty()) << c.name;
        Bytes out(side * side * 3);
        EXPECT_EQ(ImageUtils::DecodeJPG(file.data(), u32(file.size()), side, side, out.data()), c.decoded) << c.name;
        if (c.decoded) {
            EXPECT_NEAR(out[0], 200, 4) << c.name;
            EXPECT_EQ(log.Take(), Lines()) << c.name;
        } else {
            EXPECT_EQ(log.Take(), Lines({"W JPEG picture refused: it has more than 1000 scans"})) << c.name;
        }
    }
    // A stop request ends a decode, progressive or not, without a line.
    for (const Bytes& file : {ManyScansJPG(side, 0), EncodeOurs(side, side, Gradient(side, side))}) {
        Bytes out(side * side * 3);
        EXPECT_FALSE(ImageUtils::DecodeJPG(file.data(), u32(file.size()), side, side, out.data(), [] { return true; }));
        EXPECT_TRUE(ImageUtils::DecodeJPG(file.data(), u32(file.size()), side, side, out.data(), [] { return false; }));
    }
    EXPECT_EQ(log.Take(), Lines());
}

TEST(ImageUtilsJPGTest, RefusesScansAskingForMoreWorkThanTheLimitWithOneLine)
{
    // 64 x 64: 192 blocks, 12,288 coefficients; each scan visits 64 blocks x 63 coefficients.
    const u32 side = 64, allowed = 16 * 12288 / (64 * 63);
    ASSERT_EQ(ImageUtils::kMaxJPGWorkPerCoefficient, 16u);
    Bytes flat;
    for (u32 i = 0; i < side * side; ++i)
        flat.insert(flat.end(), {200, 100, 50});
    struct Case {
        const char* name;
        Bytes file;
        Lines lines;
    } cases[] = {
        {"libjpeg's progression", LibJPEG(side, side, 3, JCS_RGB, flat, true), {}},
        {"refinement scans up to the limit", RefinementScansJPG(side, allowed), {}},
        {"one refinement scan more", RefinementScansJPG(side, allowed + 1),
         {"W JPEG picture refused: its scans visit 197568 coefficients, more than 16 times its 12288"}},
    };
    TestLog log;
    for (const Case& c : cases) {
        Bytes out(side * side * 3);
        EXPECT_EQ(ImageUtils::DecodeJPG(c.file.data(), u32(c.file.size()), side, side, out.data()), c.lines.empty())
            << c.name;
        EXPECT_EQ(log.Take(), c.lines) << c.name;
    }
}

TEST(ImageUtilsPNGTest, StopsWhenAskedWithoutALine)
{
    const Bytes file = PNG(64, 64, LCT_RGB, Gradient(64, 64));
    Bytes out(32 * 32 * 3);
    TestLog log;
    EXPECT_FALSE(ImageUtils::DecodePNG(file.data(), u32(file.size()), 32, 32, out.data(), [] { return true; }));
    EXPECT_TRUE(ImageUtils::DecodePNG(file.data(), u32(file.size()), 32, 32, out.data(), [] { return false; }));
    EXPECT_EQ(log.Take(), Lines());
}

// The image data of a PNG cut into chunks of `piece` bytes, with `extra` chunks before it.
Bytes Rechunked(const Bytes& png, size_t piece, const std::vector<Chunk>& extra)
{
    Bytes out(png.begin(), png.begin() + 8 + 25);
    for (const Chunk& chunk : extra)
        AddChunk(out, chunk.type, chunk.data);
    Bytes image;
    for (size_t at = 8; at + 12 <= png.size();) {
        const u32 length = u32(png[at]) << 24 | u32(png[at + 1]) << 16 | u32(png[at + 2]) << 8 | png[at + 3];
        if (std::memcmp(&png[at + 4], "IDAT", 4) == 0)
            image.insert(image.end(), png.begin() + long(at) + 8, png.begin() + long(at) + 8 + length);
        at += 12 + length;
    }
    for (size_t at = 0; at < image.size(); at += piece)
        AddChunk(out, "IDAT", Bytes(image.begin() + long(at), image.begin() + long(std::min(image.size(), at + piece))));
    AddChunk(out, "IEND", {});
    return out;
}

// Eight-bit RGB and RGBA pictures are read row by row into their destination; whatever the filter
// of each row and however the image data is cut, the picture is LodePNG's own, bottom row first.
TEST(ImageUtilsPNGTest, RowsReadStraightIntoThePictureAreLodePNGs)
{
    const u32 width = 37, height = 29;
    TestLog log;
    for (const LodePNGColorType type : {LCT_RGB, LCT_RGBA}) {
        const u32 channels = type == LCT_RGBA ? 4 : 3;
        Bytes topDown(size_t(width) * height * channels);
        // Noise above, smooth ramps below: the filters' predictors meet both, ties included.
        for (size_t i = 0; i < topDown.size(); ++i) {
            const size_t x = i / channels % width, y = i / channels / width;
            topDown[i] = y < height / 2 ? u8((i * 7919) ^ (i >> 5) * 31) : u8(x * 5 + y * 3 + i % channels * 40);
        }
        for (const LodePNGFilterStrategy strategy : {LFS_ZERO, LFS_ONE, LFS_TWO, LFS_THREE, LFS_FOUR, LFS_MINSUM}) {
            LodePNGState state;
            lodepng_state_init(&state);
            state.encoder.auto_convert = 0;
            state.encoder.filter_strategy = strategy;
            state.info_raw.colortype = state.info_png.color.colortype = type;
            state.info_raw.bitdepth = state.info_png.color.bitdepth = 8;
            unsigned char* encoded = nullptr;
            size_t size = 0;
            ASSERT_EQ(lodepng_encode(&encoded, &size, topDown.data(), width, height, &state), 0u);
            lodepng_state_cleanup(&state);
            const Bytes png(encoded, encoded + size);
            std::free(encoded);
            Bytes expected(topDown.size());
            for (u32 row = 0; row < height; ++row)
                std::memcpy(&expected[size_t(height - 1 - row) * width * channels], &topDown[size_t(row) * width * channels],
                            size_t(width) * channels);
            const struct {
                const char* name;
                Bytes file;
            } files[] = {
                {"as encoded", png},
                {"image data in 1-byte chunks", Rechunked(png, 1, {})},
                {"image data in 7-byte chunks after a text", Rechunked(png, 7, {{"tEXt", {'k', 0, 'v'}}})},
                {"with a gamma LodePNG reads", Rechunked(png, 4096, {{"gAMA", {0, 1, 0x86, 0xA0}}})},
            };
            for (const auto& f : files) {
                Bytes out(expected.size(), 0xEE);
                EXPECT_TRUE(ImageUtils::DecodePNG(f.file.data(), u32(f.file.size()), width, height, out.data()))
                    << f.name << ", filter strategy " << strategy << ", " << channels << " channels";
                EXPECT_EQ(out, expected) << f.name << ", filter strategy " << strategy << ", " << channels << " channels";
            }
        }
    }
    EXPECT_EQ(log.Take(), Lines());
}

TEST(ImageUtilsPNGTest, HoldsImageDataToItsHeaderAndAncillaryChunksToASmallAllowance)
{
    const size_t allowance = ImageUtils::kMaxPNGAncillaryBytes;
    std::vector<Chunk> profiles;
    for (int i = 0; i < 64; ++i)
        profiles.push_back(CompressedChunk("iCCP", allowance / 4));
    struct Case {
        const char* name;
        Bytes file;
        bool decoded;
        Lines lines;
    } cases[] = {
        {"plain", ChunkedPNG({}), true, {}},
        {"image data inflating a byte past the header's 784 bytes", ChunkedPNG({}, 16 * 49 + 1), false,
         {"W PNG picture refused: its image data inflate to more than the 784 bytes its header declares"}},
        {"image data inflating to 8 MiB", ChunkedPNG({}, 8u << 20), false,
         {"W PNG picture refused: its image data inflate to more than the 784 bytes its header declares"}},
        // Cut short, unread: the picture still decodes.
        {"a colour profile of 17 MiB", ChunkedPNG({CompressedChunk("iCCP", 17u << 20)}), true, {}},
        {"64 colour profiles of a quarter of the allowance", ChunkedPNG(profiles), true, {}},
        {"a compressed text of 17 MiB", ChunkedPNG({CompressedChunk("zTXt", 17u << 20)}), true, {}},
        {"image data cut short", ChunkedPNG({}, 16 * 49 - 1), false, {"W invalid decompressed idat size"}},
    };
    TestLog log;
    for (const Case& c : cases) {
        Bytes out(16 * 16 * 3, 7);
        EXPECT_EQ(ImageUtils::DecodePNG(c.file.data(), u32(c.file.size()), 16, 16, out.data()), c.decoded) << c.name;
        if (c.decoded) {
            EXPECT_EQ(out, Bytes(16 * 16 * 3, 0)) << c.name;
        }
        EXPECT_EQ(log.Take(), c.lines) << c.name;
    }
}

namespace {

// Waits for the texture's decoder as the factory's per-frame poll would.
void Finish(GFXTexture* texture)
{
    while (!texture->PollAsyncLoad()) {
    }
}

} // namespace

TEST_F(TextureTest, LoadsJPGAndPNGFilesOnDecoderThreads)
{
    const Bytes grey(16 * 16, 90);
    struct Case {
        const char* name;
        std::string file;
        Bytes data;
        bool loaded;
        u32 format, width, height;
    } cases[] = {
        {"jpeg", "t.jpg", EncodeOurs(256, 256, Gradient(256, 256)), true, 1, 256, 256},
        {"jpeg raised", "t.jpg", EncodeOurs(300, 200, Gradient(300, 200)), true, 1, 512, 256},
        {"jpeg capped", "t.jpg", EncodeOurs(3000, 8, Gradient(3000, 8)), true, 1, 2048, 8},
        {"grey jpeg", "t.jpg", LibJPEG(16, 16, 1, JCS_GRAYSCALE, grey), false, 0, 0, 0},
        {"png alpha", "t.png", PNG(8, 4, LCT_RGBA, Gradient(8, 4, 4)), true, 3, 8, 4},
        {"png palette", "t.png", PalettePNG(8, 4, Bytes(32, 0)), true, 1, 8, 4},
        {"png without signature", "t.png", Bytes(64, 0), false, 0, 0, 0},
    };
    Caps().iMaxTextureSize = 2048;
    for (const Case& c : cases) {
        std::filesystem::remove(TexturePath("t.jpg"));
        std::filesystem::remove(TexturePath("t.png"));
        ASSERT_TRUE(ImageWriter::WriteFile(TexturePath(c.file), c.data)) << c.name;
        bool loaded = false;
        GFXTexture* texture = LoadByName("t", loaded);
        EXPECT_EQ(loaded, c.loaded) << c.name;
        Finish(texture);
        EXPECT_EQ(texture->GetFormat(), c.format) << c.name;
        EXPECT_EQ(texture->GetWidth(), c.width) << c.name;
        EXPECT_EQ(texture->GetHeight(), c.height) << c.name;
        if (c.loaded) {
            EXPECT_EQ(texture->GetMipCount(), c.width == 2048 ? 12 : c.width == 512 ? 10 : c.width == 256 ? 9 : 4)
                << c.name;
        }
        EXPECT_EQ(log.Take(), Lines()) << c.name;
        texture->Release();
        kernel->GetResourceFactory()->UpdateAsyncLoads();
    }
}

TEST_F(TextureTest, FallsBackFromAGreyJPGToThePNG)
{
    ASSERT_TRUE(ImageWriter::WriteFile(TexturePath("t.jpg"), LibJPEG(16, 16, 1, JCS_GRAYSCALE, Bytes(256, 9))));
    ASSERT_TRUE(ImageWriter::WriteFile(TexturePath("t.png"), PNG(16, 16, LCT_RGB, Gradient(16, 16))));
    bool loaded = false;
    GFXTexture* texture = LoadByName("t", loaded);
    EXPECT_TRUE(loaded);
    EXPECT_TRUE(texture->IsLoadingAsync() || texture->GetDeviceHandle() != 0);
    // The factory's poll completes it and drops its own reference.
    while (kernel->GetResourceFactory()->UpdateAsyncLoads() != 0) {
    }
    EXPECT_FALSE(texture->IsLoadingAsync());
    EXPECT_EQ(texture->GetFormat(), 1);
    EXPECT_NE(texture->GetDeviceHandle(), 0u);
    texture->Release();
}

TEST_F(TextureTest, ClearsThePictureOfAFailedDecodeAndWaitsOnRelease)
{
    // The header reads, the body is broken: the texture is created black, never from stale memory.
    // The scan names Huffman tables the file never defines.
    Bytes file = EncodeOurs(16, 16, Bytes(16 * 16 * 3, 200));
    file[FindMarker(file, 0xDA) + 6] = 0x33;
    ASSERT_TRUE(ImageWriter::WriteFile(TexturePath("t.jpg"), file));
    Caps().bKeepTextureCopies = 1;
    bool loaded = false;
    GFXTexture* texture = LoadByName("t", loaded);
    ASSERT_TRUE(loaded);
    Finish(texture);
    ASSERT_NE(texture->GetCPUCopy(), nullptr);
    EXPECT_EQ(Bytes(texture->GetCPUCopy(), texture->GetCPUCopy() + 16 * 16 * 3), Bytes(16 * 16 * 3, 0));
    texture->Release();
    kernel->GetResourceFactory()->UpdateAsyncLoads();

    // Released while the thread decodes a large picture: the last release waits for it.
    ASSERT_TRUE(ImageWriter::WriteFile(TexturePath("t.jpg"), EncodeOurs(1024, 1024, Gradient(1024, 1024))));
    GFXTexture* busy = LoadByName("t", loaded);
    ASSERT_TRUE(loaded);
    busy->Release();
    kernel->GetResourceFactory()->UpdateAsyncLoads();
    while (kernel->GetResourceFactory()->UpdateAsyncLoads() != 0) {
    }
}

TEST_F(TextureTest, AJPGWhoseScansAskTooMuchIsRefusedBeforeAnyDecoder)
{
    ASSERT_TRUE(ImageWriter::WriteFile(TexturePath("t.jpg"), RefinementScansJPG(64, 49)));
    bool loaded = true;
    GFXTexture* texture = LoadByName("t", loaded);
    EXPECT_FALSE(loaded);
    EXPECT_FALSE(texture->IsLoadingAsync());
    EXPECT_EQ(texture->GetFormat(), 0);
    EXPECT_EQ(log.Take(), Lines({"W JPEG picture refused: its scans visit 197568 coefficients, more than 16 times its 12288"}));
    texture->Release();
}

TEST_F(TextureTest, ACancelledDecodeCreatesNoTexture)
{
    ASSERT_TRUE(ImageWriter::WriteFile(TexturePath("t.jpg"), EncodeOurs(256, 256, Gradient(256, 256))));
    bool loaded = false;
    GFXTexture* texture = LoadByName("t", loaded);
    ASSERT_TRUE(loaded);
    texture->CancelAsyncLoad();
    Finish(texture);
    EXPECT_EQ(texture->GetFormat(), 0);
    EXPECT_EQ(texture->GetDeviceHandle(), 0u);
    texture->Release();
    while (kernel->GetResourceFactory()->UpdateAsyncLoads() != 0) {
    }
}

TEST_F(TextureTest, QuittingEndsTheDecodesStillRunning)
{
    // Four textures of a picture whose decode takes a while (its scans just within the limit):
    // leaving must not wait for them, where it used to wait for all four (about four decodes'
    // time on one processor).
    const u32 side = 2048;
    const Bytes file = RefinementScansJPG(side, 16 * 3 * 64 / 63);
    Bytes out(side * side * 3);
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(ImageUtils::DecodeJPG(file.data(), u32(file.size()), side, side, out.data()));
    const auto oneDecode = std::chrono::steady_clock::now() - start;
    out = Bytes();
    Caps().iMaxTextureSize = side;
    ChildProcess::Run([&] {
        std::vector<GFXTexture*> textures;
        for (int i = 0; i < 4; ++i) {
            const std::string name = "t" + std::to_string(i);
            ASSERT_TRUE(ImageWriter::WriteFile(TexturePath(name + ".jpg"), file));
            bool loaded = false;
            textures.push_back(LoadByName(name.c_str(), loaded));
            ASSERT_TRUE(loaded);
            ASSERT_TRUE(textures.back()->IsLoadingAsync());
        }
        const auto quit = std::chrono::steady_clock::now();
        kernel->Shutdown();
        const auto quitting = std::chrono::steady_clock::now() - quit;
        EXPECT_LT(quitting, oneDecode);
        for (GFXTexture* texture : textures)
            EXPECT_FALSE(texture->IsLoadingAsync());
    });
}
