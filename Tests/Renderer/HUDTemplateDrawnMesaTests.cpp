// A HUD template file written, loaded and instantiated, then drawn: the picture matches its
// reviewed reference, and at every pixel the component hit testing finds is the one whose
// colour is drawn there.
#include "HUDRenderingSupport.h"

#include "EngineCore/HighLevel/HUD/HUDTemplate.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/Kernel/ResourceType.h"
#include "FontWriter.h"
#include "ResourceWriter.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>

using namespace HUDRenderingSupport;
using Corvane::Tools::FontWriter;
using Corvane::Tools::ResourceWriter;

namespace {

// No channel goes above 0x80, so doubling does not flatten two different colours into the same
// one. The bar's unfilled part is black like the cleared frame.
constexpr u32 kLabel = 0x202060FFu, kButton = 0x206020FFu, kTrack = 0x404040FFu, kThumb = 0x800000FFu;
constexpr u32 kBar = 0x008000FFu, kBarBack = 0x000000FFu, kEven = 0x600060FFu, kOdd = 0x006060FFu;
constexpr u32 kSelected = 0x606000FFu, kScrollBack = 0x101010FFu, kScrollThumb = 0x808080FFu;
constexpr u32 kArrow = 0x000080FFu;

RGB Shown(u32 color)
{
    auto channel = [&](int shift) { return std::min(255, int((color >> shift) & 0xFF) * 2); };
    return RGB{channel(24), channel(16), channel(8)};
}

class HUDTemplateDrawTest : public HUDDrawTest {
protected:
    void SetUp() override
    {
        HUDDrawTest::SetUp();
        // The process id keeps test processes that run at the same time out of each other's files;
        // the removal below clears what an earlier process with the same id may have left.
        folder = ::testing::TempDir() + "corvane_hud_drawn_" + std::to_string(getpid()) + "/";
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder + "Resources/HUD");
        std::filesystem::create_directories(folder + "Resources/Fonts");
        kernel->SetDataFolder(String(folder.c_str()));
    }
    void TearDown() override
    {
        // The loaded resources go first, while the base fixture's device is still running.
        for (Resource* r : resources)
            r->Release();
        HUDDrawTest::TearDown();
        std::filesystem::remove_all(folder);
    }

    // Loads a resource by name and records the reference for TearDown, so the caller must not
    // release it. A resource that cannot be had comes back as null and is not recorded.
    Resource* Get(u32 type, const char* name)
    {
        Resource* r = kernel->GetResourceFactory()->GetResource(type, String(name), String(), false);
        if (r != nullptr)
            resources.push_back(r);
        return r;
    }

    // Fills in what the five descriptors share, so that WritePanel sets only what differs. They
    // all get the same z order, which does not matter here because their rectangles do not
    // overlap.
    static HUDTemplate::ElementDesc* Add(HUDTemplate* t, const char* name, u8 kind, Vector2 position, Vector2 size,
                                         u32 background)
    {
        HUDTemplate::ElementDesc* d = t->AddElementDesc(String(name), kind);
        d->flags = HUDElement::kFlagVisible | HUDElement::kFlagActive;
        d->opacity = 255;
        d->zOrder = 127;
        d->position = position;
        d->size = size;
        d->backgroundColor = background;
        d->foregroundColor = 0xFFFFFFFFu;
        d->backgroundUVScale = Vector2(1.0f, 1.0f);
        d->textHeight = 0.7f;
        d->horizontalAlignment = 1;
        return d;
    }

    // The panel written to its file with the engine's saver.
    void WritePanel()
    {
        FontWriter::Font sans;
        sans.kind = 3;
        sans.pageSize = 256;
        std::ifstream in("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", std::ios::binary);
        sans.fontData.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        // A font file that is missing reads as an empty buffer, so this size check is what stops
        // the test in that case.
        ASSERT_GT(sans.fontData.size(), 100000u);
        // The 4 goes to both the file wrapper and the body writer, and the two have to stay equal.
        ASSERT_TRUE(ResourceWriter::WriteFile(folder + "Resources/Fonts/Sans.fnt",
                                              ResourceWriter::File(ResourceWriter::kTagQvX, 4, FontWriter::Body(sans, 4))));
        Resource* font = Get(ResourceType::Font, "Sans");
        ASSERT_NE(font, nullptr);

        auto* t = static_cast<HUDTemplate*>(kernel->GetResourceFactory()->CreateTemporaryResource(ResourceType::HUDTemplate));
        ASSERT_NE(t, nullptr);
        // The test later asks the factory for the panel under this name.
        t->SetName(String("Panel"));
        HUDTemplate::ElementDesc* title = Add(t, "title", HUDComponentType::Label, {0.0f, 0.8f}, {1.8f, 0.3f}, kLabel);
        title->text = String("Score 42");
        // Each descriptor that points at the font gets a reference of its own, apart from the one
        // Get recorded for TearDown.
        font->AddRef();
        title->font = font;
        HUDTemplate::ElementDesc* ok = Add(t, "ok", HUDComponentType::Button, {0.5f, 0.35f}, {0.8f, 0.3f}, kButton);
        ok->text = String("OK");
        font->AddRef();
        ok->font = font;
        HUDTemplate::ElementDesc* items = Add(t, "items", HUDComponentType::List, {-0.5f, -0.15f}, {0.9f, 1.3f}, 0);
        items->itemHeight = 0.4f;
        items->scrollBarWidth = 0.2f;
        items->scrollBarArrowHeight = 0.12f;
        items->evenItemColor = kEven;
        items->oddItemColor = kOdd;
        items->selectedItemColor = kSelected;
        items->selectedItemTextColor = 0xFFFFFFFFu;
        items->scrollBarBackgroundColor = kScrollBack;
        items->scrollBarForegroundColor = kScrollThumb;
        items->scrollBarArrowColor = kArrow;
        items->textHeight = 0.6f;
        font->AddRef();
        items->font = font;
        HUDTemplate::ElementDesc* volume = Add(t, "volume", HUDComponentType::Slider, {0.5f, -0.1f}, {0.8f, 0.2f}, kTrack);
        volume->foregroundColor = kThumb;
        volume->sliderMaximum = 255;
        volume->sliderValue = 96;
        HUDTemplate::ElementDesc* load = Add(t, "load", HUDComponentType::Progress, {0.5f, -0.5f}, {0.8f, 0.25f}, kBar);
        // 191 of 255 is about three quarters. The bar spans x 0.1..0.9, and the pixel check below
        // works out the end of the fill from these same numbers, so they have to change together.
        load->progressValue = 191;
        ASSERT_TRUE(t->Save(String()));
        t->Release();
    }

