// Dynamic fonts: glyph pages rendered by FreeType from the font's own file or from a system
// font found by fontconfig, their sizes, slots, metrics and limits.
#include "GFX2DTestSupport.h"

#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/LowLevel/Core/GameBudget.h"
#include "EngineCore/LowLevel/Core/LogBudget.h"
#include "EngineCore/LowLevel/Core/Memory.h"
#include "EngineCore/LowLevel/Core/UTF8.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"
#include "EngineCore/LowLevel/Graphics/SystemFont.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

using namespace Corvane::EngineCore;
using namespace GFX2DTestSupport;

namespace {

class DynamicFontTest : public FontTest {
protected:
    // The coverage bytes of a slot's cell (row 0 the cell's lowest memory row), one byte a pixel.
    static std::vector<u8> Cell(const GFXFont& font, u32 slot)
    {
        const u32 cell = font.GetCellSize(), size = font.GetPageSize(), pixel = font.GetPagePixelSize();
        std::vector<u8> out;
        for (u32 row = 0; row < cell; ++row)
            for (u32 column = 0; column < cell; ++column)
                out.push_back(font.GetPagePixels()[(((15 - slot / 16) * cell + row) * size + (slot % 16) * cell +
                                                    column) * pixel]);
        return out;
    }
    static bool Blank(const std::vector<u8>& bytes)
    {
        for (u8 b : bytes)
            if (b != 0)
                return false;
        return true;
    }
    // Ends the device's frame and begins the next: the glyphs rendered from then on are the new
    // frame's.
    void NextFrame()
    {
        Device().EndFrame();
        Device().BeginFrame();
    }
    // A dynamic font over a TrueType face whose characters from '!' up all map to one glyph of
    // `squares` square contours, four points each, all on one point when `collapsed` (the glyph
    // then renders nothing).
    GFXFont* SquaresFont(const std::string& name, u32 squares, bool collapsed)
    {
        FontWriter::Font body;
        body.kind = 3;
        body.pageSize = 512;
        body.fontData = SquaresFace(squares, collapsed);
        WriteFont(name, body);
        return Load(name);
    }

private:
    // Big-endian values, as TrueType stores them.
    static void Put16(std::string& out, std::initializer_list<u32> values)
    {
        for (u32 v : values)
            out += char(v >> 8), out += char(v);
    }
    static void Put32(std::string& out, std::initializer_list<u32> values)
    {
        for (u32 v : values)
            Put16(out, {v >> 16, v & 0xFFFF});
    }
    static std::string SquaresFace(u32 squares, bool collapsed)
    {
        constexpr u32 em = 2048;
        u32 side = 1;
        while (side * side < squares)
            ++side;
        const u32 step = em / side, size = step / 2 > 1 ? step / 2 : 1;
        std::string glyph;
        Put16(glyph, {squares, 0, 0, em, em});
        for (u32 i = 0; i < squares; ++i)
            Put16(glyph, {4 * i + 3});
        Put16(glyph, {0});
        // Every point on the curve, its coordinates as 16-bit steps.
        glyph.append(4 * squares, char(1));
        static constexpr u32 corners[4][2] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
        std::string xs, ys;
        u32 px = 0, py = 0;
        for (u32 i = 0; i < squares; ++i)
            for (const auto& corner : corners) {
                const u32 x = collapsed ? 0 : (i % side) * step + corner[0] * size;
                const u32 y = collapsed ? 0 : (i / side) * step + corner[1] * size;
                Put16(xs, {(x - px) & 0xFFFF});
                Put16(ys, {(y - py) & 0xFFFF});
                px = x, py = y;
            }
        glyph += xs + ys;
        std::string cmap, head, hhea, hmtx, loca, maxp, name, post;
        // One Unicode map of format 13: every code from '!' to the last to glyph 1.
        Put16(cmap, {0, 1, 3, 10});
        Put32(cmap, {12});
        Put16(cmap, {13, 0});
        Put32(cmap, {28, 0, 1, 0x21, 0x10FFFF, 1});
        Put32(head, {0x10000, 0x10000, 0, 0x5F0F3CF5});
        Put16(head, {0, em, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, em, em, 0, 8, 2, 1, 0});
        Put32(hhea, {0x10000});
        Put16(hhea, {em, 0, 0, em, 0, 0, em, 1, 0, 0, 0, 0, 0, 0, 0, 1});
        Put16(hmtx, {em, 0, 0});
        Put32(loca, {0, 0, u32(glyph.size())});
        Put32(maxp, {0x10000});
        Put16(maxp, {2, 4 * squares, squares, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0});
        Put16(name, {0, 0, 6});
        Put32(post, {0x30000, 0, 0, 0, 0, 0, 0, 0});
        const std::pair<const char*, const std::string*> tables[] = {
            {"cmap", &cmap}, {"glyf", &glyph}, {"head", &head}, {"hhea", &hhea}, {"hmtx", &hmtx},
            {"loca", &loca}, {"maxp", &maxp}, {"name", &name}, {"post", &post}};
        std::string face, body;
        Put32(face, {0x10000});
        Put16(face, {9, 128, 3, 9 * 16 - 128});
        for (const auto& [tag, table] : tables) {
            face.append(tag, 4);
            Put32(face, {0, u32(12 + 9 * 16 + body.size()), u32(table->size())});
            body += *table;
            body.append((4 - body.size() % 4) % 4, char(0));
        }
        return face + body;
    }
};

std::string Utf8Run(u32 first, u32 count)
{
    std::string text;
    for (u32 c = first; c < first + count; ++c) {
        char bytes[4];
        text.append(bytes, UTF8::Encode(c, bytes));
    }
    return text;
}

} // namespace

