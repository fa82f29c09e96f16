#pragma once

#include "EngineCore/LowLevel/Core/GameBudget.h"

#include "EngineCore/LowLevel/Core/Types.h"

namespace Corvane::EngineCore {

class AIRuntime;
class AIVariable;
class ScriptFrame;
class XMLNode;

// The two conversions between script arguments and stored script values that every package
// storing values shares: the store rule (an argument written into a value, which takes the
// argument's kind; tables, hashtables and XML documents are copied) and the read rule (a value
// pushed as a result; containers as new handles into the value itself).
class ScriptValueRules {
public:
    // The read rule: numbers, booleans and texts as such, containers as new handles (not owned)
    // to the value's own container, objects as handles when they still exist, anything else nil.
    static void Push(ScriptFrame& frame, AIRuntime& runtime, AIVariable& value);
    // The store rule; false (the value unchanged) for a handle of a kind that holds no value
    // or that does not resolve, and for a text the game budget has no room for. The source is copied before the value changes, so storing a
    // container into one of its own elements stores the container as it was.
    // A text past the game budget is refused, logged as `what`, the value left as it was.
    static bool Store(const ScriptFrame& frame, u32 position, AIRuntime& runtime, AIVariable& value,
                      const char* what = "Script string");
    // Takes room in the game budget for one more value's record, held by the caller while the
    // value is made and stored (Store takes its text itself); a refusal is logged as `what`.
    static bool ReserveRecord(GameBudgetShare& room, const char* what);
    // Clears the handles to every container the value owns, at any depth, before they are freed.
    static void ForgetHandlesInside(AIRuntime* runtime, const AIVariable& value);
    // The same for count values at once: one pass over the handle table for all of them.
    static void ForgetHandlesInside(AIRuntime* runtime, const AIVariable* values, u32 count);
    // Clears the handles to the nodes and attributes of a subtree (the node itself too when
    // asked) before they are freed.
    static void ForgetHandlesInside(AIRuntime* runtime, const XMLNode& node, bool includeNode);
    // Makes the value nil, clearing the handles to what it owned first.
    static void Release(AIRuntime* runtime, AIVariable& value);
    // Exchanges two values whole, without copying their contents.
    static void Exchange(AIVariable& a, AIVariable& b);
};

} // namespace Corvane::EngineCore
