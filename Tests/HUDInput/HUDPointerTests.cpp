/*
 * Follows the cursor and mouse button 0 through hovering, pressing, dragging and releasing over
 * HUD components. A test lays out components in view coordinates, ties tagged actions to them and
 * scripts one step per Frame(), comparing the tags that come back. Hover, press, focus and scroll
 * state live in the tree and its components between frames, so the steps of a test build on each
 * other and cannot be reordered freely.
 */
#include "HUDInputSupport.h"

using namespace HUDInputSupport;

namespace {

class HUDPointerTest : public InputFixture {};

} // namespace

TEST_F(HUDPointerTest, ButtonPressDragAndRelease)
{
    HUDElement* button = Make(HUDComponentType::Button, "B", {0, 0}, {1, 1});
    // On a button this action runs at the press and secondKindAction at a release over the button.
    // A check uses the same two fields for being turned on and off.
    button->firstKindAction = Action("click");
    button->secondKindAction = Action("clicked");
    button->eventActions[HUDElement::kMouseEnter] = Action("enter");
    button->eventActions[HUDElement::kMouseLeave] = Action("leave");
    // The defaults step in when a press or release hits no component; a press on the button must
    // give "click" alone.
    tree->SetDefaultOnClickAction(Action("defaultClick"));
    tree->SetDefaultOnClickedAction(Action("defaultClicked"));
    AddModel("Pad", {"onMouseMove", "onMouseButtonDown", "onMouseButtonUp"});

    MoveTo(0.9f, 0.9f);
    EXPECT_EQ(Frame(), Strings{});
    EXPECT_EQ(Handlers(), Strings{}); // the first position is no move
    MoveTo(0.0f, 0.0f);
    EXPECT_EQ(Frame(), Strings{"enter"});
    EXPECT_EQ(Handlers(), Strings{"onMouseMove"});
    ASSERT_EQ(lastMessages[0].numbers.size(), 10u);
    // The move went from 0.9 to 0.0, hence -0.9.
    EXPECT_FLOAT_EQ(lastMessages[0].numbers[2], -0.9f); // dx
    EXPECT_EQ(lastMessages[0].model, "Pad");

    Button(true);
    EXPECT_EQ(Frame(), Strings{"click"});
    EXPECT_EQ(Handlers(), Strings{"onMouseButtonDown"});
    EXPECT_EQ(tree->GetFocus(), button);
    MoveTo(0.9f, 0.9f); // leaving while held
    EXPECT_EQ(Frame(), Strings{"leave"});
    // Neither the hold nor the resting cursor may repeat an action or send another message.
    EXPECT_EQ(Frame(), Strings{});
    EXPECT_EQ(Handlers(), Strings{});
    Button(false); // released over nothing: no OnClicked, the default instead
    EXPECT_EQ(Frame(), Strings{"defaultClicked"});
    EXPECT_EQ(Handlers(), Strings{"onMouseButtonUp"});

    MoveTo(0.1f, 0.1f);
    EXPECT_EQ(Frame(), Strings{"enter"});
    Button(true);
    EXPECT_EQ(Frame(), Strings{"click"});
    EXPECT_EQ(Frame(), Strings{});
    Button(false);
    EXPECT_EQ(Frame(), Strings{"clicked"});

    // A press on nothing takes the focus and collects the default on-click action.
    MoveTo(-0.9f, 0.9f);
    EXPECT_EQ(Frame(), Strings{"leave"});
    // Sets the focus on the button again, so that losing it can be put down to the press on
    // nothing.
    tree->SetFocus(button);
    Button(true);
    EXPECT_EQ(Frame(), Strings{"defaultClick"});
    EXPECT_EQ(tree->GetFocus(), nullptr);
    Button(false);
    EXPECT_EQ(Frame(), Strings{"defaultClicked"});
}

TEST_F(HUDPointerTest, Resting_on_a_component_that_is_not_hoverable_leaves_it_once)
{
    HUDElement* box = Make(HUDComponentType::Container, "box", {0, 0}, {1, 1});
    box->eventActions[HUDElement::kMouseLeave] = Action("boxLeave");
    MoveTo(0.0f, 0.0f);
    EXPECT_EQ(Frame(), Strings{});
    // While the cursor rests on the box its leave action must stay silent; the stream output names
    // the iteration that failed.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(Frame(), Strings{}) << i;
    MoveTo(0.9f, 0.9f);
    EXPECT_EQ(Frame(), Strings{"boxLeave"});
    // The cursor is already off the box, so a second leave would be a repeat.
    EXPECT_EQ(Frame(), Strings{});
}

