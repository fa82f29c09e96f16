// The interpreter loop and the operations with metamethods it relies on.

#include <cstdio>

#include "Lua50/LuaCore.h"

namespace Lua50 {

const TValue* ToNumber(const TValue* obj, TValue* n) {
    if (IsNumber(obj)) return obj;
    Number num;
    if (IsString(obj) && StrToNumber(GetStr(SValue(obj)), &num)) {
        SetNumber(n, num);
        return n;
    }
    return nullptr;
}

bool ToString(lua50_State* L, StkId obj) {
    if (IsString(obj)) return true;
    if (!IsNumber(obj)) return false;
    char s[32];
    int n = NumberToText(NValue(obj), s);
    SetString(obj, NewLString(L, s, static_cast<size_t>(n)));
    return true;
}

namespace {

// The operands may point into the stack: copy them before growing it moves the stack.
void CallTMRes(lua50_State* L, const TValue* f, const TValue* p1, const TValue* p2, StkId res) {
    ptrdiff_t result = SaveStack(L, res);
    TValue args[3] = {*f, *p1, *p2};
    CheckStack(L, 3);
    SetObj(L->top, &args[0]);
    SetObj(L->top + 1, &args[1]);
    SetObj(L->top + 2, &args[2]);
    L->top += 3;
    Call(L, L->top - 3, 1);
    res = RestoreStack(L, result);
    L->top--;
    SetObj(res, L->top);
}

void CallTM(lua50_State* L, const TValue* f, const TValue* p1, const TValue* p2, const TValue* p3) {
    TValue args[4] = {*f, *p1, *p2, *p3};
    CheckStack(L, 4);
    for (int n = 0; n < 4; n++) SetObj(L->top + n, &args[n]);
    L->top += 4;
    Call(L, L->top - 4, 0);
}

bool CallBinTM(lua50_State* L, const TValue* p1, const TValue* p2, StkId res, TMS event) {
    const TValue* tm = GetTMByObj(L, p1, event);
    if (IsNil(tm)) tm = GetTMByObj(L, p2, event);
    if (!IsFunction(tm)) return false;
    TValue handler = *tm;
    CallTMRes(L, &handler, p1, p2, res);
    return true;
}

const TValue* GetCompTM(lua50_State* L, Table* mt1, Table* mt2, TMS event) {
    const TValue* tm1 = FastTM(L, mt1, event);
    if (tm1 == nullptr) return nullptr;
    if (mt1 == mt2) return tm1;
    const TValue* tm2 = FastTM(L, mt2, event);
    if (tm2 == nullptr) return nullptr;
    return RawEqualObj(tm1, tm2) ? tm1 : nullptr;
}

int CallOrderTM(lua50_State* L, const TValue* p1, const TValue* p2, TMS event) {
    const TValue* tm1 = GetTMByObj(L, p1, event);
    if (IsNil(tm1)) return -1;
    const TValue* tm2 = GetTMByObj(L, p2, event);
    if (!RawEqualObj(tm1, tm2)) return -1;
    TValue handler = *tm1;
    CallTMRes(L, &handler, p1, p2, L->top);
    return !IsFalse(L->top);
}

// Compares strings piece by piece so that embedded zeros take part.
int StrCmp(const TString* ls, const TString* rs) {
    const char* l = GetStr(ls);
    size_t ll = ls->len;
    const char* r = GetStr(rs);
    size_t lr = rs->len;
    for (;;) {
        int temp = strcoll(l, r);
        if (temp != 0) return temp;
        size_t len = strlen(l);
        if (len == lr) return (len == ll) ? 0 : 1;
        if (len == ll) return -1;
        len++;
        l += len;
        ll -= len;
        r += len;
        lr -= len;
    }
}

bool LessEqual(lua50_State* L, const TValue* l, const TValue* r) {
    if (l->tt != r->tt) OrderError(L, l, r);
    if (IsNumber(l)) return NValue(l) <= NValue(r);
    if (IsString(l)) return StrCmp(SValue(l), SValue(r)) <= 0;
    int res = CallOrderTM(L, l, r, TM_LE);
    if (res != -1) return res != 0;
    res = CallOrderTM(L, r, l, TM_LT);
    if (res != -1) return res == 0;
    OrderError(L, l, r);
}

}  // namespace

bool LessThan(lua50_State* L, const TValue* l, const TValue* r) {
    if (l->tt != r->tt) OrderError(L, l, r);
    if (IsNumber(l)) return NValue(l) < NValue(r);
    if (IsString(l)) return StrCmp(SValue(l), SValue(r)) < 0;
    int res = CallOrderTM(L, l, r, TM_LT);
    if (res != -1) return res != 0;
    OrderError(L, l, r);
}

bool EqualObj(lua50_State* L, const TValue* t1, const TValue* t2) {
    if (t1->tt != t2->tt) return false;
    const TValue* tm;
    switch (t1->tt) {
        case LUA50_TNIL: return true;
        case LUA50_TNUMBER: return NValue(t1) == NValue(t2);
        case LUA50_TBOOLEAN: return t1->value.b == t2->value.b;
        case LUA50_TLIGHTUSERDATA: return t1->value.p == t2->value.p;
        case LUA50_TUSERDATA:
            if (UValue(t1) == UValue(t2)) return true;
            tm = GetCompTM(L, UValue(t1)->metatable, UValue(t2)->metatable, TM_EQ);
            break;
        case LUA50_TTABLE:
            if (HValue(t1) == HValue(t2)) return true;
            tm = GetCompTM(L, HValue(t1)->metatable, HValue(t2)->metatable, TM_EQ);
            break;
        default: return t1->value.gc == t2->value.gc;
    }
    if (tm == nullptr) return false;
    TValue handler = *tm;
    CallTMRes(L, &handler, t1, t2, L->top);
    return !IsFalse(L->top);
}

// Each step of a metamethod chain walks a copy of the value it reached: the value lives in a
// metatable that the walk itself may rehash (an insert into a table met on the way) or that a
// collection run by an error message may free.
void GetTable(lua50_State* L, const TValue* t, const TValue* key, StkId val) {
    TValue current = *t;
    for (int loop = 0; loop < MAXTAGLOOP; loop++) {
        const TValue* tm;
        if (IsTable(&current)) {
            Table* h = HValue(&current);
            const TValue* v = TableGet(h, key);
            if (v != nullptr && !IsNil(v)) {
                SetObj(val, v);
                return;
            }
            tm = FastTM(L, h->metatable, TM_INDEX);
            if (tm == nullptr) {
                SetNil(val);
                return;
            }
        } else {
            tm = GetTMByObj(L, &current, TM_INDEX);
            if (IsNil(tm)) TypeError(L, loop == 0 ? t : &current, "index");
        }
        if (IsFunction(tm)) {
            TValue handler = *tm;
            CallTMRes(L, &handler, &current, key, val);
            return;
        }
        current = *tm;
    }
    RunError(L, "loop in gettable");
}

void SetTableValue(lua50_State* L, const TValue* t, const TValue* key, const TValue* val) {
    TValue current = *t;
    for (int loop = 0; loop < MAXTAGLOOP; loop++) {
        const TValue* tm;
        if (IsTable(&current)) {
            Table* h = HValue(&current);
            TValue* oldval = TableSet(L, h, key);
            if (!IsNil(oldval) || (tm = FastTM(L, h->metatable, TM_NEWINDEX)) == nullptr) {
                SetObj(oldval, val);
                return;
            }
        } else {
            tm = GetTMByObj(L, &current, TM_NEWINDEX);
            if (IsNil(tm)) TypeError(L, loop == 0 ? t : &current, "index");
        }
        if (IsFunction(tm)) {
            TValue handler = *tm;
            CallTM(L, &handler, &current, key, val);
            return;
        }
        current = *tm;
    }
    RunError(L, "loop in settable");
}

namespace {

inline bool IsStringOrNumber(const TValue* o) { return o->tt == LUA50_TSTRING || o->tt == LUA50_TNUMBER; }

// Operands joined by one pass of Concat. Numbers are written out here and never interned:
// the operands are the instruction's temporaries, dead once joined.
constexpr int kConcatGroup = 16;
struct ConcatPiece {
    const char* text;
    size_t len;
};

inline void PieceOf(const TValue* o, ConcatPiece* piece, char* scratch) {
    if (IsString(o)) {
        piece->text = GetStr(SValue(o));
        piece->len = SValue(o)->len;
    } else {
        piece->len = static_cast<size_t>(NumberToText(NValue(o), scratch));
        piece->text = scratch;
    }
}

// The longest run of strings and numbers ending at `top`, at most a group's worth (a longer run
// is joined over several passes): its pieces, their count, and their joined length in `length`.
[[gnu::always_inline]] inline int GatherPieces(lua50_State* L, StkId top, int total, ConcatPiece* pieces, char (*scratch)[32], size_t* length) {
    PieceOf(top - 1, &pieces[0], scratch[0]);
    size_t tl = pieces[0].len;
    int n = 1;
    for (; n < total && n < kConcatGroup && IsStringOrNumber(top - n - 1); n++) {
        PieceOf(top - n - 1, &pieces[n], scratch[n]);
        if (pieces[n].len >= (static_cast<size_t>(1) << 31) - tl) RunError(L, "string size overflow");
        tl += pieces[n].len;
    }
    *length = tl;
    return n;
}

}  // namespace

void Concat(lua50_State* L, int total, int last) {
    do {
        StkId top = L->base + last + 1;
        int n = 2;
        if (!IsStringOrNumber(top - 2) || !IsStringOrNumber(top - 1)) {
            // A number on the left becomes text even when a metamethod then takes over.
            if (!ToString(L, top - 2) || !ToString(L, top - 1)) {
                if (!CallBinTM(L, top - 2, top - 1, top - 2, TM_CONCAT)) ConcatError(L, top - 2, top - 1);
            }
        } else if (IsString(top - 1) && SValue(top - 1)->len == 0) {
            ToString(L, top - 2);
        } else {
            ConcatPiece pieces[kConcatGroup];
            char scratch[kConcatGroup][32];
            size_t tl;
            n = GatherPieces(L, top, total, pieces, scratch, &tl);
            // Making room may collect, and a collection runs finalizers: Lua code that may move
            // the stack or change these very registers. So the pieces are taken again after it,
            // and nothing read before it is used.
            if (MakeRoom(L, 2 * tl)) {  // the buffer and the new string
                top = L->base + last + 1;
                if (!IsStringOrNumber(top - 2) || !IsStringOrNumber(top - 1)) continue;
                n = GatherPieces(L, top, total, pieces, scratch, &tl);
            }
            char* buffer = OpenBuffer(L, tl);
            tl = 0;
            for (int i = n - 1; i >= 0; i--) {
                memcpy(buffer + tl, pieces[i].text, pieces[i].len);
                tl += pieces[i].len;
            }
            SetString(top - n, NewLString(L, buffer, tl));
        }
        total -= n - 1;
        last -= n - 1;
    } while (total > 1);
}

void Arith(lua50_State* L, StkId ra, const TValue* rb, const TValue* rc, TMS op) {
    TValue tempb, tempc;
    const TValue *b, *c;
    if ((b = ToNumber(rb, &tempb)) != nullptr && (c = ToNumber(rc, &tempc)) != nullptr) {
        switch (op) {
            case TM_ADD: SetNumber(ra, NValue(b) + NValue(c)); break;
            case TM_SUB: SetNumber(ra, NValue(b) - NValue(c)); break;
            case TM_MUL: SetNumber(ra, NValue(b) * NValue(c)); break;
            case TM_DIV: SetNumber(ra, NValue(b) / NValue(c)); break;
            case TM_POW: {
                TString* name = NewString(L, "__pow");
                const TValue* f = TableGetStr(Globals(L), name);
                if (f == nullptr || !IsFunction(f)) RunError(L, "`__pow' (`^' operator) is not a function");
                TValue handler = *f;
                TValue nb = *b;
                TValue nc = *c;
                CallTMRes(L, &handler, &nb, &nc, ra);
                break;
            }
            default: break;
        }
    } else if (!CallBinTM(L, rb, rc, ra, op)) {
        ArithError(L, rb, rc);
    }
}

namespace {

int LineAt(const Proto* p, const Instruction* pc) {
    int n = static_cast<int>(pc - p->code) - 1;
    if (p->sizelineinfo == 0 || n < 0 || n >= p->sizelineinfo) return -1;
    return p->lineinfo[n];
}

void TraceExec(lua50_State* L, const Instruction* pc, const Instruction*& oldpc) {
    uint8_t mask = L->hookmask;
    CallInfo* ci = L->ci;
    ci->savedpc = pc;
    if (mask & LUA50_MASKCOUNT) {
        if (--L->hookcount == 0) {
            L->hookcount = L->basehookcount;
            CallHook(L, LUA50_HOOKCOUNT, -1);
        }
    }
    if (mask & LUA50_MASKLINE) {
        const Proto* p = LuaFunc(ci)->p;
        int newline = LineAt(p, pc);
        if (pc - 1 == p->code || oldpc == nullptr || pc <= oldpc || oldpc < p->code ||
            oldpc > p->code + p->sizecode || newline != LineAt(p, oldpc))
            CallHook(L, LUA50_HOOKLINE, newline);
        oldpc = L->ci->savedpc;
    }
}

}  // namespace

// Operands at or above MAXSTACK name constants. `kbias` is the constant array's address less
// MAXSTACK slots, so that choosing between the two arrays is a select, not a branch. Operands
// are taken from the instruction already scaled to a byte offset (one shift less).
static_assert(sizeof(TValue) == 16, "operand offsets are scaled by shifting 4 bits");
constexpr uint32_t OperandOffset(Instruction i, int pos, int maxArg) { return (i >> (pos - 4)) & (maxArg << 4); }
inline const TValue* RegisterOrConstant(StkId base, uintptr_t kbias, uint32_t offset) {
    uintptr_t array = offset >= MAXSTACK * sizeof(TValue) ? kbias : reinterpret_cast<uintptr_t>(base);
    return reinterpret_cast<const TValue*>(array + offset);
}
#define RA(i) (base + GetArgA(i))
#define RB(i) reinterpret_cast<StkId>(reinterpret_cast<char*>(base) + OperandOffset(i, POS_B, MAXARG_B))
#define RKB(i) RegisterOrConstant(base, kbias, OperandOffset(i, POS_B, MAXARG_B))
#define RKC(i) RegisterOrConstant(base, kbias, OperandOffset(i, POS_C, MAXARG_C))
#define KBX(i) (reinterpret_cast<const TValue*>(kbias) + MAXSTACK + GetArgBx(i))
// The mask is read afresh each time: a host may set a count hook from another thread to stop
// a script that never calls anything.
#define UPDATE_DISPATCH()                                                                   \
    (dispatch = (__atomic_load_n(&L->hookmask, __ATOMIC_RELAXED) & (LUA50_MASKLINE | LUA50_MASKCOUNT)) \
                    ? kTraced                                                               \
                    : kDispatch)
// Anything that can call, raise or grow the stack: save the position first, and reload
// the frame pointers after (the stack and the frame array may have moved).
#define PROTECT(x)        \
    {                     \
        ci->savedpc = pc; \
        x;                \
        ci = L->ci;       \
        base = L->base;   \
        UPDATE_DISPATCH();  \
    }
// The jump field is an unsigned value less a bias: widening it unsigned and taking off the bias
// at pointer width saves a sign extension on every jump.
inline ptrdiff_t JumpOffset(Instruction i) {
    uint32_t bx = (i >> POS_Bx) & MAXARG_Bx;
    return static_cast<ptrdiff_t>(bx) - MAXARG_sBx;
}
// Every jump looks at the hook mask again, so that a loop without calls still sees a hook set
// while it runs (a load and a select: cheaper than testing the jump's direction).
#define DOJUMP(pc, n) ((pc) += (n), UPDATE_DISPATCH())

#define ARITH_OP(op, tm)                                                     \
    {                                                                        \
        const TValue* rb = RKB(i);                                           \
        const TValue* rc = RKC(i);                                           \
        if (__builtin_expect(IsNumber(rb) && IsNumber(rc), 1)) {             \
            SetNumber(ra, NValue(rb) op NValue(rc));                         \
        } else {                                                             \
            PROTECT(Arith(L, ra, rb, rc, tm));                               \
        }                                                                    \
        NEXT();                                                              \
    }

// GCC's global common-subexpression elimination and cross-jumping would merge the dispatches
// into a few shared indirect jumps; keeping one jump per instruction handler predicts better.
#if defined(__GNUC__) && !defined(__clang__)
#define LUA50_SEPARATE_DISPATCH __attribute__((optimize("no-gcse", "no-crossjumping")))
#else
#define LUA50_SEPARATE_DISPATCH
#endif

LUA50_SEPARATE_DISPATCH void Execute(lua50_State* L) {
    // Indexed by the instruction's low byte, so the opcode is taken with one zero-extending
    // load; the two bits above the opcode select one of four copies of the table.
#define OPCODE_HANDLERS \
        &&op_MOVE, &&op_LOADK, &&op_LOADBOOL, &&op_LOADNIL, &&op_GETUPVAL, &&op_GETGLOBAL, \
        &&op_GETTABLE, &&op_SETGLOBAL, &&op_SETUPVAL, &&op_SETTABLE, &&op_NEWTABLE, &&op_SELF, \
        &&op_ADD, &&op_SUB, &&op_MUL, &&op_DIV, &&op_POW, &&op_UNM, &&op_NOT, &&op_CONCAT, \
        &&op_JMP, &&op_EQ, &&op_LT, &&op_LE, &&op_TEST, &&op_CALL, &&op_TAILCALL, &&op_RETURN, \
        &&op_FORLOOP, &&op_TFORLOOP, &&op_TFORPREP, &&op_SETLIST, &&op_SETLISTO, &&op_CLOSE, \
        &&op_CLOSURE, &&op_BAD, &&op_BAD, &&op_BAD, &&op_BAD, &&op_BAD, &&op_BAD, &&op_BAD, \
        &&op_BAD, &&op_BAD, &&op_BAD, &&op_BAD, &&op_BAD, &&op_BAD, &&op_BAD, &&op_BAD, \
        &&op_BAD, &&op_BAD, &&op_BAD, &&op_BAD, &&op_BAD, &&op_BAD, &&op_BAD, &&op_BAD, \
        &&op_BAD, &&op_BAD, &&op_BAD, &&op_BAD, &&op_BAD, &&op_BAD
    static_assert(SIZE_OP == 6, "four copies of the 64 opcodes fill a byte");
    static const void* const kDispatch[256] = {OPCODE_HANDLERS, OPCODE_HANDLERS, OPCODE_HANDLERS,
                                               OPCODE_HANDLERS};
#undef OPCODE_HANDLERS
    // While line or count hooks are set, every instruction passes through `traced` first.
    static const void* const kTraced[256] = {
#define TRACED8 &&traced, &&traced, &&traced, &&traced, &&traced, &&traced, &&traced, &&traced
#define TRACED64 TRACED8, TRACED8, TRACED8, TRACED8, TRACED8, TRACED8, TRACED8, TRACED8
        TRACED64, TRACED64, TRACED64, TRACED64};
#undef TRACED64
#undef TRACED8
    CallInfo* ci;
    LClosure* cl;
    uintptr_t kbias;
    StkId base;
    const Instruction* pc;
    const Instruction* oldpc = nullptr;
    Instruction i;
    StkId ra;
    // Hooks change only while something is called: re-read after every call.
    const void* const* dispatch;

#define NEXT()                             \
    {                                      \
        i = *pc++;                         \
        goto* dispatch[i & 0xFF];          \
    }
// Constants are reached only through `kbias`, which leaves the compiler a register to keep it in.
#define SET_CONSTANTS(proto) \
    (kbias = reinterpret_cast<uintptr_t>((proto)->k) - MAXSTACK * sizeof(TValue))

newframe:
    UPDATE_DISPATCH();
    ci = L->ci;
    cl = LuaFunc(ci);
    SET_CONSTANTS(cl->p);
    base = L->base;
    pc = ci->savedpc;
    NEXT();

traced:
    TraceExec(L, pc, oldpc);
    ci = L->ci;
    base = L->base;
    UPDATE_DISPATCH();
    goto* kDispatch[GetOpCode(i)];

op_MOVE:
    ra = RA(i);
    SetObj(ra, RB(i));
    NEXT();
op_LOADK:
    ra = RA(i);
    SetObj(ra, KBX(i));
    NEXT();
op_LOADBOOL:
    ra = RA(i);
    SetBoolean(ra, GetArgB(i));
    if (GetArgC(i)) pc++;
    NEXT();
op_LOADNIL: {
    ra = RA(i);
    StkId rb = RB(i);
    do {
        SetNil(rb--);
    } while (rb >= ra);
    NEXT();
}
op_GETUPVAL:
    ra = RA(i);
    SetObj(ra, cl->upvals[GetArgB(i)]->v);
    NEXT();
op_GETGLOBAL: {
    ra = RA(i);
    const TValue* rb = KBX(i);
    const TValue* v = TableGetStrInLine(cl->env, SValue(rb));
    if (v != nullptr && !IsNil(v)) {
        SetObj(ra, v);
    } else {
        TValue env;
        SetTable(&env, cl->env);
        PROTECT(GetTable(L, &env, rb, ra));
    }
    NEXT();
}
op_GETTABLE: {
    ra = RA(i);
    StkId rb = RB(i);
    const TValue* rc = RKC(i);
    if (IsTable(rb)) {
        const TValue* v = TableGetFast(HValue(rb), rc);
        if (v != nullptr && !IsNil(v)) {
            SetObj(ra, v);
            NEXT();
        }
    }
    PROTECT(GetTable(L, rb, rc, ra));
    NEXT();
}
op_SETGLOBAL: {
    ra = RA(i);
    const TValue* key = KBX(i);
    const TValue* v = TableGetStrInLine(cl->env, SValue(key));
    if (v != nullptr && !IsNil(v)) {
        SetObj(const_cast<TValue*>(v), ra);
    } else {
        TValue env;
        SetTable(&env, cl->env);
        PROTECT(SetTableValue(L, &env, key, ra));
    }
    NEXT();
}
op_SETUPVAL:
    ra = RA(i);
    SetObj(cl->upvals[GetArgB(i)]->v, ra);
    NEXT();
op_SETTABLE: {
    ra = RA(i);
    const TValue* rb = RKB(i);
    const TValue* rc = RKC(i);
    if (IsTable(ra)) {
        // An existing key takes the value in place; so does an empty slot of a table
        // without a metatable (no __newindex to consult).
        Table* h = HValue(ra);
        TValue* v = const_cast<TValue*>(TableGetFast(h, rb));
        if (v != nullptr && (!IsNil(v) || h->metatable == nullptr)) {
            if (IsNil(v)) h->flags = 0;
            SetObj(v, rc);
            NEXT();
        }
    }
    PROTECT(SetTableValue(L, ra, rb, rc));
    NEXT();
}
op_NEWTABLE: {
    ra = RA(i);
    int b = GetArgB(i);
    int e = b >> 3;
    int narray = e > 21 ? (1 << 25) : ((b & 7) << e);
    PROTECT({
        if (narray > (1 << MAXBITS)) RunError(L, "table overflow");
        SetTable(ra, NewTable(L, narray, GetArgC(i)));
        CheckGc(L);
    });
    NEXT();
}
op_SELF: {
    ra = RA(i);
    StkId rb = RB(i);
    const TValue* rc = RKC(i);
    SetObj(ra + 1, rb);
    if (IsTable(rb)) {
        const TValue* v = TableGetFast(HValue(rb), rc);
        if (v != nullptr && !IsNil(v)) {
            SetObj(ra, v);
            NEXT();
        }
    }
    PROTECT(GetTable(L, rb, rc, ra));
    NEXT();
}
op_ADD:
    ra = RA(i);
    ARITH_OP(+, TM_ADD)
op_SUB:
    ra = RA(i);
    ARITH_OP(-, TM_SUB)
op_MUL:
    ra = RA(i);
    ARITH_OP(*, TM_MUL)
op_DIV:
    ra = RA(i);
    ARITH_OP(/, TM_DIV)
op_POW: {
    ra = RA(i);
    const TValue* rb = RKB(i);
    const TValue* rc = RKC(i);
    PROTECT(Arith(L, ra, rb, rc, TM_POW));
    NEXT();
}
op_UNM: {
    ra = RA(i);
    const TValue* rb = RB(i);
    TValue temp;
    const TValue* n = ToNumber(rb, &temp);
    if (n != nullptr) {
        SetNumber(ra, -NValue(n));
    } else {
        TValue nil;
        SetNil(&nil);
        PROTECT({
            if (!CallBinTM(L, RB(i), &nil, ra, TM_UNM)) ArithError(L, RB(i), RB(i));
        });
    }
    NEXT();
}
op_NOT:
    ra = RA(i);
    SetBoolean(ra, IsFalse(RB(i)));
    NEXT();
op_CONCAT: {
    ra = RA(i);
    int b = GetArgB(i);
    int c = GetArgC(i);
    PROTECT({
        Concat(L, c - b + 1, c);
        CheckGc(L);
    });
    SetObj(RA(i), base + b);
    NEXT();
}
op_JMP:
    DOJUMP(pc, JumpOffset(i));
    NEXT();
op_EQ: {
    const TValue* rb = RKB(i);
    const TValue* rc = RKC(i);
    bool eq;
    if (__builtin_expect(rb->tt == rc->tt && IsNumber(rb), 1)) eq = NValue(rb) == NValue(rc);
    else PROTECT(eq = EqualObj(L, rb, rc));
    if (static_cast<int>(eq) != GetArgA(i)) {
        pc++;
        NEXT();
    }
    DOJUMP(pc, JumpOffset(*pc) + 1);
    NEXT();
}
op_LT: {
    const TValue* rb = RKB(i);
    const TValue* rc = RKC(i);
    bool lt;
    if (__builtin_expect(IsNumber(rb) && IsNumber(rc), 1)) lt = NValue(rb) < NValue(rc);
    else PROTECT(lt = LessThan(L, rb, rc));
    if (static_cast<int>(lt) != GetArgA(i)) {
        pc++;
        NEXT();
    }
    DOJUMP(pc, JumpOffset(*pc) + 1);
    NEXT();
}
op_LE: {
    const TValue* rb = RKB(i);
    const TValue* rc = RKC(i);
    bool le;
    if (__builtin_expect(IsNumber(rb) && IsNumber(rc), 1)) le = NValue(rb) <= NValue(rc);
    else PROTECT(le = LessEqual(L, rb, rc));
    if (static_cast<int>(le) != GetArgA(i)) {
        pc++;
        NEXT();
    }
    DOJUMP(pc, JumpOffset(*pc) + 1);
    NEXT();
}
op_TEST: {
    ra = RA(i);
    StkId rb = RB(i);
    if (static_cast<int>(IsFalse(rb)) == GetArgC(i)) {
        pc++;
    } else {
        SetObj(ra, rb);
        DOJUMP(pc, JumpOffset(*pc) + 1);
    }
    NEXT();
}
op_CALL: {
    ra = RA(i);
    int b = GetArgB(i);
    int nresults = GetArgC(i) - 1;
    if (b != 0) L->top = ra + b;
    else if (L->top <= ra) L->top = ra + 1;
    ci->savedpc = pc;
    if (IsFunction(ra) && L->hookmask == 0) {
        if (!ClValue(ra)->isC) {
            // Lua-to-Lua call without varargs: build the frame here.
            LClosure* callee = static_cast<LClosure*>(ClValue(ra));
            const Proto* p = callee->p;
            if (!p->is_vararg && L->stack_last - ra > p->maxstacksize + 1 && L->ci + 1 != L->end_ci) {
                StkId nbase = ra + 1;
                StkId ntop = nbase + p->maxstacksize;
                for (StkId st = L->top; st < ntop; st++) SetNil(st);
                ci = ++L->ci;
                ci->func = ra;
                ci->base = nbase;
                ci->top = ntop;
                ci->savedpc = p->code;
                ci->nresults = nresults;
                ci->tailcalls = 0;
                ci->fresh = false;
                L->base = base = nbase;
                L->top = ntop;
                cl = callee;
                SET_CONSTANTS(p);
                pc = p->code;
                NEXT();
            }
        } else if (L->stack_last - L->top > LUA50_MINSTACK && L->ci + 1 != L->end_ci) {
            // C function with room for its frame: the frame PreCall would build, then its results.
            CallInfo* cci = ++L->ci;
            cci->func = ra;
            L->base = cci->base = ra + 1;
            cci->top = L->top + LUA50_MINSTACK;
            cci->savedpc = nullptr;
            cci->nresults = nresults;
            cci->tailcalls = 0;
            cci->fresh = false;
            int n = static_cast<CClosure*>(ClValue(ra))->f(L);
            if (n >= 0) PosCall(L, L->top - n);
            goto call_returned;
        }
    }
    if (PreCall(L, ra, nresults)) goto newframe;
call_returned:
    if (__builtin_expect(L->status != 0, 0)) {
        if (L->status == YIELD_STATUS) return;
        RaisePendingAbort(L);
    }
    ci = L->ci;
    if (nresults >= 0) L->top = ci->top;
    base = L->base;
    UPDATE_DISPATCH();
    NEXT();
}
op_TAILCALL: {
    ra = RA(i);
    int b = GetArgB(i);
    if (b != 0) L->top = ra + b;
    else if (L->top <= ra) L->top = ra + 1;
    ci->savedpc = pc;
    ra = ResolveCallable(L, ra);
    base = L->base;
    if (ClValue(ra)->isC) {
        // Runs as a plain call: the frame goes on, and wants its registers back under the top.
        int nresults = GetArgC(i) - 1;
        PreCall(L, ra, nresults);
        if (L->status == YIELD_STATUS) return;
        if (L->status == ABORT_PENDING) RaisePendingAbort(L);
        ci = L->ci;
        if (nresults >= 0) L->top = ci->top;
        base = L->base;
        UPDATE_DISPATCH();
        NEXT();
    }
    if (L->openupval) CloseUpvals(L, base);
    StkId func = ci->func;
    int aux = 0;
    for (; ra + aux < L->top; aux++) SetObj(func + aux, ra + aux);
    L->top = func + aux;
    int nresults = ci->nresults;
    bool fresh = ci->fresh;
    int tailcalls = ci->tailcalls + 1;
    L->ci--;
    PreCall(L, func, nresults);
    L->ci->fresh = fresh;
    L->ci->tailcalls = tailcalls;
    goto newframe;
}
op_RETURN: {
    ra = RA(i);
    int b = GetArgB(i);
    if (b != 0) L->top = ra + b - 1;
    else if (L->top < ra) L->top = ra;
    // Open upvalues are listed from the highest stack level down: only the first can belong here.
    if (L->openupval != nullptr && static_cast<UpVal*>(L->openupval)->v >= base) CloseUpvals(L, base);
    bool fresh = ci->fresh;
    int wanted = ci->nresults;
    if (fresh || L->hookmask != 0) {
        ci->savedpc = pc;  // for the return hooks
        PosCall(L, ra);
        if (fresh) return;
    } else {
        StkId res = ci->func;
        StkId top = L->top;
        int n = wanted;
        while (n != 0 && ra < top) {
            SetObj(res++, ra++);
            n--;
        }
        while (n-- > 0) SetNil(res++);
        // Straight back to the calling Lua frame: the hook mask was found clear just above.
        ci = --L->ci;
        L->top = wanted >= 0 ? ci->top : res;
        L->base = base = ci->base;
        cl = LuaFunc(ci);
        SET_CONSTANTS(cl->p);
        pc = ci->savedpc;
        NEXT();
    }
    if (wanted >= 0) L->top = L->ci->top;
    goto newframe;
}
op_FORLOOP: {
    ra = RA(i);
    if (__builtin_expect(!IsNumber(ra) || !IsNumber(ra + 1) || !IsNumber(ra + 2), 0)) {
        if (!IsNumber(ra)) PROTECT(RunError(L, "`for' initial value must be a number"));
        if (!IsNumber(ra + 1)) {
            TValue tmp;
            const TValue* n = ToNumber(ra + 1, &tmp);
            if (n == nullptr) PROTECT(RunError(L, "`for' limit must be a number"));
            SetObj(ra + 1, n);
        }
        if (!IsNumber(ra + 2)) {
            TValue tmp;
            const TValue* n = ToNumber(ra + 2, &tmp);
            if (n == nullptr) PROTECT(RunError(L, "`for' step must be a number"));
            SetObj(ra + 2, n);
        }
    }
    Number step = NValue(ra + 2);
    Number idx = NValue(ra) + step;
    Number limit = NValue(ra + 1);
    if (__builtin_expect(step > 0, 1)) {
        if (idx <= limit) goto forloop_continue;
    } else if (idx >= limit) {
        goto forloop_continue;
    }
    NEXT();
forloop_continue:
    DOJUMP(pc, JumpOffset(i));
    ra->value.n = idx;
    NEXT();
}
op_TFORLOOP: {
    ra = RA(i);
    int nvar = GetArgC(i) + 1;
    StkId cb = ra + nvar + 2;
    SetObj(cb, ra);
    SetObj(cb + 1, ra + 1);
    SetObj(cb + 2, ra + 2);
    L->top = cb + 3;
    PROTECT(Call(L, cb, nvar));
    L->top = ci->top;
    ra = RA(i) + 2;
    cb = ra + nvar;
    do {
        nvar--;
        SetObj(ra + nvar, cb + nvar);
    } while (nvar > 0);
    if (IsNil(ra)) pc++;
    else DOJUMP(pc, JumpOffset(*pc) + 1);
    NEXT();
}
op_TFORPREP:
    ra = RA(i);
    if (IsTable(ra)) {
        SetObj(ra + 1, ra);
        PROTECT({
            const TValue* nextFn = TableGetStr(Globals(L), NewString(L, "next"));
            if (nextFn != nullptr) SetObj(RA(i), nextFn);
            else SetNil(RA(i));
        });
    }
    DOJUMP(pc, JumpOffset(i));
    NEXT();
op_SETLIST:
op_SETLISTO: {
    ra = RA(i);
    int bc = GetArgBx(i);
    int n;
    if (!IsTable(ra)) PROTECT(TypeError(L, ra, "index"));
    Table* h = HValue(ra);
    if (GetOpCode(i) == OP_SETLIST) {
        n = (bc & (LFIELDS_PER_FLUSH - 1)) + 1;
    } else {
        n = static_cast<int>(L->top - ra) - 1;
        if (n < 0) n = 0;
        L->top = ci->top;
    }
    bc &= ~(LFIELDS_PER_FLUSH - 1);
    PROTECT(for (; n > 0; n--) SetObj(TableSetNum(L, h, bc + n), ra + n));
    NEXT();
}
op_CLOSE:
    ra = RA(i);
    CloseUpvals(L, ra);
    NEXT();
op_CLOSURE: {
    ra = RA(i);
    Proto* p = cl->p->p[GetArgBx(i)];
    int nup = p->nups;
    ci->savedpc = pc;
    LClosure* ncl = static_cast<LClosure*>(NewLClosure(L, nup, cl->env));
    ncl->p = p;
    for (int j = 0; j < nup; j++, pc++) {
        if (GetOpCode(*pc) == OP_GETUPVAL) ncl->upvals[j] = cl->upvals[GetArgB(*pc)];
        else ncl->upvals[j] = FindUpval(L, base + GetArgB(*pc));
    }
    SetClosure(ra, ncl);
    PROTECT(CheckGc(L));
    NEXT();
}
op_BAD:
    PROTECT(RunError(L, "bad opcode"));
}

}  // namespace Lua50
