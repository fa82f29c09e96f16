#pragma once

#include "EngineCore/LowLevel/Core/Array.h"
#include "EngineCore/LowLevel/Core/GameBudget.h"
#include "EngineCore/LowLevel/Core/Maths/Vector2.h"
#include "EngineCore/LowLevel/Core/String.h"
#include "EngineCore/LowLevel/Core/Timer.h"
#include "EngineCore/LowLevel/Core/Types.h"

namespace Corvane::EngineCore {

class GFXFont;
class GFXPixelMap;
class GFXRenderMap;
class GFXTexture;
class HUDAction;
class HUDTree;
class MOVMovie;

// The kind byte of a component.
namespace HUDComponentType {
inline constexpr u8 Container = 1;
inline constexpr u8 Button = 2;
inline constexpr u8 List = 3;
inline constexpr u8 Label = 4;
inline constexpr u8 Picture = 5;
inline constexpr u8 Edit = 6;
inline constexpr u8 Movie = 7;
inline constexpr u8 Progress = 8;
inline constexpr u8 CameraView = 10;
inline constexpr u8 Slider = 11;
inline constexpr u8 RenderMap = 12;
inline constexpr u8 PixelMap = 14;
inline constexpr u8 Check = 15;
} // namespace HUDComponentType

// One rectangle of a user's HUD. One record serves every kind; the kind byte says which fields
// mean something. Created and destroyed only by its HUDTree; scripts, action programs and
// templates write most fields directly.
class HUDElement {
public:
    static constexpr u32 kFlagVisible = 0x01;
    static constexpr u32 kFlagActive = 0x02;
    static constexpr u32 kFlagFocusable = 0x04;
    static constexpr u32 kFlagAspectInvariant = 0x08;
    static constexpr u32 kFlagAntialiasedText = 0x10;
    static constexpr u32 kFlagIgnoredByMouse = 0x20;
    static constexpr u32 kFlagPixelAligned = 0x40;

    // Per-kind flags.
    static constexpr u8 kListSingleSelection = 0x02;
    static constexpr u8 kListSmoothScrolling = 0x04;
    static constexpr u8 kListSelectionDisabled = 0x08;
    static constexpr u8 kListMouseWheel = 0x10;
    static constexpr u8 kListNoSingleToggling = 0x20;
    static constexpr u8 kListFingerScrolling = 0x40;
    static constexpr u8 kListScrollBarFading = 0x80;
    static constexpr u8 kContainerClipChildren = 0x02;
    static constexpr u8 kEditSecure = 0x02;
    static constexpr u8 kCheckChecked = 0x02;

    static constexpr u32 kItemSelected = 0x2;
    static constexpr u32 kItemSelectionDisabled = 0x4;
    static constexpr u16 kCursorUnset = 0xFFFF;
    static constexpr u32 kNoIndex = 0xFFFFFFFFu;

    // Event action slots.
    enum EventSlot : u32 { kKeyUp, kKeyDown, kKeyRight, kKeyLeft, kGainFocus, kLooseFocus, kMouseEnter, kMouseLeave };

    struct ListItem {
        u32 flags = 0;
        Array<String> texts;
        Array<GFXTexture*> icons;
        Array<HUDElement*> children;
    };
    struct ListColumn {
        f32 width = 1.0f;
        u8 horizontalAlignment = 0;
        u8 verticalAlignment = 0;
    };
    struct OpacityWave {
        u8 type = 0;
        f32 base = 0.0f;
        f32 amplitude = 0.0f;
        f32 phase = 0.0f;
        f32 frequency = 0.0f;
    };

    HUDElement();
    ~HUDElement();
    HUDElement(const HUDElement&) = delete;
    HUDElement& operator=(const HUDElement&) = delete;

    void SetType(u8 kind);

    // Common setters.
    void SetVisible(bool on);
    void SetActive(bool on);
    void SetOpacity(u8 value);
    void SetSize(const Vector2& value);
    void SetZOrder(u8 value);
    void SetBackgroundImage(GFXTexture* texture);
    void SetMovie(MOVMovie* value);
    void SetRenderMap(GFXRenderMap* value);
    void SetPixelMap(GFXPixelMap* value);
    OpacityWave* SetOpacityWaveModifier(u8 type, f32 base, f32 amplitude, f32 phase, f32 frequency);
    void InvalidateTextLayout() { ++layoutGeneration; }