TEST_F(HUDPointerTest, CheckTogglesOnlyWhenReleasedOverItself)
{
    HUDElement* check = Make(HUDComponentType::Check, "C", {0, 0}, {1, 1});
    check->firstKindAction = Action("checked");
    check->secondKindAction = Action("unchecked");
    MoveTo(0, 0);
    Frame();
    Button(true);
    // A press alone does not toggle; the state changes at the release.
    EXPECT_EQ(Frame(), Strings{});
    Button(false);
    EXPECT_EQ(Frame(), Strings{"checked"});
    EXPECT_TRUE(check->GetCheckState());
    Button(true);
    Frame();
    // Dragging off before the release cancels the toggle, so the check stays on from the first
    // click.
    MoveTo(0.9f, 0.9f);
    Frame();
    Button(false);
    Frame();
    EXPECT_TRUE(check->GetCheckState());
    // Back over the check, a full press and release turns it off and calls the other action.
    MoveTo(0, 0);
    Frame();
    Button(true);
    Frame();
    Button(false);
    EXPECT_EQ(Frame(), Strings{"unchecked"});
    EXPECT_FALSE(check->GetCheckState());
}

TEST_F(HUDPointerTest, FingerScrolledListGlidesAfterReleaseAndStopsWhenPressed)
{
    HUDElement* list = Make(HUDComponentType::List, "L", {0, 0}, {2, 2});
    list->SetListItemsHeight(0.25f); // 10 items: content 2.5 lists, maximum scroll 0.6
    for (int i = 0; i < 10; ++i)
        list->AddListItem("x", nullptr);
    list->EnableListFingerScrolling(true);
    list->SetListOnSelectionChangedAction(Action("selection"));
    list->SetListFingerScrollingInertia(1.0f);

    MoveTo(0.0f, 0.5f);
    Frame();
    Button(true);
    EXPECT_EQ(Frame(), Strings{});
    // Each frame drags 0.1 up: the content follows the finger, 0.1 / 2 of a list height.
    for (f32 y : {0.6f, 0.7f, 0.8f}) {
        MoveTo(0.0f, y);
        EXPECT_EQ(Frame(), Strings{});
    }
    // A drag of 0.1 is 0.05 of the list's height of 2, and with content 2.5 lists high that is
    // 0.05 / 2.5 = 0.02 of the content. Three drags give 0.06.
    EXPECT_NEAR(list->GetListVerticalScrollPos(), 0.06f, 1e-5f);
    // The speed is the distance of the latest drag step, not the sum.
    EXPECT_NEAR(tree->listScrollSpeed, 0.02f, 1e-5f);
    // The last 0.1 of movement still counts in the release frame: the target goes from 0.06 to
    // 0.08, and the list takes over the speed of 0.02 to glide on.
    MoveTo(0.0f, 0.9f); // the finger lifts while moving
    Button(false);
    EXPECT_EQ(Frame(), Strings{});
    EXPECT_EQ(list->GetListSelectedItemCount(), 0u);
    EXPECT_NEAR(list->GetListVerticalScrollTargetPos(), 0.08f, 1e-5f);
    EXPECT_NEAR(list->GetListVerticalScrollSpeed(), 0.02f, 1e-5f);
    // Called by hand to advance the glide by one step. The target moves on by nearly the speed,
    // from 0.08 to above 0.09.
    list->UpdateListScrolling();
    EXPECT_GT(list->GetListVerticalScrollTargetPos(), 0.09f);
    EXPECT_GT(list->GetListVerticalScrollSpeed(), 0.0f);

    // A press on the gliding list only stops it.
    Button(true);
    Frame();
    EXPECT_EQ(list->GetListVerticalScrollSpeed(), 0.0f);
    // Holds the press long enough that on a resting list the release would select an item, as the
    // end of this test shows. Here the press was spent on stopping the glide, so nothing is
    // selected.
    Frame();
    Frame();
    Button(false);
    EXPECT_EQ(Frame(), Strings{});
    EXPECT_EQ(list->GetListVerticalScrollSpeed(), 0.0f);
    EXPECT_EQ(list->GetListSelectedItemCount(), 0u);

    // A tap held one frame without moving selects on release; one released at once does not.
    MoveTo(0.0f, 0.0f);
    Frame();
    Button(true);
    Frame();
    Button(false);
    EXPECT_EQ(Frame(), Strings{});
    EXPECT_EQ(list->GetListSelectedItemCount(), 0u);
    // Differs from the tap above by one extra held frame, and that alone makes the release select.
    Button(true);
    Frame();
    Frame();
    Button(false);
    EXPECT_EQ(Frame(), Strings{"selection"});
    ASSERT_EQ(list->GetListSelectedItemCount(), 1u);
    // The cursor is half a list height below the top, where item 2 begins in unscrolled content
    // (0.5 / 0.25 = 2). The item is 0.25 of a list high, so a scroll of less than 0.1 of the
    // content (0.1 * 2.5 = 0.25) keeps it under the cursor.
    EXPECT_EQ(list->GetListSelectedItemAt(0), 2u);
}

