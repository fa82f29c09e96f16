// Screen-space drawing on Mesa's OpenGL ES 1.1 in a headless EGL window: pictures read back and
// compared with reviewed reference images, and the exact facts of the fade, the interlace
// stencil and the curve vertices.
#include "GFX2DTestSupport.h"
#include "GoldenImage.h"

#include "EngineCore/LowLevel/Graphics/GFXCurve.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceContext.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GLES/GFXDeviceGLES_Window_EGL.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderTarget.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"
#include "../SceneSupport/PinnedMesa.h"

#include <cstring>

using namespace Corvane::EngineCore;
using namespace GFX2DTestSupport;

namespace {

// Runs during static initialisation, before a test opens a window. The result is kept because a
// failure can only be reported inside a test, which Open does.
const bool kPinnedDriver = PinnedMesa::Pin();

// Coordinates from -1 to 1 span the picture, so one unit is 32 pixels and x = 0.5 falls on (0.5 +
// 1) × 32 = 48.
constexpr u16 kSize = 64;
constexpr f32 kHalfTurn = 3.14159265f;

// Gives each test an open scene on a fresh device. Textures and fonts made by the helpers are
// listed here and released in Close, so a test that stops at a failed assertion still frees them.
class Draw2DTest : public ::testing::Test {
protected:
    void SetUp() override { Open(kSize, kSize); }
    void TearDown() override { Close(); }

    // Takes a size so that a test can Close the default window and open another. A failed
    // assertion returns from here with the later steps undone; Close copes with a window that was
    // not made.
    void Open(u16 width, u16 height)
    {
        ASSERT_TRUE(kPinnedDriver);
        kernel->Init(1);
        window = GFXDeviceGLES_Window_EGL::Create(width, height);
        ASSERT_NE(window, nullptr) << "Mesa's EGL with OpenGL ES 1.1 is needed";
        ASSERT_TRUE(Device().Init(0, 0, width, height, 0, 1, 0, false, window, 0));
        ASSERT_TRUE(Device().BeginFrame());
        // Set before the scene begins, so pixels that nothing draws on read back as 0x20, 0x30,
        // 0x40.
        Device().inputs.iClearColor = 0x203040FF;
        ASSERT_TRUE(Device().BeginScene(true, true, true));
    }
    // Leaves the lists empty and the window null, so it can run once inside a test and again in
    // TearDown after a new Open.
    void Close()
    {
        // The test's references go first, while the device still exists.
        for (GFXTexture* texture : textures)
            texture->Release();
        textures.clear();
        for (GFXFont* font : fonts)
            font->Release();
        fonts.clear();
        if (window != nullptr) {
            Device().EndScene();
            Device().Shutdown();
            // The window outlives the device, which was initialised on it.
            GFXDeviceGLES_Window_EGL::Destroy(window);
            window = nullptr;
        }
        kernel->Shutdown();
    }

    // Looked up at each call instead of being stored, because Close and Open shut the kernel down
    // and initialise it again.
    GFXDevice& Device() { return *kernel->GetGFXDevice(); }
    GFXDeviceContext& Context() { return *Device().GetCurrentContext(); }

    // Reads tightly packed RGBA, 64 × 64 × 4 = 16384 bytes at the default size. Rows start at the
    // bottom of the picture, y = -1. The caller must pass a size that fits the open window.
    GoldenImage::Picture ReadBack(u32 width = kSize, u32 height = kSize)
    {
        GoldenImage::Picture picture;
        picture.width = width;
        picture.height = height;
        picture.rgba.resize(width * height * 4);
        EXPECT_TRUE(Device().GetCurrentRenderTarget()->ReadPixels(picture.rgba.data(), u32(picture.rgba.size()), 0, 0,
                                                                  width, height, GFXRenderTarget::kPixelsRGBA));
        return picture;
    }
    static std::vector<u8> Pixel(const GoldenImage::Picture& picture, u32 x, u32 y)
    {
        // Four bytes a pixel, row after row: (2, 32) in a picture 64 wide starts at (32 × 64 + 2)
        // × 4 = 8200.
        const u8* p = &picture.rgba[(y * picture.width + x) * 4];
        return {p[0], p[1], p[2], p[3]};
    }