    std::string folder;
    std::vector<Resource*> resources;
};

// Draws the panel twice. The first frame, with its texts, is compared with the reference picture;
// the second has the texts made transparent, so that each pixel can be checked against the flat
// colour of the component and part that hit testing reports there.
TEST_F(HUDTemplateDrawTest, AnInstantiatedPanelIsDrawnWhereHitTestingFindsIt)
{
    // A fatal failure in WritePanel returns only from WritePanel, but a panel that could not be
    // loaded then stops the test at the null check.
    WritePanel();
    auto* panel = static_cast<HUDTemplate*>(Get(ResourceType::HUDTemplate, "Panel"));
    ASSERT_NE(panel, nullptr);
    ASSERT_EQ(panel->GetElementCount(), 5u);
    // The instance name becomes the prefix of the tags, so the element "items" is found as
    // "P.items".
    ASSERT_TRUE(HUDTree::NewTemplateInstance(tree, panel, "P"));
    // Anything behind the panel shows black: the frame is cleared to black.
    HUDElement* list = tree->FindComponent("P.items");
    ASSERT_NE(list, nullptr);
    for (const char* text : {"red", "green", "blue"})
        list->AddListItem(String(text), nullptr);
    // Row 1 is odd, so its selected colour has to win over the odd row colour.
    list->SelectListItemAt(1, true);
    list->SetListVerticalScrollPos(0.1f);
    tree->SetDefaultTextShadowColor(0x000000FFu);
    Draw();
    EXPECT_EQ(GLES2TestSupport::CompareGolden("hud-template", kSize, kSize, pixels), "");

    // Without visible texts every pixel is one component's colour.
    for (const char* tag : {"P.title", "P.ok", "P.items"})
        tree->FindComponent(tag)->foregroundColor = 0xFFFFFF00u;
    // The selected row has a text colour of its own, which the loop above does not reach.
    list->SetListItemsForegroundColorSelected(0xFFFFFF00u);
    Draw();
    int mismatches = 0;
    std::string first;
    for (int y = 1; y < kSize - 1; ++y)
        for (int x = 1; x < kSize - 1; ++x) {
            auto expected = [&](int px, int py) {
                i32 part = 0, item = -1;
                const HUDElement* hit = tree->HitTest(Centre(px, py), part, item);
                if (hit == nullptr)
                    return RGB{0, 0, 0};
                const char* tag = tree->GetComponentTag(hit);
                const std::string name = tag != nullptr ? tag : "";
                if (name == "P.title")
                    return Shown(kLabel);
                if (name == "P.ok")
                    return Shown(kButton);
                if (name == "P.volume")
                    return Shown(part == HUDTree::kPartSliderThumb ? kThumb : kTrack);
                if (name == "P.load") {
                    // The bar shows its value from the left; hit testing finds the whole bar.
                    const bool filled = Centre(px, py).x < 0.1f + 0.8f * 191.0f / 255.0f;
                    // The fill ends at 0.1 + 0.8 x 191/255, about 0.699. Column 53 has its centre
                    // at 0.672 and counts as filled, column 54 at 0.703 does not. Hit testing
                    // reports no part for this, so the edge is computed here.
                    return Shown(filled ? kBar : kBarBack);
                }
                // The other four tags have returned by now, so the part belongs to the list.
                switch (part) {
                case HUDTree::kPartListItems: return Shown(item == 1 ? kSelected : (item % 2 == 1 ? kOdd : kEven));
                case HUDTree::kPartListThumb: return Shown(kScrollThumb);
                case HUDTree::kPartListUpArrow:
                case HUDTree::kPartListDownArrow: return Shown(kArrow);
                default: return Shown(kScrollBack);
                }
            };
            const RGB drawn = At(x, y);
            bool matched = false;
            // As one pixel of slack is allowed in each direction, edges may round differently in
            // drawing and in hit testing.
            for (int dy = -1; dy <= 1 && !matched; ++dy)
                for (int dx = -1; dx <= 1 && !matched; ++dx)
                    matched = Near(drawn, expected(x + dx, y + dy));
            // The counter rises only for a pixel without a match, and the first such pixel is kept
            // for the failure message.
            if (!matched && mismatches++ == 0)
                first = std::to_string(x) + "," + std::to_string(y);
        }
    EXPECT_EQ(mismatches, 0) << "first at " << first;
}

} // namespace
