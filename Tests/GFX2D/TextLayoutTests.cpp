// Text to glyphs, line breaking, measuring, right-to-left order and Arabic forms.
#include "GFX2DTestSupport.h"

#include "EngineCore/LowLevel/Core/Memory.h"

#include <algorithm>
#include <chrono>

using namespace Corvane::EngineCore;
using namespace GFX2DTestSupport;

namespace {

constexpr u16 kBreak = 0xFFFF;
using Glyphs = std::vector<u16>;

class TextLayoutTest : public FontTest {
protected:
    void SetUp() override
    {
        FontTest::SetUp();
        ASSERT_TRUE(GFXFont::Create(GFXFont::kKindTexture, font));
        fonts.push_back(font);
    }

    static Glyphs Of(const std::string& text)
    {
        return Glyphs(text.begin(), text.end());
    }

    // Lays out `glyphs` (every glyph one cell wide) on lines of `cells` cells; the array holds
    // `room` entries, by default what the device gives a text (2 × length + 1).
    struct Layout {
        Glyphs glyphs;
        u32 count = 0;
        u32 breaks = 0;
        u8 overflow = 0;
        u16 cursor = GFXFont::kNoCursor;
    };
    Layout Break(const Glyphs& text, f32 cells, bool clip = false, f32 lineHeight = 0.25f, u16 cursor = 0xFFFF,
                 size_t room = 0)
    {
        Layout out;
        out.glyphs.assign(room != 0 ? room : 2 * text.size() + 1, 0);
        std::copy(text.begin(), text.end(), out.glyphs.begin());
        out.count = u32(text.size());
        out.cursor = cursor;
        out.breaks = font->BreakTextLines(out.glyphs.data(), u32(out.glyphs.size()), &out.count, 0, clip,
                                          &out.overflow, &out.cursor, nullptr, 0.0f, 0.0f, lineHeight,
                                          cells * lineHeight, nullptr);
        out.glyphs.resize(out.count);
        return out;
    }

    GFXFont* font = nullptr;
};

} // namespace

