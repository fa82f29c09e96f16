// Font files at every version, their round trip, the character-set tables and glyph lookups.
#include "GFX2DTestSupport.h"

#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/Kernel/ResourceType.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"
#include "ImageWriter.h"

using namespace Corvane::EngineCore;
using namespace GFX2DTestSupport;

namespace {

// Checks what a font file turns into when loaded, and what is written back. Most tests build a
// font description, write it as a file into the test's own folder, load it, then look at the font
// or at the collected log; the last two create fonts directly, with no file behind them. A texture
// has to be written before a font that needs it is loaded. Fonts that came through Load are
// released at tear-down, so a test that gets one from Create or from the factory must release it
// itself.
class FontFileTest : public FontTest {
protected:
    // The ASSERT leaves only this helper: after a failed write the failure is recorded but the
    // calling test carries on.
    void WriteTexture(const std::string& name)
    {
        ImageWriter::TGAImage image;
        image.width = 16;
        image.height = 16;
        // Three bytes for each pixel, 768 in all.
        image.data.assign(16 * 16 * 3, 0x80);
        const ImageWriter::Bytes bytes = ImageWriter::MakeTGA(image);
        ASSERT_TRUE(ResourceWriter::WriteFile(folder + "Resources/Textures/" + name + ".tga",
                                              std::string(bytes.begin(), bytes.end())));
    }

    // Values are picked so that a lost field shows: each glyph has its own width, stored in 255ths
    // of a cell (glyph 200 reads back as 200/255), and the scale differs from the default 1.0. As
    // 0.75 is exact in binary, it can be compared with EXPECT_EQ.
    FontWriter::Font TextureFont()
    {
        FontWriter::Font font;
        font.kind = 1;
        font.script = 0;
        font.texture = "Glyphs";
        for (unsigned i = 0; i < 256; ++i)
            font.widths[i] = static_cast<std::uint8_t>(i);
        font.scale = 0.75f;
        return font;
    }

    // Saves the font to a second file and gives its bytes.
    std::string Resave(GFXFont* font, const std::string& name)
    {
        // EXPECT rather than ASSERT, which cannot be used in a function that returns a value. If
        // nothing was written, ReadBytes gives an empty string and the caller's comparison fails
        // too.
        EXPECT_TRUE(font->Save(String(FontPath(name).c_str())));
        return ReadBytes(FontPath(name));
    }
};

} // namespace

TEST_F(FontFileTest, EveryKindSavesBackTheBytesItWasLoadedFrom)
{
    WriteTexture("Glyphs");
    FontWriter::Font dynamic;
    dynamic.kind = 3;
    dynamic.pageSize = 256;
    dynamic.fontData = ReadBytes(kDejaVuSans);
    FontWriter::Font empty = dynamic;
    empty.fontData.clear();
    FontWriter::Font system = dynamic;
    system.flags = 1;
    system.systemFontNames = "Helvetica, Geneva";
    FontWriter::Font digits = TextureFont();
    digits.kind = 2;
    digits.script = 0xFF;
    const std::vector<std::pair<std::string, FontWriter::Font>> cases = {
        {"Texture", TextureFont()}, {"Digits", digits}, {"Dynamic", dynamic}, {"NoData", empty}, {"System", system}};
    for (const auto& [name, body] : cases) {
        SCOPED_TRACE(name);
        WriteFont(name, body);
        GFXFont* font = Load(name);
        ASSERT_NE(font, nullptr);
        // The copy goes to another name so that the original file is still there to compare with.
        EXPECT_EQ(Resave(font, name + "Again"), ReadBytes(FontPath(name)));
    }
    // A dynamic font without data ends its body with the size: the scale follows at once.
    const std::string noData = ReadBytes(FontPath("NoData"));
    // Four zero bytes of size, then 00 00 80 3F, which is 1.0f in little-endian order. The length
    // 8 is needed because the literal starts with a zero byte and would otherwise end there.
    EXPECT_EQ(noData.substr(noData.size() - 8), std::string("\0\0\0\0\0\0\x80\x3f", 8));
}

