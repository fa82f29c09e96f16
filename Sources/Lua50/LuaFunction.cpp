// Prototypes, closures and upvalue cells.

#include "Lua50/LuaCore.h"

namespace Lua50 {

namespace {

// Creates and frees prototypes and closures, and manages the cells through which Lua closures
// reach variables. An open cell points at a stack slot and sits in the thread's openupval list;
// closing it moves the value into the cell and hands the cell to the collector's list. Objects are
// freed with sizes recomputed from their own counts, so those counts must stay as they were at
// allocation.
size_t CClosureSize(int n) { return sizeof(CClosure) + sizeof(TValue) * static_cast<size_t>(n > 0 ? n - 1 : 0); }
size_t LClosureSize(int n) { return sizeof(LClosure) + sizeof(UpVal*) * static_cast<size_t>(n > 0 ? n - 1 : 0); }

}  // namespace

Proto* NewProto(lua50_State* L) {
    Proto* f = static_cast<Proto*>(Realloc(L, nullptr, 0, sizeof(Proto)));
    LinkObject(L, f, TPROTO);
    // Counts and pointers start empty because the vectors are filled in later, by allocations that
    // can raise an error: a half-built prototype can then still be traversed and freed.
    f->k = nullptr;
    f->sizek = 0;
    f->p = nullptr;
    f->sizep = 0;
    f->code = nullptr;
    f->sizecode = 0;
    f->sizelineinfo = 0;
    f->sizeupvalues = 0;
    f->nups = 0;
    f->upvalues = nullptr;
    f->numparams = 0;
    f->is_vararg = 0;
    f->maxstacksize = 0;
    f->lineinfo = nullptr;
    f->sizelocvars = 0;
    f->locvars = nullptr;
    f->lineDefined = 0;
    f->source = nullptr;
    f->gclist = nullptr;
    return f;
}

void FreeProto(lua50_State* L, Proto* f) {
    FreeVector(L, f->code, f->sizecode);
    // Releases just the array of pointers; nested prototypes are collector objects of their own.
    FreeVector(L, f->p, f->sizep);
    FreeVector(L, f->k, f->sizek);
    FreeVector(L, f->lineinfo, f->sizelineinfo);
    FreeVector(L, f->locvars, f->sizelocvars);
    FreeVector(L, f->upvalues, f->sizeupvalues);
    FreeBlock(L, f, sizeof(Proto));
}

Closure* NewCClosure(lua50_State* L, int nelems) {
    CClosure* c = static_cast<CClosure*>(Realloc(L, nullptr, 0, CClosureSize(nelems)));
    LinkObject(L, c, LUA50_TFUNCTION);
    c->isC = 1;
    // The count has to fit in 8 bits, since FreeClosure derives the block's size from it.
    c->nupvalues = static_cast<uint8_t>(nelems);
    c->gclist = nullptr;
    c->f = nullptr;
    return c;
}

Closure* NewLClosure(lua50_State* L, int nelems, Table* env) {
    LClosure* c = static_cast<LClosure*>(Realloc(L, nullptr, 0, LClosureSize(nelems)));
    LinkObject(L, c, LUA50_TFUNCTION);
    c->isC = 0;
    c->env = env;
    c->nupvalues = static_cast<uint8_t>(nelems);
    c->gclist = nullptr;
    c->p = nullptr;
    // The collector skips null cells, so a closure may be traversed before its upvalues are set.
    for (int i = 0; i < nelems; i++) c->upvals[i] = nullptr;
    return c;
}

void FreeClosure(lua50_State* L, Closure* c) {
    FreeBlock(L, c, c->isC ? CClosureSize(c->nupvalues) : LClosureSize(c->nupvalues));
}

// Open upvalues form a list ordered by stack level, highest first.
UpVal* FindUpval(lua50_State* L, StkId level) {
    GCObject** pp = &L->openupval;
    UpVal* p;
    // With cells at slots 9, 7 and 4, level 7 returns the existing cell, while level 5 stops at 4
    // and inserts a new one between 7 and 4.
    while ((p = static_cast<UpVal*>(*pp)) != nullptr && p->v >= level) {
        if (p->v == level) return p;
        pp = &p->next;
    }
    UpVal* v = static_cast<UpVal*>(Realloc(L, nullptr, 0, sizeof(UpVal)));
    v->tt = TUPVAL;
    v->marked = 1;  // open upvalues are reached through their thread's stack
    v->v = level;
    v->next = *pp;
    *pp = v;
    return v;
}

void CloseUpvals(lua50_State* L, StkId level) {
    UpVal* p;
    while ((p = static_cast<UpVal*>(L->openupval)) != nullptr && p->v >= level) {
        // The value must be copied before v is redirected to the cell's own storage.
        SetObj(&p->value, p->v);
        p->v = &p->value;
        // Unlinking comes first because LinkObject overwrites next.
        L->openupval = p->next;
        LinkObject(L, p, TUPVAL);
    }
}

const char* GetLocalName(const Proto* f, int localNumber, int pc) {
    // Numbers count from 1 over the variables live at pc. With ranges 0-10, 2-5 and 6-10, ends
    // excluded, number 2 at pc 7 is the third entry. Stopping at the first later startpc relies on
    // entries being sorted by it.
    for (int i = 0; i < f->sizelocvars && f->locvars[i].startpc <= pc; i++) {
        if (pc < f->locvars[i].endpc) {
            localNumber--;
            if (localNumber == 0) return GetStr(f->locvars[i].varname);
        }
    }
    return nullptr;
}

}  // namespace Lua50
