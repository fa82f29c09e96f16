/*
 * Turns Lua source into Lua 5.0 bytecode in one pass, with no syntax tree: each grammar rule reads
 * tokens from the lexer and calls the code generator at once. Expressions travel between rules as
 * ExpDesc values, whose code is completed only when a rule knows where the result must go. fs_
 * points at the generator of the function being compiled and is swapped while a nested body is
 * read. Rules return false on failure and their callers stop at once, while Ok() catches errors
 * that the lexer has recorded. Registers work as a stack that shrinks back to the active locals
 * after each statement.
 */
#include "Lua50/Parser.h"

#include "Lua50/CompiledFunction.h"
#include "Lua50/Lexer.h"

#include <climits>
#include <memory>
#include <utility>

namespace Lua50 {

namespace {

// Counted by Chunk and SubExpression together, which bounds how deep the recursive rules can drive
// the C++ stack.
constexpr int kMaxParserLevel = 200;
// Compared with the active locals, `self' among them, so a method can name 99 more.
constexpr int kMaxParameters = 100;
constexpr int kMaxWhileCondition = 100;  // instructions of a `while' condition
constexpr int kMaxRecordFields = INT_MAX - 2;
// Above `*' (7) and below the left side of `^' (10), so -x^2 is -(x^2) while -x*y is (-x)*y.
constexpr int kUnaryPriority = 8;

// An operator is taken when its left exceeds the current limit, and its right becomes the limit
// for the operand after it. Equal numbers group to the left: in a-b-c the operand b stops at the
// second `-', because 6 is not above 6. With 10 and 9, 2^3^2 reads on and gives 2^(3^2).
struct Priority {
    int left;
    int right;
};

// Indexed by BinaryOp; `..' and `^' are right associative.
constexpr Priority kPriorities[] = {
    {6, 6}, {6, 6}, {7, 7}, {7, 7}, {10, 9}, {5, 4},  // + - * / ^ ..
    {3, 3}, {3, 3}, {3, 3}, {3, 3}, {3, 3}, {3, 3},   // ~= == < <= > >=
    {2, 2}, {1, 1},                                   // and or
};

// The result indexes kPriorities, so the order of BinaryOp and the rows of that table must agree.
BinaryOp BinaryOperator(int token) {
    switch (token) {
        case '+': return BinaryOp::Add;
        case '-': return BinaryOp::Sub;
        case '*': return BinaryOp::Mul;
        case '/': return BinaryOp::Div;
        case '^': return BinaryOp::Pow;
        case TK_CONCAT: return BinaryOp::Concat;
        case TK_NE: return BinaryOp::Ne;
        case TK_EQ: return BinaryOp::Eq;
        case '<': return BinaryOp::Lt;
        case TK_LE: return BinaryOp::Le;
        case '>': return BinaryOp::Gt;
        case TK_GE: return BinaryOp::Ge;
        case TK_AND: return BinaryOp::And;
        case TK_OR: return BinaryOp::Or;
        default: return BinaryOp::None;
    }
}

UnaryOp UnaryOperator(int token) {
    switch (token) {
        case TK_NOT: return UnaryOp::Not;
        case '-': return UnaryOp::Minus;
        default: return UnaryOp::None;
    }
}

// These tokens end a chunk without being consumed; the rule that opened the block then checks that
// the right one came.
bool BlockFollow(int token) {
    switch (token) {
        case TK_ELSE:
        case TK_ELSEIF:
        case TK_END:
        case TK_UNTIL:
        case TK_EOS: return true;
        default: return false;
    }
}

bool IsAssignable(ExpKind kind) {
    return kind == ExpKind::Local || kind == ExpKind::Upvalue || kind == ExpKind::Global ||
           kind == ExpKind::Indexed;
}

// Array sizes in NEWTABLE are "floating point bytes" eeeeexxx meaning xxx * 2^eeeee, rounded up.
int FloatingByte(int n) {
    // For n = 9 one halving gives (9 + 1) >> 1 = 5 with exponent 1, so the byte is 13, read back
    // as 5 * 2 = 10. Rounding up at each halving keeps the result from falling below n; values
    // under 8 are stored exactly.
    int exponent = 0;
    while (n >= 8) {
        n = (n + 1) >> 1;
        ++exponent;
    }
    return (exponent << 3) | n;
}

int FloorLog2(int n) {
    // Starting at -1 makes 0 give -1, so the caller's + 1 stores 0 for a table without named
    // fields.
    int log = -1;
    while (n > 0) {
        n >>= 1;
        ++log;
    }
    return log;
}

}  // namespace

// State of one table constructor. A list item stays in pending until the next field or the closing
// brace, because only a call in last place may keep all its results. CloseListField moves the item
// to a register and flushes full batches; LastListField stores the rest.
struct Parser::Constructor {
    ExpDesc pending;           // last list item read, not yet in a register
    int table = 0;             // register of the table
    int hashCount = 0;         // `name = value' fields
    int arrayCount = 0;        // list items
    int toStore = 0;           // list items waiting for a SETLIST
};

Parser::Parser(Lexer& lexer) : lexer_(lexer) {}

bool Parser::ParseMainChunk(CompiledFunction& main) {
    CodeGenerator function(lexer_, nullptr, main);
    fs_ = &function;
    // Loads the first token, since the rules expect the current token to be the one they start on.
    Next();
    // A stray `end' stops Chunk without an error, so the end of input has to be checked
    // separately.
    bool ok = Chunk() && (Token() == TK_EOS || Error("<eof> expected"));
    if (ok) function.Close();
    // The generator lives on this call's stack, so the pointer must not outlast it.
    fs_ = nullptr;
    return ok && Ok();
}

// ---------------------------------------------------------------------------------------
// Token helpers

int Parser::Token() const { return lexer_.Current().kind; }

void Parser::Next() { lexer_.Next(); }

bool Parser::Ok() const { return !lexer_.Failed(); }

// Returns false in every case, so a rule can report and leave in one statement.
bool Parser::Error(const std::string& message) {
    lexer_.SyntaxError(message);
    return false;
}

bool Parser::TestNext(int kind) {
    if (Token() != kind) return false;
    Next();
    return true;
}

bool Parser::ErrorExpected(int kind) { return Error("`" + Lexer::TokenName(kind) + "' expected"); }

bool Parser::Check(int kind) {
    if (Token() != kind) return ErrorExpected(kind);
    Next();
    // Ok() rather than true, because reading the next token may itself have failed in the lexer.
    return Ok();
}

bool Parser::CheckMatch(int what, int who, int line) {
    if (TestNext(what)) return Ok();
    // The opening token and its line are named only when the construct began on another line.
    if (line == lexer_.Line()) return ErrorExpected(what);
    return Error("`" + Lexer::TokenName(what) + "' expected (to close `" + Lexer::TokenName(who) + "' at line " +
                 std::to_string(line) + ")");
}

bool Parser::CheckName(std::string& name) {
    if (Token() != TK_NAME) return Error("<name> expected");
    // Copied before Next(), which replaces the current token.
    name = lexer_.Current().text;
    Next();
    return Ok();
}

// A rule that succeeds undoes this with LeaveLevel. Each nested `(' passes through SubExpression
// again, and a..b..c nests one level per operator, so long right-associative chains count too.
bool Parser::EnterLevel() {
    if (++nestLevel_ > kMaxParserLevel) return Error("too many syntax levels");
    return true;
}

// ---------------------------------------------------------------------------------------
// Statements

bool Parser::Chunk() {
    if (!EnterLevel()) return false;
    bool isLast = false;
    // `return' and `break' end the chunk, so if another statement follows one of them, the caller
    // reports the token it did not expect.
    while (!isLast && !BlockFollow(Token())) {
        if (!Statement(isLast)) return false;
        TestNext(';');
        // Drops the temporaries of the statement, so the next one starts with the first free
        // register right above the active locals. ReturnStatement relies on this.
        fs_->SetFreeRegister(fs_->ActiveLocals());
    }
    LeaveLevel();
    return Ok();
}

bool Parser::Block() {
    BlockScope block;
    // Not a loop scope, so BreakStatement passes over it to an outer one.
    fs_->EnterBlock(block, false);
    if (!Chunk()) return false;
    fs_->LeaveBlock();
    return Ok();
}

bool Parser::Statement(bool& isLast) {
    // Taken before any token is consumed, so a missing `end' can be reported with the line of the
    // opening word.
    int line = lexer_.Line();
    isLast = false;
    switch (Token()) {
        case TK_IF: return IfStatement(line);
        case TK_WHILE: return WhileStatement(line);
        case TK_DO:
            Next();
            return Block() && CheckMatch(TK_END, TK_DO, line);
        case TK_FOR: return ForStatement(line);
        case TK_REPEAT: return RepeatStatement(line);
        case TK_FUNCTION: return FunctionStatement(line);
        case TK_LOCAL:
            Next();
            return TestNext(TK_FUNCTION) ? LocalFunction() : LocalStatement();
        case TK_RETURN: isLast = true; return ReturnStatement();
        case TK_BREAK: isLast = true; return BreakStatement();
        default: return ExpressionStatement();
    }
}

bool Parser::Condition(ExpDesc& e) {
    if (!Expression(e)) return false;
    if (e.kind == ExpKind::Nil) e.kind = ExpKind::False;  // all falses are equal here
    // Execution falls through when the value is true. The exits for false stay in e.falseList,
    // which the caller must patch; jumps taken on true, as `or' makes them, land right here.
    fs_->GoIfTrue(e);
    fs_->PatchToHere(e.trueList);
    e.trueList = NO_JUMP;
    return Ok();
}

bool Parser::TestThenBlock(ExpDesc& condition) {
    Next();  // `if' or `elseif'
    return Condition(condition) && Check(TK_THEN) && Block();
}

bool Parser::IfStatement(int line) {
    ExpDesc condition;
    int escapes = NO_JUMP;
    if (!TestThenBlock(condition)) return false;
    while (Token() == TK_ELSEIF) {
        // The finished branch's jump to the end is emitted before the false exits are patched, so
        // those land behind it, at the next test.
        fs_->Concat(escapes, fs_->Jump());
        fs_->PatchToHere(condition.falseList);
        if (!TestThenBlock(condition)) return false;
    }
    if (Token() == TK_ELSE) {
        fs_->Concat(escapes, fs_->Jump());
        fs_->PatchToHere(condition.falseList);
        Next();  // after the patch, for the line information
        if (!Block()) return false;
    } else {
        // Without `else', a failed last condition goes to the same place as the finished branches.
        fs_->Concat(escapes, condition.falseList);
    }
    fs_->PatchToHere(escapes);
    return CheckMatch(TK_END, TK_IF, line);
}

// The condition is compiled first, cut out and emitted again after the body, so each
// iteration runs one conditional jump: JMP cond; body: ...; cond: ... (true -> body).
bool Parser::WhileStatement(int line) {
    Next();
    // Enters the loop at the condition, which ends up behind the body; the target is patched once
    // the body has been compiled.
    int whileInit = fs_->Jump();
    int conditionInit = fs_->GetLabel();
    ExpDesc condition;
    if (!Expression(condition)) return false;
    if (condition.kind == ExpKind::Constant) condition.kind = ExpKind::True;  // all trues are equal here
    int conditionLine = lexer_.Line();
    fs_->GoIfFalse(condition);
    // GoIfFalse jumps on true and falls through on false, so jumps still waiting for the next
    // instruction mean false. They have to join falseList here, or they would attach to the first
    // instruction of the body.
    fs_->Concat(condition.falseList, fs_->TakePendingJumps());
    int conditionSize = fs_->Pc() - conditionInit;
    if (conditionSize > kMaxWhileCondition) return Error("`while' condition too complex");
    const std::vector<Instruction>& code = fs_->Function().code;
    // Copied before RemoveCodeFrom cuts the vector. The body then starts at conditionInit, where
    // the condition was.
    std::vector<Instruction> saved(code.begin() + conditionInit, code.end());
    fs_->RemoveCodeFrom(conditionInit);

    BlockScope loop;
    fs_->EnterBlock(loop, true);
    if (!Check(TK_DO)) return false;
    int blockInit = fs_->GetLabel();
    if (!Block()) return false;
    fs_->PatchToHere(whileInit);
    // The condition moves by the length of the body: with conditionInit 5 and a body of 20
    // instructions, shift is 20, and a list headed at 6 is headed at 26. Only the heads are
    // absolute positions, so only they are adjusted.
    int shift = fs_->Pc() - conditionInit;
    if (condition.trueList != NO_JUMP) condition.trueList += shift;
    if (condition.falseList != NO_JUMP) condition.falseList += shift;
    // Emitted with the line the condition was read on, not the line where the body ends.
    for (Instruction instruction : saved) fs_->Code(instruction, conditionLine);
    if (!CheckMatch(TK_END, TK_WHILE, line)) return false;
    fs_->LeaveBlock();
    fs_->PatchList(condition.trueList, blockInit);
    fs_->PatchToHere(condition.falseList);
    return Ok();
}

// The body's locals are not visible in the `until' condition.
bool Parser::RepeatStatement(int line) {
    int repeatInit = fs_->GetLabel();
    BlockScope loop;
    fs_->EnterBlock(loop, true);
    Next();
    if (!Block() || !CheckMatch(TK_UNTIL, TK_REPEAT, line)) return false;
    ExpDesc condition;
    if (!Condition(condition)) return false;
    // A true condition falls through and leaves the loop; a false one goes back to the start of
    // the body.
    fs_->PatchList(condition.falseList, repeatInit);
    fs_->LeaveBlock();
    return Ok();
}

bool Parser::ForStatement(int line) {
    BlockScope scope;  // holds the control variables, closed after the loop
    fs_->EnterBlock(scope, false);
    Next();
    std::string name;
    if (!CheckName(name)) return false;
    switch (Token()) {
        case '=':
            if (!NumericFor(name, line)) return false;
            break;
        case ',':
        case TK_IN:
            if (!GenericFor(name)) return false;
            break;
        default: return Error("`=' or `in' expected");
    }
    if (!CheckMatch(TK_END, TK_FOR, line)) return false;
    fs_->LeaveBlock();
    return Ok();
}

bool Parser::NumericFor(const std::string& name, int line) {
    // Start, limit and step take three consecutive registers from base. Their names are declared
    // here but activated only in ForBody, so in `for i = i, 10' the start value reads an outer i.
    int base = fs_->FreeRegister();
    if (!fs_->NewLocal(name, 0) || !fs_->NewLocal("(for limit)", 1) || !fs_->NewLocal("(for step)", 2)) return false;
    int ignored = 0;
    if (!Check('=') || !ExpressionToNextRegister(ignored) || !Check(',') || !ExpressionToNextRegister(ignored))
        return false;
    if (TestNext(',')) {
        if (!ExpressionToNextRegister(ignored)) return false;
    } else {
        // A missing step becomes the constant 1 in a register, so FORLOOP finds three values in
        // either form.
        fs_->CodeABx(OP_LOADK, fs_->FreeRegister(), fs_->NumberConstant(1.0f));
        fs_->ReserveRegisters(1);
    }
    // With start 1 and step 2 the register becomes -1, and the first FORLOOP adds 2 to make it 1
    // again.
    int index = fs_->FreeRegister() - 3;
    fs_->CodeABC(OP_SUB, index, index, index + 2);  // FORLOOP adds the step before its first test
    // ForBody finds this jump as prep - 1, so no instruction may come between it and the body. The
    // same holds for TFORPREP in GenericFor.
    fs_->Jump();
    return ForBody(base, line, 3, true);
}

bool Parser::GenericFor(const std::string& firstName) {
    int base = fs_->FreeRegister();
    int variables = 0;
    if (!fs_->NewLocal("(for generator)", variables++) || !fs_->NewLocal("(for state)", variables++) ||
        !fs_->NewLocal(firstName, variables++))
        return false;
    while (TestNext(',')) {
        std::string name;
        if (!CheckName(name) || !fs_->NewLocal(name, variables++)) return false;
    }
    if (!Check(TK_IN)) return false;
    int line = lexer_.Line();
    ExpDesc last;
    int count = 0;
    if (!ExpressionList(last, count)) return false;
    // For `for k, v in pairs(t)' variables is 4, the two hidden ones included, so the single call
    // is asked for 4 results.
    AdjustAssign(variables, count, last);
    fs_->CheckStack(3);  // room to call the generator
    fs_->CodeAsBx(OP_TFORPREP, base, NO_JUMP);
    return ForBody(base, line, variables, false);
}

bool Parser::ForBody(int base, int line, int variables, bool isNumeric) {
    fs_->ActivateLocals(variables);
    if (!Check(TK_DO)) return false;
    BlockScope loop;
    fs_->EnterBlock(loop, true);
    int prep = fs_->GetLabel();
    if (!Block()) return false;
    fs_->PatchToHere(prep - 1);  // the loop's entry jump lands on the loop instruction
    // For `for k, v in' the last operand is 4 - 3 = 1, one less than the number of named
    // variables.
    int endFor = isNumeric ? fs_->CodeAsBx(OP_FORLOOP, base, NO_JUMP)
                           : fs_->CodeABC(OP_TFORLOOP, base, 0, variables - 3);
    fs_->FixLine(line);
    // FORLOOP carries its own jump offset, while TFORLOOP is a test and needs a separate jump back
    // to the body.
    fs_->PatchList(isNumeric ? endFor : fs_->Jump(), prep);
    fs_->LeaveBlock();
    return Ok();
}

// For a.b:m the result is an indexed variable with table a.b and key m. Each Field loads what was
// read so far and leaves only the last step open, so FunctionStatement can store into it. A `:' is
// accepted once, before the last name.
bool Parser::FunctionName(ExpDesc& variable, bool& needSelf) {
    needSelf = false;
    std::string name;
    if (!CheckName(name)) return false;
    fs_->ResolveName(name, variable, true);
    while (Token() == '.') {
        if (!Field(variable)) return false;
    }
    if (Token() == ':') {
        needSelf = true;
        if (!Field(variable)) return false;
    }
    return Ok();
}

bool Parser::FunctionStatement(int line) {
    Next();
    ExpDesc variable;
    ExpDesc closure;
    bool needSelf = false;
    if (!FunctionName(variable, needSelf) || !Body(closure, needSelf, line)) return false;
    fs_->StoreVariable(variable, closure);
    fs_->FixLine(line);  // the definition happens on the `function' line
    return Ok();
}

bool Parser::LocalFunction() {
    std::string name;
    if (!CheckName(name) || !fs_->NewLocal(name, 0)) return false;
    // The local is activated before the body is read, so the function can call itself. In `local f
    // = function ... end' the name is not yet visible inside.
    ExpDesc variable(ExpKind::Local, fs_->FreeRegister());
    fs_->ReserveRegisters(1);
    fs_->ActivateLocals(1);
    ExpDesc closure;
    if (!Body(closure, false, lexer_.Line())) return false;
    fs_->StoreVariable(variable, closure);
    // Debug information sees the variable only once the closure is stored.
    fs_->ActiveLocal(fs_->ActiveLocals() - 1).startPc = fs_->Pc();
    return Ok();
}

bool Parser::LocalStatement() {
    int variables = 0;
    // The names are declared now but activated after the values, so in `local x = x' the right
    // side reads the outer x.
    do {
        std::string name;
        if (!CheckName(name) || !fs_->NewLocal(name, variables++)) return false;
    } while (TestNext(','));
    ExpDesc last;
    int count = 0;
    if (TestNext('=')) {
        if (!ExpressionList(last, count)) return false;
    }
    // Without `=' the count is 0 and last stays Void, so all the variables are set to nil.
    AdjustAssign(variables, count, last);
    fs_->ActivateLocals(variables);
    return Ok();
}

bool Parser::ReturnStatement() {
    Next();
    int first = 0;
    int count = 0;
    if (!BlockFollow(Token()) && Token() != ';') {
        ExpDesc last;
        if (!ExpressionList(last, count)) return false;
        if (last.kind == ExpKind::Call) {
            fs_->SetCallReturns(last, MULTIPLE_RETURNS);
            // A call that is the only value becomes a tail call: just the six opcode bits are
            // replaced and the operands stay as they are.
            if (count == 1) {
                Instruction& call = fs_->InstructionAt(last.info);
                call = (call & ~static_cast<Instruction>(0x3F)) | OP_TAILCALL;
            }
            // The values were pushed in order on top of the locals, so the first one sits in the
            // first register after them.
            first = fs_->ActiveLocals();
            count = MULTIPLE_RETURNS;
        } else if (count == 1) {
            // A single value need not be moved: `return x' can read a local x where it is.
            first = fs_->ExpToAnyRegister(last);
        } else {
            fs_->ExpToNextRegister(last);
            first = fs_->ActiveLocals();
        }
    }
    // B holds the count plus one: 1 for a bare return, 3 for `return a, b'.
    fs_->CodeABC(OP_RETURN, first, count + 1, 0);
    return Ok();
}

bool Parser::BreakStatement() {
    Next();
    BlockScope* block = fs_->InnermostBlock();
    bool hasUpvalue = false;
    // The jump skips the end of each block between here and the loop. If one of them has captured
    // locals, CLOSE must deal with them first, from the loop's register level upward.
    while (block && !block->isLoop) {
        hasUpvalue = hasUpvalue || block->hasUpvalue;
        block = block->previous;
    }
    if (!block) return Error("no loop to break");
    if (hasUpvalue) fs_->CodeABC(OP_CLOSE, block->activeLocals, 0, 0);
    // The loop's end is not known yet, so the exits are collected on its scope.
    fs_->Concat(block->breakList, fs_->Jump());
    return Ok();
}

bool Parser::ExpressionStatement() {
    ExpDesc first;
    if (!PrimaryExpression(first)) return false;
    if (first.kind == ExpKind::Call) {
        fs_->SetCallReturns(first, 0);  // a call statement keeps no results
        return Ok();
    }
    return Assignment(first);
}

// The targets of one assignment, read left to right. A local among them that an earlier indexed
// target reads as its table or key must give that target a copy of its value before the stores:
// each indexed target is chained to the earlier ones that read the same local register, so a
// local finds exactly the targets it affects, and a list of any length costs its length.
class Parser::AssignmentTargets {
public:
    AssignmentTargets(Lexer& lexer, int activeLocals) : lexer_(lexer), activeLocals_(activeLocals) {}
    // Gives back what Add and MakeChains charged, also when Assignment leaves early on an error.
    // held_ grows only after a charge succeeded.
    ~AssignmentTargets() { lexer_.Release(held_); }

