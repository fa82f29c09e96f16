#include "EngineCore/HighLevel/AI/API/ScriptVariableAccess.h"

#include "EngineCore/HighLevel/AI/AIRuntime.h"
#include "EngineCore/HighLevel/AI/AIVariable.h"
#include "EngineCore/HighLevel/AI/API/ScriptFrame.h"
#include "EngineCore/HighLevel/AI/API/ScriptHandles.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/HighLevel/XML/XMLObject.h"

namespace Corvane::EngineCore {

namespace {

bool WriteObject(const ScriptFrame& frame, u32 position, const AIRuntime& runtime, AIVariable& variable)
{
    if (frame.GetKind(position) == ScriptFrame::kNil) {
        variable.SetObjectValue(0, 0);
        return true;
    }
    void* pointer;
    if (!ScriptHandles::Resolve(frame, position, runtime, AIRuntime::kHandleObject, pointer))
        return false;
    auto* object = static_cast<Object*>(pointer);
    if (object == nullptr)
        variable.SetObjectValue(0, 0);
    else
        variable.SetObjectValue(object->GetScene() != nullptr ? object->GetScene()->GetID() : 0, object->GetID());
    return true;
}

bool WriteTable(const ScriptFrame& frame, u32 position, const AIRuntime& runtime, AIVariable& variable)
{
    auto* source = static_cast<const AIVariable::Table*>(
        ScriptHandles::ResolvePointer(frame, position, runtime, AIRuntime::kHandleTable));
    AIVariable::Table* own = variable.GetTableValue();
    if (source == nullptr || own == nullptr)
        return false;
    if (source == own)
        return true;
    own->RemoveAll(false, true);
    own->Grow(source->GetCount());
    for (const AIVariable& element : *source) {
        if (own->AddEmpty(1, true) == kInvalidIndex)
            return false;
        (*own)[own->GetCount() - 1] = element;
    }
    return true;
}

bool WriteHashtable(const ScriptFrame& frame, u32 position, const AIRuntime& runtime, AIVariable& variable)
{
    auto* source = static_cast<const AIVariable::Hashtable*>(
        ScriptHandles::ResolvePointer(frame, position, runtime, AIRuntime::kHandleHashtable));
    AIVariable::Hashtable* own = variable.GetHashtableValue();
    if (source == nullptr || own == nullptr)
        return false;
    if (source != own)
        own->Copy(*source);
    return true;
}

bool WriteXML(const ScriptFrame& frame, u32 position, const AIRuntime& runtime, AIVariable& variable)
{
    auto* source = static_cast<const XMLObject*>(
        ScriptHandles::ResolvePointer(frame, position, runtime, AIRuntime::kHandleXMLObject));
    XMLObject* own = variable.GetXMLValue();
    if (source == nullptr || own == nullptr)
        return false;
    if (source == own)
        return true;
    if (source->GetTemplate() != nullptr)
        own->CreateFromResource(source->GetTemplate());
    else
        own->GetDocument().Copy(&source->GetDocument());
    return true;
}

bool WriteString(const ScriptFrame& frame, u32 position, AIVariable& variable)
{
    if (!frame.IsString(position))
        return false;
    u32 length;
    const char* text = frame.ReadString(position, length);
    String value;
    value.AppendBytes(length, text);
    variable.SetStringValue(value);
    return true;
}

} // namespace

bool ScriptVariableAccess::Write(const ScriptFrame& frame, u32 position, const AIRuntime& runtime, AIVariable& variable)
{
    switch (variable.GetType()) {
    case AIVariable::kTypeNumber:
        if (!frame.IsNumber(position))
            return false;
        variable.SetNumberValue(frame.ReadNumber(position));
        return true;
    case AIVariable::kTypeString: return WriteString(frame, position, variable);
    case AIVariable::kTypeBoolean:
        if (frame.GetKind(position) != ScriptFrame::kBoolean)
            return false;
        variable.SetBooleanValue(frame.ReadBoolean(position));
        return true;
    case AIVariable::kTypeObject: return WriteObject(frame, position, runtime, variable);
    case AIVariable::kTypeTable: return WriteTable(frame, position, runtime, variable);
    case AIVariable::kTypeHashtable: return WriteHashtable(frame, position, runtime, variable);
    case AIVariable::kTypeXML: return WriteXML(frame, position, runtime, variable);
    default: return false;
    }
}

void ScriptVariableAccess::Push(ScriptFrame& frame, AIRuntime& runtime, AIVariable& variable)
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
        ScriptHandles::PushNew(frame, runtime, AIRuntime::kHandleObject, variable.GetObjectValue());
        break;
    case AIVariable::kTypeTable:
        ScriptHandles::PushNew(frame, runtime, AIRuntime::kHandleTable, variable.GetTableValue());
        break;
    case AIVariable::kTypeHashtable:
        ScriptHandles::PushNew(frame, runtime, AIRuntime::kHandleHashtable, variable.GetHashtableValue());
        break;
    case AIVariable::kTypeXML:
        ScriptHandles::PushNew(frame, runtime, AIRuntime::kHandleXMLObject, variable.GetXMLValue());
        break;
    default: frame.PushNil(); break;
    }
}

} // namespace Corvane::EngineCore
