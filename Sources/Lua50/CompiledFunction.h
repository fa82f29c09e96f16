#pragma once
// What the compiler hands to the runtime: a function prototype in plain structures,
// before the runtime turns it into its own collected objects. The runtime checks the
// code of every function it takes, whether it comes from here or from a binary chunk.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace Lua50 {

struct CompiledConstant {
    enum class Kind : uint8_t { Nil = 0, Number = 3, String = 4 };
    Kind kind = Kind::Nil;
    float number = 0.0f;
    std::string text;  // may hold embedded zeros
};

struct CompiledLocal {
    std::string name;
    int startPc = 0;
    int endPc = 0;
};

struct CompiledFunction {
    // The chunk name, e.g. "@file.lua" or "=stdin", held by the main function only: a nested
    // function leaves it empty and takes its enclosing function's when loaded. For loadstring the
    // name is the whole text, which a copy per function would multiply by the functions in it.
    std::string source;
    int lineDefined = 0;
    uint8_t upvalueCount = 0;
    uint8_t parameterCount = 0;
    uint8_t isVararg = 0;
    uint8_t maxStackSize = 0;
    std::vector<uint32_t> code;
    std::vector<int> lineInfo;  // one source line per instruction
    std::vector<CompiledConstant> constants;
    std::vector<CompiledLocal> locals;
    std::vector<std::string> upvalueNames;
    std::vector<std::unique_ptr<CompiledFunction>> functions;
};

// Compiles Lua 5.0 source text. On success fills `main` (a main chunk: no parameters,
// not vararg, line defined 0) and returns true. On a syntax error returns false and
// sets `error` to Lua 5.0's exact message, e.g. `[string "x = "]:1: unexpected symbol near `<eof>'`.
bool Compile(const char* text, size_t length, std::string_view chunkName,
             CompiledFunction& main, std::string& error);

struct CompileLimits;
enum class CompileFailure : uint8_t;

// The same under limits (Lexer.h): tells why a compile failed, CompileFailure::None when it did not.
CompileFailure Compile(const char* text, size_t length, std::string_view chunkName, const CompileLimits& limits,
                       CompiledFunction& main, std::string& error);

}  // namespace Lua50
