// The interpreter of HUD action programs: one frame of one action.
#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/HighLevel/Game/GamePlayer.h"
#include "EngineCore/HighLevel/HUD/HUDAction.h"
#include "EngineCore/HighLevel/HUD/HUDElement.h"
#include "EngineCore/HighLevel/HUD/HUDTimer.h"
#include "EngineCore/HighLevel/HUD/HUDTree.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/MessageManager.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/Kernel/ResourceType.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/LogBudget.h"
#include "EngineCore/LowLevel/Core/LogCategory.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"
#include "EngineCore/LowLevel/Movie/MOVMovie.h"

#include <cmath>
#include <cstring>

namespace Corvane::EngineCore {

namespace {

// Carries out an action's commands in order until one of them ends the frame or the program runs
// out. Run fetches each opcode and Execute handles calls, messages, timers and sounds, leaving the
// commands that work on elements to ExecuteComponentCommand. A command reads its arguments and end
// byte before it acts, so a target that is gone costs only the effect and the next command is
// still found. A command that lasts several frames moves the read position back to its own opcode
// and keeps its progress in elapsed or waiting, so the next Run reads it again.
enum Opcode : u8 {
    kCallAction = 2,
    kSendEventToObject = 3,
    kSetVisible = 4,
    kSetActive = 5,
    kSetFocus = 6,
    kSetPosition = 7,
    kSetSize = 8,
    kSetOpacity = 9,
    kInterpolatePosition = 10,
    kInterpolateSize = 11,
    kInterpolateOpacity = 12,
    kSleep = 13,
    kSetCursorVisible = 14,
    kStartTimer = 15,
    kPauseTimer = 16,
    kStopTimer = 17,
    kSetCursorPosition = 18,
    kPlayMovie = 19,
    kPauseMovie = 20,
    kStopMovie = 21,
    kInterpolateProgressValue = 22,
    kSendEventToUser = 23,
    kStopAction = 24,
    kPlaySound = 25,
    kSetBackgroundColor = 26,
    kSetForegroundColor = 27,
    kSetBorderColor = 28,
    kSetLabelText = 29,
    kSetBackgroundImage = 30,
    kInterpolateBackgroundColor = 31,
    kInterpolateForegroundColor = 32,
    kInterpolateBorderColor = 33,
    kSetButtonText = 34,
    kSetEditText = 35,
    kEnterModalMode = 36,
    kLeaveModalMode = 37,
    kSetCheckText = 38,
    kSetCheckState = 39,
    kMatchCenter = 40,
    kMatchBottomLeft = 41,
    kMatchTopLeft = 42,
    kMatchBottomRight = 43,
    kMatchTopRight = 44,
    kInterpolateWidth = 45,
    kInterpolateHeight = 46,
    kSetWidth = 47,
    kSetHeight = 48,
    kMatchWidth = 49,
    kMatchHeight = 50,
    kCopyEditText = 51,
    kCopyTag = 52,
    kCopyCheckState = 53,
    kCopyListItemText = 54,
    kCopyListLastSelected = 55,
    kCopyProgressValue = 56,
    kCopySliderValue = 57,
    kSetRotation = 58,
    kInterpolateRotation = 59,
    kSetUVOffset = 60,
    kSetUVScale = 61,
    kStopSound = 62,
    kPauseSound = 63,
    kResumeSound = 64,
    kPlaySoundLoop = 65,
    kRotate = 66,
    kRestart = 67,
    kFinishAction = 68,
    kInterpolateUVOffset = 69,
    kInterpolateUVScale = 70,
};

constexpr f32 kTwoPi = 6.2831855f;
constexpr f32 kDegreesToRadians = 0.017453292f;

// Brings an angle within one full turn and keeps its sign, because fmod takes the sign of its
// first operand: 450 degrees (7.854 radians) becomes 1.571, and -450 degrees becomes -1.571.
f32 NormalizeAngle(f32 radians)
{
    return std::fabs(radians) >= kTwoPi ? std::fmod(radians, kTwoPi) : radians;
}

// Truncation toward zero to an integer that keeps its low bits, whatever the number's size.
i64 Truncate(f32 value)
{
    // NaN is the one value that differs from itself; it becomes 0.
    if (!(value == value))
        return 0;
    // Converting a float outside the range of i64 is undefined in C++, so both ends are cut off
    // just inside the limit of about 9.22e18 before the cast.
    if (value >= 9.2e18f)
        return INT64_MAX;
    if (value <= -9.2e18f)
        return INT64_MIN;
    return static_cast<i64>(value);
}

// Keeps the low eight bits, so a value outside 0 to 255 wraps around instead of stopping at the
// limit: 300 gives 44 and -1 gives 255.
u8 ToByte(f32 value) { return static_cast<u8>(static_cast<u64>(Truncate(value)) & 0xFF); }

// Red goes in the highest byte and alpha in the lowest: 255, 128, 0, 255 gives 0xFF8000FF.
// Channels from 0 to 255 each fill their own byte. The colour interpolation unpacks in the same
// order, so the two must change together.
u32 PackColor(f32 r, f32 g, f32 b, f32 a)
{
    return (static_cast<u32>(Truncate(r)) << 24) | (static_cast<u32>(Truncate(g)) << 16) |
           (static_cast<u32>(Truncate(b)) << 8) | static_cast<u32>(Truncate(a));
}

// Maps the elapsed share x of a duration, 0 to 1, to the share of the way covered. Types 1 to 7
// are powers and roots that run from 0 to 1.
f32 Curve(u32 type, f32 x)
{
    switch (type) {
    case 1: return x;
    case 2: return x * x;
    case 3: return x * x * x;
    case 4: return x * x * x * x;
    case 5: return std::sqrt(x);
    case 6: return std::pow(x, 0.33333334f);
    case 7: return std::pow(x, 0.25f);
    case 8:
    case 9:
    case 10:
    case 11:
    case 12:
    case 13: {
        // Types 8 to 13 swing around the target with a fading amplitude, faster for higher types:
        // n is 10 for type 8 and 60 for type 13. At x = 0 the wave is 1, so the result starts at
        // 0; at x = 1 the wave has shrunk by 100000, so the result is almost 1. In between it may
        // pass 1, and the clamp keeps it from 0 to 2.
        f32 n = 10.0f * f32(type - 7);
        f32 v = (std::sin(n * x) + std::cos(n * x)) * std::pow(10.0f, -5.0f * x);
        v = v < -1.0f ? -1.0f : (v > 1.0f ? 1.0f : v);
        return 1.0f - v;
    }
    // An unknown type gives 0 throughout, so the interpolation factor is 0 too: the value holds
    // still until the duration is over and then jumps to the target.
    default: return 0.0f;
    }
}

// The state of one interpolation step: up to four channels.
struct Channels {
    // Both arrays hold values in the units the component stores, already converted from the
    // command's own units.
    f32 current[4] = {};
    f32 target[4] = {};
    u32 count = 1;
    // Set for values stored as bytes (colours, opacity, progress): targets and results are then
    // cut to whole numbers.
    bool integer = false;
};

} // namespace

// Gives the share of the remaining distance to cover between times u0 and u1, not the share of the
// whole. The caller keeps no start value and works from where the component is now. With type 1, a
// duration of 1 and a step from 0.5 to 0.75, the factor is 0.25 / 0.5 = 0.5, which takes a value
// going from 0 to 100 from 50 to 75.
f32 HUDAction::InterpolationFactor(u32 type, f32 u0, f32 u1, f32 duration)
{
    // A duration near zero would divide by zero; a rate of 0 makes both curve values equal and the
    // factor 0.
    f32 r = std::fabs(duration) < 1e-6f ? 0.0f : 1.0f / duration;
    f32 f0 = Curve(type, u0 * r);
    f32 f1 = Curve(type, u1 * r);
    f32 d = 1.0f - f0;
    // When the curve already stands at 1 nothing remains to be covered, and the division would
    // blow up, so the value stays where it is for this step.
    return std::fabs(d) < 1e-6f ? 0.0f : (f1 - f0) / d;
}

// The outcome is in done, as each path returns true. An empty program is done at once, even when
// paused. A paused one keeps its read position and elapsed time, so it later resumes in the middle
// of a Sleep or an interpolation.
bool HUDAction::Run(bool& done, f32 dt)
{
    if (program.GetLength() == 0) {
        done = true;
        return true;
    }
    if (paused != 0) {
        done = false;
        return true;
    }
    ++runDepth;
    for (;;) {
        // The end of the program rewinds it and clears the time, so that the next Run starts again
        // from the first command.
        if (program.GetReadPosition() >= program.GetLength()) {
            done = true;
            elapsed = 0.0f;
            program.SetReadPosition(0);
            break;
        }
        done = false;
        // Taken before the opcode is read, so that a command that rewinds to it is fetched whole
        // again.
        u32 start = program.GetReadPosition();
        u8 opcode = ReadU8();
        // A byte that is no opcode, a stray end byte 255 included, is passed over alone and
        // reading goes on with the byte after it. A new opcode above the last one needs this upper
        // bound moved as well.
        if (opcode < kCallAction || opcode > kInterpolateUVScale)
            continue;
        // Only EndFrame leaves the loop, so any number of instant commands take effect within one
        // frame.
        if (Execute(opcode, start, dt) == Step::EndFrame)
            break;
        // Finished from inside this run (FinishAction on itself, directly or through another
        // action): the program has already run to its end, and starting it over here could
        // loop for ever; the frame ends and the deferred stop removes the action.
        if (finishedInsideRun != 0 && runDepth == 1) {
            finishedInsideRun = 0;
            done = false;
            break;
        }
    }
    --runDepth;
    // A command that ends the frame leaves the loop before the test above, so the mark is cleared
    // here too. Left set, it would cut the action's next frame short after its first command.
    if (runDepth == 0)
        finishedInsideRun = 0;
    return true;
}

bool HUDAction::IsEndNext()
{
    return CommandPeek_Kind() == HUDActionValueKind::EndOfCommand;
}

void HUDAction::DropArguments()
{
    // The position test is needed for a program cut off before its end byte: reads past the end
    // give the first byte again, so the end might never be seen.
    while (!IsEndNext() && program.GetReadPosition() < program.GetLength())
        CommandRead_Unknown();
    SkipEnd();
}

// Leaves the end byte unread, so the caller must still skip it, with DropArguments or SkipEnd.
f32 HUDAction::ReadOptionalNumber()
{
    return IsEndNext() ? 0.0f : CommandRead_Number();
}

HUDElement* HUDAction::ReadComponent()
{
    // The argument is read even without an owner, to keep the read position in step. A component
    // that is not null therefore proves that owner is set, and callers use the tree without
    // testing it again.
    void* pointer = CommandRead_Pointer();
    return owner != nullptr && owner->IsComponent(pointer) ? static_cast<HUDElement*>(pointer) : nullptr;
}

// Returns true while the command must go on, with the program rewound to its opcode. The duration
// is in milliseconds, while elapsed and dt are in seconds. With 50 ms and a dt of 0.02, elapsed
// goes 0.02, 0.04, 0.05, each time ending the frame; the fourth run finds the time used up, clears
// it and goes on to the next command.
bool HUDAction::SpanFrames(f32 durationMs, f32 dt)
{
    f32 total = durationMs * 0.001f;
    f32 u0 = elapsed;
    // The small margin absorbs float rounding. A duration of zero or less finishes here without
    // taking a frame.
    if (total <= u0 + 1e-6f) {
        elapsed = 0.0f;
        return false;
    }
    f32 u1 = u0 + dt;
    elapsed = u1 < total ? u1 : total;
    program.SetReadPosition(commandStart);
    return true;
}

// Register indexes outside 0-3 name no register: the command then writes nothing.
void HUDAction::WriteRegister(f32 index, u8 kind, const void* bytes, u32 size)
{
    // The fraction is dropped before the range test: 2.9 names register 2, which is slot 6, and
    // -0.5 names register 0.
    i64 r = Truncate(index);
    if (r < 0 || r > 3)
        return;
    WriteSlot(kFirstRegister + static_cast<u32>(r), kind, bytes, size);
}

HUDAction::Step HUDAction::Execute(u8 opcode, u32 start, f32 dt)
{
    // SpanFrames and the interpolations rewind to this position, so it must be set before any
    // command is carried out.
    commandStart = start;
    HUDTree* tree = owner;
    switch (opcode) {
    case kCallAction:
        return CallActionCommand(start);
    case kSendEventToObject:
    case kSendEventToUser:
        return SendEventCommand(opcode);
    case kSleep: {
        f32 duration = CommandRead_Number();
        SkipEnd();
        return SpanFrames(duration, dt) ? Step::EndFrame : Step::Complete;
    }
    case kSetCursorVisible: {
        bool visible = CommandRead_Boolean();
        SkipEnd();
        if (tree != nullptr)
            tree->cursorVisible = visible ? 1 : 0;
        return Step::Complete;
    }
    case kStartTimer:
    case kPauseTimer:
    case kStopTimer: {
        // The pointer is only a number until the tree confirms it as one of its timers; the cast
        // below depends on that test.
        void* pointer = CommandRead_Pointer();
        SkipEnd();
        if (tree == nullptr || !tree->IsTimer(pointer))
            return Step::Complete;
        HUDTimer* timer = static_cast<HUDTimer*>(pointer);
        if (opcode == kStartTimer)
            timer->Start();
        else if (opcode == kPauseTimer)
            timer->Pause();
        else
            timer->Stop();
        return Step::Complete;
    }
    case kSetCursorPosition: {
        f32 x = CommandRead_Number();
        f32 y = CommandRead_Number();
        SkipEnd();
        if (tree != nullptr)
            tree->SetCursorPosition(Vector2(x, y));
        return Step::Complete;
    }
    case kPlayMovie:
    case kPauseMovie:
    case kStopMovie: {
        HUDElement* component = ReadComponent();
        SkipEnd();
        if (component == nullptr || component->movie == nullptr)
            return Step::Complete;
        // The movie stand-in has no pause until movies play.
        if (opcode == kPlayMovie)
            component->movie->Play();
        else if (opcode == kStopMovie)
            component->movie->Stop();
        return Step::Complete;
    }
    case kStopAction:
    case kFinishAction: {
        void* pointer = CommandRead_Pointer();
        // The command is fully read before the tree is called, because finishing may run this same
        // program again from inside this run, and that run must not begin among these arguments.
        SkipEnd();
        if (tree == nullptr || !tree->IsAction(pointer))
            return Step::Complete;
        if (opcode == kStopAction)
            tree->StopAction(static_cast<HUDAction*>(pointer), true);
        else
            tree->FinishAction(static_cast<HUDAction*>(pointer), true);
        return Step::Complete;
    }
    case kPlaySound:
    case kPlaySoundLoop: {
        f32 index = CommandRead_Number();
        f32 volume = CommandRead_Number();
        f32 fade = ReadOptionalNumber();
        // Used instead of SkipEnd because the fade may be absent and further arguments may follow;
        // whatever is left is dropped up to the end byte.
        DropArguments();
        if (tree != nullptr) {
            // The index is cut to the range of u32, so a negative one plays sound 0. Volume is
            // scaled from 0 to 255 down to 0 to 1, and the fade from milliseconds to seconds: a
            // volume of 255 gives 1 and a fade of 500 gives 0.5.
            i64 i = Truncate(index);
            tree->PlaySound(i < 0 ? 0 : static_cast<u32>(i > 0xFFFFFFFF ? 0xFFFFFFFF : i), opcode == kPlaySoundLoop,
                            volume * 0.003921569f, fade * 0.001f);
        }
        return Step::Complete;
    }
    case kStopSound:
    case kPauseSound:
    case kResumeSound: {
        f32 index = CommandRead_Number();
        f32 fade = ReadOptionalNumber();
        DropArguments();
        if (tree == nullptr)
            return Step::Complete;
        i64 wide = Truncate(index);
        u32 i = wide < 0 ? 0 : static_cast<u32>(wide > 0xFFFFFFFF ? 0xFFFFFFFF : wide);
        if (opcode == kStopSound)
            tree->StopSound(i, fade * 0.001f);
        else if (opcode == kPauseSound)
            tree->PauseSound(i, fade * 0.001f);
        else
            tree->ResumeSound(i, fade * 0.001f);
        return Step::Complete;
    }
    // Ends the frame as well as rewinding; otherwise a program with no Sleep or other wait before
    // its Restart would loop for ever inside one Run.
    case kRestart:
        SkipEnd();
        elapsed = 0.0f;
        program.SetReadPosition(0);
        return Step::EndFrame;
    default:
        return ExecuteComponentCommand(opcode, dt);
    }
}

// Works in two phases told apart by waiting. The first visit hands over the arguments and calls
// the target; if it must wait, it rewinds to the opcode and ends the frame. Later visits only ask
// whether the target still runs, so the target is not called a second time.
HUDAction::Step HUDAction::CallActionCommand(u32 start)
{
    HUDTree* tree = owner;
    void* pointer = CommandRead_Pointer();
    bool wait = CommandRead_Boolean();
    HUDAction* target = tree != nullptr && tree->IsAction(pointer) ? static_cast<HUDAction*>(pointer) : nullptr;
    if (waiting != 0) {
        // The pointer is looked up anew on each visit, so the wait also ends when the target no
        // longer exists.
        if (wait && target != nullptr && tree->IsActionRunning(target)) {
            program.SetReadPosition(start);
            return Step::EndFrame;
        }
        DropArguments();
        waiting = 0;
        return Step::Complete;
    }
    if (target == nullptr) {
        DropArguments();
    } else {
        // Arguments are appended after what the target already holds, so those of an earlier call
        // must go first.
        target->ClearCallArguments();
        for (;;) {
            u8 kind = CommandPeek_Kind();
            // Without the position test, a program cut off before its end byte could keep this
            // loop reading its first byte for ever.
            if (kind == HUDActionValueKind::EndOfCommand || program.GetReadPosition() >= program.GetLength())
                break;
            switch (kind) {
            case HUDActionValueKind::Boolean: {
                u8 byte = CommandRead_Boolean() ? 1 : 0;
                target->AppendCallArgument(kind, &byte, 1);
                break;
            }
            case HUDActionValueKind::Number: {
                f32 number = CommandRead_Number();
                target->AppendCallArgument(kind, &number, 4);
                break;
            }
            case HUDActionValueKind::String: {
                const char* text = CommandRead_String();
                if (text == nullptr)
                    text = "";
                // The size counts the closing zero, so a text of two characters passes three bytes
                // and can be read back as a C string.
                target->AppendCallArgument(kind, text, static_cast<u32>(std::strlen(text)) + 1);
                break;
            }
            case HUDActionValueKind::Pointer: {
                void* value = CommandRead_Pointer();
                target->AppendCallArgument(kind, &value, sizeof(value));
                break;
            }
            default:
                // An argument without a kind passes on as an empty value.
                CommandRead_Unknown();
                target->AppendCallArgument(HUDActionValueKind::Empty, nullptr, 0);
                break;
            }
        }
        SkipEnd();
    }
    if (target == nullptr) {
        waiting = 0;
        return Step::Complete;
    }
    tree->CallAction(target);
    waiting = wait ? 1 : 0;
    // A target that is not running after the call holds nothing up: this program goes on in the
    // same frame even though it asked to wait.
    if (wait && tree->IsActionRunning(target)) {
        program.SetReadPosition(start);
        return Step::EndFrame;
    }
    waiting = 0;
    return Step::Complete;
}

// Arguments are pushed on the message manager one by one, and QueueMessage then sends them off
// with the target and model name. Once the first push is made, each path must reach QueueMessage.
HUDAction::Step HUDAction::SendEventCommand(u8 opcode)
{
    void* pointer = CommandRead_Pointer();
    const char* model = CommandRead_String();
    const char* handler = CommandRead_String();
    Kernel* kernel = Kernel::GetInstance();
    Game* game = kernel != nullptr ? kernel->GetCurrentGame() : nullptr;
    MessageManager* messages = game != nullptr ? game->GetMessageManager() : nullptr;
    // The target must be what the message kind says: a live object of the game, or one of its
    // users. Checking it before anything is pushed leaves nothing pending on the manager when the
    // message cannot be sent.
    bool targetValid = messages != nullptr && pointer != nullptr &&
                       (opcode == kSendEventToObject ? game->HoldsObject(pointer) : game->HoldsUser(pointer));
    if (!targetValid) {
        // The warning is written only while the log budget has room, so a program that repeats a
        // bad send cannot flood the log.
        if (LogBudget::Game().Admit(LogBudget::kQuotedBytes + 40))
            Log::WarningF(LogCategory::Scripting, "Could not send message to ai : \"%.*s%s\"", LogBudget::kQuotedBytes,
                          model != nullptr ? model : "nil", LogBudget::QuoteCut(model != nullptr ? model : "nil"));
        DropArguments();
        return Step::Complete;
    }
    // The handler name goes first, ahead of the command's own arguments; a null name is pushed as
    // text, so the first value is still a string.
    messages->PushString(handler != nullptr ? handler : "");
    for (;;) {
        u8 kind = CommandPeek_Kind();
        if (kind == HUDActionValueKind::EndOfCommand || program.GetReadPosition() >= program.GetLength())
            break;
        switch (kind) {
        case HUDActionValueKind::Boolean: messages->PushBoolean(CommandRead_Boolean()); break;
        case HUDActionValueKind::Number: messages->PushNumber(CommandRead_Number()); break;
        case HUDActionValueKind::String: {
            const char* text = CommandRead_String();
            messages->PushString(text != nullptr ? text : "");
            break;
        }
        case HUDActionValueKind::Pointer: {
            // Only a live object of the game travels as an object; a HUD handle, a user or
            // anything else would be read as one by the receiver: it goes as nil.
            void* value = CommandRead_Pointer();
            if (game->HoldsObject(value))
                messages->PushObject(static_cast<const Object*>(value));
            else
                messages->PushNil();
            break;
        }
        default:
            // An argument of unknown kind still takes its place as nil, so that the ones after it
            // keep their positions.
            CommandRead_Unknown();
            messages->PushNil();
            break;
        }
    }
    SkipEnd();
    // The check above used the same opcode to choose between objects and users, so the cast here
    // matches what was confirmed.
    if (opcode == kSendEventToObject)
        messages->QueueMessage(static_cast<const Object*>(pointer), model != nullptr ? model : "",
                               MessageManager::kObjectEvent);
    else
        messages->QueueMessage(static_cast<const GamePlayer*>(pointer), model != nullptr ? model : "",
                               MessageManager::kUserEvent);
    return Step::Complete;
}

// Component commands ---------------------------------------------------------------------

namespace {

// One interpolation step over channels; true when the command spans into the next frame.
// On return the channels' current values are what the component must take.
bool StepChannels(Channels& v, f32 type, f32& elapsed, f32 durationMs, f32 dt)
{
    // The caller passes the action's elapsed by reference, so the time lives on between frames.
    // One such field is enough, because only one command of a program can be in progress at a
    // time.
    f32 total = durationMs * 0.001f;
    f32 u0 = elapsed;
    bool equal = true;
    for (u32 i = 0; i < v.count; ++i) {
        // The target is cut first so that it can equal a whole current value: a target of 200.7
        // counts as reached at 200.
        if (v.integer)
            v.target[i] = f32(Truncate(v.target[i]));
        if (v.current[i] != v.target[i])
            equal = false;
    }
    // A component already at its target finishes at once, whatever the duration, so an
    // interpolation cannot stand in for a Sleep. Copying the target at the end removes any error
    // left by rounding or by a curve that ends near 1.
    if (total <= u0 + 1e-6f || equal) {
        elapsed = 0.0f;
        for (u32 i = 0; i < v.count; ++i)
            v.current[i] = v.target[i];
        return false;
    }
    f32 u1 = u0 + dt;
    // Stopping at the total makes the last step evaluate the curve at exactly 1. The command then
    // completes on the following run.
    if (u1 > total)
        u1 = total;
    i64 t = Truncate(type);
    f32 k = HUDAction::InterpolationFactor(t < 0 || t > 0xFFFFFFFF ? 0 : static_cast<u32>(t), u0, u1, total);
    for (u32 i = 0; i < v.count; ++i) {
        // Moves the current value by the share k of what remains. For a whole-number channel going
        // from 0 to 255 with k = 0.5, 127.5 is stored as 127.
        f32 next = std::fmaf(k, v.target[i] - v.current[i], v.current[i]);
        v.current[i] = v.integer ? f32(Truncate(next)) : next;
    }
    elapsed = u1;
    return true;
}

void SetTextOf(HUDElement& component, const char* text)
{
    component.SetText(String(text != nullptr ? text : ""));
}

} // namespace

// Only the interpolations end the frame; the other commands break out of the switch and complete
// at once. Arguments are read even when the component is gone, since skipping them would leave the
// read position in the middle of the command.
HUDAction::Step HUDAction::ExecuteComponentCommand(u8 opcode, f32 dt)
{
    HUDTree* tree = owner;
    switch (opcode) {
    case kSetVisible:
    case kSetActive:
    case kSetCheckState: {
        HUDElement* c = ReadComponent();
        bool on = CommandRead_Boolean();
        SkipEnd();
        if (c == nullptr)
            break;
        if (opcode == kSetVisible)
            c->SetVisible(on);
        else if (opcode == kSetActive)
            c->SetActive(on);
        else if (c->kind == HUDComponentType::Check)
            c->SetCheckState(on);
        break;
    }
    case kSetFocus: {
        HUDElement* c = ReadComponent();
        SkipEnd();
        // A component the tree does not hold is passed on as null here, instead of skipping the
        // call.
        if (tree != nullptr)
            tree->SetFocus(c);
        break;
    }
    case kEnterModalMode:
    case kLeaveModalMode: {
        HUDElement* c = ReadComponent();
        SkipEnd();
        if (c != nullptr) {
            if (opcode == kEnterModalMode)
                tree->EnterModalMode(c);
            else
                tree->LeaveModalMode(c);
        }
        break;
    }
    case kSetPosition:
    case kSetSize:
    case kSetUVScale: {
        HUDElement* c = ReadComponent();
        f32 x = CommandRead_Number();
        f32 y = CommandRead_Number();
        SkipEnd();
        if (c == nullptr)
            break;
        // Positions are given as 0 to 100 and stored as -1 to 1, so 50 becomes 0. Sizes of 0 to
        // 100 become 0 to 2, since they measure a distance on that same scale and take no offset.
        // The UV scale is stored as given.
        if (opcode == kSetPosition)
            c->position = Vector2(x * 0.02f - 1.0f, y * 0.02f - 1.0f);
        else if (opcode == kSetSize)
            c->SetSize(Vector2(x * 0.02f, y * 0.02f));
        else
            c->backgroundUVScale = Vector2(x, y);
        break;
    }
    case kSetUVOffset: {
        HUDElement* c = ReadComponent();
        f32 u = CommandRead_Number();
        f32 v = CommandRead_Number();
        // The flag is optional: without it the offset is absolute. The end test comes first, so
        // that the end byte is not consumed as an argument.
        bool relative = !IsEndNext() && CommandRead_Boolean();
        DropArguments();
        if (c == nullptr)
            break;
        if (relative)
            c->backgroundUVOffset = Vector2(c->backgroundUVOffset.x + u, c->backgroundUVOffset.y + v);
        else
            c->backgroundUVOffset = Vector2(u, v);
        break;
    }
    case kSetOpacity: {
        HUDElement* c = ReadComponent();
        f32 value = CommandRead_Number();
        SkipEnd();
        if (c != nullptr)
            c->SetOpacity(ToByte(value));
        break;
    }
    case kSetWidth:
    case kSetHeight: {
        HUDElement* c = ReadComponent();
        f32 value = CommandRead_Number() * 0.02f;
        SkipEnd();
        // The other dimension is passed back unchanged, because SetSize takes both at once.
        if (c != nullptr)
            c->SetSize(opcode == kSetWidth ? Vector2(value, c->size.y) : Vector2(c->size.x, value));
        break;
    }
    case kSetBackgroundColor:
    case kSetForegroundColor:
    case kSetBorderColor: {
        HUDElement* c = ReadComponent();
        f32 r = CommandRead_Number();
        f32 g = CommandRead_Number();
        f32 b = CommandRead_Number();
        f32 a = CommandRead_Number();
        SkipEnd();
        if (c == nullptr)
            break;
        u32 color = PackColor(r, g, b, a);
        (opcode == kSetBackgroundColor ? c->backgroundColor
                                       : (opcode == kSetForegroundColor ? c->foregroundColor : c->borderColor)) = color;
        break;
    }
    case kSetLabelText:
    case kSetButtonText:
    case kSetCheckText:
    case kSetEditText: {
        HUDElement* c = ReadComponent();
        const char* text = CommandRead_String();
        SkipEnd();
        if (c == nullptr)
            break;
        // The text is set only when the component's kind fits the command; a SetLabelText aimed at
        // a button does nothing.
        if (opcode == kSetLabelText && c->kind == HUDComponentType::Label)
            SetTextOf(*c, text);
        else if (opcode == kSetButtonText && c->kind == HUDComponentType::Button)
            SetTextOf(*c, text);
        else if (opcode == kSetCheckText && c->kind == HUDComponentType::Check)
            SetTextOf(*c, text);
        else if (opcode == kSetEditText && c->kind == HUDComponentType::Edit)
            c->SetEditText(String(text != nullptr ? text : ""));
        break;
    }
    case kSetBackgroundImage: {
        HUDElement* c = ReadComponent();
        const char* name = CommandRead_String();
        SkipEnd();
        if (c == nullptr)
            break;
        // A null or empty name takes the image away, whereas a texture that cannot be found leaves
        // the present image in place.
        if (name == nullptr || name[0] == '\0') {
            c->SetBackgroundImage(nullptr);
            break;
        }
        Kernel* kernel = Kernel::GetInstance();
        ResourceFactory* factory = kernel != nullptr ? kernel->GetResourceFactory() : nullptr;
        if (factory == nullptr)
            break;
        String path(kernel->GetResourceFolder());
        path.Append(name);
        Resource* texture = factory->GetResource(ResourceType::Texture, path, String(), false);
        if (texture != nullptr) {
            c->SetBackgroundImage(static_cast<GFXTexture*>(texture));
            // The reference from the lookup is given up only after the component has received the
            // texture, so it covers the hand-over.
            texture->Release();
        }
        break;
    }
    case kMatchCenter:
    case kMatchBottomLeft:
    case kMatchTopLeft:
    case kMatchBottomRight:
    case kMatchTopRight:
    case kMatchWidth:
    case kMatchHeight: {
        HUDElement* c = ReadComponent();
        HUDElement* other = ReadComponent();
        SkipEnd();
        if (c == nullptr || other == nullptr)
            break;
        switch (opcode) {
        case kMatchCenter: c->MatchScreenSpaceCenter(other); break;
        case kMatchBottomLeft: c->MatchScreenSpaceBottomLeftCorner(other); break;
        case kMatchTopLeft: c->MatchScreenSpaceTopLeftCorner(other); break;
        case kMatchBottomRight: c->MatchScreenSpaceBottomRightCorner(other); break;
        case kMatchTopRight: c->MatchScreenSpaceTopRightCorner(other); break;
        case kMatchWidth: c->MatchScreenSpaceWidth(other); break;
        default: c->MatchScreenSpaceHeight(other); break;
        }
        break;
    }
    // The register is written even when the component is gone or of the wrong kind, with a default
    // value, so a later command does not pick up what an earlier copy left there.
    case kCopyEditText:
    case kCopyTag:
    case kCopyCheckState:
    case kCopyListLastSelected:
    case kCopyProgressValue:
    case kCopySliderValue: {
        HUDElement* c = ReadComponent();
        f32 reg = CommandRead_Number();
        SkipEnd();
        switch (opcode) {
        case kCopyEditText:
        case kCopyTag: {
            const char* text = "";
            if (c != nullptr && opcode == kCopyEditText && c->kind == HUDComponentType::Edit)
                text = c->text.GetBuffer();
            if (c != nullptr && opcode == kCopyTag)
                if (const char* tag = tree->GetComponentTag(c); tag != nullptr)
                    text = tag;
            WriteRegister(reg, HUDActionValueKind::String, text, static_cast<u32>(std::strlen(text)) + 1);
            break;
        }
        case kCopyCheckState: {
            u8 byte = c != nullptr && c->kind == HUDComponentType::Check && c->GetCheckState() ? 1 : 0;
            WriteRegister(reg, HUDActionValueKind::Boolean, &byte, 1);
            break;
        }
        default: {
            f32 number = 0.0f;
            if (opcode == kCopyListLastSelected) {
                // No selection is reported as -1, because 0 is a valid item for CopyListItemText.
                number = -1.0f;
                if (c != nullptr && c->kind == HUDComponentType::List && c->GetListSelectedItemCount() > 0)
                    number = f32(c->GetListSelectedItemAt(c->GetListSelectedItemCount() - 1));
            } else if (opcode == kCopyProgressValue) {
                if (c != nullptr && c->kind == HUDComponentType::Progress)
                    number = f32(c->progressValue);
            } else if (c != nullptr && c->kind == HUDComponentType::Slider) {
                number = f32(c->sliderValue);
            }
            WriteRegister(reg, HUDActionValueKind::Number, &number, 4);
            break;
        }
        }
        break;
    }
    case kCopyListItemText: {
        HUDElement* c = ReadComponent();
        f32 item = CommandRead_Number();
        f32 column = CommandRead_Number();
        f32 reg = CommandRead_Number();
        SkipEnd();
        const char* text = "";
        if (c != nullptr && c->kind == HUDComponentType::List) {
            i64 i = Truncate(item);
            i64 j = Truncate(column);
            // The signs are tested before the casts to unsigned, and the item before its column,
            // since the texts may only be reached through an item that exists.
            if (i >= 0 && j >= 0 && u64(i) < c->listItems.GetCount() &&
                u64(j) < c->listItems[static_cast<u32>(i)].texts.GetCount())
                text = c->listItems[static_cast<u32>(i)].texts[static_cast<u32>(j)].GetBuffer();
        }
        WriteRegister(reg, HUDActionValueKind::String, text, static_cast<u32>(std::strlen(text)) + 1);
        break;
    }
    case kSetRotation:
    case kRotate: {
        HUDElement* c = ReadComponent();
        f32 degrees = CommandRead_Number();
        SkipEnd();
        if (c == nullptr)
            break;
        // Commands give degrees and the component stores radians. Rotate adds to the present
        // angle: 350 degrees plus 20 is stored as 10 degrees.
        if (opcode == kSetRotation)
            c->rotation = NormalizeAngle(degrees * kDegreesToRadians);
        else
            c->rotation = NormalizeAngle(c->rotation + degrees * kDegreesToRadians);
        break;
    }
    // This default takes every opcode without a case of its own, so a new one that is forgotten
    // above would be read as an interpolation with one target value.
    default: {
        // The interpolations: component, target values, interpolator type, duration.
        HUDElement* c = ReadComponent();
        Channels v;
        u32 targets = 1;
        switch (opcode) {
        case kInterpolatePosition:
        case kInterpolateSize:
        case kInterpolateUVOffset:
        case kInterpolateUVScale: targets = 2; break;
        case kInterpolateBackgroundColor:
        case kInterpolateForegroundColor:
        case kInterpolateBorderColor: targets = 4; break;
        default: targets = 1; break;
        }
        f32 read[4] = {};
        for (u32 i = 0; i < targets; ++i)
            read[i] = CommandRead_Number();
        f32 type = CommandRead_Number();
        f32 duration = CommandRead_Number();
        SkipEnd();
        if (c == nullptr) {
            // The component may have gone partway through. The time must be cleared, or the next
            // Sleep or interpolation would start with part of its duration already used.
            elapsed = 0.0f;
            break;
        }
        // Means something only for the three colour commands; for the others the pointer is
        // computed but not used.
        u32* color = opcode == kInterpolateBackgroundColor
                         ? &c->backgroundColor
                         : (opcode == kInterpolateForegroundColor ? &c->foregroundColor : &c->borderColor);
        switch (opcode) {
        // Current values are taken from the component on each frame, so a change made to it
        // between two frames becomes the new starting point. Targets get the same conversion as in
        // the matching Set command.
        case kInterpolatePosition:
            v.count = 2;
            v.current[0] = c->position.x, v.current[1] = c->position.y;
            v.target[0] = read[0] * 0.02f - 1.0f, v.target[1] = read[1] * 0.02f - 1.0f;
            break;
        case kInterpolateSize:
            v.count = 2;
            v.current[0] = c->size.x, v.current[1] = c->size.y;
            v.target[0] = read[0] * 0.02f, v.target[1] = read[1] * 0.02f;
            break;
        case kInterpolateUVOffset:
        case kInterpolateUVScale: {
            const Vector2& uv = opcode == kInterpolateUVOffset ? c->backgroundUVOffset : c->backgroundUVScale;
            v.count = 2;
            v.current[0] = uv.x, v.current[1] = uv.y;
            v.target[0] = read[0], v.target[1] = read[1];
            break;
        }
        case kInterpolateOpacity:
        case kInterpolateProgressValue:
            v.integer = true;
            v.current[0] = opcode == kInterpolateOpacity ? c->opacity : c->progressValue;
            v.target[0] = read[0];
            break;
        case kInterpolateWidth:
            v.current[0] = c->size.x, v.target[0] = read[0] * 0.02f;
            break;
        case kInterpolateHeight:
            v.current[0] = c->size.y, v.target[0] = read[0] * 0.02f;
            break;
        case kInterpolateRotation:
            // The angle moves by plain numbers, not the shorter way round: from 350 to 10 degrees
            // it turns back through 340 degrees.
            v.current[0] = c->rotation, v.target[0] = NormalizeAngle(read[0] * kDegreesToRadians);
            break;
        default: // colours
            v.count = 4;
            v.integer = true;
            for (u32 i = 0; i < 4; ++i) {
                // Shifts of 24, 16, 8 and 0 bring out red, green, blue and alpha, the order in
                // which the targets were read.
                v.current[i] = f32((*color >> (24 - 8 * i)) & 0xFF);
                v.target[i] = read[i];
            }
            break;
        }
        // The result is stored below in both cases: a value partway when the command goes on, the
        // target itself when it ends.
        bool spans = StepChannels(v, type, elapsed, duration, dt);
        switch (opcode) {
        case kInterpolatePosition: c->position = Vector2(v.current[0], v.current[1]); break;
        case kInterpolateSize: c->SetSize(Vector2(v.current[0], v.current[1])); break;
        case kInterpolateUVOffset: c->backgroundUVOffset = Vector2(v.current[0], v.current[1]); break;
        case kInterpolateUVScale: c->backgroundUVScale = Vector2(v.current[0], v.current[1]); break;
        case kInterpolateOpacity: c->SetOpacity(ToByte(v.current[0])); break;
        case kInterpolateProgressValue: c->progressValue = ToByte(v.current[0]); break;
        case kInterpolateWidth: c->SetSize(Vector2(v.current[0], c->size.y)); break;
        case kInterpolateHeight: c->SetSize(Vector2(c->size.x, v.current[0])); break;
        // Normalized again because some curves pass the target, which can push the angle beyond a
        // full turn.
        case kInterpolateRotation: c->rotation = NormalizeAngle(v.current[0]); break;
        default: *color = PackColor(v.current[0], v.current[1], v.current[2], v.current[3]); break;
        }
        if (spans) {
            // Rewinding to the opcode makes the next frame read the arguments again, while elapsed
            // tells how far the command has come.
            program.SetReadPosition(commandStart);
            return Step::EndFrame;
        }
        break;
    }
    }
    return Step::Complete;
}

} // namespace Corvane::EngineCore
