/*
 * Covers how key state and queued key events reach the focused component: clicking a button,
 * typing into an edit, moving its caret and scrolling a list. Without the event queue a frame sees
 * just the set of keys that are down; with it, events keep their order and carry a character. The
 * tests set the focus first, change keys or queue events, and run Frame() to have them acted on.
 */
#include "HUDInputSupport.h"

using namespace HUDInputSupport;

namespace {

// Key codes are bit numbers in the device's key state, and A lies below B, which the typing order
// test depends on.
constexpr u8 kKeyA = 0;
constexpr u8 kKeyB = 1;
constexpr u8 kKeyLShift = 28;
constexpr u8 kKeyRight = 32;
constexpr u8 kKeyReturn = 35;
constexpr u8 kKeyBackspace = 76;
constexpr u8 kKeyHome = 39;

class HUDKeyboardTest : public InputFixture {
protected:
    // The tests use encoding 0 for single-byte text and 1 for UTF-8. The check is an EXPECT
    // because ASSERT macros work only in functions that return void.
    HUDElement* FocusedEdit(u8 encoding)
    {
        HUDElement* edit = Make(HUDComponentType::Edit, "edit", {0, 0}, {1, 1});
        edit->SetEditTextEncoding(encoding);
        EXPECT_TRUE(tree->SetFocus(edit));
        return edit;
    }
    // The buffer can be null, and building a std::string from a null pointer is undefined.
    std::string Text(const HUDElement* edit) const
    {
        return edit->text.GetBuffer() != nullptr ? std::string(edit->text.GetBuffer()) : std::string();
    }
    // Takes two frames, one for the press and one for the release, so the same key gives a fresh
    // edge the next time.
    void Tap(u8 key)
    {
        SetKey(key, true);
        Frame();
        SetKey(key, false);
        Frame();
    }
};

} // namespace

TEST_F(HUDKeyboardTest, ReturnClicksAFocusedButtonOnly)
{
    HUDElement* button = Make(HUDComponentType::Button, "button", {0.5f, 0.5f}, {0.2f, 0.2f});
    button->secondKindAction = Action("clicked");
    HUDElement* check = Make(HUDComponentType::Check, "check", {-0.5f, 0.5f}, {0.2f, 0.2f});
    check->firstKindAction = Action("checked");
    check->secondKindAction = Action("unchecked");
    tree->SetFocus(button);
    Frame();
    SetKey(kKeyReturn, true);
    EXPECT_EQ(Frame(), Strings{"clicked"});
    EXPECT_EQ(Frame(), Strings{}); // held: no repeat
    SetKey(kKeyReturn, false);
    Frame();
    tree->SetFocus(check);
    Frame();
    SetKey(kKeyReturn, true);
    // Return leaves a focused check alone: neither action runs and the state stays off.
    EXPECT_EQ(Frame(), Strings{});
    EXPECT_FALSE(check->GetCheckState());
}

TEST_F(HUDKeyboardTest, TypingWithoutAnEventQueueFollowsCodeOrder)
{
    HUDElement* edit = FocusedEdit(0);
    // B is set before A, but within one frame the key bits hold no order. The scan by code
    // therefore types "ab".
    SetKey(kKeyB, true);
    SetKey(kKeyA, true);
    Frame();
    EXPECT_EQ(Text(edit), "ab");
    SetKey(kKeyA, false);
    SetKey(kKeyB, false);
    Frame();
    // Stays down during the next tap, which turns the typed a into a capital.
    SetKey(kKeyLShift, true);
    Tap(kKeyA);
    SetKey(kKeyLShift, false);
    // The digit exists only to be deleted by the Backspace after it, leaving "abA".
    Tap(56 + 7); // digit 7
    Tap(kKeyBackspace);
    Tap(kKeyHome);
    Tap(107); // e grave, one Latin-1 byte in a single-byte edit
    // Home moved the caret to 0, so the accented letter comes first. The literal is split because
    // the hex escape would otherwise take in the "a" and "b" that follow.
    EXPECT_EQ(Text(edit), "\xE8" "abA");
}

TEST_F(HUDKeyboardTest, EventQueueTypesTheCharacterOfAUTF8Edit)
{
    input->GetContext(0).keyboardEventsEnabled = 1;
    HUDElement* utf8 = FocusedEdit(1);
    QueueKey(kKeyLShift, 0, true);
    // Shift is down, but the queued character wins over it: 0xE9 is typed as the UTF-8 bytes C3
    // A9.
    QueueKey(kKeyA, 0xE9, true); // the platform's own character for the key
    Frame();
    // Releasing both keys keeps the shift state from leaking into the second half of the test.
    QueueKey(kKeyA, 0, false);
    QueueKey(kKeyLShift, 0, false);
    Frame();
    EXPECT_EQ(Text(utf8), "\xC3\xA9");

    // A single-byte edit ignores the character and takes the table with the shift state.
    tree->DestroyComponent(utf8);
    HUDElement* plain = FocusedEdit(0);
    QueueKey(kKeyLShift, 0, true);
    QueueKey(kKeyA, 0xE9, true);
    Frame();
    QueueKey(kKeyA, 0, false);
    QueueKey(kKeyLShift, 0, false);
    Frame();
    EXPECT_EQ(Text(plain), "A");
}

TEST_F(HUDKeyboardTest, CaretKeysMoveAndCollectTheKeyAction)
{
    HUDElement* edit = FocusedEdit(0);
    edit->SetEditText("xy");
    // Puts the caret in front of the text so that it has room to move right, from 0 to 1.
    edit->SetEditCursorPosition(0, false);
    edit->eventActions[HUDElement::kKeyRight] = Action("right");
    Frame();
    SetKey(kKeyRight, true);
    EXPECT_EQ(Frame(), Strings{"right"});
    EXPECT_EQ(edit->editCursor, 1);
    // Keys typed with no focus change nothing.
    SetKey(kKeyRight, false);
    Frame();
    tree->SetFocus(nullptr);
    Tap(kKeyA);
    EXPECT_EQ(Text(edit), "xy");
}

TEST_F(HUDKeyboardTest, WheelScrollsTheFocusedListOnly)
{
    HUDElement* list = Make(HUDComponentType::List, "list", {0, 0}, {2, 2});
    list->SetListItemsHeight(0.25f);
    for (int i = 0; i < 8; ++i)
        list->AddListItem("x", nullptr);
    list->EnableListMouseWheelHandling(true);
    // Queues a wheel event directly on the context; the amount travels in position.y, and a
    // negative one scrolls down.
    auto wheel = [&](f32 amount) {
        INPDevice::MouseEvent event;
        event.kind = INPDevice::kMouseWheel;
        event.position = Vector2(0.0f, amount);
        input->GetContext(0).mouseWheelEnabled = 1;
        input->GetContext(0).mouseEvents.PushBack(event);
    };
    wheel(-1.0f);
    Frame();
    EXPECT_EQ(list->GetListVerticalScrollTargetPos(), 0.0f); // under the cursor, not focused
    tree->SetFocus(list);
    wheel(-1.0f);
    Frame();
    // Scroll positions are fractions of the content. Eight items of 0.25 make it two lists high,
    // so a step of one item is 0.25 / 2 = 0.125.
    EXPECT_FLOAT_EQ(list->GetListVerticalScrollTargetPos(), 0.125f);
    wheel(1.0f);
    Frame();
    EXPECT_FLOAT_EQ(list->GetListVerticalScrollTargetPos(), 0.0f);
}
