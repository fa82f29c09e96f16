#include "EngineCore/LowLevel/Core/UTF8.h"
#include "EngineCore/LowLevel/Graphics/GFXFont.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Corvane::EngineCore {

namespace {

constexpr u32 kLam = 0x0644;
constexpr u16 kLamAlefIsolated = 127;
constexpr u16 kLamAlefFinal = 31;

bool IsAlefForm(u32 code)
{
    return code == 0x0623 || code == 0x0625 || code == 0x0627;
}

// Low bytes of an Arabic texture font's glyphs before which a letter does not join.
bool PrecedingDoesNotJoin(u8 c)
{
    switch (c) {
    case 0x0A: case 0x20: case 0x21: case 0x22: case 0x28: case 0x29: case 0x2E: case 0x3A: case 0x3B:
    case 0x3C: case 0x3E: case 0x3F: case 0x40: case 0x5B: case 0x5D: case 0x94: case 0x95: case 0x96:
    case 0x97: case 0xBF: case 0xC4: case 0xCF: case 0xD0: case 0xD1: case 0xD2: case 0xE8: case 0xF8:
        return true;
    default:
        return false;
    }
}

// Low bytes after which a letter takes no following join.
bool FollowingBreaksJoin(u8 c)
{
    switch (c) {
    case 0x0A: case 0x20: case 0x21: case 0x22: case 0x28: case 0x29: case 0x2E: case 0x3A: case 0x3B:
    case 0x3C: case 0x3E: case 0x3F: case 0x40: case 0x5B: case 0x5D: case 0xBF:
        return true;
    default:
        return false;
    }
}

// Initial, medial and final forms of the letters 0xC0 to 0xFF of the Arabic texture font.
struct ArabicForms {
    u8 letter, initial, medial, final;
};
constexpr ArabicForms kArabicForms[] = {
    {0xC6, 0xFE, 0xFF, 0xFD}, {0xC7, 0xC7, 0x80, 0x80}, {0xC8, 0x82, 0x83, 0x81}, {0xC9, 0x84, 0x84, 0x84},
    {0xCA, 0x86, 0x87, 0x85}, {0xCB, 0x89, 0x8A, 0x88}, {0xCC, 0x8C, 0x8D, 0x8B}, {0xCD, 0x8F, 0x90, 0x8E},
    {0xCE, 0x92, 0x93, 0x91}, {0xCF, 0xCF, 0x94, 0x94}, {0xD0, 0xD0, 0x95, 0x95}, {0xD1, 0xD1, 0x96, 0x96},
    {0xD2, 0xD2, 0x97, 0x97}, {0xD3, 0x99, 0x9A, 0x98}, {0xD4, 0x9C, 0x9D, 0x9B}, {0xD5, 0x9F, 0xA1, 0x9E},
    {0xD6, 0xA3, 0xA5, 0xA2}, {0xD7, 0xA7, 0xA8, 0xA6}, {0xD8, 0xAA, 0xAB, 0xA9}, {0xD9, 0xAF, 0xB0, 0xAE},
    {0xDA, 0xB2, 0xB3, 0xB1}, {0xE1, 0xB5, 0xB6, 0xB4}, {0xE2, 0xB8, 0xB9, 0xB7}, {0xE3, 0xBC, 0xBD, 0xBA},
    {0xE4, 0xC0, 0xDB, 0xBE}, {0xE5, 0xDD, 0xDE, 0xDC}, {0xE6, 0xF3, 0xF4, 0xDF}, {0xE7, 0xF6, 0xF7, 0xF5},
    {0xE8, 0xE8, 0xF8, 0xF8}, {0xE9, 0xE9, 0xE9, 0xF9}, {0xEA, 0xFB, 0xFC, 0xFA},
};

const ArabicForms* FindForms(u8 letter)
{
    for (const ArabicForms& forms : kArabicForms)
        if (forms.letter == letter)
            return &forms;
    return nullptr;
}

bool IsDigitGlyph(u16 glyph)
{
    return glyph >= '0' && glyph <= '9';
}

} // namespace