TEST_F(DynamicFontTest, TheFirstTextPutsTheSpaceInSlotOneOfPageZero)
{
    GFXFont* font = DejaVuFont();
    ASSERT_NE(font, nullptr);
    ASSERT_TRUE(font->HasFreeTypeFace());
    EXPECT_EQ(font->GetGlyphPageCount(), 0u);
    ASSERT_TRUE(font->PrepareTextGlyphs("Ab", 2, true));
    EXPECT_EQ(font->GetGlyphIndex(' '), 1u);
    EXPECT_EQ(font->GetGlyphIndex('A'), 2u);
    EXPECT_EQ(font->GetGlyphIndex('b'), 3u);
    EXPECT_EQ(font->GetGlyphPageCount(), 1u);
    // Luminance-alpha pages on the OpenGL ES 1.1 device, one cell a 32-pixel square.
    EXPECT_EQ(font->GetPagePixelSize(), 2u);
    EXPECT_EQ(font->GetCellSize(), 32u);
    EXPECT_EQ(font->GetGlyphPage(0).texture->GetFormat(), 31u);
    EXPECT_EQ(log.Matching("M Created dynamic font page"), std::vector<std::string>{"M Created dynamic font page 0 (512x512x2)"});
    // The space has half a cell of advance and no height; 'A' is drawn and measured.
    EXPECT_FLOAT_EQ(font->GetGlyphWidth(1), 127.0f / 255.0f);
    EXPECT_EQ(font->GetGlyphHeight(1), 0.0f);
    EXPECT_GT(font->GetGlyphWidth(2), 0.5f);
    EXPECT_GT(font->GetGlyphHeight(2), 0.5f);
    EXPECT_FALSE(Blank(Cell(*font, 2)));
    EXPECT_TRUE(Blank(Cell(*font, 4)));
    // Text conversion: a character without glyph is 0 as bytes and the space in UTF-8.
    std::vector<u16> glyphs(8);
    u32 count = 0;
    u16 cursor = GFXFont::kNoCursor;
    ASSERT_TRUE(font->ConvertTextToGlyphs(glyphs.data(), &count, "Az", 2, &cursor, 0));
    EXPECT_EQ(glyphs[1], 0u);
    ASSERT_TRUE(font->ConvertTextToGlyphs(glyphs.data(), &count, "Az", 2, &cursor, 1));
    EXPECT_EQ(glyphs[1], 1u);
}

