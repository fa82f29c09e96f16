/*
 * Checks which component, and which part of it, lies under a screen point. A table of small HUD
 * trees drives most of the work: for each case the shared tree is emptied, rebuilt by the case's
 * function and probed at one point, then the hit's tag, part and item are compared with the
 * expected ones. Two further tests check the frames behind such answers: from a scrolled list cell
 * to the screen, and from the screen through a container. Screen coordinates run from -1 to 1 with
 * y upwards, so a centred component of size 2 fills the square screen.
 */
#include "HUDInputSupport.h"

#include <functional>

using namespace HUDInputSupport;

namespace {

class HUDHitTest : public InputFixture {};

// One row of the table. When expected is null, part and item are not compared.
struct HitCase {
    const char* name;
    // Fills a tree that has just been emptied, so cases may reuse each other's tags.
    std::function<void(HUDTree&)> build;
    Vector2 point;
    const char* expected; // tag, or null for nothing
    // 0 is the component as a whole, 1 a list item, 2 the scroll-bar thumb, 3 a scroll-bar arrow,
    // 5 the slider thumb.
    i32 part;
    // Zero-based index of the list item hit, or -1 when the hit is not on an item.
    i32 item;
};

// The component starts as a root; a case that wants it inside another passes the result to
// AddChild or SetListItemChildAt, and position and size then count in that parent's frame. The
// pointer must not be used after the tree's DestroyAll.
HUDElement* Root(HUDTree& tree, u8 kind, const char* tag, Vector2 position, Vector2 size)
{
    HUDElement* e = tree.CreateComponent(kind, tag);
    e->position = position;
    e->SetSize(size);
    return e;
}

// A list filling a square screen (2 x 2) with eight items a quarter high: content two lists high.
HUDElement* EightItemList(HUDTree& tree)
{
    HUDElement* l = Root(tree, HUDComponentType::List, "list", {0, 0}, {2, 2});
    // The height is a fraction of the list's own height: 0.25 of a list 2 high is 0.5 on screen,
    // so four rows show at once.
    l->SetListItemsHeight(0.25f);
    for (int i = 0; i < 8; ++i)
        l->AddListItem("x", nullptr);
    return l;
}

} // namespace

