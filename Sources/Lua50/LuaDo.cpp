// Stack and call-frame management, calls and returns, errors and protected execution.

#include <cstdlib>

#include "Lua50/LuaCore.h"

namespace Lua50 {

[[noreturn]] void Throw(lua50_State* L, int errcode) {
    if (L->errorJmp) {
        L->errorJmp->status = errcode;
        longjmp(L->errorJmp->b, 1);
    }
    if (G(L)->panic) G(L)->panic(L);
    exit(EXIT_FAILURE);
}

int RawRunProtected(lua50_State* L, ProtectedFunction f, void* ud) {
    LongJump lj;
    lj.status = 0;
    lj.previous = L->errorJmp;
    L->errorJmp = &lj;
    if (setjmp(lj.b) == 0) f(L, ud);
    L->errorJmp = lj.previous;
    return lj.status;
}

void SetErrorObj(lua50_State* L, int errcode, StkId oldtop) {
    switch (errcode) {
        case LUA50_ERRMEM: SetString(oldtop, NewString(L, "not enough memory")); break;
        case LUA50_ERRERR: SetString(oldtop, NewString(L, "error in error handling")); break;
        default: SetObj(oldtop, L->top - 1); break;
    }
    L->top = oldtop + 1;
}

namespace {

void CorrectStack(lua50_State* L, TValue* oldstack) {
    L->top = (L->top - oldstack) + L->stack;
    for (GCObject* up = L->openupval; up != nullptr; up = up->next) {
        UpVal* uv = static_cast<UpVal*>(up);
        uv->v = (uv->v - oldstack) + L->stack;
    }
    for (CallInfo* ci = L->base_ci; ci <= L->ci; ci++) {
        ci->top = (ci->top - oldstack) + L->stack;
        ci->base = (ci->base - oldstack) + L->stack;
        ci->func = (ci->func - oldstack) + L->stack;
    }
    L->base = L->ci->base;
}

// After an error the frame array may be left above its limit: bring it back.
void RestoreStackLimit(lua50_State* L) {
    if (L->size_ci > MAXCALLS) {
        int inuse = static_cast<int>(L->ci - L->base_ci);
        if (inuse + 1 < MAXCALLS) ReallocCI(L, MAXCALLS);
    }
}

void GrowCI(lua50_State* L) {
    if (L->size_ci > MAXCALLS) Throw(L, LUA50_ERRERR);
    ReallocCI(L, 2 * L->size_ci);
    if (L->size_ci > MAXCALLS) RunError(L, "stack overflow");
}

CallInfo* NextCI(lua50_State* L) {
    if (L->ci + 1 == L->end_ci) GrowCI(L);
    return ++L->ci;
}

// Moves the extra arguments of a vararg function into its `arg` table.
void AdjustVarargs(lua50_State* L, int nfixargs, StkId base) {
    int actual = static_cast<int>(L->top - base);
    if (actual < nfixargs) {
        CheckStack(L, nfixargs - actual);
        for (; actual < nfixargs; ++actual) SetNil(L->top++);
    }
    int nvar = actual - nfixargs;
    Table* htab = NewTable(L, nvar, 1);
    for (int i = 0; i < nvar; i++) SetObj(TableSetNum(L, htab, i + 1), L->top - nvar + i);
    TValue nname;
    SetString(&nname, NewString(L, "n"));
    SetNumber(TableSet(L, htab, &nname), static_cast<Number>(nvar));
    L->top -= nvar;
    SetTable(L->top, htab);
    IncrTop(L);
}

}  // namespace

void ReallocStack(lua50_State* L, int newsize) {
    TValue* oldstack = L->stack;
    int realsize = newsize + 1 + EXTRA_STACK;
    ReallocVector(L, L->stack, L->stacksize, realsize);
    for (int i = L->stacksize; i < realsize; i++) SetNil(&L->stack[i]);
    L->stacksize = realsize;
    L->stack_last = L->stack + newsize;
    CorrectStack(L, oldstack);
}

#ifdef LUA50_STRESS_MODES
// The same stack in a new block; the old one is freed, so that what still points into it is
// caught by the sanitizer.
void MoveStack(lua50_State* L) {
    TValue* oldstack = L->stack;
    TValue* moved = NewVector<TValue>(L, L->stacksize);
    memcpy(static_cast<void*>(moved), oldstack, sizeof(TValue) * static_cast<size_t>(L->stacksize));
    L->stack_last = moved + (L->stack_last - oldstack);
    L->stack = moved;
    CorrectStack(L, oldstack);
    FreeVector(L, oldstack, L->stacksize);
}
#endif

void ReallocCI(lua50_State* L, int newsize) {
    CallInfo* oldci = L->base_ci;
    ReallocVector(L, L->base_ci, L->size_ci, newsize);
    L->size_ci = newsize;
    L->ci = (L->ci - oldci) + L->base_ci;
    L->end_ci = L->base_ci + L->size_ci;
}

void GrowStack(lua50_State* L, int n) {
    if (n <= L->stacksize) ReallocStack(L, 2 * L->stacksize);
    else ReallocStack(L, L->stacksize + n + EXTRA_STACK);
}

void CallHook(lua50_State* L, int event, int line) {
    lua50_Hook hook = L->hook;
    if (!hook || !L->allowhook) return;
    ptrdiff_t top = SaveStack(L, L->top);
    ptrdiff_t ci_top = SaveStack(L, L->ci->top);
    lua50_Debug ar;
    ar.event = event;
    ar.currentline = line;
    ar.i_ci = (event == LUA50_HOOKTAILRET) ? 0 : static_cast<int>(L->ci - L->base_ci);
    CheckStack(L, LUA50_MINSTACK);
    L->ci->top = L->top + LUA50_MINSTACK;
    L->allowhook = 0;
    hook(L, &ar);
    L->allowhook = 1;
    L->ci->top = RestoreStack(L, ci_top);
    L->top = RestoreStack(L, top);
}

// Inserts the `__call` handler below a non-function value.
static StkId TryFuncTM(lua50_State* L, StkId func) {
    const TValue* tm = GetTMByObj(L, func, TM_CALL);
    if (!IsFunction(tm)) TypeError(L, func, "call");
    ptrdiff_t funcr = SaveStack(L, func);
    CheckStack(L, 1);
    func = RestoreStack(L, funcr);
    tm = GetTMByObj(L, func, TM_CALL);
    for (StkId p = L->top; p > func; p--) SetObj(p, p - 1);
    L->top++;
    SetObj(func, tm);
    return func;
}

StkId ResolveCallable(lua50_State* L, StkId func) { return IsFunction(func) ? func : TryFuncTM(L, func); }

bool PreCall(lua50_State* L, StkId func, int nresults) {
    // The results land from `func` up, and may ask for more slots than the caller's frame or
    // the callee's own hold (a generic `for` with many names): make room for them first.
    if (nresults > 0 && L->stack_last - func <= nresults) {
        ptrdiff_t funcr = SaveStack(L, func);
        GrowStack(L, nresults);
        func = RestoreStack(L, funcr);
    }
    if (!IsFunction(func)) func = TryFuncTM(L, func);
    Closure* cl = ClValue(func);
    if (!cl->isC) {
        Proto* p = static_cast<LClosure*>(cl)->p;
        int need = p->maxstacksize > p->numparams + 1 ? p->maxstacksize : p->numparams + 1;
        ptrdiff_t funcr = SaveStack(L, func);
        CheckStack(L, need);
        func = RestoreStack(L, funcr);
        StkId base = func + 1;
        if (p->is_vararg) {
            AdjustVarargs(L, p->numparams, base);
            func = RestoreStack(L, funcr);
            base = func + 1;
        }
        CallInfo* ci = NextCI(L);
        func = RestoreStack(L, funcr);
        base = func + 1;
        ci->func = func;
        L->base = ci->base = base;
        ci->top = base + p->maxstacksize;
        ci->savedpc = p->code;
        ci->tailcalls = 0;
        ci->nresults = nresults;
        ci->fresh = false;
        for (StkId st = L->top; st < ci->top; st++) SetNil(st);
        L->top = ci->top;
        if (L->hookmask & LUA50_MASKCALL) {
            ci->savedpc++;
            CallHook(L, LUA50_HOOKCALL, -1);
            ci->savedpc--;
        }
        return true;
    }
    ptrdiff_t funcr = SaveStack(L, func);
    CheckStack(L, LUA50_MINSTACK);
    CallInfo* ci = NextCI(L);
    func = RestoreStack(L, funcr);
    ci->func = func;
    L->base = ci->base = func + 1;
    ci->top = L->top + LUA50_MINSTACK;
    ci->savedpc = nullptr;
    ci->tailcalls = 0;
    ci->nresults = nresults;
    ci->fresh = false;
    if (L->hookmask & LUA50_MASKCALL) CallHook(L, LUA50_HOOKCALL, -1);
    int n = static_cast<CClosure*>(cl)->f(L);
    if (n < 0) return false;  // yielded: the frame stays until the coroutine is resumed
    if (L->status == ABORT_PENDING) RaisePendingAbort(L);
    PosCall(L, L->top - n);
    return false;
}

void PosCall(lua50_State* L, StkId firstResult) {
    CallInfo* ci = L->ci;
    if (L->hookmask & LUA50_MASKRET) {
        ptrdiff_t fr = SaveStack(L, firstResult);
        CallHook(L, LUA50_HOOKRET, -1);
        for (int i = ci->tailcalls; i > 0 && L->allowhook; i--) CallHook(L, LUA50_HOOKTAILRET, -1);
        firstResult = RestoreStack(L, fr);
    }
    StkId res = ci->func;
    int wanted = ci->nresults;
    L->ci--;
    L->base = L->ci->base;
    if (firstResult > L->top) firstResult = L->top;
    while (wanted != 0 && firstResult < L->top) {
        SetObj(res++, firstResult++);
        wanted--;
    }
    while (wanted-- > 0) SetNil(res++);
    L->top = res;
}

void Call(lua50_State* L, StkId func, int nResults) {
    if (++L->nCcalls >= MAXCCALLS) {
        if (L->nCcalls == MAXCCALLS) RunError(L, "C stack overflow");
        else if (L->nCcalls >= (MAXCCALLS + (MAXCCALLS >> 3))) Throw(L, LUA50_ERRERR);
    }
    if (PreCall(L, func, nResults)) {
        L->ci->fresh = true;
        Execute(L);
    }
    // The collection this may start runs finalizers through Call again: counted as still inside
    // this call, a finalizer whose garbage starts the next collection nests to the C call limit
    // and fails there, instead of recursing until the C stack runs out.
    CheckGc(L);
    L->nCcalls--;
}

int ProtectedCall(lua50_State* L, ProtectedFunction func, void* u, ptrdiff_t old_top, ptrdiff_t ef) {
    int oldnCcalls = L->nCcalls;
    ptrdiff_t old_ci = L->ci - L->base_ci;
    uint8_t old_allowhooks = L->allowhook;
    ptrdiff_t old_errfunc = L->errfunc;
    L->errfunc = ef;
    int status = RawRunProtected(L, func, u);
    if (status != 0) {
        StkId oldtop = RestoreStack(L, old_top);
        CloseUpvals(L, oldtop);
        SetErrorObj(L, status, oldtop);
        L->nCcalls = oldnCcalls;
        L->ci = L->base_ci + old_ci;
        L->base = L->ci->base;
        L->allowhook = old_allowhooks;
        RestoreStackLimit(L);
    }
    L->errfunc = old_errfunc;
    if (status == LUA50_ERRABORT || L->status == ABORT_PENDING) {
        if (status == 0) {
            // A call that went well: a pending abort stays for the caller, unless the caller is
            // the host itself.
            if (L->errorJmp == nullptr) L->status = 0;
        } else if (L->errorJmp != nullptr) {
            // Inside a protected call still: the abort goes on once the caller is back in Lua.
            L->status = ABORT_PENDING;
        } else {
            // The host's own call: it gets the abort, whatever error carried it this far.
            L->status = 0;
            StkId oldtop = RestoreStack(L, old_top);
            SetString(oldtop, G(L)->abortMessage);
            L->top = oldtop + 1;
            status = LUA50_ERRABORT;
        }
    }
    return status;
}

void RaisePendingAbort(lua50_State* L) {
    L->status = 0;
    if (L->top >= L->stack_last) L->top--;
    SetString(L->top, G(L)->abortMessage);
    L->top++;
    Throw(L, LUA50_ERRABORT);
}

}  // namespace Lua50
