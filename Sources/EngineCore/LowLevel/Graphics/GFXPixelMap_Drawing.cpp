// Pixel map drawing: pixels, points, lines, rectangles and brushes on the CPU pixel array.
#include "EngineCore/LowLevel/Graphics/GFXPixelMap.h"

#include "EngineCore/Kernel/GameLimits.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Core/GameBudget.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/LogBudget.h"
#include "EngineCore/LowLevel/Core/Memory.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/ImageUtils.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace Corvane::EngineCore {

namespace {

constexpr u32 kLowLevelCategory = 0;

// The shift runs before the mask, so shifts 0, 8, 16 and 24 give red, green, blue and alpha of a
// pixel in map order.
u32 Channel(u32 pixel, u32 shift) { return pixel >> shift & 0xFF; }


// Multiplies two pixels channel by channel, alpha included, with 255 standing for one and
// fractions dropped: 128 with 128 gives 16384 / 255 = 64. White with full alpha leaves the other
// pixel unchanged, and a product never exceeds 255, so nothing spills into the next channel.
u32 Modulate(u32 a, u32 b)
{
    u32 out = 0;
    for (u32 shift = 0; shift < 32; shift += 8)
        out |= (Channel(a, shift) * Channel(b, shift) / 255) << shift;
    return out;
}

// Red, green and blue of c moved towards n by n's alpha; c's alpha is returned untouched.
u32 Decal(u32 c, u32 n)
{
    // Signed, because nv - cv below is negative wherever the new channel is darker than the old
    // one.
    const i32 alpha = static_cast<i32>(Channel(n, 24));
    // Full alpha gives the same result as the loop below, without the divisions.
    if (alpha == 255)
        return (n & 0x00FFFFFFu) | (c & 0xFF000000u);
    u32 out = c & 0xFF000000u;
    for (u32 shift = 0; shift < 24; shift += 8) {
        const i32 cv = static_cast<i32>(Channel(c, shift)), nv = static_cast<i32>(Channel(n, shift));
        // The division drops the fraction towards zero: from 200 towards 100 at alpha 128 the step
        // is -12800 / 255 = -50, giving 150.
        out |= static_cast<u32>(cv + (nv - cv) * alpha / 255) << shift;
    }
    return out;
}

// Callers pass a side minus one as the limit. That side must not be zero, since 0 - 1u wraps to
// the largest u32 and nothing would be lowered.
u32 Lower(u32 value, u32 limit) { return value > limit ? limit : value; }

// A texture name that stays in the textures folder: relative, without ".." steps.
bool IsInsideTextures(const String& name)
{
    const std::string text = name.GetBuffer();
    // A leading slash of either kind makes the name absolute, and a colon is refused anywhere in
    // it, which covers drive letters.
    if (text.empty() || text[0] == '/' || text[0] == '\\' || text.find(':') != std::string::npos)
        return false;
    size_t start = 0;
    // Walks the steps between slashes of either kind. A step is refused only when it is exactly
    // "..", so "a/../b" fails while "a..b" passes. The last step sets start to size + 1, which
    // ends the loop.
    while (start <= text.size()) {
        size_t end = text.find_first_of("/\\", start);
        if (end == std::string::npos)
            end = text.size();
        if (text.compare(start, end - start, "..") == 0)
            return false;
        start = end + 1;
    }
    return true;
}

} // namespace

// Grows the dirty rectangle to the smallest one holding both, and never shrinks it: (10, 10, 20,
// 20) extended by (5, 15, 12, 30) becomes (5, 10, 20, 30). The ends are exclusive, and callers
// pass coordinates already inside the map, so the values fit in u16.
void GFXPixelMap::ExtendDirty(u32 x0, u32 y0, u32 x1, u32 y1)
{
    dirtyX0 = static_cast<u16>(x0 < dirtyX0 ? x0 : dirtyX0);
    dirtyY0 = static_cast<u16>(y0 < dirtyY0 ? y0 : dirtyY0);
    dirtyX1 = static_cast<u16>(x1 > dirtyX1 ? x1 : dirtyX1);
    dirtyY1 = static_cast<u16>(y1 > dirtyY1 ? y1 : dirtyY1);
}

