#include "EngineCore/HighLevel/AI/API/AIScriptAPI_AI.h"

#include "EngineCore/HighLevel/AI/AIInstance.h"
#include "EngineCore/HighLevel/AI/AIModel.h"
#include "EngineCore/HighLevel/AI/AIRuntime.h"
#include "EngineCore/HighLevel/AI/AIVariable.h"
#include "EngineCore/HighLevel/AI/API/ScriptFrame.h"
#include "EngineCore/HighLevel/AI/API/ScriptPackageRows.h"
#include "EngineCore/HighLevel/AI/API/ScriptPackageTable.h"
#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/HighLevel/XML/XMLObject.h"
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

Caller GetCaller()
{
    Caller caller;
    caller.game = Kernel::GetInstance()->GetCurrentGame();
    caller.runtime = caller.game != nullptr ? caller.game->FindAIRuntime() : nullptr;
    caller.instance = AIInstance::GetRunningInstance();
    return caller;
}

void PushNewHandle(ScriptFrame& frame, AIRuntime& runtime, u32 kind, void* target)
{
    u32 handle = target != nullptr ? runtime.CreateHandle(kind, target, false) : AIRuntime::kInvalidHandle;
    if (handle == AIRuntime::kInvalidHandle)
        frame.PushNil();
    else
        frame.PushHandle(handle);
}

// The entry a handle argument names when it is of that kind; null when it names none.
const AIRuntime::Handle* FindHandleOfKind(const ScriptFrame& frame, u32 position, const AIRuntime& runtime, u32 kind)
{
    u32 handle = frame.ReadHandle(position);
    const AIRuntime::Handle* entry = handle > 0 ? runtime.GetHandleAt(handle - 1) : nullptr;
    return entry != nullptr && (entry->kind & ~AIRuntime::kHandleOwned) == kind ? entry : nullptr;
}

void WriteObject(ScriptFrame& frame, const Caller& caller, AIVariable& variable)
{
    if (frame.GetKind(2) == ScriptFrame::kNil) {
        variable.SetObjectValue(0, 0);
        return;
    }
    const AIRuntime::Handle* entry = FindHandleOfKind(frame, 2, *caller.runtime, AIRuntime::kHandleObject);
    if (entry == nullptr)
        return;
    auto* object = static_cast<Object*>(entry->pointer);
    if (object == nullptr)
        variable.SetObjectValue(0, 0);
    else
        variable.SetObjectValue(object->GetScene() != nullptr ? object->GetScene()->GetID() : 0, object->GetID());
}

void WriteTable(ScriptFrame& frame, const Caller& caller, AIVariable& variable)
{
    const AIRuntime::Handle* entry = FindHandleOfKind(frame, 2, *caller.runtime, AIRuntime::kHandleTable);
    auto* source = entry != nullptr ? static_cast<const AIVariable::Table*>(entry->pointer) : nullptr;
    AIVariable::Table* own = variable.GetTableValue();
    if (source == nullptr || own == nullptr || source == own)
        return;
    own->RemoveAll(false, true);
    own->Grow(source->GetCount());
    for (const AIVariable& element : *source) {
        if (own->AddEmpty(1, true) == kInvalidIndex)
            break;
        (*own)[own->GetCount() - 1] = element;
    }
}

void WriteHashtable(ScriptFrame& frame, const Caller& caller, AIVariable& variable)
{
    const AIRuntime::Handle* entry = FindHandleOfKind(frame, 2, *caller.runtime, AIRuntime::kHandleHashtable);
    auto* source = entry != nullptr ? static_cast<const AIVariable::Hashtable*>(entry->pointer) : nullptr;
    AIVariable::Hashtable* own = variable.GetHashtableValue();
    if (source != nullptr && own != nullptr && source != own)
        own->Copy(*source);
}

void WriteXML(ScriptFrame& frame, const Caller& caller, AIVariable& variable)
{
    const AIRuntime::Handle* entry = FindHandleOfKind(frame, 2, *caller.runtime, AIRuntime::kHandleXMLObject);
    auto* source = entry != nullptr ? static_cast<const XMLObject*>(entry->pointer) : nullptr;
    XMLObject* own = variable.GetXMLValue();
    if (source == nullptr || own == nullptr || source == own)
        return;
    if (source->GetTemplate() != nullptr)
        own->CreateFromResource(source->GetTemplate());
    else
        own->GetDocument().Copy(&source->GetDocument());
}

void WriteVariable(ScriptFrame& frame, const Caller& caller, AIVariable& variable)
{
    switch (variable.GetType()) {
    case AIVariable::kTypeNumber:
        if (frame.IsNumber(2))
            variable.SetNumberValue(frame.ReadNumber(2));
        break;
    case AIVariable::kTypeString:
        if (frame.IsString(2)) {
            u32 length;
            const char* text = frame.ReadString(2, length);
            String value;
            value.AppendBytes(length, text);
            variable.SetStringValue(value);
        }
        break;
    case AIVariable::kTypeBoolean:
        if (frame.GetKind(2) == ScriptFrame::kBoolean)
            variable.SetBooleanValue(frame.ReadBoolean(2));
        break;
    case AIVariable::kTypeObject: WriteObject(frame, caller, variable); break;
    case AIVariable::kTypeTable: WriteTable(frame, caller, variable); break;
    case AIVariable::kTypeHashtable: WriteHashtable(frame, caller, variable); break;
    case AIVariable::kTypeXML: WriteXML(frame, caller, variable); break;
    default: break;
    }
}

