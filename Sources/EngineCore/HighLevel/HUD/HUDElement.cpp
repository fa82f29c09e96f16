/*
 * Implements one HUD component: its links to parent and children, its reference-counted graphics,
 * its geometry, and the list, text, edit and slider behaviour. Frames nest, so geometry is worked
 * out by recursion through the parents, with a detour through the cell when the parent is a list.
 * List and text storage is charged to textShare before it grows, and the charge is taken back when
 * an allocation fails. A list's selection lives both in the item flags and in a sorted array of
 * biased indices, and the two have to change together.
 */
#include "EngineCore/HighLevel/HUD/HUDElement.h"

#include "EngineCore/HighLevel/AI/ScriptInterrupt.h"
#include "EngineCore/HighLevel/HUD/HUDTree.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/LogBudget.h"
#include "EngineCore/LowLevel/Core/LogCategory.h"
#include "EngineCore/LowLevel/Core/Memory.h"
#include "EngineCore/LowLevel/Core/StorageBlock.h"
#include "EngineCore/LowLevel/Graphics/GFXFont.h"
#include "EngineCore/LowLevel/Graphics/GFXPixelMap.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderMap.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"
#include "EngineCore/LowLevel/Movie/MOVMovie.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Corvane::EngineCore {

namespace {

// Bytes of the UTF-8 sequence a lead byte announces; 0 for a byte that cannot lead one.
u32 SequenceLength(u8 lead)
{
    if (lead < 0x80)
        return 1;
    // 0x80 to 0xBF are continuation bytes, found only inside a sequence.
    if (lead < 0xC0)
        return 0;
    if (lead < 0xE0)
        return 2;
    if (lead < 0xF0)
        return 3;
    if (lead < 0xF8)
        return 4;
    // The long forms of early UTF-8 are accepted too: 0xF8 gives 5 and 0xFC gives 6.
    if (lead < 0xFC)
        return 5;
    if (lead < 0xFE)
        return 6;
    return 0;
}

} // namespace

HUDElement::HUDElement() { listScrollTimer.Reset(); }

HUDElement::~HUDElement()
{
    // A list parent points at this element twice, from a cell and from its children array. Both
    // pointers go, or one would be left dangling.
    if (parent != nullptr) {
        if (parent->kind == HUDComponentType::List)
            for (ListItem& item : parent->listItems)
                for (HUDElement*& cell : item.children)
                    if (cell == this)
                        cell = nullptr;
        for (u32 i = 0; i < parent->children.GetCount(); ++i)
            if (parent->children[i] == this) {
                parent->children.RemoveAt(i);
                break;
            }
        parent = nullptr;
    }
    // Putting null into a slot drops the reference it holds and leaves it null.
    Replace(movie, static_cast<MOVMovie*>(nullptr));
    Replace(firstImage, static_cast<GFXTexture*>(nullptr));
    Replace(secondImage, static_cast<GFXTexture*>(nullptr));
    Replace(backgroundImage, static_cast<GFXTexture*>(nullptr));
    Replace(font, static_cast<GFXFont*>(nullptr));
    Replace(listItemBackgroundImage, static_cast<GFXTexture*>(nullptr));
    Replace(listSelectedBackgroundImage, static_cast<GFXTexture*>(nullptr));
    for (GFXTexture*& image : listScrollBarImages)
        Replace(image, static_cast<GFXTexture*>(nullptr));
    Replace(renderMap, static_cast<GFXRenderMap*>(nullptr));
    Replace(pixelMap, static_cast<GFXPixelMap*>(nullptr));
    // Taking the last item each time means no later item has to be shifted down.
    while (listItems.GetCount() > 0)
        RemoveListItemAt(listItems.GetCount() - 1);
    if (opacityWave != nullptr) {
        Memory::Free(opacityWave, true);
        opacityWave = nullptr;
    }
    // The loop counts on a destroyed child taking itself out of this array, which the destructor
    // does through its parent pointer. That is why the children's links are still intact here.
    while (children.GetCount() > 0) {
        HUDElement* child = children[children.GetCount() - 1];
        if (tree != nullptr && tree->IsComponent(child)) {
            tree->DestroyComponent(child);
        } else {
            // Not the tree's: only forget it, so that the loop ends.
            children.RemoveAt(children.GetCount() - 1);
            child->parent = nullptr;
        }
    }
}

template <typename T>
void HUDElement::Replace(T*& slot, T* value)
{
    // Setting the pointer already held must not touch the count: releasing first could destroy the
    // object when this slot has its last reference.
    if (slot == value)
        return;
    if (slot != nullptr)
        slot->Release();
    slot = value;
    if (value != nullptr)
        value->AddRef();
}

// The header's inline setters call these from other files: the copies must exist out of line
// even where the optimiser inlined every call made here.
template void HUDElement::Replace<GFXTexture>(GFXTexture*&, GFXTexture*);
template void HUDElement::Replace<MOVMovie>(MOVMovie*&, MOVMovie*);
template void HUDElement::Replace<GFXRenderMap>(GFXRenderMap*&, GFXRenderMap*);
template void HUDElement::Replace<GFXPixelMap>(GFXPixelMap*&, GFXPixelMap*);
template void HUDElement::Replace<GFXFont>(GFXFont*&, GFXFont*);

namespace {

// The first column is not charged to the share, so 3 columns give 2 counted ones, and 0 or 1 give
// none.
u64 CellsPastFirst(u32 count) { return count > 1 ? count - 1 : 0; }

// What a block of an item's cells holds: its slots, the storage's header and the allocator's own.
template <typename T>
constexpr u64 CellBlockBytes(u32 capacity)
{
    // An array without a block costs nothing. The fixed part is in both the old and the new size
    // of a growing block, so going from 1 to 3 cells is charged for two cells only. The product is
    // formed in 64 bits so that a large capacity does not wrap.
    return capacity > 0 ? u64(capacity) * sizeof(T) + StorageBlock::kHeaderSize + 16 : 0;
}

// An item's record, its place in the selection, its three blocks of cells (a text, an icon and
// a child slot per column, each block made to the columns it holds) and its texts.
u64 ListItemBytes(const HUDElement::ListItem& item)
{
    // Goes by capacity, not count, because the blocks are charged for all they can hold.
    u64 bytes = sizeof(HUDElement::ListItem) + sizeof(u32) + CellBlockBytes<String>(item.texts.GetCapacity()) +
                CellBlockBytes<GFXTexture*>(item.icons.GetCapacity()) +
                CellBlockBytes<HUDElement*>(item.children.GetCapacity());
    for (const String& text : item.texts)
        bytes += text.GetCharacterCount();
    return bytes;
}

// Has to equal ListItemBytes for an item with one cell per block and no text. Otherwise
// AddListItem would take a different amount from the one RemoveListItemAt gives back.
constexpr u64 kNewListItemBytes = sizeof(HUDElement::ListItem) + sizeof(u32) + CellBlockBytes<String>(1) +
                                  CellBlockBytes<GFXTexture*>(1) + CellBlockBytes<HUDElement*>(1);

} // namespace

// Flags are only added here: those an earlier kind switched on stay set.
void HUDElement::SetType(u8 newKind)
{
    // Runs even when the new kind is List again, so that such a call starts over with no items and
    // a single fresh column.
    if (kind == HUDComponentType::List) {
        while (listItems.GetCount() > 0)
            RemoveListItemAt(listItems.GetCount() - 1);
        // The amount to give back is derived from the column count, so this comes before the
        // columns are removed.
        RecountText(CellsPastFirst(listColumns.GetCount()) * sizeof(ListColumn), 0, "List column");
        listColumns.RemoveAll(true, true);
    }
    kind = newKind;
    switch (newKind) {
    case HUDComponentType::Container:
        flags |= kFlagActive;
        break;
    case HUDComponentType::List:
        flags |= kFlagActive | kFlagFocusable;
        // On an empty column array this adds the one column that is free of charge.
        AddListColumn();
        break;
    case HUDComponentType::Button:
    case HUDComponentType::Edit:
    case HUDComponentType::Slider:
    case HUDComponentType::Check:
        flags |= kFlagActive | kFlagFocusable;
        break;
    default:
        break;
    }
}

