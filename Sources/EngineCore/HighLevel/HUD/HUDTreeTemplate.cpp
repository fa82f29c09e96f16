// Template instances: a HUD template turned into live components, actions and timers of a tree
// under a tag prefix, and destroyed again by that prefix.

#include "EngineCore/HighLevel/HUD/HUDAction.h"
#include "EngineCore/HighLevel/HUD/HUDElement.h"
#include "EngineCore/HighLevel/HUD/HUDTemplate.h"
#include "EngineCore/HighLevel/HUD/HUDTimer.h"
#include "EngineCore/HighLevel/HUD/HUDTree.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/LogCategory.h"
#include "EngineCore/LowLevel/Graphics/GFXFont.h"
#include "EngineCore/LowLevel/Graphics/GFXPixelMap.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderMap.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"
#include "EngineCore/LowLevel/Movie/MOVMovie.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <type_traits>

namespace Corvane::EngineCore {

namespace {

// Builds live objects in passes that find one another through tags rather than through a list of
// what was created. Components are made and filled in, then linked to their parents; timers and
// empty actions follow, and only then are the action lines parsed and their names looked up, so a
// reference may point to something that comes later in the template. Event and timer bindings come
// next, and the initial action is called last. Destruction depends on the same tag form, gathering
// whatever starts with the prefix and a dot before it destroys anything.
constexpr f32 kTwoPi = 6.2831855f;

// A template slot as the component setter's type. A type that is not a resource kind cannot
// have been loaded into a slot, so it gives null.
template <typename T>
T* As(Resource* resource)
{
    // The test has to be made at compile time, since the static_cast would not compile for an
    // unrelated type. The cast itself checks nothing at run time, so the slot must really hold a
    // T; a null slot stays null.
    if constexpr (std::is_base_of_v<Resource, T>)
        return static_cast<T*>(resource);
    else
        return nullptr;
}

// prefix + "." + name in a buffer of the tree's tag size; a tag that does not fit is refused
// with a warning and nothing is written past the buffer.
class Tag {
public:
    Tag(const char* prefix, const char* name, u32 nameLength)
    {
        u32 p = static_cast<u32>(std::strlen(prefix));
        // The sum is widened to 64 bits so that a huge nameLength cannot wrap round and pass. With
        // prefix "menu" and name "ok" it is 4 + 1 + 2 = 7, and the terminator takes an eighth
        // byte, which is why equality with the buffer size is refused too.
        if (u64(p) + 1 + nameLength >= HUDTree::kTagBufferSize) {
            Log::WarningF(LogCategory::None, "HUD template tag '%s.%.*s...' is longer than %u bytes: refused", prefix,
                          int(nameLength < 32 ? nameLength : 32), name, HUDTree::kTagBufferSize - 1);
            return;
        }
        std::memcpy(buffer, prefix, p);
        buffer[p] = '.';
        // The name is copied by length because it may be a slice of a command line with no
        // terminator of its own.
        if (nameLength > 0)
            std::memcpy(buffer + p + 1, name, nameLength);
        buffer[p + 1 + nameLength] = '\0';
        valid = true;
    }
    Tag(const char* prefix, const String& name) : Tag(prefix, name.GetBuffer() != nullptr ? name.GetBuffer() : "", name.GetCharacterCount()) {}
    // Null marks a refused tag. Otherwise the pointer leads into this object, so a temporary Tag
    // serves only within the full expression that makes it, as in the Find calls below.
    const char* Get() const { return valid ? buffer : nullptr; }

private:
    char buffer[HUDTree::kTagBufferSize];
    bool valid = false;
};

// Writes a field that affects text layout and discards the computed layout only when the value
// really changes, so copying equal values costs no new layout.
template <typename T>
void SetIfDifferent(HUDElement& e, T& field, T value)
{
    if (field == value)
        return;
    field = value;
    e.InvalidateTextLayout();
}

// Edit components pass false for encoding, because their encoding goes through SetEditTextEncoding
// instead.
void CopyTextLayout(HUDElement& e, const HUDTemplate::ElementDesc& d, bool encoding)
{
    SetIfDifferent(e, e.textHeight, d.textHeight);
    SetIfDifferent(e, e.letterSpacing, d.letterSpacing);
    SetIfDifferent(e, e.lineSpacing, d.lineSpacing);
    SetIfDifferent(e, e.horizontalTextAlignment, d.horizontalAlignment);
    SetIfDifferent(e, e.verticalTextAlignment, d.verticalAlignment);
    SetIfDifferent(e, e.textCase, d.textCase);
    // The glyphs are prepared after the new encoding is stored, and only when it differs from the
    // old one.
    if (encoding && e.textEncoding != d.textEncoding) {
        SetIfDifferent(e, e.textEncoding, d.textEncoding);
        e.PrepareTextGlyphs();
    }
}

void SetFlag(HUDElement& e, u32 mask, bool on) { e.flags = on ? (e.flags | mask) : (e.flags & ~mask); }

// Copies one template description into a component: first what every kind shares, then the part
// that belongs to d.kind. Setters are used for some values and plain field writes for others, so a
// field added here needs a check on whether it has a setter or must invalidate the text layout.
void CopyDescription(HUDElement& e, const HUDTemplate::ElementDesc& d)
{
    e.origin = d.origin;
    e.position = d.position;
    // Whole turns are removed while the sign is kept: 7.0 becomes about 0.717 and -7.0 about
    // -0.717. Angles already within one turn are stored unchanged, without passing through fmod.
    e.rotation = std::fabs(d.rotation) >= kTwoPi ? std::fmod(d.rotation, kTwoPi) : d.rotation;
    e.SetSize(d.size);
    e.SetVisible((d.flags & 0x01) != 0);
    e.SetActive((d.flags & 0x02) != 0);
    bool invariant = (d.flags & HUDElement::kFlagAspectInvariant) != 0;
    // This flag is kept apart from the three below because changing it also invalidates the text
    // layout.
    if (invariant != ((e.flags & HUDElement::kFlagAspectInvariant) != 0)) {
        SetFlag(e, HUDElement::kFlagAspectInvariant, invariant);
        e.InvalidateTextLayout();
    }
    for (u32 mask : {HUDElement::kFlagAntialiasedText, HUDElement::kFlagIgnoredByMouse, HUDElement::kFlagPixelAligned})
        SetFlag(e, mask, (d.flags & mask) != 0);
    e.SetOpacity(d.opacity);
    e.backgroundUVOffset = d.backgroundUVOffset;
    e.backgroundUVScale = d.backgroundUVScale;
    e.addressingModeU = d.addressingModeU;
    e.addressingModeV = d.addressingModeV;
    e.SetBackgroundImage(As<GFXTexture>(d.backgroundImage));
    e.backgroundColor = d.backgroundColor;
    e.foregroundColor = d.foregroundColor;
    e.borderColor = d.borderColor;
    e.fillMode = d.fillMode;
    e.blendMode = d.blendMode;
    e.shapeType = d.shapeType;
    e.cornerRadius = d.cornerRadius;
    e.SetZOrder(d.zOrder);

    switch (d.kind) {
    case HUDComponentType::Button:
    case HUDComponentType::Label:
    case HUDComponentType::Check:
        e.SetText(d.text);
        CopyTextLayout(e, d, true);
        SetIfDifferent(e, e.textDirection, d.textDirection);
        if (d.kind == HUDComponentType::Button) {
            e.SetButtonFont(As<GFXFont>(d.font));
        } else if (d.kind == HUDComponentType::Label) {
            e.SetLabelFont(As<GFXFont>(d.font));
        } else {
            e.SetCheckedIcon(As<GFXTexture>(d.checkedIcon));
            e.SetUncheckedIcon(As<GFXTexture>(d.uncheckedIcon));
            e.SetCheckFont(As<GFXFont>(d.font));
            // Only the lowest bit counts, so 1 and 3 mean checked while 0 and 2 mean unchecked.
            e.SetCheckState((d.checked & 1) != 0);
        }
        break;
    case HUDComponentType::Edit:
        e.SetEditSecure((d.secure & 1) != 0);
        e.SetEditText(d.text);
        CopyTextLayout(e, d, false);
        e.SetEditTextEncoding(d.textEncoding);
        SetIfDifferent(e, e.textDirection, d.textDirection);
        e.SetEditFont(As<GFXFont>(d.font));
        break;
    case HUDComponentType::List:
        e.SetListTextHeight(d.textHeight);
        e.SetListTextLetterSpacing(d.letterSpacing);
        e.SetListTextLineSpacing(d.lineSpacing);
        e.SetListTextLeftMargin(d.textLeftMargin);
        e.SetListTextRightMargin(d.textRightMargin);
        e.SetListTextCase(d.textCase);
        e.SetListTextEncoding(d.textEncoding);
        e.SetListTextDirection(d.textDirection);
        e.SetListTextFont(As<GFXFont>(d.font));
        e.EnableListMouseWheelHandling((d.listFlags & 0x08) != 0);
        e.EnableListSingleSelection((d.listFlags & 0x01) != 0);
        e.EnableListSmoothScrolling((d.listFlags & 0x02) != 0);
        e.EnableListFingerScrolling((d.listFlags & 0x20) != 0);
        e.EnableListScrollBarFading((d.listFlags & 0x40) != 0);
        // Bits 0x04 and 0x10 are inverted, unlike the other list bits: set, they turn a feature
        // off. A listFlags of 0 therefore gives a list with selection and selection toggling on,
        // and with wheel handling, single selection, smooth scrolling, finger scrolling and scroll
        // bar fading off.
        e.EnableListSelection((d.listFlags & 0x04) == 0);
        e.EnableListSingleSelectionToggling((d.listFlags & 0x10) == 0);
        e.SetListItemsHeight(d.itemHeight);
        e.SetListVerticalScrollBarWidth(d.scrollBarWidth);
        e.SetListVerticalScrollBarArrowHeight(d.scrollBarArrowHeight);
        e.SetListItemsBackgroundImage(As<GFXTexture>(d.itemImage));
        e.SetListItemsBackgroundImageSelected(As<GFXTexture>(d.selectedItemImage));
        e.SetListItemsBackgroundColorEven(d.evenItemColor);
        e.SetListItemsBackgroundColorOdd(d.oddItemColor);
        e.SetListItemsBackgroundColorSelected(d.selectedItemColor);
        e.SetListItemsForegroundColorSelected(d.selectedItemTextColor);
        e.SetListScrollBarBackgroundColor(d.scrollBarBackgroundColor);
        e.SetListScrollBarForegroundColor(d.scrollBarForegroundColor);
        e.SetListScrollBarArrowColor(d.scrollBarArrowColor);
        for (u32 i = 0; i < 8; ++i)
            e.SetListScrollBarImage(i, As<GFXTexture>(d.scrollBarImages[i]));
        break;
    case HUDComponentType::Movie: e.SetMovie(As<MOVMovie>(d.movie)); break;
    case HUDComponentType::RenderMap: e.SetRenderMap(As<GFXRenderMap>(d.renderMap)); break;
    case HUDComponentType::PixelMap: e.SetPixelMap(As<GFXPixelMap>(d.pixelMap)); break;
    case HUDComponentType::Progress:
        e.direction = d.direction;
        e.progressValue = d.progressValue;
        break;
    case HUDComponentType::Slider: {
        e.direction = d.direction;
        e.sliderMinimum = d.sliderMinimum;
        e.sliderMaximum = d.sliderMaximum;
        // Clamps to the maximum first and the minimum second. With a range of 0 to 100, 150
        // becomes 100 and -5 becomes 0; were the minimum above the maximum, the minimum would win.
        i16 value = d.sliderValue < d.sliderMaximum ? d.sliderValue : d.sliderMaximum;
        e.sliderValue = value > d.sliderMinimum ? value : d.sliderMinimum;
        e.SetSliderThumbImage(As<GFXTexture>(d.sliderThumb));
        break;
    }
    default: break;
    }
}

// A command line: "<opcode>" then arguments "<kind,length>value". A line whose lengths run past
// its end, or that lacks a "<" or ">" where one is due, is dropped whole with a warning.
struct Argument {
    // Selects which Push call the value goes to when the command is built.
    u32 kind = 0;
    // Points into the parsed line, with no terminator after the value, so it must be read with
    // length and only while that line's buffer stays unchanged.
    const char* value = nullptr;
    u32 length = 0;
};

// Reads digits from at and leaves at on the first character that is not one. With no digit there
// it returns 0 and does not move; a number too large for 32 bits wraps.
u32 ReadDigits(const char* text, u32 end, u32& at)
{
    u32 value = 0;
    while (at < end && text[at] >= '0' && text[at] <= '9') {
        value = value * 10u + u32(text[at] - '0');
        ++at;
    }
    return value;
}

// Up to 16 characters of a decimal number; false when no digit begins it.
bool ParseNumber(const char* value, u32 length, f32& number)
{
    // Holds the 16 characters at most that are read, plus the terminator strtof needs, since the
    // value in the line has none.
    char work[17];
    u32 n = length < 16 ? length : 16;
    u32 at = 0;
    if (at < n && (value[at] == '+' || value[at] == '-'))
        ++at;
    u32 digits = 0;
    while (at < n && value[at] >= '0' && value[at] <= '9')
        ++at, ++digits;
    if (at < n && value[at] == '.') {
        ++at;
        while (at < n && value[at] >= '0' && value[at] <= '9')
            ++at, ++digits;
    }
    // Digits on either side of the point count together, so "5." and ".5" are accepted while "-",
    // "." and an empty value are not.
    if (digits == 0)
        return false;
    // An exponent is taken only if a digit follows it. "2e3" is read whole as 2000, whereas "2e"
    // and "2e+" stop after the 2. Whatever follows the number is ignored.
    if (at < n && (value[at] == 'e' || value[at] == 'E')) {
        u32 e = at + 1;
        if (e < n && (value[e] == '+' || value[e] == '-'))
            ++e;
        if (e < n && value[e] >= '0' && value[e] <= '9') {
            while (e < n && value[e] >= '0' && value[e] <= '9')
                ++e;
            at = e;
        }
    }
    std::memcpy(work, value, at);
    work[at] = '\0';
    number = std::strtof(work, nullptr);
    return true;
}

// Splits a line without copying its text. For "<12><1,3>2.5<2,2>ab" the opcode is 12 and the
// arguments are kind 1 with "2.5" and kind 2 with "ab". Because lengths are given, a value may
// itself contain "<" or ">". An empty line succeeds with opcode 0 and no arguments. On failure,
// arguments found earlier in the line stay in the array, so the caller must not use them.
bool ParseLine(const String& line, u8& opcode, Array<Argument, MemoryCategory::HUD>& arguments)
{
    const char* text = line.GetBuffer();
    const u32 end = line.GetCharacterCount();
    u32 at = 0;
    opcode = 0;
    if (end > 0 && text[0] == '<') {
        at = 1;
        opcode = static_cast<u8>(ReadDigits(text, end, at));
        while (at < end && text[at] != '>')
            ++at;
        if (at == end)
            return false;
        ++at;
    }
    while (at < end) {
        if (text[at] != '<')
            return false;
        ++at;
        Argument argument;
        argument.kind = ReadDigits(text, end, at);
        while (at < end && text[at] != ',' && text[at] != '>')
            ++at;
        if (at == end || text[at] != ',')
            return false;
        ++at;
        u64 length = 0;
        // Accumulation stops once length exceeds the line size, which keeps the 64-bit value from
        // overflowing however many digits there are. The loop below skips the remaining digits,
        // and the length check then rejects the line.
        while (at < end && text[at] >= '0' && text[at] <= '9' && length <= end) {
            length = length * 10u + u32(text[at] - '0');
            ++at;
        }
        while (at < end && text[at] != '>')
            ++at;
        if (at == end)
            return false;
        ++at;
        // Compared with what is left rather than as at + length, so no sum can wrap. A length
        // equal to the rest is accepted and ends the line.
        if (length > end - at)
            return false;
        argument.value = text + at;
        argument.length = static_cast<u32>(length);
        at += argument.length;
        arguments.Add(argument);
    }
    return true;
}

} // namespace

// Returns false only for a null argument. An item whose tag is refused, or whose object is not
// created, is skipped while the rest goes on, so true does not mean that the whole template was
// instantiated.
bool HUDTree::NewTemplateInstance(HUDTree* tree, HUDTemplate* hudTemplate, const char* prefix)
{
    if (tree == nullptr || hudTemplate == nullptr || prefix == nullptr)
        return false;
    HUDTemplate& t = *hudTemplate;

    // Sorting is held back while components are added, given their z-order and linked, then done
    // once after the parent pass.
    tree->SetSortingDeferred(true);
    for (u32 i = 0; i < t.GetElementCount(); ++i) {
        Tag tag(prefix, t.GetElementNameAt(i));
        if (tag.Get() == nullptr)
            continue;
        const HUDTemplate::ElementDesc& d = *t.GetElementAt(i);
        HUDElement* e = tree->CreateComponent(d.kind, tag.Get());
        if (e != nullptr)
            CopyDescription(*e, d);
    }
    // Parents are linked in a second pass because a child may come before its parent in the
    // template.
    for (u32 i = 0; i < t.GetElementCount(); ++i) {
        const HUDTemplate::ElementDesc& d = *t.GetElementAt(i);
        if (d.parent.IsEmpty())
            continue;
        HUDElement* parent = tree->FindComponent(Tag(prefix, d.parent).Get());
        HUDElement* child = tree->FindComponent(Tag(prefix, t.GetElementNameAt(i)).Get());
        if (parent != nullptr && child != nullptr)
            parent->AddChild(child);
    }
    tree->SetSortingDeferred(false);
    tree->SortComponents(true);

    for (u32 i = 0; i < t.GetTimerCount(); ++i) {
        Tag tag(prefix, t.GetTimerNameAt(i));
        if (tag.Get() == nullptr)
            continue;
        // The template's interval is scaled by a thousandth, so 250 becomes 0.25.
        if (HUDTimer* timer = tree->CreateTimer(tag.Get()); timer != nullptr)
            timer->interval = f32(t.GetTimerAt(i)->interval) * 0.001f;
    }

    // All actions are created empty before any is filled, so a command can refer to a later action
    // or to its own.
    for (u32 i = 0; i < t.GetActionCount(); ++i) {
        Tag tag(prefix, t.GetActionNameAt(i));
        if (tag.Get() != nullptr)
            tree->CreateAction(tag.Get());
    }
    Array<Argument, MemoryCategory::HUD> arguments;
    for (u32 i = 0; i < t.GetActionCount(); ++i) {
        HUDAction* action = tree->FindAction(Tag(prefix, t.GetActionNameAt(i)).Get());
        // An action that already has a program is left alone, as adding the lines again would
        // append to its existing commands.
        if (action == nullptr || static_cast<const HUDAction*>(action)->GetProgram().GetLength() != 0)
            continue;
        const HUDTemplate::ActionDesc& desc = *t.GetActionAt(i);
        for (const String& line : desc.lines) {
            u8 opcode = 0;
            // The array is shared by all lines and ParseLine only appends, so it must be emptied
            // before each one.
            arguments.RemoveAll(false, true);
            if (!ParseLine(line, opcode, arguments)) {
                Log::WarningF(LogCategory::Scripting, "HUD template action '%s': malformed command line dropped",
                              t.GetActionNameAt(i).GetBuffer());
                continue;
            }
            // The command is opened only after the whole line has parsed, so a malformed line
            // leaves no half-built command behind.
            action->BeginCommand(opcode);
            for (const Argument& a : arguments) {
                switch (a.kind) {
                case 1:
                case 7: {
                    f32 number = 0.0f;
                    // Text that does not begin with a number pushes nothing, so the command then
                    // has one argument fewer.
                    if (ParseNumber(a.value, a.length, number))
                        action->PushNumber(number);
                    break;
                }
                case 2: {
                    char work[kTagBufferSize];
                    // The string is copied to gain a terminator and is cut to what the buffer
                    // holds; a longer one is shortened, not refused.
                    u32 n = a.length < kTagBufferSize - 1 ? a.length : kTagBufferSize - 1;
                    std::memcpy(work, a.value, n);
                    work[n] = '\0';
                    action->PushString(work);
                    break;
                }
                case 3: {
                    bool value = false;
                    // True if any of the leading digits is not zero: "1" and "10" give true, while
                    // "0", "00", "true" and an empty value give false.
                    for (u32 k = 0; k < a.length && a.value[k] >= '0' && a.value[k] <= '9'; ++k)
                        value = value || a.value[k] != '0';
                    action->PushBoolean(value);
                    break;
                }
                case 4:
                case 5:
                case 6: {
                    // Names in commands are written without the prefix, and adding it here makes
                    // the reference resolve within this instance instead of another one made from
                    // the same template.
                    Tag tag(prefix, a.value, a.length);
                    const void* found = a.kind == 4   ? static_cast<const void*>(tree->FindComponent(tag.Get()))
                                        : a.kind == 5 ? static_cast<const void*>(tree->FindTimer(tag.Get()))
                                                      : static_cast<const void*>(tree->FindAction(tag.Get()));
                    action->PushPointer(found);
                    break;
                }
                case 8: {
                    u32 at = 0;
                    // The value here is a number that goes into the command, cut to 8 bits, and
                    // not a name to look up.
                    action->PushCommandRuntimeArgument(static_cast<u8>(ReadDigits(a.value, a.length, at)));
                    break;
                }
                default: break;
                }
            }
            action->EndCommand();
        }
    }

    // Gives null for an empty name; otherwise it looks for the action under this instance's
    // prefix.
    auto actionNamed = [&](const String& actionName) -> HUDAction* {
        return actionName.IsEmpty() ? nullptr : tree->FindAction(Tag(prefix, actionName).Get());
    };
    for (u32 i = 0; i < t.GetElementCount(); ++i) {
        HUDElement* e = tree->FindComponent(Tag(prefix, t.GetElementNameAt(i)).Get());
        if (e == nullptr)
            continue;
        const HUDTemplate::ElementDesc& d = *t.GetElementAt(i);
        // The two arrays run in parallel: entry k of events is the action name for entry k of
        // slots, so they must be changed together. An empty name leaves the slot as it was.
        const String* events[] = {&d.onGainFocus, &d.onLooseFocus, &d.onMouseEnter, &d.onMouseLeave};
        const u32 slots[] = {HUDElement::kGainFocus, HUDElement::kLooseFocus, HUDElement::kMouseEnter, HUDElement::kMouseLeave};
        for (u32 k = 0; k < 4; ++k)
            if (!events[k]->IsEmpty())
                e->eventActions[slots[k]] = actionNamed(*events[k]);
        // The two kind actions change meaning with the component: click and clicked for a button,
        // checked and unchecked for a check. Edit and slider use only the second, for changes. The
        // switch reads the live component's kind rather than the template's.
        switch (e->kind) {
        case HUDComponentType::Button:
            if (!d.onClick.IsEmpty())
                e->firstKindAction = actionNamed(d.onClick);
            if (!d.onClicked.IsEmpty())
                e->secondKindAction = actionNamed(d.onClicked);
            break;
        case HUDComponentType::List:
            if (!d.onSelectionChanged.IsEmpty())
                e->SetListOnSelectionChangedAction(actionNamed(d.onSelectionChanged));
            break;
        case HUDComponentType::Edit:
        case HUDComponentType::Slider:
            if (!d.onChanged.IsEmpty())
                e->secondKindAction = actionNamed(d.onChanged);
            break;
        case HUDComponentType::Check:
            if (!d.onChecked.IsEmpty())
                e->firstKindAction = actionNamed(d.onChecked);
            if (!d.onUnchecked.IsEmpty())
                e->secondKindAction = actionNamed(d.onUnchecked);
            break;
        default: break;
        }
    }
    // Unlike the element events, an empty action name here sets the timer's action to null.
    for (u32 i = 0; i < t.GetTimerCount(); ++i)
        if (HUDTimer* timer = tree->FindTimer(Tag(prefix, t.GetTimerNameAt(i)).Get()); timer != nullptr)
            timer->action = actionNamed(t.GetTimerAt(i)->action);
    // Called last so that it runs with components linked, programs filled and events and timers
    // bound.
    if (!t.GetInitialAction().IsEmpty())
        tree->CallActionByTag(Tag(prefix, t.GetInitialAction()).Get());
    return true;
}

// Finds the instance by tag alone, so anything in the tree whose tag has this start is destroyed
// too, even if it was not created from the template.
void HUDTree::DestroyTemplateInstance(HUDTree* tree, const char* prefix)
{
    if (tree == nullptr || prefix == nullptr)
        return;
    String start(prefix);
    // The dot keeps "menu" from matching "menu2.ok". Tags of a nested prefix, such as
    // "menu.sub.ok", do match and go as well.
    start.Append(".");
    // Matches are collected first and destroyed afterwards, so the tag tables are not walked while
    // destruction may be changing them.
    Array<HUDElement*, MemoryCategory::HUD> components;
    Array<HUDAction*, MemoryCategory::HUD> actions;
    Array<HUDTimer*, MemoryCategory::HUD> timers;
    // Adds the number of entries about to be walked. Relaxed order is enough for a plain tally
    // that no other data depends on.
    tagWalks.fetch_add(tree->componentTags.GetCount() + tree->actionTags.GetCount() + tree->timerTags.GetCount(),
                       std::memory_order_relaxed);
    for (u32 i = 0; i < tree->componentTags.GetCount(); ++i)
        if (tree->componentTags.GetKeyAt(i).StartsWith(start) && tree->IsComponent(tree->componentTags.GetValueAt(i)))
            components.Add(tree->componentTags.GetValueAt(i));
    for (u32 i = 0; i < tree->actionTags.GetCount(); ++i)
        if (tree->actionTags.GetKeyAt(i).StartsWith(start) && tree->IsAction(tree->actionTags.GetValueAt(i)))
            actions.Add(tree->actionTags.GetValueAt(i));
    for (u32 i = 0; i < tree->timerTags.GetCount(); ++i)
        if (tree->timerTags.GetKeyAt(i).StartsWith(start) && tree->IsTimer(tree->timerTags.GetValueAt(i)))
            timers.Add(tree->timerTags.GetValueAt(i));
    // A child destroyed with its parent has left the set and is passed over.
    for (u32 i = components.GetCount(); i-- > 0;)
        tree->DestroyComponent(components[i]);
    // Actions go after the components and before the timers, each list from its last entry to its
    // first.
    for (u32 i = actions.GetCount(); i-- > 0;)
        tree->DestroyAction(actions[i]);
    for (u32 i = timers.GetCount(); i-- > 0;)
        tree->DestroyTimer(timers[i]);
}

} // namespace Corvane::EngineCore
