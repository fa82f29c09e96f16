// Runtime errors with their messages and positions, the code checker, and the debug API.

#include <algorithm>
#include <cstdio>
#include <optional>

#include "Lua50/LuaCore.h"

namespace Lua50 {

// Turns the state of a Lua call into error messages, answers debug queries, validates bytecode and
// installs hooks. Naming starts from a call frame: its saved instruction pointer gives a position,
// and the code before that position shows where a register's value came from. TypeError builds a
// message from this, RunError adds the chunk name and line, and ErrorMsg runs the handler and
// throws. Debug queries find their frame by the index lua50_getstack leaves in lua50_Debug, so
// that call comes first unless lua50_getinfo takes a function from the stack. Shared hooks are
// published in the global state and copied into individual threads.
int CurrentPc(CallInfo* ci) {
    if (!IsLuaFrame(ci)) return -1;
    // savedpc points one past the instruction being executed, hence the minus one: savedpc at code
    // + 5 gives 4.
    int pc = static_cast<int>(ci->savedpc - LuaFunc(ci)->p->code) - 1;
    // PreCall starts a frame with savedpc equal to code, which would give -1 here. It becomes 0,
    // because -1 tells callers that the frame is not a Lua one.
    return pc < 0 ? 0 : pc;
}

int CurrentLine(CallInfo* ci) {
    int pc = CurrentPc(ci);
    if (pc < 0) return -1;
    const Proto* p = LuaFunc(ci)->p;
    // Code may carry no line table at all, and then the line is 0, distinct from the -1 of a
    // non-Lua frame.
    return (p->sizelineinfo > pc) ? p->lineinfo[pc] : 0;
}

// ---- the code checker ----

namespace {

// An open call leaves a variable number of results ending at the stack top, so the next
// instruction must be one that takes its operands up to the top: B of 0, or OP_SETLISTO. The
// caller must have made sure that pc + 1 is inside the code.
bool CheckOpenOp(const Proto* pt, int pc) {
    Instruction i = pt->code[pc + 1];
    switch (GetOpCode(i)) {
        case OP_CALL:
        case OP_TAILCALL:
        case OP_RETURN: return GetArgB(i) == 0;
        case OP_SETLISTO: return true;
        default: return false;
    }
}

// Checks one instruction without running it: first the operand kinds its opcode declares, then the
// rules of the particular opcode. Every register must lie below maxstacksize and every jump must
// land inside the code.
bool CheckInstruction(const Proto* pt, int pc) {
    const int ms = pt->maxstacksize;
    const int size = pt->sizecode;
    auto reg = [ms](int r) { return r < ms; };
    // An RK operand is a register below maxstacksize or a constant numbered from MAXSTACK up, so
    // MAXSTACK + 3 needs at least four constants. Values between the two ranges are rejected.
    auto rk = [ms, pt](int r) { return r < ms || (r >= MAXSTACK && r - MAXSTACK < pt->sizek); };
    auto jumpOk = [size](int dest) { return dest >= 0 && dest < size; };
    Instruction i = pt->code[pc];
    int op = GetOpCode(i);
    // This has to come before the property table is indexed by the opcode.
    if (op >= NUM_OPCODES) return false;
    const OpProperties& props = kOpProperties[op];
    int a = GetArgA(i);
    int b = 0;
    int c = 0;
    if (!reg(a)) return false;
    switch (props.mode) {
        case iABC:
            b = GetArgB(i);
            c = GetArgC(i);
            if (props.bIsRegister) {
                if (!reg(b)) return false;
            } else if (props.bIsRK) {
                if (!rk(b)) return false;
            }
            if (props.cIsRK && !rk(c)) return false;
            break;
        case iABx:
            b = GetArgBx(i);
            if (props.bxIsConstant && b >= pt->sizek) return false;
            break;
        case iAsBx: b = GetArgsBx(i); break;
    }
    // A test either runs the jump after it or skips that jump, so both pc + 1 and pc + 2 must
    // exist.
    if (props.isTest && !(pc + 2 < size && GetOpCode(pt->code[pc + 1]) == OP_JMP)) return false;
    switch (op) {
        // A nonzero C skips the next instruction, so the one after that must exist.
        case OP_LOADBOOL: return c == 0 || pc + 2 < size;
        case OP_GETUPVAL:
        case OP_SETUPVAL: return b < pt->nups;
        case OP_GETGLOBAL:
        case OP_SETGLOBAL: return IsString(&pt->k[b]);
        case OP_SELF: return reg(a + 1);
        case OP_CONCAT: return c < MAXSTACK && b < c;
        case OP_TFORLOOP: return reg(a + c + 5) && jumpOk(pc + 1 + b);
        case OP_FORLOOP: return reg(a + 2) && jumpOk(pc + 1 + b);
        case OP_JMP:
        // Jump offsets count from the following instruction: an offset of -3 at pc 10 lands on 8.
        case OP_TFORPREP: return jumpOk(pc + 1 + b);
        case OP_CALL:
        case OP_TAILCALL:
            // B is the argument count plus one. With B of 3 the function is in a and its arguments
            // in a + 1 and a + 2, so a + b - 1 is the last register read. B of 0 means arguments
            // up to the top.
            if (b != 0 && !reg(a + b - 1)) return false;
            if (c == 0) return pc + 1 < size && CheckOpenOp(pt, pc);
            // C is the result count plus one: C of 3 writes a and a + 1, while C of 1 keeps no
            // results and needs no check.
            return c < 2 || reg(a + c - 2);
        case OP_RETURN: return b < 2 || reg(a + b - 2);
        // The low bits of Bx hold the batch's item count less one, and the items start at a + 1.
        // Low bits of 4 mean five items, the last in a + 5.
        case OP_SETLIST: return reg(a + (b & (LFIELDS_PER_FLUSH - 1)) + 1);
        case OP_CLOSURE: {
            if (b >= pt->sizep) return false;
            int nup = pt->p[b]->nups;
            // A closure is followed by one pseudo-instruction for each upvalue, saying where to
            // capture it from. They must all fit in the code and be OP_GETUPVAL or OP_MOVE.
            if (pc + nup >= size) return false;
            for (int j = 1; j <= nup; j++) {
                int op2 = GetOpCode(pt->code[pc + j]);
                if (op2 != OP_GETUPVAL && op2 != OP_MOVE) return false;
            }
            return true;
        }
        default: return true;
    }
}

}  // namespace

// The checks on the whole function come first because the walk over instructions relies on them.
// Ending in OP_RETURN keeps execution from running off the end, and also gives LastSetters::Of an
// instruction that names nothing.
bool CheckCode(const Proto* pt) {
    if (pt->maxstacksize > MAXSTACK) return false;
    // A vararg function needs one more register than its parameters, for the table AdjustVarargs
    // pushes.
    if (pt->numparams + pt->is_vararg > pt->maxstacksize) return false;
    if (pt->sizelineinfo != pt->sizecode && pt->sizelineinfo != 0) return false;
    if (pt->sizecode <= 0 || GetOpCode(pt->code[pt->sizecode - 1]) != OP_RETURN) return false;
    for (int pc = 0; pc < pt->sizecode; pc++) {
        if (!CheckInstruction(pt, pc)) return false;
    }
    return true;
}

// ---- naming the values in error messages ----

namespace {

// For every register at once, the instruction that last set it before `lastpc` on the path the
// code takes when forward jumps are followed. Naming a value through a chain of moves asks for
// several registers at the same pc, so one walk of the code serves the whole chain: crafted code
// with a long chain costs one walk, not one per step.
class LastSetters {
public:
    LastSetters(const Proto* pt, int lastpc) : pt_(pt) {
        for (int& tag : tags_) tag = -1;
        for (int pc = 0; pc < lastpc; pc++) {
            Instruction i = pt->code[pc];
            int op = GetOpCode(i);
            // kOpProperties has no entry for such an opcode, so the walk stops and keeps what it
            // has gathered.
            if (op >= NUM_OPCODES) break;
            int a = GetArgA(i);
            if (kOpProperties[op].setsA) Set(a, a, pc);
            switch (op) {
                case OP_LOADNIL: Set(a, GetArgB(i), pc); break;
                case OP_SELF: Set(a + 1, a + 1, pc); break;
                case OP_CALL:
                case OP_TAILCALL:
                // Registers from a upward are overwritten by the call or its results, so none of
                // them keeps an earlier setter.
                case OP_TFORLOOP: Set(a, kRegisters - 1, pc); break;
                case OP_JMP:
                case OP_FORLOOP: {
                    int dest = pc + 1 + GetArgsBx(i);
                    // Only a forward jump that does not pass lastpc is followed. A jump at pc 4
                    // with offset 3 has dest 8, so pc becomes 7 and the loop's increment moves it
                    // to 8; setters at 5 to 7 are ignored.
                    if (pc < dest && dest <= lastpc) pc = dest - 1;
                    break;
                }
                default: break;
            }
        }
    }

