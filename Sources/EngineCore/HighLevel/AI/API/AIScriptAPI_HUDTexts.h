#pragma once

namespace Corvane::EngineCore {

class ScriptFrame;

// The hud package's text bodies: the text properties that labels, edits, checks, buttons and
// lists share (every family's name of a property runs the one body), and what edits, checks
// and buttons have beyond their text (maximum length, cursor, secure mode, state, icons and
// actions).
struct AIScriptAPI_HUDTexts {
    static int SetText(ScriptFrame& frame);
    static int GetText(ScriptFrame& frame);
    static int SetEditText(ScriptFrame& frame);
    static int SetTextHeight(ScriptFrame& frame);
    static int GetTextHeight(ScriptFrame& frame);
    static int SetTextLetterSpacing(ScriptFrame& frame);
    static int GetTextLetterSpacing(ScriptFrame& frame);
    static int SetTextLineSpacing(ScriptFrame& frame);
    static int GetTextLineSpacing(ScriptFrame& frame);
    static int SetTextAlignment(ScriptFrame& frame);
    static int GetTextAlignment(ScriptFrame& frame);
    static int SetTextCase(ScriptFrame& frame);
    static int GetTextCase(ScriptFrame& frame);
    static int SetTextEncoding(ScriptFrame& frame);
    static int SetListTextEncoding(ScriptFrame& frame);
    static int GetTextEncoding(ScriptFrame& frame);
    static int SetTextDirection(ScriptFrame& frame);
    static int GetTextDirection(ScriptFrame& frame);
    static int SetTextDisplayRange(ScriptFrame& frame);
    static int GetTextDisplayRange(ScriptFrame& frame);
    static int SetTextFont(ScriptFrame& frame);
    static int GetTextFontName(ScriptFrame& frame);
    static int EnableTextAntialiasing(ScriptFrame& frame);
    static int IsTextAntialiasingEnabled(ScriptFrame& frame);
    static int GetTextTotalLineCount(ScriptFrame& frame);

    static int SetEditTextMaxLength(ScriptFrame& frame);
    static int GetEditTextMaxLength(ScriptFrame& frame);
    static int SetEditSecure(ScriptFrame& frame);
    static int SetEditCursorPosition(ScriptFrame& frame);
    static int GetEditCursorPosition(ScriptFrame& frame);
    static int GetEditTextBeforeCursor(ScriptFrame& frame);
    static int GetEditTextAfterCursor(ScriptFrame& frame);
    static int SetCheckIcons(ScriptFrame& frame);
    static int SetCheckState(ScriptFrame& frame);
    // The per-kind bit that is an edit's secure mode and a check's state.
    static int GetCheckState(ScriptFrame& frame);
    // Slot A (button on-click, check on-checked) and slot B (button on-clicked, check
    // on-unchecked, edit on-changed): an action of the component's own tree replaces the slot's.
    static int SetButtonOnClickAction(ScriptFrame& frame);
    static int SetButtonOnClickedAction(ScriptFrame& frame);
    static int GetButtonOnClickAction(ScriptFrame& frame);
    static int GetButtonOnClickedAction(ScriptFrame& frame);
};

} // namespace Corvane::EngineCore
