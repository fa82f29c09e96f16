#pragma once
// Code generation for one Lua 5.0 function under construction: instruction emission,
// jump lists, register allocation, constants, expression descriptors, scopes and
// upvalue resolution. The output is shaped exactly as the reference 5.0 compiler shapes it.

#include "Lua50/CompiledFunction.h"
#include "Lua50/Opcodes.h"

#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace Lua50 {

class Lexer;

constexpr int NO_JUMP = -1;
constexpr int MULTIPLE_RETURNS = -1;

enum class ExpKind : uint8_t {
    Void,            // no value (empty list)
    Nil,
    True,
    False,
    Constant,        // info = constant index
    Local,           // info = register
    Upvalue,         // info = upvalue index
    Global,          // info = constant index of the name
    Indexed,         // info = table register, aux = key as an RK operand
    Jump,            // info = pc of the JMP following a comparison
    Relocatable,     // info = pc of an instruction whose A is still open
    NonRelocatable,  // info = register holding the value
    Call,            // info = pc of a CALL whose result count is still open
};

struct ExpDesc {
    ExpKind kind = ExpKind::Void;
    int info = 0;
    int aux = 0;
    int trueList = NO_JUMP;   // jumps taken when the expression is true
    int falseList = NO_JUMP;  // jumps taken when the expression is false

    ExpDesc() = default;
    ExpDesc(ExpKind k, int i) : kind(k), info(i) {}
};

struct BlockScope {
    BlockScope* previous = nullptr;
    int breakList = NO_JUMP;
    int activeLocals = 0;     // locals active when the block was entered
    bool hasUpvalue = false;  // a local of this block is captured by a closure
    bool isLoop = false;
};

enum class BinaryOp : uint8_t { Add, Sub, Mul, Div, Pow, Concat, Ne, Eq, Lt, Le, Gt, Ge, And, Or, None };
enum class UnaryOp : uint8_t { Minus, Not, None };

class CodeGenerator {
public:
    CodeGenerator(Lexer& lexer, CodeGenerator* enclosing, CompiledFunction& function);
    ~CodeGenerator();
    CodeGenerator(const CodeGenerator&) = delete;
    CodeGenerator& operator=(const CodeGenerator&) = delete;

    CodeGenerator* Enclosing() const { return enclosing_; }
    CompiledFunction& Function() { return function_; }
    int Pc() const { return static_cast<int>(function_.code.size()); }
    int FreeRegister() const { return freeRegister_; }
    void SetFreeRegister(int reg) { freeRegister_ = reg; }
    int ActiveLocals() const { return activeLocals_; }
    Instruction& InstructionAt(int pc) { return function_.code[static_cast<size_t>(pc)]; }

    // Emission.
    int Code(Instruction instruction, int line);
    int CodeABC(OpCode op, int a, int b, int c);
    int CodeABx(OpCode op, int a, int bx);
    int CodeAsBx(OpCode op, int a, int sbx) { return CodeABx(op, a, sbx + MAXARG_sBx); }
    void FixLine(int line);
    void RemoveCodeFrom(int pc);

    // Jumps and jump lists.
    int Jump();
    int GetLabel();
    void PatchList(int list, int target);
    void PatchToHere(int list);
    void Concat(int& list, int other);
    int TakePendingJumps();

    // Registers and constants.
    void CheckStack(int n);
    void ReserveRegisters(int n);
    int StringConstant(const std::string& text);
    int NumberConstant(float value);

    // Expressions.
    void LoadNil(int from, int n);
    void SetCallReturns(ExpDesc& e, int results);
    void DischargeVars(ExpDesc& e);
    void ExpToNextRegister(ExpDesc& e);
    int ExpToAnyRegister(ExpDesc& e);
    void ExpToValue(ExpDesc& e);
    int ExpToRK(ExpDesc& e);
    void StoreVariable(const ExpDesc& variable, ExpDesc& value);
    void Self(ExpDesc& e, ExpDesc& key);
    void Indexed(ExpDesc& table, ExpDesc& key);
    void GoIfTrue(ExpDesc& e);
    void GoIfFalse(ExpDesc& e);
    void Prefix(UnaryOp op, ExpDesc& e);
    void Infix(BinaryOp op, ExpDesc& e);
    void Posfix(BinaryOp op, ExpDesc& e1, ExpDesc& e2);

