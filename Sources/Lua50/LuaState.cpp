// Creating and closing states and threads.

#include <sys/random.h>

#include <chrono>
#include <cstdlib>
#include <cstring>

#include "Lua50/LuaCore.h"

namespace Lua50 {

namespace {

// Builds and tears down the shared GlobalState and its threads. lua50_open allocates the first two
// blocks by hand, then runs OpenState under protection so that a failure half way ends in
// CloseState; NewThread adds threads that share the GlobalState but own their stack. StackInit
// serves both: L does the allocating, L1 receives the stack, and PreInitState must have run on L1
// first. On closing, finalizers run while the state still works, and CloseState releases the
// memory after them.
void StackInit(lua50_State* L1, lua50_State* L) {
    L1->stack = NewVector<TValue>(L, BASIC_STACK_SIZE + EXTRA_STACK);
    L1->stacksize = BASIC_STACK_SIZE + EXTRA_STACK;
    L1->top = L1->stack;
    L1->stack_last = L1->stack + (L1->stacksize - EXTRA_STACK) - 1;
    for (int i = 0; i < L1->stacksize; i++) SetNil(&L1->stack[i]);
    L1->base_ci = NewVector<CallInfo>(L, BASIC_CI_SIZE);
    L1->ci = L1->base_ci;
    L1->ci->func = L1->top;
    SetNil(L1->top++);  // the slot of the "function" of the base frame
    L1->base = L1->ci->base = L1->top;
    L1->ci->top = L1->top + LUA50_MINSTACK;
    L1->ci->savedpc = nullptr;
    L1->ci->nresults = 0;
    L1->ci->tailcalls = 0;
    L1->ci->fresh = false;
    L1->size_ci = BASIC_CI_SIZE;
    L1->end_ci = L1->base_ci + L1->size_ci;
}

// Allocates nothing, so it cannot fail. The null pointers and zero sizes describe an empty stack,
// which is what FreeStack meets if StackInit's first allocation raises.
void PreInitState(lua50_State* L, GlobalState* g) {
    L->l_G = g;
    L->tt = LUA50_TTHREAD;
    L->marked = 0;
    L->next = nullptr;
    L->stack = nullptr;
    L->stacksize = 0;
    L->errorJmp = nullptr;
    L->hook = nullptr;
    L->hookmask = 0;
    L->basehookcount = 0;
    L->hookcount = 0;
    L->allowhook = 1;
    L->sharedhook = 0;
    L->openupval = nullptr;
    L->size_ci = 0;
    L->nCcalls = 0;
    L->baseCcalls = 0;
    L->status = 0;
    L->base_ci = L->ci = nullptr;
    L->errfunc = 0;
    L->gclist = nullptr;
    SetNil(&L->gt);
}

void FreeStack(lua50_State* L, lua50_State* L1) {
    FreeVector(L, L1->base_ci, L1->size_ci);
    FreeVector(L, L1->stack, L1->stacksize);
}

// The string table's key. Should the system's source fail, the clock and the state's address
// still differ from run to run.
void DrawStringKey(GlobalState* g) {
    // A short read counts as failure too: the key must be filled completely.
    if (getrandom(g->strt.key, sizeof(g->strt.key), 0) == static_cast<ssize_t>(sizeof(g->strt.key))) return;
    const uint64_t now = static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    g->strt.key[0] = now * 0x9E3779B97F4A7C15ull;
    g->strt.key[1] = reinterpret_cast<uintptr_t>(g) * 0xC2B2AE3D27D4EB4Full ^ now;
}

// The key is drawn before the first string is made, since stored hashes depend on it, and the
// string table is set up before NewString links into it.
void OpenState(lua50_State* L, void*) {
    GlobalState* g = G(L);
    StackInit(L, L);
    DrawStringKey(g);
    g->strt.size = 0;
    g->strt.nuse = 0;
    g->strt.hash = nullptr;
    // Buckets are picked by masking with size - 1, so the size must be a power of two.
    ResizeStringTable(L, 32);
    SetTable(&L->gt, NewTable(L, 0, 4));
    Table* registry = NewTable(L, 4, 4);
    SetTable(&g->registry, registry);
    InitTagMethods(L);
    NewString(L, "not enough memory")->reserved = 1;
    // Ends the no-collection setting of lua50_open: with 10,000 bytes held, the limit becomes
    // 40,000.
    g->GCthreshold = 4 * g->nblocks;
}

void CloseState(lua50_State* L) {
    CloseUpvals(L, L->stack);
    FreeAll(L);
    GlobalState* g = G(L);
    FreeVector(L, g->strt.hash, g->strt.size);
    FreeBlock(L, g->buffer, g->buffsize);
    FreeStack(L, L);
    // The frees above still pass L, and g was read through it, so these two blocks go last.
    RawFree(L, sizeof(lua50_State));
    RawFree(g, sizeof(GlobalState));
}

}  // namespace

lua50_State* NewThread(lua50_State* L) {
    lua50_State* L1 = static_cast<lua50_State*>(Realloc(L, nullptr, 0, sizeof(lua50_State)));
    PreInitState(L1, G(L));
    // Linked before StackInit allocates: if that raises, the thread is already on a list and not
    // lost.
    LinkObject(L, L1, LUA50_TTHREAD);
    StackInit(L1, L);
    SetObj(&L1->gt, &L->gt);
    SyncSharedHook(L1);
    return L1;
}

void FreeThread(lua50_State* L, lua50_State* L1) {
    // Closures may still hold the thread's open upvalues: close them, and keep the cells
    // alive through the sweep in progress.
    UpVal* p;
    while ((p = static_cast<UpVal*>(L1->openupval)) != nullptr) {
        // v still points into L1's stack, so the value moves into the cell before FreeStack.
        SetObj(&p->value, p->v);
        p->v = &p->value;
        L1->openupval = p->next;
        LinkObject(L, p, TUPVAL);
        p->marked = 1;
    }
    FreeStack(L, L1);
    FreeBlock(L, L1, sizeof(lua50_State));
}

}  // namespace Lua50