TEST_F(DynamicFontTest, AFullPageIsUploadedAndTheNextGlyphStartsTheNextPage)
{
    GFXFont* font = DejaVuFont(256);
    ASSERT_NE(font, nullptr);
    std::string text;
    for (u32 c = 0x400; c < 0x400 + 254; ++c) {
        char bytes[4];
        text.append(bytes, UTF8::Encode(c, bytes));
    }
    gl.TakeCalls();
    ASSERT_TRUE(font->PrepareTextGlyphs(text.data(), u32(text.size()), true));
    EXPECT_EQ(font->GetGlyphIndex(0x400 + 253), 255u);
    EXPECT_EQ(font->GetNextGlyphSlot(), 256u);
    std::vector<std::string> uploads;
    for (const std::string& call : gl.TakeCalls())
        if (call.rfind("glTexSubImage2D", 0) == 0)
            uploads.push_back(call);
    EXPECT_EQ(uploads.size(), 1u);
    ASSERT_TRUE(font->PrepareTextGlyphs("Z", 1, false));
    EXPECT_EQ(font->GetGlyphIndex('Z'), 256u);
    EXPECT_EQ(font->GetGlyphPageCount(), 2u);

    u8 pages[4] = {};
    u32 listed = 0;
    const u16 glyphs[] = {0x0101, 0x0005, 0xFF0A, 0x0102};
    ASSERT_TRUE(font->CollectGlyphPages(glyphs, 4, pages, &listed));
    ASSERT_EQ(listed, 2u);
    EXPECT_EQ(pages[0], 1u);
    EXPECT_EQ(pages[1], 0u);
}

// A quit stops the rendering of a long text's new glyphs before the next one (a glyph can take
// milliseconds); a stop never asked for leaves every glyph made.
TEST_F(DynamicFontTest, PreparingGlyphsStopsWhenAskedTo)
{
    static int asked = 0;
    std::string text;
    for (u32 c = 0x400; c < 0x400 + 1000; ++c) {
        char bytes[4];
        text.append(bytes, UTF8::Encode(c, bytes));
    }
    for (const bool stop : {true, false}) {
        SCOPED_TRACE(stop ? "stopped" : "not stopped");
        FontWriter::Font body;
        body.kind = 3;
        body.pageSize = 256;
        body.fontData = ReadBytes(kDejaVuSans);
        WriteFont(stop ? "Stopped" : "Whole", body);
        GFXFont* font = Load(stop ? "Stopped" : "Whole");
        ASSERT_NE(font, nullptr);
        asked = 0;
        const auto stopNow = [] { return ++asked, true; };
        const auto goOn = [] { return ++asked, false; };
        EXPECT_EQ(font->PrepareTextGlyphs(text.data(), u32(text.size()), true, stop ? +stopNow : +goOn), !stop);
        EXPECT_GT(asked, 0);
        // The space alone, or nearly all of the 1000.
        if (stop)
            EXPECT_EQ(font->GetCodeTableCount(), 1u);
        else
            EXPECT_GT(font->GetCodeTableCount(), 900u);
    }
}

TEST_F(DynamicFontTest, ThePageSizeFollowsTheDeviceAndTheGameOption)
{
    Device().GetCapabilities().iMaxTextureSize = 2048;
    Game* game = CORVANE_NEW(Game, MemoryCategory::None);
    kernel->SetCurrentGame(game);
    game->Release();
    struct Case {
        u16 requested;
        u32 option, maxTexture;
        u16 pageSize;
    };
    const Case cases[] = {
        {1024, 300, 2048, 256}, {1024, 384, 2048, 256}, {1024, 0, 2048, 1024}, {1024, 700, 2048, 512},
        {1024, 1, 2048, 1},     {128, 512, 2048, 128},  {4096, 0, 2048, 2048}, {1024, 512, 512, 512},
        // The file's wish is bounded by what glyph cells use, whatever the device allows.
        {65535, 0, 16384, 2048}, {4096, 0, 8192, 2048},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.requested << " " << c.option << " " << c.maxTexture);
        Device().GetCapabilities().iMaxTextureSize = c.maxTexture;
        game->SetOption(Game::kOptionMaxDynamicFontSize, c.option, false);
        GFXFont* font = nullptr;
        ASSERT_TRUE(GFXFont::Create(GFXFont::kKindDynamic, font));
        font->SetRequestedPageSize(c.requested);
        font->ComputePageSize();
        EXPECT_EQ(font->GetPageSize(), c.pageSize);
        font->Release();
    }
    kernel->SetCurrentGame(nullptr);
}