    // Hierarchy.
    void AddChild(HUDElement* child);
    void RemoveChild(HUDElement* child);

    // Geometry (k is the tree's inverse aspect factor).
    Vector2 GetOriginOffset() const;
    f32 GetAspectFactor(f32 k) const;
    Vector2 LocalToScreenSpace(const Vector2& point, f32 k) const;
    Vector2 ScreenToLocalSpace(const Vector2& point, f32& s, f32 k) const;
    void MatchScreenSpaceCenter(const HUDElement* other);
    void MatchScreenSpaceBottomLeftCorner(const HUDElement* other);
    void MatchScreenSpaceTopLeftCorner(const HUDElement* other);
    void MatchScreenSpaceBottomRightCorner(const HUDElement* other);
    void MatchScreenSpaceTopRightCorner(const HUDElement* other);
    void MatchScreenSpaceWidth(const HUDElement* other);
    void MatchScreenSpaceHeight(const HUDElement* other);

    // Lists.
    u32 AddListColumn();
    // kNoIndex when the item array cannot grow or the item does not fit in the game budget.
    u32 AddListItem(const String& text, GFXTexture* icon);
    void RemoveListItemAt(u32 index);
    void RemoveAllListItems();
    // Cells grow up to the column; a column at or above the cap, or an array that cannot grow,
    // leaves the cell unset (false).
    bool SetListItemTextAt(u32 item, u32 column, const String& text);
    bool SetListItemIconAt(u32 item, u32 column, GFXTexture* icon);
    bool SetListItemChildAt(u32 item, u32 column, HUDElement* child);
    // The cap on cell columns, a setting: a script's column of 4e9 must not ask for gigabytes.
    static constexpr u32 kDefaultListCellColumnLimit = 256;
    static void SetListCellColumnLimit(u32 limit);
    static u32 GetListCellColumnLimit();
    void SetListColumnWidthAt(u32 column, f32 width);
    void SetListColumnHorizontalAlignmentAt(u32 column, u8 alignment);
    void SetListColumnVerticalAlignmentAt(u32 column, u8 alignment);
    bool SelectListItemAt(u32 index, bool select);
    bool ToggleListItemSelectionAt(u32 index);
    void SelectListAllItems(bool select);
    void DisableListItemSelectionAt(u32 index, bool disable);
    void EnableListSelection(bool enable);
    void EnableListSingleSelection(bool on) { SetKindFlag(kListSingleSelection, on); }
    void EnableListSmoothScrolling(bool on) { SetKindFlag(kListSmoothScrolling, on); }
    void EnableListFingerScrolling(bool on) { SetKindFlag(kListFingerScrolling, on); }
    void EnableListMouseWheelHandling(bool on) { SetKindFlag(kListMouseWheel, on); }
    void EnableListScrollBarFading(bool on) { SetKindFlag(kListScrollBarFading, on); }
    void EnableListSingleSelectionToggling(bool enable) { SetKindFlag(kListNoSingleToggling, !enable); }
    u32 GetListSelectedItemCount() const;
    u32 GetListSelectedItemAt(u32 n) const;
    f32 GetListMaxVerticalScrollPos() const;
    void SetListVerticalScrollPos(f32 position);
    void ScrollListUp();
    void ScrollListDown();
    void SetListVerticalScrollSpeed(f32 speed) { listScrollSpeed = speed; }
    f32 GetListVerticalScrollSpeed() const { return listScrollSpeed; }
    f32 GetListVerticalScrollPos() const { return listScrollPosition; }
    f32 GetListVerticalScrollTargetPos() const { return listScrollTarget; }
    f32 GetListScrollBarVisibility() const { return listScrollBarVisibility; }
    void SetListFingerScrollingInertia(f32 inertia);
    void UpdateListScrolling();
    i32 GetListFirstVisibleItem(f32& hiddenFraction) const;
    i32 GetListLastVisibleItem(f32& visibleFraction) const;
    // A component placed in a list cell is framed by its own cell: its row as the list scrolls it
    // and its column's share of the items area. Drawing and hit testing both use this frame.
    bool FindListCell(const HUDElement* child, u32& row, u32& column) const;
    void GetListCellFrame(u32 row, u32 column, Vector2& min, Vector2& max) const;
    Vector2 GetListItemsAreaMin() const { return Vector2(0.0f, 0.0f); }
    Vector2 GetListItemsAreaMax() const { return Vector2(1.0f - listScrollBarWidth, 1.0f); }
    Vector2 GetListScrollBarTrackMin() const { return Vector2(1.0f - listScrollBarWidth, listArrowHeight); }
    Vector2 GetListScrollBarTrackMax() const { return Vector2(1.0f, 1.0f - listArrowHeight); }
    Vector2 GetListScrollBarThumbMin() const;
    Vector2 GetListScrollBarThumbMax() const;
    Vector2 GetListScrollBarTopArrowMin() const { return Vector2(1.0f - listScrollBarWidth, 1.0f - listArrowHeight); }
    Vector2 GetListScrollBarTopArrowMax() const { return Vector2(1.0f, 1.0f); }
    Vector2 GetListScrollBarBottomArrowMin() const { return Vector2(1.0f - listScrollBarWidth, 0.0f); }
    Vector2 GetListScrollBarBottomArrowMax() const { return Vector2(1.0f, listArrowHeight); }
    void SetListItemsBackgroundImage(GFXTexture* texture) { Replace(listItemBackgroundImage, texture); }
    void SetListItemsBackgroundImageSelected(GFXTexture* texture) { Replace(listSelectedBackgroundImage, texture); }
    void SetListScrollBarImage(u32 which, GFXTexture* texture)
    {
        if (which < 8)
            Replace(listScrollBarImages[which], texture);
    }
    void SetListOnSelectionChangedAction(HUDAction* action) { firstKindAction = action; }
    void SetListItemsHeight(f32 value) { listItemHeight = value; }
    void SetListIconsHeight(f32 value) { listIconsHeight = value; }
    void SetListTextHeight(f32 value) { textHeight = value; }
    void SetListTextLetterSpacing(f32 value) { letterSpacing = value; }
    void SetListTextLineSpacing(f32 value) { lineSpacing = value; }
    void SetListTextLeftMargin(f32 value) { listTextLeftMargin = value; }
    void SetListTextRightMargin(f32 value) { listTextRightMargin = value; }
    void SetListTextCase(u8 value) { textCase = value; }
    void SetListTextDirection(u8 value) { textDirection = value; }
    void SetListTextEncoding(u8 value)
    {
        textEncoding = value;
        PrepareTextGlyphs();
    }
    void SetListItemsBackgroundColorOdd(u32 color) { listOddItemColor = color; }
    void SetListItemsBackgroundColorEven(u32 color) { listEvenItemColor = color; }
    void SetListItemsBackgroundColorSelected(u32 color) { listSelectedItemColor = color; }
    void SetListItemsForegroundColorSelected(u32 color) { listSelectedTextColor = color; }
    void SetListScrollBarBackgroundColor(u32 color) { listScrollBarBackgroundColor = color; }
    void SetListScrollBarForegroundColor(u32 color) { listScrollBarForegroundColor = color; }
    void SetListScrollBarArrowColor(u32 color) { listScrollBarArrowColor = color; }
    void SetListVerticalScrollBarWidth(f32 value) { listScrollBarWidth = value; }
    void SetListVerticalScrollBarArrowHeight(f32 value) { listArrowHeight = value; }