    // A list of targets is only found too long for the registers after its values: until then
    // it is working data like any other.
    bool Add(const ExpDesc& target) {
        if (!targets_.empty()) {
            if (!lexer_.Charge(sizeof(Target))) return false;
            held_ += sizeof(Target);
        }
        const int index = static_cast<int>(targets_.size());
        targets_.push_back(Target{target, -1, -1});
        if (target.kind != ExpKind::Indexed) return true;
        // The reference stays valid below, because MakeChains resizes only chains_.
        Target& added = targets_.back();
        // In `t[1], t[2], t = ...' with t in register 0, target 0 gets nextOnTable -1 and target 1
        // gets 0, while the head for register 0 goes from 0 to 1. Redirect then visits 1 and 0.
        if (ReadsLocal(target.info)) {
            if (!MakeChains()) return false;
            added.nextOnTable = Reader(target.info, Role::Table);
            Reader(target.info, Role::Table) = index;
        }
        if (ReadsLocal(target.aux)) {
            if (!MakeChains()) return false;
            added.nextOnKey = Reader(target.aux, Role::Key);
            Reader(target.aux, Role::Key) = index;
        }
        return true;
    }

    // Points every earlier target that reads the local register `local` at register `copy`;
    // true when there was one. They read a register past the locals from then on.
    bool Redirect(int local, int copy) {
        if (chains_.empty() || !ReadsLocal(local)) return false;
        bool found = false;
        for (int i = Reader(local, Role::Table); i >= 0; i = targets_[static_cast<size_t>(i)].nextOnTable) {
            targets_[static_cast<size_t>(i)].variable.info = copy;
            found = true;
        }
        for (int i = Reader(local, Role::Key); i >= 0; i = targets_[static_cast<size_t>(i)].nextOnKey) {
            targets_[static_cast<size_t>(i)].variable.aux = copy;
            found = true;
        }
        // The redirected targets no longer read the local, so its chains start empty again. If the
        // same local is assigned twice in a row, the second time finds nothing and needs no
        // further copy.
        Reader(local, Role::Table) = -1;
        Reader(local, Role::Key) = -1;
        return found;
    }

