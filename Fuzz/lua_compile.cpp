// Feeds arbitrary bytes to the Lua 5.0 compiler as source text. Besides crashes and
// hangs it checks what every compiled function must satisfy before the runtime takes it.

#include "Lua50/CompiledFunction.h"
#include "Lua50/Opcodes.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

// Aborting turns a broken rule into a crash the fuzzer records, and unlike assert it stays active
// when NDEBUG is defined.
void Require(bool condition) {
    if (!condition) std::abort();
}

void CheckFunction(const Lua50::CompiledFunction& f) {
    using namespace Lua50;
    // The emptiness test must come first, because back() on an empty vector is undefined.
    Require(!f.code.empty() && f.code.size() == f.lineInfo.size());
    Require(GetOpCode(f.code.back()) == OP_RETURN);
    Require(f.maxStackSize >= 2 && f.maxStackSize < MAXSTACK);
    Require(f.upvalueNames.size() == f.upvalueCount);
    const int size = static_cast<int>(f.code.size());
    for (int pc = 0; pc < size; ++pc) {
        Instruction i = f.code[static_cast<size_t>(pc)];
        OpCode op = GetOpCode(i);
        // Bounds the opcode before it indexes kOpProperties.
        Require(op < NUM_OPCODES);
        const OpProperties& p = kOpProperties[op];
        if (p.setsA) Require(GetArgA(i) < f.maxStackSize);
        // A test needs a jump right after it; the range check short-circuits, so a test in last
        // place aborts without reading past the code.
        if (p.isTest) Require(pc + 1 < size && GetOpCode(f.code[static_cast<size_t>(pc + 1)]) == OP_JMP);
        if (p.mode == iAsBx) {
            // Offsets count from the following instruction: at pc 4, -5 lands on 0 and passes,
            // while -6 gives -1 and aborts.
            int target = pc + 1 + GetArgsBx(i);
            Require(target >= 0 && target < size);
        }
        if (p.bxIsConstant) Require(GetArgBx(i) < static_cast<int>(f.constants.size()));
        if (op == OP_CLOSURE) Require(GetArgBx(i) < static_cast<int>(f.functions.size()));
    }
    for (const auto& child : f.functions) CheckFunction(*child);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Lua50::CompiledFunction main;
    std::string error;
    const char* text = reinterpret_cast<const char*>(data);
    if (Lua50::Compile(text, size, "=fuzz", main, error)) {
        CheckFunction(main);
    } else {
        // Rejecting the source is a normal outcome, but only with a message.
        Require(!error.empty());
    }
    return 0;
}
