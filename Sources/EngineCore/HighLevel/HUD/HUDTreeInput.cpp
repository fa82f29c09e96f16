// The per-frame input step of a user's HUD: the snapshot of the input context, then the
// components' reaction to keys and pointer, then the input events to the user's AI.

#include "EngineCore/HighLevel/Game/GamePlayer.h"
#include "EngineCore/HighLevel/HUD/HUDAction.h"
#include "EngineCore/HighLevel/HUD/HUDElement.h"
#include "EngineCore/HighLevel/HUD/HUDTree.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectCameraAttributes.h"
#include "EngineCore/Kernel/INPDevice.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/LogCategory.h"

#include <cmath>
#include <cstring>

namespace Corvane::EngineCore {

namespace {

// Key codes of the input package.
constexpr u8 kKeyLShift = 28;
constexpr u8 kKeyRShift = 29;
constexpr u8 kKeyUp = 30;
constexpr u8 kKeyDown = 31;
constexpr u8 kKeyRight = 32;
constexpr u8 kKeyLeft = 33;
constexpr u8 kKeyReturn = 35;
constexpr u8 kKeySpace = 36;
constexpr u8 kKeyHome = 39;
constexpr u8 kKeyEnd = 40;
constexpr u8 kKeyDelete = 42;
constexpr u8 kKeyBackspace = 76;

// The word is the key divided by 32 and the bit is the remainder: key 76 is bit 12 of word 2.
void SetBit(u32* bits, u32 key, bool on)
{
    u32 mask = 1u << (key & 31);
    bits[key >> 5] = on ? (bits[key >> 5] | mask) : (bits[key >> 5] & ~mask);
}

// The byte a key types into a single-byte edit; 0 for a key that types nothing.
u8 KeyByte(u32 code, bool shift)
{
    // One entry for each code from 77 to 111, indexed by the code minus 77, so inserting or
    // removing a byte shifts the keys after it.
    static const u8 kPunctuation[] = {
        0x2C, 0x21, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F, 0x40,  // 77-85
        0x5B, 0x5D, 0x7B, 0x7D, 0x28, 0x29,                    // 86-91
        0x5F, 0x2E, 0x23, 0x2F, 0x5C, 0x24,                    // 92-97
        0x80,                                                  // 98
        0x26, 0x2D, 0x2B, 0x2A, 0x27, 0x60, 0x22, 0x7C,        // 99-106
        0xE8, 0xE9, 0xE0, 0xE7, 0xF9,                          // 107-111
    };
    // Codes 0 to 25 run on from the first letter: code 2 gives 0x63, or 0x43 with shift.
    if (code <= 25)
        return static_cast<u8>((shift ? 0x41 : 0x61) + code);
    if (code >= 56 && code <= 65)
        return static_cast<u8>(0x30 + code - 56);
    // A second run of digit keys that types the same bytes as the first: codes 58 and 68 both give
    // 0x32.
    if (code >= 66 && code <= 75)
        return static_cast<u8>(0x30 + code - 66);
    if (code == kKeySpace)
        return 0x20;
    if (code >= 77 && code <= 111)
        return kPunctuation[code - 77];
    if (code == 114)
        return 0x25;
    return 0;
}

// Has to list the same keys as ApplyCaretKey. The event queue path asks this before it types, so a
// key missing here would be treated as a character.
bool IsCaretKey(u32 code)
{
    return code == kKeyRight || code == kKeyLeft || code == kKeyHome || code == kKeyEnd || code == kKeyDelete ||
           code == kKeyBackspace;
}

void ApplyCaretKey(HUDElement& edit, u32 code)
{
    switch (code) {
    case kKeyRight: edit.MoveEditCursorRight(); break;
    case kKeyLeft: edit.MoveEditCursorLeft(); break;
    case kKeyHome: edit.SetEditCursorPosition(0, false); break;
    case kKeyEnd: edit.SetEditCursorPosition(edit.text.GetCharacterCount(), false); break;
    case kKeyDelete: edit.DeleteEditCharacterAtCursor(); break;
    case kKeyBackspace: edit.DeleteEditCharacterBeforeCursor(); break;
    default: break;
    }
}

// Writes one to three bytes of UTF-8. 0xE9 needs two: 0xC0 | 3 and 0x80 | 0x29, that is 0xC3 0xA9.
void InsertCodePoint(HUDElement& edit, u32 character)
{
    u8 bytes[3];
    u32 count;
    if (character < 0x80) {
        bytes[0] = static_cast<u8>(character);
        count = 1;
    } else if (character < 0x800) {
        bytes[0] = static_cast<u8>(0xC0 | (character >> 6));
        bytes[1] = static_cast<u8>(0x80 | (character & 0x3F));
        count = 2;
    } else {
        // Three bytes carry 4 + 6 + 6 bits, so the character must not exceed 0xFFFF.
        bytes[0] = static_cast<u8>(0xE0 | (character >> 12));
        bytes[1] = static_cast<u8>(0x80 | ((character >> 6) & 0x3F));
        bytes[2] = static_cast<u8>(0x80 | (character & 0x3F));
        count = 3;
    }
    edit.InsertEditBytes(bytes, count);
}

// A table byte typed into an edit. A UTF-8 edit gets the byte's Latin-1 character encoded, so
// that its text stays valid UTF-8.
void InsertTableByte(HUDElement& edit, u8 byte)
{
    // Below 0x80 a byte is already its own UTF-8 form, so just the upper half needs encoding.
    if (edit.textEncoding == 1 && byte >= 0x80)
        InsertCodePoint(edit, byte);
    else
        edit.InsertEditCharacter(byte);
}

// Keeps a queued event from typing through a key outside these ranges, such as Return or an arrow,
// even if it carries a character. Space is not listed because the caller inserts it by its key
// code.
bool TypesCharacterInUTF8(u32 code)
{
    return code <= 25 || code == 41 || (code >= 44 && code <= 75) || (code >= 77 && code <= 111) || code >= 114;
}

// The same bits as the HUD's current reading: an update would then change nothing of a pad
// whose previous reading is its current one.
bool SameJoypadReading(const HUDTree::JoypadState& pad, const HUDTree::InputSnapshot::Joypad& read)
{
    // Bits are compared instead of numbers: a zero that changes sign counts as different, which
    // costs an update and nothing else.
    return std::memcmp(pad.sticks, read.sticks, sizeof read.sticks) == 0 &&
           std::memcmp(pad.motions, read.motions, sizeof read.motions) == 0 &&
           std::memcmp(&pad.pointer, &read.pointer, sizeof read.pointer) == 0 &&
           std::memcmp(pad.points, read.points, sizeof read.points) == 0 && pad.buttons == read.buttons &&
           std::memcmp(pad.values, read.values, sizeof read.values) == 0;
}

Vector2 Clamp(const Vector2& p)
{
    auto one = [](f32 v) { return v < -1.0f ? -1.0f : (v > 1.0f ? 1.0f : v); };
    return Vector2(one(p.x), one(p.y));
}

} // namespace

// Frame step -----------------------------------------------------------------------------

void HUDTree::UpdateFromInput(bool overlayMoviePlaying, InputFrame* frame)
{
    Kernel* kernel = Kernel::GetInstance();
    if (kernel == nullptr || kernel->IsShutdownRequested())
        return;
    INPDevice* device = kernel->GetINPDevice();
    if (device == nullptr || !device->IsInitialized()) {
        Log::Warning(LogCategory::Debug, "HUDTree::UpdateFromInput ( ) : input device not initialized");
        return;
    }
    // A HUD without an owner reads input context 0.
    u32 context = owner != nullptr ? owner->GetDisplay() : 0;
    if (context == GamePlayer::kNoDisplay)
        return;
    // Done before the input is read, so this frame's keys do not reach a component that was hidden
    // or deactivated since the last one.
    ValidateFocus(overlayMoviePlaying);
    if (frame != nullptr) {
        // HUDs that share a context share one reading through the frame. Without a frame the HUD
        // takes a snapshot of its own.
        ReadInputState(frame->For(*device, context));
    } else {
        InputSnapshot input;
        input.Read(*device, context);
        ReadInputState(input);
    }
    // Must follow the snapshot, whose pressed and released bits it reacts to, and precede the AI
    // events, which use the cursor ray it computes.
    UpdateComponentsFromInput(overlayMoviePlaying);
    // Compared with the last focus that was reported, so a change made by ValidateFocus or by an
    // action is noticed as well as one made by a click. The loss is reported before the gain.
    if (focus != previousFocus) {
        if (previousFocus != nullptr)
            CallAction(previousFocus->eventActions[HUDElement::kLooseFocus]);
        if (focus != nullptr)
            CallAction(focus->eventActions[HUDElement::kGainFocus]);
        previousFocus = focus;
    }
    SendInputEventsToAI();
}

void HUDTree::ValidateFocus(bool overlayMoviePlaying)
{
    const u32 needed = HUDElement::kFlagVisible | HUDElement::kFlagActive | HUDElement::kFlagFocusable;
    // The focused component needs all three flags. Its ancestors, tested below, need not be
    // focusable.
    if (overlayMoviePlaying || focus == nullptr || !focus->HasFlags(needed)) {
        SetFocus(nullptr);
        return;
    }
    for (const HUDElement* e = focus; e != nullptr; e = e->parent) {
        // A zero size counts when both dimensions are zero, while zero opacity counts by itself.
        // Either one on any ancestor takes the focus away.
        bool gone = (e->size.x == 0.0f && e->size.y == 0.0f) || e->opacity == 0;
        if (e != focus && !e->HasFlags(HUDElement::kFlagVisible | HUDElement::kFlagActive))
            gone = true;
        if (gone) {
            SetFocus(nullptr);
            return;
        }
    }
}

// Snapshot -------------------------------------------------------------------------------

HUDTree::InputFrame::InputFrame() = default;
HUDTree::InputFrame::~InputFrame() = default;

// The result is not const because ReadInputState marks the key events in it as taken.
HUDTree::InputSnapshot& HUDTree::InputFrame::For(INPDevice& device, u32 context)
{
    // Zero means the context has not been read in this frame, so slots hold the snapshot's index
    // plus one: the first context read gets slot 1 and finds its snapshot at index 0.
    u16& slot = slotOf[context & 0xFF];
    if (slot == 0) {
        snapshots.emplace_back();
        snapshots.back().Read(device, context);
        slot = static_cast<u16>(snapshots.size());
    }
    return snapshots[slot - 1];
}

// The device's answers in the order the HUD asked for them: popping the key events sets the
// keys they change, so they come before the keys are read.
void HUDTree::InputSnapshot::Read(INPDevice& device, u32 c)
{
    // Relaxed order is enough for a count that does not guard other data here.
    inputReads.fetch_add(1, std::memory_order_relaxed);
    // From here on bits are set but not cleared, so the snapshot must start out empty; both
    // callers hand in a new one.
    keyboardPresent = device.IsKeyboardEnabled(c) ? 1 : 0;
    keyEventQueueEnabled = device.AreKeyboardEventsEnabled(c) ? 1 : 0;
    if (keyboardPresent != 0) {
        // Pops until the queue is empty and copies the fields of each event. Since popping
        // consumes the events, a second reading of the same context would not find them again.
        if (keyEventQueueEnabled != 0)
            while (const INPDevice::KeyboardEvent* event = device.PopKeyboardEvent(c))
                keyEvents.Add(KeyEvent{event->character, event->keyCode, event->pressed});
        for (u32 key = 0; key < 256; ++key)
            if (device.IsKeyDown(c, static_cast<u8>(key)))
                SetBit(keysDown, key, true);
    }

    pointerInside = device.IsMouseOnScreen(c) ? 1 : 0;
    mousePresent = device.IsMouseEnabled(c) || device.IsVirtualMouseEnabled(c) ? 1 : 0;
    if (mousePresent != 0) {
        mouse = device.GetMousePosition(c);
        // Wheel down is asked first and wins if both are reported.
        wheelStep = device.IsMouseWheelDown(c) ? -1 : (device.IsMouseWheelUp(c) ? 1 : 0);
        virtualMouse = device.IsVirtualMouseEnabled(c) ? 1 : 0;
        for (u32 b = 0; b < 8; ++b)
            if (device.IsMouseButtonDown(c, b))
                mouseButtons |= static_cast<u8>(1u << b);
    }

    joypadsPresent = device.AreJoypadsEnabled(c) ? 1 : 0;
    if (joypadsPresent != 0)
        for (u32 j = 0; j < 8; ++j) {
            Joypad& pad = joypads[j];
            for (u32 k = 0; k < 3; ++k)
                pad.sticks[k] = device.GetJoypadStick(c, j, k);
            for (u32 k = 0; k < 2; ++k)
                pad.motions[k] = device.GetJoypadMotion(c, j, k);
            pad.pointer = device.GetJoypadIRPointer(c, j, false);
            for (u32 k = 0; k < 4; ++k)
                pad.points[k] = device.GetJoypadIRMotion(c, j, false, k);
            for (u32 k = 0; k < 32; ++k) {
                if (device.IsJoypadButtonDown(c, j, k))
                    pad.buttons |= 1u << k;
                pad.values[k] = device.GetJoypadButtonValue(c, j, k);
            }
        }

    multiTouch = device.IsMultiTouchEnabled(c) ? 1 : 0;
    if (multiTouch != 0)
        for (u32 t = 0; t < 8; ++t) {
            const INPDevice::Touch& touch = device.GetTouch(c, t);
            touches[t] = TouchRecord{touch.tapCount, touch.phase, touch.position.x, touch.position.y};
        }
}

// This HUD's view of the frame's input: the snapshot against what the HUD saw last frame.
void HUDTree::ReadInputState(InputSnapshot& input)
{
    pointerInside = input.pointerInside;
    keyboardPresent = input.keyboardPresent;
    keyEventQueueEnabled = input.keyEventQueueEnabled;
    if (keyboardPresent != 0) {
        keyEvents.RemoveAll(false, true);
        // In a shared snapshot the queued events go to the first HUD that reads it. Later HUDs get
        // an empty queue but still see the key states.
        if (keyEventQueueEnabled != 0 && input.keyEventsTaken == 0) {
            for (const KeyEvent& event : input.keyEvents)
                keyEvents.Add(event);
            input.keyEventsTaken = 1;
        }
        // Edges come from the two states word by word: was 0011 and now 0110 gives pressed 0100
        // and released 0001.
        for (u32 w = 0; w < 8; ++w) {
            const u32 was = keysDown[w];
            const u32 now = input.keysDown[w];
            keysPressed[w] = now & ~was;
            keysReleased[w] = was & ~now;
            keysDown[w] = now;
        }
    }

    mousePresent = input.mousePresent;
    if (mousePresent != 0) {
        // Saved before the new position is computed, since both the move event and the list drag
        // use the difference.
        previousCursorPosition = cursorPosition;
        const Vector2 mouse = input.mouse;
        // A viewport without width or height gets a factor of 0 instead of a division by zero,
        // which puts the cursor at -1 on that axis.
        f32 fx = std::fabs(viewport[2]) < 1e-6f ? 0.0f : 1.0f / viewport[2];
        f32 fy = std::fabs(viewport[3]) < 1e-6f ? 0.0f : 1.0f / viewport[3];
        // From the screen's -1..1 to the viewport's. For a viewport starting at 0.5 with width
        // 0.5, mouse.x = 0.5 becomes 0.75, then 0.25 * 2 * 2 - 1 = 0, the middle.
        cursorPosition = Vector2(((mouse.x / 2.0f + 0.5f) - viewport[0]) * fx * 2.0f - 1.0f,
                                 ((mouse.y / 2.0f + 0.5f) - viewport[1]) * fy * 2.0f - 1.0f);
        // A position set by script suppresses the move for one reading; the flag is cleared right
        // after.
        cursorMoved = !(cursorPosition == previousCursorPosition) && cursorSetByScript == 0 ? 1 : 0;
        cursorSetByScript = 0;
        wheelStep = input.wheelStep;
        const bool virtualMouse = input.virtualMouse != 0;
        u8 down = 0;
        u8 pressedNow = 0;
        u8 releasedNow = 0;
        for (u32 b = 0; b < 8; ++b) {
            u8 bit = static_cast<u8>(1u << b);
            bool was = (mouseButtonsDown & bit) != 0;
            // A new press needs the pointer inside or a virtual mouse, but a button that is
            // already down stays down outside, so a drag survives leaving the window.
            if ((input.mouseButtons & bit) != 0 && (was || pointerInside != 0 || virtualMouse)) {
                down |= bit;
                if (!was) {
                    pressedNow |= bit;
                    // UpdateListFingerScrolling measures the drag from here.
                    buttonPressPositions[b] = cursorPosition;
                }
            } else if (was) {
                // A release is reported just for a button this HUD had seen go down.
                releasedNow |= bit;
            }
        }
        mouseButtonsDown = down;
        mouseButtonsPressed = pressedNow;
        mouseButtonsReleased = releasedNow;
    }

    joypadsPresent = input.joypadsPresent;
    if (joypadsPresent != 0) {
        for (u32 j = 0; j < 8; ++j) {
            JoypadState& pad = joypads[j];
            const InputSnapshot::Joypad& read = input.joypads[j];
            // A still pad costs no copy for each user's HUD: most of them are still, or absent.
            if (pad.settled != 0 && SameJoypadReading(pad, read))
                continue;
            for (u32 k = 0; k < 3; ++k) {
                pad.previousSticks[k] = pad.sticks[k];
                pad.sticks[k] = read.sticks[k];
                pad.stickMoved[k] = pad.sticks[k] == pad.previousSticks[k] ? 0 : 1;
            }
            for (u32 k = 0; k < 2; ++k) {
                pad.previousMotions[k] = pad.motions[k];
                pad.motions[k] = read.motions[k];
                pad.motionChanged[k] = pad.motions[k] == pad.previousMotions[k] ? 0 : 1;
            }
            pad.previousPointer = pad.pointer;
            pad.pointer = read.pointer;
            pad.pointerMoved = pad.pointer == pad.previousPointer ? 0 : 1;
            // Compared before this frame's points are read: the change of the previous read.
            pad.pointsChanged = 0;
            // The points therefore report a change one update late: the update that reads new
            // points leaves the flag at 0 and the following one sets it.
            for (u32 k = 0; k < 4; ++k)
                if (!(pad.points[k] == pad.previousPoints[k]))
                    pad.pointsChanged = 1;
            for (u32 k = 0; k < 4; ++k) {
                pad.previousPoints[k] = pad.points[k];
                pad.points[k] = read.points[k];
            }
            pad.previousButtons = pad.buttons;
            pad.buttons = read.buttons;
            std::memcpy(pad.previousValues, pad.values, sizeof pad.values);
            std::memcpy(pad.values, read.values, sizeof pad.values);
            // The ray is needed when the pointer has moved, because that is when its event is
            // sent.
            if (pad.pointerMoved != 0)
                ComputeRay(pad.pointer, pad.rayOrigin, pad.rayEnd);
            // The points are also compared directly, since pointsChanged lags by one update.
            // Without that comparison a pad could settle with a change still unreported.
            pad.settled = pad.stickMoved[0] == 0 && pad.stickMoved[1] == 0 && pad.stickMoved[2] == 0 &&
                                  pad.motionChanged[0] == 0 && pad.motionChanged[1] == 0 && pad.pointerMoved == 0 &&
                                  pad.pointsChanged == 0 && pad.buttons == pad.previousButtons &&
                                  std::memcmp(pad.points, pad.previousPoints, sizeof pad.points) == 0 &&
                                  std::memcmp(pad.values, pad.previousValues, sizeof pad.values) == 0
                              ? 1
                              : 0;
        }
    }

    // A touch counts as present when its tap count is not zero. The sequence runs from the first
    // frame with a touch present to the first with none.
    if (input.multiTouch != 0) {
        bool anyBefore = false;
        bool anyNow = false;
        touchesChanged = 0;
        for (u32 t = 0; t < 8; ++t) {
            touches[t] = input.touches[t];
            anyBefore = anyBefore || previousTouches[t].tapCount != 0;
            anyNow = anyNow || touches[t].tapCount != 0;
            if (!(touches[t] == previousTouches[t]))
                touchesChanged = 1;
            // Overwritten after the comparison and after anyBefore has used the old record.
            previousTouches[t] = touches[t];
        }
        touchSequenceBegan = !anyBefore && anyNow ? 1 : 0;
        touchSequenceEnded = !anyNow && anyBefore ? 1 : 0;
    }
}

// The line through a screen point into the user's scene, from the view camera.
void HUDTree::ComputeRay(const Vector2& point, Vector3& origin, Vector3& end) const
{
    // Without a camera, or without camera attributes, origin and end keep their earlier values.
    Object* camera = owner != nullptr ? owner->GetViewCamera() : nullptr;
    if (camera == nullptr)
        return;
    auto* attributes = static_cast<ObjectCameraAttributes*>(camera->GetAttributes(ObjectType::kCamera));
    if (attributes == nullptr)
        return;
    Vector2 p = Clamp(point);
    // Turns the point to match the screen orientation: (1, 0) becomes (0, 1) for -90 and (0, -1)
    // for 90.
    switch (screenOrientation) {
    case -90: p = Vector2(-p.y, p.x); break;
    case 180: p = Vector2(-p.x, -p.y); break;
    case 90: p = Vector2(p.y, -p.x); break;
    default: break;
    }
    f32 nearDistance = attributes->GetNearDistance();
    Vector3 world = attributes->GetInverseViewProjection().ProjectPoint(Vector3(p.x, p.y, -nearDistance));
    Vector3 position = camera->GetTransform().ComputeGlobalTranslation();
    // The unprojected point supplies just the direction. The ray itself is laid out from the
    // camera position.
    Vector3 d = world - position;
    f32 length = d.GetLength();
    d = length > 0.0f ? d * (1.0f / length) : Vector3();
    // Starts at the near distance from the camera and runs 100 units on. If the unprojected point
    // coincides with the camera, both ends fall on its position and the direction sent to models
    // is zero.
    origin = position + d * nearDistance;
    end = origin + d * 100.0f;
}

// Components -----------------------------------------------------------------------------

void HUDTree::Collect(HUDAction* action)
{
    // Empty action slots are filtered here, so callers can pass the entries of eventActions
    // untested.
    if (action != nullptr)
        actionsToCall.Add(action);
}

void HUDTree::UpdateComponentsFromInput(bool overlayMoviePlaying)
{
    actionsToCall.RemoveAll(false, true);
    // The keyboard goes before the pointer, so this frame's keys still act on the component that
    // had the focus before a click moves it.
    UpdateKeyboardInteraction();
    if (mousePresent != 0)
        UpdatePointerInteraction(overlayMoviePlaying);
    // Every action sees the state of the frame that triggered it; a call may destroy actions,
    // which takes them out of the list.
    for (u32 i = 0; i < actionsToCall.GetCount(); ++i)
        CallAction(actionsToCall[i]);
    actionsToCall.RemoveAll(false, true);
}

void HUDTree::UpdateKeyboardInteraction()
{
    HUDElement* f = focus;
    if (keyboardPresent == 0 || f == nullptr)
        return;
    if (KeyBit(keysPressed, kKeyUp))
        Collect(f->eventActions[HUDElement::kKeyUp]);
    if (KeyBit(keysPressed, kKeyDown))
        Collect(f->eventActions[HUDElement::kKeyDown]);
    if (KeyBit(keysPressed, kKeyRight))
        Collect(f->eventActions[HUDElement::kKeyRight]);
    if (KeyBit(keysPressed, kKeyLeft))
        Collect(f->eventActions[HUDElement::kKeyLeft]);
    // Return collects the same action from a button as releasing the mouse over it.
    if (KeyBit(keysPressed, kKeyReturn) && (f->kind == HUDComponentType::Button || f->kind == HUDComponentType::Edit))
        Collect(f->secondKindAction);

    if (f->kind == HUDComponentType::List && (f->kindFlags & HUDElement::kListMouseWheel) != 0) {
        if (wheelStep > 0)
            f->ScrollListUp();
        else if (wheelStep < 0)
            f->ScrollListDown();
    }
    // What follows is text entry; the kinds handled above have finished here.
    if (f->kind != HUDComponentType::Edit)
        return;

    // With the queue, characters and caret keys are applied in the order they were typed. Without
    // it just the set of keys that went down is known, and a fixed order is used further down.
    if (keyEventQueueEnabled != 0) {
        // One shift state, taken after the whole queue was popped, serves all the events of the
        // frame.
        bool shift = KeyBit(keysDown, kKeyLShift) || KeyBit(keysDown, kKeyRShift);
        for (const KeyEvent& event : keyEvents) {
            if (event.pressed == 0)
                continue;
            u32 code = event.keyCode;
            if (IsCaretKey(code)) {
                ApplyCaretKey(*f, code);
            } else if (f->textEncoding == 1) {
                // A UTF-8 edit takes the character the event carries; other edits go through the
                // key table.
                if (code == kKeySpace)
                    f->InsertEditCharacter(0x20);
                else if (TypesCharacterInUTF8(code) && event.character != 0)
                    InsertCodePoint(*f, event.character);
            } else if (u8 byte = KeyByte(code, shift); byte != 0) {
                f->InsertEditCharacter(byte);
            }
        }
        return;
    }

    bool shift = KeyBit(keysDown, kKeyLShift) || KeyBit(keysDown, kKeyRShift);
    // The codes passed in below all have a byte in KeyByte, so a zero is not inserted.
    auto type = [&](u32 code) {
        if (KeyBit(keysPressed, code))
            InsertTableByte(*f, KeyByte(code, shift));
    };
    // Keys that went down in the same frame are entered by code: with codes 0 and 1 both pressed,
    // 0 comes first whichever was struck first.
    for (u32 code = 0; code <= 25; ++code)
        type(code);
    // The two keys of one digit count once if both go down in the same frame.
    for (u32 digit = 0; digit < 10; ++digit)
        if (KeyBit(keysPressed, 56 + digit) || KeyBit(keysPressed, 66 + digit))
            f->InsertEditCharacter(static_cast<u8>(0x30 + digit));
    type(kKeySpace);
    for (u32 code = 77; code <= 95; ++code)
        type(code);
    type(96);
    type(97);
    for (u32 code = 99; code <= 106; ++code)
        type(code);
    type(114);
    for (u32 code = 107; code <= 111; ++code)
        type(code);
    type(98);
    // Caret keys come after the characters, so a backspace works on text that already holds what
    // was typed in this frame.
    for (u8 code : {kKeyBackspace, kKeyDelete, kKeyLeft, kKeyRight, kKeyEnd, kKeyHome})
        if (KeyBit(keysPressed, code))
            ApplyCaretKey(*f, code);
}

bool HUDTree::IsHoverable(const HUDElement* u) const
{
    if (u == nullptr || !u->HasFlags(HUDElement::kFlagActive | HUDElement::kFlagFocusable))
        return false;
    if (modalStack.IsEmpty())
        return true;
    // While a modal component is open, the one on top of the stack and its descendants are the
    // ones that can be hovered. Modals lower in the stack are shut out too.
    const HUDElement* top = modalStack[modalStack.GetCount() - 1];
    for (const HUDElement* e = u; e != nullptr; e = e->parent)
        if (e == top)
            return true;
    return false;
}

// Works as a small state machine over hovered, pressed and clicked. A press stores the component
// with its part and item, the held frames drag it, and the release acts on it and clears the
// press. Actions are collected and run after the whole update.
void HUDTree::UpdatePointerInteraction(bool overlayMoviePlaying)
{
    // Recomputed in each frame with a mouse, so the ray follows a moving camera under a resting
    // cursor.
    ComputeRay(cursorPosition, cursorRayOrigin, cursorRayEnd);
    // The component under the cursor last frame, kept for the leave test at the end, since
    // underCursor is overwritten below.
    HUDElement* j = underCursor;
    // Reset because HitTest leaves both alone when it hits nothing or a bare container.
    cursorPart = 0;
    cursorItem = -1;
    HUDElement* u = nullptr;
    if (!overlayMoviePlaying && pointerInside != 0)
        u = HitTest(cursorPosition, cursorPart, cursorItem);
    bool hoverable = IsHoverable(u);
    underCursor = u;
    // Stops at 255 instead of wrapping. The press on a gliding list sets 255 directly, so its
    // counter cannot pass through 1 and arm an item.
    if (pressed != nullptr && pressFrames < 255)
        ++pressFrames;

    const bool down = (mouseButtonsDown & 1) != 0;
    const bool pressedNow = (mouseButtonsPressed & 1) != 0;
    const bool releasedNow = (mouseButtonsReleased & 1) != 0;
    HUDElement* h = hovered;
    HUDElement* p = pressed;

    if (hoverable) {
        // With the button up, the old component is left and the new one entered. With it held, the
        // pressed component alone can be entered again.
        if (h != u) {
            if (!down) {
                if (h != nullptr)
                    Collect(h->eventActions[HUDElement::kMouseLeave]);
                Collect(u->eventActions[HUDElement::kMouseEnter]);
            } else if (p == u) {
                Collect(u->eventActions[HUDElement::kMouseEnter]);
            } else if (h != nullptr) {
                Collect(h->eventActions[HUDElement::kMouseLeave]);
            }
        }
        if (!pressedNow && !down) {
            if (releasedNow && p != nullptr) {
                // A click counts when the release falls on the component that was pressed;
                // released elsewhere, its click action is not collected.
                if (p == u) {
                    switch (p->kind) {
                    case HUDComponentType::Check:
                        // A check changes on release. Its first action reports switching on, its
                        // second switching off.
                        if (clicked != nullptr && !clicked->GetCheckState()) {
                            clicked->SetCheckState(true);
                            Collect(clicked->firstKindAction);
                        } else if (clicked != nullptr) {
                            clicked->SetCheckState(false);
                            Collect(clicked->secondKindAction);
                        }
                        break;
                    case HUDComponentType::List:
                        if (cursorPart == kPartListItems && (p->kindFlags & HUDElement::kListFingerScrolling) != 0) {
                            // Takes in the movement of the release frame first, so that the speed
                            // handed over below is current.
                            UpdateListFingerScrolling();
                            // Not armed means the press was a drag, and the list glides on at the
                            // drag speed. Armed means it was a tap, and the item under the cursor
                            // is toggled.
                            if (listItemArmed == 0)
                                p->SetListVerticalScrollSpeed(listScrollSpeed);
                            else if (cursorItem >= 0 && p->ToggleListItemSelectionAt(u32(cursorItem)))
                                Collect(p->firstKindAction);
                        }
                        break;
                    case HUDComponentType::Button: Collect(p->secondKindAction); break;
                    default: break;
                    }
                } else {
                    Collect(u->eventActions[HUDElement::kMouseEnter]);
                }
            }
            pressPart = 0;
            clicked = nullptr;
            pressed = nullptr;
            pressItem = -1;
            pressFrames = 0;
            hovered = u;
        } else if (!pressedNow) {
            // While the button is held the focus stays with the pressed component, even when the
            // cursor is over another one.
            focus = p;
            clicked = p;
            hovered = u;
            if (p != nullptr) {
                if (p->kind == HUDComponentType::Slider) {
                    SliderDrag(p);
                } else if (p->kind == HUDComponentType::List && pressPart == kPartListItems &&
                           (p->kindFlags & HUDElement::kListFingerScrolling) != 0) {
                    UpdateListFingerScrolling();
                    if ((p->kindFlags & HUDElement::kListSelectionDisabled) == 0) {
                        // Still means no drag speed, the list within 0.01 of where it was at the
                        // press, and less than 0.01 of vertical cursor movement in this frame.
                        bool still = std::fabs(listScrollSpeed) < 1e-6f &&
                                     std::fabs(pressValue - p->GetListVerticalScrollTargetPos()) < 0.01f &&
                                     std::fabs(cursorPosition.y - previousCursorPosition.y) < 0.01f;
                        bool sameItem = cursorItem >= 0 && cursorItem == pressItem;
                        // The item is armed in the first held frame or not at all. If the cursor
                        // moves by 0.05 on the same item in a later frame, it is disarmed and the
                        // release lets the list glide.
                        if (listItemArmed == 0 && pressFrames == 1 && still && sameItem)
                            listItemArmed = 1;
                        else if (listItemArmed != 0 && pressFrames >= 2 && !still && sameItem)
                            listItemArmed = 0;
                    }
                } else if (p->kind == HUDComponentType::List && pressPart == kPartListThumb) {
                    ScrollThumbDrag(p);
                }
            }
        } else {
            focus = u;
            clicked = u;
            pressed = u;
            hovered = u;
            // Later frames go by the part where the press began, not by the one now under the
            // cursor.
            pressPart = cursorPart;
            pressItem = cursorItem;
            pressFrames = 0;
            switch (u->kind) {
            case HUDComponentType::Button: Collect(u->firstKindAction); break;
            case HUDComponentType::List: {
                bool finger = (u->kindFlags & HUDElement::kListFingerScrolling) != 0;
                // Without finger scrolling an item is toggled at the press. With it the choice
                // waits for the release, because the press may turn into a drag.
                if (cursorPart == kPartListItems && !finger) {
                    if (cursorItem >= 0 && u->ToggleListItemSelectionAt(u32(cursorItem)))
                        Collect(u->firstKindAction);
                } else if (cursorPart == kPartListItems) {
                    // The meaning of pressValue depends on the part: the scroll position for a
                    // finger drag, the cursor's distance from the thumb's middle for a thumb drag,
                    // and 0 for a slider.
                    pressValue = u->GetListVerticalScrollPos();
                    listScrollSpeed = 0.0f;
                    listItemArmed = 0;
                    // A press on a gliding list only stops it, whichever way it glides.
                    if (std::fabs(u->GetListVerticalScrollSpeed()) > 1e-6f)
                        pressFrames = 255;
                } else if (cursorPart == kPartListThumb) {
                    f32 k = inverseAspectFactor;
                    f32 top = u->LocalToScreenSpace(Vector2(0.0f, u->GetListScrollBarThumbMax().y * 2.0f - 1.0f), k).y;
                    f32 bottom = u->LocalToScreenSpace(Vector2(0.0f, u->GetListScrollBarThumbMin().y * 2.0f - 1.0f), k).y;
                    // With the thumb from 0.2 to 0.4 and the cursor at 0.35 this is 0.05.
                    // ScrollThumbDrag takes it into account, so the thumb does not jump to centre
                    // itself on the cursor.
                    pressValue = cursorPosition.y - (top + bottom) / 2.0f;
                } else if (cursorPart == kPartListUpArrow) {
                    u->ScrollListUp();
                } else if (cursorPart == kPartListDownArrow) {
                    u->ScrollListDown();
                }
                // Must come after the glide test above, which reads the speed this clears.
                u->SetListVerticalScrollSpeed(0.0f);
                break;
            }
            case HUDComponentType::Slider:
                pressValue = 0.0f;
                // A press beside the thumb moves it to the cursor at once and goes on as a thumb
                // drag.
                if (cursorPart != kPartSliderThumb) {
                    cursorPart = pressPart = kPartSliderThumb;
                    pressItem = -1;
                    SliderDrag(u);
                }
                break;
            case HUDComponentType::Edit: u->SetEditCursorPosition(u->GetEditCursorPositionAtPoint(cursorPosition), true); break;
            default: break;
            }
        }
    } else {
        // While the button is held, just the pressed component gets its leave here.
        if (h != u && h != nullptr && h->eventActions[HUDElement::kMouseLeave] != nullptr && !(down && p != h))
            Collect(h->eventActions[HUDElement::kMouseLeave]);
        // With the button up the press is forgotten but the focus stays. A new press on something
        // not hoverable, below, drops the focus as well.
        if (!down) {
            pressPart = 0;
            clicked = nullptr;
            pressed = nullptr;
            pressItem = -1;
            pressFrames = 0;
            hovered = nullptr;
        } else if (pressedNow) {
            pressPart = 0;
            clicked = nullptr;
            pressed = nullptr;
            pressItem = -1;
            pressFrames = 0;
            hovered = nullptr;
            focus = nullptr;
        } else if (p != nullptr) {
            if (p->kind == HUDComponentType::Slider && pressPart == kPartSliderThumb)
                SliderDrag(p);
            else if (p->kind == HUDComponentType::List && pressPart == kPartListThumb)
                ScrollThumbDrag(p);
        }
        // The tree's default actions stand in for a component's when the press or release lands on
        // nothing hoverable.
        if (pressedNow)
            Collect(defaultOnClickAction);
        else if (releasedNow)
            Collect(defaultOnClickedAction);
        hovered = nullptr;
        // The component the cursor rested on is left once, when the cursor leaves it, not
        // every frame it stays on a component that is not hoverable.
        if (j != nullptr && j != u && (j->flags & HUDElement::kFlagActive) != 0 && !down) {
            HUDAction* leave = j->eventActions[HUDElement::kMouseLeave];
            // The same leave action may already have been collected at the top of this branch; the
            // test keeps it from running twice.
            if (leave != nullptr && !Contains(actionsToCall, leave))
                Collect(leave);
        }
    }
}

// The slider follows the cursor wherever it goes while the button is held; an empty or reversed
// range leaves it at its minimum.
void HUDTree::SliderDrag(HUDElement* slider)
{
    // The root frame has scale 1, and PointToComponentSpace multiplies in the ratio of each level,
    // ending with the slider's own.
    f32 scale = 1.0f;
    Vector2 local = PointToComponentSpace(cursorPosition, slider, scale);
    // The thumb's side as in hit testing and drawing, so that its centre lands under the cursor.
    f32 k = scale * inverseAspectFactor;
    f32 half;
    f32 t;
    switch (slider->direction) {
    case 0:
    case 1:
        // Half the thumb's length as a share of the track. The thumb's middle can travel from half
        // to 1 - half.
        half = k / 2.0f;
        t = local.x / 2.0f + 0.5f;
        break;
    case 2:
    case 3:
        half = k != 0.0f ? 0.5f / k : 0.0f;
        t = local.y / 2.0f + 0.5f;
        break;
    default: return;
    }
    t += pressValue;
    f32 p = t - half;
    // Stretches that travel to 0..1. With half = 0.1 and t = 0.55, p is 0.45 and f is 1.25, giving
    // 0.5625, or 56.25 on a range of 0 to 100. A thumb as long as the track has no travel, and f
    // is 0.
    f32 f = std::fabs(1.0f - 2.0f * half) < 1e-6f ? 0.0f : 1.0f / (1.0f - 2.0f * half);
    f32 minimum = slider->sliderMinimum;
    f32 maximum = slider->sliderMaximum;
    f32 range = maximum - minimum;
    f32 v = minimum;
    // Directions 1 and 3 count down from the maximum.
    if (range != 0.0f)
        v = slider->direction == 0 || slider->direction == 2 ? minimum + range * p * f : maximum - range * p * f;
    // For positive values this rounds to nearest with an exact half going down: 56.25 and 56.5
    // give 56, 56.75 gives 57.
    f32 r = std::trunc(v);
    if (v - r > 0.5f)
        r += 1.0f;
    // Written as negations so that a NaN is replaced by a bound before the cast. The minimum is
    // applied last and therefore wins when the range is reversed: for 10 to 0 the result is 10.
    if (!(r < maximum))
        r = maximum;
    if (!(r > minimum))
        r = minimum;
    i16 value = static_cast<i16>(r);
    // The action is collected on a change of value, not in each frame the slider is held.
    if (value != slider->sliderValue) {
        slider->sliderValue = value;
        Collect(slider->secondKindAction);
    }
}

void HUDTree::ScrollThumbDrag(HUDElement* list)
{
    f32 m = list->GetListMaxVerticalScrollPos();
    f32 k = inverseAspectFactor;
    // Takes a height in the list's 0..1 frame, shifts it to -1..1 and returns it on the screen,
    // where the cursor is.
    auto screenY = [&](f32 v) { return list->LocalToScreenSpace(Vector2(0.0f, v * 2.0f - 1.0f), k).y; };
    f32 a0 = screenY(list->GetListScrollBarTrackMax().y);
    f32 b0 = screenY(list->GetListScrollBarTrackMin().y);
    f32 top = screenY(list->GetListScrollBarThumbMax().y);
    f32 bottom = screenY(list->GetListScrollBarThumbMin().y);
    f32 half = (top - bottom) / 2.0f;
    // The thumb's middle moves between a at the top and b at the bottom, half a thumb inside the
    // track's ends.
    f32 a = a0 - half;
    f32 b = b0 + half;
    // A thumb that fills the track leaves no distance to divide by; the factor 0 then sets the
    // scroll position to 0.
    f32 r = std::fabs(a - b) < 1e-6f ? 0.0f : 1.0f / (a - b);
    // Top is position 0 and bottom is m. With a = 0.8, b = -0.8, no press offset and the cursor at
    // 0, the result is half of m.
    list->SetListVerticalScrollPos(m * ((a - cursorPosition.y) + pressValue) * r);
}

void HUDTree::UpdateListFingerScrolling()
{
    HUDElement* list = pressed;
    if (list == nullptr || list->kind != HUDComponentType::List)
        return;
    f32 m = list->GetListMaxVerticalScrollPos();
    // Nothing to scroll, so the drag leaves the position and the speed as they are.
    if (m <= 1e-6f)
        return;
    f32 k = inverseAspectFactor;
    // The list's height on the screen, which turns the cursor's movement into a share of the list.
    f32 h = list->LocalToScreenSpace(Vector2(1.0f, 1.0f), k).y - list->LocalToScreenSpace(Vector2(-1.0f, -1.0f), k).y;
    f32 dy = cursorPosition.y - buttonPressPositions[0].y;
    f32 r = std::fabs(h) < 1e-6f ? 0.0f : 1.0f / h;
    f32 content = f32(list->listItems.GetCount()) * list->listItemHeight;
    // The content is measured in list heights, so content - 1 is the part that does not fit. With
    // 20 items of 0.1 the content is 2, and a drag up by half the list adds half of m to the
    // position at the press.
    f32 target = pressValue + m * (dy * r) / (content - 1.0f);
    f32 delta = target - list->GetListVerticalScrollTargetPos();
    bool same = (delta > 0.0f && listScrollSpeed > 0.0f) || (delta < 0.0f && listScrollSpeed < 0.0f) ||
                (delta == 0.0f && listScrollSpeed == 0.0f);
    // Averaging smooths a drag that keeps its direction: 0.01 after 0.03 gives 0.02. A reversal
    // takes the new value at once.
    if (same)
        delta = (delta + listScrollSpeed) * 0.5f;
    // Tiny movements count as rest, so a finger that has stopped before lifting does not send the
    // list gliding.
    listScrollSpeed = std::fabs(delta) >= 0.002f ? delta : 0.0f;
    list->SetListVerticalScrollPos(target);
}

} // namespace Corvane::EngineCore