// Glyphs wider than their cell: each stays inside its own cell, also in the page's last column
// and top row, where the writes would otherwise leave the page.
TEST_F(DynamicFontTest, GlyphsWiderThanTheirCellAreClippedToIt)
{
    GFXFont* font = DejaVuFont(64);
    ASSERT_NE(font, nullptr);
    ASSERT_EQ(font->GetCellSize(), 4u);
    // 'W' at a 4-pixel em is wider than its cell.
    const u16 firstSlot = font->GetNextGlyphSlot();
    ASSERT_TRUE(font->PrepareTextGlyphs("W", 1, false));
    EXPECT_EQ(firstSlot, 1u);
    const u16 w = font->GetGlyphIndex('W');
    EXPECT_FALSE(Blank(Cell(*font, w)));
    EXPECT_TRUE(Blank(Cell(*font, w + 1)));
    EXPECT_EQ(font->GetGlyphWidth(w), 1.0f);
    // Fill the page up to its last slot with wide glyphs: slot 15 ends the top row, 255 the page.
    std::string many;
    for (u32 c = 0x410; many.size() < 253 * 2; ++c) {
        char bytes[4];
        many.append(bytes, UTF8::Encode(c, bytes));
    }
    ASSERT_TRUE(font->PrepareTextGlyphs(many.data(), u32(many.size()), true));
    EXPECT_EQ(font->GetNextGlyphSlot(), 256u);
}

TEST_F(DynamicFontTest, ASystemFontSearchesEveryNameThenDrawsWithTheDefaultFamily)
{
    PinSystemFonts();
    FontWriter::Font body;
    body.kind = 3;
    body.flags = 1;
    body.pageSize = 256;
    body.systemFontNames = " Helvetica ,\tGeneva:style=Bold";
    WriteFont("System", body);
    GFXFont* font = Load("System");
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(log.Matching("M Searching"), (std::vector<std::string>{
                                                "M Searching for system font: 'Helvetica'",
                                                "M Searching for system font: 'Geneva:style=Bold'",
                                                "M Searching for system font: 'Arial'",
                                            }));
    EXPECT_EQ(std::string(font->GetPlatformFontName().GetBuffer()), "Arial");
    ASSERT_TRUE(font->HasSystemFont());
    EXPECT_FALSE(font->HasFreeTypeFace());
    ASSERT_TRUE(font->PrepareTextGlyphs("\xD9\x84", 2, true));
    const u16 lam = font->GetGlyphIndex(0x0644);
    EXPECT_EQ(lam, 2u);
    EXPECT_FALSE(Blank(Cell(*font, lam)));
    EXPECT_GT(font->GetGlyphWidth(lam), 0.0f);
    // The cell's top memory row is never drawn by the system font.
    const std::vector<u8> cell = Cell(*font, lam);
    EXPECT_TRUE(Blank(std::vector<u8>(cell.end() - font->GetCellSize(), cell.end())));
}