TEST_F(HUDPointerTest, SliderTrackClickAndDragOutside)
{
    HUDElement* slider = Make(HUDComponentType::Slider, "S", {0, 0}, {1, 0.2f});
    slider->sliderMaximum = 100;
    slider->secondKindAction = Action("changed");
    // The thumb is 0.2 of the track; a press at 3/4 of the slider puts its centre there.
    MoveTo(0.25f, 0.0f);
    Frame();
    Button(true);
    EXPECT_EQ(Frame(), Strings{"changed"});
    // Centring the thumb at 0.75 puts its left edge at 0.75 - 0.1 = 0.65. The edge can travel 1 -
    // 0.2 = 0.8 of the track, and 0.65 / 0.8 = 0.8125 of 100 gives 81.
    EXPECT_EQ(slider->sliderValue, 81);
    // A press on the track ends up holding the thumb, so the moves that follow drag it.
    EXPECT_EQ(tree->pressPart, HUDTree::kPartSliderThumb);
    EXPECT_EQ(Frame(), Strings{});
    // Far above the slider and beyond its right end: the drag still follows x and the value is
    // held at the maximum. The next move does the same at the left end.
    MoveTo(0.9f, 0.9f);
    EXPECT_EQ(Frame(), Strings{"changed"});
    EXPECT_EQ(slider->sliderValue, 100);
    MoveTo(-0.9f, 0.9f);
    EXPECT_EQ(Frame(), Strings{"changed"});
    EXPECT_EQ(slider->sliderValue, 0);
    Button(false);
    Frame();

    // An empty range and a reversed one end at the minimum.
    for (i16 maximum : {i16(40), i16(-10)}) {
        // With a minimum of 40 the two maxima give a range of 0 and of -50. The value already sits
        // at 40, so a press on the track must leave it there and not call "changed".
        slider->sliderMinimum = 40;
        slider->sliderMaximum = maximum;
        slider->sliderValue = 40;
        MoveTo(0.3f, 0.0f);
        Frame();
        Button(true);
        EXPECT_EQ(Frame(), Strings{}) << maximum;
        EXPECT_EQ(slider->sliderValue, 40);
        Button(false);
        Frame();
    }
}