TEST_F(FontFileTest, OlderVersionsKeepTheDefaultsOfWhatTheyLack)
{
    WriteTexture("Glyphs");
    FontWriter::Font dynamic;
    dynamic.kind = 3;
    dynamic.pageSize = 128;
    dynamic.fontData = ReadBytes(kDejaVuSans);
    struct Case {
        const char* name;
        FontWriter::Font body;
        std::uint8_t version;
        f32 widthOf200, scale;
        u16 requestedPageSize;
    };
    // Widths appear from version 2, the page size from version 3: the same dynamic body asking for
    // 128 gives 512 at version 2 and 128 at version 3. The texture body's scale of 0.75 is still
    // 1.0 at version 2 and arrives at version 4. For dynamic fonts widthOf200 is not compared.
    const Case cases[] = {
        {"TextureV1", TextureFont(), 1, 1.0f, 1.0f, 512},
        {"TextureV2", TextureFont(), 2, 200.0f / 255.0f, 1.0f, 512},
        {"TextureV4", TextureFont(), 4, 200.0f / 255.0f, 0.75f, 512},
        {"DynamicV2", dynamic, 2, 1.0f, 1.0f, 512},
        {"DynamicV3", dynamic, 3, 1.0f, 1.0f, 128},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFont(c.name, c.body, c.version);
        GFXFont* font = Load(c.name);
        ASSERT_NE(font, nullptr);
        EXPECT_EQ(font->GetScale(), c.scale);
        EXPECT_EQ(font->GetRequestedPageSize(), c.requestedPageSize);
        if (font->GetKind() == GFXFont::kKindTexture) {
            EXPECT_EQ(font->GetGlyphWidth(200), c.widthOf200);
            EXPECT_NE(font->GetTexture(), nullptr);
        } else {
            EXPECT_TRUE(font->HasFreeTypeFace());
        }
    }
}

TEST_F(FontFileTest, AMissingTextureIsWarnedAboutAndTheFontStillLoads)
{
    FontWriter::Font unnamed = TextureFont();
    unnamed.texture = "";
    WriteFont("Unnamed", unnamed);
    FontWriter::Font absent = TextureFont();
    absent.texture = "Absent";
    WriteFont("Absent", absent);

    ASSERT_NE(Load("Unnamed"), nullptr);
    // Comparing the whole list also proves that no other warning came with it.
    EXPECT_EQ(log.Matching("W "), std::vector<std::string>{"W Null Texture name, discarding it."});
    // Empties the log, so that the check below sees only what the second font causes.
    log.Take();
    GFXFont* font = Load("Absent");
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->GetTexture(), nullptr);
    EXPECT_FALSE(log.Matching("W Invalid Texture 'Absent', discarding it.").empty());
}

// The data size comes from the file: a size beyond the file's end is refused before anything
// is allocated for it, and the font is left without a renderer.
TEST_F(FontFileTest, AFontDataSizeBeyondTheFileIsRefused)
{
    FontWriter::Font font;
    font.kind = 3;
    font.fontData = "abcd";
    std::string body = FontWriter::Body(font, 4);
    // Overwrites the little-endian data size in place, while only four bytes of data follow.
    // Offset 10 depends on the version 4 layout of this body and must move if a field before it
    // changes.
    body[10] = '\xff', body[11] = '\xff', body[12] = '\xff', body[13] = '\x7f'; // size 0x7FFFFFFF
    // Written directly, since WriteFont would build a fresh body without the patched size.
    ASSERT_TRUE(ResourceWriter::WriteFile(FontPath("Huge"), ResourceWriter::File(ResourceWriter::kTagQvX, 4, body)));
    GFXFont* loaded = Load("Huge");
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->GetFontData().GetLength(), 0u);
    EXPECT_FALSE(loaded->HasRenderer());
    EXPECT_FALSE(log.Matching("W Font data of 2147483647 bytes is larger than").empty());
}

