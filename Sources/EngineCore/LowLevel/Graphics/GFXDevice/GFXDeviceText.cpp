// Text drawing: glyphs laid out in a box, aligned, clipped against the cut lines and drawn one
// quad each from the font texture or the dynamic font's glyph pages, with an optional cursor.
#include "EngineCore/HighLevel/AI/ScriptInterrupt.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceContext.h"
#include "EngineCore/LowLevel/Graphics/GFXFont.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Corvane::EngineCore {

namespace {

using C = GFXDeviceContext;
using S = GFXDeviceContext::State;
using T = GFXDeviceContext::Stage;

constexpr u32 kPrimitiveTriangles = 0;
// Zero means centre on both axes, while right and justify are only compared with the horizontal
// setting and top only with the vertical one. Any other horizontal value leaves lines at the left
// edge.
constexpr u8 kAlignCenter = 0;
constexpr u8 kAlignRight = 2;
constexpr u8 kAlignJustify = 3;
constexpr u8 kAlignTop = 4;

// One laid-out line: its glyphs [first, end), where it starts and how wide its cells are.
struct TextLine {
    u32 first, end;
    // base and x0 are measured from the box's bottom-left corner, not the screen. width counts
    // cells, so a line covers cell * width across, and justifying changes cell alone.
    f32 base, x0, cell, width;
    bool endsWithNewline;
};

} // namespace

// Keeps one reference on the default font. The new font is referenced before the old one is
// released, and null simply clears the default.
void GFXDevice::SetDefaultFont(GFXFont* font)
{
    if (font == pDefaultFont)
        return;
    if (font != nullptr)
        font->AddRef();
    if (pDefaultFont != nullptr)
        pDefaultFont->Release();
    pDefaultFont = font;
}

