/*
 * Script-facing HUD functions for sounds, action commands, timers and running actions. They read
 * arguments from the frame by position, starting at 1, turn argument 1 into a tree, action or
 * timer, and return the number of results they pushed. When that lookup fails they do nothing or
 * push a default. The helpers in HUDActionsAPI do the lookup and the checks and take the real
 * operation as a lambda. A command is built over several script calls, begin, then arguments, then
 * end, and its state stays in the HUDAction between them.
 */
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_HUD.h"

#include "EngineCore/HighLevel/AI/AIRuntime.h"
#include "EngineCore/HighLevel/AI/API/ScriptFrame.h"
#include "EngineCore/HighLevel/AI/API/ScriptHUDArguments.h"
#include "EngineCore/HighLevel/AI/API/ScriptHandles.h"
#include "EngineCore/HighLevel/HUD/HUDAction.h"
#include "EngineCore/HighLevel/HUD/HUDTimer.h"
#include "EngineCore/HighLevel/HUD/HUDTree.h"
#include "EngineCore/HighLevel/Sound/SoundBank.h"
#include "EngineCore/Kernel/ResourceType.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/LogBudget.h"
#include "EngineCore/LowLevel/Sound/SNDSound.h"

namespace Corvane::EngineCore {

namespace HUDActionsAPI {

using Args = ScriptHUDArguments;

// The action a tag names in the tree of the user (or the main user); logs the function's
// not-found warning. No user or a remote one: null without a message.
HUDAction* FindTaggedAction(const ScriptFrame& frame, HUDTree*& tree, const char* function)
{
    // The out parameter is written before the first return, so callers may pass an uninitialised
    // pointer. It can be null afterwards, but not when an action is returned.
    tree = Args::ReadUserOrCurrentTree(frame, 1);
    if (tree == nullptr)
        return nullptr;
    String storage;
    // The storage sits in the same scope as the tag because the returned pointer may refer to it.
    const char* tag = Args::ReadTag(frame, 2, storage);
    HUDAction* action = tree->FindAction(tag);
    // The budget is asked only for a tag that was not found, so successful lookups use none of it.
    // The precision argument limits the quoted tag to kQuotedBytes, and a null tag prints as empty
    // text.
    if (action == nullptr && LogBudget::Game().Admit(LogBudget::kQuotedBytes + 64))
        Log::WarningF(LogCategory::Scripting, "hud.%s : action '%.*s%s' not found", function, LogBudget::kQuotedBytes,
                      tag != nullptr ? tag : "", LogBudget::QuoteCut(tag));
    return action;
}

// One call on a running action found by tag.
template <typename Apply>
int OnRunningAction(ScriptFrame& frame, const char* function, Apply apply)
{
    // Left unset on purpose: FindTaggedAction assigns it first. The action is tested before the
    // tree is used, because a non-null action implies a non-null tree.
    HUDTree* tree;
    HUDAction* action = FindTaggedAction(frame, tree, function);
    if (action != nullptr && tree->IsActionRunning(action))
        apply(*tree, *action);
    return 0;
}

// isActionRunning and isActionPaused give no result at all without a (local) user.
template <typename Query>
int QueryTaggedAction(ScriptFrame& frame, const char* function, Query query)
{
    // The tree is looked up here and again in FindTaggedAction. This first lookup separates the
    // two failures: no tree returns no result, while a tree without the tagged action pushes false
    // after the warning.
    HUDTree* tree = Args::ReadUserOrCurrentTree(frame, 1);
    if (tree == nullptr)
        return 0;
    HUDAction* action = FindTaggedAction(frame, tree, function);
    frame.PushBoolean(action != nullptr && query(*tree, *action));
    return 1;
}

// Uses ReadUserTree, which does not fall back to the main user as ReadUserOrCurrentTree does.
// Without a tree the lambda does not run and the script gets no result.
template <typename Apply>
int OnUserTree(ScriptFrame& frame, Apply apply)
{
    if (HUDTree* tree = Args::ReadUserTree(frame, 1))
        apply(*tree);
    return 0;
}

// A call argument in the next slot; any other value than a boolean, number or string is refused.
// False when the game budget had no room for the argument; an argument past the slots or of an
// unsupported type is dropped with a warning, as before.
bool StoreCallArgument(const ScriptFrame& frame, u32 position, HUDAction& action)
{
    // Taken before the append, which may change the count. It lets the return tell the two
    // refusals apart: refused with a free slot gives false, refused with all slots taken gives
    // true, so the surplus argument is merely dropped and the call goes on.
    const bool hasSlot = action.GetCallArgumentCount() < HUDAction::kSlotCount;
    bool stored = true;
    switch (frame.GetKind(position)) {
    case ScriptFrame::kBoolean: {
        // Stored as exactly one byte, 0 or 1, matching the size passed to the append.
        const u8 byte = frame.ReadBoolean(position) ? 1 : 0;
        stored = action.AppendCallArgument(HUDActionValueKind::Boolean, &byte, 1);
        break;
    }
    case ScriptFrame::kNumber: {
        const f32 number = frame.ReadNumber(position);
        stored = action.AppendCallArgument(HUDActionValueKind::Number, &number, 4);
        break;
    }
    case ScriptFrame::kString: {
        const String text = frame.ReadText(position);
        // One byte more than the character count is stored, to take the terminating zero along:
        // "abc" needs 4 bytes.
        stored = action.AppendCallArgument(HUDActionValueKind::String, text.GetBuffer(), text.GetCharacterCount() + 1);
        break;
    }
    // stored stays true here, so an unsupported value does not stop the action from being called.
    // No slot is used for it, and the arguments after it move up by one.
    default: LogBudget::GameWarning(LogCategory::Scripting, "Unsupported argument type"); break;
    }
    return stored || !hasSlot;
}

// The sound functions' user (user only) and index.
template <typename Apply>
int OnSound(ScriptFrame& frame, Apply apply)
{
    // The index is read only once a tree is known, and it is passed on without a range check here.
    // Further arguments are read by the lambda itself.
    if (HUDTree* tree = Args::ReadUserTree(frame, 1))
        apply(*tree, frame.ReadIndex(2));
    return 0;
}

} // namespace HUDActionsAPI

using namespace HUDActionsAPI;

// HUD sounds -------------------------------------------------------------------------------------

int AIScriptAPI_HUD::SetSoundBank(ScriptFrame& frame)
{
    HUDTree* tree = Args::ReadUserOrCurrentTree(frame, 1);
    bool ok = false;
    if (tree != nullptr) {
        // ok and bank are tested separately. With ok true a null bank is still handed to the tree,
        // and with ok false a bank that did come back is still released.
        Resource* bank = Args::ReadNamedResource(frame, 2, ResourceType::SoundBank, ok);
        if (ok)
            tree->SetSoundBank(static_cast<SoundBank*>(bank));
        // Gives back the reference obtained by the lookup, whether or not the tree took the bank.
        // Leaving this out would leak one reference per call.
        if (bank != nullptr)
            bank->Release();
    }
    frame.PushBoolean(ok);
    return 1;
}

int AIScriptAPI_HUD::GetSoundBankName(ScriptFrame& frame)
{
    // Accepts the main user as a fallback, like SetSoundBank, whereas GetSoundName below needs an
    // explicit user.
    const HUDTree* tree = Args::ReadUserOrCurrentTree(frame, 1);
    Args::PushResourceName(frame, tree != nullptr ? tree->GetSoundBank() : nullptr);
    return 1;
}

int AIScriptAPI_HUD::PlaySound(ScriptFrame& frame)
{
    return OnSound(frame, [&frame](HUDTree& tree, u32 index) {
        // The script order differs from the tree's: the script gives volume, then the boolean,
        // then fade time as arguments 3, 4 and 5, while the tree takes the boolean before the
        // volume.
        tree.PlaySound(index, frame.ReadBoolean(4), Args::ReadVolume(frame, 3), Args::ReadFadeTime(frame, 5));
    });
}

int AIScriptAPI_HUD::PauseSound(ScriptFrame& frame)
{
    return OnSound(frame, [&frame](HUDTree& tree, u32 index) { tree.PauseSound(index, Args::ReadFadeTime(frame, 3)); });
}

int AIScriptAPI_HUD::ResumeSound(ScriptFrame& frame)
{
    return OnSound(frame, [&frame](HUDTree& tree, u32 index) { tree.ResumeSound(index, Args::ReadFadeTime(frame, 3)); });
}

int AIScriptAPI_HUD::StopSound(ScriptFrame& frame)
{
    return OnSound(frame, [&frame](HUDTree& tree, u32 index) { tree.StopSound(index, Args::ReadFadeTime(frame, 3)); });
}

int AIScriptAPI_HUD::StopAllSounds(ScriptFrame& frame)
{
    return OnUserTree(frame, [&frame](HUDTree& tree) { tree.StopAllSounds(Args::ReadFadeTime(frame, 2)); });
}

// The fade time is read and has no effect: the volume changes at once.
int AIScriptAPI_HUD::SetSoundVolume(ScriptFrame& frame)
{
    return OnSound(frame, [&frame](HUDTree& tree, u32 index) { tree.SetSoundVolume(index, Args::ReadVolume(frame, 3)); });
}

int AIScriptAPI_HUD::GetSoundPlaybackProgress(ScriptFrame& frame)
{
    const HUDTree* tree = Args::ReadUserTree(frame, 1);
    // Without a tree the level pushed is 0, so a script always receives one result.
    Args::PushLevel(frame, tree != nullptr ? tree->GetSoundPlaybackProgress(frame.ReadIndex(2)) : 0.0f);
    return 1;
}

int AIScriptAPI_HUD::IsSoundPlaying(ScriptFrame& frame)
{
    const HUDTree* tree = Args::ReadUserTree(frame, 1);
    frame.PushBoolean(tree != nullptr && tree->IsSoundPlaying(frame.ReadIndex(2)));
    return 1;
}

int AIScriptAPI_HUD::IsSoundPaused(ScriptFrame& frame)
{
    const HUDTree* tree = Args::ReadUserTree(frame, 1);
    frame.PushBoolean(tree != nullptr && tree->IsSoundPaused(frame.ReadIndex(2)));
    return 1;
}

int AIScriptAPI_HUD::GetSoundName(ScriptFrame& frame)
{
    const HUDTree* tree = Args::ReadUserTree(frame, 1);
    // The tree and its bank may each be missing. Either case ends in a null resource for
    // PushResourceName, and the index is read only when there is a bank.
    const SoundBank* bank = tree != nullptr ? tree->GetSoundBank() : nullptr;
    Args::PushResourceName(frame, bank != nullptr ? bank->GetSound(frame.ReadIndex(2)) : nullptr);
    return 1;
}

// Action commands --------------------------------------------------------------------------------

int AIScriptAPI_HUD::BeginActionCommand(ScriptFrame& frame)
{
    if (HUDAction* action = Args::ReadAction(frame, 1))
        action->BeginCommand(static_cast<u8>(frame.ReadIndex(2)));
    return 0;
}

int AIScriptAPI_HUD::PushActionCommandArgument(ScriptFrame& frame)
{
    // Appends one argument to the command opened by BeginActionCommand. Each value kind pushes
    // exactly one entry, so the positions of later arguments hold even when a value cannot be
    // used.
    HUDAction* action = Args::ReadAction(frame, 1);
    if (action == nullptr)
        return 0;
    switch (frame.GetKind(2)) {
    case ScriptFrame::kBoolean: action->PushBoolean(frame.ReadBoolean(2)); break;
    case ScriptFrame::kNumber: action->PushNumber(frame.ReadNumber(2)); break;
    case ScriptFrame::kString: action->PushString(frame.ReadText(2).GetBuffer()); break;
    case ScriptFrame::kHandle: {
        // Any object a handle names; the program's commands check what they read.
        AIRuntime* runtime = ScriptHandles::GetCurrentRuntime();
        // Without a current runtime the handle cannot be resolved, and null is pushed in its
        // place.
        action->PushPointer(runtime != nullptr ? ScriptHandles::ResolvePointer(frame, 2, *runtime, ScriptHandles::kAnyKind)
                                               : nullptr);
        break;
    }
    // Nil and other kinds become a null pointer instead of being skipped, which would shift the
    // arguments that follow.
    default: action->PushPointer(nullptr); break;
    }
    return 0;
}

int AIScriptAPI_HUD::PushActionCommandRuntimeArgument(ScriptFrame& frame)
{
    // Adds an argument described by a number instead of a value taken from the script. Only the
    // low eight bits are kept, so 258 becomes 2.
    if (HUDAction* action = Args::ReadAction(frame, 1))
        action->PushCommandRuntimeArgument(static_cast<u8>(frame.ReadIndex(2)));
    return 0;
}

int AIScriptAPI_HUD::EndActionCommand(ScriptFrame& frame)
{
    if (HUDAction* action = Args::ReadAction(frame, 1)) {
        // The command is closed first, so OnCommandEnd runs on an action whose command is
        // complete.
        action->EndCommand();
        action->OnCommandEnd();
    }
    return 0;
}

// Timers -----------------------------------------------------------------------------------------

// Only an action of the timer's own tree becomes its tick action; nil keeps the one it has.
int AIScriptAPI_HUD::SetTimerOnTickAction(ScriptFrame& frame)
{
    // The timer must be resolved first, because its owner is the tree that the action in argument
    // 2 is checked against.
    HUDTimer* timer = Args::ReadTimer(frame, 1);
    if (timer == nullptr)
        return 0;
    if (HUDAction* action = Args::ReadActionOf(frame, 2, timer->owner))
        timer->action = action;
    return 0;
}

int AIScriptAPI_HUD::SetTimerTickTime(ScriptFrame& frame)
{
    // The number is stored unscaled as the interval. The timer is neither started nor stopped
    // here.
    if (HUDTimer* timer = Args::ReadTimer(frame, 1))
        timer->interval = frame.ReadNumber(2);
    return 0;
}

int AIScriptAPI_HUD::StartTimer(ScriptFrame& frame)
{
    if (HUDTimer* timer = Args::ReadTimer(frame, 1))
        timer->Start();
    return 0;
}

int AIScriptAPI_HUD::StopTimer(ScriptFrame& frame)
{
    if (HUDTimer* timer = Args::ReadTimer(frame, 1))
        timer->Stop();
    return 0;
}

// Running actions --------------------------------------------------------------------------------

int AIScriptAPI_HUD::CallAction(ScriptFrame& frame)
{
    HUDTree* tree;
    // A missing action has already been logged by the lookup, so the branch below only reports
    // false.
    HUDAction* action = FindTaggedAction(frame, tree, "callAction");
    if (action == nullptr) {
        frame.PushBoolean(false);
        return 1;
    }
    // Tested before the arguments are cleared, so a refused call leaves the running action's own
    // arguments as they were.
    if (tree->IsActionRunning(action)) {
        String storage;
        const char* tag = Args::ReadTag(frame, 2, storage);
        if (LogBudget::Game().Admit(LogBudget::kQuotedBytes + 64))
            Log::WarningF(LogCategory::Scripting, "hud.callAction : action '%.*s%s' already running",
                          LogBudget::kQuotedBytes, tag != nullptr ? tag : "", LogBudget::QuoteCut(tag));
        frame.PushBoolean(false);
        return 1;
    }
    // StoreCallArgument appends, so values left from an earlier call would otherwise come first
    // and take up slots.
    action->ClearCallArguments();
    bool stored = true;
    // Arguments 1 and 2 are the user and the tag. A call with a user, a tag, 5 and true has four
    // arguments, so positions 3 and 4 are stored. The loop ends at the first one the budget
    // refuses.
    for (u32 position = 3; position <= frame.GetArgumentCount() && stored; ++position)
        stored = StoreCallArgument(frame, position, *action);
    // An argument the game budget refused: the action does not run.
    frame.PushBoolean(stored && tree->CallAction(action));
    return 1;
}

int AIScriptAPI_HUD::StopAction(ScriptFrame& frame)
{
    // An action that is not running is left alone without a message; only an unknown tag is
    // logged. The script gets no result either way.
    return OnRunningAction(frame, "stopAction", [](HUDTree& tree, HUDAction& action) { tree.StopAction(&action, false); });
}

int AIScriptAPI_HUD::PauseAction(ScriptFrame& frame)
{
    // Only the action's paused flag is set. The helper has already checked that the action is
    // running, so an idle action cannot be marked as paused from here.
    return OnRunningAction(frame, "pauseAction", [](HUDTree&, HUDAction& action) { action.SetPaused(true); });
}

int AIScriptAPI_HUD::ResumeAction(ScriptFrame& frame)
{
    return OnRunningAction(frame, "resumeAction", [](HUDTree&, HUDAction& action) { action.SetPaused(false); });
}

int AIScriptAPI_HUD::FinishAction(ScriptFrame& frame)
{
    return OnRunningAction(frame, "finishAction",
                           [](HUDTree& tree, HUDAction& action) { tree.FinishAction(&action, false); });
}

int AIScriptAPI_HUD::IsActionRunning(ScriptFrame& frame)
{
    return QueryTaggedAction(frame, "isActionRunning",
                             [](const HUDTree& tree, const HUDAction& action) { return tree.IsActionRunning(&action); });
}

int AIScriptAPI_HUD::IsActionPaused(ScriptFrame& frame)
{
    // Both conditions are needed: a paused flag on an action the tree no longer runs reads as
    // false. ResumeAction applies the same running test before it clears the flag.
    return QueryTaggedAction(frame, "isActionPaused", [](const HUDTree& tree, const HUDAction& action) {
        return action.IsPaused() && tree.IsActionRunning(&action);
    });
}

int AIScriptAPI_HUD::StopAllActions(ScriptFrame& frame)
{
    // This and the three functions below act on the whole tree, need an explicit user and return
    // nothing to the script.
    return OnUserTree(frame, [](HUDTree& tree) { tree.StopAllActions(false); });
}

int AIScriptAPI_HUD::PauseAllActions(ScriptFrame& frame)
{
    return OnUserTree(frame, [](HUDTree& tree) { tree.PauseAllActions(); });
}

int AIScriptAPI_HUD::ResumeAllActions(ScriptFrame& frame)
{
    return OnUserTree(frame, [](HUDTree& tree) { tree.ResumeAllActions(); });
}

int AIScriptAPI_HUD::FinishAllActions(ScriptFrame& frame)
{
    return OnUserTree(frame, [](HUDTree& tree) { tree.FinishAllActions(false); });
}

} // namespace Corvane::EngineCore
