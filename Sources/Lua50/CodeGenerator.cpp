/*
 * Builds Lua 5.0 register bytecode for one function, with a generator per function linked to the
 * enclosing one so that names can be resolved outwards. An expression stays a description for as
 * long as possible; the Discharge and ExpTo methods emit or patch its instruction once its use
 * decides the register. Forward jumps are chained into lists through their own offset fields and
 * patched when the target is known. Registers work as a stack, with locals at the bottom and
 * temporaries above them. Errors go to the lexer and emission carries on, so the arrays must stay
 * consistent even after a failure.
 */
#include "Lua50/CodeGenerator.h"

#include "Lua50/Lexer.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

namespace Lua50 {

namespace {

constexpr int kMaxLocals = 200;
constexpr int kMaxUpvalues = 32;

// A TEST whose register operand still reads this value sits in a jump list that has
// passed through `not`: when the jump is taken the tested register holds the operand
// of the negation, not the value of the whole expression, so the jump must not carry
// it. Registers never reach this value and NO_REG is the one above it.
constexpr int kValuelessTest = NO_REG - 1;

// A jump sits on one list at most, so the two heads are equal only when both lists are empty.
bool HasJumps(const ExpDesc& e) { return e.trueList != e.falseList; }

// What a map entry costs besides its key's text: the tree node and the allocator's rounding.
constexpr size_t kMapEntryBytes = 64;

}  // namespace

CodeGenerator::CodeGenerator(Lexer& lexer, CodeGenerator* enclosing, CompiledFunction& function)
    : lexer_(lexer), enclosing_(enclosing), function_(function) {
    // Only the main function holds the chunk's name (see CompiledFunction::source), counted as
    // the rest of the compile's working data is.
    const std::string_view name = lexer.ChunkName();
    if (enclosing == nullptr && lexer.Charge(name.size())) function_.source.assign(name);
}

// Only the lookup maps' bytes are given back, since the maps end with the generator.
CodeGenerator::~CodeGenerator() { lexer_.Release(lookupBytes_); }

// The function's arrays grow by doubling, each step counted against the compile's memory. Once
// the compile has failed they grow by an eighth: what is emitted while the parser unwinds (at
// most in proportion to what was already counted) must still have its place, as jump patching
// reads it back.
template <typename Item>
void CodeGenerator::MakeRoom(std::vector<Item>& items, size_t bytesPerItem) {
    const size_t capacity = items.capacity();
    if (items.size() < capacity) return;
    const size_t wanted = capacity < 8 ? 8 : capacity * 2;
    // Capacity 8 asks for 16 and is charged for the 8 new items. When the charge is refused, 16
    // grows to 16 + 2 + 8 = 26; the added 8 gives even an empty array some room.
    items.reserve(lexer_.Charge((wanted - capacity) * bytesPerItem) ? wanted : capacity + capacity / 8 + 8);
}

void CodeGenerator::SyntaxError(const std::string& message) { lexer_.SyntaxError(message); }

// ---------------------------------------------------------------------------------------
// Emission

int CodeGenerator::Code(Instruction instruction, int line) {
    // Must come before the push: the pending jumps are patched to Pc(), which is the place this
    // instruction is about to take.
    DischargePendingJumps();
    if (function_.code.size() == function_.code.capacity()) {
        // The item size covers the code, serial and line arrays together, because the two reserves
        // below follow the code array's new capacity without a charge of their own.
        MakeRoom(function_.code, 2 * sizeof(uint32_t) + sizeof(int));
        function_.lineInfo.reserve(function_.code.capacity());
        serials_.reserve(function_.code.capacity());
    }
    function_.code.push_back(instruction);
    function_.lineInfo.push_back(line);
    // A serial is never reused, so a remembered jump can be told from a later instruction that
    // took the same place after a removal.
    serials_.push_back(++nextSerial_);
    return Pc() - 1;
}

int CodeGenerator::CodeABC(OpCode op, int a, int b, int c) {
    return Code(CreateABC(op, a, b, c), lexer_.LastLine());
}

int CodeGenerator::CodeABx(OpCode op, int a, int bx) { return Code(CreateABx(op, a, bx), lexer_.LastLine()); }

void CodeGenerator::FixLine(int line) {
    if (!function_.lineInfo.empty()) function_.lineInfo.back() = line;
}

void CodeGenerator::RemoveCodeFrom(int pc) {
    // The three arrays run in parallel and must be cut to the same length. The serial counter is
    // not turned back.
    function_.code.resize(static_cast<size_t>(pc));
    serials_.resize(static_cast<size_t>(pc));
    function_.lineInfo.resize(static_cast<size_t>(pc));
}

// ---------------------------------------------------------------------------------------
// Jump lists: linked through the sBx fields of their JMP instructions, NO_JUMP ends a list.

int CodeGenerator::Jump() {
    // Jumps waiting for this place would otherwise land on the new jump. Taking them off first
    // keeps Code from patching them, and joining them to the new jump's list sends them straight
    // to its final target.
    int pending = pendingJumps_;
    pendingJumps_ = NO_JUMP;
    int jump = CodeAsBx(OP_JMP, 0, NO_JUMP);
    Concat(jump, pending);
    return jump;
}

int CodeGenerator::GetLabel() {
    // LoadNil compares against this mark, so it does not merge a load into an instruction that a
    // jump to here would skip.
    lastTarget_ = Pc();
    return Pc();
}

int CodeGenerator::GetJump(int pc) {
    int offset = GetArgsBx(InstructionAt(pc));
    if (offset == NO_JUMP) return NO_JUMP;
    // Offsets count from the instruction after the jump: a jump at 10 with offset 4 leads to 15. A
    // target outside the emitted code is treated as the end of the list.
    int target = pc + 1 + offset;
    return (target >= 0 && target < Pc()) ? target : NO_JUMP;
}

Instruction& CodeGenerator::JumpControl(int pc) {
    // A conditional jump is a pair, the test and then its JMP, so the condition is found one place
    // earlier. An unconditional jump is its own control.
    if (pc >= 1 && kOpProperties[GetOpCode(InstructionAt(pc - 1))].isTest) return InstructionAt(pc - 1);
    return InstructionAt(pc);
}

// Whether some jump of the list does not leave the expression's value in a register.
bool CodeGenerator::NeedValue(int list, int cond) {
    for (; list != NO_JUMP; list = GetJump(list)) {
        Instruction control = JumpControl(list);
        // A comparison leaves no value, nor does a test for the other outcome or one that went
        // through `not`. One such jump is enough to need the boolean loads.
        if (GetOpCode(control) != OP_TEST || GetArgC(control) != cond || GetArgA(control) == kValuelessTest)
            return true;
    }
    return false;
}

void CodeGenerator::PatchTestRegister(Instruction& test, int reg) {
    // NO_REG means the tested value is not wanted. The TEST then copies its operand onto itself,
    // which changes nothing.
    if (reg == NO_REG) reg = GetArgB(test);
    test = SetArgA(test, reg);
}

void CodeGenerator::FixJump(int pc, int target) {
    int offset = target - (pc + 1);
    // On failure the instruction keeps its old offset. Otherwise a jump at 4 to target 10 gets
    // offset 5.
    if (target == NO_JUMP || std::abs(offset) > MAXARG_sBx) {
        SyntaxError("control structure too long");
        return;
    }
    InstructionAt(pc) = SetArgsBx(InstructionAt(pc), offset);
}

void CodeGenerator::PatchListAux(int list, int trueTarget, int trueReg, int falseTarget, int falseReg,
                                 int defaultTarget) {
    while (list != NO_JUMP) {
        // Read the link first: FixJump overwrites the same field with the final offset.
        int next = GetJump(list);
        Instruction& control = JumpControl(list);
        // Comparisons and negated tests carry no value and go to the default target. Other tests
        // are sorted by C: nonzero jumps when the operand is true, zero when it is false, and each
        // may leave its operand in the register given for that outcome.
        if (GetOpCode(control) != OP_TEST || GetArgA(control) == kValuelessTest) {
            if (GetOpCode(control) == OP_TEST) PatchTestRegister(control, NO_REG);
            FixJump(list, defaultTarget);
        } else if (GetArgC(control) != 0) {
            PatchTestRegister(control, trueReg);
            FixJump(list, trueTarget);
        } else {
            PatchTestRegister(control, falseReg);
            FixJump(list, falseTarget);
        }
        list = next;
    }
}

void CodeGenerator::DischargePendingJumps() {
    int pending = pendingJumps_;
    pendingJumps_ = NO_JUMP;
    PatchListAux(pending, Pc(), NO_REG, Pc(), NO_REG, Pc());
}

void CodeGenerator::PatchList(int list, int target) {
    // No instruction stands at Pc() yet, so these jumps stay pending; if a Jump comes next, it can
    // take them into its own list.
    if (target == Pc()) {
        PatchToHere(list);
    } else {
        PatchListAux(list, target, NO_REG, target, NO_REG, target);
    }
}

void CodeGenerator::PatchToHere(int list) {
    GetLabel();
    Concat(pendingJumps_, list);
}

// A jump on the list whose head is `list`, as far along it as is known: the head itself when
// the list was never extended, or when code removed since took the head or the jump known.
int CodeGenerator::KnownJumpOn(int list) const {
    const auto found = knownJumps_.find(list);
    if (found == knownJumps_.end()) return list;
    const auto emitted = [this](int pc, uint32_t serial) {
        return pc >= 0 && static_cast<size_t>(pc) < serials_.size() && serials_[static_cast<size_t>(pc)] == serial;
    };
    const KnownJump& known = found->second;
    return emitted(list, known.headSerial) && emitted(known.jump, known.jumpSerial) ? known.jump : list;
}

// Appending walks from the jump known to be furthest along the list, so every jump is walked
// past about once however the extensions of many lists interleave; the result is the same as
// walking from the head. A list's jumps change only at its end until it is patched.
void CodeGenerator::Concat(int& list, int other) {
    if (other == NO_JUMP) return;
    if (list == NO_JUMP) {
        list = other;
        return;
    }
    int last = KnownJumpOn(list);
    for (int next = GetJump(last); next != NO_JUMP; next = GetJump(last)) last = next;
    // With lists 3, 5 and 9, 12 the jump at 5 gets offset 3 to reach 9.
    FixJump(last, other);
    // The joined list ends where `other` ends, so the jump known on `other` now serves this list
    // too.
    const int known = KnownJumpOn(other);
    const auto entry = knownJumps_.find(list);
    // The entry is stored even when the charge is refused, but only counted bytes are added, so
    // the destructor gives back no more than was taken.
    if (entry == knownJumps_.end() && lexer_.Charge(kMapEntryBytes)) lookupBytes_ += kMapEntryBytes;
    knownJumps_[list] = {known, serials_[static_cast<size_t>(list)], serials_[static_cast<size_t>(known)]};
}

int CodeGenerator::TakePendingJumps() {
    int pending = pendingJumps_;
    pendingJumps_ = NO_JUMP;
    return pending;
}

// ---------------------------------------------------------------------------------------
// Registers and constants

void CodeGenerator::CheckStack(int n) {
    int newStack = freeRegister_ + n;
    // The highest use is kept, not the current one, because the function needs room for its
    // deepest expression.
    if (newStack > maxStack_) {
        if (newStack >= MAXSTACK) SyntaxError("function or expression too complex");
        maxStack_ = newStack;
    }
}

void CodeGenerator::ReserveRegisters(int n) {
    CheckStack(n);
    freeRegister_ += n;
}

void CodeGenerator::FreeRegister(int reg) {
    // Locals keep their registers, and operands from MAXSTACK up name constants, so neither is
    // freed. Only the count drops, so temporaries must be freed in the reverse order of their
    // reservation.
    if (reg >= activeLocals_ && reg < MAXSTACK) --freeRegister_;
}

void CodeGenerator::FreeExp(const ExpDesc& e) {
    if (e.kind == ExpKind::NonRelocatable) FreeRegister(e.info);
}

int CodeGenerator::AddConstant(const CompiledConstant& constant) {
    if (function_.constants.size() >= static_cast<size_t>(MAXARG_Bx)) {
        lexer_.PlainError("constant table overflow");
        return 0;
    }
    MakeRoom(function_.constants, sizeof(CompiledConstant));
    // The slot was charged above by its fixed size; the text is charged apart.
    lexer_.Charge(constant.text.size());
    function_.constants.push_back(constant);
    return static_cast<int>(function_.constants.size()) - 1;
}

int CodeGenerator::StringConstant(const std::string& text) {
    auto found = stringConstants_.find(text);
    if (found != stringConstants_.end()) return found->second;
    CompiledConstant constant;
    constant.kind = CompiledConstant::Kind::String;
    constant.text = text;
    int index = AddConstant(constant);
    // The text is held a second time as the map's key, so that copy is counted too.
    if (lexer_.Charge(kMapEntryBytes + text.size())) lookupBytes_ += kMapEntryBytes + text.size();
    stringConstants_.emplace(text, index);
    return index;
}

// Numbers are keyed by value, so 0 and -0 share one constant.
int CodeGenerator::NumberConstant(float value) {
    auto found = numberConstants_.find(value);
    if (found != numberConstants_.end()) return found->second;
    CompiledConstant constant;
    constant.kind = CompiledConstant::Kind::Number;
    constant.number = value;
    int index = AddConstant(constant);
    if (lexer_.Charge(kMapEntryBytes)) lookupBytes_ += kMapEntryBytes;
    numberConstants_.emplace(value, index);
    return index;
}

int CodeGenerator::NilConstant() {
    // Nil fits neither lookup map, so its index is remembered here and made on first use.
    if (nilConstant_ < 0) nilConstant_ = AddConstant(CompiledConstant());
    return nilConstant_;
}

// ---------------------------------------------------------------------------------------
// Expressions

void CodeGenerator::LoadNil(int from, int n) {
    // Extend an immediately preceding LOADNIL unless something jumps to here.
    if (Pc() > lastTarget_) {
        Instruction& previous = InstructionAt(Pc() - 1);
        if (GetOpCode(previous) == OP_LOADNIL) {
            int previousFrom = GetArgA(previous);
            int previousTo = GetArgB(previous);
            // The new range must touch or overlap the old one. After a load of registers 2 to 3, a
            // request for two from 4 only raises the end to 5.
            if (previousFrom <= from && from <= previousTo + 1) {
                if (from + n - 1 > previousTo) previous = SetArgB(previous, from + n - 1);
                return;
            }
        }
    }
    CodeABC(OP_LOADNIL, from, from + n - 1, 0);
}

void CodeGenerator::SetCallReturns(ExpDesc& e, int results) {
    if (e.kind != ExpKind::Call) return;
    Instruction& call = InstructionAt(e.info);
    // C holds the count plus one, so a single result is stored as 2.
    call = SetArgC(call, results + 1);
    if (results == 1) {
        e.kind = ExpKind::NonRelocatable;
        // A single result replaces the called function in its register, so the value's place is
        // already fixed.
        e.info = GetArgA(call);
    }
}

void CodeGenerator::DischargeVars(ExpDesc& e) {
    switch (e.kind) {
        case ExpKind::Local: e.kind = ExpKind::NonRelocatable; break;
        case ExpKind::Upvalue:
            // The target register is left at 0. A Relocatable expression keeps the instruction's
            // index, and its A field is filled in once the destination is known.
            e.info = CodeABC(OP_GETUPVAL, 0, e.info, 0);
            e.kind = ExpKind::Relocatable;
            break;
        case ExpKind::Global:
            e.info = CodeABx(OP_GETGLOBAL, 0, e.info);
            e.kind = ExpKind::Relocatable;
            break;
        case ExpKind::Indexed:
            // The key was reserved after the table, so it is freed first.
            FreeRegister(e.aux);
            FreeRegister(e.info);
            e.info = CodeABC(OP_GETTABLE, 0, e.info, e.aux);
            e.kind = ExpKind::Relocatable;
            break;
        case ExpKind::Call: SetCallReturns(e, 1); break;
        default: break;
    }
}

int CodeGenerator::CodeLabel(int a, int b, int jump) {
    GetLabel();  // these loads may be jump targets
    return CodeABC(OP_LOADBOOL, a, b, jump);
}

void CodeGenerator::DischargeToRegister(ExpDesc& e, int reg) {
    DischargeVars(e);
    switch (e.kind) {
        case ExpKind::Nil: LoadNil(reg, 1); break;
        case ExpKind::False:
        case ExpKind::True: CodeABC(OP_LOADBOOL, reg, e.kind == ExpKind::True ? 1 : 0, 0); break;
        case ExpKind::Constant: CodeABx(OP_LOADK, reg, e.info); break;
        // The instruction is already emitted; writing its destination now saves a MOVE.
        case ExpKind::Relocatable: InstructionAt(e.info) = SetArgA(InstructionAt(e.info), reg); break;
        case ExpKind::NonRelocatable:
            if (reg != e.info) CodeABC(OP_MOVE, reg, e.info, 0);
            break;
        default: return;  // void or a pending comparison: nothing to load
    }
    e.info = reg;
    e.kind = ExpKind::NonRelocatable;
}

void CodeGenerator::DischargeToAnyRegister(ExpDesc& e) {
    if (e.kind == ExpKind::NonRelocatable) return;
    ReserveRegisters(1);
    DischargeToRegister(e, freeRegister_ - 1);
}

void CodeGenerator::ExpToRegister(ExpDesc& e, int reg) {
    DischargeToRegister(e, reg);
    // A comparison's jump is taken when the comparison holds, so it belongs to the true exits.
    if (e.kind == ExpKind::Jump) Concat(e.trueList, e.info);
    if (HasJumps(e)) {
        int loadFalse = NO_JUMP;
        int loadTrue = NO_JUMP;
        // For `x = a < b` neither outcome has a value in a register, so two LOADBOOLs follow; the
        // first loads false and skips the second. In `x = a or b` the TEST itself copies a into
        // the register and jumps to the end, so no loads are needed.
        if (NeedValue(e.trueList, 1) || NeedValue(e.falseList, 0)) {
            // A value that is already in the register must jump over the loads. A pending
            // comparison has none and falls into the false load.
            int overLoads = (e.kind == ExpKind::Jump) ? NO_JUMP : Jump();
            loadFalse = CodeLabel(reg, 0, 1);
            loadTrue = CodeLabel(reg, 1, 0);
            PatchToHere(overLoads);
        }
        int end = GetLabel();
        PatchListAux(e.falseList, loadFalse, NO_REG, end, reg, loadFalse);
        PatchListAux(e.trueList, end, reg, loadTrue, NO_REG, loadTrue);
    }
    e.falseList = e.trueList = NO_JUMP;
    e.info = reg;
    e.kind = ExpKind::NonRelocatable;
}

void CodeGenerator::ExpToNextRegister(ExpDesc& e) {
    DischargeVars(e);
    // Freeing before reserving lets a value on top of the stack keep its place: temporary 5 is
    // freed and register 5 is handed out again, without a MOVE.
    FreeExp(e);
    ReserveRegisters(1);
    ExpToRegister(e, freeRegister_ - 1);
}

int CodeGenerator::ExpToAnyRegister(ExpDesc& e) {
    DischargeVars(e);
    if (e.kind == ExpKind::NonRelocatable) {
        if (!HasJumps(e)) return e.info;
        if (e.info >= activeLocals_) {  // a temporary: finish the value in place
            ExpToRegister(e, e.info);
            return e.info;
        }
    }
    // A local with open jumps also ends here, as finishing it in place would overwrite the
    // variable.
    ExpToNextRegister(e);
    return e.info;
}

void CodeGenerator::ExpToValue(ExpDesc& e) {
    // Open jumps need a register where their outcomes meet. Without them a constant can stay a
    // constant.
    if (HasJumps(e))
        ExpToAnyRegister(e);
    else
        DischargeVars(e);
}

int CodeGenerator::ExpToRK(ExpDesc& e) {
    ExpToValue(e);
    switch (e.kind) {
        case ExpKind::Nil:
            // The table's size is the highest index nil could get, so this check comes before the
            // constant is made.
            if (static_cast<int>(function_.constants.size()) + MAXSTACK <= MAXARG_C) {
                e.info = NilConstant();
                e.kind = ExpKind::Constant;
                return e.info + MAXSTACK;
            }
            break;
        case ExpKind::Constant:
            // An operand from MAXSTACK up means a constant: constant 3 is coded as MAXSTACK + 3.
            // An index too large for the C field is loaded into a register instead.
            if (e.info + MAXSTACK <= MAXARG_C) return e.info + MAXSTACK;
            break;
        default: break;
    }
    return ExpToAnyRegister(e);
}

void CodeGenerator::StoreVariable(const ExpDesc& variable, ExpDesc& value) {
    switch (variable.kind) {
        case ExpKind::Local:
            // The value is built straight in the local's register, so a temporary it holds is
            // given up first.
            FreeExp(value);
            ExpToRegister(value, variable.info);
            return;
        case ExpKind::Upvalue: {
            int reg = ExpToAnyRegister(value);
            CodeABC(OP_SETUPVAL, reg, variable.info, 0);
            break;
        }
        case ExpKind::Global: {
            int reg = ExpToAnyRegister(value);
            CodeABx(OP_SETGLOBAL, reg, variable.info);
            break;
        }
        case ExpKind::Indexed: {
            int rk = ExpToRK(value);
            CodeABC(OP_SETTABLE, variable.info, variable.aux, rk);
            break;
        }
        default: break;
    }
    FreeExp(value);
}

void CodeGenerator::Self(ExpDesc& e, ExpDesc& key) {
    ExpToAnyRegister(e);
    // Freed before the pair is reserved, so the object's own temporary can become the base. SELF
    // puts the method in the base and the object in the register after it, ready to be the first
    // argument.
    FreeExp(e);
    int base = freeRegister_;
    ReserveRegisters(2);
    int keyOperand = ExpToRK(key);
    CodeABC(OP_SELF, base, e.info, keyOperand);
    FreeExp(key);
    e.info = base;
    e.kind = ExpKind::NonRelocatable;
}

void CodeGenerator::Indexed(ExpDesc& table, ExpDesc& key) {
    // Nothing is read yet: the table's register stays in `info`, and whether this becomes a load
    // or a store is decided by its later use. The table must already be in a register.
    table.aux = ExpToRK(key);
    table.kind = ExpKind::Indexed;
}

void CodeGenerator::InvertJump(const ExpDesc& e) {
    Instruction& control = JumpControl(e.info);
    // In a comparison A is the outcome that takes the jump. In a TEST it is a register, so only
    // comparisons may come here.
    control = SetArgA(control, GetArgA(control) == 0 ? 1 : 0);
}

int CodeGenerator::JumpOnCondition(ExpDesc& e, bool cond) {
    // The `not` must be the last instruction, since it is cut off the end of the code.
    if (e.kind == ExpKind::Relocatable && e.info == Pc() - 1) {
        Instruction previous = InstructionAt(e.info);
        if (GetOpCode(previous) == OP_NOT) {
            // Test the operand of the `not` directly, with the condition inverted.
            RemoveCodeFrom(Pc() - 1);
            // For `if not a`, GoIfTrue passes false, so C becomes 1 and the jump leaves when a is
            // true.
            CodeABC(OP_TEST, NO_REG, GetArgB(previous), cond ? 0 : 1);
            return Jump();
        }
    }
    DischargeToAnyRegister(e);
    FreeExp(e);
    // A stays NO_REG until the list is patched, when it is known whether the value is wanted.
    CodeABC(OP_TEST, NO_REG, e.info, cond ? 1 : 0);
    return Jump();
}

void CodeGenerator::GoIfTrue(ExpDesc& e) {
    int pc;
    DischargeVars(e);
    // Code for the true case follows directly, so only a false value may jump. Constants and
    // `true` need no jump, and `false` leaves without a test.
    switch (e.kind) {
        case ExpKind::Constant:
        case ExpKind::True: pc = NO_JUMP; break;
        case ExpKind::False: pc = Jump(); break;
        case ExpKind::Jump:
            // A comparison jumps when it holds, so it is turned round to jump when it fails.
            InvertJump(e);
            pc = e.info;
            break;
        default: pc = JumpOnCondition(e, false); break;
    }
    Concat(e.falseList, pc);
}

void CodeGenerator::GoIfFalse(ExpDesc& e) {
    int pc;
    DischargeVars(e);
    switch (e.kind) {
        case ExpKind::Nil:
        case ExpKind::False: pc = NO_JUMP; break;
        case ExpKind::True: pc = Jump(); break;
        // The jump is already taken when the comparison holds, so it is used without inversion.
        case ExpKind::Jump: pc = e.info; break;
        default: pc = JumpOnCondition(e, true); break;
    }
    Concat(e.trueList, pc);
}

void CodeGenerator::MarkValueless(int list) {
    for (; list != NO_JUMP; list = GetJump(list)) {
        Instruction& control = JumpControl(list);
        if (GetOpCode(control) == OP_TEST) control = SetArgA(control, kValuelessTest);
    }
}

void CodeGenerator::CodeNot(ExpDesc& e) {
    DischargeVars(e);
    // Literals are folded: nil and false become true, while numbers, strings and true become
    // false, since only nil and false are false in Lua.
    switch (e.kind) {
        case ExpKind::Nil:
        case ExpKind::False: e.kind = ExpKind::True; break;
        case ExpKind::Constant:
        case ExpKind::True: e.kind = ExpKind::False; break;
        case ExpKind::Jump: InvertJump(e); break;
        case ExpKind::Relocatable:
        case ExpKind::NonRelocatable:
            DischargeToAnyRegister(e);
            FreeExp(e);
            e.info = CodeABC(OP_NOT, 0, e.info, 0);
            e.kind = ExpKind::Relocatable;
            break;
        default: break;
    }
    // What left the operand as true leaves the negation as false, so the exits change sides. Their
    // tests then hold the wrong value and are marked so.
    std::swap(e.trueList, e.falseList);
    MarkValueless(e.trueList);
    MarkValueless(e.falseList);
}

void CodeGenerator::Prefix(UnaryOp op, ExpDesc& e) {
    if (op != UnaryOp::Minus) {
        CodeNot(e);
        return;
    }
    ExpToValue(e);
    if (e.kind == ExpKind::Constant &&
        function_.constants[static_cast<size_t>(e.info)].kind == CompiledConstant::Kind::Number) {
        // `-5` becomes a constant of its own and needs no instruction. A string constant is not
        // folded, as its conversion belongs to run time.
        e.info = NumberConstant(-function_.constants[static_cast<size_t>(e.info)].number);
        return;
    }
    ExpToAnyRegister(e);
    FreeExp(e);
    e.info = CodeABC(OP_UNM, 0, e.info, 0);
    e.kind = ExpKind::Relocatable;
}

void CodeGenerator::Infix(BinaryOp op, ExpDesc& e) {
    switch (op) {
        case BinaryOp::And:
            // Runs after the left operand is read and before the right one is. A true left side
            // falls through to the right operand, while false exits stay open for Posfix.
            GoIfTrue(e);
            PatchToHere(e.trueList);
            e.trueList = NO_JUMP;
            break;
        case BinaryOp::Or:
            GoIfFalse(e);
            PatchToHere(e.falseList);
            e.falseList = NO_JUMP;
            break;
        case BinaryOp::Concat: ExpToNextRegister(e); break;  // operands must be consecutive registers
        // The left operand is fixed in a register or as a constant before the right one emits
        // code.
        default: ExpToRK(e); break;
    }
}

void CodeGenerator::CodeBinary(ExpDesc& result, BinaryOp op, int o1, int o2) {
    if (op <= BinaryOp::Pow) {
        // This relies on the arithmetic operators standing in the same order as their opcodes from
        // OP_ADD.
        OpCode opcode = static_cast<OpCode>(OP_ADD + static_cast<int>(op) - static_cast<int>(BinaryOp::Add));
        result.info = CodeABC(opcode, 0, o1, o2);
        result.kind = ExpKind::Relocatable;
        return;
    }
    static constexpr OpCode kComparisons[] = {OP_EQ, OP_EQ, OP_LT, OP_LE, OP_LT, OP_LE};
    int cond = 1;
    if (op >= BinaryOp::Gt) {
        std::swap(o1, o2);  // a > b is b < a
    } else if (op == BinaryOp::Ne) {
        // `a ~= b` is the equality test with its outcome reversed.
        cond = 0;
    }
    // The table is indexed from Ne, so its entries must follow the operators' order; the last two
    // are LT and LE again, for the swapped operands.
    OpCode opcode = kComparisons[static_cast<int>(op) - static_cast<int>(BinaryOp::Ne)];
    CodeABC(opcode, cond, o1, o2);
    result.info = Jump();
    result.kind = ExpKind::Jump;
}

void CodeGenerator::Posfix(BinaryOp op, ExpDesc& e1, ExpDesc& e2) {
    switch (op) {
        case BinaryOp::And:
            DischargeVars(e2);
            // False exits of both sides leave the whole expression. The left side's true list was
            // emptied in Infix, so the result is otherwise the right operand.
            Concat(e1.falseList, e2.falseList);
            e1.kind = e2.kind;
            e1.info = e2.info;
            e1.aux = e2.aux;
            e1.trueList = e2.trueList;
            break;
        case BinaryOp::Or:
            DischargeVars(e2);
            Concat(e1.trueList, e2.trueList);
            e1.kind = e2.kind;
            e1.info = e2.info;
            e1.aux = e2.aux;
            e1.falseList = e2.falseList;
            break;
        case BinaryOp::Concat:
            ExpToValue(e2);
            // Concatenation groups to the right. With a, b and c in registers 3, 4 and 5, `b..c`
            // gives a CONCAT from 4 to 5; adding a lowers its start to 3, so one instruction joins
            // all three.
            if (e2.kind == ExpKind::Relocatable && GetOpCode(InstructionAt(e2.info)) == OP_CONCAT) {
                // Extend the concatenation on the right down to this operand's register.
                FreeExp(e1);
                InstructionAt(e2.info) = SetArgB(InstructionAt(e2.info), e1.info);
                e1.kind = e2.kind;
                e1.info = e2.info;
            } else {
                ExpToNextRegister(e2);
                FreeExp(e2);
                FreeExp(e1);
                e1.info = CodeABC(OP_CONCAT, 0, e1.info, e2.info);
                e1.kind = ExpKind::Relocatable;
            }
            break;
        default: {
            int o1 = ExpToRK(e1);
            int o2 = ExpToRK(e2);
            // The right operand was reserved last and must be freed first.
            FreeExp(e2);
            FreeExp(e1);
            CodeBinary(e1, op, o1, o2);
            break;
        }
    }
}

// ---------------------------------------------------------------------------------------
// Locals, blocks and upvalues

bool CodeGenerator::NewLocal(const std::string& name, int n) {
    // `n` is the number of names declared just before this one and not yet active. The 200th local
    // is accepted, the 201st is refused.
    if (activeLocals_ + n + 1 > kMaxLocals) {
        SyntaxError("too many local variables (limit=" + std::to_string(kMaxLocals) + ")");
        return false;
    }
    CompiledLocal local;
    local.name = name;
    MakeRoom(function_.locals, sizeof(CompiledLocal));
    lexer_.Charge(name.size());
    function_.locals.push_back(local);
    // The name gets its slot now but is not found until ActivateLocals, so in `local x = x` the
    // right-hand x is still the outer one.
    size_t slot = static_cast<size_t>(activeLocals_ + n);
    if (activeLocalIndices_.size() <= slot) activeLocalIndices_.resize(slot + 1);
    activeLocalIndices_[slot] = static_cast<int>(function_.locals.size()) - 1;
    return true;
}

CompiledLocal& CodeGenerator::ActiveLocal(int i) {
    return function_.locals[static_cast<size_t>(activeLocalIndices_[static_cast<size_t>(i)])];
}

void CodeGenerator::ActivateLocals(int n) {
    activeLocals_ += n;
    // With 3 locals active and 2 added, the count is already 5 and the loop marks slots 3 and 4.
    for (; n > 0; --n) ActiveLocal(activeLocals_ - n).startPc = Pc();
}

void CodeGenerator::RemoveLocals(int toLevel) {
    while (activeLocals_ > toLevel) ActiveLocal(--activeLocals_).endPc = Pc();
}

void CodeGenerator::EnterBlock(BlockScope& block, bool isLoop) {
    block.breakList = NO_JUMP;
    block.isLoop = isLoop;
    block.activeLocals = activeLocals_;
    block.hasUpvalue = false;
    block.previous = block_;
    // Only the address is kept, so the caller's block must live until LeaveBlock.
    block_ = &block;
}

void CodeGenerator::LeaveBlock() {
    BlockScope* block = block_;
    block_ = block->previous;
    RemoveLocals(block->activeLocals);
    // CLOSE is needed only when an inner function captured one of the block's locals. The block's
    // break jumps are patched after it.
    if (block->hasUpvalue) CodeABC(OP_CLOSE, block->activeLocals, 0, 0);
    freeRegister_ = activeLocals_;
    PatchToHere(block->breakList);
}

int CodeGenerator::SearchLocal(const std::string& name) const {
    // The search runs from the newest local down, so an inner declaration hides an older one of
    // the same name.
    for (int i = activeLocals_ - 1; i >= 0; --i) {
        const CompiledLocal& local =
            function_.locals[static_cast<size_t>(activeLocalIndices_[static_cast<size_t>(i)])];
        if (local.name == name) return i;
    }
    return -1;
}

// The block that declared local `level` must close it when it ends.
void CodeGenerator::MarkUpvalue(int level) {
    BlockScope* block = block_;
    while (block && block->activeLocals > level) block = block->previous;
    // With blocks starting at levels 0 and 2, local 1 marks the outer block and local 2 the inner
    // one.
    if (block) block->hasUpvalue = true;
}

int CodeGenerator::IndexUpvalue(const std::string& name, const ExpDesc& variable) {
    for (size_t i = 0; i < upvalueSources_.size(); ++i) {
        // Entries match by where the value lives in the enclosing function, not by name, so two
        // captured variables both called x stay apart.
        if (upvalueSources_[i].kind == variable.kind && upvalueSources_[i].info == variable.info)
            return static_cast<int>(i);
    }
    if (upvalueSources_.size() + 1 > static_cast<size_t>(kMaxUpvalues)) {
        SyntaxError("too many upvalues (limit=" + std::to_string(kMaxUpvalues) + ")");
        return 0;
    }
    function_.upvalueNames.push_back(name);
    upvalueSources_.push_back(ExpDesc(variable.kind, variable.info));
    return static_cast<int>(upvalueSources_.size()) - 1;
}

void CodeGenerator::ResolveName(const std::string& name, ExpDesc& variable, bool base) {
    int local = SearchLocal(name);
    if (local >= 0) {
        variable = ExpDesc(ExpKind::Local, local);
        if (!base) MarkUpvalue(local);
        return;
    }
    if (enclosing_) {
        // Each function on the way out adds an upvalue of its own. For a local used two functions
        // further in, the middle one captures the local and the inner one captures the middle
        // one's upvalue.
        enclosing_->ResolveName(name, variable, false);
        if (variable.kind != ExpKind::Global) {
            variable.info = IndexUpvalue(name, variable);
            variable.kind = ExpKind::Upvalue;
            return;
        }
    } else {
        variable = ExpDesc(ExpKind::Global, NO_REG);
    }
    // The name goes only into the constants of the function that uses it, since that function's
    // instruction refers to it.
    if (base) variable.info = StringConstant(name);
}

void CodeGenerator::PushClosure(std::unique_ptr<CompiledFunction> child, const std::vector<ExpDesc>& childUpvalues,
                                ExpDesc& e) {
    // A CLOSURE names its function by an index of Bx bits: one past them would wrap to the first.
    if (function_.functions.size() >= static_cast<size_t>(MAXARG_Bx)) {
        lexer_.PlainError("constant table overflow");
        return;
    }
    MakeRoom(function_.functions, sizeof(std::unique_ptr<CompiledFunction>));
    function_.functions.push_back(std::move(child));
    e = ExpDesc(ExpKind::Relocatable, CodeABx(OP_CLOSURE, 0, static_cast<int>(function_.functions.size()) - 1));
    for (const ExpDesc& upvalue : childUpvalues) {
        // One entry per upvalue follows the CLOSURE, which reads them as data instead of running
        // them: MOVE names a local's register, GETUPVAL an upvalue of this function. Their order
        // must match the child's upvalue indices.
        OpCode op = upvalue.kind == ExpKind::Local ? OP_MOVE : OP_GETUPVAL;
        CodeABC(op, 0, upvalue.info, 0);
    }
}

void CodeGenerator::Close() {
    RemoveLocals(0);
    // B is the number of values plus one, so 1 returns nothing. This RETURN is added even after an
    // explicit one, which also gives jumps to the end of the body a place to land.
    CodeABC(OP_RETURN, 0, 1, 0);
    // Capped before narrowing, so a stack count beyond the limit cannot wrap to a small one.
    function_.maxStackSize = static_cast<uint8_t>(std::min(maxStack_, MAXARG_A));
    function_.upvalueCount = static_cast<uint8_t>(std::min<size_t>(upvalueSources_.size(), MAXARG_A));
}

}  // namespace Lua50