    int Count() const { return static_cast<int>(targets_.size()); }
    const ExpDesc& At(int i) const { return targets_[static_cast<size_t>(i)].variable; }
    const ExpDesc& Last() const { return targets_.back().variable; }

private:
    struct Target {
        ExpDesc variable;
        int nextOnTable;  // the previous target whose table is the same local, or -1
        int nextOnKey;    // the previous target whose key is the same local, or -1
    };
    enum class Role { Table, Key };

    // Only the registers of active locals can be assigned in the list; an RK constant is above them.
    bool ReadsLocal(int operand) const { return operand >= 0 && operand < activeLocals_; }
    // Two heads per register, table then key: register 3 uses entries 6 and 7. MakeChains must
    // have succeeded before this is called.
    int& Reader(int local, Role role) {
        return chains_[static_cast<size_t>(2 * local + (role == Role::Key ? 1 : 0))];
    }
    // Runs only when a target reads a local, so lists of plain variables need no chains.
    bool MakeChains() {
        if (!chains_.empty()) return true;
        const size_t bytes = 2 * static_cast<size_t>(activeLocals_) * sizeof(int);
        if (!lexer_.Charge(bytes)) return false;
        held_ += bytes;
        chains_.assign(2 * static_cast<size_t>(activeLocals_), -1);
        return true;
    }