TEST_F(FontFileTest, TheFactoryMakesFontsFromTheirFiles)
{
    WriteTexture("Glyphs");
    WriteFont("Factory", TextureFont());
    Resource* resource = kernel->GetResourceFactory()->GetResource(ResourceType::Font, "Factory", String(), false);
    ASSERT_NE(resource, nullptr);
    GFXFont* font = static_cast<GFXFont*>(resource);
    EXPECT_EQ(font->GetKind(), GFXFont::kKindTexture);
    Array<ResourceRef> references;
    EXPECT_TRUE(font->CollectReferencedResources(ResourceType::kAny, references, false));
    // Must be an ASSERT: the next line reads the first element.
    ASSERT_EQ(references.GetCount(), 1u);
    EXPECT_EQ(references[0], ResourceRef(ResourceType::Texture, "Glyphs"));
    font->Release();
}

TEST_F(FontFileTest, CodePointsFindTheirGlyphInEachCharacterSet)
{
    struct Case {
        u8 kind, script;
        u32 code;
        u16 glyph;
    };
    // Where glyph 0 is expected it mostly means that nothing was found. For digits, 0x0130 keeps
    // its low byte 0x30, the character '0', whose glyph is itself 0. Dynamic control codes map to
    // 0xFF00 plus the code, so 9 gives 0xFF09.
    const Case cases[] = {
        {1, 0, 0x20AC, 0x80},    // euro sign in Windows-1252
        {1, 0, 0x00E9, 0xE9},    // codes below 256 are their own glyph
        {1, 0, 0x0081, 0x81},    // although the table gives no character there
        {1, 0, 0x0178, 0x9F},
        {1, 2, 0x0141, 0xA3},    // ISO 8859-2
        {1, 5, 0x2014, 0x7F},    // the Cyrillic set's em dash
        {1, 5, 0x0416, 0xB6},
        {1, 5, 0x2116, 0xF0},
        {1, 6, 0x0644, 0xE4},    // Arabic
        {1, 6, 0xFEFB, 0x7F},    // isolated lam-alef
        {1, 6, 0xFEFC, 0x1F},
        {1, 6, 0xFE8C, 0xFF},
        {1, 7, 0x20AC, 0xA4},    // ISO 8859-7, 2003 edition
        {1, 7, 0x03A9, 0xD9},
        {1, 9, 0x011E, 0xD0},    // ISO 8859-9
        {1, 15, 0x20AC, 0xA4},   // ISO 8859-15
        {1, 15, 0x0152, 0xBC},
        {1, 0xFF, 0x20AC, 0},    // no character set
        {1, 3, 0x20AC, 0},       // not a known set
        {1, 0, 0x4E00, 0},       // not in the set
        {2, 0xFF, 0x0130, 0},    // digits: only the low byte counts
        {2, 0xFF, 'x', 15},
        {2, 0xFF, '%', 14},
        {2, 0xFF, '\n', 16},
        {2, 0xFF, '\r', 17},
        {3, 0xFF, 9, 0xFF09},    // dynamic: control codes have glyphs of their own
        {3, 0xFF, 'A', 0},       // not rendered yet
        {0, 0xFF, 'A', 0},
    };
    for (const Case& c : cases) {
        // The casts make the u8 values print as numbers, not characters; std::hex comes last so
        // that it affects only the code.
        SCOPED_TRACE(::testing::Message() << "kind " << int(c.kind) << " script " << int(c.script) << " code "
                                          << std::hex << c.code);
        GFXFont* font = nullptr;
        ASSERT_TRUE(GFXFont::Create(c.kind, font));
        font->SetScript(c.script);
        EXPECT_EQ(font->GetGlyphIndex(c.code), c.glyph);
        font->Release();
    }
}

TEST_F(FontFileTest, ControlGlyphsOfDynamicFontsHaveNoWidthAndAFullHeight)
{
    GFXFont* font = nullptr;
    ASSERT_TRUE(GFXFont::Create(GFXFont::kKindDynamic, font));
    // 0xFF0A is the glyph of the newline, code 10. The font has no font data here, so these
    // metrics cannot come from a face.
    EXPECT_EQ(font->GetGlyphWidth(0xFF0A), 0.0f);
    EXPECT_EQ(font->GetGlyphHeight(0xFF0A), 1.0f);
    EXPECT_EQ(font->GetGlyphOffsetX(0xFF0A), 0.0f);
    font->Release();
}