void HUDElement::LoseFocus()
{
    // Gives up only a focus held by this very element; a focused descendant keeps it.
    if (tree != nullptr && tree->GetFocus() == this)
        tree->SetFocus(nullptr);
}

// Hiding drops the focus and showing again does not bring it back. Deactivation, zero opacity and
// zero size work the same way.
void HUDElement::SetVisible(bool on)
{
    flags = on ? (flags | kFlagVisible) : (flags & ~kFlagVisible);
    if (!on)
        LoseFocus();
}

void HUDElement::SetActive(bool on)
{
    flags = on ? (flags | kFlagActive) : (flags & ~kFlagActive);
    if (!on)
        LoseFocus();
}

void HUDElement::SetOpacity(u8 value)
{
    opacity = value;
    if (value == 0)
        LoseFocus();
}

void HUDElement::SetSize(const Vector2& value)
{
    // An unchanged size returns early, so setting the same value repeatedly does not throw the
    // text layout away.
    if (value.x == size.x && value.y == size.y)
        return;
    size = value;
    // Both dimensions must be zero to lose the focus: a size of (0, 0.5) keeps it.
    if (value.x == 0.0f && value.y == 0.0f)
        LoseFocus();
    // Line breaks depend on the proportions of the box, so a layout made for the old size no
    // longer holds.
    InvalidateTextLayout();
}

void HUDElement::SetZOrder(u8 value)
{
    if (value == zOrder)
        return;
    // Stored before the tree is told, since UpdateZOrder receives only the element and has to find
    // the new value in it.
    zOrder = value;
    if (tree != nullptr)
        tree->UpdateZOrder(this);
}

void HUDElement::SetBackgroundImage(GFXTexture* texture) { Replace(backgroundImage, texture); }
void HUDElement::SetMovie(MOVMovie* value) { Replace(movie, value); }
void HUDElement::SetRenderMap(GFXRenderMap* value) { Replace(renderMap, value); }
void HUDElement::SetPixelMap(GFXPixelMap* value) { Replace(pixelMap, value); }

HUDElement::OpacityWave* HUDElement::SetOpacityWaveModifier(u8 type, f32 base, f32 amplitude, f32 phase,
                                                            f32 frequency)
{
    // The block is made on first use and overwritten by later calls, so the pointer returned stays
    // the same while the values behind it change. Null means that the allocation failed. The
    // destructor frees it.
    if (opacityWave == nullptr) {
        opacityWave = CORVANE_NEW(OpacityWave, MemoryCategory::HUD);
        if (opacityWave == nullptr)
            return nullptr;
    }
    *opacityWave = OpacityWave{type, base, amplitude, phase, frequency};
    return opacityWave;
}

// Hierarchy ------------------------------------------------------------------------------

void HUDElement::AddChild(HUDElement* child)
{
    // Moves child here from its old parent or from the tree's root list. The kind and ancestor
    // checks come before the move, so a child they refuse keeps its place.
    if (kind != HUDComponentType::Container && kind != HUDComponentType::List) {
        LogBudget::GameWarning(LogCategory::None, "Trying to add a child to an element that is not a container");
        return;
    }
    if (child == nullptr || child == this || child->parent == this)
        return;
    // A component cannot hold one of its own ancestors: the loop would never be drawn or freed.
    // One without children is no one's ancestor.
    if (!child->children.IsEmpty())
        for (const HUDElement* up = parent; up != nullptr; up = up->parent)
            if (up == child)
                return;
    // The old parent's RemoveChild puts child on the root list for a moment; it is taken off again
    // below.
    if (child->parent != nullptr)
        child->parent->RemoveChild(child);
    for (HUDElement* existing : children)
        if (existing == child)
            return;
    children.Add(child);
    child->parent = this;
    if (tree != nullptr) {
        // A component with a parent does not belong on the root list, so it leaves that list
        // before its z order is updated.
        HUDTree::RemoveFirst(tree->rootList, child);
        tree->UpdateZOrder(child);
    }
}

void HUDElement::RemoveChild(HUDElement* child)
{
    if (kind != HUDComponentType::Container && kind != HUDComponentType::List) {
        LogBudget::GameWarning(LogCategory::None, "Trying to remove a child from an element that is not a container");
        return;
    }
    for (u32 i = 0; i < children.GetCount(); ++i) {
        if (children[i] != child)
            continue;
        // The child is detached, not destroyed: within a tree it becomes a root component.
        children.RemoveAt(i);
        child->parent = nullptr;
        if (tree != nullptr) {
            // The test keeps a child from being listed as a root twice.
            if (!HUDTree::Contains(tree->rootList, child))
                tree->rootList.Add(child);
            tree->UpdateZOrder(child);
        }
        return;
    }
}

// Geometry -------------------------------------------------------------------------------

// A table rather than a switch: hit testing asks this of every component it passes.
Vector2 HUDElement::GetOriginOffset() const
{
    // Each pair is the way from position to the element's centre, in half sizes. Origin 1 gives
    // (1, 0), so position marks the middle of the left edge; origin 5 gives (1, -1), so it marks
    // the top left corner, with y pointing up.
    static constexpr f32 kOffsets[9][2] = {{0, 0}, {1, 0}, {-1, 0}, {0, -1}, {0, 1}, {1, -1}, {-1, -1}, {1, 1}, {-1, 1}};
    // An origin outside the table is treated as 0, which centres the element on its position.
    const u32 index = origin < 9 ? origin : 0;
    return Vector2(kOffsets[index][0], kOffsets[index][1]);
}

// The height-to-width ratio of the frame this component is placed in: its parent's, narrowed to
// the cell when the parent is a list and the component sits in one of its cells.
f32 HUDElement::ParentFrameAspect(f32 k) const
{
    if (parent == nullptr)
        return 1.0f;
    // GetAspectFactor calls this method in turn for the parent, so the ratio is built up from the
    // root, one ancestor at a time.
    f32 a = parent->GetAspectFactor(k);
    u32 row;
    u32 column;
    if (parent->kind == HUDComponentType::List && parent->FindListCell(this, row, column)) {
        Vector2 low;
        Vector2 high;
        parent->GetListCellFrame(row, column, low, high);
        f32 cw = high.x - low.x;
        // A cell 2 wide and 0.5 high in a parent of ratio 1 gives 0.25. A cell without width gives
        // 0 rather than a division by zero.
        a = cw != 0.0f ? a * ((high.y - low.y) / cw) : 0.0f;
    }
    return a;
}

f32 HUDElement::GetAspectFactor(f32 k) const
{
    // A root of size (0.5, 0.25) has the ratio 1 * 0.25 / 0.5 = 0.5. With the aspect-invariant
    // flag and k = 0.5 its width becomes 0.5 * 1 * 0.5 = 0.25, and the ratio 1.
    f32 a = ParentFrameAspect(k);
    f32 w = (flags & kFlagAspectInvariant) != 0 ? size.x * a * k : size.x;
    return w != 0.0f ? a * (size.y / w) : 0.0f;
}

f32 HUDElement::EffectiveWidth(f32 k) const
{
    // Returning here saves the walk up the ancestors, which may search a list's cells at each
    // level. The width worked out below must follow the same formula as in GetAspectFactor, or an
    // element's place and proportions would disagree.
    if ((flags & kFlagAspectInvariant) == 0)
        return size.x;
    return size.x * k * ParentFrameAspect(k);
}

