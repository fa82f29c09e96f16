/*
 * Bodies of the script functions for the text, font, edit, check and button properties of HUD
 * components. Each takes the component from argument 1 and returns a fixed number of results, so a
 * missing component makes a setter do nothing and a getter push a default. Setters that write
 * layout fields directly compare first and call InvalidateTextLayout only on a change, which
 * spares a new layout when a script sets the same value repeatedly. Other setters hand the work to
 * a HUDElement method. Pointers to members let one helper serve several properties.
 */
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_HUDTexts.h"

#include "EngineCore/HighLevel/AI/API/HUDControlArguments.h"
#include "EngineCore/HighLevel/HUD/HUDElement.h"
#include "EngineCore/Kernel/ResourceType.h"
#include "EngineCore/LowLevel/Graphics/GFXFont.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"

namespace Corvane::EngineCore {

namespace HUDTextsDetail {

using Args = ScriptHUDArguments;
using Names = HUDControlArguments;

// A length in percent of the component's height: the number x 0.01 is stored, and a change makes
// the text laid out again.
int SetPercent(ScriptFrame& frame, f32 HUDElement::*field)
{
    HUDElement* component = Args::ReadComponent(frame, 1);
    if (component == nullptr)
        return 0;
    // A script's 50 is stored as 0.5. The exact comparison below is enough to catch repeats,
    // because the same number gives the same product each time.
    const f32 value = frame.ReadNumber(2) * 0.01f;
    if (component->*field != value) {
        component->*field = value;
        // Has to follow the store: the direct write to the field does not itself mark the laid-out
        // text as stale.
        component->InvalidateTextLayout();
    }
    return 0;
}

// Inverse of SetPercent: a stored 0.5 is pushed as 50. Rounding in the two factors means the
// number may come back very slightly different from the one set.
int GetPercent(ScriptFrame& frame, f32 HUDElement::*field)
{
    const HUDElement* component = Args::ReadComponent(frame, 1);
    frame.PushNumber(component != nullptr ? component->*field * 100.0f : 0.0f);
    return 1;
}

// A byte setting taken as unsigned (a negative number stores 0), its low 8 bits kept.
int SetByte(ScriptFrame& frame, u8 HUDElement::*field)
{
    HUDElement* component = Args::ReadComponent(frame, 1);
    if (component == nullptr)
        return 0;
    // The value is narrowed before it is compared, so the test is against what would really be
    // stored: 257 becomes 1 and counts as no change if the field already holds 1.
    const u8 value = static_cast<u8>(frame.ReadIndex(2));
    if (component->*field != value) {
        component->*field = value;
        component->InvalidateTextLayout();
    }
    return 0;
}

int GetByte(ScriptFrame& frame, u8 HUDElement::*field)
{
    const HUDElement* component = Args::ReadComponent(frame, 1);
    frame.PushNumber(component != nullptr ? static_cast<f32>(component->*field) : 0.0f);
    return 1;
}

// The edit functions that act on edits only.
HUDElement* ReadEdit(const ScriptFrame& frame)
{
    // Null covers both a missing component and one of another kind. The cursor functions use this;
    // the maximum length and secure setters accept any component.
    HUDElement* component = Args::ReadComponent(frame, 1);
    return component != nullptr && component->kind == HUDComponentType::Edit ? component : nullptr;
}

// One body for both action slots, chosen by the pointer to member. The component is needed before
// the action is read, because its tree decides which actions are accepted.
int SetKindAction(ScriptFrame& frame, HUDAction* HUDElement::*slot)
{
    HUDElement* component = Args::ReadComponent(frame, 1);
    if (component == nullptr)
        return 0;
    // No action (nil, another kind of handle, another tree's action) keeps the slot's.
    if (HUDAction* action = Args::ReadActionOf(frame, 2, component->tree); action != nullptr)
        component->*slot = action;
    return 0;
}

int GetKindAction(ScriptFrame& frame, HUDAction* HUDElement::*slot)
{
    const HUDElement* component = Args::ReadComponent(frame, 1);
    // An empty slot and a missing component both give nil, so PushAction is reached only with an
    // action.
    if (component == nullptr || component->*slot == nullptr)
        frame.PushNil();
    else
        Args::PushAction(frame, component->*slot);
    return 1;
}

} // namespace HUDTextsDetail

using namespace HUDTextsDetail;

int AIScriptAPI_HUDTexts::SetText(ScriptFrame& frame)
{
    // The text goes through the element's method, not straight into the field, so this function
    // has no layout call of its own.
    if (HUDElement* component = Args::ReadComponent(frame, 1); component != nullptr)
        component->SetText(frame.ReadText(2));
    return 0;
}

int AIScriptAPI_HUDTexts::GetText(ScriptFrame& frame)
{
    const HUDElement* component = Args::ReadComponent(frame, 1);
    // A missing component still pushes one text, which keeps the result count at 1.
    Args::PushText(frame, component != nullptr ? component->text : String());
    return 1;
}

// Differs from SetText only in the element method it calls. The component's kind is not tested
// here despite the name.
int AIScriptAPI_HUDTexts::SetEditText(ScriptFrame& frame)
{
    if (HUDElement* component = Args::ReadComponent(frame, 1); component != nullptr)
        component->SetEditText(frame.ReadText(2));
    return 0;
}

// Height, letter spacing and line spacing share the percent helpers, so a change to the scale
// there affects these six functions together.
int AIScriptAPI_HUDTexts::SetTextHeight(ScriptFrame& frame) { return SetPercent(frame, &HUDElement::textHeight); }
int AIScriptAPI_HUDTexts::GetTextHeight(ScriptFrame& frame) { return GetPercent(frame, &HUDElement::textHeight); }
int AIScriptAPI_HUDTexts::SetTextLetterSpacing(ScriptFrame& frame) { return SetPercent(frame, &HUDElement::letterSpacing); }
int AIScriptAPI_HUDTexts::GetTextLetterSpacing(ScriptFrame& frame) { return GetPercent(frame, &HUDElement::letterSpacing); }
int AIScriptAPI_HUDTexts::SetTextLineSpacing(ScriptFrame& frame) { return SetPercent(frame, &HUDElement::lineSpacing); }
int AIScriptAPI_HUDTexts::GetTextLineSpacing(ScriptFrame& frame) { return GetPercent(frame, &HUDElement::lineSpacing); }

int AIScriptAPI_HUDTexts::SetTextAlignment(ScriptFrame& frame)
{
    HUDElement* component = Args::ReadComponent(frame, 1);
    if (component == nullptr)
        return 0;
    const u8 horizontal = static_cast<u8>(frame.ReadIndex(2));
    const u8 vertical = static_cast<u8>(frame.ReadIndex(3));
    // Both alignments are tested together, so changing one or both costs a single invalidation.
    // Each is cut to its low 8 bits first, as in SetByte.
    if (component->horizontalTextAlignment != horizontal || component->verticalTextAlignment != vertical) {
        component->horizontalTextAlignment = horizontal;
        component->verticalTextAlignment = vertical;
        component->InvalidateTextLayout();
    }
    return 0;
}

int AIScriptAPI_HUDTexts::GetTextAlignment(ScriptFrame& frame)
{
    const HUDElement* component = Args::ReadComponent(frame, 1);
    // Horizontal is pushed before vertical, the order in which SetTextAlignment reads them, so the
    // two results can be passed straight back.
    frame.PushNumber(component != nullptr ? component->horizontalTextAlignment : 0.0f);
    frame.PushNumber(component != nullptr ? component->verticalTextAlignment : 0.0f);
    return 2;
}

int AIScriptAPI_HUDTexts::SetTextCase(ScriptFrame& frame) { return SetByte(frame, &HUDElement::textCase); }
int AIScriptAPI_HUDTexts::GetTextCase(ScriptFrame& frame) { return GetByte(frame, &HUDElement::textCase); }
int AIScriptAPI_HUDTexts::SetTextDirection(ScriptFrame& frame) { return SetByte(frame, &HUDElement::textDirection); }
int AIScriptAPI_HUDTexts::GetTextDirection(ScriptFrame& frame) { return GetByte(frame, &HUDElement::textDirection); }
// The encoding has a plain byte getter but no SetByte setter: changing it means preparing glyphs,
// which the element's two encoding methods take care of.
int AIScriptAPI_HUDTexts::GetTextEncoding(ScriptFrame& frame) { return GetByte(frame, &HUDElement::textEncoding); }

// Labels, edits, checks and buttons prepare the glyphs again only when the encoding changes.
int AIScriptAPI_HUDTexts::SetTextEncoding(ScriptFrame& frame)
{
    // The whole change is left to the element, including the test whether the encoding differs, so
    // none is made here.
    if (HUDElement* component = Args::ReadComponent(frame, 1); component != nullptr)
        component->SetEditTextEncoding(static_cast<u8>(frame.ReadIndex(2)));
    return 0;
}

// A list prepares its glyphs again on every call.
int AIScriptAPI_HUDTexts::SetListTextEncoding(ScriptFrame& frame)
{
    if (HUDElement* component = Args::ReadComponent(frame, 1); component != nullptr)
        component->SetListTextEncoding(static_cast<u8>(frame.ReadIndex(2)));
    return 0;
}

int AIScriptAPI_HUDTexts::SetTextDisplayRange(ScriptFrame& frame)
{
    HUDElement* component = Args::ReadComponent(frame, 1);
    if (component == nullptr)
        return 0;
    // Read as signed and then cut to 16 bits, so -1 becomes 65535, the highest end the field can
    // hold, and 65536 becomes 0. The order of start and end is not tested.
    const u16 start = static_cast<u16>(Args::ReadSigned(frame, 2));
    const u16 end = static_cast<u16>(Args::ReadSigned(frame, 3));
    if (component->textRangeStart != start || component->textRangeEnd != end) {
        component->textRangeStart = start;
        component->textRangeEnd = end;
        component->InvalidateTextLayout();
    }
    return 0;
}

int AIScriptAPI_HUDTexts::GetTextDisplayRange(ScriptFrame& frame)
{
    const HUDElement* component = Args::ReadComponent(frame, 1);
    frame.PushNumber(component != nullptr ? component->textRangeStart : 0.0f);
    // The default end is 65535, so a missing component reads as the widest range, 0 to 65535,
    // rather than an empty one.
    frame.PushNumber(component != nullptr ? component->textRangeEnd : 65535.0f);
    return 2;
}

// No name removes the font; a name that finds no font keeps the one there is.
int AIScriptAPI_HUDTexts::SetTextFont(ScriptFrame& frame)
{
    HUDElement* component = Args::ReadComponent(frame, 1);
    // True for a font found and for a removal, false when the font was kept or there is no
    // component. In the last case the && leaves argument 2 unread.
    frame.PushBoolean(component != nullptr &&
                      Names::ReplaceResource<GFXFont>(frame, 2, ResourceType::Font, [component](GFXFont* font) {
                          component->SetTextFont(font);
                      }) != Names::kKept);
    return 1;
}

int AIScriptAPI_HUDTexts::GetTextFontName(ScriptFrame& frame)
{
    const HUDElement* component = Args::ReadComponent(frame, 1);
    Args::PushResourceName(frame, component != nullptr ? component->font : nullptr);
    return 1;
}

int AIScriptAPI_HUDTexts::EnableTextAntialiasing(ScriptFrame& frame)
{
    if (HUDElement* component = Args::ReadComponent(frame, 1); component != nullptr) {
        // Touches just the one bit, so the other flags survive. Unlike the size and alignment
        // setters, it does not invalidate the text layout.
        if (frame.ReadBoolean(2))
            component->flags |= HUDElement::kFlagAntialiasedText;
        else
            component->flags &= ~HUDElement::kFlagAntialiasedText;
    }
    return 0;
}

int AIScriptAPI_HUDTexts::IsTextAntialiasingEnabled(ScriptFrame& frame)
{
    const HUDElement* component = Args::ReadComponent(frame, 1);
    frame.PushBoolean(component != nullptr && component->HasFlags(HUDElement::kFlagAntialiasedText));
    return 1;
}

int AIScriptAPI_HUDTexts::GetTextTotalLineCount(ScriptFrame& frame)
{
    const HUDElement* component = Args::ReadComponent(frame, 1);
    // The count comes from the element's method rather than a stored field; no component gives 0.
    frame.PushNumber(component != nullptr ? static_cast<f32>(component->GetTextTotalLineCount()) : 0.0f);
    return 1;
}

// Edits ----------------------------------------------------------------------------------------

// The stored text stays as it is: the limit applies to later texts and to typing.
int AIScriptAPI_HUDTexts::SetEditTextMaxLength(ScriptFrame& frame)
{
    HUDElement* component = Args::ReadComponent(frame, 1);
    if (component == nullptr)
        return 0;
    // Cut to 16 bits without clamping: 70000 is stored as 4464 and -1 as 65535.
    const u16 length = static_cast<u16>(Args::ReadSigned(frame, 2));
    if (component->editMaximumLength != length) {
        component->editMaximumLength = length;
        component->InvalidateTextLayout();
    }
    return 0;
}

int AIScriptAPI_HUDTexts::GetEditTextMaxLength(ScriptFrame& frame)
{
    const HUDElement* component = Args::ReadComponent(frame, 1);
    frame.PushNumber(component != nullptr ? component->editMaximumLength : 0.0f);
    return 1;
}

int AIScriptAPI_HUDTexts::SetEditSecure(ScriptFrame& frame)
{
    // Passed to the element's method instead of setting a flag here, because the bit is shared
    // between kinds: it is also a check's state.
    if (HUDElement* component = Args::ReadComponent(frame, 1); component != nullptr)
        component->SetEditSecure(frame.ReadBoolean(2));
    return 0;
}

// A negative position counts as larger than any text: the cursor goes to the end.
int AIScriptAPI_HUDTexts::SetEditCursorPosition(ScriptFrame& frame)
{
    if (HUDElement* edit = ReadEdit(frame); edit != nullptr)
        edit->SetEditCursorPosition(static_cast<u32>(Args::ReadSigned(frame, 2)), true);
    return 0;
}

int AIScriptAPI_HUDTexts::GetEditCursorPosition(ScriptFrame& frame)
{
    const HUDElement* edit = ReadEdit(frame);
    // Passes true as SetEditCursorPosition does; keep the two calls alike so that a position read
    // here can be set again. A component that is not an edit gives 0, the same as a cursor at the
    // start.
    frame.PushNumber(edit != nullptr ? edit->GetEditCursorPosition(true) : 0.0f);
    return 1;
}

int AIScriptAPI_HUDTexts::GetEditTextBeforeCursor(ScriptFrame& frame)
{
    const HUDElement* edit = ReadEdit(frame);
    // Together with GetEditTextAfterCursor this splits the edit's text at the cursor, so a script
    // need not cut it by position itself.
    Args::PushText(frame, edit != nullptr ? edit->GetEditTextBeforeCursor() : String());
    return 1;
}

int AIScriptAPI_HUDTexts::GetEditTextAfterCursor(ScriptFrame& frame)
{
    const HUDElement* edit = ReadEdit(frame);
    Args::PushText(frame, edit != nullptr ? edit->GetEditTextAfterCursor() : String());
    return 1;
}

// Checks and buttons ---------------------------------------------------------------------------

// True when at least one icon was loaded; removing both gives false.
int AIScriptAPI_HUDTexts::SetCheckIcons(ScriptFrame& frame)
{
    HUDElement* component = Args::ReadComponent(frame, 1);
    bool ok = false;
    if (component != nullptr) {
        // Each icon is replaced on its own and its outcome kept. Testing both calls in one ||
        // expression would skip the second icon once the first had loaded.
        const auto checked = Names::ReplaceResource<GFXTexture>(frame, 2, ResourceType::Texture, [component](GFXTexture* icon) {
            component->SetCheckedIcon(icon);
        });
        const auto unchecked = Names::ReplaceResource<GFXTexture>(frame, 3, ResourceType::Texture, [component](GFXTexture* icon) {
            component->SetUncheckedIcon(icon);
        });
        // With a checked icon found and an unchecked name that finds nothing, the result is true
        // and the old unchecked icon stays.
        ok = checked == Names::kReplaced || unchecked == Names::kReplaced;
    }
    frame.PushBoolean(ok);
    return 1;
}

int AIScriptAPI_HUDTexts::SetCheckState(ScriptFrame& frame)
{
    // No kind test here: the element's method receives the state for whatever component argument 1
    // names.
    if (HUDElement* component = Args::ReadComponent(frame, 1); component != nullptr)
        component->SetCheckState(frame.ReadBoolean(2));
    return 0;
}

int AIScriptAPI_HUDTexts::GetCheckState(ScriptFrame& frame)
{
    const HUDElement* component = Args::ReadComponent(frame, 1);
    frame.PushBoolean(component != nullptr && component->GetCheckState());
    return 1;
}

// On-click uses firstKindAction and on-clicked secondKindAction. Setter and getter of a pair must
// name the same slot, and passing nil to a setter does not clear it.
int AIScriptAPI_HUDTexts::SetButtonOnClickAction(ScriptFrame& frame) { return SetKindAction(frame, &HUDElement::firstKindAction); }
int AIScriptAPI_HUDTexts::SetButtonOnClickedAction(ScriptFrame& frame) { return SetKindAction(frame, &HUDElement::secondKindAction); }
int AIScriptAPI_HUDTexts::GetButtonOnClickAction(ScriptFrame& frame) { return GetKindAction(frame, &HUDElement::firstKindAction); }
int AIScriptAPI_HUDTexts::GetButtonOnClickedAction(ScriptFrame& frame) { return GetKindAction(frame, &HUDElement::secondKindAction); }

} // namespace Corvane::EngineCore