// Blends n, already in pixel order, onto one pixel by blendMode. It checks neither the lock nor
// the index and does not touch the dirty rectangle, so the drawing methods clip first and call
// ExtendDirty themselves.
void GFXPixelMap::WritePixel(u32 index, u32 n)
{
    u32& c = pixels[index];
    const u32 alpha = Channel(n, 24);
    // blendMode is a plain u8 that scripts set directly, so values beyond the two named in
    // BlendMode arrive here as well; 2 to 5 have cases of their own.
    switch (blendMode) {
    case 0:
        if (alpha != 0)
            c = Decal(c, n);
        break;
    case 1:
        c = n;
        break;
    case 2:
        c = Modulate(c, n);
        break;
    case 3: {
        u32 out = 0;
        for (u32 shift = 0; shift < 32; shift += 8) {
            // Each channel is summed apart and held at 255, so 200 + 100 gives 255 and does not
            // carry into its neighbour.
            const u32 sum = Channel(c, shift) + Channel(n, shift);
            out |= (sum > 255 ? 255 : sum) << shift;
        }
        c = out;
        break;
    }
    case 4: {
        // Colour is blended as in mode 0, but the alphas are added and held at 255. Decal hands
        // back the old alpha, so it is masked off before the new one is put in.
        const u32 sum = Channel(c, 24) + alpha;
        const u32 rgb = alpha == 0 ? c : Decal(c, n);
        c = (rgb & 0x00FFFFFFu) | (sum > 255 ? 255u : sum) << 24;
        break;
    }
    case 5: {
        // The counterpart of mode 4: colour is blended the same way while n's alpha is taken off
        // the pixel's, stopping at 0. 200 less 50 leaves 150, and 100 less 200 leaves 0.
        const u32 a = Channel(c, 24);
        const u32 rgb = alpha == 0 ? c : Decal(c, n);
        c = (rgb & 0x00FFFFFFu) | (a > alpha ? a - alpha : 0u) << 24;
        break;
    }
    // An unknown mode leaves the pixel as it is.
    default:
        break;
    }
}

void GFXPixelMap::SetPixel(u32 x, u32 y, u32 colour)
{
    if (!IsLocked() || x >= width || y >= height)
        return;
    // Stored directly, so blendMode plays no part and a colour with alpha 0 still overwrites. The
    // byte reversal turns 0x11223344 into 0x44332211.
    pixels[x + y * width] = ToPixelOrder(colour);
    ExtendDirty(x, y, x + 1, y + 1);
}

void GFXPixelMap::Clear(u32 colour)
{
    if (!IsLocked())
        return;
    const u32 pixel = ToPixelOrder(colour);
    for (u32& p : pixels)
        p = pixel;
    // Every pixel has changed, so the rectangle is set to the whole map instead of being extended.
    dirtyX0 = 0, dirtyY0 = 0, dirtyX1 = width, dirtyY1 = height;
}

// Draws with the current pen; a brush pen whose name is empty or matches no brush draws nothing.
void GFXPixelMap::DrawPoint(u32 x, u32 y)
{
    if (!IsLocked())
        return;
    if (penMode == kPenModeSolid) {
        DrawPointSolid(x, y);
    } else if (penMode == kPenModeBrush && !penBrushName.IsEmpty()) {
        // The point goes in as given, not lowered to the map's edge, and DrawBrush clips it. On a
        // map 100 wide, a 16-wide brush with originX 8 drawn at x 105 starts at column 97 and
        // still covers columns 97 to 99.
        if (const Brush* brush = FindBrush(penBrushName))
            DrawBrush(x, y, *brush);
    }
}

void GFXPixelMap::DrawPointSolid(u32 x, u32 y)
{
    x = Lower(x, width - 1u), y = Lower(y, height - 1u);
    // Written straight into the array, so a solid point replaces the pixel whatever blendMode
    // says, whereas solid lines go through WritePixel.
    pixels[x + y * width] = ToPixelOrder(penColour);
    ExtendDirty(x, y, x + 1, y + 1);
}