Vector2 HUDElement::LocalToScreenSpace(const Vector2& point, f32 k) const
{
    // Takes a point from this element's -1..1 frame to its parent's, then lets the parent do the
    // same until there is none left. The halves are there because size spans the whole frame,
    // which is 2 units wide: a centred element at (0, 0) with size (1, 1) sends its corner (1, 1)
    // to (0.5, 0.5).
    f32 w = EffectiveWidth(k);
    f32 h = size.y;
    Vector2 o = GetOriginOffset();
    Vector2 q(position.x + w * point.x / 2.0f + w * o.x / 2.0f, position.y + h * point.y / 2.0f + h * o.y / 2.0f);
    if (parent == nullptr)
        return q;
    u32 row;
    u32 column;
    if (parent->kind == HUDComponentType::List && parent->FindListCell(this, row, column)) {
        Vector2 low;
        Vector2 high;
        parent->GetListCellFrame(row, column, low, high);
        // A component in a cell treats the cell as its -1..1 frame: q.x = -1 falls on low.x, 0 on
        // the middle and 1 on high.x.
        q = Vector2(low.x + (high.x - low.x) * (q.x + 1.0f) / 2.0f, low.y + (high.y - low.y) * (q.y + 1.0f) / 2.0f);
    }
    return parent->LocalToScreenSpace(q, k);
}

Vector2 HUDElement::ScreenToLocalSpace(const Vector2& point, f32& s, f32 k) const
{
    // Ancestors are undone first, outermost to innermost. Callers start s at 1; after this call it
    // holds the parent's height-to-width ratio, and on return this element's own.
    Vector2 p = parent != nullptr ? parent->ScreenToLocalSpace(point, s, k) : point;
    f32 w = size.x;
    if ((flags & kFlagAspectInvariant) != 0)
        w *= s * k;
    f32 h = size.y;
    Vector2 o = GetOriginOffset();
    // Updated only after w has used the parent's ratio: the other order would scale the width by
    // this element's own proportions.
    s = w != 0.0f ? h / w * s : 0.0f;
    // With position 0.5, width 0.5 and a centred origin, p.x = 0.75 gives 0.25 / 0.5 * 2 = 1, the
    // right edge. An axis without extent gives 0 for any point.
    f32 x = w != 0.0f ? (p.x - (position.x + w * o.x / 2.0f)) / w * 2.0f : 0.0f;
    f32 y = h != 0.0f ? (p.y - (position.y + h * o.y / 2.0f)) / h * 2.0f : 0.0f;
    return Vector2(x, y);
}

bool HUDElement::CanMatch(const HUDElement* other) const
{
    // The tree is asked about the pointer before anything is read through it.
    return tree != nullptr && other != nullptr && tree->IsComponent(other);
}

Vector2 HUDElement::ScreenPointInParent(const HUDElement* other, const Vector2& corner) const
{
    // Goes from other's frame to the screen and back down into the parent's frame, in which
    // position and size are expressed. A root stops at the screen point. Callers must have passed
    // CanMatch, because tree and other are used untested.
    f32 k = tree->GetInverseAspectFactor();
    Vector2 point = other->LocalToScreenSpace(corner, k);
    if (parent != nullptr) {
        f32 s = 1.0f;
        point = parent->ScreenToLocalSpace(point, s, k);
    }
    return point;
}

void HUDElement::MatchPoint(const HUDElement* other, const Vector2& corner)
{
    // Only position changes, so the matched point of other lands on whichever point of this
    // element its origin anchors: with origin 5, the top left corner.
    if (CanMatch(other))
        position = ScreenPointInParent(other, corner);
}

void HUDElement::MatchScreenSpaceCenter(const HUDElement* other) { MatchPoint(other, Vector2(0.0f, 0.0f)); }
void HUDElement::MatchScreenSpaceBottomLeftCorner(const HUDElement* other) { MatchPoint(other, Vector2(-1.0f, -1.0f)); }
void HUDElement::MatchScreenSpaceTopLeftCorner(const HUDElement* other) { MatchPoint(other, Vector2(-1.0f, 1.0f)); }
void HUDElement::MatchScreenSpaceBottomRightCorner(const HUDElement* other) { MatchPoint(other, Vector2(1.0f, -1.0f)); }
void HUDElement::MatchScreenSpaceTopRightCorner(const HUDElement* other) { MatchPoint(other, Vector2(1.0f, 1.0f)); }

void HUDElement::MatchScreenSpaceWidth(const HUDElement* other)
{
    if (!CanMatch(other))
        return;
    // Opposite corners are converted and subtracted, so other's position cancels out and its
    // extent remains, in the parent's units: edges at 0.75 and 0.25 give a width of 0.5.
    Vector2 high = ScreenPointInParent(other, Vector2(1.0f, 1.0f));
    Vector2 low = ScreenPointInParent(other, Vector2(-1.0f, -1.0f));
    SetSize(Vector2(high.x - low.x, size.y));
}

void HUDElement::MatchScreenSpaceHeight(const HUDElement* other)
{
    if (!CanMatch(other))
        return;
    Vector2 high = ScreenPointInParent(other, Vector2(1.0f, 1.0f));
    Vector2 low = ScreenPointInParent(other, Vector2(-1.0f, -1.0f));
    // Goes through SetSize so that the focus and the text layout follow the new height.
    SetSize(Vector2(size.x, high.y - low.y));
}

// Lists ----------------------------------------------------------------------------------

// A list's first column comes with it; the others are counted with its texts.
u32 HUDElement::AddListColumn()
{
    const bool counted = !listColumns.IsEmpty();
    if (counted && !RecountText(0, sizeof(ListColumn), "List column"))
        return kNoIndex;
    const u32 index = listColumns.Add(ListColumn());
    // The array could not grow, so the charge goes back; a first column has none to return.
    if (index == kNoIndex && counted)
        RecountText(sizeof(ListColumn), 0, "List column");
    return index;
}

// Grows a cell array of an item to hold column, its block made to that size and counted first.
template <typename T>
bool HUDElement::GrowCells(Array<T>& cells, u32 column, T empty)
{
    // Makes cells[column] usable, filling the gap before it with empty. It never shrinks an array,
    // so a true result can also mean that nothing had to be done.
    if (cells.GetCount() > column)
        return true;
    const u32 capacity = cells.GetCapacity();
    if (capacity <= column) {
        const u64 oldBytes = CellBlockBytes<T>(capacity);
        // The setters below accept only columns under the column limit, a u32, so column + 1
        // cannot wrap to 0.
        const u64 newBytes = CellBlockBytes<T>(column + 1);
        if (!RecountText(oldBytes, newBytes, "List cell"))
            return false;
        // Grow is given the number of cells to add: reaching column 4 from a capacity of 1 asks
        // for 5 - 1 = 4.
        if (!cells.Grow(column + 1 - capacity)) {
            // The same two sizes the other way round give back exactly what was taken.
            RecountText(newBytes, oldBytes, "List cell");
            return false;
        }
    }
    while (cells.GetCount() <= column)
        cells.Add(empty);
    return true;
}

bool HUDElement::RecountText(u64 oldBytes, u64 newBytes, const char* what)
{
    // The subtraction is made only in the direction that is not negative, since unsigned values
    // would wrap. Going from 10 to 25 bytes takes 15 and may be refused; going from 25 to 10 frees
    // 15 and succeeds.
    if (newBytes > oldBytes)
        return textShare.Take(newBytes - oldBytes, what);
    const u64 freed = oldBytes - newBytes;
    textShare.ShrinkTo(textShare.GetBytes() > freed ? textShare.GetBytes() - freed : 0);
    return true;
}