// A font's list is split in one pass: blank names are passed over without a line, and past
// kMaxSystemFontNames names the rest are counted in one line; the default family is still tried.
TEST_F(DynamicFontTest, ASystemFontTriesAFewNamesAndPassesOverBlankOnes)
{
    PinSystemFonts();
    FontWriter::Font body;
    body.kind = 3;
    body.flags = 1;
    body.pageSize = 256;
    body.systemFontNames = std::string(5000, ',') + " ,\t, ";
    for (u32 i = 0; i < GFXFont::kMaxSystemFontNames + 6; ++i)
        body.systemFontNames += ",F" + std::to_string(i);
    WriteFont("Many", body);
    LogBudget::Game().ResetForTesting();
    GFXFont* font = Load("Many");
    ASSERT_NE(font, nullptr);
    const std::vector<std::string> searched = log.Matching("M Searching");
    ASSERT_EQ(searched.size(), GFXFont::kMaxSystemFontNames + 1);
    EXPECT_EQ(searched.front(), "M Searching for system font: 'F0'");
    EXPECT_EQ(searched[GFXFont::kMaxSystemFontNames - 1], "M Searching for system font: 'F63'");
    EXPECT_EQ(searched.back(), "M Searching for system font: 'Arial'");
    const std::vector<std::string> untried = log.Matching("W Font");
    ASSERT_EQ(untried.size(), 1u);
    EXPECT_NE(untried[0].find(": 6 more system font names not tried past 64"), std::string::npos) << untried[0];
    EXPECT_TRUE(font->HasSystemFont());
}

TEST_F(DynamicFontTest, FontconfigResolvesTheFamilyToTheOnlyFontItIsShown)
{
    PinSystemFonts();
    SystemFont* font = SystemFont::Create("Arial", 16.0f);
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(std::filesystem::path(font->GetFilePath()).filename(), "DejaVuSans.ttf");
    SystemFont::Release(font);
    EXPECT_EQ(SystemFont::Create("Arial", 0.0f), nullptr);
}

// Page numbers are bytes and page 255 is the control glyphs': a font stops at 255 pages and
// says so once; later characters have no glyph.
TEST_F(DynamicFontTest, AFontStopsAddingPagesAtTheLastPageNumber)
{
    GFXFont* font = DejaVuFont(16);
    ASSERT_NE(font, nullptr);
    ASSERT_EQ(font->GetCellSize(), 1u);
    std::string text;
    // More characters than the 255 pages hold (slot 0 of page 0 is never used).
    const u32 last = 0x4E00 + 255 * 256 + 100;
    for (u32 c = 0x4E00; c < last; ++c) {
        char bytes[4];
        text.append(bytes, UTF8::Encode(c, bytes));
    }
    // More glyphs than one frame renders: the text is prepared again in the frames that follow.
    u32 frames = 1;
    for (; !font->PrepareTextGlyphs(text.data(), u32(text.size()), true) && frames < 100; ++frames)
        NextFrame();
    EXPECT_GT(frames, 1u);
    EXPECT_LT(frames, 100u);
    EXPECT_EQ(font->GetGlyphPageCount(), 255u);
    EXPECT_EQ(font->GetNextGlyphSlot(), 0xFF00u);
    EXPECT_EQ(font->GetGlyphIndex(last - 1), 0u);
    EXPECT_EQ(font->GetGlyphPage(254).texture != nullptr, true);
    EXPECT_EQ(log.Matching("W Dynamic font 'DejaVu' has 255 glyph pages").size(), 1u);
}

// A system font's list of names is kept for its save: its bytes come from the game budget before
// it is read. A list past the budget fails the load and holds nothing; with room it is held until
// the font goes.
TEST_F(DynamicFontTest, ASystemFontsNamesComeFromTheGameBudget)
{
    PinSystemFonts();
    FontWriter::Font body;
    body.kind = 3;
    body.flags = 1;
    body.pageSize = 256;
    body.systemFontNames = std::string(200000, ',') + "Helvetica";
    WriteFont("Listed", body);
    const u64 start = GameBudget::GetUsed();
    GameBudget::Reset();
    GameBudget::SetLimit(start + 100000);
    EXPECT_EQ(Load("Listed"), nullptr);
    EXPECT_EQ(GameBudget::GetUsed(), start);
    EXPECT_EQ(log.Matching("W System font names").size(), 1u) << ::testing::PrintToString(log.Take());
    GameBudget::SetLimit(0);
    GFXFont* font = Load("Listed");
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->GetSystemFontNames().GetCharacterCount(), body.systemFontNames.size());
    EXPECT_GE(GameBudget::GetUsed(), start + body.systemFontNames.size());
    font->Release();
    fonts.clear();
    EXPECT_EQ(GameBudget::GetUsed(), start);
    GameBudget::Reset();
}

