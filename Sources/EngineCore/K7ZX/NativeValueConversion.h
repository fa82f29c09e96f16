#pragma once

namespace Corvane::EngineCore {

namespace K7ZX {
struct AIVariable;
}

class AIVariable;

// The engine object a native handle record names in the current game's handle table, whatever
// its kind; null for any other record, index 0, an index beyond the table or no current game.
void* ResolveNativeHandle(const K7ZX::AIVariable& record);

// An engine value as a native result: containers become handles to the value's own container.
void ConvertAIVariableToNative(const AIVariable& value, K7ZX::AIVariable& result);

// A native record stored into an engine value: containers named by handles are copied.
void ConvertNativeToAIVariable(const K7ZX::AIVariable& record, AIVariable& value);

} // namespace Corvane::EngineCore
