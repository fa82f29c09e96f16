/*
 * Declares the script functions that read and change HUD lists. All are static and share one
 * signature: arguments come in through the frame, results go out through it, and the int returned
 * is the number of results. No state is held here; it lives in the list component that argument 1
 * names.
 */
#pragma once

namespace Corvane::EngineCore {

// A forward declaration is enough, because the frame is used only by reference here. The header
// therefore needs no includes.
class ScriptFrame;

// The hud package's list bodies: items with their cells, selection, columns, and the list's
// look and scrolling.
struct AIScriptAPI_HUDLists {
    static int GetListItemCount(ScriptFrame& frame);
    // Pushes the new item's index, or nil when no item was added.
    static int AddListItem(ScriptFrame& frame);
    static int RemoveListItemAt(ScriptFrame& frame);
    static int RemoveListAllItems(ScriptFrame& frame);
    // Cells are addressed by item in argument 2 and column in argument 3, both starting at 0.
    static int GetListItemTextAt(ScriptFrame& frame);
    static int SetListItemTextAt(ScriptFrame& frame);
    static int GetListItemIconAt(ScriptFrame& frame);
    // This and SetListItemChildAt push a boolean for success, while SetListItemTextAt returns
    // nothing.
    static int SetListItemIconAt(ScriptFrame& frame);
    static int SetListItemChildAt(ScriptFrame& frame);
    static int SelectListItemAt(ScriptFrame& frame);
    static int SelectListAllItems(ScriptFrame& frame);
    static int EnableListItemSelectionAt(ScriptFrame& frame);
    static int EnableListSelection(ScriptFrame& frame);
    static int EnableListSingleSelection(ScriptFrame& frame);
    static int EnableListSingleSelectionToggling(ScriptFrame& frame);
    static int GetListSelectedItemCount(ScriptFrame& frame);
    // Takes a position within the selection and gives an item index, or -1 when there is none.
    static int GetListSelectedItemAt(ScriptFrame& frame);
    static int SetListOnSelectionChangedAction(ScriptFrame& frame);
    static int GetListColumnCount(ScriptFrame& frame);
    // Failure is reported as a very large number and not as nil.
    static int AddListColumn(ScriptFrame& frame);
    static int SetListColumnTextAlignmentAt(ScriptFrame& frame);
    static int SetListColumnWidthAt(ScriptFrame& frame);
    static int GetListColumnWidthAt(ScriptFrame& frame);

    // Heights, widths and margins are percentages in both directions.
    static int SetListItemsHeight(ScriptFrame& frame);
    static int GetListItemsHeight(ScriptFrame& frame);
    static int SetListItemsBackgroundImage(ScriptFrame& frame);
    static int GetListItemsBackgroundImageName(ScriptFrame& frame);
    static int SetListItemsBackgroundColor(ScriptFrame& frame);
    static int SetListItemsBackgroundColorOdd(ScriptFrame& frame);
    // The colour getters return four results each; the matching setters return none.
    static int GetListItemsBackgroundColorOdd(ScriptFrame& frame);
    static int SetListItemsBackgroundColorEven(ScriptFrame& frame);
    static int GetListItemsBackgroundColorEven(ScriptFrame& frame);
    static int SetListItemsBackgroundImageSelected(ScriptFrame& frame);
    static int GetListItemsBackgroundImageSelectedName(ScriptFrame& frame);
    static int SetListItemsBackgroundColorSelected(ScriptFrame& frame);
    static int GetListItemsBackgroundColorSelected(ScriptFrame& frame);
    static int SetListItemsForegroundColorSelected(ScriptFrame& frame);
    static int GetListItemsForegroundColorSelected(ScriptFrame& frame);
    static int SetListTextLeftMargin(ScriptFrame& frame);
    static int GetListTextLeftMargin(ScriptFrame& frame);
    static int SetListTextRightMargin(ScriptFrame& frame);
    static int GetListTextRightMargin(ScriptFrame& frame);
    static int EnableListSmoothScrolling(ScriptFrame& frame);
    static int EnableListFingerScrolling(ScriptFrame& frame);
    static int EnableListMouseWheelHandling(ScriptFrame& frame);
    // Inertia is a plain number, not a percentage.
    static int SetListFingerScrollingInertia(ScriptFrame& frame);
    static int GetListFingerScrollingInertia(ScriptFrame& frame);
    // Scroll positions are relative to the largest position at the time of the call.
    static int SetListVerticalScrollPos(ScriptFrame& frame);
    static int GetListVerticalScrollPos(ScriptFrame& frame);
    static int SetListVerticalScrollBarWidth(ScriptFrame& frame);
    static int SetListVerticalScrollBarArrowHeight(ScriptFrame& frame);
    static int SetListScrollBarBackgroundColor(ScriptFrame& frame);
    static int SetListScrollBarForegroundColor(ScriptFrame& frame);
    static int SetListScrollBarArrowColor(ScriptFrame& frame);
    // The three image setters push true when at least one of their images was replaced or removed.
    static int SetListScrollBarBackgroundImages(ScriptFrame& frame);
    static int SetListScrollBarForegroundImages(ScriptFrame& frame);
    static int SetListScrollBarArrowImages(ScriptFrame& frame);
};

} // namespace Corvane::EngineCore