    // The code's last instruction when nothing set the register before lastpc.
    Instruction Of(int reg) const {
        int last = -1;
        if (reg >= 0 && reg < kRegisters) {
            // Goes from the register's leaf up to the root at node 1, since any range above the
            // leaf may hold the newest tag.
            for (int node = reg + kRegisters; node > 0; node >>= 1) last = std::max(last, tags_[node]);
        }
        return pt_->code[last >= 0 ? last : pt_->sizecode - 1];
    }

private:
    // Registers are the leaves of a tree of ranges; a walk only goes forward, so a later Set always
    // carries a larger pc and a register's answer is the largest tag from its leaf to the root.
    static constexpr int kRegisters = 256;  // every value of an 8-bit A

    void Set(int from, int to, int pc) {
        // Operands can reach past the last leaf, as OP_SELF does with a of 255. Clamping then
        // leaves an empty range and nothing is written.
        to = std::min(to, kRegisters - 1);
        // Covers the half-open range from l to r with as few nodes as possible. For registers 2 to
        // 5, l and r start at 258 and 262, become 129 and 131, and nodes 129 and 130 are tagged,
        // each standing for two registers.
        for (int l = from + kRegisters, r = to + kRegisters + 1; l < r; l >>= 1, r >>= 1) {
            if (l & 1) tags_[l++] = pc;
            if (r & 1) tags_[--r] = pc;
        }
    }

