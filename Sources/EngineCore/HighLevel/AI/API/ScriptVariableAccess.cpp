/*
 * Writes script arguments into variables whose type is fixed, and pushes variables back as
 * results. Write goes by the type the variable already holds and returns false for an argument
 * that does not fit it. Objects and containers are checked here and then passed to
 * ScriptValueRules::Store, which by itself would let the variable take the argument's kind.
 */
#include "EngineCore/HighLevel/AI/API/ScriptVariableAccess.h"

#include "EngineCore/HighLevel/AI/AIRuntime.h"
#include "EngineCore/HighLevel/AI/AIVariable.h"
#include "EngineCore/HighLevel/AI/API/ScriptFrame.h"
#include "EngineCore/HighLevel/AI/API/ScriptHandles.h"
#include "EngineCore/HighLevel/AI/API/ScriptValueRules.h"

namespace Corvane::EngineCore {

namespace {

// A handle that resolves to a target of the kind the variable holds.
bool IsHandleOf(const ScriptFrame& frame, u32 position, const AIRuntime& runtime, u32 kind)
{
    void* pointer;
    // A container is copied from its target, so a handle that resolves to null is refused too.
    return ScriptHandles::Resolve(frame, position, runtime, kind, pointer) && pointer != nullptr;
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

bool ScriptVariableAccess::Write(const ScriptFrame& frame, u32 position, AIRuntime& runtime, AIVariable& variable)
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
    case AIVariable::kTypeObject: {
        void* pointer;
        // Nil is accepted and stores an empty object reference (0, 0), so the variable keeps its
        // object type. A handle resolving to a null object is stored the same way.
        if (frame.GetKind(position) != ScriptFrame::kNil &&
            !ScriptHandles::Resolve(frame, position, runtime, AIRuntime::kHandleObject, pointer))
            return false;
        return ScriptValueRules::Store(frame, position, runtime, variable);
    }
    case AIVariable::kTypeTable:
        // The kind must be checked before Store, which would turn this variable into a hashtable
        // if given a hashtable handle. On success the variable keeps its own table container, so
        // existing handles to it see the new elements.
        return IsHandleOf(frame, position, runtime, AIRuntime::kHandleTable) &&
               ScriptValueRules::Store(frame, position, runtime, variable);
    case AIVariable::kTypeHashtable:
        return IsHandleOf(frame, position, runtime, AIRuntime::kHandleHashtable) &&
               ScriptValueRules::Store(frame, position, runtime, variable);
    case AIVariable::kTypeXML:
        return IsHandleOf(frame, position, runtime, AIRuntime::kHandleXMLObject) &&
               ScriptValueRules::Store(frame, position, runtime, variable);
    // A nil variable has no type to match, so it refuses every argument.
    default: return false;
    }
}

void ScriptVariableAccess::Push(ScriptFrame& frame, AIRuntime& runtime, AIVariable& variable)
{
    // Container handles lead into the variable itself, so the variable must outlive their use or
    // have them cleared first.
    ScriptValueRules::Push(frame, runtime, variable);
}

} // namespace Corvane::EngineCore