    // Locals, blocks and upvalues.
    bool NewLocal(const std::string& name, int n);
    void ActivateLocals(int n);
    void RemoveLocals(int toLevel);
    CompiledLocal& ActiveLocal(int i);
    void EnterBlock(BlockScope& block, bool isLoop);
    void LeaveBlock();
    BlockScope* InnermostBlock() const { return block_; }
    void ResolveName(const std::string& name, ExpDesc& variable, bool base);
    void PushClosure(std::unique_ptr<CompiledFunction> child, const std::vector<ExpDesc>& childUpvalues,
                     ExpDesc& e);
    const std::vector<ExpDesc>& UpvalueSources() const { return upvalueSources_; }

    // Ends the function: closes its locals and adds the final return.
    void Close();

    void SyntaxError(const std::string& message);

private:
    template <typename Item>
    void MakeRoom(std::vector<Item>& items, size_t bytesPerItem);
    int AddConstant(const CompiledConstant& constant);
    int NilConstant();
    int GetJump(int pc);
    Instruction& JumpControl(int pc);
    bool NeedValue(int list, int cond);
    void PatchTestRegister(Instruction& test, int reg);
    void FixJump(int pc, int target);
    void PatchListAux(int list, int trueTarget, int trueReg, int falseTarget, int falseReg, int defaultTarget);
    void DischargePendingJumps();
    void FreeRegister(int reg);
    void FreeExp(const ExpDesc& e);
    int CodeLabel(int a, int b, int jump);
    void DischargeToRegister(ExpDesc& e, int reg);
    void DischargeToAnyRegister(ExpDesc& e);
    void ExpToRegister(ExpDesc& e, int reg);
    void InvertJump(const ExpDesc& e);
    int JumpOnCondition(ExpDesc& e, bool cond);
    void MarkValueless(int list);
    void CodeNot(ExpDesc& e);
    void CodeBinary(ExpDesc& result, BinaryOp op, int o1, int o2);
    int SearchLocal(const std::string& name) const;
    void MarkUpvalue(int level);
    int IndexUpvalue(const std::string& name, const ExpDesc& variable);

    Lexer& lexer_;
    CodeGenerator* enclosing_;
    CompiledFunction& function_;
    BlockScope* block_ = nullptr;
    int lastTarget_ = 0;
    int pendingJumps_ = NO_JUMP;  // jumps to the next instruction emitted
    // For each jump list extended so far (by its head), a jump known to be on it: appending walks
    // from there, so that a list extended again after others were (an `if`'s escapes, a loop's
    // breaks, a chain of conditions) is not walked from its head each time. Each instruction's
    // serial tells whether the two are still the ones that were emitted, after code was removed.
    struct KnownJump {
        int jump;
        uint32_t headSerial;
        uint32_t jumpSerial;
    };
    int KnownJumpOn(int list) const;
    std::unordered_map<int, KnownJump> knownJumps_;
    std::vector<uint32_t> serials_;
    uint32_t nextSerial_ = 0;
    int freeRegister_ = 0;
    int activeLocals_ = 0;
    int maxStack_ = 2;  // registers 0 and 1 are always valid
    std::vector<int> activeLocalIndices_;  // active local -> entry in function_.locals
    std::vector<ExpDesc> upvalueSources_;  // Local (enclosing register) or Upvalue (enclosing upvalue)
    std::map<std::string, int> stringConstants_;
    std::map<float, int> numberConstants_;
    int nilConstant_ = -1;
    size_t lookupBytes_ = 0;  // counted for the lookup maps, given back with them
};

}  // namespace Lua50