u32 HUDElement::AddListItem(const String& value, GFXTexture* icon)
{
    // The item's share includes its place in the selection, taken whether or not it is selected,
    // and its first column's cells, each block made to hold one.
    const u64 bytes = kNewListItemBytes + value.GetCharacterCount();
    if (!RecountText(0, bytes, "List item"))
        return kNoIndex;
    u32 index = listItems.AddEmpty(1, true);
    if (index == kNoIndex) {
        RecountText(bytes, 0, "List item");
        return kNoIndex;
    }
    ListItem& item = listItems[index];
    // Each block gets exactly one cell, which is the size kNewListItemBytes was charged for.
    if (!item.texts.Grow(1) || !item.icons.Grow(1) || !item.children.Grow(1)) {
        // Some blocks may exist and others not. The charge is first brought down to what the item
        // really holds, because RemoveListItemAt gives back just that amount.
        RecountText(bytes, ListItemBytes(item), "List item");
        RemoveListItemAt(index);
        return kNoIndex;
    }
    item.texts.Add(value);
    // The slot has to start as null: Replace would release whatever pointer it found there.
    item.icons.Add(nullptr);
    Replace(item.icons[0], icon);
    item.children.Add(nullptr);
    return index;
}

void HUDElement::ReleaseListItem(ListItem& item)
{
    // Empties the item but leaves its record in the list. Unlike RemoveChild, this destroys the
    // cells' components instead of making them roots.
    for (GFXTexture*& icon : item.icons)
        Replace(icon, static_cast<GFXTexture*>(nullptr));
    for (u32 c = 0; c < item.children.GetCount(); ++c) {
        HUDElement* child = item.children[c];
        // The cell, the children entry and the parent link are all cleared before the child is
        // destroyed. Its destructor then finds no parent and does not search this list in the
        // middle of the removal.
        item.children[c] = nullptr;
        if (child == nullptr)
            continue;
        for (u32 i = 0; i < children.GetCount(); ++i)
            if (children[i] == child) {
                children.RemoveAt(i);
                break;
            }
        child->parent = nullptr;
        // A child the tree does not know is only forgotten.
        if (tree != nullptr && tree->IsComponent(child)) {
            HUDTree::RemoveFirst(tree->rootList, child);
            tree->DestroyComponent(child);
        }
    }
}

void HUDElement::RemoveListItemAt(u32 index)
{
    if (index >= listItems.GetCount())
        return;
    ReleaseListItem(listItems[index]);
    // Measured while the record still exists, and after its components have gone.
    RecountText(ListItemBytes(listItems[index]), 0, "List item");
    listItems.RemoveAt(index);
    // The selected items after the removed one move down one place: the side with fewer entries
    // is renumbered, the later one through the bias (those before then move up with it).
    u32 at = SelectionPlace(index);
    // Stored values are the item's index plus the bias, in ascending order, so subtracting the
    // bias gives the index back.
    if (at < listSelection.GetCount() && listSelection[at] - listSelectionBias == index)
        listSelection.RemoveAt(at);
    if (listSelection.IsEmpty()) {
        // With no entries left the bias applies to nothing, so it can start from 0 again.
        listSelectionBias = 0;
    } else if (at < listSelection.GetCount() - at) {
        // With items 2, 5 and 9 selected and bias 0, removing item 3 gives at = 1. One entry lies
        // before it and two after, so the stored 2 becomes 3 and the bias 1: the selection now
        // reads 2, 4, 8.
        for (u32 i = 0; i < at; ++i)
            ++listSelection[i];
        ++listSelectionBias;
    } else {
        // Removing item 6 from the same selection gives at = 2, and only the 9 has to become 8.
        for (u32 i = at; i < listSelection.GetCount(); ++i)
            --listSelection[i];
    }
    // The bias never wraps: past half the range the stored values are taken back to indices.
    if (listSelectionBias >= 0x80000000u) {
        for (u32& stored : listSelection)
            stored -= listSelectionBias;
        listSelectionBias = 0;
    }
}

u32 HUDElement::SelectionPlace(u32 index) const
{
    // Finds the first stored value not below the wanted one: the item's own entry if it is
    // selected, otherwise the place to insert it. The binary search needs the array sorted, which
    // inserting at this place preserves.
    return u32(std::lower_bound(listSelection.begin(), listSelection.end(), index + listSelectionBias) -
               listSelection.begin());
}

void HUDElement::RemoveAllListItems()
{
    // Going from the last item down means the selection entries of the others never need
    // renumbering.
    while (listItems.GetCount() > 0)
        RemoveListItemAt(listItems.GetCount() - 1);
    listScrollTarget = 0.0f;
    listScrollPosition = 0.0f;
    listScrollSpeed = 0.0f;
}

namespace HUDElementListCells {
// One value shared by all lists. Lowering it trims no existing cells; it only makes the setters
// below refuse columns at or past it.
u32 columnLimit = HUDElement::kDefaultListCellColumnLimit;
} // namespace HUDElementListCells

void HUDElement::SetListCellColumnLimit(u32 limit) { HUDElementListCells::columnLimit = limit; }
u32 HUDElement::GetListCellColumnLimit() { return HUDElementListCells::columnLimit; }

bool HUDElement::SetListItemTextAt(u32 item, u32 column, const String& value)
{
    if (item >= listItems.GetCount() || column >= HUDElementListCells::columnLimit)
        return false;
    Array<String>& texts = listItems[item].texts;
    // Growing comes before the comparison, so setting an empty text still makes the cell exist.
    if (!GrowCells(texts, column, String("")))
        return false;
    if (texts[column] == value)
        return true;
    // Only the difference is charged, and before the assignment: a refused text leaves the old one
    // in place.
    if (!RecountText(texts[column].GetCharacterCount(), value.GetCharacterCount(), "List item text"))
        return false;
    texts[column] = value;
    return true;
}

bool HUDElement::SetListItemIconAt(u32 item, u32 column, GFXTexture* icon)
{
    if (item >= listItems.GetCount() || column >= HUDElementListCells::columnLimit)
        return false;
    Array<GFXTexture*>& icons = listItems[item].icons;
    if (!GrowCells(icons, column, static_cast<GFXTexture*>(nullptr)))
        return false;
    // Takes a reference to the new icon and drops the old one's; null clears the cell.
    Replace(icons[column], icon);
    return true;
}

bool HUDElement::SetListItemChildAt(u32 item, u32 column, HUDElement* child)
{
    if (item >= listItems.GetCount() || column >= HUDElementListCells::columnLimit)
        return false;
    // A cell holds a component of the list's own tree that does not contain the list: the list
    // itself or an ancestor would make the hierarchy a loop.
    if (child != nullptr) {
        if (child->tree != tree)
            return false;
        // The walk starts at the list itself, so both the list and its ancestors are refused.
        for (const HUDElement* up = this; up != nullptr; up = up->parent)
            if (up == child)
                return false;
    }
    Array<HUDElement*>& cells = listItems[item].children;
    if (!GrowCells(cells, column, static_cast<HUDElement*>(nullptr)))
        return false;
    HUDElement* previous = cells[column];
    if (previous == child)
        return true;
    // The component that was in the cell is not destroyed: RemoveChild makes it a root of the
    // tree.
    if (previous != nullptr)
        RemoveChild(previous);
    if (child != nullptr)
        AddChild(child);
    listItems[item].children[column] = child;
    return true;
}

void HUDElement::SetListColumnWidthAt(u32 column, f32 width)
{
    if (column < listColumns.GetCount())
        listColumns[column].width = width;
}

void HUDElement::SetListColumnHorizontalAlignmentAt(u32 column, u8 alignment)
{
    if (column < listColumns.GetCount())
        listColumns[column].horizontalAlignment = alignment;
}

void HUDElement::SetListColumnVerticalAlignmentAt(u32 column, u8 alignment)
{
    if (column < listColumns.GetCount())
        listColumns[column].verticalAlignment = alignment;
}