    const Proto* pt_;
    int tags_[2 * kRegisters];
};

const char* KName(const Proto* p, int c) {
    if (c >= MAXSTACK && IsString(&p->k[c - MAXSTACK])) return GetStr(SValue(&p->k[c - MAXSTACK]));
    return "?";
}

// Returns the kind of name and stores the name itself, or returns null when none can be given.
// Debug names of locals are tried first; failing that, the instruction that set the register is
// examined. Local numbers start at 1 and registers at 0, hence the stackpos + 1.
const char* GetObjName(CallInfo* ci, int stackpos, const char** name) {
    if (!IsLuaFrame(ci)) return nullptr;
    const Proto* p = LuaFunc(ci)->p;
    int pc = CurrentPc(ci);
    std::optional<LastSetters> setters;
    for (;;) {
        *name = GetLocalName(p, stackpos + 1, pc);
        if (*name) return "local";
        // Built only once a register turns out not to be a named local, then reused, as pc stays
        // the same along the chain.
        if (!setters) setters.emplace(p, pc);
        Instruction i = setters->Of(stackpos);
        switch (GetOpCode(i)) {
            case OP_GETGLOBAL: {
                int g = GetArgBx(i);
                if (g < p->sizek && IsString(&p->k[g])) {
                    *name = GetStr(SValue(&p->k[g]));
                    return "global";
                }
                return nullptr;
            }
            case OP_MOVE: {
                int a = GetArgA(i);
                int b = GetArgB(i);
                // Following only moves from a lower register makes stackpos shrink at each step,
                // so the loop ends. Moves between registers 0 and 1 in both directions would
                // otherwise circle forever.
                if (b >= a) return nullptr;
                stackpos = b;  // the value came from a lower register: name that one
                break;
            }
            case OP_GETTABLE:
                *name = KName(p, GetArgC(i));
                return "field";
            case OP_SELF:
                *name = KName(p, GetArgC(i));
                return "method";
            default: return nullptr;
        }
    }
}

const char* GetFuncName(lua50_State* L, CallInfo* ci, const char** name) {
    if (ci == L->base_ci) return nullptr;
    CallInfo* caller = ci - 1;
    // After a tail call the caller's current instruction called a different function, so its
    // operand would give the wrong name.
    if (!IsLuaFrame(caller) || ci->tailcalls > 0) return nullptr;
    Instruction i = LuaFunc(caller)->p->code[CurrentPc(caller)];
    if (GetOpCode(i) == OP_CALL || GetOpCode(i) == OP_TAILCALL) return GetObjName(caller, GetArgA(i), name);
    return nullptr;
}

// Compares addresses one by one, because o may point outside the stack, at a constant for example,
// where an ordering comparison of pointers has no defined meaning.
bool IsInStack(CallInfo* ci, const TValue* o) {
    for (StkId p = ci->base; p < ci->top; p++) {
        if (o == p) return true;
    }
    return false;
}

}  // namespace

// ---- raising errors ----

void FormatRuntimeError(char* out, size_t outSize, const char* source, int line, const char* message) {
    char id[256];
    ChunkId(id, source, 255);
    const char* text = id;
    if (strncmp(id, "[string \"", 9) == 0) text = id + 9;
    struct Marker {
        const char* name;
        size_t skip;
        const char* kind;
    };
    static const Marker kMarkers[] = {{"_Function", 10, "Function"}, {"_Handler", 9, "Handler"}, {"_State", 7, "State"}};
    const Marker* found = nullptr;
    const char* at = nullptr;
    for (const Marker& m : kMarkers) {
        const char* p = strstr(text, m.name);
        // The earliest marker in the text wins, whatever its place in the table.
        if (p != nullptr && (at == nullptr || p < at)) {
            at = p;
            found = &m;
        }
    }
    if (found == nullptr) {
        snprintf(out, outSize, "%s (Line %d): %s", text, line, message);
        return;
    }
    const char* fname = at + found->skip;
    // Each skip is one more than its marker's length, to pass the separator. With the marker at
    // the very end that would step beyond the terminator, so the name becomes empty instead.
    if (fname > text + strlen(text)) fname = text + strlen(text);
    size_t flen = strcspn(fname, "\"");
    snprintf(out, outSize, "[%s] %.*s.%.*s (line %d): %s", found->kind, static_cast<int>(at - text), text,
             static_cast<int>(flen), fname, line, message);
}

// Expects the error value on top of the stack. The handler is slipped in beneath it and called
// with one result, which replaces the value before the throw. An errfunc of 0 means there is no
// handler.
[[noreturn]] void ErrorMsg(lua50_State* L) {
    if (L->errfunc != 0) {
        StkId errfunc = RestoreStack(L, L->errfunc);
        if (!IsFunction(errfunc)) Throw(L, LUA50_ERRERR);
        CheckStack(L, 1);
        // CheckStack may move the stack, so the pointer is computed again from its saved offset.
        errfunc = RestoreStack(L, L->errfunc);
        SetObj(L->top, L->top - 1);
        SetObj(L->top - 1, errfunc);
        L->top++;
        Call(L, L->top - 2, 1);
    }
    Throw(L, LUA50_ERRRUN);
}

[[noreturn]] void RunError(lua50_State* L, const char* fmt, ...) {
    va_list argp;
    va_start(argp, fmt);
    PushVFString(L, fmt, argp);
    va_end(argp);
    CallInfo* ci = L->ci;
    if (IsLuaFrame(ci)) {
        const TString* message = SValue(L->top - 1);
        // The extra 600 bytes hold the chunk name, at most 255 characters, along with the kind,
        // line number and punctuation.
        size_t size = message->len + 600;
        char* out = static_cast<char*>(Realloc(L, nullptr, 0, size));
        const TString* source = LuaFunc(ci)->p->source;
        FormatRuntimeError(out, size, source ? GetStr(source) : "?", CurrentLine(ci), GetStr(message));
        TString* formatted = NewString(L, out);
        FreeBlock(L, out, size);
        SetString(L->top - 1, formatted);
    }
    ErrorMsg(L);
}

[[noreturn]] void TypeError(lua50_State* L, const TValue* o, const char* op) {
    const char* name = nullptr;
    const char* t = TypeName(o->tt);
    // Only a value in the current frame's registers can be named; its distance from the base is
    // the register number.
    const char* kind = IsInStack(L->ci, o) ? GetObjName(L->ci, static_cast<int>(o - L->base), &name) : nullptr;
    if (kind) RunError(L, "attempt to %s %s `%s' (a %s value)", op, kind, name, t);
    RunError(L, "attempt to %s a %s value", op, t);
}

[[noreturn]] void ConcatError(lua50_State* L, StkId p1, StkId p2) {
    // Strings and numbers can be concatenated, so if the first operand is one of them, the second
    // is to blame.
    if (IsString(p1) || IsNumber(p1)) p1 = p2;
    TypeError(L, p1, "concatenate");
}

[[noreturn]] void ArithError(lua50_State* L, const TValue* p1, const TValue* p2) {
    TValue temp;
    // Strings that convert to numbers count as valid: for "10" + nil the nil is reported.
    if (ToNumber(p1, &temp) != nullptr) p1 = p2;
    TypeError(L, p1, "perform arithmetic on");
}

[[noreturn]] void OrderError(lua50_State* L, const TValue* p1, const TValue* p2) {
    const char* t1 = TypeName(p1->tt);
    const char* t2 = TypeName(p2->tt);
    if (t1[2] == t2[2]) RunError(L, "attempt to compare two %s values", t1);
    RunError(L, "attempt to compare %s with %s", t1, t2);
}

}  // namespace Lua50

