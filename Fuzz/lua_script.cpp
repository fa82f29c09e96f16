// Runs Lua programs generated from the fuzz bytes (a small grammar, so that nearly every input
// is a program that compiles and runs) under a small memory limit, with finalizers, coroutines,
// metamethods, tail calls and long generic `for` lists. Every run is bounded by two budgets: a
// count hook spread to every thread aborts the script once its instruction budget is spent, and a
// work budget counts what instructions do not show: every block the allocator hands out (copying
// by `..`, string building, tables), every collection (the bytes it kept alive) and every
// finalizer run. Finalizers run without hooks; they are generated without loops or calls of the
// script's own functions, and each starts by asking `spend` whether the work budget is spent, and
// returns at once if so.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "Lua50/lua50.h"
#include "Lua50/lua50aux.h"
#include "Lua50/lua50lib.h"

namespace {

class ByteSource {
public:
    ByteSource(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    bool Empty() const { return pos_ >= size_; }
    unsigned Next() { return pos_ < size_ ? data_[pos_++] : 0; }
    unsigned Pick(unsigned n) { return Next() % n; }

private:
    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
};

constexpr int kGlobals = 6;
constexpr int kMaxDepth = 4;
constexpr size_t kMaxProgram = 64 * 1024;

class ProgramGenerator {
public:
    explicit ProgramGenerator(ByteSource& in) : in_(in) {}

    std::string Program() {
        out_ = "local n0, n1 = 0, 0\n";
        locals_ = 2;
        // Most statements of the main chunk run in a protected call of their own, so that an
        // early error still leaves the rest of the program to run.
        while (!in_.Empty() && out_.size() < kMaxProgram) {
            if (in_.Pick(4) == 0) {
                Statement(0, false);
                continue;
            }
            int saved = locals_;
            out_ += "pcall(function()\n";
            Statement(1, false);
            out_ += "end)\n";
            locals_ = saved;
        }
        out_ += "\n";
        return out_;
    }

private:
    ByteSource& in_;
    std::string out_;
    int locals_ = 0;  // locals n0 … n(locals_-1) are in scope
    int fresh_ = 0;   // names of loop variables and parameters

    std::string Global() { return "g" + std::to_string(in_.Pick(kGlobals)); }
    std::string Local() { return "n" + std::to_string(in_.Pick(static_cast<unsigned>(locals_))); }
    std::string Fresh() { return "v" + std::to_string(fresh_++); }

    std::string Size() {
        static const char* const kSizes[] = {"0", "1", "7", "40", "300", "5000", "70000", "1500000"};
        return kSizes[in_.Pick(8)];
    }

    // `safe`: finalizer code, which runs without hooks: it reads only locals and literals, calls
    // nothing of the script's own and has no loops.
    std::string Expr(int depth, bool safe) {
        unsigned choice = in_.Pick(depth >= kMaxDepth ? 5 : 20);
        switch (choice) {
            case 0: return std::to_string(static_cast<int>(in_.Pick(7)) - 2);
            case 1: return "\"s" + std::to_string(in_.Pick(4)) + "\"";
            case 2: return Local();
            case 3: return safe ? "nil" : Global();
            case 4: return in_.Pick(2) ? "nil" : "true";
            case 5: return "string.rep(\"ab\", " + Size() + ")";
            case 6: {
                std::string s = Expr(depth + 1, safe);
                for (unsigned k = in_.Pick(18) + 1; k > 0; --k) s += " .. " + Expr(depth + 1, safe);
                return "(" + s + ")";
            }
            case 7: {
                static const char* const kOps[] = {"+", "-", "*", "/", "^", "==", "<", "<=", "~=", "and", "or"};
                return "(" + Expr(depth + 1, safe) + " " + kOps[in_.Pick(11)] + " " + Expr(depth + 1, safe) + ")";
            }
            case 8: {
                std::string t = "{";
                unsigned n = in_.Pick(4) == 0 ? 40 + in_.Pick(60) : in_.Pick(5);
                for (unsigned k = 0; k < n; ++k) t += (k ? ", " : "") + Expr(depth + 2, safe);
                if (in_.Pick(3) == 0) t += std::string(n ? ", " : "") + (safe ? "n0" : Call(depth + 1, false));
                return t + "}";
            }
            case 9: return FunctionExpr(depth + 1, safe);
            case 10: return safe ? "newproxy(true)" : Call(depth + 1, false);
            case 11: return "newproxy(true)";
            case 12: return safe ? "-" + Local() : "coroutine.wrap(" + FunctionExpr(depth + 1, false) + ")";
            case 13: return "tostring(" + Expr(depth + 1, safe) + ")";
            case 14: return "not " + Expr(depth + 1, safe);
            case 15: return safe ? "(n0 == nil)" : "unpack(" + Expr(depth + 1, false) + ")";
            case 16: return safe ? "\"\"" : "pcall(" + Expr(depth + 1, false) + ", " + Expr(depth + 1, false) + ")";
            case 17: return "string.sub(tostring(" + Expr(depth + 1, safe) + "), " + Size() + ")";
            case 18: return safe ? "gcinfo()" : "(" + Expr(depth + 1, false) + ")[" + Expr(depth + 1, false) + "]";
            default: return safe ? "n1" : "coroutine.yield(" + Expr(depth + 1, false) + ")";
        }
    }

