/*
 * Implements the script package "ai": access to the member variables of the running AI instance,
 * handles to its owner, state changes and events queued to that owner, and calls into native
 * plug-in functions. Apart from the native call, the script functions start from GetCaller and
 * answer nil or do nothing when the game, its runtime or the running instance is absent. The Send
 * and Post functions share one path: arguments go to the game's message manager first, then
 * QueueToOwner queues the message they belong to. The int a script function returns is its number
 * of results.
 */
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_AI.h"

#include "EngineCore/HighLevel/AI/AIInstance.h"
#include "EngineCore/HighLevel/AI/AIModel.h"
#include "EngineCore/HighLevel/AI/AIRuntime.h"
#include "EngineCore/HighLevel/AI/AIVariable.h"
#include "EngineCore/HighLevel/AI/API/ScriptEventArguments.h"
#include "EngineCore/HighLevel/AI/API/ScriptFrame.h"
#include "EngineCore/HighLevel/AI/API/ScriptHandles.h"
#include "EngineCore/HighLevel/AI/API/ScriptPackageRows.h"
#include "EngineCore/HighLevel/AI/API/ScriptPackageTable.h"
#include "EngineCore/HighLevel/AI/API/ScriptVariableAccess.h"
#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/K7ZX/AIFunction.h"
#include "EngineCore/K7ZX/AIVariable.h"
#include "EngineCore/K7ZX/Plugin.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/MessageManager.h"
#include "EngineCore/LowLevel/Core/Log.h"

namespace Corvane::EngineCore {

namespace {

CORVANE_SCRIPT_PACKAGE_TABLES(ai, CORVANE_SCRIPT_PACKAGE_AI)

// The current game's runtime and the running instance: what every ai function acts on.
struct Caller {
    Game* game = nullptr;
    AIRuntime* runtime = nullptr;
    AIInstance* instance = nullptr;