using namespace Lua50;

lua50_State* lua50_open() {
    GlobalState* g = static_cast<GlobalState*>(RawAllocate(sizeof(GlobalState)));
    if (g == nullptr) return nullptr;
    lua50_State* L = static_cast<lua50_State*>(RawAllocate(sizeof(lua50_State)));
    if (L == nullptr) {
        RawFree(g, sizeof(GlobalState));
        return nullptr;
    }
    memset(static_cast<void*>(g), 0, sizeof(GlobalState));
    PreInitState(L, g);
    g->mainthread = L;
    g->running.store(L, std::memory_order_relaxed);
    g->GCthreshold = static_cast<size_t>(-1);  // no collection while building the state
    g->blockSize = InstalledBlockSize();
    // These two blocks did not come through Realloc, so they are entered in the count by hand.
    g->nblocks = HeldBytes(g, sizeof(lua50_State)) + HeldBytes(g, sizeof(GlobalState));
    SetNil(&g->registry);
    SetNil(&g->nilobject);
    SetNil(&g->dummynode.key);
    SetNil(&g->dummynode.val);
    g->dummynode.next = nullptr;
    if (RawRunProtected(L, OpenState, nullptr) != 0) {
        CloseState(L);
        return nullptr;
    }
#ifdef LUA50_STRESS_MODES
    if (const char* mode = getenv("CORVANE_LUA_STRESS")) {
        g->stressGc = strcmp(mode, "gc") == 0;
        g->stressStack = strcmp(mode, "stack") == 0;
    }
#endif
    return L;
}

// Flags userdata that have a finalizer and were not queued before (bit 4), moves them from
// rootudata to the tail of tmudata, swapping bit 4 for bit 2, then runs the queue. The result
// counts those moved here, not ones already waiting.
int lua50_finalizeall(lua50_State* L) {
    L = G(L)->mainthread;
    // Run every pending finalizer; an abort ends only the one it stopped.
    GlobalState* g = G(L);
    g->finalizedAll = true;
    int due = 0;
    for (GCObject* o = g->rootudata; o != nullptr; o = o->next) {
        Udata* u = static_cast<Udata*>(o);
        if (!(o->marked & 2) && FastTM(L, u->metatable, TM_GC) != nullptr) {
            o->marked |= 4;
            ++due;
        }
    }
    // p addresses the link that leads to the current object, so unlinking the head needs no
    // special case; after an unlink p stays put, as it already leads to the next object.
    GCObject** p = &g->rootudata;
    GCObject** last = &g->tmudata;
    while (*last) last = &(*last)->next;
    while (*p) {
        GCObject* o = *p;
        if (o->marked & 4) {
            o->marked = static_cast<uint8_t>((o->marked & ~4) | 2);
            *p = o->next;
            o->next = nullptr;
            *last = o;
            last = &o->next;
        } else {
            p = &o->next;
        }
    }
    do {
        // An error leaves the call chain where it stood; return to the base frame before the next
        // attempt.
        L->ci = L->base_ci;
        L->base = L->top = L->ci->base;
        L->nCcalls = 0;
    } while (RawRunProtected(L, [](lua50_State* L1, void*) { CallGcTM(L1); }, nullptr) != 0);
    return due;
}

void lua50_close(lua50_State* L) {
    L = G(L)->mainthread;
    CloseUpvals(L, L->stack);
    // Only the userdata there when the close begins are finalized, not those their finalizers
    // make: once the host ran that pass itself, there is none left.
    if (!G(L)->finalizedAll) lua50_finalizeall(L);
    CloseState(L);
}
