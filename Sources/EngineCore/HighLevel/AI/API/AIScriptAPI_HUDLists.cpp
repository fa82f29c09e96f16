/*
 * Script-facing functions for HUD lists: items and cells, selection, columns, look and scrolling.
 * Argument 1 names the list component; setters do nothing when it is missing, and getters push a
 * fixed default. Most of the simple properties go through helpers in HUDListsDetail that take a
 * pointer to the HUDElement setter or field, so those functions are single lines. Item and column
 * indexes start at 0, and lengths cross the script boundary as percentages but are kept as
 * fractions. The int returned is the number of results pushed.
 */
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_HUDLists.h"

#include "EngineCore/HighLevel/AI/API/HUDControlArguments.h"
#include "EngineCore/HighLevel/HUD/HUDElement.h"
#include "EngineCore/Kernel/ResourceType.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"

namespace Corvane::EngineCore {

namespace HUDListsDetail {

using Args = ScriptHUDArguments;
using Names = HUDControlArguments;

// The list's item of argument 2 when it exists.
HUDElement::ListItem* ReadItem(const ScriptFrame& frame, HUDElement* list)
{
    // A null list is tested before its items are touched, and the index must be below the item
    // count: with 3 items, 0 to 2 are accepted. The result points into listItems, so use it before
    // items are added or removed.
    const u32 index = frame.ReadIndex(2);
    return list != nullptr && index < list->listItems.GetCount() ? &list->listItems[index] : nullptr;
}

// A length in percent: the number x 0.01 is stored, the field x 100 read back.
int SetFraction(ScriptFrame& frame, void (HUDElement::*setter)(f32))
{
    // A script value of 25 reaches the setter as 0.25. No limits are applied here.
    if (HUDElement* list = Args::ReadComponent(frame, 1); list != nullptr)
        (list->*setter)(frame.ReadNumber(2) * 0.01f);
    return 0;
}

int GetFraction(ScriptFrame& frame, f32 HUDElement::*field)
{
    const HUDElement* list = Args::ReadComponent(frame, 1);
    // A stored 0.25 reads back as 25. A missing component gives 0, which a script cannot tell from
    // a length of zero.
    frame.PushNumber(list != nullptr ? list->*field * 100.0f : 0.0f);
    return 1;
}

int SetColor(ScriptFrame& frame, void (HUDElement::*setter)(u32))
{
    // ReadColor turns the script's colour, starting at argument 2, into the single u32 the setter
    // takes.
    if (HUDElement* list = Args::ReadComponent(frame, 1); list != nullptr)
        (list->*setter)(Args::ReadColor(frame, 2));
    return 0;
}

int GetColor(ScriptFrame& frame, u32 HUDElement::*field)
{
    const HUDElement* list = Args::ReadComponent(frame, 1);
    Args::PushColor(frame, list != nullptr ? list->*field : 0u);
    // The packed colour is spread over four results, and this count has to match them. A missing
    // component still yields four, made from a colour value of 0.
    return 4;
}

int SetFlag(ScriptFrame& frame, void (HUDElement::*setter)(bool))
{
    // Shared by the functions that switch one list option; the boolean is always argument 2.
    if (HUDElement* list = Args::ReadComponent(frame, 1); list != nullptr)
        (list->*setter)(frame.ReadBoolean(2));
    return 0;
}

// An item image: no result on any path; a name that finds nothing keeps the image.
int SetImage(ScriptFrame& frame, void (HUDElement::*setter)(GFXTexture*))
{
    // The setter is reached only through the callback, so it does not run when the current image
    // is kept. The outcome from ReplaceResource is ignored, unlike in SetScrollBarImages.
    if (HUDElement* list = Args::ReadComponent(frame, 1); list != nullptr)
        Names::ReplaceResource<GFXTexture>(frame, 2, ResourceType::Texture, [list, setter](GFXTexture* image) {
            (list->*setter)(image);
        });
    return 0;
}

// Scroll-bar images from argument 2 on, to the slots from first; true when at least one was
// removed or replaced.
int SetScrollBarImages(ScriptFrame& frame, u32 first, u32 count)
{
    HUDElement* list = Args::ReadComponent(frame, 1);
    bool ok = false;
    // Each argument is handled on its own: argument 2 + i goes to slot first + i. With first 3 and
    // count 3, arguments 2, 3 and 4 fill slots 3, 4 and 5. A name that finds nothing keeps its
    // slot and does not undo or stop the others. Without a list the loop does not start and the
    // result is false.
    for (u32 i = 0; list != nullptr && i < count; ++i)
        if (Names::ReplaceResource<GFXTexture>(frame, 2 + i, ResourceType::Texture, [list, slot = first + i](GFXTexture* image) {
                list->SetListScrollBarImage(slot, image);
            }) != Names::kKept)
            ok = true;
    frame.PushBoolean(ok);
    return 1;
}

} // namespace HUDListsDetail

using namespace HUDListsDetail;

// Items and cells ------------------------------------------------------------------------------

int AIScriptAPI_HUDLists::GetListItemCount(ScriptFrame& frame)
{
    const HUDElement* list = Args::ReadComponent(frame, 1);
    // Script numbers are f32, so a count is exact up to 16777216.
    frame.PushNumber(list != nullptr ? static_cast<f32>(list->listItems.GetCount()) : 0.0f);
    return 1;
}

int AIScriptAPI_HUDLists::AddListItem(ScriptFrame& frame)
{
    HUDElement* list = Args::ReadComponent(frame, 1);
    // A missing list and an item the list did not add both end as kNoIndex, so one test below
    // turns either into nil. Otherwise the script gets the new item's index. The new item's second
    // argument, null, is fixed here.
    const u32 index = list != nullptr ? list->AddListItem(frame.ReadText(2), nullptr) : HUDElement::kNoIndex;
    if (index == HUDElement::kNoIndex)
        frame.PushNil();
    else
        frame.PushNumber(static_cast<f32>(index));
    return 1;
}

int AIScriptAPI_HUDLists::RemoveListItemAt(ScriptFrame& frame)
{
    // The index goes to the list as read, with no range check in this function.
    if (HUDElement* list = Args::ReadComponent(frame, 1); list != nullptr)
        list->RemoveListItemAt(frame.ReadIndex(2));
    return 0;
}

int AIScriptAPI_HUDLists::RemoveListAllItems(ScriptFrame& frame)
{
    if (HUDElement* list = Args::ReadComponent(frame, 1); list != nullptr)
        list->RemoveAllListItems();
    return 0;
}

int AIScriptAPI_HUDLists::GetListItemTextAt(ScriptFrame& frame)
{
    // The item is checked first, then the column against that item's own text count, since an item
    // may hold fewer texts than the list has columns. Anything out of range gives an empty text.
    const HUDElement::ListItem* item = ReadItem(frame, Args::ReadComponent(frame, 1));
    const u32 column = frame.ReadIndex(3);
    Args::PushText(frame, item != nullptr && column < item->texts.GetCount() ? item->texts[column] : String());
    return 1;
}

int AIScriptAPI_HUDLists::SetListItemTextAt(ScriptFrame& frame)
{
    // Arguments 2, 3 and 4 are item, column and text. Unlike the getter, this function tests
    // neither index and leaves that to the list.
    if (HUDElement* list = Args::ReadComponent(frame, 1); list != nullptr)
        list->SetListItemTextAt(frame.ReadIndex(2), frame.ReadIndex(3), frame.ReadText(4));
    return 0;
}

int AIScriptAPI_HUDLists::GetListItemIconAt(ScriptFrame& frame)
{
    // Icons are kept in an array of their own, so the column is checked against the icon count and
    // not the text count.
    const HUDElement::ListItem* item = ReadItem(frame, Args::ReadComponent(frame, 1));
    const u32 column = frame.ReadIndex(3);
    Args::PushResourceName(frame, item != nullptr && column < item->icons.GetCount() ? item->icons[column] : nullptr);
    return 1;
}

// No name removes the cell's icon and gives false; a texture found replaces it.
int AIScriptAPI_HUDLists::SetListItemIconAt(ScriptFrame& frame)
{
    HUDElement* list = Args::ReadComponent(frame, 1);
    const u32 item = frame.ReadIndex(2);
    const u32 column = frame.ReadIndex(3);
    // Written by the callback, which runs inside ReplaceResource, so it is read only after found
    // has been worked out. It stays false when no callback runs.
    bool set = false;
    // The item check comes first, so nothing is looked up or changed for an item that does not
    // exist. Removing an icon also runs the callback and may set the flag, but the outcome is then
    // not kReplaced, which is why the result is still false.
    const bool found = ReadItem(frame, list) != nullptr &&
                       Names::ReplaceResource<GFXTexture>(frame, 4, ResourceType::Texture, [&](GFXTexture* icon) {
                           set = list->SetListItemIconAt(item, column, icon);
                       }) == Names::kReplaced;
    frame.PushBoolean(found && set);
    return 1;
}

// No component (nil, an invalid handle) empties the cell.
int AIScriptAPI_HUDLists::SetListItemChildAt(ScriptFrame& frame)
{
    HUDElement* list = Args::ReadComponent(frame, 1);
    bool ok = false;
    // Only the item index is checked here. The column goes to the list, whose return value becomes
    // the script's result.
    if (ReadItem(frame, list) != nullptr)
        ok = list->SetListItemChildAt(frame.ReadIndex(2), frame.ReadIndex(3),
                                      Args::ReadComponent(frame, 4));
    frame.PushBoolean(ok);
    return 1;
}

// Selection ------------------------------------------------------------------------------------

// Indexes that are not above -0.000001 name no item.
int AIScriptAPI_HUDLists::SelectListItemAt(ScriptFrame& frame)
{
    HUDElement* list = Args::ReadComponent(frame, 1);
    // The sign is tested on the number itself, because the u32 from ReadIndex cannot be negative.
    // For 0 the sum is 0.000001 and the item is selected; for -1 it is about -0.999999 and nothing
    // happens. So the -1 that GetListSelectedItemAt gives for no item can be passed in without
    // selecting anything.
    if (list != nullptr && frame.ReadNumber(2) + 0.000001f > 0.0f)
        list->SelectListItemAt(frame.ReadIndex(2), frame.ReadBoolean(3));
    return 0;
}

int AIScriptAPI_HUDLists::SelectListAllItems(ScriptFrame& frame) { return SetFlag(frame, &HUDElement::SelectListAllItems); }

int AIScriptAPI_HUDLists::EnableListItemSelectionAt(ScriptFrame& frame)
{
    // The script says enable while the list's method says disable, so the boolean is inverted:
    // true in argument 3 passes false. The setting applies to the single item in argument 2.
    if (HUDElement* list = Args::ReadComponent(frame, 1); list != nullptr)
        list->DisableListItemSelectionAt(frame.ReadIndex(2), !frame.ReadBoolean(3));
    return 0;
}

// Switches selection for the whole list, whereas EnableListItemSelectionAt works on one item.
int AIScriptAPI_HUDLists::EnableListSelection(ScriptFrame& frame) { return SetFlag(frame, &HUDElement::EnableListSelection); }
int AIScriptAPI_HUDLists::EnableListSingleSelection(ScriptFrame& frame) { return SetFlag(frame, &HUDElement::EnableListSingleSelection); }

int AIScriptAPI_HUDLists::EnableListSingleSelectionToggling(ScriptFrame& frame)
{
    return SetFlag(frame, &HUDElement::EnableListSingleSelectionToggling);
}

int AIScriptAPI_HUDLists::GetListSelectedItemCount(ScriptFrame& frame)
{
    const HUDElement* list = Args::ReadComponent(frame, 1);
    frame.PushNumber(list != nullptr ? static_cast<f32>(list->GetListSelectedItemCount()) : 0.0f);
    return 1;
}

int AIScriptAPI_HUDLists::GetListSelectedItemAt(ScriptFrame& frame)
{
    const HUDElement* list = Args::ReadComponent(frame, 1);
    // Argument 2 counts within the selection, and the result is an index into the list's items. A
    // position without a selected item gives -1, but a missing list gives 0, which looks the same
    // as the first item.
    const u32 item = list != nullptr ? list->GetListSelectedItemAt(frame.ReadIndex(2)) : 0;
    frame.PushNumber(item == HUDElement::kNoIndex ? -1.0f : static_cast<f32>(item));
    return 1;
}

// No action (nil, another kind of handle, another tree's action) empties the slot.
int AIScriptAPI_HUDLists::SetListOnSelectionChangedAction(ScriptFrame& frame)
{
    // The list must be resolved first, because its tree decides which actions are accepted. A null
    // action is passed on here, whereas SetTimerOnTickAction keeps the old action in that case.
    if (HUDElement* list = Args::ReadComponent(frame, 1); list != nullptr)
        list->SetListOnSelectionChangedAction(Args::ReadActionOf(frame, 2, list->tree));
    return 0;
}

// Columns --------------------------------------------------------------------------------------

int AIScriptAPI_HUDLists::GetListColumnCount(ScriptFrame& frame)
{
    const HUDElement* list = Args::ReadComponent(frame, 1);
    frame.PushNumber(list != nullptr ? static_cast<f32>(list->listColumns.GetCount()) : 0.0f);
    return 1;
}

// No column: the all-ones index as a number, 4294967296.
int AIScriptAPI_HUDLists::AddListColumn(ScriptFrame& frame)
{
    HUDElement* list = Args::ReadComponent(frame, 1);
    // An f32 holds 24 significant bits, so 4294967295 rounds up to 4294967296. Scripts must test
    // for that number here, not for nil as with AddListItem.
    frame.PushNumber(static_cast<f32>(list != nullptr ? list->AddListColumn() : HUDElement::kNoIndex));
    return 1;
}

int AIScriptAPI_HUDLists::SetListColumnTextAlignmentAt(ScriptFrame& frame)
{
    if (HUDElement* list = Args::ReadComponent(frame, 1); list != nullptr) {
        // Argument 3 is the horizontal alignment and argument 4 the vertical one, both for the
        // same column. Each is cut to eight bits before it reaches the list.
        const u32 column = frame.ReadIndex(2);
        list->SetListColumnHorizontalAlignmentAt(column, static_cast<u8>(frame.ReadIndex(3)));
        list->SetListColumnVerticalAlignmentAt(column, static_cast<u8>(frame.ReadIndex(4)));
    }
    return 0;
}

int AIScriptAPI_HUDLists::SetListColumnWidthAt(ScriptFrame& frame)
{
    // The width is a percentage like the other lengths: 50 is passed on as 0.5. SetFraction does
    // not fit here because the value is argument 3, after the column index.
    if (HUDElement* list = Args::ReadComponent(frame, 1); list != nullptr)
        list->SetListColumnWidthAt(frame.ReadIndex(2), frame.ReadNumber(3) * 0.01f);
    return 0;
}

int AIScriptAPI_HUDLists::GetListColumnWidthAt(ScriptFrame& frame)
{
    const HUDElement* list = Args::ReadComponent(frame, 1);
    const u32 column = frame.ReadIndex(2);
    // The column is checked before its width is read; a missing list or column gives 0. A stored
    // width of 0.5 is pushed as 50.
    frame.PushNumber(list != nullptr && column < list->listColumns.GetCount() ? list->listColumns[column].width * 100.0f
                                                                               : 0.0f);
    return 1;
}

// Look -----------------------------------------------------------------------------------------

int AIScriptAPI_HUDLists::SetListItemsHeight(ScriptFrame& frame) { return SetFraction(frame, &HUDElement::SetListItemsHeight); }
int AIScriptAPI_HUDLists::GetListItemsHeight(ScriptFrame& frame) { return GetFraction(frame, &HUDElement::listItemHeight); }

int AIScriptAPI_HUDLists::SetListItemsBackgroundImage(ScriptFrame& frame)
{
    // Member pointers let SetImage serve both the normal and the selected background.
    return SetImage(frame, &HUDElement::SetListItemsBackgroundImage);
}

int AIScriptAPI_HUDLists::GetListItemsBackgroundImageName(ScriptFrame& frame)
{
    const HUDElement* list = Args::ReadComponent(frame, 1);
    Args::PushResourceName(frame, list != nullptr ? list->listItemBackgroundImage : nullptr);
    return 1;
}

int AIScriptAPI_HUDLists::SetListItemsBackgroundColor(ScriptFrame& frame)
{
    if (HUDElement* list = Args::ReadComponent(frame, 1); list != nullptr) {
        // The colour is read once and given to odd and even items alike, overwriting both earlier
        // values. Scripts read it back through the odd or even getter, as there is no common one.
        const u32 color = Args::ReadColor(frame, 2);
        list->SetListItemsBackgroundColorOdd(color);
        list->SetListItemsBackgroundColorEven(color);
    }
    return 0;
}

int AIScriptAPI_HUDLists::SetListItemsBackgroundColorOdd(ScriptFrame& frame) { return SetColor(frame, &HUDElement::SetListItemsBackgroundColorOdd); }
int AIScriptAPI_HUDLists::GetListItemsBackgroundColorOdd(ScriptFrame& frame) { return GetColor(frame, &HUDElement::listOddItemColor); }
int AIScriptAPI_HUDLists::SetListItemsBackgroundColorEven(ScriptFrame& frame) { return SetColor(frame, &HUDElement::SetListItemsBackgroundColorEven); }
int AIScriptAPI_HUDLists::GetListItemsBackgroundColorEven(ScriptFrame& frame) { return GetColor(frame, &HUDElement::listEvenItemColor); }

int AIScriptAPI_HUDLists::SetListItemsBackgroundImageSelected(ScriptFrame& frame)
{
    return SetImage(frame, &HUDElement::SetListItemsBackgroundImageSelected);
}

int AIScriptAPI_HUDLists::GetListItemsBackgroundImageSelectedName(ScriptFrame& frame)
{
    const HUDElement* list = Args::ReadComponent(frame, 1);
    Args::PushResourceName(frame, list != nullptr ? list->listSelectedBackgroundImage : nullptr);
    return 1;
}

int AIScriptAPI_HUDLists::SetListItemsBackgroundColorSelected(ScriptFrame& frame) { return SetColor(frame, &HUDElement::SetListItemsBackgroundColorSelected); }
int AIScriptAPI_HUDLists::GetListItemsBackgroundColorSelected(ScriptFrame& frame) { return GetColor(frame, &HUDElement::listSelectedItemColor); }
// Foreground means the text here: the matching getter reads listSelectedTextColor.
int AIScriptAPI_HUDLists::SetListItemsForegroundColorSelected(ScriptFrame& frame) { return SetColor(frame, &HUDElement::SetListItemsForegroundColorSelected); }
int AIScriptAPI_HUDLists::GetListItemsForegroundColorSelected(ScriptFrame& frame) { return GetColor(frame, &HUDElement::listSelectedTextColor); }
// Both text margins are percentages, scaled by SetFraction and GetFraction.
int AIScriptAPI_HUDLists::SetListTextLeftMargin(ScriptFrame& frame) { return SetFraction(frame, &HUDElement::SetListTextLeftMargin); }
int AIScriptAPI_HUDLists::GetListTextLeftMargin(ScriptFrame& frame) { return GetFraction(frame, &HUDElement::listTextLeftMargin); }
int AIScriptAPI_HUDLists::SetListTextRightMargin(ScriptFrame& frame) { return SetFraction(frame, &HUDElement::SetListTextRightMargin); }
int AIScriptAPI_HUDLists::GetListTextRightMargin(ScriptFrame& frame) { return GetFraction(frame, &HUDElement::listTextRightMargin); }

// Scrolling ------------------------------------------------------------------------------------

int AIScriptAPI_HUDLists::EnableListSmoothScrolling(ScriptFrame& frame) { return SetFlag(frame, &HUDElement::EnableListSmoothScrolling); }
int AIScriptAPI_HUDLists::EnableListFingerScrolling(ScriptFrame& frame) { return SetFlag(frame, &HUDElement::EnableListFingerScrolling); }
int AIScriptAPI_HUDLists::EnableListMouseWheelHandling(ScriptFrame& frame) { return SetFlag(frame, &HUDElement::EnableListMouseWheelHandling); }

int AIScriptAPI_HUDLists::SetListFingerScrollingInertia(ScriptFrame& frame)
{
    // The inertia is passed and read back unscaled, unlike the percentage lengths.
    if (HUDElement* list = Args::ReadComponent(frame, 1); list != nullptr)
        list->SetListFingerScrollingInertia(frame.ReadNumber(2));
    return 0;
}

int AIScriptAPI_HUDLists::GetListFingerScrollingInertia(ScriptFrame& frame)
{
    const HUDElement* list = Args::ReadComponent(frame, 1);
    frame.PushNumber(list != nullptr ? list->listInertia : 0.0f);
    return 1;
}

// Positions in percent of the largest one: 0 the top, 100 the bottom.
int AIScriptAPI_HUDLists::SetListVerticalScrollPos(ScriptFrame& frame)
{
    // With a largest position of 8, a script value of 50 becomes 50 x 8 x 0.01 = 4. The maximum is
    // taken at the time of the call, so the same position may read back as another percentage once
    // the list's content changes.
    if (HUDElement* list = Args::ReadComponent(frame, 1); list != nullptr)
        list->SetListVerticalScrollPos(frame.ReadNumber(2) * list->GetListMaxVerticalScrollPos() * 0.01f);
    return 0;
}

// Items that fit leave no room to scroll: 0.
int AIScriptAPI_HUDLists::GetListVerticalScrollPos(ScriptFrame& frame)
{
    const HUDElement* list = Args::ReadComponent(frame, 1);
    // A missing list is given a maximum of 0, so it takes the same path as a list that cannot
    // scroll.
    const f32 maximum = list != nullptr ? list->GetListMaxVerticalScrollPos() : 0.0f;
    // Maximums within a millionth of zero, on either side, are kept away from the division.
    // Otherwise position 4 of 8 gives 4 x 0.125 x 100 = 50.
    frame.PushNumber(maximum >= 0.000001f || maximum <= -0.000001f
                         ? list->GetListVerticalScrollPos() * (1.0f / maximum) * 100.0f
                         : 0.0f);
    return 1;
}

// The scroll bar's width and arrow height are percentages too, but only setters exist for them
// here, as for the three colours below.
int AIScriptAPI_HUDLists::SetListVerticalScrollBarWidth(ScriptFrame& frame) { return SetFraction(frame, &HUDElement::SetListVerticalScrollBarWidth); }
int AIScriptAPI_HUDLists::SetListVerticalScrollBarArrowHeight(ScriptFrame& frame) { return SetFraction(frame, &HUDElement::SetListVerticalScrollBarArrowHeight); }
int AIScriptAPI_HUDLists::SetListScrollBarBackgroundColor(ScriptFrame& frame) { return SetColor(frame, &HUDElement::SetListScrollBarBackgroundColor); }
int AIScriptAPI_HUDLists::SetListScrollBarForegroundColor(ScriptFrame& frame) { return SetColor(frame, &HUDElement::SetListScrollBarForegroundColor); }
int AIScriptAPI_HUDLists::SetListScrollBarArrowColor(ScriptFrame& frame) { return SetColor(frame, &HUDElement::SetListScrollBarArrowColor); }

// Slots: background top, middle, bottom; foreground top, middle, bottom; arrow top, bottom.
int AIScriptAPI_HUDLists::SetListScrollBarBackgroundImages(ScriptFrame& frame) { return SetScrollBarImages(frame, 0, 3); }
// The second number is the first slot and the third is how many follow: arguments 2 to 4 go to
// slots 3 to 5.
int AIScriptAPI_HUDLists::SetListScrollBarForegroundImages(ScriptFrame& frame) { return SetScrollBarImages(frame, 3, 3); }
// Arrows have no middle part, so only arguments 2 and 3 are read, for slots 6 and 7.
int AIScriptAPI_HUDLists::SetListScrollBarArrowImages(ScriptFrame& frame) { return SetScrollBarImages(frame, 6, 2); }

} // namespace Corvane::EngineCore