bool GFXFont::ConvertTextToGlyphs(u16* glyphs, u32* count, const char* text, u32 length, u16* cursor, u32 flags)
{
    glyphs[0] = 0;
    *count = 0;
    if (kind == kKindDigits) {
        for (u32 i = 0; i < length; ++i)
            glyphs[i] = GetGlyphIndex(static_cast<u8>(text[i]));
        *count = length;
        glyphs[length] = 0;
        return true;
    }
    if (kind == kKindDynamic && !HasRenderer())
        return false;
    if (kind != kKindTexture && kind != kKindDynamic)
        return false;
    if ((flags & kConvertUTF8) == 0) {
        for (u32 i = 0; i < length; ++i)
            glyphs[i] = GetGlyphIndex(static_cast<u8>(text[i]));
        *count = length;
        glyphs[length] = 0;
        return true;
    }
    const u16 space = GetGlyphIndex(' ');
    u32 offset = 0;
    u32 previous = 0;
    u32 beforePrevious = 0;
    u32 n = 0;
    while (offset < length) {
        u32 code = 0;
        const u32 read = UTF8::Decode(text + offset, length - offset, &code);
        u16 glyph;
        if (script == kScriptArabic && previous == kLam && IsAlefForm(code) && n > 0) {
            --n;
            const bool isolated = beforePrevious < 31 || beforePrevious == 0x20 || beforePrevious == 0xA0 ||
                                  code == 0x0623 || code == 0x0625;
            glyph = isolated ? kLamAlefIsolated : kLamAlefFinal;
        } else {
            glyph = GetGlyphIndex(code);
        }
        if (cursor != nullptr && *cursor == offset)
            *cursor = static_cast<u16>(n);
        glyphs[n++] = glyph != 0 ? glyph : space;
        beforePrevious = previous;
        previous = code;
        if (read == 0)
            break;
        offset += read;
    }
    *count = n;
    if (cursor != nullptr && *cursor != kNoCursor && *cursor > n)
        *cursor = static_cast<u16>(n);
    glyphs[n] = 0;
    return true;
}

