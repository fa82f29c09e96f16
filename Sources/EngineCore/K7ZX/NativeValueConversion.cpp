/*
 * Converts values between the engine's AIVariable and the record that native plug-ins exchange, in
 * both directions. Numbers, strings and booleans are passed directly, while tables, hashtables,
 * XML objects and scene objects are passed as indices into the current game's handle table. On the
 * way out a container is only referred to; on the way back ConvertHandle looks the index up and
 * copies the contents into the receiving value. Handles therefore resolve only while there is a
 * current game with an AI runtime.
 */
#include "EngineCore/K7ZX/NativeValueConversion.h"

#include "EngineCore/HighLevel/AI/AIRuntime.h"
#include "EngineCore/HighLevel/AI/AIVariable.h"
#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/HighLevel/XML/XMLObject.h"
#include "EngineCore/K7ZX/AIVariable.h"
#include "EngineCore/Kernel/Kernel.h"

namespace Corvane::EngineCore {

namespace {

const AIRuntime::Handle* FindNativeHandle(const K7ZX::AIVariable& record)
{
    // Handle numbers start at 1 and 0 means no handle, so 0 must be turned away before the
    // subtraction below: handle 3 reads table entry 2.
    if (record.type != K7ZX::AIVariable::kTypeHandle || record.value.handle == 0)
        return nullptr;
    Game* game = Kernel::GetInstance()->GetCurrentGame();
    AIRuntime* runtime = game != nullptr ? game->FindAIRuntime() : nullptr;
    return runtime != nullptr ? runtime->GetHandleAt(record.value.handle - 1) : nullptr;
}

// Past the game budget the value stays as it was (SetTableValue takes the copy whole first).
void CopyTable(const AIVariable::Table* source, AIVariable& value)
{
    if (source == nullptr) {
        value.SetType(AIVariable::kTypeTable);
        return;
    }
    // The handle can name this value's own table, because ConvertAIVariableToNative hands out the
    // container itself; there is nothing to copy then.
    if (source != value.GetTableValue())
        value.SetTableValue(source->GetItems(), source->GetCount());
}

void CopyHashtable(const AIVariable::Hashtable* source, AIVariable& value)
{
    // The type is set before the container is asked for, so that the value is a hashtable when its
    // own container is fetched. A null source still leaves the value with the hashtable type.
    value.SetType(AIVariable::kTypeHashtable);
    AIVariable::Hashtable* own = value.GetHashtableValue();
    if (source != nullptr && own != nullptr && source != own)
        own->Copy(*source);
}

void CopyXML(const XMLObject* source, AIVariable& value)
{
    value.SetType(AIVariable::kTypeXML);
    XMLObject* own = value.GetXMLValue();
    if (source == nullptr || own == nullptr || source == own)
        return;
    // An XML object made from a resource is built again from that resource; one without a template
    // has its document copied instead.
    if (source->GetTemplate() != nullptr)
        own->CreateFromResource(source->GetTemplate());
    else
        own->GetDocument().Copy(&source->GetDocument());
}

void SetObject(const Object* object, AIVariable& value)
{
    // A null object is stored as the ID pair 0, 0, the same pair ConvertNativeToAIVariable stores
    // for nil. An object without a scene keeps its own ID and gets scene ID 0.
    if (object == nullptr)
        value.SetObjectValue(0, 0);
    else
        value.SetObjectValue(object->GetScene() != nullptr ? object->GetScene()->GetID() : 0, object->GetID());
}

void ConvertHandle(const K7ZX::AIVariable& record, AIVariable& value)
{
    const AIRuntime::Handle* handle = FindNativeHandle(record);
    // A handle that does not resolve leaves the value exactly as the caller passed it, type
    // included; so does a kind the switch does not list.
    if (handle == nullptr)
        return;
    // The ownership flag is masked off first, so an owned table and a borrowed one reach the same
    // case.
    switch (handle->kind & ~AIRuntime::kHandleOwned) {
    case AIRuntime::kHandleObject:
        value.SetType(AIVariable::kTypeObject);
        SetObject(static_cast<const Object*>(handle->pointer), value);
        break;
    case AIRuntime::kHandleTable: CopyTable(static_cast<const AIVariable::Table*>(handle->pointer), value); break;
    case AIRuntime::kHandleHashtable:
        CopyHashtable(static_cast<const AIVariable::Hashtable*>(handle->pointer), value);
        break;
    case AIRuntime::kHandleXMLObject: CopyXML(static_cast<const XMLObject*>(handle->pointer), value); break;
    default: break;
    }
}

} // namespace

void* ResolveNativeHandle(const K7ZX::AIVariable& record)
{
    const AIRuntime::Handle* handle = FindNativeHandle(record);
    return handle != nullptr ? handle->pointer : nullptr;
}

void ConvertAIVariableToNative(const AIVariable& value, K7ZX::AIVariable& result)
{
    switch (value.GetType()) {
    case AIVariable::kTypeNumber: result.SetNumber(value.GetNumberValue()); break;
    case AIVariable::kTypeString: K7ZX::AIVariable::SetString(result, value.GetStringValue().GetBuffer()); break;
    case AIVariable::kTypeBoolean: result.SetBoolean(value.GetBooleanValue()); break;
    case AIVariable::kTypeTable:
        // The cast is needed because the handle takes a pointer to the value's own, modifiable
        // container. What is done through the handle is done to that container, although the value
        // is const here.
        K7ZX::AIVariable::SetHandle(result, AIRuntime::kHandleTable,
                                    const_cast<AIVariable&>(value).GetTableValue());
        break;
    case AIVariable::kTypeObject: {
        Object* object = value.GetObjectValue();
        // An object value may yield no object; the plug-in then receives nil rather than a handle
        // to a null pointer.
        if (object != nullptr)
            K7ZX::AIVariable::SetHandle(result, AIRuntime::kHandleObject, object);
        else
            result.SetNil();
        break;
    }
    case AIVariable::kTypeHashtable:
        K7ZX::AIVariable::SetHandle(result, AIRuntime::kHandleHashtable,
                                    const_cast<AIVariable&>(value).GetHashtableValue());
        break;
    case AIVariable::kTypeXML:
        K7ZX::AIVariable::SetHandle(result, AIRuntime::kHandleXMLObject, const_cast<AIVariable&>(value).GetXMLValue());
        break;
    default: result.SetNil(); break;
    }
}

void ConvertNativeToAIVariable(const K7ZX::AIVariable& record, AIVariable& value)
{
    switch (record.type) {
    case K7ZX::AIVariable::kTypeNumber:
        value.SetType(AIVariable::kTypeNumber);
        value.SetNumberValue(record.value.number);
        break;
    case K7ZX::AIVariable::kTypeString:
        // A null string pointer is stored as an empty string, so String is not built from null.
        value.SetStringValue(String(record.value.string != nullptr ? record.value.string : ""));
        break;
    case K7ZX::AIVariable::kTypeBoolean:
        value.SetType(AIVariable::kTypeBoolean);
        // Any non-zero number counts as true.
        value.SetBooleanValue(record.value.boolean != 0);
        break;
    case K7ZX::AIVariable::kTypeHandle: ConvertHandle(record, value); break;
    // Nil and unlisted record types end up as an object value that names no object.
    default:
        value.SetType(AIVariable::kTypeObject);
        value.SetObjectValue(0, 0);
        break;
    }
}

} // namespace Corvane::EngineCore
