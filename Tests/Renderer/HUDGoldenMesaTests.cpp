// A HUD of every common kind drawn by the HUD manager and compared with a reviewed reference
// picture.
#include "HUDRenderingSupport.h"

using namespace HUDRenderingSupport;

namespace {

TEST_F(HUDDrawTest, LabelListSliderProgressBarAndRoundRectangleMatchTheirReference)
{
    GFXFont* font = BoxFont();
    tree->SetDefaultFont(font);
    tree->SetDefaultTextShadowColor(0x000000FFu);

    HUDElement* label = Component(HUDComponentType::Label, "label", {0.0f, 0.8f}, {1.8f, 0.3f}, 0x202060FFu);
    label->SetText(String("HUD ok"));
    label->textHeight = 0.8f;
    label->horizontalTextAlignment = 1;
    label->borderColor = 0xFFFFFFFFu;

    HUDElement* list = Component(HUDComponentType::List, "list", {-0.5f, -0.15f}, {0.9f, 1.3f}, 0x101010FFu);
    list->SetListItemsHeight(0.4f);
    list->SetListVerticalScrollBarWidth(0.2f);
    list->SetListVerticalScrollBarArrowHeight(0.12f);
    list->SetListItemsBackgroundColorEven(0x303030FFu);
    list->SetListItemsBackgroundColorOdd(0x204020FFu);
    list->SetListItemsBackgroundColorSelected(0x602020FFu);
    list->SetListScrollBarForegroundColor(0x808080FFu);
    list->SetListTextHeight(0.6f);
    for (const char* text : {"one", "two", "three"})
        list->AddListItem(String(text), nullptr);
    list->SelectListItemAt(1, true);
    list->SetListVerticalScrollPos(0.1f);

    HUDElement* slider = Component(HUDComponentType::Slider, "slider", {0.5f, 0.35f}, {0.8f, 0.2f}, 0x203040FFu);
    slider->foregroundColor = 0x806020FFu;
    slider->borderColor = 0x808080FFu;
    slider->sliderValue = 160;

    HUDElement* bar = Component(HUDComponentType::Progress, "bar", {0.5f, 0.0f}, {0.8f, 0.2f}, 0x20A020FFu);
    bar->progressValue = 170;
    bar->borderColor = 0xFFFFFFFFu;

    HUDElement* round = Component(HUDComponentType::Picture, "round", {0.5f, -0.5f}, {0.8f, 0.6f}, 0x806000FFu);
    round->shapeType = 1;
    round->cornerRadius = 0.15f;
    round->borderColor = 0xFFFFFFFFu;

    Draw();
    EXPECT_EQ(GLES2TestSupport::CompareGolden("hud", kSize, kSize, pixels), "");
}

} // namespace