using namespace Lua50;

// ---- debug API ----

int lua50_getstack(lua50_State* L, int level, lua50_Debug* ar) {
    CallInfo* ci;
    for (ci = L->ci; level > 0 && ci > L->base_ci; ci--) {
        level--;
        if (IsLuaFrame(ci)) level -= ci->tailcalls;
    }
    if (level > 0 || ci == L->base_ci) return 0;
    if (level < 0) {
        // Index 0 can serve as this mark because the base frame itself is never reported.
        ar->i_ci = 0;  // a lost tail call
        return 1;
    }
    ar->i_ci = static_cast<int>(ci - L->base_ci);
    return 1;
}

namespace {

void FuncInfo(lua50_Debug* ar, const TValue* func) {
    Closure* cl = ClValue(func);
    if (cl->isC) {
        ar->source = "=[C]";
        ar->linedefined = -1;
        ar->what = "C";
    } else {
        const Proto* p = static_cast<LClosure*>(cl)->p;
        ar->source = p->source ? GetStr(p->source) : "=?";
        ar->linedefined = p->lineDefined;
        ar->what = (ar->linedefined == 0) ? "main" : "Lua";
    }
    ChunkId(ar->short_src, ar->source, LUA50_IDSIZE);
}

void InfoTailCall(lua50_Debug* ar) {
    ar->name = ar->namewhat = "";
    ar->what = "tail";
    ar->linedefined = ar->currentline = -1;
    ar->source = "=(tail call)";
    ChunkId(ar->short_src, ar->source, LUA50_IDSIZE);
    ar->nups = 0;
}

// Searches the globals by value, so a function is found under whichever matching string key comes
// first in the node array.
const char* TraverseGlobals(lua50_State* L, const TValue* f) {
    Table* g = Globals(L);
    for (int i = 0; i < SizeNode(g) && g->firstfree != nullptr; i++) {
        const Node* n = &g->node[i];
        if (RawEqualObj(&n->val, f) && IsString(&n->key)) return GetStr(SValue(&n->key));
    }
    return nullptr;
}

// An unknown letter makes the result 0, but the remaining letters are still handled.
int AuxGetInfo(lua50_State* L, const char* what, lua50_Debug* ar, const TValue* f, CallInfo* ci) {
    int status = 1;
    for (; *what; what++) {
        switch (*what) {
            case 'S': FuncInfo(ar, f); break;
            case 'l': ar->currentline = (ci != nullptr) ? CurrentLine(ci) : -1; break;
            case 'u': ar->nups = ClValue(f)->nupvalues; break;
            case 'n':
                ar->namewhat = (ci != nullptr) ? GetFuncName(L, ci, &ar->name) : nullptr;
                // When the calling instruction yields no name, a global holding the same function
                // supplies one.
                if (ar->namewhat == nullptr) {
                    ar->name = TraverseGlobals(L, f);
                    ar->namewhat = ar->name ? "global" : "";
                }
                break;
            case 'f':
                SetObj(L->top, f);
                IncrTop(L);
                break;
            default: status = 0;
        }
    }
    return status;
}

}  // namespace