    bool IsValid() const { return game != nullptr && runtime != nullptr && instance != nullptr; }
};

// Looks everything up afresh on each call, and any of the pointers may come back null, so callers
// test IsValid before using them.
Caller GetCaller()
{
    Caller caller;
    caller.game = Kernel::GetInstance()->GetCurrentGame();
    caller.runtime = caller.game != nullptr ? caller.game->FindAIRuntime() : nullptr;
    caller.instance = AIInstance::GetRunningInstance();
    return caller;
}

// An instance without a model yields an empty name, so the result is never taken from a null
// model.
const char* ModelShortName(const AIInstance& instance)
{
    return instance.GetModel() != nullptr ? instance.GetModel()->GetShortName().GetBuffer() : "";
}

// Queues the pending arguments as a message of the running instance's model to its owner:
// the object with objectKind, or else the user with userKind.
void QueueToOwner(const Caller& caller, u8 objectKind, u8 userKind, bool delayed, f32 delay)
{
    // Not tested for null here: QueueStateChange and QueueEvent have both done so before they push
    // arguments.
    MessageManager* messages = caller.game->GetMessageManager();
    const char* name = ModelShortName(*caller.instance);
    const Object* object = caller.instance->GetOwnerObject();
    // The object wins when there is one. With neither object nor user the message also takes this
    // branch, with a null object, so the user branch below always has a user.
    if (object != nullptr || caller.instance->GetOwnerUser() == nullptr) {
        if (delayed)
            messages->QueueDelayedMessage(object, name, objectKind, delay);
        else
            messages->QueueMessage(object, name, objectKind);
        return;
    }
    if (delayed)
        messages->QueueDelayedMessage(caller.instance->GetOwnerUser(), name, userKind, delay);
    else
        messages->QueueMessage(caller.instance->GetOwnerUser(), name, userKind);
}

// The name sits at namePosition: 1 for an immediate change, 2 for a delayed one, whose argument 1
// is the delay.
void QueueStateChange(ScriptFrame& frame, u32 namePosition, bool delayed)
{
    Caller caller = GetCaller();
    if (!caller.IsValid())
        return;
    MessageManager* messages = caller.game->GetMessageManager();
    if (messages == nullptr)
        return;
    // The name must be pushed before QueueToOwner runs, since the message is made from the
    // arguments pending at that moment.
    ScriptEventArguments::PushString(*messages, frame, namePosition);
    QueueToOwner(caller, MessageManager::kObjectStateChange, MessageManager::kUserStateChange, delayed,
                 delayed ? frame.ReadNumber(1) : 0.0f);
}

void QueueEvent(ScriptFrame& frame, u32 namePosition, bool delayed)
{
    Caller caller = GetCaller();
    if (!caller.IsValid())
        return;
    MessageManager* messages = caller.game->GetMessageManager();
    if (messages == nullptr)
        return;
    ScriptEventArguments::PushString(*messages, frame, namePosition);
    // What follows the name becomes the event's own arguments, in script order. A delayed call
    // with 0.5, "onHit" and 7 has the name at position 2, so the loop pushes only position 3, and
    // 0.5 is read below as the delay.
    for (u32 position = namePosition + 1; position <= frame.GetArgumentCount(); ++position)
        ScriptEventArguments::PushQueued(*messages, frame, *caller.runtime, position);
    QueueToOwner(caller, MessageManager::kObjectEvent, MessageManager::kUserEvent, delayed,
                 delayed ? frame.ReadNumber(1) : 0.0f);
}

// Native plug-in functions exchange at most this many arguments and results.
constexpr u32 kNativeValueCount = K7ZX::kMaxNativeValueCount;

// Arguments after the function index; values of other Lua types stay nil. Texts are borrowed
// from Lua for the length of the call.
u32 ReadNativeArguments(const ScriptFrame& frame, K7ZX::AIVariable* arguments)
{
    // Position 1 holds the function index, so the last usable position is one past the array size;
    // position 2 fills arguments[0]. Script arguments beyond that are dropped.
    u32 last = frame.GetArgumentCount();
    if (last > kNativeValueCount + 1)
        last = kNativeValueCount + 1;
    for (u32 position = 2; position <= last; ++position) {
        K7ZX::AIVariable& argument = arguments[position - 2];
        u32 length;
        switch (frame.GetKind(position)) {
        case ScriptFrame::kBoolean: argument.SetBoolean(frame.ReadBoolean(position)); break;
        case ScriptFrame::kNumber: argument.SetNumber(frame.ReadNumber(position)); break;
        case ScriptFrame::kString: argument.SetString(frame.ReadString(position, length)); break;
        case ScriptFrame::kHandle: argument.SetHandleIndex(frame.ReadHandle(position)); break;
        default: break;
        }
    }
    // The index itself is not counted: four script arguments give 3. The test keeps a call without
    // arguments from wrapping the unsigned subtraction.
    return last > 1 ? last - 1 : 0;
}

// Pushes results in order and returns how many were pushed. An unknown type ends the list there:
// if the third of five has one, the script receives the first two, and the returned 2 matches what
// was pushed.
u32 PushNativeResults(ScriptFrame& frame, const K7ZX::AIVariable* results, u32 count)
{
    for (u32 i = 0; i < count; ++i) {
        const K7ZX::AIVariable& result = results[i];
        switch (result.type) {
        case K7ZX::AIVariable::kTypeNil: frame.PushNil(); break;
        case K7ZX::AIVariable::kTypeNumber: frame.PushNumber(result.value.number); break;
        // A string result with a null pointer reaches the script as an empty text.
        case K7ZX::AIVariable::kTypeString: frame.PushText(result.value.string != nullptr ? result.value.string : ""); break;
        case K7ZX::AIVariable::kTypeBoolean: frame.PushBoolean(result.value.boolean != 0); break;
        case K7ZX::AIVariable::kTypeHandle: frame.PushHandle(result.value.handle); break;
        default: return i;
        }
    }
    return count;
}

} // namespace

AIScriptAPI_AI::AIScriptAPI_AI() : ScriptTablePackage("ai", aiRows) {}

// The package is built on the first call and the same object is returned from then on.
AIScriptAPI_AI& AIScriptAPI_AI::GetInstance()
{
    static AIScriptAPI_AI package;
    return package;
}

// Reads a member variable with one argument and writes it with exactly two; any other count only
// reads. An unknown name answers nil and creates nothing.
int AIScriptAPI_AI::SetGet(ScriptFrame& frame)
{
    Caller caller = GetCaller();
    AIVariable* variable = nullptr;
    if (caller.IsValid()) {
        u32 length;
        const char* name = frame.ReadString(1, length);
        variable = caller.instance->FindMember(name != nullptr ? name : "");
    }
    if (variable == nullptr) {
        frame.PushNil();
        return 1;
    }
    if (frame.GetArgumentCount() == 2)
        ScriptVariableAccess::Write(frame, 2, *caller.runtime, *variable);
    // Pushed after the write, so a setting call answers with what the variable now holds rather
    // than with the argument passed in.
    ScriptVariableAccess::Push(frame, *caller.runtime, *variable);
    return 1;
}

int AIScriptAPI_AI::GetLinkedObject(ScriptFrame& frame)
{
    Caller caller = GetCaller();
    if (!caller.IsValid())
        frame.PushNil();
    else
        ScriptHandles::PushNew(frame, *caller.runtime, AIRuntime::kHandleObject, caller.instance->GetOwnerObject());
    return 1;
}

int AIScriptAPI_AI::GetLinkedUser(ScriptFrame& frame)
{
    Caller caller = GetCaller();
    // An instance with an owner object answers nil even if it has a user too, the same precedence
    // QueueToOwner applies.
    if (!caller.IsValid() || caller.instance->GetOwnerObject() != nullptr)
        frame.PushNil();
    else
        ScriptHandles::PushNew(frame, *caller.runtime, AIRuntime::kHandleUser, caller.instance->GetOwnerUser());
    return 1;
}

int AIScriptAPI_AI::SendStateChange(ScriptFrame& frame)
{
    QueueStateChange(frame, 1, false);
    return 0;
}

int AIScriptAPI_AI::PostStateChange(ScriptFrame& frame)
{
    QueueStateChange(frame, 2, true);
    return 0;
}

int AIScriptAPI_AI::SendEvent(ScriptFrame& frame)
{
    QueueEvent(frame, 1, false);
    return 0;
}

int AIScriptAPI_AI::PostEvent(ScriptFrame& frame)
{
    QueueEvent(frame, 2, true);
    return 0;
}

// Needs only the game's runtime, not a running instance. A missing runtime, an unknown index or an
// empty function entry gives the script no results.
int AIScriptAPI_AI::CallNativePluginFunction(ScriptFrame& frame)
{
    Game* game = Kernel::GetInstance()->GetCurrentGame();
    AIRuntime* runtime = game != nullptr ? game->FindAIRuntime() : nullptr;
    if (runtime == nullptr)
        return 0;
    const u32 index = frame.ReadIndex(1);
    const auto& functions = runtime->GetNativeFunctions();
    // The range test must come first, as the other two index the array.
    if (index >= functions.GetCount() || functions[index] == nullptr || functions[index]->function == nullptr)
        return 0;
    K7ZX::AIVariable arguments[kNativeValueCount];
    K7ZX::AIVariable results[kNativeValueCount];
    const u32 passed = ReadNativeArguments(frame, arguments);
    u32 count = functions[index]->function(passed, arguments, results);
    // A plug-in that claims more results than the array holds is cut to the array.
    if (count > kNativeValueCount)
        count = kNativeValueCount;
    // Room is reserved for the clamped count before anything is pushed. On failure the script gets
    // no results, although the plug-in function has already run.
    if (!frame.ReserveResults(count))
        return 0;
    return static_cast<int>(PushNativeResults(frame, results, count));
}

} // namespace Corvane::EngineCore