// Applies the selection rules and leaves the change itself to SetListItemSelected. True means that
// the item's state changed; asking for the state it already has gives false.
bool HUDElement::SelectListItemAt(u32 index, bool select)
{
    if (index >= listItems.GetCount())
        return false;
    ListItem& item = listItems[index];
    if (((item.flags & kItemSelected) != 0) == select)
        return false;
    if ((kindFlags & kListSingleSelection) != 0) {
        if (!select) {
            // With this flag a single selection can be replaced by choosing another item, but not
            // taken back on its own.
            if ((kindFlags & kListNoSingleToggling) != 0)
                return false;
            return SetListItemSelected(index, false);
        }
        // The earlier choice is dropped before the disabled test below, so choosing a disabled
        // item ends with nothing selected.
        ClearListSelection();
    } else if (!select) {
        return SetListItemSelected(index, false);
    }
    if ((item.flags & kItemSelectionDisabled) != 0)
        return false;
    return SetListItemSelected(index, true);
}

bool HUDElement::SetListItemSelected(u32 index, bool selected)
{
    ListItem& item = listItems[index];
    if (((item.flags & kItemSelected) != 0) == selected)
        return true;
    u32 at = SelectionPlace(index);
    if (selected) {
        // The entry goes in before the flag is set, so a failed insertion leaves array and flag
        // agreeing.
        if (!listSelection.InsertAt(at, index + listSelectionBias))
            return false;
        item.flags |= kItemSelected;
    } else {
        if (at < listSelection.GetCount() && listSelection[at] - listSelectionBias == index)
            listSelection.RemoveAt(at);
        item.flags &= ~kItemSelected;
    }
    return true;
}

void HUDElement::ClearListSelection()
{
    // Only the selected items are visited. The bias is still needed to turn stored values into
    // indices, so it is reset last.
    for (u32 stored : listSelection)
        listItems[stored - listSelectionBias].flags &= ~kItemSelected;
    listSelection.RemoveAll(true, false);
    listSelectionBias = 0;
}

bool HUDElement::ToggleListItemSelectionAt(u32 index)
{
    if (index >= listItems.GetCount())
        return false;
    return SelectListItemAt(index, (listItems[index].flags & kItemSelected) == 0);
}

void HUDElement::SelectListAllItems(bool select)
{
    // With single selection each item replaces the one before, so selecting all leaves at most one
    // selected.
    for (u32 i = 0; i < listItems.GetCount(); ++i)
        SelectListItemAt(i, select);
}

void HUDElement::DisableListItemSelectionAt(u32 index, bool disable)
{
    if (index >= listItems.GetCount())
        return;
    if (!disable) {
        listItems[index].flags &= ~kItemSelectionDisabled;
        return;
    }
    // The disabled flag stands in the way of selecting only, so setting it first does not block
    // the deselection below.
    listItems[index].flags |= kItemSelectionDisabled;
    if ((listItems[index].flags & kItemSelected) != 0)
        SelectListItemAt(index, false);
}

void HUDElement::EnableListSelection(bool enable)
{
    SetKindFlag(kListSelectionDisabled, !enable);
    // Enabling again does not restore the items deselected here.
    if (!enable)
        for (u32 i = 0; i < listItems.GetCount(); ++i)
            SelectListItemAt(i, false);
}

u32 HUDElement::GetListSelectedItemCount() const
{
    return listSelection.GetCount();
}

u32 HUDElement::GetListSelectedItemAt(u32 n) const
{
    // Entries come in item order, not in the order of selection: after selecting item 7 and then
    // item 2, n = 0 gives 2.
    return n < listSelection.GetCount() ? listSelection[n] - listSelectionBias : kNoIndex;
}

f32 HUDElement::GetListMaxVerticalScrollPos() const
{
    f32 c = ContentHeight();
    // Scroll positions are fractions of the content's height. Content 4 views high gives 1 - 1/4 =
    // 0.75, the position at which its last quarter is in view. The margin above 1 keeps rounding
    // from making content that just fits scrollable.
    return c > 1.000001f ? 1.0f - 1.0f / c : 0.0f;
}

void HUDElement::SetListVerticalScrollPos(f32 value)
{
    f32 m = GetListMaxVerticalScrollPos();
    value = value < 0.0f ? 0.0f : (value > m ? m : value);
    // A NaN fails both comparisons above and passes through unclamped; the negated test catches
    // it.
    if (!(value >= 0.0f))
        value = 0.0f;
    listScrollTarget = value;
    // With smooth scrolling the displayed position stays behind, and UpdateListScrolling moves it
    // towards the target.
    if ((kindFlags & kListSmoothScrolling) == 0)
        listScrollPosition = value;
    listScrollSpeed = 0.0f;
}

void HUDElement::ScrollListUp()
{
    f32 c = ContentHeight();
    // Moves by one item: an item height of 0.1 in content 4 views high is a step of 0.025.
    // Counting from the target rather than the displayed position lets quick repeated calls add
    // up.
    if (c > 1.000001f)
        SetListVerticalScrollPos(listScrollTarget - listItemHeight / c);
}

void HUDElement::ScrollListDown()
{
    f32 c = ContentHeight();
    if (c > 1.000001f)
        SetListVerticalScrollPos(listScrollTarget + listItemHeight / c);
}

void HUDElement::SetListFingerScrollingInertia(f32 inertia)
{
    // The larger the value, the slower the scroll speed dies out. Below 0.001 UpdateListScrolling
    // stops it after one step.
    listInertia = inertia < 0.0f ? 0.0f : (inertia > 9999.0f ? 9999.0f : inertia);
}

void HUDElement::UpdateListScrolling()
{
    bool fading = (kindFlags & kListScrollBarFading) != 0;
    // At rest, with no scroll bar left to fade out, the timer is not touched, so the first step
    // after a rest can see a long interval.
    if (std::fabs(listScrollTarget - listScrollPosition) < 1e-6f && std::fabs(listScrollSpeed) < 1e-6f &&
        (!fading || listScrollBarVisibility < 1e-6f))
        return;
    listScrollTimer.Update();
    f32 dt = listScrollTimer.GetElapsed();
    // The position moves by 5 * dt of the remaining distance, at most half of it with this cap. A
    // dt above 0.2 would carry it past the target.
    if (dt > 0.1f)
        dt = 0.1f;
    if (std::fabs(listScrollSpeed) >= 1e-6f) {
        f32 m = GetListMaxVerticalScrollPos();
        f32 target = listScrollTarget + listScrollSpeed;
        listScrollTarget = target < 0.0f ? 0.0f : (target > m ? m : target);
        listScrollPosition += 5.0f * dt * (listScrollTarget - listScrollPosition);
        if (listInertia >= 0.001f) {
            f32 part = dt / listInertia;
            // With dt 0.05 and inertia 0.5 a tenth of the speed is lost. Limiting the part to 1
            // lets the speed reach zero but not change sign.
            listScrollSpeed -= listScrollSpeed * (part < 1.0f ? part : 1.0f);
        } else {
            listScrollSpeed = 0.0f;
        }
    } else {
        listScrollPosition += 5.0f * dt * (listScrollTarget - listScrollPosition);
    }
    if (fading) {
        // The bar is fully visible while the list moves. Once it has settled, the bar loses 2 * dt
        // per update and is gone after half a unit of time.
        if (std::fabs(listScrollTarget - listScrollPosition) >= 0.001f || std::fabs(listScrollSpeed) >= 1e-6f) {
            listScrollBarVisibility = 1.0f;
        } else {
            listScrollBarVisibility -= 2.0f * dt;
            if (listScrollBarVisibility < 0.0f)
                listScrollBarVisibility = 0.0f;
        }
    }
    // Starts a new interval, so the next update measures from here.
    listScrollTimer.Reset();
}