// Runs in stages: set render state, turn text into glyphs, split them into lines, align each line,
// then write one quad per glyph for each texture page. Returns false without a usable font or
// context, for overlong text, or when the vertex buffer or program can't be had. True doesn't
// promise that text was drawn: null text and a failed glyph array growth also return true, both
// before the cursor is drawn.
bool GFXDevice::DrawText(const Vector2& minimum, const Vector2& maximum, const char* text, bool utf8,
                         bool rightToLeft, GFXFont* font, u32 color, f32 rotation, f32 textHeight, f32 letterSpacing,
                         f32 lineSpacing, f32 cutTop, f32 cutBottom, u8 blendMode, u8 horizontalAlignment,
                         u8 verticalAlignment, u8 fixedAdvance, u16 cursor, u32 cursorColor, u16 firstVisible,
                         u16 endVisible, u8 antialiased)
{
    GFXDeviceContext* context = GetCurrentContext();
    if (font == nullptr)
        font = pDefaultFont;
    if (font == nullptr || context == nullptr)
        return false;
    const bool dynamic = font->GetKind() == GFXFont::kKindDynamic;
    if (!dynamic && font->GetTexture() == nullptr)
        return false;
    C& c = *context;
    SetColors2D(Color2D(color));
    if (text == nullptr)
        return true;
    const u32 length = static_cast<u32>(std::strlen(text));
    if (length > GFXFont::kMostLaidOutBytes)
        return false;
    // Without quad primitives each glyph takes two triangles, so 10 bytes of text reserve 2 * 10 *
    // 6 = 120 vertices instead of 80.
    const u32 perQuad = caps.bQuadPrimitives ? 4 : 6;
    GFXVertexBuffer* before = GetHelperBuffer(kHelper2D);
    if (!ReserveHelperBuffer(kHelper2D, 2 * length * perQuad))
        return false;
    // Reserving may replace the helper buffer, and the vertex streams must then be set up again
    // for the new one.
    if (GetHelperBuffer(kHelper2D) != before)
        SetupVertexStreams();

    const f32 left = minimum.x, bottom = minimum.y, right = maximum.x, top = maximum.y;
    const f32 G = right - left, D = top - bottom, I = D * textHeight, cellWidth = I * fAspectRatio;
    // Fallback cursor, used when no glyph or line places it: one line high at the left edge,
    // halfway up the box.
    Vector3 cursorLow{left, bottom + (D - I) * 0.5f, 0.0f}, cursorHigh{left, top - (D - I) * 0.5f, 0.0f};
    if (verticalAlignment == kAlignTop)
        cursorLow.y = top - I, cursorHigh.y = top;

    // Empty text or a box with almost no area skips the layout, which also keeps G / D below from
    // dividing by zero. The cursor can still be drawn.
    if (length > 0 && G > 1e-6f && D > 1e-6f) {
        // Glyph vertices are written relative to the box's bottom-left corner. This matrix moves
        // them into place and turns them about the box's centre.
        const Matrix44 world =
            Matrix44::Multiply(Rotation2D((left + right) * 0.5f, (bottom + top) * 0.5f, rotation),
                               [&] {
                                   Matrix44 m;
                                   m.SetTranslation({left, bottom, 0.0f});
                                   return m;
                               }());
        inputs.mWorld = world;
        SetupMatrices();
        GFXTexture* fontTexture = font->GetTexture();
        const bool mipmapped = !dynamic && antialiased && !caps.bLegacyGPU && fontTexture != nullptr &&
                               fontTexture->GetMipCount() > 1;
        c.SetStage(0, &T::iWrapU, u32(C::kWrapClamp), C::kStageWrapU);
        c.SetStage(0, &T::iWrapV, u32(C::kWrapClamp), C::kStageWrapV);
        c.SetStage(0, &T::iMinFilter, mipmapped ? 28u : 26u, C::kStageMinFilter);
        c.SetStage(0, &T::iMagFilter, u32(C::kMagLinear), C::kStageMagFilter);
        SetBlend2D(blendMode);
        if (!caps.bFixedFunction) {
            // Dynamic fonts with one-byte page pixels need a different fragment program from fonts
            // with wider pixels, and blend mode 1 has its own variant of each.
            const bool alphaPages = dynamic && font->GetPagePixelSize() == 1;
            const u64 fragment = alphaPages ? (blendMode == 1 ? 100 : 99) : (blendMode == 1 ? 55 : 40);
            if (!UseSpecialProgram(7, fragment))
                return false;
            // The program's texture offset and scale: the glyph vertices carry the final coordinates.
            c.SetConstant(1, 64, 64, 0.0f, 0.0f, 0.0f, 0.0f);
            c.SetConstant(1, 65, 65, 1.0f, 1.0f, 1.0f, 1.0f);
        }

        // Glyphs, wrapped and clipped to the box. New glyphs are rendered within the frame's
        // glyph work and stop on a quit: the text is drawn with those it has.
        if (dynamic)
            font->PrepareTextGlyphs(text, length, utf8, ScriptInterrupt::WorkDue);
        // The glyph array is a member that only grows here, with room for twice the byte count
        // plus one: 10 bytes need 21 entries.
        const u32 room = 2 * length + 1;
        if (aTextGlyphs.GetCount() < room) {
            const u32 had = aTextGlyphs.GetCount();
            if (aTextGlyphs.AddEmpty(room - had, false) == kInvalidIndex)
                return true;
            std::memset(aTextGlyphs.GetItems() + had, 0, (room - had) * sizeof(u16));
        }
        // Take this pointer only after the growth above, which may move the storage.
        u16* glyphs = aTextGlyphs.GetItems();
        u32 count = 0;
        // A working copy that conversion and line breaking can adjust to the glyph order. The
        // caller's value stays intact for the check before the cursor is drawn.
        u16 glyphCursor = cursor;
        u32 breaks = 0;
        u8 overflow = 0;
        if (!font->ConvertTextToGlyphs(glyphs, &count, text, length, &glyphCursor, utf8 ? GFXFont::kConvertUTF8 : 0))
            count = 0;
        if (count > 0)
            breaks = font->BreakTextLines(glyphs, aTextGlyphs.GetCount(), &count, fixedAdvance, true, &overflow,
                                          &glyphCursor, nullptr, letterSpacing, lineSpacing, textHeight,
                                          (G / D) / fAspectRatio, nullptr);

        // Lines: as many as fit the screen, two more at most.
        const u32 lineCount = breaks + 1;
        // n lines have n - 1 gaps between them, each a lineSpacing share of the line height. Three
        // lines of 0.1 with spacing 0.5 take 0.3 + 0.1 = 0.4.
        auto blockHeight = [&](u32 n) { return I * f32(n) + I * lineSpacing * f32(n - 1); };
        u32 fitting = lineCount;
        while (fitting > 1 && blockHeight(fitting) > 2.0f)
            --fitting;
        const u32 drawnLimit = std::min(lineCount, fitting + 2);
        // Centring puts the middle of the fitting lines at the middle of the box. With D = 1, I =
        // 0.1 and three lines without spacing, the first base is 1.3 / 2 - 0.1 = 0.55, so the
        // block spans 0.35 to 0.65.
        const f32 firstBase = verticalAlignment == kAlignCenter ? (D + blockHeight(fitting)) * 0.5f - I : D - I;
        const bool digits = font->GetKind() == GFXFont::kKindDigits;
        const u16 newline = font->GetNewlineGlyph();
        const u16 carriageReturn = font->GetCarriageReturnGlyph();
        // Glyph 0 ends a line too, except in a digits font, where it counts as an ordinary glyph.
        auto endsLine = [&](u16 g) { return g == newline || g == GFXFont::kLineBreak || (!digits && g == 0); };

        Array<TextLine> lines;
        u32 index = 0;
        // index may equal count, so a break at the very end can still give an empty last line for
        // the cursor. Only lines that are kept count towards drawnLimit.
        for (u32 k = 0; k < lineCount && index <= count && lines.GetCount() < drawnLimit; ++k) {
            TextLine line{};
            line.first = index;
            u32 end = index;
            while (end < count && !endsLine(glyphs[end]))
                ++end;
            line.end = end;
            line.endsWithNewline = end < count && glyphs[end] == newline;
            line.base = firstBase - f32(k) * (1.0f + lineSpacing) * I;
            index = end + 1;
            // Lines based above the top of the screen are dropped. index has already moved past
            // the line's break, so the next line still starts correctly.
            if (bottom + line.base > 1.0f)
                continue;
            // Shaping and reordering rewrite the glyphs in place, and must come before measuring
            // so that the width belongs to the glyphs really drawn.
            font->ShapeArabicGlyphs(glyphs, line.first, line.end - line.first);
            if (rightToLeft)
                font->ReorderRightToLeft(glyphs, line.first, i32(line.end - line.first));
            line.width = font->MeasureGlyphs(glyphs, fixedAdvance, line.first, line.end - line.first, letterSpacing);
            lines.Add(line);
        }
        for (u32 k = 0; k < lines.GetCount(); ++k) {
            TextLine& line = lines[k];
            const f32 M = line.width;
            line.cell = cellWidth;
            if (horizontalAlignment == kAlignCenter)
                line.x0 = (G - cellWidth * M) * 0.5f;
            else if (horizontalAlignment == kAlignRight)
                line.x0 = G - cellWidth * M;
            else
                line.x0 = 0.0f;
            // Justifying stretches the glyphs as well as the gaps: with G = 1 and M = 16 the cell
            // becomes 0.0625. The last line and lines closed by a newline keep their natural
            // width, unless the text overflowed.
            if (horizontalAlignment == kAlignJustify && M > 0.0f &&
                (overflow != 0 || (k + 1 < lines.GetCount() && !line.endsWithNewline)))
                line.cell = G / M;
        }

        // Cursor placement and the glyph quads, page by page.
        const f32 Q = font->GetScale();
        const f32 s = digits ? 0.25f : 1.0f / 16.0f;
        const u32 gridColumns = digits ? 4 : 16;
        // Both 0 to 0xFFFF and 0 to 0 mean the whole text. Any other pair is a half-open range of
        // glyph indexes, not of bytes.
        const bool showAll = (firstVisible == 0 && endVisible == 0xFFFF) || (firstVisible == 0 && endVisible == 0);
        bool cursorPlaced = false;
        // A page number is the high byte of a glyph, so 256 entries can hold each possible page
        // once.
        u8 pageList[256];
        u32 pageCount = 0;
        if (dynamic) {
            for (const TextLine& line : lines)
                font->CollectGlyphPages(glyphs + line.first, i32(line.end - line.first), pageList, &pageCount);
        } else {
            pageList[0] = 0;
            pageCount = 1;
        }
        // Each page pass locks and draws this full count. Every glyph must therefore write exactly
        // one quad per pass, a zero-sized one if it isn't shown, or stale vertices would be drawn.
        u32 quads = 0;
        for (const TextLine& line : lines)
            quads += line.end - line.first;
        for (u32 pi = 0; pi < pageCount && quads > 0; ++pi) {
            const u32 page = pageList[pi];
            GFXTexture* pageTexture = dynamic ? font->GetGlyphPageTexture(page) : fontTexture;
            if (pageTexture == nullptr)
                continue;
            c.SetStage(0, &T::iTexture, u64(pageTexture->GetDeviceHandle()), 0u);
            c.SetStage(0, &T::iTextureFlags, u8(pageTexture->GetTextureFlags()), 0u);
            u32 start = 0;
            if (!LockHelper2D(quads * perQuad, true, start))
                continue;
            GFXVertexBuffer& vb = *internal.aHelperBuffers[kHelper2D].pBuffer;
            u32 v = start;
            auto putQuad = [&](f32 x0, f32 y0, f32 x1, f32 y1, f32 u0, f32 v0, f32 u1, f32 v1) {
                // The first four corners go round the quad. The last two repeat corners so that
                // entries 3 to 5 form the second triangle.
                const f32 corners[6][4] = {{x0, y0, u0, v0}, {x0, y1, u0, v1}, {x1, y1, u1, v1},
                                           {x1, y0, u1, v0}, {x0, y0, u0, v0}, {x1, y1, u1, v1}};
                for (u32 i = 0; i < perQuad; ++i, ++v) {
                    vb.SetPosition(v, {corners[i][0], corners[i][1], 0.0f});
                    vb.SetTexCoord(v, {corners[i][2], corners[i][3]});
                }
            };
            for (const TextLine& line : lines) {
                f32 pen = 0.0f;
                const f32 lineLeft = line.x0, lineRight = line.x0 + line.cell * line.width;
                // The first call that gets through wins, and only during the first page pass. For
                // right-to-left text x is mirrored within the line: between 0.3 and 0.7, 0.4
                // becomes 0.6.
                auto placeCursor = [&](f32 x) {
                    if (cursorPlaced || pi != 0)
                        return;
                    if (rightToLeft)
                        x = lineLeft + lineRight - x;
                    cursorLow = world.TransformPoint({x, line.base, 0.0f});
                    cursorHigh = world.TransformPoint({x, line.base + I, 0.0f});
                    cursorPlaced = true;
                };
                for (u32 g = line.first; g < line.end; ++g) {
                    const u16 glyph = glyphs[g];
                    if (glyph == carriageReturn) {
                        putQuad(0, 0, 0, 0, 0, 0, 0, 0);
                        continue;
                    }
                    const f32 w = font->GetGlyphWidth(glyph), h = font->GetGlyphHeight(glyph);
                    const f32 ox = font->GetGlyphOffsetX(glyph), oy = font->GetGlyphOffsetY(glyph);
                    const f32 xLeft = line.cell * (pen + Q * ox) + line.x0;
                    if (glyphCursor == g)
                        placeCursor(xLeft);
                    const bool visible = showAll || (g >= firstVisible && g < endVisible);
                    const bool onPage = !dynamic || (glyph >> 8) == page;
                    if (visible && onPage && (glyph >> 8) != 0xFF) {
                        // Both cuts are shares of the box height, turned here into line heights
                        // above the base. With D = 1, cutTop = 0.25, base = 0.7 and I = 0.1, the
                        // limit is 0.05 / 0.1 = 0.5, so the upper half of the line is cut.
                        const f32 topLimit =
                            cutTop > 1e-6f ? (top - D * cutTop - bottom - line.base) / I : 1.0f;
                        const f32 bottomLimit = std::max((D * cutBottom - line.base) / I - oy, 0.0f);
                        const f32 clipped = std::min(h, topLimit - oy);
                        // A scaled glyph is centred in the line height: a scale of 0.8 lifts it by
                        // 0.1 of a line.
                        const f32 oyScaled = (1.0f - Q) * 0.5f + Q * oy;
                        // Keeps the lower edge from passing the upper one when a glyph lies wholly
                        // beyond a cut.
                        const f32 low = std::min(clipped, bottomLimit);
                        f32 x0 = xLeft, x1 = line.cell * (pen + Q * w + Q * ox) + line.x0;
                        f32 yTop = I * (Q * clipped + oyScaled) + line.base;
                        f32 yBottom = I * (Q * low + oyScaled) + line.base;
                        const u32 slot = glyph & 0xFF;
                        // The low byte picks a cell in the texture grid, with row 0 at the top
                        // where v is 1. Slot 18 of 16 columns is column 2, row 1, giving u0 =
                        // 0.125 and cellTop = 0.9375.
                        const f32 column = f32(slot % gridColumns), row = f32(slot / gridColumns);
                        const f32 cellTop = 1.0f - s * row;
                        const f32 u0 = s * column, u1 = s * (column + w);
                        // The texture is cropped by the same share as the quad, so a cut glyph
                        // loses its edge instead of being squashed.
                        const f32 vTop = clipped >= 1.0f ? cellTop : cellTop + s * (clipped - 1.0f);
                        const f32 vBottom = low > 0.0f ? cellTop - s + s * low : cellTop - s;
                        if (rightToLeft)
                            x0 -= 0.01f, x1 += 0.01f, yTop += 0.01f, yBottom -= 0.01f;
                        putQuad(x0, yBottom, x1, yTop, u0, vBottom, u1, vTop);
                    } else {
                        putQuad(0, 0, 0, 0, 0, 0, 0, 0);
                    }
                    // Hidden glyphs and those of other pages advance the pen too, so each pass
                    // places its glyphs identically. Bit 0 of fixedAdvance gives all glyphs the
                    // same basic step whatever their width.
                    pen += (fixedAdvance & 1 ? Q : Q * w) + Q * ox + letterSpacing;
                    if (glyphCursor == g + 1)
                        placeCursor(line.cell * pen + line.x0);
                }
                // An empty line has no glyph to trigger the cursor, so it goes at the line's
                // start.
                if (line.first == line.end && glyphCursor == line.first)
                    placeCursor(line.x0);
            }
            DrawHelper2D(start, quads * perQuad, kPrimitiveTriangles);
        }
    } else if (horizontalAlignment == kAlignRight) {
        cursorLow.x = cursorHigh.x = right;
    } else if (horizontalAlignment == kAlignCenter) {
        cursorLow.x = cursorHigh.x = (left + right) * 0.5f;
    }

    // Drawn after the glyphs, so the cursor lies over the text. Its two ends already include the
    // box's position and rotation if a line placed it.
    if (cursor != GFXFont::kNoCursor)
        DrawRectangle({cursorLow.x, cursorLow.y}, {cursorHigh.x, cursorHigh.y}, false, cursorColor, 0, nullptr, true,
                      0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f, true, 4);
    return true;
}

} // namespace Corvane::EngineCore
