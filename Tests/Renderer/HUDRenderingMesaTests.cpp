// The HUD drawn by the renderer's HUD manager: alpha, screen covering, progress bars, and the
// slider and list geometry checked against what hit testing finds under each pixel.
#include "HUDRenderingSupport.h"

#include <algorithm>
#include <string>
#include <vector>

using namespace HUDRenderingSupport;

namespace {

// What an untextured 2D fill of a colour shows on a black frame: red, green and blue are on a
// doubled scale (0x80 is full intensity).
RGB Shown(u32 color)
{
    // The doubled value is cut at 255: 0x80 becomes 256 and shows as 255, while 0x40 shows as 128.
    // The low byte, alpha, is left out, so the result holds only for opaque colours.
    auto channel = [&](int shift) { return std::min(255, int((color >> shift) & 0xFF) * 2); };
    return RGB{channel(24), channel(16), channel(8)};
}

TEST_F(HUDDrawTest, OpacityAndBackgroundAlphaFadeTheFill)
{
    // The expected greys are 255 times each factor: opacity 128 alone gives 255 x 128/255 = 128,
    // background alpha 0x80 alone gives 255 x (128/255)^2, about 64, and both together 255 x
    // (128/255)^3, about 32.
    struct Case {
        f32 x;
        u8 opacity;
        u32 background;
        int grey;
    };
    // The background's alpha enters twice, the component's opacity once.
    const Case cases[] = {{-0.75f, 128, 0x808080FFu, 128}, {-0.25f, 255, 0x80808080u, 64}, {0.25f, 128, 0x80808080u, 32},
                          {0.75f, 0, 0x808080FFu, 0}};
    for (const Case& c : cases)
        Component(HUDComponentType::Picture, nullptr, Vector2(c.x, 0.0f), Vector2(0.4f, 1.0f), c.background)->opacity =
            c.opacity;
    // A container hands its opacity down to its children.
    HUDElement* box = Component(HUDComponentType::Container, nullptr, Vector2(0.0f, 0.75f), Vector2(2.0f, 0.5f), 0);
    // The container's own background has alpha 0, so what shows at the top is the child. Child
    // sizes count in units where 2 is the parent's full extent: 1 x 2 covers the middle half of
    // the width and the whole height, x -0.5..0.5 and y 0.5..1.
    box->opacity = 128;
    HUDElement* child = Component(HUDComponentType::Picture, nullptr, Vector2(0.0f, 0.0f), Vector2(1.0f, 2.0f),
                                  0x808080FFu);
    box->AddChild(child);
    Draw();
    for (const Case& c : cases) {
        const int x = int((c.x + 1.0f) * 0.5f * kSize);
        EXPECT_TRUE(Near(At(x, 32), RGB{c.grey, c.grey, c.grey}, 2))
            << "opacity " << int(c.opacity) << " background alpha " << (c.background & 0xFF) << ": " << At(x, 32).r;
    }
    EXPECT_TRUE(Near(At(32, 56), RGB{128, 128, 128}, 2)) << At(32, 56).r;
}

// The first case covers the screen; the ones after it vary its size, placement, alpha, shape or
// flags, so that a wrong answer points to one condition. Nothing is drawn here, the manager is
// asked directly.
TEST_F(HUDDrawTest, OnlyAnOpaqueRectangleOverTheWholeScreenCoversIt)
{
    struct Case {
        const char* what;
        Vector2 size;
        u8 origin;
        Vector2 position;
        u8 opacity;
        u32 background;
        u8 shape;
        u32 flags;
        bool covered;
    };
    const u32 shown = HUDElement::kFlagVisible;
    // Origin 5 puts the position at the rectangle's top left corner, so (-1, 1) with 2 x 2 still
    // fills the screen. Origin 1 puts it at the left edge, so the same size at (0, 0) reaches x
    // 0..2 and leaves the left half bare.
    const Case cases[] = {
        {"centred 2 x 2", {2.0f, 2.0f}, 0, {0.0f, 0.0f}, 255, 0xFFFFFFFFu, 0, shown, true},
        {"1.99 wide", {1.99f, 2.0f}, 0, {0.0f, 0.0f}, 255, 0xFFFFFFFFu, 0, shown, false},
        {"top left corner", {2.0f, 2.0f}, 5, {-1.0f, 1.0f}, 255, 0xFFFFFFFFu, 0, shown, true},
        {"left origin at the centre", {2.0f, 2.0f}, 1, {0.0f, 0.0f}, 255, 0xFFFFFFFFu, 0, shown, false},
        {"opacity 254", {2.0f, 2.0f}, 0, {0.0f, 0.0f}, 254, 0xFFFFFFFFu, 0, shown, false},
        {"background alpha 254", {2.0f, 2.0f}, 0, {0.0f, 0.0f}, 255, 0xFFFFFFFEu, 0, shown, false},
        {"round rectangle", {2.0f, 2.0f}, 0, {0.0f, 0.0f}, 255, 0xFFFFFFFFu, 1, shown, false},
        {"hidden", {2.0f, 2.0f}, 0, {0.0f, 0.0f}, 255, 0xFFFFFFFFu, 0, 0, false},
        {"aspect invariant", {2.0f, 2.0f}, 0, {0.0f, 0.0f}, 255, 0xFFFFFFFFu, 0,
         shown | HUDElement::kFlagAspectInvariant, false},
    };
    for (const Case& c : cases) {
        HUDElement* e = Component(HUDComponentType::Picture, nullptr, c.position, c.size, c.background);
        e->origin = c.origin;
        e->opacity = c.opacity;
        e->shapeType = c.shape;
        e->flags = c.flags;
        // The manager needs the tree before it can answer. It still has it after the loop, so the
        // later checks ask without adding it again.
        manager.AddTree(tree);
        EXPECT_EQ(manager.IsScreenCovered(), c.covered) << c.what;
        // A covering component left over from one case would make the next case covered too.
        tree->DestroyComponent(e);
    }
    HUDElement* e = Component(HUDComponentType::Picture, nullptr, {0.0f, 0.0f}, {2.0f, 2.0f}, 0xFFFFFFFFu);
    e->SetOpacityWaveModifier(1, 1.0f, 0.0f, 0.0f, 1.0f);
    EXPECT_FALSE(manager.IsScreenCovered()) << "opacity wave";
    tree->DestroyComponent(e);

    // A background image with alpha lets the scene show through; one without does not.
    const std::vector<u8> texels(4 * 4 * 4, 255);
    e = Component(HUDComponentType::Picture, nullptr, {0.0f, 0.0f}, {2.0f, 2.0f}, 0xFFFFFFFFu);
    // The texels all have alpha 255, so it is the image's format and not its contents that rules
    // out covering.
    e->SetBackgroundImage(Texture(4, 4, texels));
    EXPECT_FALSE(manager.IsScreenCovered()) << "RGBA image";
    auto* plain = static_cast<GFXTexture*>(GFXTexture::Create());
    ASSERT_TRUE(plain->CreateRGB(u16(4), u16(4), 1, GFXTexture::kPlain, 0, 0, texels.data(), 48,
                                 GFXTexture::PackSource(0, 1)));
    textures.push_back(plain);
    e->SetBackgroundImage(plain);
    EXPECT_TRUE(manager.IsScreenCovered()) << "RGB image";
}

TEST_F(HUDDrawTest, ProgressBarShowsItsValueFromItsStartSide)
{
    // Value 64 of 255 shows a quarter of the bar (16 of 64 pixels) from the side its type starts at.
    struct Case {
        u8 type;
        int litX, litY, darkX, darkY;
    };
    // The edge falls at 64/255 x 64, about 16 pixels from the starting side: column 16 for type 0,
    // column 48 for type 1. Each pair of samples lies close to it on either side. Row 0 is the
    // bottom, so type 2 fills upwards and type 3 downwards.
    const Case cases[] = {{0, 14, 32, 18, 32}, {1, 49, 32, 45, 32}, {2, 32, 14, 32, 18}, {3, 32, 49, 32, 45}};
    for (const Case& c : cases) {
        HUDElement* bar = Component(HUDComponentType::Progress, nullptr, {0.0f, 0.0f}, {2.0f, 2.0f}, 0x808080FFu);
        bar->direction = c.type;
        bar->progressValue = 64;
        Draw();
        EXPECT_TRUE(Near(At(c.litX, c.litY), RGB{255, 255, 255})) << "type " << int(c.type);
        EXPECT_TRUE(Near(At(c.darkX, c.darkY), RGB{0, 0, 0})) << "type " << int(c.type);
        tree->DestroyComponent(bar);
    }
}

// Every pixel whose 3 x 3 neighbourhood expects one colour shows that colour: the drawing and the
// hit test agree everywhere but along edges. Returns the pixels that disagree.
template <typename Expect>
std::string Disagreements(const std::vector<u8>& pixels, Expect expect)
{
    std::string report;
    int count = 0;
    // The outermost pixels are left out so that a neighbour's coordinates stay within 0..63.
    for (int y = 1; y < kSize - 1; ++y)
        for (int x = 1; x < kSize - 1; ++x) {
            const u8* p = &pixels[(y * kSize + x) * 4];
            const RGB drawn{p[0], p[1], p[2]};
            bool matched = false;
            // The drawn pixel may match what is expected at any of the nine places in its
            // neighbourhood, and the search stops at the first match. With an edge between columns
            // 19 and 20, column 20 may still show the left colour but column 21 may not.
            for (int dy = -1; dy <= 1 && !matched; ++dy)
                for (int dx = -1; dx <= 1 && !matched; ++dx) {
                    const RGB wanted = expect(x + dx, y + dy);
                    matched = std::abs(drawn.r - wanted.r) <= 8 && std::abs(drawn.g - wanted.g) <= 8 &&
                              std::abs(drawn.b - wanted.b) <= 8;
                }
            // The count goes up for each mismatch, but only the first eight are written out, so a
            // picture that is wrong everywhere still gives a short message.
            if (!matched && ++count <= 8)
                report += "(" + std::to_string(x) + "," + std::to_string(y) + ") drawn " + std::to_string(drawn.r) +
                          "," + std::to_string(drawn.g) + "," + std::to_string(drawn.b) + "; ";
        }
    return count == 0 ? std::string() : std::to_string(count) + " pixels: " + report;
}

// The expected thumb position is not worked out here: the tree's hit test supplies it for each
// pixel. The zero-width range 50..50 and type 7 therefore only have to be treated alike by drawing
// and hit testing.
TEST_F(HUDDrawTest, SliderThumbIsDrawnWhereHitTestingFindsIt)
{
    struct Case {
        u8 type;
        Vector2 position, size;
        i16 minimum, maximum, value;
    };
    const Case cases[] = {
        {0, {0.0f, 0.0f}, {1.6f, 0.4f}, 0, 255, 128},   {1, {0.0f, 0.0f}, {1.6f, 0.4f}, 0, 100, 25},
        {2, {0.0f, 0.0f}, {0.4f, 1.6f}, -10, 10, 5},    {3, {0.0f, 0.0f}, {0.4f, 1.6f}, 0, 255, 200},
        {0, {0.0f, 0.0f}, {1.6f, 0.4f}, 50, 50, 50},    {7, {0.0f, 0.0f}, {1.6f, 0.4f}, 0, 255, 10},
    };
    // Track and thumb show as (0, 0, 128) and (128, 0, 0), far beyond the tolerance of 8, so one
    // cannot pass for the other.
    const u32 track = 0x000040FFu, thumb = 0x400000FFu;
    for (const Case& c : cases) {
        HUDElement* slider = Component(HUDComponentType::Slider, nullptr, c.position, c.size, track);
        slider->foregroundColor = thumb;
        slider->direction = c.type;
        slider->sliderMinimum = c.minimum;
        slider->sliderMaximum = c.maximum;
        slider->sliderValue = c.value;
        Draw();
        const std::string report = Disagreements(pixels, [&](int x, int y) {
            i32 part = 0, item = -1;
            const HUDElement* hit = tree->HitTest(Centre(x, y), part, item);
            if (hit == nullptr)
                return RGB{0, 0, 0};
            return part == HUDTree::kPartSliderThumb ? Shown(thumb) : Shown(track);
        });
        EXPECT_EQ(report, "") << "type " << int(c.type) << " value " << c.value;
        tree->DestroyComponent(slider);
    }
}

TEST_F(HUDDrawTest, ListRowsCellsAndScrollBarAreDrawnWhereHitTestingFindsThem)
{
    HUDElement* list = Component(HUDComponentType::List, "list", {0.0f, 0.0f}, {1.6f, 1.6f}, 0x00000000u);
    list->SetListItemsHeight(0.25f);
    list->SetListVerticalScrollBarWidth(0.15f);
    list->SetListVerticalScrollBarArrowHeight(0.15f);
    list->SetListItemsBackgroundColorEven(0x400000FFu);
    list->SetListItemsBackgroundColorOdd(0x004000FFu);
    list->SetListItemsBackgroundColorSelected(0x000040FFu);
    list->SetListScrollBarBackgroundColor(0x404000FFu);
    list->SetListScrollBarForegroundColor(0x004040FFu);
    list->SetListScrollBarArrowColor(0x400040FFu);
    // A list starts with one column; the second one is too wide and is cut at the scroll bar.
    list->SetListColumnWidthAt(0, 0.6f);
    list->SetListColumnWidthAt(list->AddListColumn(), 0.6f);
    // Six rows of 0.25 add up to 1.5, and the scroll position below is a fraction of that: 0.125 /
    // 1.5 moves the rows by 0.125. The texts are empty so that no glyph covers a row's colour.
    for (int i = 0; i < 6; ++i)
        list->AddListItem(String(""), nullptr);
    list->SelectListItemAt(2, true);
    HUDElement* cell = Component(HUDComponentType::Picture, "cell", {0.0f, 0.0f}, {2.0f, 2.0f}, 0x404040FFu);
    list->SetListItemChildAt(3, 1, cell);
    // Half an item scrolled: the first row is cut through its middle.
    list->SetListVerticalScrollPos(0.125f / 1.5f);

    Draw();
    const std::string report = Disagreements(pixels, [&](int x, int y) {
        i32 part = 0, item = -1;
        const HUDElement* hit = tree->HitTest(Centre(x, y), part, item);
        if (hit == nullptr)
            return RGB{0, 0, 0};
        // This has to come before the switch: the hit is then the cell and not the list, and the
        // part would be read as one of the list's.
        if (hit == cell)
            return Shown(0x404040FFu);
        switch (part) {
        case HUDTree::kPartListItems:
            if (item == 2)
                return Shown(0x000040FFu);
            return Shown(item % 2 == 1 ? 0x004000FFu : 0x400000FFu);
        case HUDTree::kPartListThumb: return Shown(0x004040FFu);
        case HUDTree::kPartListUpArrow:
        case HUDTree::kPartListDownArrow: return Shown(0x400040FFu);
        default: return Shown(0x404000FFu);
        }
    });
    EXPECT_EQ(report, "");
}

} // namespace