// Stamps the brush with its origin pixel on (x, y): clips the stamp to the map, tints each brush
// pixel with the pen colour and blends it through WritePixel.
void GFXPixelMap::DrawBrush(u32 x, u32 y, const Brush& brush)
{
    // The pixel count must match the sides, because the loops below index the brush by its width
    // and height without further checks.
    if (!IsLocked() || brush.pixels.GetCount() != u32(brush.width) * brush.height)
        return;
    // Signed 64-bit, since a point nearer the edge than the origin puts the brush's corner below
    // zero.
    const i64 bx = i64(x) - brush.originX, by = i64(y) - brush.originY;
    // A brush wholly outside the map, on any side, draws nothing.
    if (bx + brush.width <= 0 || by + brush.height <= 0 || bx >= width || by >= height)
        return;
    // Clips the stamp to the map, ends exclusive. With bx = -3 and an 8-wide brush, columns 0 to 4
    // are drawn from brush columns 3 to 7.
    const u32 firstX = static_cast<u32>(bx < 0 ? 0 : bx), firstY = static_cast<u32>(by < 0 ? 0 : by);
    const u32 endX = static_cast<u32>(bx + brush.width < width ? bx + brush.width : width);
    const u32 endY = static_cast<u32>(by + brush.height < height ? by + brush.height : height);
    const u32 pen = ToPixelOrder(penColour);
    for (u32 row = firstY; row < endY; ++row) {
        const u32 brushRow = static_cast<u32>(row - by);
        for (u32 col = firstX; col < endX; ++col) {
            u32 pixel = brush.pixels[static_cast<u32>(col - bx) + brushRow * brush.width];
            // An opaque white pen would leave the pixel unchanged, so the multiplication is
            // skipped. Any other pen scales the brush's alpha too, so a pen with half alpha fades
            // the stamp.
            if (penColour != 0xFFFFFFFFu)
                pixel = Modulate(pixel, pen);
            WritePixel(col + row * width, pixel);
        }
    }
    ExtendDirty(firstX, firstY, endX, endY);
}

// Integer line stepping shared by solid lines, brush lines and the count of brush writes, so all
// three visit the same points. It moves one pixel at a time along the longer axis, x when they are
// equal, while e gathers the drift on the other. Coordinates must already be inside the map, which
// keeps the i32 sums far from overflow.
template <typename Plot>
void GFXPixelMap::StepLine(u32 x1, u32 y1, u32 x2, u32 y2, Plot plot)
{
    const i32 dx = i32(x2) - i32(x1), dy = i32(y2) - i32(y1);
    const i32 sx = dx < 0 ? -1 : 1, sy = dy < 0 ? -1 : 1;
    const i32 ax = dx < 0 ? -dx : dx, ay = dy < 0 ? -dy : dy;
    i32 e = 0, x = i32(x1), y = i32(y1);
    if (ay > ax) {
        for (;;) {
            plot(u32(x), u32(y));
            // Tested after plotting, so both ends are included and a line with equal ends plots
            // one point.
            if (y == i32(y2))
                break;
            y += sy, e += 2 * ax;
            if (e > ay)
                x += sx, e -= 2 * ay;
        }
    } else {
        for (;;) {
            plot(u32(x), u32(y));
            if (x == i32(x2))
                break;
            // From (0, 0) to (5, 2), e gains 4 a step and, once above 5, moves y and loses 10, so
            // x = 0 to 5 gets y = 0, 0, 1, 1, 2, 2. Exactly half a pixel of drift does not move y
            // yet.
            x += sx, e += 2 * ay;
            if (e > ax)
                y += sy, e -= 2 * ax;
        }
    }
}

// Only the brush pen receives shouldStop; a solid line is always drawn to its end.
void GFXPixelMap::DrawLine(u32 x1, u32 y1, u32 x2, u32 y2, bool (*shouldStop)())
{
    if (!IsLocked())
        return;
    if (penMode == kPenModeSolid)
        DrawLineSolid(x1, y1, x2, y2);
    else if (penMode == kPenModeBrush)
        DrawLineBrush(x1, y1, x2, y2, shouldStop);
}