void PushVariable(ScriptFrame& frame, const Caller& caller, AIVariable& variable)
{
    switch (variable.GetType()) {
    case AIVariable::kTypeNumber: frame.PushNumber(variable.GetNumberValue()); break;
    case AIVariable::kTypeString: {
        const String& text = variable.GetStringValue();
        frame.PushString(text.GetBuffer(), text.GetCharacterCount());
        break;
    }
    case AIVariable::kTypeBoolean: frame.PushBoolean(variable.GetBooleanValue()); break;
    case AIVariable::kTypeObject:
        PushNewHandle(frame, *caller.runtime, AIRuntime::kHandleObject, variable.GetObjectValue());
        break;
    case AIVariable::kTypeTable:
        PushNewHandle(frame, *caller.runtime, AIRuntime::kHandleTable, variable.GetTableValue());
        break;
    case AIVariable::kTypeHashtable:
        PushNewHandle(frame, *caller.runtime, AIRuntime::kHandleHashtable, variable.GetHashtableValue());
        break;
    case AIVariable::kTypeXML:
        PushNewHandle(frame, *caller.runtime, AIRuntime::kHandleXMLObject, variable.GetXMLValue());
        break;
    default: frame.PushNil(); break;
    }
}

const char* ModelShortName(const AIInstance& instance)
{
    return instance.GetModel() != nullptr ? instance.GetModel()->GetShortName().GetBuffer() : "";
}

// Queues the pending arguments as a message of the running instance's model to its owner:
// the object with objectKind, or else the user with userKind.
void QueueToOwner(const Caller& caller, u8 objectKind, u8 userKind, bool delayed, f32 delay)
{
    MessageManager* messages = caller.game->GetMessageManager();
    const char* name = ModelShortName(*caller.instance);
    const Object* object = caller.instance->GetOwnerObject();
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

void PushStringArgument(MessageManager& messages, const ScriptFrame& frame, u32 position)
{
    u32 length;
    const char* text = frame.ReadString(position, length);
    messages.PushString(text != nullptr ? text : "");
}

void QueueStateChange(ScriptFrame& frame, u32 namePosition, bool delayed)
{
    Caller caller = GetCaller();
    if (!caller.IsValid())
        return;
    MessageManager* messages = caller.game->GetMessageManager();
    if (messages == nullptr)
        return;
    PushStringArgument(*messages, frame, namePosition);
    QueueToOwner(caller, MessageManager::kObjectStateChange, MessageManager::kUserStateChange, delayed,
                 delayed ? frame.ReadNumber(1) : 0.0f);
}

// Event arguments in the nil form: an unusable handle becomes nil, an unusable value is dropped.
void PushEventArgument(MessageManager& messages, const ScriptFrame& frame, const AIRuntime& runtime, u32 position)
{
    switch (frame.GetKind(position)) {
    case ScriptFrame::kNil: messages.PushObject(nullptr); break;
    case ScriptFrame::kBoolean: messages.PushBoolean(frame.ReadBoolean(position)); break;
    case ScriptFrame::kNumber: messages.PushNumber(frame.ReadNumber(position)); break;
    case ScriptFrame::kString: PushStringArgument(messages, frame, position); break;
    case ScriptFrame::kHandle: {
        const AIRuntime::Handle* entry = FindHandleOfKind(frame, position, runtime, AIRuntime::kHandleObject);
        if (entry == nullptr)
            Log::Error(LogCategory::Scripting, "Unsupported handle argument type : only use object handles");
        messages.PushObject(entry != nullptr ? static_cast<const Object*>(entry->pointer) : nullptr);
        break;
    }
    default: Log::Error(LogCategory::Scripting, "Unsupported argument : please contact support (because it should be)");
    }
}

void QueueEvent(ScriptFrame& frame, u32 namePosition, bool delayed)
{
    Caller caller = GetCaller();
    if (!caller.IsValid())
        return;
    MessageManager* messages = caller.game->GetMessageManager();
    if (messages == nullptr)
        return;
    PushStringArgument(*messages, frame, namePosition);
    for (u32 position = namePosition + 1; position <= frame.GetArgumentCount(); ++position)
        PushEventArgument(*messages, frame, *caller.runtime, position);
    QueueToOwner(caller, MessageManager::kObjectEvent, MessageManager::kUserEvent, delayed,
                 delayed ? frame.ReadNumber(1) : 0.0f);
}

} // namespace

AIScriptAPI_AI::AIScriptAPI_AI() : ScriptTablePackage("ai", aiRows) {}

AIScriptAPI_AI& AIScriptAPI_AI::GetInstance()
{
    static AIScriptAPI_AI package;
    return package;
}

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
        WriteVariable(frame, caller, *variable);
    PushVariable(frame, caller, *variable);
    return 1;
}

int AIScriptAPI_AI::GetLinkedObject(ScriptFrame& frame)
{
    Caller caller = GetCaller();
    if (!caller.IsValid())
        frame.PushNil();
    else
        PushNewHandle(frame, *caller.runtime, AIRuntime::kHandleObject, caller.instance->GetOwnerObject());
    return 1;
}

int AIScriptAPI_AI::GetLinkedUser(ScriptFrame& frame)
{
    Caller caller = GetCaller();
    if (!caller.IsValid() || caller.instance->GetOwnerObject() != nullptr)
        frame.PushNil();
    else
        PushNewHandle(frame, *caller.runtime, AIRuntime::kHandleUser, caller.instance->GetOwnerUser());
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

// Native plug-in functions are listed by the plug-in API, which also defines the native value
// records they exchange; until it lands the list stays empty, so every index is out of range
// and the call gives no results.
int AIScriptAPI_AI::CallNativePluginFunction(ScriptFrame& /*frame*/)
{
    return 0;
}

} // namespace Corvane::EngineCore