    // An RGBA texture of 8 × 8 texels: opaque orange on the left half, transparent on the right.
    GFXTexture* HalfTransparentTexture()
    {
        std::vector<u8> texels(8 * 8 * 4);
        for (u32 y = 0; y < 8; ++y)
            for (u32 x = 0; x < 8; ++x) {
                u8* t = &texels[(y * 8 + x) * 4];
                // The right half keeps the orange and differs in alpha alone, so drawing that
                // ignored alpha would show up as orange.
                t[0] = 255, t[1] = 128, t[2] = 0, t[3] = x < 4 ? 255 : 0;
            }
        auto* texture = static_cast<GFXTexture*>(GFXTexture::Create());
        EXPECT_TRUE(texture->CreateRGBA(8, 8, 1, GFXTexture::kPlain, 0, 0, texels.data(), u32(texels.size()),
                                        GFXTexture::PackSource(3, 1)));
        textures.push_back(texture);
        return texture;
    }

    // A texture font whose glyph g is a box as wide as g's width table says, a column of
    // alternating rows so that the v coordinates show: white and opaque where set.
    GFXFont* BoxFont(u8 script = 0xFF)
    {
        // The texture is a grid of 16 × 16 cells, one for each character code, with 16 texels to a
        // cell side.
        constexpr u32 side = 256, cell = 16;
        std::vector<u8> texels(side * side * 4, 0);
        // Codes below 33 get no box, so a space is blank but still advances by its entry in the
        // width table.
        for (u32 g = 33; g < 256; ++g) {
            const u32 column = g % 16, row = g / 16;
            // For 'A' (65): column 1, row 4, and 4 + 65 % 9 = 6 texels of ink. The widest box is
            // 12 and starts at texel 1, so it stays inside its cell.
            const u32 width = 4 + (g % 9);
            for (u32 y = 2; y < cell - 2; ++y)
                for (u32 x = 1; x < 1 + width; ++x) {
                    // Row 0 of the cell grid is along the top of the picture; memory starts at the bottom.
                    const u32 memoryRow = (15 - row) * cell + y;
                    // For 'A' the cell starts at memory row (15 - 4) × 16 = 176, since the grid's
                    // first row is stored last.
                    u8* t = &texels[(memoryRow * side + column * cell + x) * 4];
                    t[0] = t[1] = t[2] = (y % 4 < 2) ? 255 : 160;
                    t[3] = 255;
                }
        }
        auto* texture = static_cast<GFXTexture*>(GFXTexture::Create());
        EXPECT_TRUE(texture->CreateRGBA(side, side, 1, GFXTexture::kPlain, 0, 0, texels.data(), u32(texels.size()),
                                        GFXTexture::PackSource(3, 1)));
        textures.push_back(texture);
        GFXFont* font = nullptr;
        EXPECT_TRUE(GFXFont::Create(GFXFont::kKindTexture, font));
        font->SetTexture(texture);
        font->SetScript(script);
        // Widths are fractions of a cell on a scale of 255, and cover the one-texel left margin
        // plus the ink. 'A' gives 7 × 255 / 16 = 111; the largest, 13 × 255 / 16 = 207, still fits
        // a byte.
        for (u32 g = 0; g < 256; ++g)
            font->GetWidths()[g] = u8((5 + (g % 9)) * 255 / 16);
        fonts.push_back(font);
        return font;
    }

    // Fixes the arguments these tests do not vary. As the calls below use it, alignH is 0 for
    // centred, 1 for left, 2 for right and 3 for justified. A cursor of 0xFFFF means that no
    // cursor is drawn.
    bool Text(const Vector2& minimum, const Vector2& maximum, const char* text, GFXFont* font, u8 alignH,
              u8 alignV = 4, u16 cursor = 0xFFFF, bool utf8 = false, bool rtl = false, f32 height = 0.5f,
              f32 cutTop = 0.0f, f32 cutBottom = 0.0f)
    {
        return Device().DrawText(minimum, maximum, text, utf8, rtl, font, 0x808080FF, 0.0f, height, 0.0f, 0.0f, cutTop,
                                 cutBottom, 0, alignH, alignV, 0, cursor, 0x80000080, 0, 0xFFFF, 0);
    }