    // Texts and edits.
    void PrepareTextGlyphs();
    void SetTextFont(GFXFont* value);
    void SetLabelFont(GFXFont* value) { SetTextFont(value); }
    void SetButtonFont(GFXFont* value) { SetTextFont(value); }
    void SetCheckFont(GFXFont* value) { SetTextFont(value); }
    void SetEditFont(GFXFont* value) { SetTextFont(value); }
    void SetListTextFont(GFXFont* value) { SetTextFont(value); }
    // False, the text unchanged, when the new text does not fit in the game budget.
    bool SetText(const String& value);
    // 0 when the text is not laid out (see LayOutText).
    u32 GetTextTotalLineCount() const;
    void SetLabelIcon(GFXTexture* texture) { Replace(firstImage, texture); }
    void SetCheckedIcon(GFXTexture* texture) { Replace(firstImage, texture); }
    void SetUncheckedIcon(GFXTexture* texture) { Replace(secondImage, texture); }
    void SetCheckState(bool checked) { SetKindFlag(kCheckChecked, checked); }
    bool GetCheckState() const { return (kindFlags & kCheckChecked) != 0; }
    void SetEditText(const String& value);
    void SetEditTextEncoding(u8 encoding);
    void SetEditSecure(bool on);
    void SetEditCursorPosition(u32 position, bool inCharacters);
    u16 GetEditCursorPosition(bool inCharacters) const;
    String GetEditTextBeforeCursor() const;
    String GetEditTextAfterCursor() const;
    void InsertEditCharacter(u8 byte);
    void InsertEditBytes(const u8* bytes, u32 count);
    void MoveEditCursorRight();
    void MoveEditCursorLeft();
    void DeleteEditCharacterAtCursor();
    void DeleteEditCharacterBeforeCursor();
    // The caret place under a screen point. Laying the text out needs the font's glyphs: when the
    // text is not laid out (see LayOutText) the caret stays where it is.
    u16 GetEditCursorPositionAtPoint(const Vector2& point) const;