namespace {

TEST_F(HUDDrawTest, SecureEditShowsOneAsteriskPerByte)
{
    tree->SetDefaultFont(BoxFont());
    HUDElement* edit = Component(HUDComponentType::Edit, nullptr, {0.0f, 0.0f}, {2.0f, 0.5f}, 0x00000000u);
    edit->textEncoding = 1;
    edit->textHeight = 0.8f;
    edit->horizontalTextAlignment = 1;
    // Five characters, the last two bytes long in UTF-8.
    edit->SetText(String("abcd\xC3\xA9"));
    edit->SetEditSecure(true);
    Draw();
    // Lit runs along a pixel row: one per drawn glyph of the box font.
    int most = 0;
    // The edit is 0.5 high and centred, so it spans rows 24 to 39.
    for (int y = 24; y < 40; ++y) {
        int runs = 0;
        bool lit = false;
        for (int x = 0; x < kSize; ++x) {
            const bool now = At(x, y).r > 128;
            // A run starts where a lit pixel follows a dark one. Since lit is reset for each row,
            // a glyph touching column 0 counts as well.
            runs += now && !lit ? 1 : 0;
            lit = now;
        }
        // Rows above and below the boxes have no runs, so the largest count is the number of
        // glyphs. It relies on dark texels between neighbouring boxes; boxes that touched would
        // merge into one run.
        most = std::max(most, runs);
    }
    EXPECT_EQ(most, 6);
}

} // namespace