    Kernel* kernel = Kernel::GetInstance();
    TestLog log;
    GFXDeviceGLES_Window_EGL* window = nullptr;
    std::vector<GFXTexture*> textures;
    std::vector<GFXFont*> fonts;
};

// Colours are RGBA on a doubled scale where 0x80 is full strength, so 0x80000080 is opaque red and
// a channel of 0x80 reads back as 255. Of the cuts, only the left one can be set here.
bool Rectangle(GFXDevice& d, Vector2 a, Vector2 b, bool filled, u32 color, u8 blend = 0, GFXTexture* texture = nullptr,
               f32 rotation = 0.0f, f32 cutLeft = 0.0f)
{
    return d.DrawRectangle(a, b, filled, color, blend, texture, true, rotation, cutLeft, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                           1.0f, 1.0f, true, 4);
}

} // namespace

TEST_F(Draw2DTest, RectanglesWithCutsRotationOutlinesAndBlendModes)
{
    GFXDevice& d = Device();
    ASSERT_TRUE(d.Begin2D(0, 1.0f));
    GFXTexture* texture = HalfTransparentTexture();
    EXPECT_TRUE(Rectangle(d, {-0.9f, 0.4f}, {-0.1f, 0.9f}, true, 0x80000080));           // opaque red
    EXPECT_TRUE(Rectangle(d, {0.1f, 0.4f}, {0.9f, 0.9f}, true, 0x80808080, 0, texture, 0.0f, 0.25f)); // cut left
    // An eighth of a half turn is 22.5 degrees, enough to give all four edges a slope.
    EXPECT_TRUE(Rectangle(d, {-0.8f, -0.5f}, {-0.2f, 0.1f}, true, 0x00800080, 0, nullptr, kHalfTurn / 8.0f)); // turned
    EXPECT_TRUE(Rectangle(d, {0.2f, -0.5f}, {0.8f, 0.1f}, false, 0xFFFFFF80));           // outline
    EXPECT_TRUE(Rectangle(d, {-0.9f, -0.95f}, {-0.1f, -0.6f}, true, 0x40FF4080, 1, texture)); // modulate
    EXPECT_TRUE(Rectangle(d, {0.1f, -0.95f}, {0.9f, -0.6f}, true, 0x40404080, 2));       // add
    ASSERT_TRUE(d.End2D());
    const GoldenImage::Picture picture = ReadBack();
    // Modulate leaves the frame as it is where the texture is transparent.
    const std::vector<u8> unchanged = Pixel(picture, 24, 6);
    // The modulated rectangle covers about x 3 to 29 and y 2 to 13 in pixels, so (24, 6) lies in
    // its right half, where the texture's alpha is 0. The frame's own alpha is left out of the
    // comparison.
    EXPECT_EQ(std::vector<u8>(unchanged.begin(), unchanged.begin() + 3), (std::vector<u8>{0x20, 0x30, 0x40}));
    EXPECT_EQ(GoldenImage::Compare("rectangles_2d", picture), "");
}

