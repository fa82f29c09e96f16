// Which component, and which part of it, lies under a point of the viewport.

#include "EngineCore/HighLevel/HUD/HUDElement.h"
#include "EngineCore/HighLevel/HUD/HUDTree.h"

#include <cmath>

namespace Corvane::EngineCore {

namespace {

constexpr u8 kShapeTypeEllipsoid = 2;
// Counted in list entries. A list of 24 or fewer is walked without prefetching.
constexpr u32 kPrefetchDistance = 24;

// The width of a component in its parent's frame, with the aspect-invariant correction.
f32 HitWidth(const HUDElement& e, f32 inverseAspect, f32 scale)
{
    // The scale is 1 for root components and gathers the height-to-width ratios of the enclosing
    // frames further down. A width of 0.5 with an inverse aspect of 0.5 and scale 1 becomes 0.25.
    return (e.flags & HUDElement::kFlagAspectInvariant) != 0 ? e.size.x * inverseAspect * scale : e.size.x;
}

// The point in 0..1 over the component (v = 0 at its lower edge).
Vector2 UnitPoint(const HUDElement& e, const Vector2& p, f32 w)
{
    // The width and height must not be zero; both callers check that first. With the centre at 0
    // and a width of 1, a point at x = 0.25 gives 0.75.
    f32 h = e.size.y;
    Vector2 o = e.GetOriginOffset();
    return Vector2((p.x - (e.position.x + w * o.x / 2.0f)) / w + 0.5f, (p.y - (e.position.y + h * o.y / 2.0f)) / h + 0.5f);
}

} // namespace

bool HUDTree::IsCandidate(const HUDElement* e, const Vector2& p, f32 scale, bool child) const
{
    // Comparing the two masked bits with one value asks at once for visible set and
    // ignored-by-mouse clear.
    const u32 shown = e->flags & (HUDElement::kFlagVisible | HUDElement::kFlagIgnoredByMouse);
    if ((shown != HUDElement::kFlagVisible) | (e->opacity == 0))
        return false;
    // A child needs both dimensions. A root component may have none and is then hit at its exact
    // position.
    if (child && (e->size.x == 0.0f || e->size.y == 0.0f))
        return false;
    f32 w = HitWidth(*e, inverseAspectFactor, scale);
    f32 h = e->size.y;
    // The offset counts in half sizes: 1 puts the centre half a width to the right of the
    // position, which makes the position the left edge.
    Vector2 o = e->GetOriginOffset();
    f32 cx = e->position.x + o.x * w / 2.0f;
    f32 cy = e->position.y + o.y * h / 2.0f;
    f32 hw = w / 2.0f;
    f32 hh = h / 2.0f;
    // One branch for the four sides: most components are missed, and by any side.
    if (!((cx - hw <= p.x) & (p.x <= cx + hw) & (cy - hh <= p.y) & (p.y <= cy + hh)))
        return false;
    if (e->shapeType == kShapeTypeEllipsoid) {
        // The test below divides by the squares of these half sizes.
        if (std::fabs(hw) < 1e-6f || std::fabs(hh) < 1e-6f)
            return false;
        f32 dx = p.x - cx;
        f32 dy = p.y - cy;
        // The corners of the rectangle are cut off: with half sizes 0.5 and 0.25, a point 0.4 and
        // 0.2 from the centre gives 0.64 + 0.64 = 1.28 and misses.
        if (dx * dx / (hw * hw) + dy * dy / (hh * hh) > 1.0f)
            return false;
    }
    // The set lookup last: it costs more than the tests above, which reject most components.
    return IsComponent(e);
}

// The list is in ascending z-order, so the highest z-order wins and the later of equals. A list
// known to be sorted is walked from the top and its first candidate is the answer.
HUDElement* HUDTree::TopmostCandidate(HUDElement* const* list, u32 count, const Vector2& p, f32 scale, bool child,
                                      bool sorted) const
{
    HUDElement* best = nullptr;
    for (u32 i = count; i-- > 0;) {
        // Components live apart in memory: ask for the ones a few steps ahead while this one is
        // tested.
        if (i >= kPrefetchDistance)
            __builtin_prefetch(list[i - kPrefetchDistance]);
        HUDElement* e = list[i];
        // The walk starts at the end, so skipping an equal z-order keeps the later entry. For
        // z-orders 1, 3, 3, 2 that are all hit, the third entry wins.
        if (best != nullptr && e->zOrder <= best->zOrder)
            continue;
        if (!IsCandidate(e, p, scale, child))
            continue;
        best = e;
        if (sorted)
            break;
    }
    return best;
}

// The point and the scale must be those of the frame the found component lies in. Containers and
// cells call back into this method with their inner frame, so it descends to the deepest hit.
HUDElement* HUDTree::HitTestFound(const Vector2& p, HUDElement* found, i32& part, i32& item, f32 scale) const
{
    if (found->kind == HUDComponentType::Container) {
        // If no child is hit the container itself is the answer, and part and item keep the values
        // the caller gave them.
        HUDElement* inner = HitTestChildren(p, found, part, item, scale);
        return inner != nullptr ? inner : found;
    }
    // A component in a cell takes precedence over the list's own items and scroll bar.
    if (found->kind == HUDComponentType::List && !found->children.IsEmpty())
        if (HUDElement* cell = HitTestCells(p, found, part, item, scale); cell != nullptr)
            return cell;
    part = HitTestPart(p, found, scale);
    item = part == kPartListItems ? HitTestListItem(p, found) : -1;
    return found;
}

HUDElement* HUDTree::HitTest(const Vector2& p, i32& part, i32& item) const
{
    if (rootList.IsEmpty())
        return nullptr;
    // While sorting is deferred the order of the lists cannot be relied on, so the search compares
    // the z-order of the whole list.
    bool sorted = (treeFlags & kFlagSortingDeferred) == 0;
    HUDElement* found = TopmostCandidate(rootList.GetItems(), rootList.GetCount(), p, 1.0f, false, sorted);
    return found != nullptr ? HitTestFound(p, found, part, item, 1.0f) : nullptr;
}

HUDElement* HUDTree::GetComponentAtPoint(const Vector2& p) const
{
    i32 part = 0;
    i32 item = -1;
    return HitTest(p, part, item);
}

HUDElement* HUDTree::HitTestChildren(const Vector2& p, const HUDElement* c, i32& part, i32& item, f32 scale) const
{
    if (c == nullptr || c->kind != HUDComponentType::Container || c->size.x == 0.0f || c->size.y == 0.0f)
        return nullptr;
    f32 w = HitWidth(*c, inverseAspectFactor, scale);
    f32 h = c->size.y;
    if (w == 0.0f)
        return nullptr;
    Vector2 o = c->GetOriginOffset();
    // Maps the point into the container's -1..1 frame. With the centre at (0.5, 0), width 0.5 and
    // height 1, the point (0.625, 0.25) becomes (0.5, 0.5).
    Vector2 q((p.x - (c->position.x + w * o.x / 2.0f)) / w * 2.0f, (p.y - (c->position.y + h * o.y / 2.0f)) / h * 2.0f);
    // Continues the example: 1 / 0.5 doubles the scale, so aspect-invariant children make up for
    // the narrow container.
    f32 inner = h / w * scale;
    bool sorted = (treeFlags & kFlagSortingDeferred) == 0;
    HUDElement* found = TopmostCandidate(c->children.GetItems(), c->children.GetCount(), q, inner, true, sorted);
    return found != nullptr ? HitTestFound(q, found, part, item, inner) : nullptr;
}

// Components placed in the cells of a list are tested in their cell's frame, the frame they are
// drawn in; only cells of the items area count.
HUDElement* HUDTree::HitTestCells(const Vector2& p, const HUDElement* list, i32& part, i32& item, f32 scale) const
{
    f32 w = HitWidth(*list, inverseAspectFactor, scale);
    f32 h = list->size.y;
    if (w == 0.0f || h == 0.0f)
        return nullptr;
    Vector2 uv = UnitPoint(*list, p, w);
    // The scroll bar takes the right end of the list, and cells do not receive points there.
    if (uv.x >= 1.0f - list->listScrollBarWidth)
        return nullptr;
    // The point in the list's own -1..1 frame.
    Vector2 q(uv.x * 2.0f - 1.0f, uv.y * 2.0f - 1.0f);
    f32 inner = h / w * scale;
    HUDElement* best = nullptr;
    Vector2 bestPoint;
    f32 bestScale = 0.0f;
    for (u32 r = 0; r < list->listItems.GetCount(); ++r) {
        const HUDElement::ListItem& row = list->listItems[r];
        for (u32 c = 0; c < row.children.GetCount(); ++c) {
            HUDElement* child = row.children[c];
            // An equal z-order is let through, so the later cell replaces the earlier one, as in
            // TopmostCandidate.
            if (child == nullptr || (best != nullptr && child->zOrder < best->zOrder))
                continue;
            Vector2 low;
            Vector2 high;
            list->GetListCellFrame(r, c, low, high);
            f32 cw = high.x - low.x;
            f32 ch = high.y - low.y;
            if (cw == 0.0f || ch == 0.0f || q.x < low.x || q.x > high.x || q.y < low.y || q.y > high.y)
                continue;
            // A cell from -1 to 0 with the point at -0.25 gives 0.75 / 1 * 2 - 1 = 0.5.
            Vector2 local((q.x - low.x) / cw * 2.0f - 1.0f, (q.y - low.y) / ch * 2.0f - 1.0f);
            f32 cellScale = inner * (ch / cw);
            if (!IsCandidate(child, local, cellScale, true))
                continue;
            best = child;
            bestPoint = local;
            bestScale = cellScale;
        }
    }
    // The descent waits until the winner is known, so part and item are not written for a cell
    // that is later beaten.
    return best != nullptr ? HitTestFound(bestPoint, best, part, item, bestScale) : nullptr;
}

i32 HUDTree::HitTestPart(const Vector2& p, const HUDElement* e, f32 scale) const
{
    if (e == nullptr || (e->kind != HUDComponentType::List && e->kind != HUDComponentType::Slider))
        return kPartNone;
    f32 w = HitWidth(*e, inverseAspectFactor, scale);
    // A zero-sized component (hit only at its exact position) has no parts.
    if (w == 0.0f || e->size.y == 0.0f)
        return kPartNone;
    Vector2 uv = UnitPoint(*e, p, w);
    f32 u = uv.x;
    f32 v = uv.y;
    if (e->kind == HUDComponentType::Slider) {
        // The height-to-width ratio of the slider with the aspect correction, which sizes the
        // thumb. SliderDrag has to arrive at the same ratio, or the thumb would not sit under the
        // cursor.
        f32 k = e->size.y * (std::fabs(w) < 1e-6f ? 0.0f : 1.0f / w) * inverseAspectFactor * scale;
        Vector2 low = e->GetSliderThumbMin(k);
        Vector2 high = e->GetSliderThumbMax(k);
        return low.x <= u && u <= high.x && low.y <= v && v <= high.y ? kPartSliderThumb : kPartNone;
    }
    f32 wb = e->listScrollBarWidth;
    f32 ha = e->listArrowHeight;
    if (u < 1.0f - wb) {
        // An items area that can neither be selected nor dragged reports no part, so no item index
        // is looked up for it.
        bool selectable = (e->kindFlags & HUDElement::kListSelectionDisabled) == 0;
        bool finger = (e->kindFlags & HUDElement::kListFingerScrolling) != 0;
        return selectable || finger ? kPartListItems : kPartNone;
    }
    // With an arrow height of 0.1, a v of 0.95 is the up arrow and 0.05 the down arrow. What lies
    // between is thumb or bare track.
    if (v >= 1.0f - ha)
        return kPartListUpArrow;
    if (v <= ha)
        return kPartListDownArrow;
    f32 top = e->GetListScrollBarThumbMax().y;
    f32 bottom = e->GetListScrollBarThumbMin().y;
    if (v > top)
        return kPartNone;
    return v >= bottom ? kPartListThumb : kPartNone;
}

i32 HUDTree::HitTestListItem(const Vector2& p, const HUDElement* list) const
{
    if (list == nullptr || list->kind != HUDComponentType::List || (list->size.x == 0.0f && list->size.y == 0.0f))
        return -1;
    f32 h = list->size.y;
    // The test above lets a list through when just one dimension is zero, but the height is a
    // divisor here.
    if (h == 0.0f)
        return -1;
    Vector2 o = list->GetOriginOffset();
    f32 v = (p.y - (list->position.y + h * o.y / 2.0f)) / h + 0.5f;
    f32 hidden;
    f32 shown;
    i32 first = list->GetListFirstVisibleItem(hidden);
    i32 last = list->GetListLastVisibleItem(shown);
    if (first < 0 || first > last)
        return -1;
    f32 hi = list->listItemHeight;
    for (i32 k = 0; first + k <= last; ++k) {
        // The lower edge of item k, counted down from the top at 1. With item height 0.25 and half
        // of the first item hidden, the edges are 0.875 and 0.625, so v = 0.7 falls in the second
        // visible item.
        f32 lower = 1.0f - hi * f32(k) - hi + hi * hidden;
        if (v >= lower)
            return first + k;
    }
    // The point lies below the last visible item.
    return -1;
}

// The caller sets the scale to 1 before the call. The point is not clipped, so one beyond the
// component comes out past -1 or 1, which lets a slider drag run off the end.
Vector2 HUDTree::PointToComponentSpace(const Vector2& p, const HUDElement* e, f32& scale) const
{
    if (e == nullptr)
        return p;
    // The ancestors come first: on return q is in the parent's frame and scale belongs to that
    // frame, which HitWidth on the next line depends on.
    Vector2 q = e->parent != nullptr ? PointToComponentSpace(p, e->parent, scale) : p;
    f32 w = HitWidth(*e, inverseAspectFactor, scale);
    f32 h = e->size.y;
    scale = w != 0.0f ? h / w * scale : 0.0f;
    Vector2 o = e->GetOriginOffset();
    f32 x = w != 0.0f ? (q.x - (e->position.x + w * o.x / 2.0f)) / w * 2.0f : 0.0f;
    f32 y = h != 0.0f ? (q.y - (e->position.y + h * o.y / 2.0f)) / h * 2.0f : 0.0f;
    return Vector2(x, y);
}

} // namespace Corvane::EngineCore