void GFXPixelMap::DrawLineSolid(u32 x1, u32 y1, u32 x2, u32 y2)
{
    x1 = Lower(x1, width - 1u), x2 = Lower(x2, width - 1u);
    y1 = Lower(y1, height - 1u), y2 = Lower(y2, height - 1u);
    // Every step lies in the box spanned by the two ends, so it is marked once here. The ends are
    // sorted for the box only, and the line keeps its direction.
    ExtendDirty(x1 < x2 ? x1 : x2, y1 < y2 ? y1 : y2, (x1 > x2 ? x1 : x2) + 1, (y1 > y2 ? y1 : y2) + 1);
    const u32 colour = ToPixelOrder(penColour);
    StepLine(x1, y1, x2, y2, [&](u32 x, u32 y) { WritePixel(x + y * width, colour); });
}

void GFXPixelMap::DrawLineBrush(u32 x1, u32 y1, u32 x2, u32 y2, bool (*shouldStop)())
{
    x1 = Lower(x1, width - 1u), x2 = Lower(x2, width - 1u);
    y1 = Lower(y1, height - 1u), y2 = Lower(y2, height - 1u);
    // A line is passed on as a shape with one side, so it shares the write limit and the stop
    // check with outlines.
    const u32 x[2] = {x1, x2}, y[2] = {y1, y2};
    DrawBrushSides(x, y, 1, "line", shouldStop);
}

// Every step of a line stamps the whole brush, so one call can cost the line's length times the
// brush's area: a 2048-pixel line of a 2048 x 2048 brush is 8.6 billion writes, a minute of the
// frame. The writes of all the sides are counted first (one pass over the steps) and a shape
// past the limit draws nothing, with one line in the game's log: each side of an outline just
// under the limit would otherwise make one call cost the limit over again for every side.
void GFXPixelMap::DrawBrushSides(const u32* x, const u32* y, u32 sides, const char* shape, bool (*shouldStop)())
{
    const Brush* brush = penBrushName.IsEmpty() ? nullptr : FindBrush(penBrushName);
    if (brush == nullptr)
        return;
    u64 writes = 0;
    // A trial run over the same steps that adds up what each stamp would write after clipping.
    // Nothing is drawn or marked dirty until the total is known.
    for (u32 i = 0; i < sides; ++i)
        StepLine(x[i], y[i], x[i + 1], y[i + 1], [&](u32 px, u32 py) { writes += BrushWrites(px, py, *brush); });
    // The limit itself is allowed: 1024 stamps of a 256 x 256 brush, all inside the map, make
    // 67,108,864 writes and are drawn, while 1025 are refused.
    if (writes > kMaxBrushLineWrites) {
        char line[160];
        // The first letter of shape picks the article, "an" for "outline" and "a" for "line", so a
        // new shape name has to suit this test.
        std::snprintf(line, sizeof line, "Pixel map brush %s of %llu pixel writes refused: %s %s may write at most %llu",
                      shape, static_cast<unsigned long long>(writes), shape[0] == 'o' ? "an" : "a", shape,
                      static_cast<unsigned long long>(kMaxBrushLineWrites));
        LogBudget::GameWarning(kLowLevelCategory, line);
        return;
    }
    bool stopped = false;
    for (u32 i = 0; i < sides && !stopped; ++i) {
        // Marks the side's own box; DrawBrush adds whatever its stamps cover beyond it.
        ExtendDirty(x[i] < x[i + 1] ? x[i] : x[i + 1], y[i] < y[i + 1] ? y[i] : y[i + 1],
                    (x[i] > x[i + 1] ? x[i] : x[i + 1]) + 1, (y[i] > y[i + 1] ? y[i] : y[i + 1]) + 1);
        StepLine(x[i], y[i], x[i + 1], y[i + 1], [&](u32 px, u32 py) {
            // StepLine has no early exit, so after a stop the remaining steps of the side return
            // at once without asking again, and the outer loop starts no further side. Stamps
            // already drawn stay.
            if (stopped || (shouldStop != nullptr && shouldStop())) {
                stopped = true;
                return;
            }
            DrawBrush(px, py, *brush);
        });
    }
}

