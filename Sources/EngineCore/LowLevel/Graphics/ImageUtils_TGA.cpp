// TGA images in memory.
#include "EngineCore/LowLevel/Graphics/ImageUtils.h"

#include "EngineCore/LowLevel/Core/Memory.h"
#include "EngineCore/LowLevel/Core/MemoryCategory.h"

#include <cstring>

namespace Corvane::EngineCore {

namespace {

// Reads and writes 24- and 32-bit TGA images held in memory. Decoding first takes the header
// apart, then checks it, and then walks the pixel data, which is either plain pixels or packets of
// repeated and literal ones, swapping the first and third byte of each. Encoding goes the other
// way: each row is split into a table of signed run lengths, from which the packets are written.
// Both sides keep the bottom-first row order, so an encoded picture decodes with its rows where
// they were. Nothing is kept between calls.
u16 U16(const u8* p) { return static_cast<u16>(p[0] | p[1] << 8); }

// The same swap turns RGB into BGR and back, so decoder and encoder share it. `in` and `out` must
// not be the same pixel, as out[0] would overwrite in[0] before it is read.
void PutPixel(u8* out, const u8* in, u32 bytes)
{
    out[0] = in[2], out[1] = in[1], out[2] = in[0];
    if (bytes == 4)
        out[3] = in[3];
}

} // namespace

// Only takes the fields apart; whether the type, depth and size are usable is left to the caller.
bool ImageUtils::ParseTGAHeader(const u8* data, u32 size, TGAHeader& header)
{
    if (data == nullptr || size < kTGAHeaderSize)
        return false;
    header.idLength = data[0];
    header.colourMapType = data[1];
    header.imageType = data[2];
    header.originX = U16(data + 8);
    header.originY = U16(data + 10);
    header.width = U16(data + 12);
    header.height = U16(data + 14);
    header.depth = data[16];
    header.descriptor = data[17];
    return true;
}

// `data` begins at the first pixel, past the header and its id field. The header must have been
// checked before: any type but 2 is read as packets and any depth but 32 as three bytes. False
// means the data ran short or `shouldStop` ended the work, and the pixels placed so far remain.
bool ImageUtils::DecodeTGAPixelData(const u8* data, u32 size, const TGAHeader& header, u8* destination,
                                    bool (*shouldStop)())
{
    const u32 bytes = header.depth == 32 ? 4 : 3;
    const u64 count = u64(header.width) * header.height;
    const bool topFirst = (header.descriptor & 0x20) != 0;
    const u64 pitch = u64(header.width) * bytes;
    // Stored pixels fill rows left to right, the rows counted from the top when the file starts
    // there: the place of the next pixel follows along, without a division per pixel.
    u32 column = 0;
    u64 row = 0;
    // With four rows and a top-first file, stored row 0 goes to destination row 3.
    auto rowStart = [&](u64 r) { return destination + (topFirst ? header.height - 1 - r : r) * pitch; };
    u8* out = count != 0 ? rowStart(0) : destination;
    auto place = [&](const u8* pixel) {
        PutPixel(out, pixel, bytes);
        out += bytes;
        if (++column == header.width) {
            column = 0;
            // After the last row no new start is computed, since height - 1 - row would wrap below
            // zero.
            if (++row < header.height)
                out = rowStart(row);
        }
    };
    u64 i = 0, at = 0, nextLook = kTGAPixelsPerLook;
    // A packet can move `i` on by up to 128 pixels between looks, so the test is against a
    // threshold and not an exact multiple.
    auto stopped = [&] {
        if (i < nextLook || shouldStop == nullptr)
            return false;
        nextLook = i + kTGAPixelsPerLook;
        return shouldStop();
    };
    if (header.imageType == 2) {
        for (; i < count && at + bytes <= size; ++i, at += bytes) {
            if (stopped())
                return false;
            place(data + at);
        }
        // A last pixel cut short keeps the bytes that are there; the missing ones are black.
        if (i < count && at < size) {
            u8 partial[4] = {};
            std::memcpy(partial, data + at, size - at);
            place(partial);
        }
        // The partial pixel is not counted in `i`, so a picture that ends in one returns false.
        return i == count;
    }
    while (i < count && at < size) {
        if (stopped())
            return false;
        const u8 packet = data[at++];
        // The low seven bits hold the count less one: 0x83 repeats one pixel 4 times, and 0x03 is
        // followed by 4 separate pixels.
        const u32 n = (packet & 0x7F) + 1u;
        if ((packet & 0x80) != 0) {
            if (at + bytes > size)
                break;
            // The test on `i` cuts off a packet that is longer than the rest of the picture. A
            // packet may cross a row end, as `place` moves to the next row itself.
            for (u32 k = 0; k < n && i < count; ++k, ++i)
                place(data + at);
            at += bytes;
        } else {
            for (u32 k = 0; k < n && i < count && at + bytes <= size; ++k, ++i, at += bytes)
                place(data + at);
        }
    }
    return i == count;
}

bool ImageUtils::ReadTGAHeader(const u8* data, u32 size, u32& width, u32& height, u32& bytesPerPixel)
{
    TGAHeader header{};
    if (!ParseTGAHeader(data, size, header))
        return false;
    width = header.width;
    height = header.height;
    bytesPerPixel = header.depth / 8u;
    return true;
}

// `width` and `height` must equal those in the header, because `destination` was sized by them.
// True means the header was accepted; short pixel data still gives true, with the pixels not
// reached left as they were.
bool ImageUtils::DecodeTGA(const u8* data, u32 size, u32 width, u32 height, u8* destination)
{
    TGAHeader header{};
    if (destination == nullptr || width == 0 || height == 0 || !ParseTGAHeader(data, size, header))
        return false;
    if (header.width != width || header.height != height || header.colourMapType != 0 ||
        (header.depth != 24 && header.depth != 32) || (header.imageType != 2 && header.imageType != 10))
        return false;
    const u32 offset = kTGAHeaderSize + header.idLength;
    // Without this check size - offset would wrap to a huge length.
    if (offset > size)
        return false;
    DecodeTGAPixelData(data + offset, size - offset, header, destination);
    return true;
}

// Fills `runs` at the first pixel of each packet: n for n equal pixels, -n for n literal ones, 0
// for the pixels inside. The first pass finds repeats and the second joins neighbouring single
// pixels. For A A B C the table is 2 0 1 1 and then 2 0 -2 0.
void ImageUtils::FindTGARuns(u32 count, u32 bytes, const u8* row, i32* runs)
{
    for (u32 a = 0; a < count;) {
        u32 n = 1;
        // A packet holds at most 128 pixels, so longer repeats are split.
        while (a + n < count && n < 128 && std::memcmp(row + a * bytes, row + (a + n) * bytes, bytes) == 0)
            ++n;
        runs[a] = static_cast<i32>(n);
        for (u32 k = 1; k < n; ++k)
            runs[a + k] = 0;
        a += n;
    }
    for (u32 a = 0; a < count;) {
        if (runs[a] != 1) {
            a += static_cast<u32>(runs[a]);
            continue;
        }
        u32 group = 1;
        while (a + group < count && group < 128 && runs[a + group] == 1) {
            runs[a + group] = 0;
            ++group;
        }
        runs[a] = -static_cast<i32>(group);
        a += group;
    }
}

// The space in `destination` is not checked: it must hold the header and the encoded pixels, which
// can be larger than the raw ones when few repeat, as each packet adds a byte.
bool ImageUtils::EncodeTGA(u32 width, u32 height, u32 bytes, const u8* pixels, u8* destination, u32& size,
                           bool runLength, bool sourceBGR)
{
    if (pixels == nullptr || destination == nullptr || (bytes != 3 && bytes != 4))
        return false;
    std::memset(destination, 0, kTGAHeaderSize);
    destination[2] = runLength ? 10 : 2;
    // The header has 16 bits for each side, so neither may exceed 65535.
    destination[12] = static_cast<u8>(width), destination[13] = static_cast<u8>(width >> 8);
    destination[14] = static_cast<u8>(height), destination[15] = static_cast<u8>(height >> 8);
    destination[16] = static_cast<u8>(bytes * 8);
    u8* out = destination + kTGAHeaderSize;
    auto write = [&](const u8* pixel) {
        if (sourceBGR)
            std::memcpy(out, pixel, bytes);
        else
            PutPixel(out, pixel, bytes);
        out += bytes;
    };
    if (!runLength) {
        for (u64 i = 0; i < u64(width) * height; ++i)
            write(pixels + i * bytes);
        size = static_cast<u32>(out - destination);
        return true;
    }
    const u32 tableSize = width * static_cast<u32>(sizeof(i32));
    i32* runs = width > 0 ? static_cast<i32*>(CORVANE_ALLOC(tableSize, MemoryCategory::Textures)) : nullptr;
    if (runs == nullptr) {
        size = kTGAHeaderSize;
        return true;
    }
    // Rows are encoded one by one, so no packet crosses a row end.
    for (u32 y = 0; y < height; ++y) {
        const u8* row = pixels + u64(y) * width * bytes;
        FindTGARuns(width, bytes, row, runs);
        for (u32 a = 0; a < width;) {
            const i32 n = runs[a];
            // A run of 5 is written as 0x84 and a single pixel. `a` lands only on packet starts,
            // so `n` is not 0 here.
            if (n > 0) {
                *out++ = static_cast<u8>(0x80 | (n - 1));
                write(row + a * bytes);
                a += static_cast<u32>(n);
            } else {
                *out++ = static_cast<u8>(-n - 1);
                // An entry of -3 has the count byte 2, followed by its three pixels.
                for (i32 k = 0; k < -n; ++k)
                    write(row + (a + static_cast<u32>(k)) * bytes);
                a += static_cast<u32>(-n);
            }
        }
    }
    Memory::Free(runs, tableSize);
    size = static_cast<u32>(out - destination);
    return true;
}

} // namespace Corvane::EngineCore