TEST_F(TextLayoutTest, LinesBreakAtSpacesAfterPunctuationAndInsideLongWords)
{
    struct Case {
        const char* name;
        Glyphs text;
        f32 cells;
        Glyphs laidOut;
        u32 breaks;
    };
    const Glyphs wordSplit = {'a', 'b', 'c', kBreak, 'd', 'e', 'f', kBreak, 'g', 'h'};
    const Case cases[] = {
        {"space", Of("aaa bbb"), 5.0f, {'a', 'a', 'a', kBreak, 'b', 'b', 'b'}, 1},
        {"comma", Of("ab,cd"), 4.5f, {'a', 'b', ',', kBreak, 'c', 'd'}, 1},
        {"long word", Of("abcdefgh"), 3.5f, wordSplit, 2},
        {"newline that fits", Of("a\nb"), 10.0f, Of("a\nb"), 1},
        {"space that does not fit", Of("abcd efg"), 4.5f, {'a', 'b', 'c', 'd', kBreak, 'e', 'f', 'g'}, 1},
        {"tab becomes a space", Of("a\tb"), 10.0f, Of("a b"), 0},
        {"carriage return is skipped", Of("ab\rcd"), 4.5f, Of("ab\rcd"), 0},
        // A word longer than a line right after a newline is split where it overflows: the
        // newline is not turned into a second, empty line.
        {"long word after newline", Of("a\nbcdef"), 3.5f, {'a', '\n', 'b', 'c', 'd', kBreak, 'e', 'f'}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Layout layout = Break(c.text, c.cells);
        EXPECT_EQ(layout.glyphs, c.laidOut);
        EXPECT_EQ(layout.breaks, c.breaks);
        EXPECT_EQ(layout.overflow, 0u);
    }
}

TEST_F(TextLayoutTest, ClippingKeepsTheLinesThatFitTheBox)
{
    // Lines half the box high: the third line is cut off at its break.
    const Layout three = Break(Of("a\nb\nc"), 10.0f, true, 0.5f);
    EXPECT_EQ(three.glyphs, (Glyphs{'a', '\n', 'b'}));
    EXPECT_EQ(three.breaks, 1u);
    EXPECT_EQ(three.overflow, 1u);
    // A first glyph wider than the line: nothing is laid out with clipping, everything without.
    const Layout clipped = Break(Of("ab"), 0.5f, true);
    EXPECT_EQ(clipped.count, 0u);
    EXPECT_EQ(clipped.overflow, 1u);
    const Layout kept = Break(Of("ab"), 0.5f, false);
    EXPECT_EQ(kept.glyphs, Of("ab"));
    EXPECT_EQ(kept.breaks, 0u);
    // The line after a break behind punctuation falls out of the box: what is kept of it is the
    // text's glyphs after the mark, not what the line had before the mark was added.
    const Layout afterComma = Break(Of("ab,cd"), 4.5f, true, 0.6f);
    EXPECT_EQ(afterComma.glyphs, (Glyphs{'a', 'b', ',', kBreak, 'c'}));
    EXPECT_EQ(afterComma.breaks, 0u);
    EXPECT_EQ(afterComma.overflow, 1u);
}

// A clipped layout reads the text only as far as the lines that fit: a long text drawn every
// frame took a copy of all of it each time. With no memory for more than a few lines' copy, the
// lines that fit are laid out all the same (the whole text's copy failed, and nothing was).
TEST_F(TextLayoutTest, AClippedLayoutCopiesOnlyTheTextOfItsLines)
{
    struct Case {
        const char* name;
        std::string unit;
        f32 cells;
    };
    const Case cases[] = {
        {"words", "ab cd ", 4.5f},
        {"punctuation", "abc,de ", 5.5f},
        {"long words split", "abcdefghij ", 3.5f},
    };
    for (const Case& c : cases) {
        std::string text;
        while (text.size() < 100000)
            text += c.unit;
        const Layout whole = Break(Of(text), c.cells, true);
        ASSERT_GT(whole.count, 0u) << c.name;
        Memory::SetFailureInjector([](u32 size, MemoryTag tag) { return tag == MemoryCategory::Textures && size > 8192; });
        const Layout bounded = Break(Of(text), c.cells, true);
        Memory::SetFailureInjector(nullptr);
        EXPECT_EQ(bounded.glyphs, whole.glyphs) << c.name;
        EXPECT_EQ(bounded.breaks, whole.breaks) << c.name;
        EXPECT_EQ(bounded.overflow, 1u) << c.name;
    }
}

// A word of 1,600,000 glyphs on lines one glyph wide: a mark before every glyph but the first.
// Each mark moved the rest of the text, half an hour of work at this length; the bound only
// catches such a stall.
TEST_F(TextLayoutTest, ALongWordIsSplitInTimeLinearInItsLength)
{
    constexpr u32 n = 1600000;
    Glyphs word(n);
    for (u32 i = 0; i < n; ++i)
        word[i] = u16('a' + i % 26);
    const auto start = std::chrono::steady_clock::now();
    const Layout layout = Break(word, 1.5f);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
    EXPECT_EQ(layout.breaks, n - 1);
    ASSERT_EQ(layout.count, 2 * n - 1);
    for (u32 i = 0; i < n; ++i) {
        ASSERT_EQ(layout.glyphs[2 * i], word[i]) << i;
        if (i + 1 < n)
            ASSERT_EQ(layout.glyphs[2 * i + 1], kBreak) << i;
    }
}

// A quit asked for while a layout runs stops it within a few thousand glyphs, as an overflow does.
TEST_F(TextLayoutTest, ALayoutStopsWhenAskedTo)
{
    Glyphs glyphs(2 * 100000 + 1, 0);
    std::fill(glyphs.begin(), glyphs.begin() + 100000, u16('a'));
    u32 count = 100000;
    u8 overflow = 0;
    u16 cursor = GFXFont::kNoCursor;
    static int asked;
    asked = 0;
    font->BreakTextLines(glyphs.data(), u32(glyphs.size()), &count, 0, false, &overflow, &cursor, nullptr, 0.0f, 0.0f,
                         0.25f, 1.5f * 0.25f, nullptr, [] { return ++asked == 2; });
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(overflow, 1u);
    EXPECT_LE(count, 2u * 8192u);
}

TEST_F(TextLayoutTest, InsertedMarksMoveTheCursorAndNeverPassTheArraysEnd)
{
    const Layout moved = Break(Of("abcdefgh"), 3.5f, false, 0.25f, 5);
    EXPECT_EQ(moved.cursor, 6u);
    EXPECT_EQ(moved.glyphs[moved.cursor], 'f');
    // Room for the text and its terminator only: the layout stops where the first mark would go.
    const Layout full = Break(Of("abcdefgh"), 3.5f, false, 0.25f, 0xFFFF, 9);
    EXPECT_EQ(full.glyphs, Of("abc"));
    EXPECT_EQ(full.overflow, 1u);
    EXPECT_EQ(full.breaks, 0u);
}

TEST_F(TextLayoutTest, PositionsAndWidthsAreInBoxCoordinates)
{
    Glyphs glyphs = Of("abcd");
    glyphs.resize(9, 0);
    u32 count = 4;
    u8 overflow = 0;
    u16 cursor = GFXFont::kNoCursor;
    std::vector<f32> positions(18, 9.0f), widths(9, 9.0f);
    // Lines 0.25 of the box high and 3.5 cells wide: 'd' goes to the second line.
    font->BreakTextLines(glyphs.data(), 9, &count, 0, false, &overflow, &cursor, positions.data(), 0.0f, 0.0f, 0.25f,
                         0.875f, widths.data());
    ASSERT_EQ(count, 5u);
    EXPECT_FLOAT_EQ(positions[0], -1.0f);
    EXPECT_FLOAT_EQ(positions[1], 0.5f);
    EXPECT_FLOAT_EQ(positions[2], -1.0f + 2.0f / 3.5f);
    EXPECT_FLOAT_EQ(positions[8], -1.0f);
    EXPECT_FLOAT_EQ(positions[9], 0.0f);
    EXPECT_FLOAT_EQ(widths[4], 2.0f / 3.5f);
}

TEST_F(TextLayoutTest, UTF8ConversionPlacesTheCursorOnGlyphs)
{
    const std::string text = "a\xC3\xA9 b";
    Glyphs glyphs(2 * text.size() + 1, 7);
    u32 count = 0;
    struct Case {
        u16 cursorIn, cursorOut;
    };
    for (const Case& c : {Case{3, 2}, Case{5, 4}, Case{0, 0}, Case{0xFFFF, 0xFFFF}}) {
        u16 cursor = c.cursorIn;
        ASSERT_TRUE(font->ConvertTextToGlyphs(glyphs.data(), &count, text.data(), u32(text.size()), &cursor, 1));
        EXPECT_EQ(count, 4u);
        EXPECT_EQ(cursor, c.cursorOut) << c.cursorIn;
    }
    EXPECT_EQ(Glyphs(glyphs.begin(), glyphs.begin() + 5), (Glyphs{'a', 0xE9, ' ', 'b', 0}));

    // An empty text: the cursor comes back at 0 from UTF-8, untouched from bytes.
    u16 cursor = 7;
    ASSERT_TRUE(font->ConvertTextToGlyphs(glyphs.data(), &count, "", 0, &cursor, 1));
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(glyphs[0], 0u);
    EXPECT_EQ(cursor, 0u);
    cursor = 7;
    ASSERT_TRUE(font->ConvertTextToGlyphs(glyphs.data(), &count, "", 0, &cursor, 0));
    EXPECT_EQ(cursor, 7u);
}

TEST_F(TextLayoutTest, ArabicTextTakesLamAlefLigaturesAndContextualForms)
{
    font->SetScript(GFXFont::kScriptArabic);
    struct Case {
        const char* name;
        std::string utf8;
        Glyphs glyphs;
    };
    const Case cases[] = {
        {"lam alef at the start", "\xD9\x84\xD8\xA7", {127}},
        {"lam alef after a letter", "\xD8\xA8\xD9\x84\xD8\xA7", {0xC8, 31}},
        {"lam alef with hamza after a letter", "\xD8\xA8\xD9\x84\xD8\xA3", {0xC8, 127}},
        {"lam alef after a space", "\xD8\xA8 \xD9\x84\xD8\xA7", {0xC8, ' ', 127}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Glyphs glyphs(2 * c.utf8.size() + 1, 0);
        u32 count = 0;
        u16 cursor = GFXFont::kNoCursor;
        ASSERT_TRUE(font->ConvertTextToGlyphs(glyphs.data(), &count, c.utf8.data(), u32(c.utf8.size()), &cursor, 1));
        EXPECT_EQ(Glyphs(glyphs.begin(), glyphs.begin() + count), c.glyphs);
    }

    const std::pair<Glyphs, Glyphs> shapes[] = {
        {{0x20, 0xC8, 0x20}, {0x20, 0xC8, 0x20}}, // beh alone
        {{0xC8, 0xC8}, {0x82, 0x81}},             // initial, final
        {{0xC8, 0xC8, 0xC8}, {0x82, 0x83, 0x81}}, // with a medial
        {{0xC8, 0xC7}, {0x82, 0x80}},             // alef after beh
        {{0xE4, 0xE4}, {0xC0, 0xBE}},             // lam: initial 0xC0 is itself a letter position
    };
    for (const auto& [in, out] : shapes) {
        Glyphs glyphs = in;
        ASSERT_TRUE(font->ShapeArabicGlyphs(glyphs.data(), 0, u32(glyphs.size())));
        EXPECT_EQ(glyphs, out);
    }
}

TEST_F(TextLayoutTest, RightToLeftKeepsDigitRunsInReadingOrder)
{
    const std::pair<Glyphs, Glyphs> cases[] = {
        {Of("AB12"), Of("12BA")}, {Of("B12"), Of("12B")},       {Of("12"), Of("12")},
        {Of("A"), Of("A")},       {Of("1A23B"), Of("B23A1")}, {Of("AB 45 C"), Of("C 45 BA")},
    };
    for (const auto& [in, out] : cases) {
        Glyphs glyphs = in;
        ASSERT_TRUE(font->ReorderRightToLeft(glyphs.data(), 0, i32(glyphs.size())));
        EXPECT_EQ(glyphs, out);
    }
    // Only inside the run given.
    Glyphs glyphs = Of("xABy");
    ASSERT_TRUE(font->ReorderRightToLeft(glyphs.data(), 1, 2));
    EXPECT_EQ(glyphs, Of("xBAy"));
}

TEST_F(TextLayoutTest, MeasuringCountsWidthsAndTheSpacingBetweenGlyphs)
{
    font->GetWidths()['i'] = 51;
    const Glyphs glyphs = Of("ai\r\r");
    EXPECT_FLOAT_EQ(font->MeasureGlyphs(glyphs.data(), 0, 0, 2, 0.5f), 0.5f + (255.0f + 51.0f) / 255.0f);
    EXPECT_FLOAT_EQ(font->MeasureGlyphs(glyphs.data(), 1, 0, 2, 0.0f), 2.0f);
    EXPECT_FLOAT_EQ(font->MeasureGlyphs(glyphs.data(), 0, 1, 1, 3.0f), 0.2f);
    EXPECT_EQ(font->MeasureGlyphs(glyphs.data(), 0, 2, 2, 3.0f), 0.0f);
}
