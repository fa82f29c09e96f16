#include "EngineCore/HighLevel/AI/API/ScriptValueRules.h"

#include "EngineCore/HighLevel/AI/AIRuntime.h"
#include "EngineCore/HighLevel/AI/AIVariable.h"
#include "EngineCore/HighLevel/AI/API/ScriptFrame.h"
#include "EngineCore/HighLevel/AI/API/ScriptHandles.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/HighLevel/XML/XMLObject.h"
#include "EngineCore/LowLevel/Core/GameBudget.h"

#include <cstring>
#include <vector>

namespace Corvane::EngineCore {

namespace {

void StoreObject(const Object* object, AIVariable& value)
{
    if (object == nullptr)
        value.SetObjectValue(0, 0);
    else
        value.SetObjectValue(object->GetScene() != nullptr ? object->GetScene()->GetID() : 0, object->GetID());
}

// A fresh value that copies the source container; false when it could not be made.
bool CopyTable(const AIVariable::Table& source, AIVariable& copy)
{
    return copy.SetTableValue(source.GetItems(), source.GetCount());
}

bool CopyHashtable(const AIVariable::Hashtable& source, AIVariable& copy)
{
    // Past the game budget nothing is copied and the value stays as it was.
    return copy.SetType(AIVariable::kTypeHashtable) && copy.GetHashtableValue()->Copy(source);
}

void CopyXML(const XMLObject& source, XMLObject& own)
{
    if (&source == &own)
        return;
    if (source.GetTemplate() != nullptr)
        own.CreateFromResource(source.GetTemplate());
    else
        own.GetDocument().Copy(&source.GetDocument());
}

// The value takes the fresh copy. A table keeps its own container, so that handles to it see
// the new elements; anything else the value owned goes, with the handles to it.
void Adopt(AIRuntime& runtime, AIVariable& value, AIVariable& copy)
{
    AIVariable::Table* own = value.GetTableValue();
    AIVariable::Table* fresh = copy.GetTableValue();
    if (own != nullptr && fresh != nullptr) {
        for (const AIVariable& element : *own)
            ScriptValueRules::ForgetHandlesInside(&runtime, element);
        AIVariable::Table old = static_cast<AIVariable::Table&&>(*own);
        *own = static_cast<AIVariable::Table&&>(*fresh);
        *fresh = static_cast<AIVariable::Table&&>(old);
        return;
    }
    ScriptValueRules::ForgetHandlesInside(&runtime, value);
    const u16 status = value.GetStatus();
    ScriptValueRules::Exchange(value, copy);
    value.SetStatus(status);
}

bool StoreHandle(const ScriptFrame& frame, u32 position, AIRuntime& runtime, AIVariable& value)
{
    void* pointer;
    if (!ScriptHandles::Resolve(frame, position, runtime, ScriptHandles::kAnyKind, pointer))
        return false;
    const u32 handle = frame.ReadHandle(position);
    const u32 kind = runtime.GetHandleAt(handle - 1)->kind & 0xFFu;
    AIVariable copy;
    switch (kind) {
    case AIRuntime::kHandleObject:
        ScriptValueRules::Release(&runtime, value);
        StoreObject(static_cast<const Object*>(pointer), value);
        return true;
    case AIRuntime::kHandleTable:
        if (pointer == nullptr || !CopyTable(*static_cast<const AIVariable::Table*>(pointer), copy))
            return false;
        break;
    case AIRuntime::kHandleHashtable:
        if (pointer == nullptr || !CopyHashtable(*static_cast<const AIVariable::Hashtable*>(pointer), copy))
            return false;
        break;
    case AIRuntime::kHandleXMLObject: {
        if (pointer == nullptr)
            return false;
        // A document holds no script values, so it never contains the value it is stored into.
        XMLObject* own = value.GetXMLValue();
        if (own != nullptr) {
            // The document's old nodes go: so do the handles to them.
            if (own != pointer)
                ScriptValueRules::ForgetHandlesInside(&runtime, own->GetDocument(), false);
            CopyXML(*static_cast<const XMLObject*>(pointer), *own);
            return true;
        }
        if (!copy.SetType(AIVariable::kTypeXML))
            return false;
        CopyXML(*static_cast<const XMLObject*>(pointer), *copy.GetXMLValue());
        break;
    }
    default: return false;
    }
    Adopt(runtime, value, copy);
    return true;
}

} // namespace

void ScriptValueRules::Push(ScriptFrame& frame, AIRuntime& runtime, AIVariable& value)
{
    switch (value.GetType()) {
    case AIVariable::kTypeNumber: frame.PushNumber(value.GetNumberValue()); break;
    case AIVariable::kTypeString: {
        const String& text = value.GetStringValue();
        frame.PushString(text.GetBuffer(), text.GetCharacterCount());
        break;
    }
    case AIVariable::kTypeBoolean: frame.PushBoolean(value.GetBooleanValue()); break;
    case AIVariable::kTypeObject:
        ScriptHandles::PushNew(frame, runtime, AIRuntime::kHandleObject, value.GetObjectValue());
        break;
    case AIVariable::kTypeTable:
        ScriptHandles::PushNew(frame, runtime, AIRuntime::kHandleTable, value.GetTableValue());
        break;
    case AIVariable::kTypeHashtable:
        ScriptHandles::PushNew(frame, runtime, AIRuntime::kHandleHashtable, value.GetHashtableValue());
        break;
    case AIVariable::kTypeXML:
        ScriptHandles::PushNew(frame, runtime, AIRuntime::kHandleXMLObject, value.GetXMLValue());
        break;
    default: frame.PushNil(); break;
    }
}

bool ScriptValueRules::Store(const ScriptFrame& frame, u32 position, AIRuntime& runtime, AIVariable& value,
                             const char* what)
{
    switch (frame.GetKind(position)) {
    case ScriptFrame::kBoolean:
        Release(&runtime, value);
        value.SetBooleanValue(frame.ReadBoolean(position));
        return true;
    case ScriptFrame::kNumber:
        Release(&runtime, value);
        value.SetNumberValue(frame.ReadNumber(position));
        return true;
    case ScriptFrame::kString: {
        u32 length;
        const char* text = frame.ReadString(position, length);
        // Made beside the old value, which stays as it was when the text does not fit. The copy
        // is memory too: its room is taken before it is made, and handed to the value after.
        GameBudgetShare room;
        if (!room.Take(u64(length) + 1, what))
            return false;
        String copy;
        copy.AppendBytes(length, text);
        room.Give();
        AIVariable fresh;
        if (!fresh.SetStringValue(copy))
            return false;
        Release(&runtime, value);
        Exchange(value, fresh);
        return true;
    }
    case ScriptFrame::kHandle: return StoreHandle(frame, position, runtime, value);
    default:
        Release(&runtime, value);
        value.SetObjectValue(0, 0);
        return true;
    }
}

bool ScriptValueRules::ReserveRecord(GameBudgetShare& room, const char* what)
{
    return room.Take(sizeof(AIVariable), what);
}

namespace {

// Gathers everything about to be freed, then clears the handles to any of it in one pass over
// the handle table: clearing target by target would cost targets times handles.
class FreedTargets {
public:
    explicit FreedTargets(AIRuntime* runtime) : runtime(runtime) {}
    ~FreedTargets()
    {
        if (runtime != nullptr)
            runtime->ForgetHandlesTo(targets);
    }