u32 GFXFont::BreakTextLines(u16* glyphs, u32 capacity, u32* count, u32 fixedAdvance, bool clip, u8* overflow,
                            u16* cursor, f32* positions, f32 letterSpacing, f32 lineSpacing, f32 lineHeight,
                            f32 boxWidth, f32* widthsOut, bool (*shouldStop)())
{
    *overflow = 0;
    if (glyphs == nullptr || *count == 0)
        return 0;
    // The text is read from a copy and its lines written over the array in one pass: a mark
    // added where a word is split or a line ends after punctuation moves none of the glyphs
    // after it (moving them made a long word's layout quadratic). Glyph m of the lines is
    // glyph m - inserted of the text until the next mark.
    const u32 total = *count;
    const u16 terminator = total < capacity ? glyphs[total] : 0;
    // The copy is made as the lines reach it: the lines are written at most two places past
    // the glyph read, so the glyphs from there on are still the text's own. A clipped layout
    // that ends after a few lines of a long text copies those lines only, not the whole text
    // every time it is drawn.
    Array<u16, MemoryCategory::Textures> text;
    const u16* source = nullptr;
    auto copyTo = [&](u32 end) {
        end = std::min(end, total);
        const u32 had = text.GetCount();
        if (end <= had)
            return true;
        // Doubling: a text copied piece by piece is copied once overall.
        const u32 want = std::min(total, std::max({end, had * 2, 256u}));
        if ((text.GetCapacity() < want && !text.Grow(want - text.GetCapacity())) ||
            text.AddEmpty(want - had, false) == kInvalidIndex)
            return false;
        std::memcpy(text.GetItems() + had, glyphs + had, (want - had) * sizeof(u16));
        source = text.GetItems();
        return true;
    };
    const bool copied = copyTo(2);
    u32 inserted = 0;
    // The glyphs before this index are the lines' so far; past it only the text's copy is.
    u32 valid = 0;

    const f32 advanceY = (lineSpacing + 1.0f) * lineHeight;
    const f32 w = std::fabs(lineHeight) < 1e-6f ? 0.0f : boxWidth / lineHeight;
    const f32 toBox = w != 0.0f ? 2.0f / w : 0.0f;
    const u16 space = GetGlyphIndex(' ');
    const u16 newline = GetNewlineGlyph();
    const u16 tab = GetTabGlyph();
    const u16 carriageReturn = GetCarriageReturnGlyph();
    const bool fixed = (fixedAdvance & 1) != 0;

    f32 x = 0.0f;
    f32 y = lineHeight;
    u32 breaks = 0;
    u32 wordLength = 0;
    bool breakPoint = false;
    bool punctuation = false;
    u32 k = 0;
    u32 steps = 0;

    // Cuts the lines at c: what follows is dropped and the overflow reported.
    auto cut = [&](u32 c, u32 result) {
        for (u32 i = valid; i < c; ++i)
            glyphs[i] = source[i - inserted];
        glyphs[c] = kLineBreak;
        *count = c;
        *overflow = 1;
        return result;
    };
    auto clippedResult = [&] { return breaks == 0 ? 0u : breaks - 1; };
    // A mark and the glyphs after it must fit with the terminator.
    auto markFits = [&] { return u64(total) + inserted + 2 <= capacity; };
    auto markAdded = [&](u32 laidOut) {
        ++inserted;
        if (cursor != nullptr && *cursor != kNoCursor && *cursor > laidOut)
            ++*cursor;
    };
    if (!copied)
        return cut(0, 0);

    for (u32 m = 0; m < total + inserted;) {
        if (shouldStop != nullptr && (++steps & 4095) == 0 && shouldStop())
            return cut(m, breaks);
        if (!copyTo(m + 2))
            return cut(m, breaks);
        const u16 glyph = source[m - inserted];
        glyphs[m] = glyph;
        valid = std::max(valid, m + 1);
        if (glyph == carriageReturn) {
            ++m;
            continue;
        }
        f32 width = scale, advance = scale;
        if (!fixed) {
            width = scale * GetGlyphWidth(glyph);
            advance = scale * (GetGlyphWidth(glyph) + GetGlyphOffsetX(glyph));
        }
        if (positions != nullptr) {
            positions[2 * m] = x * toBox - 1.0f;
            positions[2 * m + 1] = 1.0f - 2.0f * y;
        }
        if (widthsOut != nullptr)
            widthsOut[m] = width * toBox;
        u32 nextLength = wordLength + 1;
        u32 next = m + 1;
        if (x + advance < w) {
            if (glyph == newline) {
                x = 0.0f, y += advanceY, ++breaks;
                breakPoint = true, punctuation = false, k = m, nextLength = 0;
            } else if (glyph == tab || glyph == space) {
                glyphs[m] = space;
                x += advance + letterSpacing;
                breakPoint = true, punctuation = false, k = m, nextLength = 0;
            } else if ((glyph == 33 || glyph == 44 || glyph == 46) && (!breakPoint || punctuation)) {
                x += advance + letterSpacing;
                breakPoint = true, punctuation = true, k = m, nextLength = 0;
            } else {
                x += advance + letterSpacing;
            }
        } else if (glyph == newline || glyph == space || glyph == tab) {
            glyphs[m] = kLineBreak;
            x = 0.0f, y += advanceY, ++breaks;
            breakPoint = true, k = m, nextLength = 0;
        } else if (breakPoint && punctuation) {
            // The line ends after the punctuation: the mark goes there and the glyphs after it,
            // up to this one, are laid out again on the next line.
            if (!markFits())
                return cut(k + 1, breaks);
            glyphs[k + 1] = kLineBreak;
            markAdded(m);
            valid = k + 2;
            next = k + 2;
            x = 0.0f, y += advanceY, ++breaks;
            breakPoint = false, nextLength = 0;
        } else if (breakPoint && glyphs[k] != newline) {
            glyphs[k] = kLineBreak;
            next = k + 1;
            x = 0.0f, y += advanceY, ++breaks;
            breakPoint = false, nextLength = 0;
        } else if (m == 0 && !breakPoint) {
            if (!clip)
                return 0;
            return cut(0, clippedResult());
        } else {
            // A word longer than the line: it is split before this glyph.
            if (!markFits())
                return cut(m, breaks);
            glyphs[m] = kLineBreak;
            glyphs[m + 1] = glyph;
            markAdded(m);
            valid = std::max(valid, m + 2);
            ++breaks;
            y += advanceY;
            const f32 movedWidth = fixed ? scale : scale * GetGlyphWidth(glyph);
            x = movedWidth + letterSpacing;
            if (positions != nullptr) {
                positions[2 * (m + 1)] = -1.0f;
                positions[2 * (m + 1) + 1] = 1.0f - 2.0f * y;
            }
            if (widthsOut != nullptr)
                widthsOut[m + 1] = movedWidth * toBox;
            breakPoint = false, nextLength = 1;
            next = m + 2;
        }
        wordLength = nextLength;
        if (clip && y > 1.0001f)
            return cut(breakPoint ? k : m + 1 - wordLength, clippedResult());
        m = next;
    }
    *count = total + inserted;
    if (*count < capacity)
        glyphs[*count] = terminator;
    return breaks;
}