TEST_F(HUDHitTest, TableOfPointsAndTrees)
{
    const HitCase cases[] = {
        {"opacity 0 is never hit, nor what it holds",
         [](HUDTree& t) {
             HUDElement* c = Root(t, HUDComponentType::Container, "box", {0, 0}, {1, 1});
             c->AddChild(Root(t, HUDComponentType::Button, "inner", {0, 0}, {2, 2}));
             // Only the box becomes transparent. The inner button keeps its own opacity and fills
             // the box, so a null result shows that the search does not go below a transparent
             // container.
             c->SetOpacity(0);
         },
         {0, 0}, nullptr, 0, -1},
        {"hidden", [](HUDTree& t) { Root(t, HUDComponentType::Button, "b", {0, 0}, {1, 1})->SetVisible(false); },
         {0, 0}, nullptr, 0, -1},
        {"ignored by the mouse lets the one below be hit",
         [](HUDTree& t) {
             Root(t, HUDComponentType::Button, "below", {0, 0}, {1, 1});
             HUDElement* above = Root(t, HUDComponentType::Label, "above", {0, 0}, {1, 1});
             above->SetZOrder(200);
             // Without this flag the label would take the hit, as the next case shows.
             above->flags |= HUDElement::kFlagIgnoredByMouse;
         },
         {0, 0}, "below", 0, -1},
        {"a label above a button hides it",
         [](HUDTree& t) {
             Root(t, HUDComponentType::Button, "below", {0, 0}, {1, 1});
             Root(t, HUDComponentType::Label, "above", {0, 0}, {1, 1})->SetZOrder(200);
         },
         {0, 0}, "above", 0, -1},
        {"a point on the edge hits", [](HUDTree& t) { Root(t, HUDComponentType::Button, "b", {0, 0}, {1, 1}); },
         {0.5f, -0.5f}, "b", 0, -1},
        {"just past the edge misses", [](HUDTree& t) { Root(t, HUDComponentType::Button, "b", {0, 0}, {1, 1}); },
         {0.5001f, 0}, nullptr, 0, -1},
        {"origin bottom-left places the corner",
         [](HUDTree& t) { Root(t, HUDComponentType::Button, "b", {-1, -1}, {1, 1})->origin = 7; }, {-0.9f, -0.1f},
         "b", 0, -1},
        {"ellipse corner misses",
         [](HUDTree& t) { Root(t, HUDComponentType::Button, "e", {0, 0}, {1, 1})->shapeType = 2; }, {0.45f, 0.45f},
         nullptr, 0, -1},
        {"ellipse inside hits",
         [](HUDTree& t) { Root(t, HUDComponentType::Button, "e", {0, 0}, {1, 1})->shapeType = 2; }, {0.3f, 0.3f},
         "e", 0, -1},
        {"equal z-order: the later root wins",
         [](HUDTree& t) {
             Root(t, HUDComponentType::Button, "first", {0, 0}, {1, 1});
             // The first button spans x -0.5 to 0.5 and this one -0.3 to 0.7, so the point at 0.1
             // lies in both and only creation order decides.
             Root(t, HUDComponentType::Button, "second", {0.2f, 0}, {1, 1});
         },
         {0.1f, 0}, "second", 0, -1},
        {"higher z-order wins over later",
         [](HUDTree& t) {
             Root(t, HUDComponentType::Button, "first", {0, 0}, {1, 1})->SetZOrder(130);
             Root(t, HUDComponentType::Button, "second", {0.2f, 0}, {1, 1});
         },
         {0.1f, 0}, "first", 0, -1},
        {"zero-sized root hit only at its position",
         [](HUDTree& t) { Root(t, HUDComponentType::Button, "dot", {0.25f, 0.25f}, {0, 0}); }, {0.25f, 0.25f}, "dot",
         0, -1},
        {"a zero-sized list is hit at its position and has no parts",
         [](HUDTree& t) {
             HUDElement* l = Root(t, HUDComponentType::List, "flat", {0.25f, 0.25f}, {0, 0});
             // The item is there so that part 0 and item -1 prove something: even a filled list
             // reports no item when it has no area.
             l->AddListItem("x", nullptr);
         },
         {0.25f, 0.25f}, "flat", 0, -1},
        {"zero-sized child never hit",
         [](HUDTree& t) {
             HUDElement* c = Root(t, HUDComponentType::Container, "box", {0, 0}, {2, 2});
             // The point is exactly the child's position, which would be enough for a zero-sized
             // root, yet the box is expected.
             c->AddChild(Root(t, HUDComponentType::Button, "dot", {0, 0}, {0, 0}));
         },
         {0, 0}, "box", 0, -1},
        {"a container with no hit child is returned itself",
         [](HUDTree& t) {
             HUDElement* c = Root(t, HUDComponentType::Container, "box", {0, 0}, {1, 1});
             // The corner button spans 0.25 to 0.75 in the box's frame, which is 0.125 to 0.375 on
             // screen, so the point at -0.2 is in the box but not in the button.
             c->AddChild(Root(t, HUDComponentType::Button, "corner", {0.5f, 0.5f}, {0.5f, 0.5f}));
         },
         {-0.2f, -0.2f}, "box", 0, -1},
        {"a child is tested in its container's frame",
         [](HUDTree& t) {
             HUDElement* c = Root(t, HUDComponentType::Container, "box", {0.5f, 0}, {1, 1});
             // The box covers x 0 to 1, so the point (0.9, 0.4) becomes (0.8, 0.8) in its frame,
             // where the button spans x 0 to 1 and y -1 to 1.
             c->AddChild(Root(t, HUDComponentType::Button, "right", {0.5f, 0}, {1, 2}));
         },
         {0.9f, 0.4f}, "right", 0, -1},
        {"aspect-invariant child keeps its screen width in a stretched container",
         [](HUDTree& t) {
             // Container 2 wide and 1 high on a square screen: the child's half width 0.25
             // becomes 0.25 x (1 / 2) of the container, 0.125 of its half-width 1: x up to 0.125.
             HUDElement* c = Root(t, HUDComponentType::Container, "wide", {0, 0}, {2, 1});
             HUDElement* child = Root(t, HUDComponentType::Button, "square", {0, 0}, {0.5f, 0.5f});
             // Without the flag the child would reach x 0.25 and take the point at 0.2.
             child->flags |= HUDElement::kFlagAspectInvariant;
             c->AddChild(child);
         },
         {0.2f, 0}, "wide", 0, -1},
        {"list item area with the half-scrolled list: the half-visible top item",
         [](HUDTree& t) {
             HUDElement* l = EightItemList(t);
             // Content 2 lists high: half an item is 0.125 / 2 of the scroll range.
             l->SetListVerticalScrollPos(0.0625f);
         },
         {0, 0.95f}, "list", 1, 0},
        {"the next item below it",
         [](HUDTree& t) {
             HUDElement* l = EightItemList(t);
             // The point is 0.25 of a list below the top; the scroll adds 0.125, and 0.375 / 0.25
             // = 1.5 falls in item 1.
             l->SetListVerticalScrollPos(0.0625f);
         },
         {0, 0.5f}, "list", 1, 1},
        {"scroll-bar arrows and thumb",
         [](HUDTree& t) { EightItemList(t); },
         {0.99f, 0.99f}, "list", 3, -1},
        {"scroll-bar thumb at the top of an unscrolled list",
         [](HUDTree& t) { EightItemList(t); },
         {0.99f, 0.5f}, "list", 2, -1},
        {"below the thumb, above the down arrow",
         [](HUDTree& t) { EightItemList(t); },
         {0.99f, -0.5f}, "list", 0, -1},
        {"no selection and no finger scrolling: no item part",
         [](HUDTree& t) {
             HUDElement* l = Root(t, HUDComponentType::List, "list", {0, 0}, {2, 2});
             l->AddListItem("x", nullptr);
             // The list itself is still hit, but its items are no longer reported as a part.
             l->EnableListSelection(false);
         },
         {0, 0.95f}, "list", 0, -1},
        {"slider thumb at the minimum sits at the left",
         [](HUDTree& t) {
             HUDElement* s = Root(t, HUDComponentType::Slider, "slider", {0, 0}, {2, 0.2f});
             // The value is not set, so this case relies on a new slider's value lying at the
             // minimum.
             s->sliderMinimum = 0;
             s->sliderMaximum = 100;
         },
         {-0.95f, 0}, "slider", 5, -1},
        {"reversed direction puts the minimum at the right",
         [](HUDTree& t) {
             HUDElement* s = Root(t, HUDComponentType::Slider, "slider", {0, 0}, {2, 0.2f});
             s->sliderMaximum = 100;
             s->direction = 1;
         },
         {0.95f, 0}, "slider", 5, -1},
        {"an empty range keeps the thumb at the start",
         [](HUDTree& t) {
             HUDElement* s = Root(t, HUDComponentType::Slider, "slider", {0, 0}, {2, 0.2f});
             // Maximum minus minimum is 0, so the value has no fraction of the range to place the
             // thumb by; the start is the expected position.
             s->sliderMinimum = s->sliderMaximum = s->sliderValue = 50;
         },
         {-0.95f, 0}, "slider", 5, -1},
        {"an empty range has no thumb elsewhere",
         [](HUDTree& t) {
             HUDElement* s = Root(t, HUDComponentType::Slider, "slider", {0, 0}, {2, 0.2f});
             s->sliderMinimum = s->sliderMaximum = s->sliderValue = 50;
         },
         {0.5f, 0}, "slider", 0, -1},
        {"a component in a list cell is hit in its own cell",
         [](HUDTree& t) {
             HUDElement* l = Root(t, HUDComponentType::List, "list", {0, 0}, {2, 2});
             l->SetListItemsHeight(0.25f);
             for (int i = 0; i < 4; ++i)
                 l->AddListItem("x", nullptr);
             // Row 1 spans y 0 to 0.5 in the list's frame; the button fills its cell.
             l->SetListItemChildAt(1, 0, Root(t, HUDComponentType::Button, "cell", {0, 0}, {2, 2}));
         },
         {0, 0.25f}, "cell", 0, -1},
        {"the other rows of that list stay items",
         [](HUDTree& t) {
             HUDElement* l = Root(t, HUDComponentType::List, "list", {0, 0}, {2, 2});
             l->SetListItemsHeight(0.25f);
             // Four rows of 0.25 fill the list exactly, so nothing is scrolled and row 1 is the
             // second quarter from the top.
             for (int i = 0; i < 4; ++i)
                 l->AddListItem("x", nullptr);
             // The point at y 0.75 is 0.125 of the list below its top, inside row 0, so the button
             // in row 1 must not take it.
             l->SetListItemChildAt(1, 0, Root(t, HUDComponentType::Button, "cell", {0, 0}, {2, 2}));
         },
         {0, 0.75f}, "list", 1, 0},
    };
    for (const HitCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Components of the previous case would otherwise stay in the tree and could take the hit.
        tree->DestroyAll();
        c.build(*tree);
        // These start at the values of a hit without part or item.
        i32 part = 0;
        i32 item = -1;
        HUDElement* hit = tree->HitTest(c.point, part, item);
        const char* tag = hit != nullptr ? tree->GetComponentTag(hit) : nullptr;
        if (c.expected == nullptr) {
            EXPECT_EQ(hit, nullptr) << (tag != nullptr ? tag : "");
            continue;
        }
        // A miss here ends the whole test, so the cases after it do not run.
        ASSERT_NE(tag, nullptr);
        EXPECT_STREQ(tag, c.expected);
        EXPECT_EQ(part, c.part);
        EXPECT_EQ(item, c.item);
        // The shorter query must give the same component as the full hit test.
        EXPECT_EQ(tree->GetComponentAtPoint(c.point), hit);
    }
}