    std::string ExprList(int depth, bool safe, unsigned most) {
        std::string s = Expr(depth, safe);
        for (unsigned k = in_.Pick(most); k > 0; --k) s += ", " + Expr(depth, safe);
        return s;
    }

    std::string Call(int depth, bool safe) {
        if (depth > kMaxDepth) return "tostring(n0)";
        if (safe) return "(" + FunctionExpr(depth, true) + ")(" + ExprList(depth + 1, true, 3) + ")";
        switch (in_.Pick(8)) {
            case 0: return Global() + "(" + ExprList(depth + 1, false, 4) + ")";
            case 1: return "(" + FunctionExpr(depth, false) + ")(" + ExprList(depth + 1, false, 3) + ")";
            case 2: return "coroutine.resume(" + Global() + ", " + ExprList(depth + 1, false, 3) + ")";
            case 3: return "string.gsub(" + Expr(depth + 1, false) + ", \"(%w)\", " + Expr(depth + 1, false) + ")";
            case 4: return "setmetatable(" + Expr(depth + 1, false) + ", " + Metatable(depth + 1) + ")";
            case 5: return Local() + "(" + ExprList(depth + 1, false, 3) + ")";
            case 6: return "collectgarbage(" + (in_.Pick(2) ? std::string() : Size()) + ")";
            default: return "loadstring(string.dump(" + FunctionExpr(depth, false) + "))";
        }
    }

    std::string Metatable(int depth) {
        static const char* const kEvents[] = {"__index", "__newindex", "__concat", "__add", "__eq", "__lt",
                                              "__le",    "__call",     "__unm",    "__gc",  "__mode"};
        std::string t = "{";
        for (unsigned k = in_.Pick(4) + 1; k > 0; --k) {
            const char* e = kEvents[in_.Pick(11)];
            std::string value = std::string(e) == "__mode" ? "\"kv\"" : FunctionExpr(depth + 1, false);
            t += std::string(e) + " = " + value + ", ";
        }
        return t + "}";
    }

    // `prologue`: a first statement of the body.
    std::string FunctionExpr(int depth, bool safe, const char* prologue = "") {
        // Lua 5.0 reaches a function's extra arguments through `arg`: `...` is no expression.
        if (depth > kMaxDepth) return std::string("function(...) ") + prologue + " return unpack(arg) end";
        std::string s = "function(";
        int params = static_cast<int>(in_.Pick(4));
        int savedLocals = locals_;
        std::string body;
        // Parameters are new locals of the body.
        for (int k = 0; k < params; ++k) {
            s += (k ? ", " : "") + std::string("n") + std::to_string(locals_++);
        }
        if (in_.Pick(3) == 0) s += params ? ", ..." : "...";
        s += ")\n";
        s += prologue;
        std::string saved;
        saved.swap(out_);
        for (unsigned k = in_.Pick(4) + 1; k > 0 && depth < kMaxDepth + 2; --k) Statement(depth + 1, safe);
        Return(depth + 1, safe);
        body.swap(out_);
        out_.swap(saved);
        locals_ = savedLocals;
        return s + body + "end";
    }

    void Return(int depth, bool safe) {
        switch (in_.Pick(4)) {
            case 0: out_ += "return " + Call(depth, safe) + "\n"; break;  // a tail call
            case 1: out_ += "return " + ExprList(depth, safe, 4) + "\n"; break;
            default: break;
        }
    }

    void Block(int depth, bool safe) {
        int saved = locals_;
        for (unsigned k = in_.Pick(3) + 1; k > 0; --k) Statement(depth + 1, safe);
        locals_ = saved;
    }