    // Progress bars, sliders, containers.
    void SetSliderThumbImage(GFXTexture* texture) { Replace(firstImage, texture); }
    void SetSliderValue(i32 value);
    void SetContainerClipChildren(bool on) { SetKindFlag(kContainerClipChildren, on); }
    Vector2 GetSliderThumbMin(f32 k) const;
    Vector2 GetSliderThumbMax(f32 k) const;

    bool HasFlags(u32 mask) const { return (flags & mask) == mask; }

    // Record.
    u32 sortIndex = 0;
    u32 flags = kFlagVisible;
    Vector2 position;
    Vector2 size;
    f32 rotation = 0.0f;
    u8 origin = 0;
    u8 kind = 0;
    u8 opacity = 255;
    u8 fillMode = 0;
    u8 blendMode = 0;
    u8 shapeType = 0;
    u16 editCursor = 0;
    f32 cornerRadius = 0.05f;
    f32 ellipseMinAngle = 0.0f;
    f32 ellipseMaxAngle = 6.2831855f;
    String text;
    GFXTexture* firstImage = nullptr;
    GFXTexture* secondImage = nullptr;
    GFXTexture* backgroundImage = nullptr;
    HUDElement* parent = nullptr;
    HUDTree* tree = nullptr;
    Array<HUDElement*> children;
    u32 backgroundColor = 0x444444CCu;
    u32 foregroundColor = 0xFFFFFFFFu;
    u32 borderColor = 0x000000FFu;
    MOVMovie* movie = nullptr;
    Vector2 backgroundUVOffset;
    Vector2 backgroundUVScale{1.0f, 1.0f};
    u8 addressingModeU = 1;
    u8 addressingModeV = 1;
    u8 progressValue = 0;
    u8 direction = 0;
    u8 horizontalTextAlignment = 0;
    u8 verticalTextAlignment = 0;
    i16 sliderMinimum = 0;
    i16 sliderMaximum = 255;
    i16 sliderValue = 0;
    f32 listIconsHeight = 1.0f;
    f32 textHeight = 0.5f;
    f32 letterSpacing = 0.05f;
    f32 lineSpacing = 0.05f;
    f32 listTextLeftMargin = 0.0f;
    f32 listTextRightMargin = 0.0f;
    u16 textRangeStart = 0;
    u16 textRangeEnd = 0xFFFF;
    u16 editMaximumLength = 1024;
    u8 textCase = 0;
    u8 zOrder = 127;
    u16 drawingCache[2] = {0xFFFF, 0xFFFF};
    GFXFont* font = nullptr;
    GFXTexture* listItemBackgroundImage = nullptr;
    u32 listOddItemColor = 0x444444CCu;
    u32 listEvenItemColor = 0x444444CCu;
    GFXTexture* listSelectedBackgroundImage = nullptr;
    u32 listSelectedItemColor = 0x444444FFu;
    u32 listSelectedTextColor = 0xFFFF00FFu;
    f32 listItemHeight = 0.125f;
    Array<ListItem> listItems;
    // The indices of the selected items in ascending order, each stored plus listSelectionBias,
    // kept in step with every item's selected flag, so that the n-th selected item is found
    // without a walk over the items (each item's budget share includes its place here). A
    // removal renumbers only the entries on the shorter side of it, as listItems closes its gap
    // from the shorter side: those after it through the bias, so emptying a selected list from
    // either end walks none of the selection.
    Array<u32> listSelection;
    u32 listSelectionBias = 0;
    Array<ListColumn> listColumns;
    f32 listScrollTarget = 0.0f;
    f32 listScrollPosition = 0.0f;
    f32 listScrollSpeed = 0.0f;
    f32 listScrollBarVisibility = 1.0f;
    f32 listScrollBarWidth = 0.05f;
    f32 listArrowHeight = 0.05f;
    GFXTexture* listScrollBarImages[8] = {};
    f32 listInertia = 0.0f;
    u8 kindFlags = 0;
    u8 textEncoding = 0;
    u8 textDirection = 0;
    u8 backgroundFiltering = 4;
    u32 listScrollBarBackgroundColor = 0x000000FFu;
    u32 listScrollBarForegroundColor = 0x666666FFu;
    u32 listScrollBarArrowColor = 0x555555FFu;
    Timer listScrollTimer;
    GFXRenderMap* renderMap = nullptr;
    GFXPixelMap* pixelMap = nullptr;
    Vector2 pixelMapUVOffset;
    Vector2 pixelMapUVScale{1.0f, 1.0f};
    // The drawing code's cached layout is valid while its generation matches this one.
    u32 layoutGeneration = 0;
    HUDAction* firstKindAction = nullptr;
    HUDAction* secondKindAction = nullptr;
    HUDAction* eventActions[8] = {};
    OpacityWave* opacityWave = nullptr;
    // Set once the renderer has said that this component's text has no font to draw with.
    u8 missingFontReported = 0;
    // The element's text, its list items (records, texts, cells past the first column) and its
    // columns past the first, against the game budget.
    GameBudgetShare textShare;
    // The tag its tree keeps for it (the text and its key record), against the game budget.
    GameBudgetShare tagShare;
    // The text of that key (null: untagged), so that its tag is read without a search.
    const char* tagText = nullptr;
    // Its own record, against the game budget (taken by HUDTree::CreateComponent).
    GameBudgetShare recordShare;

private:
    template <typename T>
    static void Replace(T*& slot, T* value);
    void SetKindFlag(u8 mask, bool on) { kindFlags = on ? u8(kindFlags | mask) : u8(kindFlags & ~mask); }
    void LoseFocus();
    void ReleaseListItem(ListItem& item);
    // Sets or clears an item's selected flag and its place in listSelection; false (nothing
    // changed) when the selection could not grow.
    bool SetListItemSelected(u32 index, bool selected);
    void ClearListSelection();
    u32 SelectionPlace(u32 index) const;
    // Moves the texts' share from oldBytes to newBytes of text: growth must fit the game budget.
    bool RecountText(u64 oldBytes, u64 newBytes, const char* what);
    template <typename T>
    bool GrowCells(Array<T>& cells, u32 column, T empty);
    f32 EffectiveWidth(f32 k) const;
    f32 ParentFrameAspect(f32 k) const;
    f32 ContentHeight() const { return f32(listItems.GetCount()) * listItemHeight; }
    bool IsUTF8() const { return textEncoding == 1; }
    // The text laid out as it is drawn: glyphs with line-break marks, and when asked the glyphs before breaking, each glyph's
    // position in the component's frame and its advance width. False without font or text.
    // A layout takes what its arrays hold from the game budget before it makes them and gives
    // it back when it goes.
    struct TextLayout {
        GameBudgetShare share;
        Array<u16> glyphs;
        Array<f32> positions;
        Array<f32> widths;
        // The glyphs before line breaking: one per character of the text.
        Array<u16> converted;
        u32 convertedCount = 0;
        u32 count = 0;
        u32 breaks = 0;
    };
    // False, nothing laid out, without a font or text, for a text longer than the renderer draws
    // (GFXFont::kMostLaidOutBytes), when the game budget refuses the layout's arrays (one line)
    // or when a quit stopped it.
    bool LayOutText(TextLayout& layout, bool withPositions) const;
    u32 TextBytes() const { return text.GetCharacterCount(); }
    Vector2 ScreenPointInParent(const HUDElement* other, const Vector2& corner) const;
    void MatchPoint(const HUDElement* other, const Vector2& corner);
    bool CanMatch(const HUDElement* other) const;
};

} // namespace Corvane::EngineCore