TEST_F(Draw2DTest, RoundedRectanglesAndEllipseArcs)
{
    GFXDevice& d = Device();
    ASSERT_TRUE(d.Begin2D(0, 1.0f));
    auto common = [&](auto draw) { EXPECT_TRUE(draw()); };
    common([&] {
        return d.DrawRoundRectangle({-0.9f, 0.2f}, {-0.1f, 0.9f}, true, 0x60A0FF80, 0, nullptr, true, 0.0f, 0.0f, 0.0f,
                                    0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f, true, 4, 0.3f);
    });
    common([&] {
        return d.DrawRoundRectangle({0.1f, 0.2f}, {0.9f, 0.9f}, false, 0xFFFFFF80, 0, nullptr, true, 0.0f, 0.0f, 0.0f,
                                    0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f, true, 4, 0.5f);
    });
    common([&] { // a quarter pie
        return d.DrawEllipse({-0.9f, -0.9f}, {-0.1f, -0.1f}, true, 0xFF800080, 0, nullptr, true, 0.0f, 0.0f, 0.0f,
                             0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f, true, 4, 0.0f, kHalfTurn / 2.0f);
    });
    common([&] { // a whole ellipse outline, its left half cut away
        return d.DrawEllipse({0.1f, -0.9f}, {0.9f, -0.1f}, false, 0x80FF80FF, 0, nullptr, true, 0.0f, 0.5f, 0.0f,
                             0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f, true, 4, 0.0f, 2.0f * kHalfTurn);
    });
    ASSERT_TRUE(d.End2D());
    // The four shapes keep to separate quadrants, so a difference in the picture points to a
    // single call.
    EXPECT_EQ(GoldenImage::Compare("round_shapes_2d", ReadBack()), "");
}

TEST_F(Draw2DTest, TheGroupTurnsWithTheScreenUnlessAskedNotTo)
{
    GFXDevice& d = Device();
    // Set once before the loop, so both passes draw under the same rotation and only the group's
    // flag differs.
    d.SetViewportRotation(180);
    for (u32 flags : {0u, 1u}) {
        // Wipes the bar of the previous pass, which would otherwise light the side that has to be
        // dark now.
        d.Clear(true, false, false, true, 0x000000FF, true, true, true, true);
        ASSERT_TRUE(d.Begin2D(flags, 1.0f));
        // The bar covers pixels 48 to 63. A half turn moves it to 0 to 15, so the samples at 61
        // and at its mirror 2 tell the two cases apart.
        EXPECT_TRUE(Rectangle(d, {0.5f, -1.0f}, {1.0f, 1.0f}, true, 0x808080FF));
        d.End2D();
        const GoldenImage::Picture picture = ReadBack();
        const u8 left = Pixel(picture, 2, 32)[0], right = Pixel(picture, 61, 32)[0];
        EXPECT_EQ(left, flags == 0 ? 255 : 0) << flags;
        EXPECT_EQ(right, flags == 0 ? 0 : 255) << flags;
    }
}

TEST_F(Draw2DTest, TheFadeHalvesItsColourAndTakesOpacityAsAlpha)
{
    GFXDevice& d = Device();
    // Called outside a 2D group; the check on bIn2DGroup shows that none is left open afterwards.
    EXPECT_TRUE(d.DrawFade(0xFF8040FF, 0.5f));
    // 0xFF, 0x80 and 0x40 halve to 0x7F, 0x40 and 0x20, and an opacity of 0.5 gives an alpha of
    // 0x7F.
    EXPECT_EQ(Context().desired.iConstantColor, 0x7F40207Fu);
    EXPECT_EQ(d.bIn2DGroup, 0u);
    // The fade's colour on the doubled scale, half covering the clear colour.
    const std::vector<u8> pixel = Pixel(ReadBack(), 10, 10);
    // Red is 0x7F doubled, 254, blended at 127/255 over 0x20: (254 × 127 + 32 × 128) / 255 = 142.
    // The tolerance of 2 allows for rounding in the driver.
    EXPECT_NEAR(pixel[0], (254 * 127 + 0x20 * 128) / 255, 2);
    EXPECT_NEAR(pixel[1], (128 * 127 + 0x30 * 128) / 255, 2);
    EXPECT_NEAR(pixel[2], (64 * 127 + 0x40 * 128) / 255, 2);
}