    void Statement(int depth, bool safe) {
        if (depth > kMaxDepth + 2) return;
        switch (in_.Pick(16)) {
            case 0:
            case 1: {
                unsigned n = in_.Pick(4) == 0 ? 20 + in_.Pick(50) : in_.Pick(3) + 1;
                std::string names;
                int first = locals_;
                // Few locals in the main chunk: a function reaches at most 32 upvalues.
                int most = depth == 0 ? 24 : 150;
                for (unsigned k = 0; k < n && locals_ < most; ++k) names += (k ? ", " : "") + std::string("n") + std::to_string(locals_++);
                if (names.empty()) return;
                out_ += "local " + names + " = " + ExprList(depth, safe, 3) + "\n";
                (void)first;
                break;
            }
            case 2: out_ += (safe || in_.Pick(2) ? Local() : Global()) + " = " + Expr(depth, safe) + "\n"; break;
            case 3: {
                // A statement that starts with `(` right after an expression would read as a call
                // of that expression: it gets a block of its own.
                std::string call = Call(depth, safe);
                out_ += call[0] == '(' ? "do " + call + " end\n" : call + "\n";
                break;
            }
            case 4:
                out_ += "if " + Expr(depth, safe) + " then\n";
                Block(depth, safe);
                out_ += "else\n";
                Block(depth, safe);
                out_ += "end\n";
                break;
            case 5: {
                if (safe) return;
                // A generic `for` with many names and a generator of its own choice.
                unsigned n = in_.Pick(3) == 0 ? 30 + in_.Pick(100) : in_.Pick(4) + 1;
                std::string names;
                for (unsigned k = 0; k < n; ++k) names += (k ? ", " : "") + Fresh();
                static const char* const kGenerators[] = {"next, ", "pairs(", "ipairs(", "string.gfind(\"a b c\", \"%a\")",
                                                          "unpack"};
                unsigned g = in_.Pick(5);
                std::string head = kGenerators[g];
                if (g == 0) head += Expr(depth + 1, false);
                else if (g <= 2) head += Expr(depth + 1, false) + ")";
                else if (g == 4) head = FunctionExpr(depth + 1, false) + ", " + Expr(depth + 1, false);
                out_ += "for " + names + " in " + head + " do\n";
                Block(depth, false);
                out_ += "end\n";
                break;
            }
            case 6:
                if (safe) return;
                out_ += "for " + Fresh() + " = 1, " + std::to_string(in_.Pick(4)) + " do\n";
                Block(depth, false);
                out_ += "end\n";
                break;
            case 7:
                out_ += "do\n";
                Block(depth, safe);
                out_ += "end\n";
                break;
            case 8: {
                // A finalizer: its code sees the script's locals as upvalues and may write them.
                std::string p = Fresh();
                out_ += "do local " + p + " = newproxy(true); getmetatable(" + p + ").__gc = " +
                        FunctionExpr(depth + 1, true, "if spend() then return end\n") + "; " + (safe ? "n0" : Global()) + " = " +
                        (in_.Pick(2) ? p : "nil") + " end\n";
                break;
            }
            case 9: out_ += (safe ? Local() : Global()) + " = coroutine.create(" + FunctionExpr(depth + 1, safe) + ")\n"; break;
            case 10:
                if (safe) return;
                out_ += "pcall(" + FunctionExpr(depth + 1, false) + ")\n";
                break;
            case 11: out_ += Local() + " = " + Expr(depth, safe) + " .. " + Expr(depth, safe) + " .. " + Local() + "\n"; break;
            case 12:
                if (safe) return;
                out_ += "local " + Fresh() + " = " + Call(depth, false) + "\n";
                break;
            case 13: out_ += "collectgarbage()\n"; break;
            case 14:
                if (safe) return;
                out_ += "if " + Expr(depth, false) + " then error(" + Expr(depth, false) + ") end\n";
                break;
            default: out_ += Local() + " = {" + ExprList(depth, safe, 40) + "}\n"; break;
        }
    }
};

constexpr size_t kMemoryLimit = 4u << 20;
constexpr int kBudget = 200;  // hook calls of 1000 instructions each
int gHookCalls = 0;

// The work budget, in bytes: a program may have the allocator hand out 64 MB in all, or keep a
// full 4 MB heap alive through 16 collections. Spent, it aborts the script at its next
// instruction and makes finalizers return at once.
constexpr size_t kWorkBudget = 64u << 20;
constexpr size_t kCollectionCost = 16u << 10;  // the registry, globals and string table
constexpr size_t kFinalizerCost = 4u << 10;
size_t gWork = 0;
bool gSpent = false;
lua50_State* gState = nullptr;  // the state of the running program; null while it opens and closes

void Budget(lua50_State* L, lua50_Debug*) {
    if (gSpent) lua50_abort(L, "work budget spent");
    if (++gHookCalls > kBudget) lua50_abort(L, "instruction budget spent");
}

// Called from the allocator, inside any allocation: may only set the hook, which is safe anywhere.
void Charge(size_t bytes) {
    gWork += bytes;
    if (gSpent || gWork <= kWorkBudget) return;
    gSpent = true;
    if (gState != nullptr) lua50_sethookall(gState, Budget, LUA50_MASKCOUNT, 1);
}

void* CountingReallocate(void* block, size_t, size_t newSize) {
    Charge(newSize);
    return std::realloc(block, newSize);
}

void CountingFree(void* block, size_t) { std::free(block); }

// The first call of every finalizer: true when the finalizer is to return at once. (Not an
// error: the thousands of finalizers a state may close with would each unwind.)
int Spend(lua50_State* L) {
    Charge(kFinalizerCost);
    lua50_pushboolean(L, gSpent);
    return 1;
}

// Every collection finalizes the sentinel, an unreachable userdata, whose finalizer charges the
// bytes the collection kept and leaves a new sentinel for the next one.
int gSentinelMeta = 0;  // registry reference of the sentinel's metatable

void ArmSentinel(lua50_State* L) {
    // Not held to the limit: a full heap must not leave later collections uncounted.
    size_t limit = lua50_getmemorylimit(L);
    lua50_setmemorylimit(L, 0);
    lua50_newuserdata(L, 1);
    lua50_rawgeti(L, LUA50_REGISTRYINDEX, gSentinelMeta);
    lua50_setmetatable(L, -2);
    lua50_pop(L, 1);
    lua50_setmemorylimit(L, limit);
    // Close to the limit the next collection is due after a few bytes: the new sentinel must not
    // start it as its finalizer returns, which would renew it from inside, collection after
    // collection.
    int used = lua50_getgccount(L);
    if (used >= lua50_getgcthreshold(L)) lua50_setgcthreshold(L, used + 1);
}

int SentinelFinalized(lua50_State* L) {
    Charge(kCollectionCost + static_cast<size_t>(lua50_getgccount(L)) * 1024);
    if (gState != nullptr) ArmSentinel(L);
    return 0;
}

void RemoveGlobal(lua50_State* L, const char* name) {
    lua50_pushstring(L, name);
    lua50_pushnil(L);
    lua50_settable(L, LUA50_GLOBALSINDEX);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    lua50_setallocator(CountingReallocate, CountingFree);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ByteSource bytes(data, size);
    ProgramGenerator generator(bytes);
    const std::string program = generator.Program();
    if (getenv("LUA_SCRIPT_PRINT") != nullptr) fprintf(stderr, "%s\n", program.c_str());

    gWork = 0;
    gSpent = false;
    gHookCalls = 0;
    lua50_State* L = lua50_open();
    if (L == nullptr) return 0;
    lua50open_base(L);
    lua50open_string(L);
    lua50_settop(L, 0);
    for (const char* name : {"loadfile", "dofile", "require", "print"}) RemoveGlobal(L, name);
    lua50_pushcfunction(L, Spend);
    lua50_setglobal(L, "spend");
    lua50_newtable(L);
    lua50_pushstring(L, "__gc");
    lua50_pushcfunction(L, SentinelFinalized);
    lua50_settable(L, -3);
    gSentinelMeta = lua50L_ref(L, LUA50_REGISTRYINDEX);
    gState = L;
    ArmSentinel(L);
    lua50_setmemorylimit(L, kMemoryLimit);
    lua50_sethookall(L, Budget, LUA50_MASKCOUNT, 1000);
    if (lua50L_loadbuffer(L, program.data(), program.size(), "=script") == 0) {
        lua50_pcall(L, 0, 0, 0);
    } else if (getenv("LUA_SCRIPT_PRINT") != nullptr) {
        fprintf(stderr, "%s\n", lua50_tostring(L, -1));
    }
    if (getenv("LUA_SCRIPT_PRINT") != nullptr) fprintf(stderr, "work: %zu bytes, hook calls: %d\n", gWork, gHookCalls);
    lua50_settop(L, 0);
    gState = nullptr;
    lua50_close(L);
    return 0;
}