namespace {

// The picture covers the clipping box completely and reaches beyond it, so exactly the box's area
// should light up. If the box in between clipped as well, only x -0.5..0 and y 0..0.5 would be
// lit.
TEST_F(HUDDrawTest, ClippingContainerCutsItsWholeSubtree)
{
    // The clipping box spans x -1..0 and y -0.5..0.5; inside it a box that does not clip holds a
    // child reaching past both (x -1.25..0.75, y -0.75..1.25).
    HUDElement* clip = Component(HUDComponentType::Container, nullptr, {-0.5f, 0.0f}, {1.0f, 1.0f}, 0x00000000u);
    clip->SetContainerClipChildren(true);
    // Position and size are in the parent's units, where 2 is its full extent. The parent is 1
    // wide and centred at x -0.5, so 0.5 moves the centre to -0.25 and a size of 1 gives a width
    // of 0.5.
    HUDElement* open = Component(HUDComponentType::Container, nullptr, {0.5f, 0.5f}, {1.0f, 1.0f}, 0x00000000u);
    HUDElement* wide = Component(HUDComponentType::Picture, nullptr, {0.0f, 0.0f}, {8.0f, 8.0f}, 0x808080FFu);
    clip->AddChild(open);
    open->AddChild(wide);
    Draw();
    // Samples fall on columns and rows 2, 6, 10 and so on, clear of the box's edges at column 32
    // and rows 16 and 48, so no neighbour tolerance is needed.
    for (int y = 2; y < kSize - 2; y += 4)
        for (int x = 2; x < kSize - 2; x += 4) {
            const Vector2 p = Centre(x, y);
            const bool inside = p.x < 0.0f && p.y > -0.5f && p.y < 0.5f;
            EXPECT_TRUE(Near(At(x, y), inside ? RGB{255, 255, 255} : RGB{0, 0, 0})) << x << "," << y;
        }
}

} // namespace