TEST_F(Draw2DTest, TexturedAndDynamicText)
{
    GFXDevice& d = Device();
    GFXFont* boxes = BoxFont();
    ASSERT_TRUE(d.Begin2D(0, 1.0f));
    // Alignments, a wrapped and justified paragraph and a cursor.
    EXPECT_TRUE(Text({-1.0f, 0.6f}, {1.0f, 1.0f}, "Left", boxes, 1));
    EXPECT_TRUE(Text({-1.0f, 0.2f}, {1.0f, 0.6f}, "Right", boxes, 2, 4, 2));
    EXPECT_TRUE(Text({-1.0f, -0.2f}, {1.0f, 0.2f}, "Mid", boxes, 0, 0));
    EXPECT_TRUE(Text({-1.0f, -1.0f}, {0.2f, -0.2f}, "aa bb cc dd ee ff", boxes, 3, 4, 0xFFFF, false, false, 0.25f));
    // Glyphs clipped by a cut on their top half.
    EXPECT_TRUE(Text({0.3f, -1.0f}, {1.0f, -0.6f}, "Cut", boxes, 1, 4, 0xFFFF, false, false, 1.0f, 0.5f));
    ASSERT_TRUE(d.End2D());
    EXPECT_EQ(GoldenImage::Compare("texture_font_text", ReadBack()), "");

    // A dynamic font of DejaVu Sans: its pages are made as the text needs them.
    d.Clear(true, false, false, true, 0x203040FF, true, true, true, true);
    FontWriter::Font body;
    body.kind = 3;
    body.pageSize = 256;
    body.fontData = ReadBytes(kDejaVuSans);
    GFXFont* dejaVu = nullptr;
    ASSERT_TRUE(GFXFont::Create(0, dejaVu));
    // Listed at once, so Close releases the font even if an assertion further down ends the test.
    fonts.push_back(dejaVu);
    dejaVu->SetKind(GFXFont::kKindDynamic);
    dejaVu->GetFontData().Reallocate(u32(body.fontData.size()));
    dejaVu->GetFontData().AddData(u32(body.fontData.size()), body.fontData.data());
    dejaVu->SetRequestedPageSize(256);
    // Opened last, once the kind, the font's bytes and the page size are in place.
    ASSERT_TRUE(dejaVu->OpenDynamicFont());
    ASSERT_TRUE(d.Begin2D(0, 1.0f));
    // The last two bytes are one accented letter in UTF-8, so the text is three characters long
    // though it has four bytes.
    EXPECT_TRUE(Text({-1.0f, 0.0f}, {1.0f, 1.0f}, "Ag\xC3\xA9", dejaVu, 0, 0, 1, true));
    EXPECT_TRUE(Text({-1.0f, -1.0f}, {1.0f, 0.0f}, "\xD8\xB3\xD9\x84\xD8\xA7\xD9\x85", dejaVu, 2, 0, 0xFFFF, true, true));
    ASSERT_TRUE(d.End2D());
    // The glyphs of both strings share a single 256-texel page.
    EXPECT_EQ(dejaVu->GetGlyphPageCount(), 1u);
    EXPECT_EQ(GoldenImage::Compare("dynamic_font_text", ReadBack()), "");
}

// Text given no font is drawn with the device's default font, which the device holds a reference
// to until it is replaced; without one such text is refused.
TEST_F(Draw2DTest, TextWithoutAFontTakesTheDevicesDefaultFont)
{
    GFXDevice& d = Device();
    GFXFont* boxes = BoxFont();
    d.Clear(true, false, false, true, 0x000000FF, true, true, true, true);
    // Taken before any text, to prove later that the accepted call did draw something.
    const GoldenImage::Picture blank = ReadBack();
    ASSERT_TRUE(d.Begin2D(0, 1.0f));
    // No default font is set yet, so the call has to fail; the next one, given a font, succeeds in
    // the same group.
    EXPECT_FALSE(Text({-1.0f, -1.0f}, {1.0f, 1.0f}, "Left", nullptr, 1));
    EXPECT_TRUE(Text({-1.0f, -1.0f}, {1.0f, 1.0f}, "Left", boxes, 1));
    ASSERT_TRUE(d.End2D());
    const GoldenImage::Picture given = ReadBack();
    EXPECT_FALSE(given.rgba == blank.rgba);

    const u32 references = boxes->GetRefCount();
    d.SetDefaultFont(boxes);
    // Setting the same font again must not add a second reference: the count may rise by one in
    // total.
    d.SetDefaultFont(boxes);
    EXPECT_EQ(boxes->GetRefCount(), references + 1);
    // Starts again from the same black frame, so equal pictures mean that the default font drew
    // exactly what the given font did.
    d.Clear(true, false, false, true, 0x000000FF, true, true, true, true);
    ASSERT_TRUE(d.Begin2D(0, 1.0f));
    EXPECT_TRUE(Text({-1.0f, -1.0f}, {1.0f, 1.0f}, "Left", nullptr, 1));
    ASSERT_TRUE(d.End2D());
    EXPECT_TRUE(ReadBack().rgba == given.rgba);

    // Drops the device's reference alone. The test's own is still in the list for Close to
    // release.
    d.SetDefaultFont(nullptr);
    EXPECT_EQ(boxes->GetRefCount(), references);
    EXPECT_EQ(d.GetDefaultFont(), nullptr);
}