// Repeats the clipping of DrawBrush and returns the area left, or 0 when the stamp misses the map.
// The two must change together, or the write limit would count something other than what is drawn.
u64 GFXPixelMap::BrushWrites(u32 x, u32 y, const Brush& brush) const
{
    const i64 bx = i64(x) - brush.originX, by = i64(y) - brush.originY;
    const i64 firstX = bx < 0 ? 0 : bx, firstY = by < 0 ? 0 : by;
    const i64 endX = bx + brush.width < width ? bx + brush.width : width;
    const i64 endY = by + brush.height < height ? by + brush.height : height;
    return endX > firstX && endY > firstY ? u64(endX - firstX) * u64(endY - firstY) : 0;
}

// Fills first and then draws the outline over the fill, each in its own mode. The corners may come
// in any order and both are included in the rectangle.
void GFXPixelMap::DrawRectangle(u32 x1, u32 y1, u32 x2, u32 y2, bool (*shouldStop)())
{
    if (!IsLocked())
        return;
    // Sorted before being lowered, so a rectangle wholly beyond an edge ends up on the map's last
    // column or row.
    const u32 xmin = Lower(x1 < x2 ? x1 : x2, width - 1u), xmax = Lower(x1 > x2 ? x1 : x2, width - 1u);
    const u32 ymin = Lower(y1 < y2 ? y1 : y2, height - 1u), ymax = Lower(y1 > y2 ? y1 : y2, height - 1u);
    ExtendDirty(xmin, ymin, xmax + 1, ymax + 1);
    if (fillMode == kFillModeSolid) {
        const u32 colour = ToPixelOrder(fillColour);
        for (u32 row = ymin; row <= ymax; ++row)
            for (u32 col = xmin; col <= xmax; ++col)
                WritePixel(col + row * width, colour);
    } else if (fillMode == kFillModeBrush && !fillBrushName.IsEmpty()) {
        const Brush* brush = FindBrush(fillBrushName);
        if (brush != nullptr && brush->width > 0 && brush->height > 0 &&
            brush->pixels.GetCount() == u32(brush->width) * brush->height) {
            const u32 fill = ToPixelOrder(fillColour);
            for (u32 row = ymin; row <= ymax; ++row)
                for (u32 col = xmin; col <= xmax; ++col) {
                    // The tiling is anchored to the map, not to the rectangle, so neighbouring
                    // rectangles continue one pattern. With an 8-wide brush and originX 3, column
                    // 10 shows brush column 13 % 8 = 5.
                    const u32 bxp = (brush->originX + col) % brush->width, byp = (brush->originY + row) % brush->height;
                    WritePixel(col + row * width, Modulate(brush->pixels[bxp + byp * brush->width], fill));
                }
        }
    }
    if (penMode == kPenModeSolid) {
        const u32 colour = ToPixelOrder(penColour);
        for (u32 col = xmin; col <= xmax; ++col)
            WritePixel(col + ymin * width, colour);
        for (u32 col = xmin; col <= xmax; ++col)
            WritePixel(col + ymax * width, colour);
        for (u32 row = ymin; row <= ymax; ++row) {
            WritePixel(xmin + row * width, colour);
            WritePixel(xmax + row * width, colour);
        }
    } else if (penMode == kPenModeBrush) {
        // Five points make a closed path of four sides: up the left, along the top, down the right
        // and back along the bottom. They go in as one call so that the write limit covers their
        // sum.
        const u32 x[5] = {xmin, xmin, xmax, xmax, xmin}, y[5] = {ymin, ymax, ymax, ymin, ymin};
        DrawBrushSides(x, y, 4, "outline", shouldStop);
    }
}