int lua50_getinfo(lua50_State* L, const char* what, lua50_Debug* ar) {
    CallInfo* ci = nullptr;
    TValue f;
    if (*what == '>') {
        StkId func = L->top - 1;
        if (!IsFunction(func)) RunError(L, "value for `lua_getinfo' is not a function");
        what++;
        // Copied before the pop, so later pushes onto that slot cannot change the function being
        // described.
        f = *func;
        L->top--;
    } else if (ar->i_ci != 0) {
        ci = L->base_ci + ar->i_ci;
        f = *ci->func;
    } else {
        // A lost tail call: its function is gone, so `f` pushes nil.
        InfoTailCall(ar);
        for (; *what; what++) {
            if (*what == 'f') {
                SetNil(L->top);
                IncrTop(L);
            }
        }
        return 1;
    }
    return AuxGetInfo(L, what, ar, &f, ci);
}

const char* lua50_getlocal(lua50_State* L, const lua50_Debug* ar, int n) {
    CallInfo* ci = L->base_ci + ar->i_ci;
    if (ar->i_ci == 0 || !IsLuaFrame(ci)) return nullptr;
    const char* name = GetLocalName(LuaFunc(ci)->p, n, CurrentPc(ci));
    if (name && ci->base + (n - 1) >= ci->top) return nullptr;  // malformed debug information
    if (name) {
        CheckStack(L, 1);
        SetObj(L->top, ci->base + (n - 1));
        L->top++;
    }
    return name;
}