TEST_F(Draw2DTest, RightToLeftArabicWithLamAlefInAnArabicTextureFont)
{
    GFXDevice& d = Device();
    // Box widths vary with the character code, so a wrong glyph or a wrong order tends to change
    // the picture.
    GFXFont* arabic = BoxFont(GFXFont::kScriptArabic);
    ASSERT_TRUE(d.Begin2D(0, 1.0f));
    // beh, lam, alef, space, 1, 2: the lam-alef becomes one glyph, the digits keep their order.
    EXPECT_TRUE(Text({-1.0f, -0.5f}, {1.0f, 0.5f}, "\xD8\xA8\xD9\x84\xD8\xA7 12", arabic, 2, 0, 0xFFFF, true, true));
    ASSERT_TRUE(d.End2D());
    EXPECT_EQ(GoldenImage::Compare("arabic_text", ReadBack()), "");
}

TEST_F(Draw2DTest, EmptyTextDrawsOnlyItsCursorAtTheAlignedEdge)
{
    GFXDevice& d = Device();
    GFXFont* boxes = BoxFont();
    ASSERT_TRUE(d.Begin2D(0, 1.0f));
    EXPECT_TRUE(Text({-1.0f, -1.0f}, {0.5f, 1.0f}, "", boxes, 2, 4, 0));
    // This box ends at x = -0.5, pixel 16. A cursor drawn for it would light a pixel there and
    // fail the lower bound below.
    EXPECT_TRUE(Text({-1.0f, -1.0f}, {-0.5f, 1.0f}, "", boxes, 2, 4, 0xFFFF));
    ASSERT_TRUE(d.End2D());
    const GoldenImage::Picture picture = ReadBack();
    // A one-pixel line at the box's right edge (x = 0.5, between pixels 47 and 48), smoothed.
    std::vector<u32> lit;
    // Scans one row near the top, where the cursor stands. The threshold of 0x40 is above the
    // clear colour's red of 0x20, so only the red cursor counts.
    for (u32 x = 0; x < kSize; ++x)
        if (Pixel(picture, x, 60)[0] > 0x40)
            lit.push_back(x);
    ASSERT_FALSE(lit.empty());
    EXPECT_GE(lit.front(), 47u);
    EXPECT_LE(lit.back(), 48u);
}