    Lexer& lexer_;
    int activeLocals_;
    std::vector<Target> targets_;
    std::vector<int> chains_;  // per local register: the last target reading it as table, as key
    size_t held_ = 0;
};

// Values are stored from the last target to the first.
bool Parser::Assignment(const ExpDesc& first) {
    AssignmentTargets targets(lexer_, fs_->ActiveLocals());
    if (!targets.Add(first)) return false;
    for (;;) {
        // The newest target is checked on each round, so `a, f() = 1' fails at the call.
        if (!IsAssignable(targets.Last().kind)) return Error("syntax error");
        if (!TestNext(',')) break;
        ExpDesc next;
        if (!PrimaryExpression(next)) return false;
        if (next.kind == ExpKind::Local) CheckConflict(targets, next);
        if (!targets.Add(next)) return false;
    }
    if (!Check('=')) return false;
    int variables = targets.Count();
    ExpDesc last;
    int count = 0;
    if (!ExpressionList(last, count)) return false;
    // With equal counts the last value goes straight to the last target. In `a, b = 1, 2' the 2 is
    // stored to b here, and the 1, left in the top register, goes to a in the loop below.
    if (count == variables) {
        fs_->SetCallReturns(last, 1);
        fs_->StoreVariable(targets.Last(), last);
    } else {
        AdjustAssign(variables, count, last);
        // Surplus values lie on top: `a = 1, 2' has one too many, so dropping one register puts
        // the 1 on top again.
        if (count > variables) fs_->SetFreeRegister(fs_->FreeRegister() - (count - variables));
        ExpDesc value(ExpKind::NonRelocatable, fs_->FreeRegister() - 1);
        fs_->StoreVariable(targets.Last(), value);
    }
    // Each value is taken from the top register, which relies on StoreVariable releasing the
    // register it stored from.
    for (int i = variables - 2; i >= 0; --i) {
        ExpDesc value(ExpKind::NonRelocatable, fs_->FreeRegister() - 1);
        fs_->StoreVariable(targets.At(i), value);
    }
    return Ok();
}

// A local assigned later in the list may be the table or key of an earlier indexed
// target: that target then uses a copy of the local's value before the assignment.
void Parser::CheckConflict(AssignmentTargets& targets, const ExpDesc& local) {
    // Redirect is given the register number before the copy exists, and the MOVE then fills that
    // same register, so nothing may be reserved in between. Reserving it afterwards keeps the
    // values of the assignment from overwriting the copy.
    if (targets.Redirect(local.info, fs_->FreeRegister())) {
        fs_->CodeABC(OP_MOVE, fs_->FreeRegister(), local.info, 0);
        fs_->ReserveRegisters(1);
    }
}

void Parser::AdjustAssign(int variables, int expressions, ExpDesc& last) {
    // For `local a, b, c = f()' extra is 3 - 1 = 2, then 3 with the call itself. The call already
    // owns one register, so 2 more are reserved and 3 results requested. For `a = 1, f()' extra
    // ends at 0 and the call keeps no results.
    int extra = variables - expressions;
    if (last.kind == ExpKind::Call) {
        ++extra;  // the call itself
        if (extra <= 0)
            extra = 0;
        else
            fs_->ReserveRegisters(extra - 1);
        fs_->SetCallReturns(last, extra);
        return;
    }
    if (last.kind != ExpKind::Void) fs_->ExpToNextRegister(last);
    if (extra > 0) {
        // `local a, b = 1' pushes the 1 and then loads nil into one more register.
        int reg = fs_->FreeRegister();
        fs_->ReserveRegisters(extra);
        fs_->LoadNil(reg, extra);
    }
}

// ---------------------------------------------------------------------------------------
// Functions

bool Parser::Body(ExpDesc& e, bool needSelf, int line) {
    if (!lexer_.Charge(sizeof(CompiledFunction))) return false;
    // Owned here until PushClosure takes it over, so a body that fails to compile is freed on
    // return.
    auto child = std::make_unique<CompiledFunction>();
    child->lineDefined = line;
    CodeGenerator* parent = fs_;
    CodeGenerator function(lexer_, parent, *child);
    fs_ = &function;
    bool ok = Check('(');
    if (ok && needSelf) {
        ok = function.NewLocal("self", 0);
        if (ok) function.ActivateLocals(1);
    }
    ok = ok && ParameterList() && Check(')') && Chunk() && CheckMatch(TK_END, TK_FUNCTION, line);
    if (ok) function.Close();
    // Set back before the first return after the swap, because the nested generator ends with this
    // call.
    fs_ = parent;
    if (!ok || !Ok()) return false;
    // Runs on the parent once the child is closed, and while the nested generator still exists to
    // supply the upvalue sources.
    parent->PushClosure(std::move(child), function.UpvalueSources(), e);
    return Ok();
}

bool Parser::ParameterList() {
    int count = 0;
    bool isVararg = false;
    if (Token() != ')') {
        do {
            switch (Token()) {
                case TK_DOTS:
                    isVararg = true;
                    Next();
                    break;
                case TK_NAME: {
                    std::string name;
                    if (!CheckName(name) || !fs_->NewLocal(name, count++)) return false;
                    break;
                }
                default: return Error("<name> or `...' expected");
            }
        } while (!isVararg && TestNext(','));
    }
    fs_->ActivateLocals(count);
    if (fs_->ActiveLocals() > kMaxParameters)
        return Error("too many parameters (limit=" + std::to_string(kMaxParameters) + ")");
    CompiledFunction& function = fs_->Function();
    // `function t:f(a, ...)' counts self and a, so this is 2. `arg' is activated afterwards and
    // stays out of the count, but the reservation below includes it and takes 3 registers. The
    // limit above keeps the count within a byte.
    function.parameterCount = static_cast<uint8_t>(fs_->ActiveLocals());
    function.isVararg = isVararg ? 1 : 0;
    if (isVararg) {
        if (!fs_->NewLocal("arg", 0)) return false;
        fs_->ActivateLocals(1);
    }
    fs_->ReserveRegisters(fs_->ActiveLocals());
    return Ok();
}

// ---------------------------------------------------------------------------------------
// Expressions

bool Parser::Expression(ExpDesc& e) {
    BinaryOp untreated = BinaryOp::None;
    // A limit of -1 lies below every left priority, so only a token that is no binary operator
    // ends the expression.
    return SubExpression(e, -1, untreated);
}

// Reads operands and operators while the next operator binds tighter than `limit'.
bool Parser::SubExpression(ExpDesc& e, int limit, BinaryOp& untreated) {
    if (!EnterLevel()) return false;
    UnaryOp unary = UnaryOperator(Token());
    if (unary != UnaryOp::None) {
        Next();
        BinaryOp ignored = BinaryOp::None;
        if (!SubExpression(e, kUnaryPriority, ignored)) return false;
        fs_->Prefix(unary, e);
    } else if (!SimpleExpression(e)) {
        return false;
    }
    BinaryOp op = BinaryOperator(Token());
    // In 1 + 2 * 3 the `+' reads its right side with limit 6; there `*' has 7 and is taken, so the
    // product is formed first. In 1 * 2 + 3 the inner call stops at `+', as 6 is not above 7, and
    // hands it back through untreated.
    while (op != BinaryOp::None && kPriorities[static_cast<int>(op)].left > limit) {
        ExpDesc right;
        BinaryOp nextOp = BinaryOp::None;
        Next();
        // Must come before the right operand is read: `and' and `or' place their conditional jump
        // here, and the other operators settle the left value first.
        fs_->Infix(op, e);
        if (!SubExpression(right, kPriorities[static_cast<int>(op)].right, nextOp)) return false;
        fs_->Posfix(op, e, right);
        op = nextOp;
    }
    LeaveLevel();
    untreated = op;
    return Ok();
}

bool Parser::SimpleExpression(ExpDesc& e) {
    switch (Token()) {
        case TK_NUMBER: e = ExpDesc(ExpKind::Constant, fs_->NumberConstant(lexer_.Current().number)); break;
        case TK_STRING: StringExpression(e, lexer_.Current().text); break;
        case TK_NIL: e = ExpDesc(ExpKind::Nil, 0); break;
        case TK_TRUE: e = ExpDesc(ExpKind::True, 0); break;
        case TK_FALSE: e = ExpDesc(ExpKind::False, 0); break;
        case '{': return TableConstructor(e);
        case TK_FUNCTION: Next(); return Body(e, false, lexer_.Line());
        default: return PrimaryExpression(e);
    }
    // The one-token cases share this step, taken after their value was read from the current
    // token. The other cases consume their own tokens and return.
    Next();
    return Ok();
}

bool Parser::PrefixExpression(ExpDesc& e) {
    switch (Token()) {
        case '(': {
            int line = lexer_.Line();
            Next();
            if (!Expression(e) || !CheckMatch(')', '(', line)) return false;
            fs_->DischargeVars(e);  // a parenthesised call yields one value
            return Ok();
        }
        case TK_NAME: {
            std::string name;
            if (!CheckName(name)) return false;
            fs_->ResolveName(name, e, true);
            return Ok();
        }
        default: return Error("unexpected symbol");
    }
}

bool Parser::PrimaryExpression(ExpDesc& e) {
    if (!PrefixExpression(e)) return false;
    // Each round adds one suffix, from left to right: in a.b[1](x) the field, the index and the
    // call each build on the result before them.
    for (;;) {
        switch (Token()) {
            case '.':
                if (!Field(e)) return false;
                break;
            case '[': {
                ExpDesc key;
                // The table goes to a register before the key is compiled, so it is evaluated
                // first.
                fs_->ExpToAnyRegister(e);
                if (!Index(key)) return false;
                fs_->Indexed(e, key);
                break;
            }
            case ':': {
                Next();
                std::string name;
                if (!CheckName(name)) return false;
                ExpDesc key;
                StringExpression(key, name);
                // Self leaves the method and the object in two neighbouring registers, so the
                // object becomes the first argument.
                fs_->Self(e, key);
                if (!FunctionArguments(e)) return false;
                break;
            }
            case '(':
            case TK_STRING:
            case '{':
                // A call needs the function in the top register, since the arguments are pushed
                // right above it.
                fs_->ExpToNextRegister(e);
                if (!FunctionArguments(e)) return false;
                break;
            default: return Ok();
        }
    }
}

bool Parser::Field(ExpDesc& e) {
    fs_->ExpToAnyRegister(e);
    Next();  // `.' or `:'
    std::string name;
    if (!CheckName(name)) return false;
    ExpDesc key;
    StringExpression(key, name);
    fs_->Indexed(e, key);
    return Ok();
}

bool Parser::Index(ExpDesc& key) {
    Next();  // `['
    if (!Expression(key)) return false;
    fs_->ExpToValue(key);
    return Check(']');
}

bool Parser::FunctionArguments(ExpDesc& f) {
    ExpDesc args;
    int line = lexer_.Line();
    switch (Token()) {
        case '(': {
            // A `(' on a new line could continue the previous expression or begin a statement, as
            // in `x = f' followed by `(g)()', so it is refused rather than guessed.
            if (line != lexer_.LastLine()) return Error("ambiguous syntax (function call x new statement)");
            Next();
            if (Token() != ')') {
                int count = 0;
                if (!ExpressionList(args, count)) return false;
                // Only the last argument can still be an open call; ExpressionList has pushed the
                // others as one value each.
                fs_->SetCallReturns(args, MULTIPLE_RETURNS);
            }
            if (!CheckMatch(')', '(', line)) return false;
            break;
        }
        case '{':
            if (!TableConstructor(args)) return false;
            break;
        case TK_STRING:
            StringExpression(args, lexer_.Current().text);
            Next();
            break;
        default: return Error("function arguments expected");
    }
    // For o:m(x) with the method in register 5, the object is in 6 and x in 7. The first free
    // register is 8, so 8 - 6 = 2 arguments are counted and B is 3.
    int base = f.info;
    int parameters = MULTIPLE_RETURNS;
    if (args.kind != ExpKind::Call) {
        if (args.kind != ExpKind::Void) fs_->ExpToNextRegister(args);
        parameters = fs_->FreeRegister() - (base + 1);
    }
    f = ExpDesc(ExpKind::Call, fs_->CodeABC(OP_CALL, base, parameters + 1, 2));
    fs_->FixLine(line);
    fs_->SetFreeRegister(base + 1);  // the call leaves one result unless changed
    return Ok();
}

// Pushes all expressions but the last to registers. The last stays open, because the caller
// decides how many results a call there should give.
bool Parser::ExpressionList(ExpDesc& last, int& count) {
    count = 1;
    if (!Expression(last)) return false;
    while (TestNext(',')) {
        fs_->ExpToNextRegister(last);
        if (!Expression(last)) return false;
        ++count;
    }
    return Ok();
}

bool Parser::ExpressionToNextRegister(int& kind) {
    ExpDesc e;
    if (!Expression(e)) return false;
    kind = static_cast<int>(e.kind);
    fs_->ExpToNextRegister(e);
    return Ok();
}

void Parser::StringExpression(ExpDesc& e, const std::string& text) {
    e = ExpDesc(ExpKind::Constant, fs_->StringConstant(text));
}

bool Parser::TableConstructor(ExpDesc& table) {
    int line = lexer_.Line();
    // Emitted with zero sizes, which are known only at the closing brace; pc is kept to fill them
    // in.
    int pc = fs_->CodeABC(OP_NEWTABLE, 0, 0, 0);
    table = ExpDesc(ExpKind::Relocatable, pc);
    fs_->ExpToNextRegister(table);  // fix it at the stack top
    Constructor constructor;
    constructor.table = table.info;
    if (!Check('{')) return false;
    do {
        TestNext(';');  // tolerated for compatibility
        if (Token() == '}') break;
        // Runs after the test for `}', so a trailing comma as in {f(),} leaves the call pending
        // and it still gives all its results.
        CloseListField(constructor);
        bool ok = true;
        switch (Token()) {
            case TK_NAME:
                // A name starts either a field, x = 1, or a list item, x + 1, and only the token
                // after it tells them apart.
                lexer_.ReadLookahead();
                ok = lexer_.Lookahead().kind == '=' ? RecordField(constructor) : ListField(constructor);
                break;
            case '[': ok = RecordField(constructor); break;
            default: ok = ListField(constructor); break;
        }
        if (!ok) return false;
    } while (TestNext(',') || TestNext(';'));
    if (!CheckMatch('}', '{', line)) return false;
    LastListField(constructor);
    // Fetched only now, because a reference taken earlier could dangle once the code vector grew.
    // Three list items and five named fields give B = 3 and C = 2 + 1 = 3, where C is a power of
    // two: room for 8.
    Instruction& newTable = fs_->InstructionAt(pc);
    newTable = SetArgB(newTable, FloatingByte(constructor.arrayCount));
    newTable = SetArgC(newTable, FloorLog2(constructor.hashCount) + 1);
    return Ok();
}

bool Parser::RecordField(Constructor& constructor) {
    int reg = fs_->FreeRegister();
    ExpDesc key;
    if (Token() == TK_NAME) {
        if (constructor.hashCount > kMaxRecordFields)
            return Error("too many items in a constructor (limit=" + std::to_string(kMaxRecordFields) + ")");
        ++constructor.hashCount;
        std::string name;
        if (!CheckName(name)) return false;
        StringExpression(key, name);
    } else if (!Index(key)) {
        return false;
    }
    if (!Check('=')) return false;
    // Settles the key as a constant or register before the value is compiled, which keeps the
    // evaluation order. The second call below then yields its operand.
    fs_->ExpToRK(key);
    ExpDesc value;
    if (!Expression(value)) return false;
    int keyOperand = fs_->ExpToRK(key);
    int valueOperand = fs_->ExpToRK(value);
    fs_->CodeABC(OP_SETTABLE, constructor.table, keyOperand, valueOperand);
    // Frees what key and value used, so waiting list items stay in consecutive registers above the
    // table.
    fs_->SetFreeRegister(reg);
    return Ok();
}

bool Parser::ListField(Constructor& constructor) {
    if (!Expression(constructor.pending)) return false;
    if (constructor.arrayCount > MAXARG_Bx)
        return Error("too many items in a constructor (limit=" + std::to_string(MAXARG_Bx) + ")");
    ++constructor.arrayCount;
    ++constructor.toStore;
    return Ok();
}

void Parser::CloseListField(Constructor& constructor) {
    if (constructor.pending.kind == ExpKind::Void) return;
    // Another field follows, so a pending call is cut to one value here.
    fs_->ExpToNextRegister(constructor.pending);
    constructor.pending = ExpDesc();
    // The 32nd item is flushed only when another field begins. Bx is then 31, the zero-based index
    // of the last item, and the registers above the table are free for the next batch.
    if (constructor.toStore == LFIELDS_PER_FLUSH) {
        fs_->CodeABx(OP_SETLIST, constructor.table, constructor.arrayCount - 1);
        constructor.toStore = 0;
        fs_->SetFreeRegister(constructor.table + 1);
    }
}

// With 40 items, 8 are left after the first flush and Bx is 39. A call in last place stays open,
// and SETLISTO stores all its results. A Void pending means that CloseListField has already pushed
// the last item because a keyed field came after it.
void Parser::LastListField(Constructor& constructor) {
    if (constructor.toStore == 0) return;
    if (constructor.pending.kind == ExpKind::Call) {
        fs_->SetCallReturns(constructor.pending, MULTIPLE_RETURNS);
        fs_->CodeABx(OP_SETLISTO, constructor.table, constructor.arrayCount - 1);
    } else {
        if (constructor.pending.kind != ExpKind::Void) fs_->ExpToNextRegister(constructor.pending);
        fs_->CodeABx(OP_SETLIST, constructor.table, constructor.arrayCount - 1);
    }
    fs_->SetFreeRegister(constructor.table + 1);
}

}  // namespace Lua50