TEST_F(HUDPointerTest, ModalComponentShutsOutTheRest)
{
    // The dialog takes the left half of the view, -1 to 0, and "outside" the right half, so the
    // cursor is over one or the other. "inside" is placed relative to the dialog and is centred at
    // -0.5.
    HUDElement* dialog = Make(HUDComponentType::Container, "dialog", {-0.5f, 0}, {1, 1});
    HUDElement* inside = Make(HUDComponentType::Button, "inside", {0, 0}, {1, 1});
    dialog->AddChild(inside);
    HUDElement* outside = Make(HUDComponentType::Button, "outside", {0.5f, 0}, {1, 1});
    inside->firstKindAction = Action("insideClick");
    outside->firstKindAction = Action("outsideClick");
    outside->eventActions[HUDElement::kMouseEnter] = Action("outsideEnter");
    tree->SetDefaultOnClickAction(Action("nothing"));
    tree->EnterModalMode(dialog);

    MoveTo(0.5f, 0.0f);
    EXPECT_EQ(Frame(), Strings{});
    // The cursor is over "outside", but while the dialog is modal that counts as being over
    // nothing.
    EXPECT_EQ(tree->hovered, nullptr);
    Button(true);
    // A press on a shut-out component is treated like a press on empty space: it calls the default
    // and holds no component.
    EXPECT_EQ(Frame(), Strings{"nothing"});
    EXPECT_EQ(tree->pressed, nullptr);
    Button(false);
    Frame();
    MoveTo(-0.5f, 0.0f);
    Frame();
    Button(true);
    EXPECT_EQ(Frame(), Strings{"insideClick"});
    Button(false);
    Frame();
    // Once the modal mode ends the same position reaches "outside" again.
    tree->LeaveModalMode(dialog);
    MoveTo(0.5f, 0.0f);
    EXPECT_EQ(Frame(), Strings{"outsideEnter"});
}

TEST_F(HUDPointerTest, ButtonsPressedOutsideTheViewAreIgnored)
{
    // Fills the whole view, so a cursor that misses it must be outside the view.
    HUDElement* button = Make(HUDComponentType::Button, "B", {0, 0}, {2, 2});
    button->firstKindAction = Action("click");
    MoveTo(1.5f, 0.0f); // off the view
    Frame();
    Button(true);
    EXPECT_EQ(Frame(), Strings{});
    // A press that starts outside the view is not even recorded as held.
    EXPECT_EQ(tree->mouseButtonsDown, 0);
    Button(false);
    Frame();
    // Held while leaving: still down, and released outside.
    MoveTo(0.0f, 0.0f);
    Frame();
    Button(true);
    EXPECT_EQ(Frame(), Strings{"click"});
    MoveTo(1.5f, 0.0f);
    Frame();
    // The press began inside, so leaving does not end it; the release is then noticed although the
    // cursor is still outside.
    EXPECT_EQ(tree->mouseButtonsDown, 1);
    Button(false);
    Frame();
    EXPECT_EQ(tree->mouseButtonsReleased, 1);
}

TEST_F(HUDPointerTest, CursorFollowsTheViewport)
{
    // The view is the right half of the screen. Screen x 0 is its left edge and becomes -1, screen
    // x 1 is its right edge and stays 1; y is unaffected as the height is full.
    tree->SetViewport(0.5f, 0.0f, 0.5f, 1.0f);
    MoveTo(0.0f, 0.0f);
    Frame();
    EXPECT_FLOAT_EQ(tree->GetCursorPosition()->x, -1.0f);
    EXPECT_FLOAT_EQ(tree->GetCursorPosition()->y, 0.0f);
    MoveTo(1.0f, 1.0f);
    Frame();
    EXPECT_FLOAT_EQ(tree->GetCursorPosition()->x, 1.0f);
    // A position set by script is no move.
    AddModel("Pad", {"onMouseMove"});
    // The cursor jumps without any mouse event, so neither the moved flag nor a message may
    // result.
    tree->SetCursorPosition(Vector2(0.5f, 0.5f));
    Frame();
    EXPECT_EQ(tree->cursorMoved, 0);
    EXPECT_EQ(Handlers(), Strings{});
}

TEST_F(HUDPointerTest, FocusIsLostWithAnInvisibleParentAndLooseFocusRuns)
{
    HUDElement* box = Make(HUDComponentType::Container, "box", {0, 0}, {1, 1});
    HUDElement* edit = Make(HUDComponentType::Edit, "edit", {0, 0}, {1, 1});
    box->AddChild(edit);
    edit->eventActions[HUDElement::kGainFocus] = Action("gain");
    edit->eventActions[HUDElement::kLooseFocus] = Action("loose");
    ASSERT_TRUE(tree->SetFocus(edit));
    EXPECT_EQ(Frame(), Strings{"gain"});
    // Hides the parent and not the edit itself, so the focus check has to look further up than the
    // focused component.
    box->SetVisible(false);
    EXPECT_EQ(Frame(), Strings{"loose"});
    EXPECT_EQ(tree->GetFocus(), nullptr);
    // An overlay movie clears the focus every frame.
    box->SetVisible(true);
    // With the box visible again the focus could stay, so its loss below comes from passing true.
    // The two calls are made by hand because Frame() passes false.
    tree->SetFocus(edit);
    input->Update();
    tree->UpdateFromInput(true);
    EXPECT_EQ(tree->GetFocus(), nullptr);
}