// A page's pixels count against the game budget: a page they or its texture do not fit is not
// made, holds nothing afterwards and the text has no glyph; with room the page is made, and
// all of it goes with the font.
TEST_F(DynamicFontTest, AGlyphPageOutsideTheGameBudgetIsNotMadeAndKeepsNoPixels)
{
    constexpr u64 kPixels = 1024 * 1024 * 2;
    const u64 start = GameBudget::GetUsed();
    // Room for nothing, then for the pixels but not the page's texture.
    for (const u64 room : {kPixels / 2, kPixels + kPixels / 2}) {
        SCOPED_TRACE(room);
        GFXFont* font = DejaVuFont(1024);
        ASSERT_NE(font, nullptr);
        const u64 before = GameBudget::GetUsed();
        GameBudget::Reset();
        GameBudget::SetLimit(before + room);
        EXPECT_TRUE(font->PrepareTextGlyphs("A", 1, false));
        EXPECT_EQ(font->GetGlyphPageCount(), 0u);
        EXPECT_EQ(font->GetGlyphIndex('A'), 0u);
        EXPECT_EQ(font->GetPagePixels(), nullptr);
        EXPECT_EQ(GameBudget::GetUsed(), before);
        EXPECT_EQ(log.Matching("W " + std::string(room < kPixels ? "Dynamic font page" : "Texture")).size(), 1u)
            << ::testing::PrintToString(log.Take());
        GameBudget::SetLimit(0);
        EXPECT_TRUE(font->PrepareTextGlyphs("A", 1, false));
        EXPECT_EQ(font->GetGlyphPageCount(), 1u);
        EXPECT_NE(font->GetGlyphIndex('A'), 0u);
        EXPECT_GE(GameBudget::GetUsed(), before + kPixels);
        font->Release();
        fonts.clear();
        EXPECT_EQ(GameBudget::GetUsed(), start);
        log.Take();
    }
    GameBudget::Reset();
}