// Makes a cleared brush, or resizes and clears the one already under that name, whose origin also
// returns to (0, 0). The checks run from cheap to binding: sides, the pixel maps' cap, the entry's
// share, then the game budget for the pixels.
GFXPixelMap::Brush* GFXPixelMap::CreateBrush(const String& brushName, u32 brushWidth, u32 brushHeight)
{
    // Brush images are bounded like textures.
    GFXDevice* device = Kernel::GetInstance()->GetGFXDevice();
    // Without a device only the u16 range of the brush's sides limits the size.
    const u32 limit = device != nullptr ? device->GetCapabilities().iMaxTextureSize : 0xFFFF;
    if (brushName.IsEmpty() || brushWidth == 0 || brushHeight == 0 || brushWidth > limit || brushHeight > limit ||
        brushWidth > 0xFFFF || brushHeight > 0xFFFF)
        return nullptr;
    if (!BrushFitsBudget(brushName, brushWidth, brushHeight))
        return nullptr;
    Brush* brush = FindBrush(brushName);
    if (brush == nullptr) {
        // The entry and its name are held as long as the brush, whatever its pixels.
        const u64 entry = GetBrushEntryBytes(brushName);
        // Taken only for a new name; a brush that is being resized already holds its entry.
        if (!brushEntryShare.Take(entry, "Pixel map brush entry"))
            return nullptr;
        if (!brushes.AddEmpty(brushName)) {
            // The entry was not added, so exactly its bytes go back and those of the other brushes
            // stay taken.
            brushEntryShare.ShrinkTo(brushEntryShare.GetBytes() - entry);
            return nullptr;
        }
        brush = FindBrush(brushName);
        if (brush == nullptr)
            return nullptr;
    }
    // The game budget takes the growth before the pixels are made (the brush stays as it was when
    // it does not fit) and gives back what a failed allocation leaves unheld.
    const u64 held = GetBrushBytes(*brush);
    const u64 wanted = u64(brushWidth) * brushHeight * sizeof(u32);
    // Only growth is charged. From 64 x 64 to 128 x 128, 65,536 - 16,384 = 49,152 bytes are taken;
    // in the other direction nothing is charged and the Release below gives 49,152 back.
    if (wanted > held && !GameBudget::TryCharge(wanted - held, "Pixel map brush"))
        return nullptr;
    brush->width = static_cast<u16>(brushWidth);
    brush->height = static_cast<u16>(brushHeight);
    brush->originX = 0, brush->originY = 0;
    // The old pixels leave the shared count before they are dropped, and the new ones enter it
    // only once they exist, so a failure in between leaves nothing of this brush counted.
    heldBytes.fetch_sub(held, std::memory_order_relaxed);
    GameBudget::Release(wanted < held ? held - wanted : 0);
    brush->pixels.RemoveAll(true, false);
    const u32 count = brushWidth * brushHeight;
    if (!brush->pixels.Grow(count) || brush->pixels.AddEmpty(count, false) == kInvalidIndex) {
        brush->pixels.RemoveAll(true, false);
        brush->width = 0, brush->height = 0;
        // By now the budget holds exactly wanted for this brush, whether it grew or shrank, so all
        // of it is returned. The entry remains as an empty brush of size 0 x 0 and keeps its
        // share.
        GameBudget::Release(wanted);
        return nullptr;
    }
    heldBytes.fetch_add(GetBrushBytes(*brush), std::memory_order_relaxed);
    // Zero pixels have alpha 0, so in the decal mode a new brush draws nothing until it is filled.
    std::memset(brush->pixels.GetItems(), 0, size_t(count) * sizeof(u32));
    return brush;
}

// Only compares and takes nothing.
bool GFXPixelMap::BrushFitsBudget(const String& brushName, u32 brushWidth, u32 brushHeight)
{
    const Brush* existing = FindBrush(brushName);
    // The brush's present pixels are left out because they would be replaced. With 10,000 bytes
    // held in all, 4,096 of them by this brush, a new 64 x 64 size is judged as 5,904 + 16,384 =
    // 22,288.
    const u64 others = heldBytes.load(std::memory_order_relaxed) - (existing != nullptr ? GetBrushBytes(*existing) : 0);
    const u64 wanted = u64(brushWidth) * brushHeight * sizeof(u32);
    if (others + wanted <= GameLimits::GetPixelMapBytes()) {
        // The maps' own cap; the game's budget, which counts them too, is taken by CreateBrush.
        return true;
    }
    Log::WarningF(kLowLevelCategory, "Pixel map brush of %ux%u refused: the game's pixel maps would pass %llu bytes",
                  brushWidth, brushHeight, static_cast<unsigned long long>(GameLimits::GetPixelMapBytes()));
    return false;
}