// An edit 4 text heights wide (8 one-cell glyphs a line, no spacing): the caret goes before the
// glyph whose left edge is nearest the point on the nearest line, or after the last glyph once the
// point passes its middle. A word longer than the line is split by a mark that is no character.
TEST_F(HUDPointerTest, EditCaretIsPlacedAtTheCharacterUnderThePoint)
{
    GFXFont* font = nullptr;
    ASSERT_TRUE(GFXFont::Create(GFXFont::kKindTexture, font));
    HUDElement* edit = Make(HUDComponentType::Edit, "edit", {0, 0}, {1, 0.25f});
    // Without spacing the glyph edges fall on exact multiples of 0.25, which the expected
    // positions count on.
    edit->letterSpacing = 0.0f;
    edit->lineSpacing = 0.0f;
    const f32 k = tree->GetInverseAspectFactor();
    struct Case {
        const char* name;
        const char* text;
        // As the cases use them, 0 is centred and 1 is left; 2 is right. For the vertical value 0
        // is centred and 1 is top.
        u8 horizontal;
        u8 vertical;
        Vector2 local; // each glyph is 0.25 wide in the edit's own frame, a line 1 tall
        u16 expected;
    };
    // Left-aligned glyphs start at -1, -0.75 and -0.5. The point -0.65 is nearer to -0.75 and
    // gives 1, while -0.6 is nearer to -0.5 and gives 2. A newline counts as a character, so in
    // "ab\ncd" d is 4. The long word puts seven letters and the mark in the first eight cells; the
    // second line starts with h, and -0.65 falls to i, which is 8. Centred "abc" starts at -0.375
    // and right-aligned at 0.25.
    const Case cases[] = {
        {"before the first glyph", "abc", 1, 1, {-1.1f, 0.5f}, 0},
        {"left part of the second glyph", "abc", 1, 1, {-0.65f, 0.5f}, 1},
        {"right part of the second glyph", "abc", 1, 1, {-0.6f, 0.5f}, 2},
        {"past the middle of the last glyph", "abc", 1, 1, {-0.3f, 0.5f}, 3},
        {"second line after a newline", "ab\ncd", 1, 1, {-0.7f, -0.5f}, 4},
        {"end of the second line", "ab\ncd", 1, 1, {-0.3f, -0.5f}, 5},
        {"first line of two", "ab\ncd", 1, 1, {-0.7f, 0.6f}, 1},
        {"after a split word", "abcdefghij", 1, 1, {-0.65f, -0.5f}, 8},
        {"centred, first glyph", "abc", 0, 0, {-0.3f, 0.0f}, 0},
        {"centred, second glyph", "abc", 0, 0, {-0.2f, 0.0f}, 1},
        {"centred, past the end", "abc", 0, 0, {0.3f, 0.0f}, 3},
        {"right-aligned, first glyph", "abc", 2, 1, {0.3f, 0.5f}, 0},
    };
    edit->SetEditFont(font);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        edit->SetEditText(String(c.text));
        edit->horizontalTextAlignment = c.horizontal;
        edit->verticalTextAlignment = c.vertical;
        // Starts from 0 so that a nonzero result must come from the point and not from a caret
        // left by the case before.
        edit->SetEditCursorPosition(0, false);
        EXPECT_EQ(edit->GetEditCursorPositionAtPoint(edit->LocalToScreenSpace(c.local, k)), c.expected);
    }
    // Without a font the caret stays where it is.
    edit->SetEditFont(nullptr);
    // The point lies left of the text and would give 0 with a font, so getting 2 back shows the
    // caret was left alone.
    edit->SetEditCursorPosition(2, false);
    EXPECT_EQ(edit->GetEditCursorPositionAtPoint(edit->LocalToScreenSpace({-1.1f, 0.5f}, k)), 2);
    // The edit was given a null font above, so it no longer refers to this one when the test drops
    // its reference.
    font->Release();
}