TEST_F(Draw2DTest, CurvesAreColouredLineStrips)
{
    GFXDevice& d = Device();
    GFXCurve polyline;
    for (const Vector3& p : {Vector3{-0.9f, -0.9f, 0}, Vector3{-0.9f, 0.9f, 0}, Vector3{0.9f, 0.9f, 0},
                             Vector3{0.9f, -0.9f, 0}})
        polyline.AddPoint(p);
    polyline.SetStartColor(0xFF0000FF);
    polyline.SetEndColor(0x0000FFFF);
    GFXCurve smooth;
    smooth.SetType(Curve3::kTypeCatmullRom);
    for (const Vector3& p : {Vector3{-0.6f, -0.6f, 0}, Vector3{0.0f, 0.6f, 0}, Vector3{0.6f, -0.6f, 0}})
        smooth.AddPoint(p);
    smooth.SetStartColor(0x00FF00FF);
    smooth.SetEndColor(0xFFFF0000);
    // With identity matrices the curve points are screen coordinates from -1 to 1 as they stand.
    d.inputs.mProjection.SetIdentity();
    d.inputs.mView.SetIdentity();
    d.inputs.mWorld.SetIdentity();
    ASSERT_TRUE(d.BeginCurves());
    EXPECT_TRUE(d.DrawCurve(&polyline, 10, 1.0f));
    GFXVertexBuffer* vertices = d.GetHelperBuffer(GFXDevice::kHelperCurves);
    // A reference, so the checks after later draws see the range that those draws leave behind.
    const GFXDevice::HelperBuffer& range = d.internal.aHelperBuffers[GFXDevice::kHelperCurves];
    // A polyline gives one vertex a point; the 10 subdivisions do not apply to it.
    ASSERT_EQ(range.iEnd - range.iFirst, 4u);
    u32 last = 0;
    // Copies the four colour bytes out of the raw vertex data. They lie in the order R, G, B, A,
    // so on a little-endian machine red is the lowest byte of the number.
    std::memcpy(&last, vertices->GetAttribute(range.iFirst + 3, GFXVertexBuffer::kColor), 4);
    // Vertex 3 of 4 is at 3/4, not at the end: 255 × 0.75 = 191 (0xBF) and 255 × 0.25 = 63 (0x3F).
    EXPECT_EQ(last, 0xFFBF003Fu); // three quarters of the way to blue: R 63, G 0, B 191, A 255
    EXPECT_TRUE(d.DrawCurve(&smooth, 10, 0.5f));
    // Two segments of 10 steps and a closing vertex make 21. The polyline's 4 are not included, so
    // the range describes the latest draw only.
    ASSERT_EQ(range.iEnd - range.iFirst, 21u);
    std::memcpy(&last, vertices->GetAttribute(range.iFirst + 20, GFXVertexBuffer::kColor), 4);
    EXPECT_EQ(last, 0x7F00FFFFu); // the end colour, its alpha 0 reached at half opacity: 127
    std::memcpy(&last, vertices->GetAttribute(range.iFirst, GFXVertexBuffer::kColor), 4);
    EXPECT_EQ(last, 0xFF00FF00u);
    // Transparent at both ends, or smooth with no subdivisions: nothing is drawn.
    GFXCurve hidden = smooth;
    hidden.SetStartColor(0xFFFFFF00);
    hidden.SetEndColor(0xFFFFFF00);
    // Both calls below report success, so an unmoved end of the range is what shows that they
    // added no vertices.
    const u32 end = range.iEnd;
    EXPECT_TRUE(d.DrawCurve(&hidden, 10, 1.0f));
    EXPECT_TRUE(d.DrawCurve(&smooth, 0, 1.0f));
    EXPECT_EQ(range.iEnd, end);
    EXPECT_TRUE(d.EndCurves());
    EXPECT_EQ(GoldenImage::Compare("curves", ReadBack()), "");
}

