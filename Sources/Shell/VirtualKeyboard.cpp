/*
 * Mirrors the game's focused edit in a local text buffer and sends that buffer back whole after
 * each change. KeepInStep compares what the game needs with what is shown and calls Show, Reset or
 * Hide; the On... handlers act only while visible.
 */
#include "Shell/VirtualKeyboard.h"

#include "Shell/ClientBridge.h"

void VirtualKeyboard::KeepInStep()
{
    const bool needed = ClientBridge_IsVirtualKeyboardNeeded();
    if (visible && !needed)
        Hide();
    else if (needed && !visible)
        Show();
    else if (needed && ClientBridge_GetFocusedEditComponent() != targetID)
        Reset();
}

void VirtualKeyboard::Show()
{
    if (!hasTextField) {
        hasTextField = true;
        text = ClientBridge_GetFocusedEditText();
    }
    targetID = ClientBridge_GetFocusedEditComponent();
    // When the platform refuses, visible stays false, so the next KeepInStep calls Show again.
    visible = startTextInput();
}

void VirtualKeyboard::Reset()
{
    if (!hasTextField)
        return;
    text = ClientBridge_GetFocusedEditText();
    targetID = ClientBridge_GetFocusedEditComponent();
}

void VirtualKeyboard::Hide()
{
    if (hasTextField) {
        stopTextInput();
        hasTextField = false;
        text.clear();
        targetID = nullptr;
    }
    visible = false;
}

void VirtualKeyboard::OnTextInput(const char* utf8)
{
    if (!visible || utf8 == nullptr || *utf8 == '\0')
        return;
    text += utf8;
    TextDidChange();
}

void VirtualKeyboard::OnBackspace()
{
    if (!visible || text.empty())
        return;
    // Steps back over continuation bytes (10xxxxxx) to the lead byte: for C3 A9 both bytes go.
    std::size_t end = text.size() - 1;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    text.erase(end);
    TextDidChange();
}

void VirtualKeyboard::OnReturn()
{
    if (visible)
        ClientBridge_ValidateFocusedEdit();
}

void VirtualKeyboard::TextDidChange() { ClientBridge_SetFocusedEditText(text.c_str()); }