const char* lua50_setlocal(lua50_State* L, const lua50_Debug* ar, int n) {
    CallInfo* ci = L->base_ci + ar->i_ci;
    // The value is popped even when the call then fails, so the stack is left the same either way.
    // Its slot just above the top is still read below.
    L->top--;
    if (ar->i_ci == 0 || !IsLuaFrame(ci)) return nullptr;
    const char* name = GetLocalName(LuaFunc(ci)->p, n, CurrentPc(ci));
    // Names starting with a parenthesis belong to the hidden control variables of loops, which may
    // be read but not assigned.
    if (!name || name[0] == '(' || ci->base + (n - 1) >= ci->top) return nullptr;
    SetObj(ci->base + (n - 1), L->top);
    return name;
}

int lua50_sethook(lua50_State* L, lua50_Hook func, int mask, int count) {
    if (func == nullptr || mask == 0) {
        mask = 0;
        func = nullptr;
    }
    L->hook = func;
    L->basehookcount = count;
    L->hookcount = count;
    L->hookmask = static_cast<uint8_t>(mask);
    // Marks the hook as the thread's own, so SyncSharedHook leaves it in place.
    L->sharedhook = 0;
    return 1;
}

namespace {

// Plain stores of the hook fields, the mask last: the interpreter re-reads the mask at every
// jump and reads the rest only once it is set.
void InstallHook(lua50_State* L, lua50_Hook func, int mask, int count) {
    if (func == nullptr || mask == 0) {
        // Clearing the shared hook must not remove one the thread set for itself.
        if (!L->sharedhook) return;
        __atomic_store_n(&L->hookmask, static_cast<uint8_t>(0), __ATOMIC_RELEASE);
        L->hook = nullptr;
        L->sharedhook = 0;
        return;
    }
    L->hook = func;
    L->basehookcount = count;
    L->hookcount = count;
    L->sharedhook = 1;
    __atomic_store_n(&L->hookmask, static_cast<uint8_t>(mask), __ATOMIC_RELEASE);
}

}  // namespace

void lua50_sethookall(lua50_State* L, lua50_Hook func, int mask, int count) {
    GlobalState* g = G(L);
    if (func == nullptr || mask == 0) {
        func = nullptr;
        mask = 0;
    }
    g->sharedCount.store(count, std::memory_order_relaxed);
    g->sharedMask.store(mask, std::memory_order_relaxed);
    // The hook is stored after its count and mask, so a thread that loads this pointer in
    // SyncSharedHook also sees the values that go with it.
    g->sharedHook.store(func, std::memory_order_seq_cst);
    InstallHook(g->mainthread, func, mask, count);
    lua50_State* running = g->running.load(std::memory_order_seq_cst);
    if (running != nullptr && running != g->mainthread) InstallHook(running, func, mask, count);
}

namespace Lua50 {

// Brings one thread into line with the shared hook. If it already has that hook nothing is
// written, so its running count is not restarted.
void SyncSharedHook(lua50_State* L) {
    GlobalState* g = G(L);
    lua50_Hook func = g->sharedHook.load(std::memory_order_seq_cst);
    if (func == nullptr) {
        InstallHook(L, nullptr, 0, 0);
    } else if (!(L->hook == func && L->sharedhook)) {
        if (L->hook != nullptr && !L->sharedhook) return;  // a hook of the thread's own stays
        InstallHook(L, func, g->sharedMask.load(std::memory_order_relaxed), g->sharedCount.load(std::memory_order_relaxed));
    }
}

}  // namespace Lua50

lua50_Hook lua50_gethook(lua50_State* L) { return L->hook; }
int lua50_gethookmask(lua50_State* L) { return L->hookmask; }
int lua50_gethookcount(lua50_State* L) { return L->basehookcount; }