bool GFXPixelMap::CreateBrushFromRectangle(const String& brushName, u32 x1, u32 y1, u32 x2, u32 y2)
{
    // Requires pixels that match the map's size, but not a lock. It also guarantees sides above
    // zero for the width - 1u and height - 1u below.
    if (brushName.IsEmpty() || pixels.GetCount() == 0 || pixels.GetCount() != u32(width) * height)
        return false;
    const u32 xmin = Lower(x1 < x2 ? x1 : x2, width - 1u), xmax = Lower(x1 > x2 ? x1 : x2, width - 1u);
    const u32 ymin = Lower(y1 < y2 ? y1 : y2, height - 1u), ymax = Lower(y1 > y2 ? y1 : y2, height - 1u);
    // Both corners are included, so columns 10 to 14 make a brush 5 wide.
    const u32 w = xmax - xmin + 1, h = ymax - ymin + 1;
    Brush* brush = CreateBrush(brushName, w, h);
    if (brush == nullptr)
        return false;
    // Copied row by row because rows lie width pixels apart in the map but w apart in the brush.
    // The pixels are taken as they are, with no blending or tint.
    for (u32 row = 0; row < h; ++row)
        std::memcpy(brush->pixels.GetItems() + size_t(row) * w, pixels.GetItems() + xmin + size_t(ymin + row) * width,
                    size_t(w) * sizeof(u32));
    return true;
}

// Checks the name, builds the image's path without an extension and leaves finding and decoding
// the file to FillBrushFromImage.
bool GFXPixelMap::CreateBrushFromTexture(const String& brushName, const String& textureName, bool (*shouldStop)())
{
    Kernel& kernel = *Kernel::GetInstance();
    if (brushName.IsEmpty() || !IsInsideTextures(textureName) || kernel.GetClientType() != 1)
        return false;
    String folder, file;
    // A name that does not split is used whole as the file part.
    if (!textureName.SplitPath(folder, file, false))
        file = textureName;
    String base(kernel.GetDataFolder());
    // The folder part of the name goes in front of "Resources/Textures/" and the file part behind
    // it.
    base.Append(folder);
    base.Append("Resources/Textures/");
    base.Append(file);
    File probe;
    String ddz(base);
    ddz.Append(".ddz");
    // A .ddz file under this name ends the call even when an image in a readable format lies
    // beside it.
    if (probe.OpenForLoad(ddz.GetBuffer(), true)) {
        Log::WarningF(kLowLevelCategory, "Could not open file '%s' : unhandled compression type", ddz.GetBuffer());
        return false;
    }
    return FillBrushFromImage(brushName, base, shouldStop);
}

