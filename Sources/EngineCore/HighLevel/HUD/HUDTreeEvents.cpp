// A frame's input changes turned into messages to the user's AI models: every model that
// handles an event gets it, or, once the game has bound events, only the bound ones.

#include "EngineCore/HighLevel/AI/AIController.h"
#include "EngineCore/HighLevel/AI/AIInstance.h"
#include "EngineCore/HighLevel/AI/AIModel.h"
#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/HighLevel/Game/GamePlayer.h"
#include "EngineCore/HighLevel/HUD/HUDTree.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectController.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/MessageManager.h"

#include <cstring>

namespace Corvane::EngineCore {

namespace {

// Handlers with this flag take no input events.
constexpr u8 kHandlerNoInputEvents = 0x02;

// One event's arguments, all numbers.
struct EventArguments {
    // Sixteen slots cover the longest list built in this file: the touch message takes 5 touches
    // of 3 numbers each, 15 in all.
    f32 values[16] = {};
    u32 count = 0;
    EventArguments& operator<<(f32 value)
    {
        // A value past the sixteenth is dropped without notice, so an event with more arguments
        // needs a larger array and a higher limit here.
        if (count < 16)
            values[count++] = value;
        return *this;
    }
    // The vector overloads go through the scalar one, so the limit above holds for them too.
    EventArguments& operator<<(const Vector2& v) { return *this << v.x << v.y; }
    EventArguments& operator<<(const Vector3& v) { return *this << v.x << v.y << v.z; }
};

Vector3 Direction(const Vector3& origin, const Vector3& end)
{
    Vector3 d = end - origin;
    f32 length = d.GetLength();
    // Two equal ends give the zero vector instead of a division by zero. From (0, 0, 5) to (0, 0,
    // 105) the result is (0, 0, 1).
    return length > 0.0f ? d * (1.0f / length) : Vector3();
}

// A null instance, an instance without a model, a model without the handler and a flagged handler
// all count as not handling. Both senders ask this before Push, so no name and arguments are
// pushed without a message to carry them.
bool Handles(const AIInstance* instance, const char* event)
{
    const AIModel* model = instance != nullptr ? instance->GetModel() : nullptr;
    if (model == nullptr)
        return false;
    u32 index;
    const auto& handlers = model->GetHandlers();
    // The index has no value until the search succeeds, so the flag test has to stay on the right
    // of the &&.
    return handlers.SearchIndex(String(event), index) && (handlers.GetValueAt(index).flags & kHandlerNoInputEvents) == 0;
}

// The name goes first, then the numbers in the order they were streamed in. The caller must follow
// with QueueMessage for the same event.
void Push(MessageManager& messages, const char* event, const EventArguments& arguments)
{
    messages.PushString(event);
    for (u32 i = 0; i < arguments.count; ++i)
        messages.PushNumber(arguments.values[i]);
}

// Every model of the user that handles the event gets its own message, in controller order.
void SendToUser(MessageManager& messages, GamePlayer& user, const char* event, const EventArguments& arguments)
{
    AIController* controller = user.FindAIController();
    if (controller == nullptr)
        return;
    for (u32 i = 0; i < controller->GetInstanceCount(); ++i) {
        const AIInstance* instance = controller->GetInstanceAt(i);
        if (!Handles(instance, event))
            continue;
        // The name and arguments are pushed again for each receiver, because each one is queued as
        // a message of its own.
        Push(messages, event, arguments);
        messages.QueueMessage(&user, instance->GetModel()->GetName().GetBuffer(), MessageManager::kUserEvent);
    }
}

// The first instance whose model's short name is the mapping's name, byte for byte.
AIInstance* FindByShortName(const AIController* controller, const String& name)
{
    // The mapped path passes null when the user or the object has no AI controller, and then skips
    // the mapping.
    if (controller == nullptr)
        return nullptr;
    for (u32 i = 0; i < controller->GetInstanceCount(); ++i) {
        AIInstance* instance = controller->GetInstanceAt(i);
        const AIModel* model = instance != nullptr ? instance->GetModel() : nullptr;
        if (model == nullptr)
            continue;
        const String& shortName = model->GetShortName();
        // Comparing the lengths first keeps a mere prefix from matching: "Menu" against "MenuBar"
        // fails before a byte is read.
        if (shortName.GetLength() == name.GetLength() &&
            std::memcmp(shortName.GetBuffer(), name.GetBuffer(), shortName.GetCharacterCount()) == 0)
            return instance;
    }
    return nullptr;
}

// The index must stay below 32, or the shift is undefined; callers bound it by their loops or test
// it first.
bool Bit(u32 bits, u32 index) { return (bits & (1u << index)) != 0; }

} // namespace

void HUDTree::SendInputEventsToAI()
{
    // One mapping is enough to switch the default events off, even if it names a model that is not
    // found or an event that did not happen.
    if (inputEventMappings.IsEmpty()) {
        SendDefaultInputEventsToAI();
        return;
    }
    Kernel* kernel = Kernel::GetInstance();
    Game* game = kernel != nullptr ? kernel->GetCurrentGame() : nullptr;
    if (game != nullptr && game->GetMessageManager() != nullptr)
        SendMappedInputEventsToAI(*game->GetMessageManager());
}

void HUDTree::SendDefaultInputEventsToAI()
{
    Kernel* kernel = Kernel::GetInstance();
    Game* game = kernel != nullptr ? kernel->GetCurrentGame() : nullptr;
    // The owner is dereferenced just below, so it is required here. The mapped path tests it for
    // each mapping instead.
    if (game == nullptr || owner == nullptr || game->GetMessageManager() == nullptr)
        return;
    MessageManager& messages = *game->GetMessageManager();
    GamePlayer& user = *owner;
    // The cursor ray was set by UpdatePointerInteraction earlier in the frame, so the events have
    // to be sent after the components are updated.
    const Vector3 rayDirection = Direction(cursorRayOrigin, cursorRayEnd);
    // Adds 8 numbers: 2 for the position, 3 for the ray origin and 3 for the direction. With the
    // button index in front, a button message carries 9.
    auto pointerArguments = [&](EventArguments& a) { a << cursorPosition << cursorRayOrigin << rayDirection; };

    if (cursorMoved != 0) {
        EventArguments a;
        a << cursorPosition << (cursorPosition - previousCursorPosition) << cursorRayOrigin << rayDirection;
        SendToUser(messages, user, "onMouseMove", a);
    }
    // The masks hold 8 buttons, but buttons 0 to 4 are the ones that send events.
    for (u32 b = 0; b < 5; ++b) {
        if (Bit(mouseButtonsPressed, b)) {
            EventArguments a;
            a << f32(b);
            pointerArguments(a);
            SendToUser(messages, user, "onMouseButtonDown", a);
        }
        if (Bit(mouseButtonsReleased, b)) {
            EventArguments a;
            a << f32(b);
            pointerArguments(a);
            SendToUser(messages, user, "onMouseButtonUp", a);
        }
    }
    if (wheelStep != 0) {
        EventArguments a;
        a << (wheelStep > 0 ? 1.0f : -1.0f);
        SendToUser(messages, user, "onMouseWheel", a);
    }
    for (u32 j = 0; j < 8; ++j) {
        const JoypadState& pad = joypads[j];
        // A pad is settled only when its change flags are clear and its buttons and values equal
        // the previous ones, so skipping it loses no message.
        if (pad.settled != 0)
            continue; // nothing of it changed: no event
        for (u32 k = 0; k < 3; ++k)
            if (pad.stickMoved[k] != 0) {
                EventArguments a;
                a << f32(j) << f32(k) << pad.sticks[k];
                SendToUser(messages, user, "onJoypadStickMove", a);
            }
        for (u32 k = 0; k < 2; ++k)
            if (pad.motionChanged[k] != 0) {
                EventArguments a;
                a << f32(j) << f32(k) << pad.motions[k];
                SendToUser(messages, user, "onJoypadMove", a);
            }
        if (pad.pointsChanged != 0) {
            EventArguments a;
            // The second number is a constant 0; the coordinates of the points follow it.
            a << f32(j) << 0.0f;
            for (const Vector3& point : pad.points)
                a << point;
            SendToUser(messages, user, "onJoypadIRMove", a);
        }
        if (pad.pointerMoved != 0) {
            EventArguments a;
            // Twelve numbers: the pad, a constant 0, 2 for the pointer, 2 for its movement, 3 for
            // the ray origin and 3 for its direction.
            a << f32(j) << 0.0f << pad.pointer << (pad.pointer - pad.previousPointer) << pad.rayOrigin
              << Direction(pad.rayOrigin, pad.rayEnd);
            SendToUser(messages, user, "onJoypadIRPointerMove", a);
        }
        for (u32 k = 0; k < 32; ++k) {
            bool now = Bit(pad.buttons, k);
            bool before = Bit(pad.previousButtons, k);
            // Pads keep no pressed and released masks as the mouse does, so the edge is worked out
            // here from the current and the previous buttons.
            if (now && !before) {
                EventArguments a;
                a << f32(j) << f32(k);
                SendToUser(messages, user, "onJoypadButtonDown", a);
            }
            if (before && !now) {
                EventArguments a;
                a << f32(j) << f32(k);
                SendToUser(messages, user, "onJoypadButtonUp", a);
            }
            f32 change = pad.values[k] - pad.previousValues[k];
            // The value sent is the new one, not the difference: going from 0.25 to 0.5 sends 0.5.
            // Changes under a millionth send nothing.
            if (change >= 1e-6f || change <= -1e-6f) {
                EventArguments a;
                a << f32(j) << f32(k) << pad.values[k];
                SendToUser(messages, user, "onJoypadButtonPressureChange", a);
            }
        }
    }
    // The queue gives the order of the messages and the bit sets confirm them. A key that ends the
    // frame in the state it began it has neither bit, so its queued events are passed over.
    if (keyEventQueueEnabled != 0) {
        for (const KeyEvent& event : keyEvents) {
            EventArguments a;
            a << f32(event.keyCode);
            if (KeyBit(keysPressed, event.keyCode) && event.pressed != 0)
                SendToUser(messages, user, "onKeyboardKeyDown", a);
            else if (KeyBit(keysReleased, event.keyCode) && event.pressed == 0)
                SendToUser(messages, user, "onKeyboardKeyUp", a);
        }
    } else {
        // Most frames change no key: the words without a change are passed over whole.
        for (u32 key = 0; key < 256; ++key) {
            if ((keysPressed[key >> 5] | keysReleased[key >> 5]) == 0) {
                // Jumps to the last key of the word and lets the loop's increment enter the next
                // one: from 32 to 63, then 64.
                key |= 31;
                continue;
            }
            EventArguments a;
            a << f32(key);
            if (KeyBit(keysPressed, key))
                SendToUser(messages, user, "onKeyboardKeyDown", a);
            if (KeyBit(keysReleased, key))
                SendToUser(messages, user, "onKeyboardKeyUp", a);
        }
    }
    if (touchSequenceEnded == 0 && touchSequenceBegan == 0 && touchesChanged == 0)
        return;
    EventArguments touchArguments;
    // Five of the 8 tracked touches are sent; a sixth would need 18 slots and overrun the 16
    // available.
    for (u32 t = 0; t < 5; ++t)
        touchArguments << f32(touches[t].tapCount) << touches[t].x << touches[t].y;
    const EventArguments none;
    // A sequence cannot begin and end in the same frame. The order of the sends puts each change
    // message after the begin and before the end, so a model sees the touches inside the sequence.
    if (touchSequenceEnded != 0) {
        SendToUser(messages, user, "onTouchSequenceChange", touchArguments);
        SendToUser(messages, user, "onTouchSequenceEnd", none);
    } else if (touchSequenceBegan != 0) {
        SendToUser(messages, user, "onTouchSequenceBegin", none);
        SendToUser(messages, user, "onTouchSequenceChange", touchArguments);
    } else if (touchesChanged != 0) {
        SendToUser(messages, user, "onTouchSequenceChange", touchArguments);
    }
}

// For each mapping this finds the receiving model, builds the event if it happened this frame and
// queues a single message. A mapping that fails at some step is skipped and the rest go on.
void HUDTree::SendMappedInputEventsToAI(MessageManager& messages)
{
    const Vector3 rayDirection = Direction(cursorRayOrigin, cursorRayEnd);
    for (const InputEventMapping& mapping : inputEventMappings) {
        // The top 8 bits choose the event and the low 24 narrow it: 0x04000007 is kind 4 with
        // filter 7, the press of key 7.
        u32 kind = mapping.key >> 24;
        u32 filter = mapping.key & 0xFFFFFFu;
        Object* object = nullptr;
        const AIController* controller = nullptr;
        // 255 addresses the user's own AI, 1 the user's main object and 0 the camera object; other
        // values are skipped.
        if (mapping.destination == 255) {
            controller = owner != nullptr ? owner->FindAIController() : nullptr;
        } else if (mapping.destination == 1 || mapping.destination == 0) {
            if (owner != nullptr)
                object = mapping.destination == 1 ? owner->GetMainObject() : owner->GetCameraObject();
            if (object == nullptr)
                continue;
            controller = static_cast<const AIController*>(object->GetController(ObjectControllerType::kIndexAI));
        } else {
            continue;
        }
        AIInstance* instance = FindByShortName(controller, mapping.modelName);
        if (instance == nullptr)
            continue;
        const char* event = nullptr;
        EventArguments a;
        // Mapped joypad events look at the first pad alone, so their pad argument is a constant 0.
        const JoypadState& pad = joypads[0];
        switch (kind) {
        case 0:
            if (cursorMoved != 0) {
                event = "onMouseMove";
                a << cursorPosition << (cursorPosition - previousCursorPosition) << cursorRayOrigin << rayDirection;
            }
            break;
        case 1:
        case 2:
            // Mapped mouse events concern button 0 alone, hence the constant first argument.
            if (Bit(kind == 1 ? mouseButtonsPressed : mouseButtonsReleased, 0)) {
                event = kind == 1 ? "onMouseButtonDown" : "onMouseButtonUp";
                a << 0.0f << cursorPosition << cursorRayOrigin << rayDirection;
            }
            break;
        case 4:
        case 5:
            // The filter can hold 24 bits but the key sets hold 256 keys, so the range test has to
            // come before the lookup.
            if (filter < 256 && KeyBit(kind == 4 ? keysPressed : keysReleased, filter)) {
                event = kind == 4 ? "onKeyboardKeyDown" : "onKeyboardKeyUp";
                a << f32(filter);
            }
            break;
        case 6:
            // Sticks 0 and 1 can be mapped; the third one reaches models through the default
            // events.
            if (filter <= 1 && pad.stickMoved[filter] != 0) {
                event = "onJoypadStickMove";
                a << 0.0f << f32(filter) << pad.sticks[filter];
            }
            break;
        case 7:
        case 8:
            if (filter < 32) {
                bool now = Bit(pad.buttons, filter);
                bool before = Bit(pad.previousButtons, filter);
                if (kind == 7 ? (now && !before) : (before && !now)) {
                    event = kind == 7 ? "onJoypadButtonDown" : "onJoypadButtonUp";
                    a << 0.0f << f32(filter);
                }
            }
            break;
        default: break;
        }
        // The event stays null when the mapped input did not occur or the kind is not listed
        // above.
        if (event == nullptr || !Handles(instance, event))
            continue;
        Push(messages, event, a);
        // The object is null only for destination 255, and a model was found there through the
        // owner, so the owner is not null in the other branch.
        if (object != nullptr)
            messages.QueueMessage(object, mapping.modelName.GetBuffer(), MessageManager::kObjectEvent);
        else
            messages.QueueMessage(owner, mapping.modelName.GetBuffer(), MessageManager::kUserEvent);
    }
}

} // namespace Corvane::EngineCore
