// Stop-the-world mark-and-sweep collector with weak tables and userdata finalizers.

#include "Lua50/LuaCore.h"

namespace Lua50 {

namespace {

constexpr uint8_t MARK = 1;
constexpr uint8_t FINALIZED = 2;  // userdata: finalizer run or not needed

bool IsMarked(const GCObject* o) { return (o->marked & MARK) != 0; }

// A collection allocates nothing: an allocation that failed half-way through marking would leave
// marks behind (the main thread's among them), and the next collection would take what they
// cover for traversed and free what it still reaches.
struct GCState {
    lua50_State* L;
    GCObject* gray;  // linked through each object's gclist field
    Table* weak;     // traversed weak tables, linked through gclist once off the gray list
};

GCObject** GrayLink(GCObject* o) {
    switch (o->tt) {
        case LUA50_TTABLE: return &static_cast<Table*>(o)->gclist;
        case LUA50_TFUNCTION: return &static_cast<Closure*>(o)->gclist;
        case LUA50_TTHREAD: return &static_cast<lua50_State*>(o)->gclist;
        default: return &static_cast<Proto*>(o)->gclist;
    }
}

void MarkObject(GCState* st, GCObject* o);

void MarkValue(GCState* st, const TValue* v) {
    if (IsCollectable(v) && !IsMarked(v->value.gc)) MarkObject(st, v->value.gc);
}

void MarkObject(GCState* st, GCObject* o) {
    o->marked |= MARK;
    switch (o->tt) {
        case LUA50_TSTRING: break;
        case LUA50_TUSERDATA: {
            Table* mt = static_cast<Udata*>(o)->metatable;
            if (mt != nullptr && !IsMarked(mt)) MarkObject(st, mt);
            break;
        }
        default:
            *GrayLink(o) = st->gray;
            st->gray = o;
    }
}

void MarkRef(GCState* st, GCObject* o) {
    if (o != nullptr && !IsMarked(o)) MarkObject(st, o);
}

// The table's weakness as its metatable's `__mode` gives it.
void WeakMode(lua50_State* L, const Table* h, bool* weakKeys, bool* weakValues) {
    *weakKeys = *weakValues = false;
    if (h->metatable == nullptr) return;
    const TValue* mode = FastTM(L, h->metatable, TM_MODE);
    if (mode == nullptr || !IsString(mode)) return;
    *weakKeys = strchr(GetStr(SValue(mode)), 'k') != nullptr;
    *weakValues = strchr(GetStr(SValue(mode)), 'v') != nullptr;
}

void TraverseTable(GCState* st, Table* h) {
    bool weakKeys;
    bool weakValues;
    WeakMode(st->L, h, &weakKeys, &weakValues);
    if (h->metatable != nullptr) MarkRef(st, h->metatable);
    if (weakKeys || weakValues) {
        h->gclist = st->weak;
        st->weak = h;
    }
    if (!weakValues) {
        for (int i = 0; i < h->sizearray; i++) MarkValue(st, &h->array[i]);
    }
    if (h->firstfree == nullptr) return;
    for (int i = SizeNode(h) - 1; i >= 0; i--) {
        Node* n = &h->node[i];
        if (IsNil(&n->val)) continue;
        if (!weakKeys || IsString(&n->key)) MarkValue(st, &n->key);
        if (!weakValues || IsString(&n->val)) MarkValue(st, &n->val);
    }
}

void TraverseProto(GCState* st, Proto* f) {
    MarkRef(st, f->source);
    for (int i = 0; i < f->sizek; i++) MarkValue(st, &f->k[i]);
    for (int i = 0; i < f->sizeupvalues; i++) MarkRef(st, f->upvalues[i]);
    for (int i = 0; i < f->sizep; i++) MarkRef(st, f->p[i]);
    for (int i = 0; i < f->sizelocvars; i++) MarkRef(st, f->locvars[i].varname);
}

void TraverseClosure(GCState* st, Closure* cl) {
    if (cl->isC) {
        CClosure* c = static_cast<CClosure*>(cl);
        for (int i = 0; i < c->nupvalues; i++) MarkValue(st, &c->upvalue[i]);
        return;
    }
    LClosure* l = static_cast<LClosure*>(cl);
    MarkRef(st, l->env);
    MarkRef(st, l->p);
    for (int i = 0; i < l->nupvalues; i++) {
        UpVal* u = l->upvals[i];
        if (u == nullptr) continue;
        if (u->v == &u->value) u->marked |= MARK;
        MarkValue(st, u->v);
    }
}

void TraverseThread(GCState* st, lua50_State* L1) {
    MarkValue(st, &L1->gt);
    StkId lim = L1->top;
    for (CallInfo* ci = L1->base_ci; ci <= L1->ci; ci++) {
        if (lim < ci->top) lim = ci->top;
    }
    StkId o = L1->stack;
    for (; o < L1->top; o++) MarkValue(st, o);
    for (; o <= lim && o < L1->stack + L1->stacksize; o++) SetNil(o);
}

void Propagate(GCState* st) {
    while (st->gray != nullptr) {
        GCObject* o = st->gray;
        st->gray = *GrayLink(o);
        switch (o->tt) {
            case LUA50_TTABLE: TraverseTable(st, static_cast<Table*>(o)); break;
            case LUA50_TFUNCTION: TraverseClosure(st, static_cast<Closure*>(o)); break;
            case LUA50_TTHREAD: TraverseThread(st, static_cast<lua50_State*>(o)); break;
            default: TraverseProto(st, static_cast<Proto*>(o)); break;
        }
    }
}

// Strings are values, never weak; userdata being finalized leave weak values at once.
bool IsCleared(const TValue* o, bool isKey) {
    if (!IsCollectable(o)) return false;
    if (IsString(o)) {
        o->value.gc->marked |= MARK;
        return false;
    }
    (void)isKey;
    return !IsMarked(o->value.gc);
}

void ClearWeak(GCState* st, bool keys, bool values) {
    for (Table* h = st->weak; h != nullptr; h = static_cast<Table*>(h->gclist)) {
        bool weakKeys;
        bool weakValues;
        WeakMode(st->L, h, &weakKeys, &weakValues);
        if (values && weakValues) {
            for (int i = 0; i < h->sizearray; i++) {
                if (IsCleared(&h->array[i], false)) SetNil(&h->array[i]);
            }
        }
        if (h->firstfree == nullptr) continue;
        for (int i = 0; i < SizeNode(h); i++) {
            Node* n = &h->node[i];
            if (IsNil(&n->val)) continue;
            if ((keys && weakKeys && IsCleared(&n->key, true)) || (values && weakValues && IsCleared(&n->val, false)))
                SetNil(&n->val);
        }
    }
}

// Moves unreachable userdata with a `__gc` to the finalization list; returns their size.
size_t SeparateUdata(lua50_State* L) {
    GlobalState* g = G(L);
    size_t deadmem = 0;
    GCObject** p = &g->rootudata;
    GCObject** lastcollected = &g->tmudata;
    while (*lastcollected) lastcollected = &(*lastcollected)->next;
    GCObject* curr;
    while ((curr = *p) != nullptr) {
        Udata* u = static_cast<Udata*>(curr);
        if (IsMarked(curr) || (curr->marked & FINALIZED) || FastTM(L, u->metatable, TM_GC) == nullptr) {
            if (!IsMarked(curr)) curr->marked |= FINALIZED;
            p = &curr->next;
            continue;
        }
        deadmem += sizeof(Udata) + u->len;
        curr->marked |= FINALIZED;
        *p = curr->next;
        curr->next = nullptr;
        *lastcollected = curr;
        lastcollected = &curr->next;
    }
    return deadmem;
}

void FreeObject(lua50_State* L, GCObject* o) {
    switch (o->tt) {
        case TPROTO: FreeProto(L, static_cast<Proto*>(o)); break;
        case LUA50_TFUNCTION: FreeClosure(L, static_cast<Closure*>(o)); break;
        case TUPVAL: FreeBlock(L, o, sizeof(UpVal)); break;
        case LUA50_TTABLE: FreeTable(L, static_cast<Table*>(o)); break;
        case LUA50_TTHREAD: FreeThread(L, static_cast<lua50_State*>(o)); break;
        case LUA50_TSTRING:
            G(L)->strt.nuse--;
            FreeBlock(L, o, sizeof(TString) + static_cast<TString*>(o)->len + 1);
            break;
        case LUA50_TUSERDATA: FreeBlock(L, o, sizeof(Udata) + static_cast<Udata*>(o)->len); break;
        default: break;
    }
}

void SweepList(lua50_State* L, GCObject** p, bool all) {
    GCObject* curr;
    while ((curr = *p) != nullptr) {
        bool keep = !all && (IsMarked(curr) || (curr->tt == LUA50_TSTRING && static_cast<TString*>(curr)->reserved));
        if (keep) {
            curr->marked &= static_cast<uint8_t>(~MARK);
            p = &curr->next;
        } else {
            *p = curr->next;
            FreeObject(L, curr);
        }
    }
}

void SweepStrings(lua50_State* L, bool all) {
    for (int i = 0; i < G(L)->strt.size; i++) SweepList(L, &G(L)->strt.hash[i], all);
}

void Sweep(lua50_State* L, bool all) {
    SweepStrings(L, all);
    SweepList(L, &G(L)->rootudata, all);
    SweepList(L, &G(L)->rootgc, all);
}

// Both only shrink, but the string table takes its new half before it frees the old one: held to
// the memory limit, that could fail the collection that is making room under it.
void CheckSizes(lua50_State* L, bool bufferInUse) {
    GlobalState* g = G(L);
    bool wasUnbudgeted = g->unbudgeted;
    g->unbudgeted = true;
    if (g->strt.nuse < static_cast<uint32_t>(g->strt.size / 4) && g->strt.size > 64)
        ResizeStringTable(L, g->strt.size / 2);
    if (!bufferInUse && g->buffsize > 64 * 2) {
        size_t newsize = g->buffsize / 2;
        g->buffer = static_cast<char*>(Realloc(L, g->buffer, g->buffsize, newsize));
        g->buffsize = newsize;
    }
    g->unbudgeted = wasUnbudgeted;
}

void Mark(GCState* st, lua50_State* L) {
    GlobalState* g = G(L);
    MarkRef(st, g->mainthread);
    MarkValue(st, &g->mainthread->gt);
    MarkRef(st, L);
    MarkValue(st, &g->registry);
    // Userdata waiting for their finalizer still carry the mark of the collection that found
    // them: mark them afresh, so that a collection run by a finalizer keeps their metatables.
    for (GCObject* u = g->tmudata; u != nullptr; u = u->next) MarkObject(st, u);
    Propagate(st);
}

}  // namespace

void LinkObject(lua50_State* L, GCObject* o, uint8_t tt) {
    o->next = G(L)->rootgc;
    G(L)->rootgc = o;
    o->marked = 0;
    o->tt = tt;
}

namespace {

void Collect(lua50_State* L, bool bufferInUse) {
    size_t before = G(L)->nblocks;
    GCState st = {L, nullptr, nullptr};
    Mark(&st, L);
    ClearWeak(&st, false, true);
    size_t deadmem = SeparateUdata(L);
    for (GCObject* u = G(L)->tmudata; u != nullptr; u = u->next) MarkRef(&st, u);
    Propagate(&st);
    ClearWeak(&st, true, true);
    // The main thread lives outside the object lists: drop its mark by hand.
    G(L)->mainthread->marked &= static_cast<uint8_t>(~MARK);
    Sweep(L, false);
    CheckSizes(L, bufferInUse);
    size_t inuse = G(L)->nblocks;
    G(L)->GCthreshold = 2 * inuse > deadmem ? 2 * inuse - deadmem : inuse;
    // Under a memory limit, collect before the limit is reached rather than fail at it. Close
    // to it, the next collection comes when half of the room left is used, not at every check.
    if (size_t limit = G(L)->memoryLimit; limit != 0) {
        size_t cap = limit - limit / 8;
        if (G(L)->GCthreshold > cap) {
            if (inuse < cap) G(L)->GCthreshold = cap;
            else G(L)->GCthreshold = inuse + (inuse < limit ? (limit - inuse) / 2 : limit / 16);
        }
        // A collection that freed less than a step is not run again for an allocation that the
        // limit does not refuse (see MakeRoom) before the heap has grown by a step: a heap of live
        // objects then pays one collection per step of growth, not one per allocation. A step is
        // a sixteenth of the limit, or of the heap when the host has taken it past the limit.
        size_t step = (inuse > limit ? inuse : limit) / 16;
        G(L)->roomCollectAt = before >= inuse + step ? 0 : inuse + step;
    }
}

}  // namespace

void CollectGarbage(lua50_State* L) {
    Collect(L, false);
    CallGcTM(L);
}

void CollectGarbageKeepingBuffer(lua50_State* L) { Collect(L, true); }

namespace {

void RunFinalizer(lua50_State* L, void*) { Call(L, L->top - 2, 0); }

}  // namespace

// Finalizers run as any other script code does, hooks included, so that a host's count hook
// (the quit interrupt) ends one that loops. Each runs protected: a collection happens at points
// that raise no error of their own (a host's push, the host's own collection outside any
// protected call, where an error would have no handler), so a finalizer's error is dropped
// there. An abort still ends the call: it is raised again at once when a protected call runs on
// the thread; outside every protected call the host's collection just goes on. While an abort
// is on its way no finalizer starts: they wait for the next collection.
void CallGcTM(lua50_State* L) {
    GlobalState* g = G(L);
    while (g->tmudata != nullptr && L->status != ABORT_PENDING) {
        GCObject* o = g->tmudata;
        Udata* udata = static_cast<Udata*>(o);
        g->tmudata = udata->next;
        udata->marked &= static_cast<uint8_t>(~MARK);  // was marked to survive the sweep
        udata->next = g->rootudata;
        g->rootudata = o;
        const TValue* tm = FastTM(L, udata->metatable, TM_GC);
        if (tm != nullptr && IsFunction(tm)) {
            CheckStack(L, 2);
            ptrdiff_t oldtop = SaveStack(L, L->top);
            SetObj(L->top, tm);
            SetUdata(L->top + 1, udata);
            L->top += 2;
            if (ProtectedCall(L, RunFinalizer, nullptr, oldtop, 0) != 0) {
                L->top = RestoreStack(L, oldtop);
                if (L->status == ABORT_PENDING) RaisePendingAbort(L);
            }
        }
    }
}

// Freeing a thread closes its upvalues into new objects: sweep until nothing is left.
void FreeAll(lua50_State* L) {
    do {
        Sweep(L, true);
    } while (G(L)->rootgc != nullptr || G(L)->rootudata != nullptr);
}

}  // namespace Lua50
