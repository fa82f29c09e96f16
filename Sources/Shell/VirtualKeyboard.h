#pragma once

#include <functional>
#include <string>

// The keyboard for the game's focused edit component: a hidden text field whose text follows
// the edit. While it is shown, typed text lands in the field and the field's whole text is sent
// to the edit after each change; Return validates the edit (the keyboard stays until the frame
// loop finds it no longer needed).
class VirtualKeyboard {
public:
    // Switches the platform's text input on (true when it is on) and off.
    std::function<bool()> startTextInput = [] { return true; };
    std::function<void()> stopTextInput = [] {};

    // The frame loop's step: hide when shown and no longer needed; show when needed and hidden;
    // reset when shown and the focused edit changed.
    void KeepInStep();
    void Show();
    void Reset();
    void Hide();

    void OnTextInput(const char* utf8);
    // Removes the last character (a whole UTF-8 sequence).
    void OnBackspace();
    void OnReturn();

    bool IsVisible() const { return visible; }
    bool HasTextField() const { return hasTextField; }
    const std::string& GetText() const { return text; }

private:
    void TextDidChange();

    bool hasTextField = false;
    std::string text;
    bool visible = false;
    void* targetID = nullptr;
};