// A curve longer than the curve buffer grows it in place: the draw reads the grown vertices,
// not the freed ones the streams were bound to when the curves began.
TEST_F(Draw2DTest, ACurveThatGrowsTheBufferDrawsFromTheGrownVertices)
{
    GFXDevice& d = Device();
    GFXCurve line;
    // Must exceed the buffer's starting size, or no growth takes place; the assertion after
    // BeginCurves checks this.
    constexpr u32 kPoints = 3000;
    // The height 0.015625 is 1/64, which maps to 1.015625 × 32 = 32.5, the centre of pixel row 32.
    // The line runs from about pixel 3 to pixel 61.
    for (u32 i = 0; i < kPoints; ++i)
        line.AddPoint({-0.9f + 1.8f * f32(i) / f32(kPoints - 1), 0.015625f, 0.0f});
    line.SetStartColor(0xFF0000FF);
    line.SetEndColor(0xFF0000FF);
    d.inputs.mProjection.SetIdentity();
    d.inputs.mView.SetIdentity();
    d.inputs.mWorld.SetIdentity();
    ASSERT_TRUE(d.BeginCurves());
    GFXVertexBuffer* vertices = d.GetHelperBuffer(GFXDevice::kHelperCurves);
    ASSERT_LT(vertices->GetVertexCount(), kPoints);
    EXPECT_TRUE(d.DrawCurve(&line, 10, 1.0f));
    // The buffer object stays the same while it grows, so comparing this pointer alone would not
    // reveal that its data had moved.
    ASSERT_EQ(d.GetHelperBuffer(GFXDevice::kHelperCurves), vertices);
    ASSERT_GE(vertices->GetVertexCount(), kPoints);
    // Both streams must point at the data as it is after the growth; the addresses bound by
    // BeginCurves would be stale.
    EXPECT_EQ(Context().aStreams.apStreamData[GFXDeviceContext::kStreamPosition], vertices->GetData());
    EXPECT_EQ(Context().aStreams.apStreamData[GFXDeviceContext::kStreamColor], vertices->GetData());
    EXPECT_TRUE(d.EndCurves());
    const GoldenImage::Picture picture = ReadBack();
    u32 red = 0;
    // Counts columns, not pixels, and accepts either of the two middle rows, as the line may be
    // rasterised into one or the other. About 57 columns are covered, so 50 leaves room at the
    // ends.
    for (u32 x = 0; x < kSize; ++x)
        red += Pixel(picture, x, 32)[0] > 0xC0 || Pixel(picture, x, 31)[0] > 0xC0;
    EXPECT_GT(red, 50u);
}

TEST_F(Draw2DTest, TheInterlaceStencilInvertsEveryOtherLine)
{
    GFXDevice& d = Device();
    ASSERT_TRUE(d.BuildInterlaceStencil(false));
    const GFXDevice::HelperBuffer& ring = d.internal.aHelperBuffers[GFXDevice::kHelper2D];
    // A line on every other column of 64 makes 32 lines of two vertices.
    EXPECT_EQ(ring.iEnd - ring.iFirst, 64u);
    const Vector3 p = d.GetHelperBuffer(GFXDevice::kHelper2D)->GetPosition(ring.iFirst + 62);
    EXPECT_EQ(p, Vector3(62.0f, 0.0f, 0.0f));
    ASSERT_TRUE(d.BuildInterlaceStencil(true));
    EXPECT_EQ(ring.iEnd - ring.iFirst, 64u);
    EXPECT_EQ(d.GetHelperBuffer(GFXDevice::kHelper2D)->GetPosition(ring.iFirst + 3), Vector3(64.0f, 2.0f, 0.0f));
}

// A viewport wider than the group's 4,096 vertices: the lines still fit in what is reserved.
TEST_F(Draw2DTest, TheInterlaceStencilOfAWideViewportStaysInItsBuffer)
{
    // SetUp has already opened the small window, so it is closed before the wide one opens;
    // TearDown then closes that one.
    Close();
    Open(5000, 2);
    GFXDevice& d = Device();
    ASSERT_TRUE(d.BuildInterlaceStencil(false));
    const GFXDevice::HelperBuffer& ring = d.internal.aHelperBuffers[GFXDevice::kHelper2D];
    // 5000 / 2 = 2500 lines of two vertices each.
    EXPECT_EQ(ring.iEnd - ring.iFirst, 5000u);
    EXPECT_GE(d.GetHelperBuffer(GFXDevice::kHelper2D)->GetVertexCount(), 5000u);
}

TEST_F(Draw2DTest, AnOcclusionQueryOfZeroDrawsNothing)
{
    // Read beforehand because the frame's count may already be above zero; only a change would
    // mean that something was drawn.
    const u32 calls = Device().GetFrameStatistics().iDrawCalls;
    EXPECT_FALSE(Device().DrawOcclusionQueryGeometry(0, nullptr, nullptr));
    EXPECT_EQ(Device().GetFrameStatistics().iDrawCalls, calls);
}
