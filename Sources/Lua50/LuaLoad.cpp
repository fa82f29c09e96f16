// Loading chunks: binary chunks through the reader, source text through the compiler;
// both end as a closure on the stack whose prototypes passed the code checker.

#include <string>

#include "Lua50/CompiledFunction.h"
#include "Lua50/Lexer.h"
#include "Lua50/LuaCore.h"

namespace Lua50 {

int ZFill(ZIO* z) {
    size_t size = 0;
    const char* buff = z->reader(z->L, z->data, &size);
    if (buff == nullptr || size == 0) {
        z->n = 0;
        return -1;
    }
    z->n = size - 1;
    z->p = buff;
    return static_cast<unsigned char>(*(z->p++));
}

namespace {

struct ParserArgs {
    ZIO* z;
    const char* name;
};

struct ConvertArgs {
    const CompiledFunction* compiled;
    const char* name;
    Proto* result;
};

struct SyntaxArgs {
    const char* message;
};

// Reads the whole input into the state's buffer; returns its size.
size_t ReadAll(lua50_State* L, ZIO* z, int first) {
    size_t used = 0;
    char* buffer = OpenBuffer(L, 256);
    buffer[used++] = static_cast<char>(first);
    for (;;) {
        if (z->n == 0) {
            int c = ZFill(z);
            if (c < 0) break;
            if (used + 1 > G(L)->buffsize) buffer = OpenBuffer(L, G(L)->buffsize * 2);
            buffer[used++] = static_cast<char>(c);
            continue;
        }
        if (used + z->n > G(L)->buffsize) {
            size_t want = G(L)->buffsize * 2;
            while (want < used + z->n) want *= 2;
            buffer = OpenBuffer(L, want);
        }
        memcpy(buffer + used, z->p, z->n);
        used += z->n;
        z->p += z->n;
        z->n = 0;
    }
    return used;
}

Proto* ConvertFunction(lua50_State* L, const CompiledFunction& cf, TString* parentSource, const char* name, int depth) {
    if (depth > 200) RunError(L, "bad code in %s", name);
    Proto* f = NewProto(L);
    f->source = cf.source.empty() ? parentSource : NewLString(L, cf.source.data(), cf.source.size());
    f->lineDefined = cf.lineDefined;
    f->nups = cf.upvalueCount;
    f->numparams = cf.parameterCount;
    f->is_vararg = cf.isVararg;
    f->maxstacksize = cf.maxStackSize;
    int ncode = static_cast<int>(cf.code.size());
    f->code = NewVector<Instruction>(L, ncode);
    f->sizecode = ncode;
    for (int i = 0; i < ncode; i++) f->code[i] = cf.code[static_cast<size_t>(i)];
    int nlines = static_cast<int>(cf.lineInfo.size());
    f->lineinfo = NewVector<int>(L, nlines);
    f->sizelineinfo = nlines;
    for (int i = 0; i < nlines; i++) f->lineinfo[i] = cf.lineInfo[static_cast<size_t>(i)];
    int nk = static_cast<int>(cf.constants.size());
    f->k = NewVector<TValue>(L, nk);
    for (int i = 0; i < nk; i++) SetNil(&f->k[i]);
    f->sizek = nk;
    for (int i = 0; i < nk; i++) {
        const CompiledConstant& c = cf.constants[static_cast<size_t>(i)];
        if (c.kind == CompiledConstant::Kind::Number) SetNumber(&f->k[i], c.number);
        else if (c.kind == CompiledConstant::Kind::String) SetString(&f->k[i], NewLString(L, c.text.data(), c.text.size()));
    }
    int nloc = static_cast<int>(cf.locals.size());
    f->locvars = NewVector<LocVar>(L, nloc);
    for (int i = 0; i < nloc; i++) f->locvars[i].varname = nullptr;
    f->sizelocvars = nloc;
    for (int i = 0; i < nloc; i++) {
        const CompiledLocal& lv = cf.locals[static_cast<size_t>(i)];
        f->locvars[i].varname = NewLString(L, lv.name.data(), lv.name.size());
        f->locvars[i].startpc = lv.startPc;
        f->locvars[i].endpc = lv.endPc;
    }
    int nup = static_cast<int>(cf.upvalueNames.size());
    if (nup != 0 && nup != f->nups) RunError(L, "bad code in %s", name);
    f->upvalues = NewVector<TString*>(L, nup);
    for (int i = 0; i < nup; i++) f->upvalues[i] = nullptr;
    f->sizeupvalues = nup;
    for (int i = 0; i < nup; i++) {
        const std::string& n = cf.upvalueNames[static_cast<size_t>(i)];
        f->upvalues[i] = NewLString(L, n.data(), n.size());
    }
    int np = static_cast<int>(cf.functions.size());
    f->p = NewVector<Proto*>(L, np);
    for (int i = 0; i < np; i++) f->p[i] = nullptr;
    f->sizep = np;
    for (int i = 0; i < np; i++) f->p[i] = ConvertFunction(L, *cf.functions[static_cast<size_t>(i)], f->source, name, depth + 1);
    if (!CheckCode(f)) RunError(L, "bad code in %s", name);
    return f;
}

void ConvertMain(lua50_State* L, void* ud) {
    ConvertArgs* args = static_cast<ConvertArgs*>(ud);
    args->result = ConvertFunction(L, *args->compiled, NewString(L, args->name), args->name, 0);
}

void PushSyntaxError(lua50_State* L, void* ud) {
    SetString(L->top, NewString(L, static_cast<SyntaxArgs*>(ud)->message));
    IncrTop(L);
}

void RunCountHook(lua50_State* L, void*) { CallHook(L, LUA50_HOOKCOUNT, -1); }

struct CompileWatch {
    lua50_State* L;
    int status;  // of the count hook's run that ended the compile
};

// A long compile runs the count hook now and then, as instructions do, so that a host's hook
// can end it. The hook's error cannot unwind through the compiler's C++ objects: it is caught
// here, the compile stops, and the error is raised again once they are gone.
bool AskCountHook(void* context) {
    CompileWatch* watch = static_cast<CompileWatch*>(context);
    lua50_State* L = watch->L;
    if (!(__atomic_load_n(&L->hookmask, __ATOMIC_ACQUIRE) & LUA50_MASKCOUNT)) return false;
    watch->status = RawRunProtected(L, RunCountHook, nullptr);
    return watch->status != 0;
}

// Holds the compiler's C++ objects outside any region a Lua error can unwind.
int CompileText(lua50_State* L, const char* text, size_t len, const char* name, Proto** out) {
    CompiledFunction compiled;
    std::string error;
    CompileWatch watch = {L, 0};
    CompileLimits limits;
    limits.stop = AskCountHook;
    limits.context = &watch;
    // The compiler's working data is held to what the state's limit leaves, as the state's own
    // allocations are; and as for them, garbage is collected before a compile is refused for room.
    const GlobalState* g = G(L);
    const bool held = g->memoryLimit != 0 && !g->unbudgeted;
    auto room = [g] { return g->nblocks < g->memoryLimit ? g->memoryLimit - g->nblocks : 0; };
    if (held) limits.memory = room();
    CompileFailure failure = Compile(text, len, name, limits, compiled, error);
    if (failure == CompileFailure::Memory && held) {
        CollectGarbageKeepingBuffer(L);
        if (room() > limits.memory) {
            limits.memory = room();
            failure = Compile(text, len, name, limits, compiled, error);
        }
    }
    if (failure == CompileFailure::Stopped) return watch.status;
    if (failure == CompileFailure::Memory) return LUA50_ERRMEM;
    if (failure != CompileFailure::None) {
        SyntaxArgs args = {error.c_str()};
        int status = RawRunProtected(L, PushSyntaxError, &args);
        return status != 0 ? status : LUA50_ERRSYNTAX;
    }
    ConvertArgs args = {&compiled, name, nullptr};
    int status = RawRunProtected(L, ConvertMain, &args);
    *out = args.result;
    return status;
}

void PushClosure(lua50_State* L, Proto* f) {
    LClosure* cl = static_cast<LClosure*>(NewLClosure(L, 0, Globals(L)));
    cl->p = f;
    SetClosure(L->top, cl);
    IncrTop(L);
}

void Parse(lua50_State* L, void* ud) {
    ParserArgs* p = static_cast<ParserArgs*>(ud);
    int first = ZGetc(p->z);
    if (first < 0) first = '\n';  // empty input is an empty chunk
    size_t size = ReadAll(L, p->z, first);
    Proto* f = nullptr;
    if (first == 0x1B) {
        f = UndumpBuffer(L, reinterpret_cast<const uint8_t*>(G(L)->buffer), size, p->name);
    } else {
        int status = CompileText(L, G(L)->buffer, size, p->name, &f);
        if (status != 0) Throw(L, status);
    }
    PushClosure(L, f);
}

}  // namespace

int LoadChunk(lua50_State* L, ZIO* z, const char* chunkname) {
    ParserArgs args = {z, chunkname};
    int status = ProtectedCall(L, Parse, &args, SaveStack(L, L->top), L->errfunc);
    return status;
}

}  // namespace Lua50