// Reads the size from the image's header, reserves memory for the whole job, decodes into a
// temporary buffer and only then makes the brush and fills it.
bool GFXPixelMap::FillBrushFromImage(const String& brushName, const String& basePath, bool (*shouldStop)())
{
    GFXDevice* device = Kernel::GetInstance()->GetGFXDevice();
    const u32 limit = device != nullptr ? device->GetCapabilities().iMaxTextureSize : 0xFFFF;
    static const char* const kExtensions[] = {"dds", "pvr", "jpg", "tga"};
    // The first extension that opens decides: if that file turns out bad or too large, the call
    // fails without trying the later ones.
    for (const char* extension : kExtensions) {
        String path(basePath);
        path.Append('.');
        path.Append(extension);
        File file;
        if (!file.OpenForLoad(path.GetBuffer(), true))
            continue;
        const u8* data = file.GetData();
        const u32 size = file.GetLength();
        u32 w = 0, h = 0, bytes = 0;
        bool header = false;
        // The first letters of the four extensions differ, so one character is enough to choose
        // the reader here and the decoder below.
        if (extension[0] == 'd') {
            u32 format = 0, mips = 0;
            header = ImageUtils::ReadDDSHeader(data, size, w, h, bytes, format, mips);
        } else if (extension[0] == 'p') {
            u32 format = 0, mips = 0;
            header = ImageUtils::ReadPVRHeader(data, size, w, h, bytes, format, mips);
        } else if (extension[0] == 'j') {
            header = ImageUtils::GetJPGImageSizeFromMemory(data, size, w, h);
            bytes = 3;
        } else {
            header = ImageUtils::ReadTGAHeader(data, size, w, h, bytes);
        }
        if (!header || w == 0 || h == 0 || w > limit || h > limit || (bytes != 3 && bytes != 4))
            return false;
        // Refused before the image is decoded, which would take as much memory again.
        if (!BrushFitsBudget(brushName, w, h))
            return false;
        const u32 decodedSize = w * h * bytes;
        // The game budget takes what the decode holds (its pixels, and libjpeg's rows or a
        // progressive picture's coefficients) and the brush, before any of it is made; the brush
        // draws its share from this, and the rest is given back when the decode ends.
        const u64 work = extension[0] == 'j' ? ImageUtils::GetJPGDecodeWorkBytes(data, size, w, h) : 0;
        // A 512 x 512 JPEG reserves 786,432 bytes for its 3-byte pixels and 1,048,576 for the
        // brush, plus the decoder's work memory.
        GameBudgetReservation reservation(u64(decodedSize) + work + u64(w) * h * sizeof(u32), "Pixel map brush picture");
        if (!reservation || (shouldStop != nullptr && shouldStop()))
            return false;
        u8* decoded = static_cast<u8*>(CORVANE_ALLOC(decodedSize, MemoryCategory::Textures));
        if (decoded == nullptr)
            return false;
        // Bytes that a decoder does not write stay zero instead of holding old memory.
        std::memset(decoded, 0, decodedSize);
        const bool read = extension[0] == 'd'   ? ImageUtils::DecodeDDS(data, size, decoded)
                          : extension[0] == 'p' ? ImageUtils::DecodePVR(data, size, w, h, decoded)
                          : extension[0] == 'j' ? ImageUtils::DecodeJPG(data, size, w, h, decoded, shouldStop)
                                                : ImageUtils::DecodeTGA(data, size, w, h, decoded);
        // Made only after a successful decode, so a damaged or stopped picture leaves an existing
        // brush of that name as it was.
        Brush* brush = read ? CreateBrush(brushName, w, h) : nullptr;
        if (brush != nullptr) {
            // Four-byte pixels are copied as they are, while three-byte ones have to be widened to
            // the brush's four.
            if (bytes == 4)
                std::memcpy(brush->pixels.GetItems(), decoded, decodedSize);
            else
                ImageUtils::ConvertPixels(w, h, decoded, 1, reinterpret_cast<u8*>(brush->pixels.GetItems()), 3);
        }
        // Reached whether or not the decode and the brush succeeded, so the temporary buffer is
        // freed on both paths.
        Memory::Free(decoded, decodedSize);
        return brush != nullptr;
    }
    return false;
}

void GFXPixelMap::DestroyBrush(const String& brushName)
{
    // The sizes are read from the brush, so its pixels and its entry must be given back before
    // Remove drops it.
    if (const Brush* brush = FindBrush(brushName)) {
        heldBytes.fetch_sub(GetBrushBytes(*brush), std::memory_order_relaxed);
        GameBudget::Release(GetBrushBytes(*brush));
        brushEntryShare.ShrinkTo(brushEntryShare.GetBytes() - GetBrushEntryBytes(brushName));
    }
    brushes.Remove(brushName);
}

void GFXPixelMap::SetBrushOrigin(const String& brushName, u32 x, u32 y)
{
    Brush* brush = FindBrush(brushName);
    // An empty brush is skipped, since its side minus one would wrap around.
    if (brush == nullptr || brush->width == 0 || brush->height == 0)
        return;
    // The origin stays on a pixel of the brush: x 20 on a 16-wide brush becomes 15.
    brush->originX = static_cast<u16>(Lower(x, brush->width - 1u));
    brush->originY = static_cast<u16>(Lower(y, brush->height - 1u));
}

} // namespace Corvane::EngineCore