TEST_F(HUDHitTest, CellFrameIsWhereTheCellChildIsDrawn)
{
    HUDElement* list = Make(HUDComponentType::List, "list", {0, 0}, {2, 2});
    list->SetListItemsHeight(0.25f);
    for (int i = 0; i < 8; ++i)
        list->AddListItem("x", nullptr);
    list->SetListColumnWidthAt(0, 0.5f);
    list->AddListColumn();
    list->SetListColumnWidthAt(1, 0.5f);
    HUDElement* cell = Make(HUDComponentType::Button, "cell", {0, 0}, {2, 2});
    // Row 2, column 1. The cell is the child's parent frame, so a size of 2 x 2 fills it.
    list->SetListItemChildAt(2, 1, cell);
    list->SetListVerticalScrollPos(0.125f);
    // Column 1 spans u 0.475 to 0.95; row 2 is scrolled up by 0.125 x 2 lists = 1 item.
    Vector2 low = cell->LocalToScreenSpace(Vector2(-1, -1), tree->GetInverseAspectFactor());
    // The list is 2 wide from x -1, so u 0.475 and 0.95 become -0.05 and 0.9. Row 2, moved up by
    // one item, takes the place of row 1: 0.25 to 0.5 of the list from the top, which is y 0.5
    // down to 0.
    Vector2 high = cell->LocalToScreenSpace(Vector2(1, 1), tree->GetInverseAspectFactor());
    EXPECT_NEAR(low.x, -0.05f, 1e-5f);
    EXPECT_NEAR(high.x, 0.9f, 1e-5f);
    EXPECT_NEAR(high.y, 0.5f, 1e-5f);
    EXPECT_NEAR(low.y, 0.0f, 1e-5f);
    // The hit test agrees on each side of every edge.
    EXPECT_EQ(tree->GetComponentAtPoint(Vector2(0.0f, 0.25f)), cell);
    // Left of the cell's edge at x -0.05, in column 0, where no child was set, so the list itself
    // is returned.
    EXPECT_EQ(tree->GetComponentAtPoint(Vector2(-0.1f, 0.25f)), list);
    // Above the cell's top at y 0.5; the next line is below its bottom at y 0.
    EXPECT_EQ(tree->GetComponentAtPoint(Vector2(0.0f, 0.55f)), list);
    EXPECT_EQ(tree->GetComponentAtPoint(Vector2(0.0f, -0.05f)), list);
}

TEST_F(HUDHitTest, PointToComponentSpaceThroughContainers)
{
    HUDElement* box = Make(HUDComponentType::Container, "box", {0.5f, 0.5f}, {1, 1});
    // Once added to the box, these values count in its frame: half sizes 0.5 and 0.25 shrink by
    // the box's own half size 0.5 to 0.25 and 0.125 on screen.
    HUDElement* child = Make(HUDComponentType::Slider, "child", {0, 0}, {1, 0.5f});
    box->AddChild(child);
    f32 scale = 1.0f;
    // The child spans x 0.25..0.75 and y 0.375..0.625 on screen.
    Vector2 local = tree->PointToComponentSpace(Vector2(0.75f, 0.625f), child, scale);
    // The point is the child's top right corner, which is (1, 1) in component space whatever the
    // size.
    EXPECT_FLOAT_EQ(local.x, 1.0f);
    EXPECT_FLOAT_EQ(local.y, 1.0f);
    // 0.5 is the box's half size; the child's own size is not part of the scale.
    EXPECT_FLOAT_EQ(scale, 0.5f);
}