i32 HUDElement::GetListFirstVisibleItem(f32& hiddenFraction) const
{
    hiddenFraction = 0.0f;
    u32 n = listItems.GetCount();
    // -1 is kept for an empty list, so callers can tell it from item 0.
    if (n == 0)
        return -1;
    f32 m = GetListMaxVerticalScrollPos();
    // Content that fits or is not scrolled starts at item 0. The zero height is caught here
    // because it is a divisor below.
    if (m == 0.0f || listScrollPosition == 0.0f || listItemHeight == 0.0f)
        return 0;
    f32 c = ContentHeight();
    // At position 0.5 in content 4 views high, 2 views are scrolled away. With items 0.3 high that
    // is 6.67 items, so item 6 comes first, with 0.67 of it hidden.
    f32 index = std::trunc(listScrollPosition * c / listItemHeight);
    hiddenFraction = std::fmod(listScrollPosition * c, listItemHeight) / listItemHeight;
    return index < 0.0f ? 0 : i32(index);
}

i32 HUDElement::GetListLastVisibleItem(f32& visibleFraction) const
{
    visibleFraction = 0.0f;
    u32 n = listItems.GetCount();
    if (n == 0)
        return -1;
    f32 m = GetListMaxVerticalScrollPos();
    if (m == 0.0f || listScrollPosition == m || listItemHeight == 0.0f)
        return i32(n - 1);
    f32 c = ContentHeight();
    // Works out the view's bottom edge, in items. Content 4 views high has a maximum of 0.75; at
    // position 0.375 the edge is at 0.5 * 3 + 1 = 2.5 views, which is 8.33 items of height 0.3.
    f32 a = (listScrollPosition / m * (c - 1.0f) + 1.0f) / listItemHeight;
    f32 e = std::trunc(a);
    if (e >= 0.0f && e <= f32(n - 1)) {
        // For 8.33 this gives 8 - 8.33 + 1 = 0.67, the share of item 8 that lies past the bottom
        // edge.
        visibleFraction = e - a + 1.0f;
        return i32(e);
    }
    return i32(n - 1);
}

bool HUDElement::FindListCell(const HUDElement* child, u32& row, u32& column) const
{
    if (child == nullptr)
        return false;
    // Searches cell by cell, and the geometry methods do so for each list they pass. The outputs
    // are written only on a match, so they must not be read after a false result.
    for (u32 i = 0; i < listItems.GetCount(); ++i)
        for (u32 c = 0; c < listItems[i].children.GetCount(); ++c)
            if (listItems[i].children[c] == child) {
                row = i;
                column = c;
                return true;
            }
    return false;
}

// In the list's own -1..1 frame. Rows stack down from the top as the displayed scroll position
// moves the content up; columns share the items area left of the scroll bar.
void HUDElement::GetListCellFrame(u32 row, u32 column, Vector2& min, Vector2& max) const
{
    f32 before = 0.0f;
    for (u32 j = 0; j < column && j < listColumns.GetCount(); ++j)
        before += listColumns[j].width;
    // An item can have cells in columns the list has not added; those get a frame of no width.
    f32 width = column < listColumns.GetCount() ? listColumns[column].width : 0.0f;
    f32 area = 1.0f - listScrollBarWidth;
    // Measured in view heights from the bottom. Unscrolled, row 2 with an item height of 0.1 has
    // its top at 0.8 and its bottom at 0.7, which the last step turns into 0.6 and 0.4 in the
    // -1..1 frame.
    f32 top = 1.0f + listScrollPosition * ContentHeight() - f32(row) * listItemHeight;
    f32 u0 = area * before;
    f32 u1 = u0 + area * width;
    min = Vector2(2.0f * u0 - 1.0f, 2.0f * (top - listItemHeight) - 1.0f);
    max = Vector2(2.0f * u1 - 1.0f, 2.0f * top - 1.0f);
}

Vector2 HUDElement::GetListScrollBarThumbMin() const
{
    // Coordinates run from 0 to 1, with an arrow at each end of the track. The thumb covers 1 - m
    // of the track, the share of the content in view: with arrows of 0.1 and m = 0.75, an
    // unscrolled thumb reaches from 0.7 to 0.9. At position m its lower end meets the lower arrow.
    f32 m = GetListMaxVerticalScrollPos();
    return Vector2(1.0f - listScrollBarWidth,
                   (1.0f - listArrowHeight) - (1.0f - 2.0f * listArrowHeight) * (1.0f - m + listScrollPosition));
}

Vector2 HUDElement::GetListScrollBarThumbMax() const
{
    return Vector2(1.0f, (1.0f - listArrowHeight) - (1.0f - 2.0f * listArrowHeight) * listScrollPosition);
}

// Texts and edits ------------------------------------------------------------------------

// Glyphs are made by the font rasteriser, which is not part of the engine yet: there is
// nothing to prepare until it lands.
void HUDElement::PrepareTextGlyphs() {}

// The component holds its own reference: a script's font stays alive after the script's
// reference to it goes.
void HUDElement::SetTextFont(GFXFont* value)
{
    if (font == value)
        return;
    Replace(font, value);
    PrepareTextGlyphs();
}

bool HUDElement::SetText(const String& value)
{
    // The lengths are compared first, so memcmp stays within both buffers. An unchanged text
    // counts as success and keeps its layout.
    if (text.GetCharacterCount() == value.GetCharacterCount() &&
        std::memcmp(text.GetBuffer(), value.GetBuffer(), value.GetCharacterCount()) == 0)
        return true;
    // A refused charge leaves the old text and its layout as they were.
    if (!RecountText(text.GetCharacterCount(), value.GetCharacterCount(), "HUD text"))
        return false;
    text = value;
    InvalidateTextLayout();
    PrepareTextGlyphs();
    return true;
}

// Lays the text out from scratch into the caller's buffers and keeps nothing in the element. Line
// counting needs only the breaks; finding the cursor from a point asks for positions as well.
bool HUDElement::LayOutText(TextLayout& layout, bool withPositions) const
{
    const u32 length = text.GetCharacterCount();
    // What the renderer does not draw is not laid out either: the line counts stay those of
    // what is on screen.
    if (font == nullptr || length == 0 || length > GFXFont::kMostLaidOutBytes)
        return false;
    // Room for a line-break mark after every glyph and the terminator.
    const u32 room = 2 * length + 1;
    // The glyphs and the layout's copy of them; with positions, the positions, widths, line
    // widths and the glyphs before breaking too.
    u64 bytes = u64(room) * sizeof(u16) + u64(length + 1) * sizeof(u16);
    // Of the four floats per slot two are a position and one is a width. The fourth covers the
    // line widths that GetEditCursorPositionAtPoint allocates later.
    if (withPositions)
        bytes += u64(room) * 4 * sizeof(f32) + u64(length + 1) * sizeof(u16);
    // Charged to the layout's own share, not the element's, and before the first array is made.
    if (!layout.share.Take(bytes, "HUD text layout"))
        return false;
    // The box is as wide as the component on screen, in units of its height.
    const f32 k = tree != nullptr ? tree->GetInverseAspectFactor() : 1.0f;
    const f32 aspect = tree != nullptr ? tree->GetAspectFactor() : 1.0f;
    const Vector2 low = LocalToScreenSpace(Vector2(-1.0f, -1.0f), k);
    const Vector2 high = LocalToScreenSpace(Vector2(1.0f, 1.0f), k);
    const f32 screenHeight = high.y - low.y;
    // An aspect of 1.5 with a box 1 wide and 0.5 high gives 3. A box without height gets width 0
    // instead of a division by zero.
    const f32 boxWidth = screenHeight != 0.0f ? aspect * (high.x - low.x) / screenHeight : 0.0f;
    // A dynamic font prepares the glyphs of this text before the conversion below asks for them.
    if (font->GetKind() == GFXFont::kKindDynamic)
        font->PrepareTextGlyphs(text.GetBuffer(), length, true, ScriptInterrupt::Due);
    if (layout.glyphs.AddEmpty(room, false) == kInvalidIndex)
        return false;
    if (withPositions && (layout.positions.AddEmpty(2 * room, false) == kInvalidIndex ||
                          layout.widths.AddEmpty(room, false) == kInvalidIndex))
        return false;
    std::memset(layout.glyphs.GetItems(), 0, room * sizeof(u16));
    if (withPositions) {
        std::memset(layout.positions.GetItems(), 0, 2 * room * sizeof(f32));
        std::memset(layout.widths.GetItems(), 0, room * sizeof(f32));
    }
    u16 cursor = GFXFont::kNoCursor;
    if (!font->ConvertTextToGlyphs(layout.glyphs.GetItems(), &layout.count, text.GetBuffer(), length, &cursor,
                                   IsUTF8() ? GFXFont::kConvertUTF8 : 0))
        return false;
    // The line breaker works on the glyph buffer itself. This copy, terminator included, is what
    // later tells its marks from the text's own glyphs.
    if (withPositions) {
        if (layout.converted.AddEmpty(layout.count + 1, false) == kInvalidIndex)
            return false;
        std::memcpy(layout.converted.GetItems(), layout.glyphs.GetItems(), (layout.count + 1) * sizeof(u16));
        layout.convertedCount = layout.count;
    }
    u8 overflow = 0;
    layout.breaks = font->BreakTextLines(layout.glyphs.GetItems(), room, &layout.count, textCase == 1 ? 1 : 0, false,
                                         &overflow, &cursor, withPositions ? layout.positions.GetItems() : nullptr,
                                         letterSpacing, lineSpacing, textHeight, boxWidth,
                                         withPositions ? layout.widths.GetItems() : nullptr, ScriptInterrupt::Due);
    // A layout stopped for a quit lays out nothing.
    return !(overflow != 0 && ScriptInterrupt::Due());
}

