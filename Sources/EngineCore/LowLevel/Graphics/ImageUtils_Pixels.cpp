// The layout-independent pixel operations of ImageUtils.
#include "EngineCore/LowLevel/Graphics/ImageUtils.h"

#include "EngineCore/LowLevel/Core/Memory.h"
#include "EngineCore/LowLevel/Core/MemoryCategory.h"

#include <cstring>

namespace Corvane::EngineCore {

namespace {

// Where R, G, B and A sit in a pixel of a layout (A at -1 for none), and its size.
struct Layout {
    u32 size;
    i32 r, g, b, a;
};

// Several codes share one byte order, so a caller that must tell such codes apart keeps the code
// beside the layout, as ConvertOne does. An unknown code returns false and leaves `layout` as it
// was.
bool FindLayout(u32 code, Layout& layout)
{
    switch (code) {
    case 1: layout = {3, 0, 1, 2, -1}; return true;
    case 2: layout = {3, 2, 1, 0, -1}; return true;
    case 3: case 4: layout = {4, 0, 1, 2, 3}; return true;
    case 5: case 6: layout = {4, 2, 1, 0, 3}; return true;
    case 7: case 8: layout = {4, 1, 2, 3, 0}; return true;
    case 9: case 10: layout = {4, 3, 2, 1, 0}; return true;
    // The zero offsets here are not used for packing: ConvertOne builds the two bytes of this
    // layout itself.
    case 22: layout = {2, 0, 0, 0, -1}; return true;
    case 32: layout = {1, 0, 0, 0, -1}; return true;
    default: return false;
    }
}

bool IsColour(u32 code) { return code >= 1 && code <= 10; }

// The accepted pairs are not symmetric: 4, 5, 6 and 22 are taken as targets but not as sources,
// and 7 to 10 do not convert to 5 or 6. So 3 to 5 is accepted while 5 to 3 and 7 to 5 are refused.
// Each code that passes here also has an entry in FindLayout, and ConvertPixels relies on that.
bool ConversionDefined(u32 from, u32 to)
{
    if (from == 1 || from == 2 || from == 3)
        return IsColour(to) || to == 32;
    if (from >= 7 && from <= 10)
        return (IsColour(to) && to != 5 && to != 6) || to == 32;
    if (from == 32)
        return (to >= 1 && to <= 6) || to == 22 || to == 32;
    return false;
}

void ConvertOne(const u8* in, const Layout& from, u32 fromCode, u8* out, const Layout& to, u32 toCode)
{
    // Alpha starts at 255, so a source without an alpha channel comes out opaque.
    u8 r, g, b, a = 255;
    if (fromCode == 32) {
        r = g = b = in[0];
    } else {
        r = in[from.r], g = in[from.g], b = in[from.b];
        if (from.a >= 0)
            a = in[from.a];
    }
    // A one-byte result is the first stored byte of the source pixel; no mix of the channels is
    // computed.
    if (toCode == 32) {
        out[0] = in[0];
    } else if (toCode == 22) {
        // Red keeps its top five bits, green six and blue five, and the low byte is stored first.
        // For example 255, 128, 8 gives 31 << 11 | 32 << 5 | 1 = 0xFC01, stored as 01 FC.
        const u32 v = (u32(r >> 3) << 11) | (u32(g >> 2) << 5) | u32(b >> 3);
        out[0] = static_cast<u8>(v & 0xFF);
        out[1] = static_cast<u8>(v >> 8);
    } else {
        out[to.r] = r, out[to.g] = g, out[to.b] = b;
        if (to.a >= 0)
            out[to.a] = a;
    }
}

// Each output pixel is the mean (rounded down) of the 2 x 2 source pixels above it.
template <u32 kBytes>
void HalveRows(const u8* source, u64 pitch, u32 width, u32 height, u8* destination)
{
    // `width` and `height` are those of the result, so 2 * height source rows of at least 2 *
    // width pixels are read. Source rows are `pitch` bytes apart, while output rows follow each
    // other without padding.
    for (u32 y = 0; y < height; ++y) {
        const u8* row0 = source + u64(2 * y) * pitch;
        const u8* row1 = row0 + pitch;
        u8* out = destination + u64(y) * width * kBytes;
        for (u32 x = 0; x < width; ++x)
            for (u32 c = 0; c < kBytes; ++c) {
                // Four bytes sum to at most 1020, so the shifted result fits a byte. For example
                // 10, 11, 12 and 14 sum to 47 and give 11.
                const u32 sum = row0[2 * x * kBytes + c] + row0[(2 * x + 1) * kBytes + c] + row1[2 * x * kBytes + c] +
                                row1[(2 * x + 1) * kBytes + c];
                out[x * kBytes + c] = static_cast<u8>(sum >> 2);
            }
    }
}

// Four-byte pixels averaged as whole words: the four channels of a pixel sit in two words of two
// 16-bit lanes each, wide enough for the sum of four bytes, so that one add serves two channels.
// The result is the per-channel mean rounded down, as above.
void HalveFourByteRows(const u8* source, u64 pitch, u32 width, u32 height, u8* destination)
{
    constexpr u32 kLanes = 0x00FF00FFu;
    for (u32 y = 0; y < height; ++y) {
        const u8* row0 = source + u64(2 * y) * pitch;
        const u8* row1 = row0 + pitch;
        u8* out = destination + u64(y) * width * 4;
        for (u32 x = 0; x < width; ++x) {
            // Each copy loads two neighbouring pixels, the upper pair into p[0] and p[1] and the
            // lower into p[2] and p[3]. memcpy is used because byte pointers promise no alignment
            // for u32.
            u32 p[4];
            std::memcpy(&p[0], row0 + u64(x) * 8, 8);
            std::memcpy(&p[2], row1 + u64(x) * 8, 8);
            // A lane reaches at most 1020, far below 65536, so the lower lane does not carry into
            // the upper one.
            const u32 even = (p[0] & kLanes) + (p[1] & kLanes) + (p[2] & kLanes) + (p[3] & kLanes);
            const u32 odd = ((p[0] >> 8) & kLanes) + ((p[1] >> 8) & kLanes) + ((p[2] >> 8) & kLanes) +
                            ((p[3] >> 8) & kLanes);
            // The shift drops the two lowest bits of the upper lane into the top of the lower one,
            // and the mask removes them. Lane sums 5 and 6 are 0x00050006, which shifts to
            // 0x00014001 and masks to 0x00010001, a mean of 1 in both.
            const u32 mean = ((even >> 2) & kLanes) | (((odd >> 2) & kLanes) << 8);
            std::memcpy(out + u64(x) * 4, &mean, 4);
        }
    }
}

} // namespace

// Pixels are taken as one unbroken sequence without row padding on either side. Null pointers, an
// empty picture or an undefined pair return false before anything is written.
bool ImageUtils::ConvertPixels(u32 width, u32 height, const u8* source, u32 sourceLayout, u8* destination,
                               u32 destinationLayout)
{
    if (source == nullptr || destination == nullptr || width == 0 || height == 0)
        return false;
    if (!ConversionDefined(sourceLayout, destinationLayout))
        return false;
    Layout from{}, to{};
    // The results need no check, because ConversionDefined has already refused codes that have no
    // layout.
    FindLayout(sourceLayout, from);
    FindLayout(destinationLayout, to);
    if (source == destination && (sourceLayout == destinationLayout || sourceLayout == 32))
        return true;
    const u64 count = u64(width) * height;
    // Equal layouts need no work per pixel. memcpy requires that the two buffers do not partly
    // overlap.
    if (source != destination && from.size == to.size && sourceLayout == destinationLayout) {
        std::memcpy(destination, source, static_cast<size_t>(count * from.size));
        return true;
    }
    // Growing pixels run backwards so that a conversion in place never overwrites unread input.
    const bool backwards = to.size > from.size;
    for (u64 k = 0; k < count; ++k) {
        // Going from 3 to 4 bytes in place, a forward pass would write pixel 0 over bytes 0 to 3
        // and destroy byte 3, the start of pixel 1, before it is read.
        const u64 i = backwards ? count - 1 - k : k;
        // The pixel is copied out first because its output may cover its own input. Four bytes
        // hold the largest layout.
        u8 pixel[4];
        std::memcpy(pixel, source + i * from.size, from.size);
        ConvertOne(pixel, from, sourceLayout, destination + i * to.size, to, destinationLayout);
    }
    return true;
}

namespace {

// The two source columns each destination column averages, computed as the per-pixel loop did.
void ResizeColumns(u32 sourceWidth, u32 destinationWidth, bool halving, u32* x0, u32* x1)
{
    const float stepX = float(sourceWidth) / float(destinationWidth);
    for (u32 x = 0; x < destinationWidth; ++x) {
        x0[x] = 2 * x, x1[x] = 2 * x + 1;
        if (!halving) {
            // The position is multiplied out afresh for each column, so rounding errors do not add
            // up.
            const float fx = stepX * float(x);
            // Both columns are cut to a whole index and held at the last source column. From 5 to
            // 2 columns the step is 2.5, so x = 1 averages columns 2 and 3. From 2 to 4 the step
            // is 0.5, so x = 3 takes column 1 twice.
            x0[x] = static_cast<u32>(fx < float(sourceWidth - 1) ? fx : float(sourceWidth - 1));
            x1[x] = static_cast<u32>(fx + 1 < float(sourceWidth - 1) ? fx + 1 : float(sourceWidth - 1));
        }
    }
}

// One destination row of a resize, with the pixel size known to the compiler.
template <u32 B>
void ResizeRow(const u8* row0, const u8* row1, const u32* x0, const u32* x1, u32 width, u8* out)
{
    // The four samples are two columns in each of two rows. At an edge they may be the same pixel,
    // which then simply counts more than once in the mean.
    for (u32 x = 0; x < width; ++x, out += B) {
        const u8* a = row0 + u64(x0[x]) * B;
        const u8* b = row0 + u64(x1[x]) * B;
        const u8* c = row1 + u64(x0[x]) * B;
        const u8* d = row1 + u64(x1[x]) * B;
        for (u32 k = 0; k < B; ++k)
            out[k] = static_cast<u8>((u32(a[k]) + b[k] + c[k] + d[k]) >> 2);
    }
}

// Does the same as ResizeRow for pixel sizes that have no fixed case in Resize.
void ResizeRowAny(u32 bytes, const u8* row0, const u8* row1, const u32* x0, const u32* x1, u32 width, u8* out)
{
    for (u32 x = 0; x < width; ++x, out += bytes)
        for (u32 k = 0; k < bytes; ++k) {
            const u32 sum = row0[u64(x0[x]) * bytes + k] + row0[u64(x1[x]) * bytes + k] +
                            row1[u64(x0[x]) * bytes + k] + row1[u64(x1[x]) * bytes + k];
            out[k] = static_cast<u8>(sum >> 2);
        }
}

// Destination rows between two looks at `shouldStop`.
constexpr u32 kResizeRowsPerLook = 64;

} // namespace

// Each result pixel is the mean of four source pixels, not of the whole area it covers. Empty or
// null input returns true with nothing written; false means the column table could not be had or
// `shouldStop` ended the work, in which case the finished rows stay in `destination`. The two fast
// halving paths do not consult `shouldStop`.
bool ImageUtils::Resize(u32 sourceWidth, u32 sourceHeight, u32 bytesPerPixel, const u8* source, u32 destinationWidth,
                        u32 destinationHeight, u8* destination, u32 sourcePitch, bool (*shouldStop)())
{
    if (source == nullptr || destination == nullptr || sourceWidth == 0 || sourceHeight == 0 ||
        destinationWidth == 0 || destinationHeight == 0)
        return true;
    // `sourcePitch` counts pixels, not bytes, and a value below the width, such as 0, means rows
    // without padding. A width of 100 with pitch 128 and four-byte pixels gives 512 bytes.
    const u64 pitch = u64(sourcePitch > sourceWidth ? sourcePitch : sourceWidth) * bytesPerPixel;
    const u32 b = bytesPerPixel;
    const bool halving = sourceWidth == 2 * destinationWidth && sourceHeight == 2 * destinationHeight;
    // Mip levels halve four-byte pixels: a loop the compiler knows the pixel size of.
    if (halving && b == 4) {
        HalveFourByteRows(source, pitch, destinationWidth, destinationHeight, destination);
        return true;
    }
    if (halving && b == 3) {
        HalveRows<3>(source, pitch, destinationWidth, destinationHeight, destination);
        return true;
    }
    // The source columns are the same for every row: found once, not per pixel with a float
    // product and two conversions each.
    const u32 tableBytes = destinationWidth <= 0x1FFFFFFFu ? destinationWidth * 8 : 0;
    u32* columns = tableBytes != 0 ? static_cast<u32*>(CORVANE_ALLOC(tableBytes, MemoryCategory::Textures)) : nullptr;
    if (columns == nullptr)
        return false;
    const u32* x0 = columns;
    const u32* x1 = columns + destinationWidth;
    ResizeColumns(sourceWidth, destinationWidth, halving, columns, columns + destinationWidth);
    const float stepY = float(sourceHeight) / float(destinationHeight);
    bool whole = true;
    for (u32 y = 0; y < destinationHeight; ++y) {
        // The first look comes before row 64. Leaving by `break` rather than `return` makes sure
        // the column table is still freed.
        if (y % kResizeRowsPerLook == 0 && y != 0 && shouldStop != nullptr && shouldStop()) {
            whole = false;
            break;
        }
        u32 y0 = 2 * y, y1 = 2 * y + 1;
        if (!halving) {
            const float fy = stepY * float(y);
            // Rows are chosen and clamped like the columns: from 3 to 2 rows, y = 1 gives fy = 1.5
            // and so rows 1 and 2.
            y0 = static_cast<u32>(fy < float(sourceHeight - 1) ? fy : float(sourceHeight - 1));
            y1 = static_cast<u32>(fy + 1 < float(sourceHeight - 1) ? fy + 1 : float(sourceHeight - 1));
        }
        const u8* row0 = source + y0 * pitch;
        const u8* row1 = source + y1 * pitch;
        u8* out = destination + u64(y) * destinationWidth * b;
        switch (b) {
        case 1: ResizeRow<1>(row0, row1, x0, x1, destinationWidth, out); break;
        case 2: ResizeRow<2>(row0, row1, x0, x1, destinationWidth, out); break;
        case 3: ResizeRow<3>(row0, row1, x0, x1, destinationWidth, out); break;
        case 4: ResizeRow<4>(row0, row1, x0, x1, destinationWidth, out); break;
        default: ResizeRowAny(b, row0, row1, x0, x1, destinationWidth, out); break;
        }
    }
    Memory::Free(columns, tableBytes);
    return whole;
}

// Works in the caller's buffer, after which the picture is `height` wide and `width` high, so the
// caller must swap its own sizes. Null, empty or oversized input and a failed allocation leave the
// pixels unchanged, without a report.
void ImageUtils::Rotate90(u32 width, u32 height, u32 bytesPerPixel, u8* pixels, bool direction)
{
    const u64 size = u64(width) * height * bytesPerPixel;
    if (pixels == nullptr || size == 0 || size > 0xFFFFFFFFu)
        return;
    u8* copy = static_cast<u8*>(CORVANE_ALLOC(static_cast<u32>(size), MemoryCategory::Textures));
    if (copy == nullptr)
        return;
    std::memcpy(copy, pixels, static_cast<size_t>(size));
    // Result pixel (column j, row i) of a picture height wide and width high.
    for (u32 i = 0; i < width; ++i) {
        for (u32 j = 0; j < height; ++j) {
            // For rows 0 1 / 2 3 / 4 5, true makes the right column the first row (1 3 5 / 0 2 4),
            // and false makes the left column, read upwards, the first row (4 2 0 / 5 3 1).
            const u64 from = direction ? u64(j) * width + (width - 1 - i) : u64(height - 1 - j) * width + i;
            std::memcpy(pixels + (u64(i) * height + j) * bytesPerPixel, copy + from * bytesPerPixel, bytesPerPixel);
        }
    }
    Memory::Free(copy, static_cast<u32>(size));
}

// Only the vertical case needs a copy of the picture and can fail; it then returns false with the
// pixels unchanged. Empty input counts as done.
bool ImageUtils::Flip(u32 width, u32 height, u32 bytesPerPixel, u8* pixels, bool vertical)
{
    if (pixels == nullptr || width == 0 || height == 0)
        return true;
    const u64 row = u64(width) * bytesPerPixel;
    if (vertical) {
        const u64 size = row * height;
        if (size > 0xFFFFFFFFu)
            return false;
        u8* copy = static_cast<u8*>(CORVANE_ALLOC(static_cast<u32>(size), MemoryCategory::Textures));
        if (copy == nullptr)
            return false;
        std::memcpy(copy, pixels, static_cast<size_t>(size));
        for (u32 y = 0; y < height; ++y)
            std::memcpy(pixels + y * row, copy + (height - 1 - y) * row, static_cast<size_t>(row));
        Memory::Free(copy, static_cast<u32>(size));
        return true;
    }
    for (u32 y = 0; y < height; ++y) {
        u8* line = pixels + y * row;
        // Stopping at half the width keeps pairs from being swapped back. With width 5, columns 0
        // and 4 and columns 1 and 3 change places, and column 2 stays.
        for (u32 x = 0; x < width / 2; ++x)
            for (u32 c = 0; c < bytesPerPixel; ++c) {
                // Swapping equal channel positions mirrors the pixels but keeps the byte order
                // inside each.
                u8& left = line[x * bytesPerPixel + c];
                u8& right = line[(width - 1 - x) * bytesPerPixel + c];
                const u8 kept = left;
                left = right;
                right = kept;
            }
    }
    return true;
}

} // namespace Corvane::EngineCore