// A glyph that renders nothing (not a blank character) stays without glyph, drawn as the space
// as before, and is not rendered again each time its text is prepared (what remembers it is held
// of the game budget); the same for a glyph past
// the most outline points, which is not even rendered once, and whose font says so once. A glyph
// of the most points is made.
TEST_F(DynamicFontTest, AGlyphThatFailsIsRememberedAndNotTriedAgain)
{
    struct Case {
        const char* name;
        u32 squares;
        bool collapsed;
        u32 made, failed;
        size_t warnings;
    };
    const Case cases[] = {
        {"DejaVu", 0, false, 2, 4, 0}, // 'A', 'b' and four zero-width characters of DejaVu Sans
        {"Collapsed", 16, true, 0, 6, 0},
        {"Most", GFXFont::kMostGlyphPoints / 4, false, 6, 0, 0},
        {"Past", GFXFont::kMostGlyphPoints / 4 + 1, false, 0, 6, 1},
    };
    const std::string text = "A\xE2\x80\x8B\xE2\x80\x8C\xE2\x81\xA0"
                             "b\xEF\xBB\xBF";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LogBudget::Game().ResetForTesting();
        log.Take();
        NextFrame();
        GFXFont* font = c.squares == 0 ? DejaVuFont() : SquaresFont(c.name, c.squares, c.collapsed);
        ASSERT_NE(font, nullptr);
        ASSERT_TRUE(font->PrepareTextGlyphs(text.data(), u32(text.size()), true));
        EXPECT_EQ(font->GetCodeTableCount(), 1 + c.made);
        EXPECT_EQ(font->GetFailedGlyphCount(), c.failed);
        const u32 spent = Device().iFrameGlyphWork;
        if (c.warnings != 0) {
            // The outline is read once for the six characters that share it.
            EXPECT_LT(spent, 7 * GFXFont::kGlyphBaseWork + 2 * GFXFont::kMostGlyphPoints);
        }
        ASSERT_TRUE(font->PrepareTextGlyphs(text.data(), u32(text.size()), true));
        EXPECT_EQ(Device().iFrameGlyphWork, spent);
        EXPECT_EQ(font->GetCodeTableCount(), 1 + c.made);
        const std::vector<std::string> warnings = log.Matching("W Font '" + std::string(c.name) + "'");
        ASSERT_EQ(warnings.size(), c.warnings);
        if (c.warnings != 0) {
            EXPECT_EQ(warnings[0], "W Font 'Past' : the glyph of U+0041 has 8196 outline points, past 8192: glyphs "
                                   "that large are not drawn");
        }
        // Each failure remembered is held of the game budget.
        const u64 used = GameBudget::GetUsed();
        ASSERT_TRUE(font->PrepareTextGlyphs("\xE2\x80\x82\xE2\x80\x83", 6, true));
        EXPECT_EQ(font->GetFailedGlyphCount(), c.failed + (c.failed != 0 ? 2 : 0));
        EXPECT_EQ(GameBudget::GetUsed() - used, (c.failed != 0 ? 2 : 0) * GFXFont::kHeldPerRememberedFailure);
        // A character without glyph is the space, as it was drawn before.
        std::vector<u16> glyphs(text.size() + 1);
        u32 count = 0;
        u16 cursor = GFXFont::kNoCursor;
        ASSERT_TRUE(font->ConvertTextToGlyphs(glyphs.data(), &count, text.data(), u32(text.size()), &cursor,
                                              GFXFont::kConvertUTF8));
        ASSERT_EQ(count, 6u);
        EXPECT_EQ(glyphs[1] == font->GetGlyphIndex(' '), c.failed != 0);
    }
}

// The new glyphs of one frame take at most the frame's glyph work: a text of more stops there,
// drawn with the glyphs it has, says so once, and gets the rest in the next frames. A text of
// usual glyphs, as many as a page and more, is made in one frame.
TEST_F(DynamicFontTest, NewGlyphsPastOneFramesWorkAreMadeInTheNextFrames)
{
    // 4,000 points a glyph: some 250 a frame.
    GFXFont* font = SquaresFont("Squares", 1000, false);
    ASSERT_NE(font, nullptr);
    const std::string text = Utf8Run(0x4E00, 400);
    NextFrame();
    EXPECT_FALSE(font->PrepareTextGlyphs(text.data(), u32(text.size()), true));
    const u32 first = font->GetCodeTableCount();
    EXPECT_GT(first, 100u);
    EXPECT_LT(first, 400u);
    EXPECT_GE(Device().iFrameGlyphWork, GFXFont::kGlyphWorkPerFrame);
    EXPECT_LT(Device().iFrameGlyphWork, GFXFont::kGlyphWorkPerFrame + 4000 + 2 * GFXFont::kGlyphBaseWork);
    // The frame's work is spent: nothing more this frame, whichever font asks.
    GFXFont* usual = DejaVuFont();
    ASSERT_NE(usual, nullptr);
    EXPECT_FALSE(usual->PrepareTextGlyphs("Ab", 2, false));
    EXPECT_EQ(usual->GetGlyphIndex('A'), 0u);
    EXPECT_EQ(font->GetFailedGlyphCount(), 0u);
    NextFrame();
    EXPECT_TRUE(font->PrepareTextGlyphs(text.data(), u32(text.size()), true));
    EXPECT_EQ(font->GetCodeTableCount(), 401u);
    EXPECT_EQ(log.Matching("M Font 'Squares' : the glyphs past one frame's rendering work are made in later frames")
                  .size(),
              1u);
    NextFrame();
    const std::string many = Utf8Run(0x400, 600);
    EXPECT_TRUE(usual->PrepareTextGlyphs(many.data(), u32(many.size()), true));
    EXPECT_GT(usual->GetCodeTableCount(), 500u);
}