u32 HUDElement::GetTextTotalLineCount() const
{
    TextLayout layout;
    if (!LayOutText(layout, false))
        return 0;
    // Breaks stand between lines, so 3 breaks mean 4 lines. The 0 above means that nothing was
    // laid out, as for an empty text or a missing font.
    return layout.breaks + 1;
}

u16 HUDElement::GetEditCursorPositionAtPoint(const Vector2& point) const
{
    // The present cursor is the answer whenever no layout can be had or no glyph qualifies.
    u16 result = editCursor;
    TextLayout layout;
    if (!LayOutText(layout, true) || layout.count == 0)
        return result;
    const u16* glyphs = layout.glyphs.GetItems();
    const f32* positions = layout.positions.GetItems();
    const f32* widths = layout.widths.GetItems();
    const u32 count = layout.count;
    const u16 newline = font->GetNewlineGlyph();

    // Positions are in the component's frame (-1 to +1, top at +1), where a line is twice the text
    // height tall: a vertically centred text moves down by the room it leaves free.
    const f32 lineAdvance = (1.0f + lineSpacing) * textHeight;
    // With a text height of 0.1, a line spacing of 0.2 and 2 breaks, the height is 0.1 + 2 * 0.12
    // = 0.34, and a centred text moves down by 0.66. A text that fills the box is not moved.
    const f32 height = textHeight + f32(layout.breaks) * lineAdvance;
    const f32 y0 = verticalTextAlignment == 0 && height < 0.999999f ? 1.0f - height : 0.0f;

    // Each glyph's line width: the sum of the advances of the glyphs between two line ends.
    Array<f32> lineWidths;
    if (lineWidths.AddEmpty(count, false) == kInvalidIndex)
        return result;
    f32* lineWidth = lineWidths.GetItems();
    for (u32 start = 0; start < count;) {
        u32 end = start;
        f32 sum = 0.0f;
        while (end < count) {
            const u16 glyph = glyphs[end];
            // A line-break mark belongs to the line it ends but adds no width, while a newline
            // glyph adds its own.
            if (glyph != GFXFont::kLineBreak)
                sum += widths[end];
            ++end;
            if (glyph == GFXFont::kLineBreak || glyph == newline)
                break;
        }
        for (u32 i = start; i < end; ++i)
            lineWidth[i] = sum;
        start = end;
    }

    f32 s = 1.0f;
    const f32 k = tree != nullptr ? tree->GetInverseAspectFactor() : 1.0f;
    const Vector2 p = ScreenToLocalSpace(point, s, k);

    // The layout inserts a mark where it splits a word or breaks after punctuation; those marks
    // are no characters of the text and do not count in the result.
    const u16* converted = layout.converted.GetItems();
    const u16 space = font->GetGlyphIndex(' ');
    const u16 tab = font->GetTabGlyph();
    const u16 carriageReturn = font->GetCarriageReturnGlyph();
    f32 bestLine = 9999.0f;
    f32 bestColumn = 9999.0f;
    u32 character = 0;
    for (u32 i = 0; i < count; ++i) {
        const u16 glyph = glyphs[i];
        // The counter runs over the converted text. Where a mark stands for a space, tab or
        // newline it counts as that character: in "ab cd" broken at the space it is index 2. Where
        // "abcd" is split after b the mark is skipped, and c keeps index 2.
        if (glyph == GFXFont::kLineBreak && character < layout.convertedCount) {
            const u16 was = converted[character];
            if (was != space && was != tab && was != newline)
                continue;
        }
        const u32 index = character++;
        // Already counted as a character, but the cursor is not placed on it.
        if (glyph == carriageReturn)
            continue;
        const f32 gx = positions[2 * i];
        const f32 gy = positions[2 * i + 1];
        // The distance from the point to the middle of the glyph's line, which lies one text
        // height above gy.
        const f32 f = std::fabs(y0 + p.y - gy - textHeight);
        if (f >= bestLine)
            continue;
        // A line closer by more than a text height restarts the search for the column. The tiny
        // excess added to the best distance lets the line's other glyphs, at an equal distance,
        // pass the test above.
        if (std::fabs(f - bestLine) > textHeight) {
            bestLine = f + 1e-6f;
            bestColumn = 9999.0f;
        }
        f32 lineStart = 0.0f;
        if (horizontalTextAlignment == 0)
            lineStart = 1.0f - lineWidth[i] / 2.0f;
        else if (horizontalTextAlignment == 2)
            lineStart = 2.0f - lineWidth[i];
        const f32 j = std::fabs(p.x - gx - lineStart);
        if (j < bestColumn) {
            bestColumn = j + 1e-6f;
            // The nearest left edge decides, so only the last glyph can put the cursor behind
            // itself, when the point is right of its middle.
            const bool last = i + 1 == count;
            result = static_cast<u16>(last && p.x - lineStart > gx + widths[i] / 2.0f ? index + 1 : index);
        }
    }
    return result;
}

void HUDElement::SetEditText(const String& value)
{
    // Setting the same text leaves the cursor where it is.
    if (text == value)
        return;
    u32 length = value.GetCharacterCount();
    // Only the part that is kept is charged: a 12-byte value under a limit of 8 counts as 8.
    if (!RecountText(text.GetCharacterCount(), length < editMaximumLength ? length : editMaximumLength, "HUD text"))
        return;
    if (length < editMaximumLength)
        text = value;
    else
        text.Empty(), text.AppendBytes(editMaximumLength, value.GetBuffer());
    // New text puts the cursor at its end.
    editCursor = static_cast<u16>(text.GetCharacterCount());
    InvalidateTextLayout();
    PrepareTextGlyphs();
}

void HUDElement::SetEditTextEncoding(u8 encoding)
{
    // The bytes stay the same but are read as other characters, so glyphs and layout must be made
    // again.
    if (encoding == textEncoding)
        return;
    textEncoding = encoding;
    InvalidateTextLayout();
    PrepareTextGlyphs();
}

void HUDElement::SetEditSecure(bool on)
{
    if (((kindFlags & kEditSecure) != 0) == on)
        return;
    SetKindFlag(kEditSecure, on);
    InvalidateTextLayout();
}