namespace {

// A text that no font can draw is said once for its component, whatever kind draws it, and not
// again on later frames.
TEST_F(HUDDrawTest, EveryKindThatDrawsTextSaysOnceThatItHasNoFont)
{
    const struct {
        u8 kind;
        const char* text;
    } kinds[] = {
        {HUDComponentType::Button, "button text"}, {HUDComponentType::Label, "label text"},
        {HUDComponentType::Edit, "edit text"},     {HUDComponentType::Check, "check text"},
        {HUDComponentType::List, "list text"},
    };
    for (const auto& k : kinds) {
        HUDElement* e = Component(k.kind, nullptr, {0.0f, 0.0f}, {2.0f, 0.5f}, 0x00000000u);
        if (k.kind == HUDComponentType::List)
            e->AddListItem(String(k.text), nullptr);
        else
            e->SetText(String(k.text));
    }
    // The log has to exist before the first Draw, the frame expected to raise the warnings.
    WarningLogOnly log;
    Draw();
    Draw();
    const std::vector<std::string>& warnings = log.Get();
    for (const auto& k : kinds) {
        const std::string line = std::string("HUD text '") + k.text +
                                 "' is not drawn: it has no font (give the user one with hud.setDefaultFont, or the "
                                 "component one of its own)";
        // The whole line is compared: a count of 0 means the warning is absent or worded
        // differently, 2 that the second frame repeated it.
        EXPECT_EQ(std::count(warnings.begin(), warnings.end(), line), 1) << line;
    }
}

} // namespace