f32 GFXFont::MeasureGlyphs(const u16* glyphs, u32 fixedAdvance, u32 start, u32 count, f32 letterSpacing) const
{
    if (glyphs == nullptr)
        return 0.0f;
    const u16 carriageReturn = GetCarriageReturnGlyph();
    u32 n = 0;
    i32 sum = 0;
    for (u32 i = start; i < start + count; ++i) {
        const u16 glyph = glyphs[i];
        if (glyph == carriageReturn)
            continue;
        ++n;
        if ((fixedAdvance & 1) != 0) {
            sum += 255;
        } else if (kind == kKindDynamic) {
            const u32 page = glyph >> 8;
            if (page < pages.GetCount())
                sum += pages[page].widths[glyph & 0xFF] + 2 * pages[page].offsetsX[glyph & 0xFF];
        } else {
            sum += widths[glyph & 0xFF];
        }
    }
    if (n == 0)
        return 0.0f;
    return f32(n - 1) * letterSpacing + f32(sum) * scale / 255.0f;
}

bool GFXFont::ReorderRightToLeft(u16* glyphs, u32 start, i32 count) const
{
    if (kind == kKindDigits)
        return true;
    if (kind != kKindTexture)
        return false;
    if (count <= 1)
        return true;
    Array<u16, MemoryCategory::Textures> copy;
    if (!copy.Grow(u32(count)) || copy.AddEmpty(u32(count), false) == kInvalidIndex)
        return false;
    std::memcpy(copy.GetItems(), glyphs + start, u32(count) * sizeof(u16));
    u32 out = start;
    for (i32 i = count - 1; i >= 0;) {
        if (!IsDigitGlyph(copy[u32(i)])) {
            glyphs[out++] = copy[u32(i)];
            --i;
            continue;
        }
        // A run of digits keeps its reading order.
        i32 first = i;
        while (first > 0 && IsDigitGlyph(copy[u32(first - 1)]))
            --first;
        for (i32 j = first; j <= i; ++j)
            glyphs[out++] = copy[u32(j)];
        i = first - 1;
    }
    return true;
}

bool GFXFont::ShapeArabicGlyphs(u16* glyphs, u32 start, u32 count) const
{
    if (kind == kKindDigits)
        return true;
    if (kind != kKindTexture)
        return false;
    if (script != kScriptArabic)
        return true;
    for (u32 j = start; j < start + count; ++j) {
        const u8 c = static_cast<u8>(glyphs[j] & 0xFF);
        if (c < 0xC0)
            continue;
        const u8 before = j == start ? 0x20 : static_cast<u8>(glyphs[j - 1] & 0xFF);
        const u8 after = j + 1 == start + count ? 0x20 : static_cast<u8>(glyphs[j + 1] & 0xFF);
        const bool precedingJoins = !PrecedingDoesNotJoin(before);
        const bool followingJoins = !FollowingBreaksJoin(after);
        const ArabicForms* forms = FindForms(c);
        if (forms == nullptr)
            continue;
        if (!followingJoins) {
            if (precedingJoins)
                glyphs[j] = forms->final;
        } else {
            glyphs[j] = precedingJoins ? forms->medial : forms->initial;
        }
    }
    return true;
}

} // namespace Corvane::EngineCore