void HUDElement::SetEditCursorPosition(u32 value, bool inCharacters)
{
    // Each step crosses one whole sequence: in a two-byte character followed by "a", value 1 lands
    // on byte 2. A cursor that does not move has met the end or a byte that leads no sequence, and
    // the loop stops instead of running on to a large value.
    if (inCharacters && IsUTF8()) {
        editCursor = 0;
        for (u32 i = 0; i < value; ++i) {
            u16 before = editCursor;
            MoveEditCursorRight();
            if (editCursor == before)
                break;
        }
        return;
    }
    u32 length = TextBytes();
    editCursor = static_cast<u16>(value < length ? value : length);
}

u16 HUDElement::GetEditCursorPosition(bool inCharacters) const
{
    if (!inCharacters || !IsUTF8())
        return editCursor;
    const u8* bytes = reinterpret_cast<const u8*>(text.GetBuffer());
    u32 length = TextBytes();
    u32 at = 0;
    u16 count = 0;
    // Counts whole sequences from the start: byte offset 3 after a two-byte character and "a"
    // gives 2.
    while (at < editCursor && at < length) {
        u32 n = SequenceLength(bytes[at]);
        // A length of 0 would never advance the offset, and the loop would not end.
        if (n == 0)
            break;
        at += n;
        ++count;
    }
    return count;
}

String HUDElement::GetEditTextBeforeCursor() const
{
    String result("");
    if (TextBytes() == 0 || editCursor == kCursorUnset || editCursor >= TextBytes())
        return result;
    result.AppendBytes(editCursor, text.GetBuffer());
    return result;
}

String HUDElement::GetEditTextAfterCursor() const
{
    String result("");
    if (TextBytes() == 0 || editCursor == kCursorUnset || editCursor >= TextBytes())
        return result;
    // Runs from the cursor to the end: with 5 bytes and the cursor at 2, the last 3.
    result.AppendBytes(TextBytes() - editCursor, text.GetBuffer() + editCursor);
    return result;
}

void HUDElement::InsertEditCharacter(u8 byte)
{
    InsertEditBytes(&byte, 1);
}

void HUDElement::InsertEditBytes(const u8* bytes, u32 count)
{
    u32 length = TextBytes();
    // An insertion that would pass the maximum is refused whole, not cut. The charge is the last
    // condition, so it is taken only when the others hold.
    if (count == 0 || count > 255 || length + count > editMaximumLength || !RecountText(0, count, "HUD text"))
        return;
    String inserted("");
    inserted.AppendBytes(count, reinterpret_cast<const char*>(bytes));
    // An unset cursor, or one beyond the end, appends.
    u32 at = editCursor == kCursorUnset || editCursor > length ? length : editCursor;
    if (length == 0)
        text = inserted;
    else
        text.InsertAt(inserted, at);
    // The cursor is put at the start of the inserted bytes and then moved over the sequence found
    // there: a three-byte character inserted at 4 leaves it at 7.
    editCursor = static_cast<u16>(at);
    MoveEditCursorRight();
    InvalidateTextLayout();
}

void HUDElement::MoveEditCursorRight()
{
    u32 length = TextBytes();
    if (length == 0 || editCursor == kCursorUnset || editCursor >= length)
        return;
    // On a byte that leads no sequence the step is 0 and the cursor stays; SetEditCursorPosition
    // uses that to stop.
    u32 step = IsUTF8() ? SequenceLength(static_cast<u8>(text[editCursor])) : 1;
    u32 next = editCursor + step;
    // A sequence announced as longer than the remaining text ends at the text's end.
    editCursor = static_cast<u16>(next < length ? next : length);
}

void HUDElement::MoveEditCursorLeft()
{
    u32 length = TextBytes();
    if (length == 0 || editCursor == 0)
        return;
    if (!IsUTF8()) {
        // From an unset cursor the first move goes to the end of the text.
        u32 next = editCursor == kCursorUnset ? length : editCursor - 1u;
        editCursor = static_cast<u16>(next < length ? next : length);
        return;
    }
    u32 at = editCursor > length ? length : editCursor;
    while (at > 0) {
        --at;
        u8 byte = static_cast<u8>(text[at]);
        // Continuation bytes are stepped over until a lead byte or the start. From offset 3 in the
        // bytes 61 C3 A9, A9 is passed and the cursor stops at 1.
        if (byte < 0x80 || (byte >= 0xC0 && byte <= 0xFD))
            break;
    }
    editCursor = static_cast<u16>(at);
}

void HUDElement::DeleteEditCharacterAtCursor()
{
    u32 length = TextBytes();
    if (length == 0 || editCursor == kCursorUnset || editCursor >= length)
        return;
    u32 n = IsUTF8() ? SequenceLength(static_cast<u8>(text[editCursor])) : 1;
    // A sequence cut short by the end of the text loses only the bytes that are there.
    if (n > length - editCursor)
        n = length - editCursor;
    if (n == 0)
        return;
    text.RemoveAt(editCursor, n);
    InvalidateTextLayout();
}

void HUDElement::DeleteEditCharacterBeforeCursor()
{
    if (TextBytes() == 0 || editCursor == 0)
        return;
    // Moving left first finds the character's start, so that the deletion takes the whole
    // sequence.
    MoveEditCursorLeft();
    DeleteEditCharacterAtCursor();
}

// Progress bars and sliders --------------------------------------------------------------

void HUDElement::SetSliderValue(i32 value)
{
    // The parameter is wider than the stored i16, so clamping comes before narrowing: 40000 with a
    // maximum of 100 gives 100 instead of wrapping. Testing the minimum last makes it win if the
    // bounds are reversed.
    if (value > sliderMaximum)
        value = sliderMaximum;
    if (value < sliderMinimum)
        value = sliderMinimum;
    sliderValue = static_cast<i16>(value);
}

// t is the value's place in the range; an empty range (minimum equal to maximum) has its thumb
// at the start rather than dividing by zero.
static f32 SliderFraction(const HUDElement& slider)
{
    // Worked out in i32, because the full i16 range spans 65535. A value of 25 between 0 and 100
    // gives 0.25.
    i32 range = i32(slider.sliderMaximum) - i32(slider.sliderMinimum);
    if (range == 0)
        return 0.0f;
    return f32(i32(slider.sliderValue) - i32(slider.sliderMinimum)) / f32(range);
}

Vector2 HUDElement::GetSliderThumbMin(f32 k) const
{
    // The thumb is k long in directions 0 and 1, and 1/k in directions 2 and 3. It travels over
    // what is left of the track, so it stays within 0..1 at both ends. Directions 1 and 3 measure
    // t from the opposite end.
    f32 t = SliderFraction(*this);
    f32 inv = k != 0.0f ? 1.0f / k : 0.0f;
    switch (direction) {
    case 0: return Vector2((1.0f - k) * t, 0.0f);
    case 1: return Vector2((1.0f - k) * (1.0f - t), 0.0f);
    case 2: return Vector2(0.0f, (1.0f - inv) * t);
    case 3: return Vector2(0.0f, (1.0f - inv) * (1.0f - t));
    default: return Vector2(0.0f, 0.0f);
    }
}

Vector2 HUDElement::GetSliderThumbMax(f32 k) const
{
    // Repeats the formulas of GetSliderThumbMin and adds the thumb's length, so the two have to be
    // changed together. With k = 0.2 and t = 0.5 in direction 0, the thumb runs from 0.4 to 0.6.
    f32 t = SliderFraction(*this);
    f32 inv = k != 0.0f ? 1.0f / k : 0.0f;
    switch (direction) {
    case 0: return Vector2((1.0f - k) * t + k, 1.0f);
    case 1: return Vector2((1.0f - k) * (1.0f - t) + k, 1.0f);
    case 2: return Vector2(1.0f, (1.0f - inv) * t + inv);
    case 3: return Vector2(1.0f, (1.0f - inv) * (1.0f - t) + inv);
    // Together with the default minimum, an unlisted direction gives a thumb that fills the whole
    // frame.
    default: return Vector2(1.0f, 1.0f);
    }
}

} // namespace Corvane::EngineCore