    // Walked with a list too: scripts nest containers through handles without a bound.
    void AddValue(const AIVariable& first)
    {
        std::vector<const AIVariable*> pending{&first};
        while (!pending.empty()) {
            const AIVariable& value = *pending.back();
            pending.pop_back();
            switch (value.GetType()) {
            case AIVariable::kTypeTable:
                targets.push_back(value.GetTableValue());
                for (const AIVariable& element : *value.GetTableValue())
                    pending.push_back(&element);
                break;
            case AIVariable::kTypeHashtable:
                targets.push_back(value.GetHashtableValue());
                for (const AIVariable& element : value.GetHashtableValue()->GetValues())
                    pending.push_back(&element);
                break;
            case AIVariable::kTypeXML:
                targets.push_back(value.GetXMLValue());
                AddTree(value.GetXMLValue()->GetDocument(), false);
                break;
            default: break;
            }
        }
    }

    // Walked with a list rather than recursion: a tree built by scripts may be very deep.
    void AddTree(const XMLNode& node, bool includeNode)
    {
        std::vector<const XMLNode*> pending;
        if (includeNode)
            pending.push_back(&node);
        else
            pending.assign(node.children.begin(), node.children.end());
        while (!pending.empty()) {
            const XMLNode* current = pending.back();
            pending.pop_back();
            targets.push_back(current);
            targets.insert(targets.end(), current->attributes.begin(), current->attributes.end());
            pending.insert(pending.end(), current->children.begin(), current->children.end());
        }
    }

private:
    AIRuntime* runtime;
    std::vector<const void*> targets;
};

} // namespace

void ScriptValueRules::ForgetHandlesInside(AIRuntime* runtime, const AIVariable& value)
{
    ForgetHandlesInside(runtime, &value, 1);
}

void ScriptValueRules::ForgetHandlesInside(AIRuntime* runtime, const AIVariable* values, u32 count)
{
    if (runtime == nullptr || runtime->GetHandleCount() == 0)
        return;
    FreedTargets freed(runtime);
    for (u32 i = 0; i < count; ++i)
        freed.AddValue(values[i]);
}

void ScriptValueRules::ForgetHandlesInside(AIRuntime* runtime, const XMLNode& node, bool includeNode)
{
    if (runtime == nullptr || runtime->GetHandleCount() == 0)
        return;
    FreedTargets freed(runtime);
    freed.AddTree(node, includeNode);
}

void ScriptValueRules::Release(AIRuntime* runtime, AIVariable& value)
{
    ForgetHandlesInside(runtime, value);
    value.SetType(AIVariable::kTypeNil);
}

void ScriptValueRules::Exchange(AIVariable& a, AIVariable& b)
{
    // Values are relocatable byte for byte: the containers they own live apart from them.
    alignas(AIVariable) unsigned char bytes[sizeof(AIVariable)];
    std::memcpy(bytes, static_cast<void*>(&a), sizeof(AIVariable));
    std::memcpy(static_cast<void*>(&a), static_cast<void*>(&b), sizeof(AIVariable));
    std::memcpy(static_cast<void*>(&b), bytes, sizeof(AIVariable));
}

} // namespace Corvane::EngineCore
