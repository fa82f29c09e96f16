/*
 * Joins a Lexer and a Parser for one compile and turns the outcome into a failure kind and a
 * message. The parser pulls its tokens from the lexer, which also keeps the first error, so both
 * are asked at the end.
 */
#include "Lua50/CompiledFunction.h"
#include "Lua50/Lexer.h"
#include "Lua50/Parser.h"

#include <utility>

namespace Lua50 {

CompileFailure Compile(const char* text, size_t length, std::string_view chunkName, const CompileLimits& limits,
                       CompiledFunction& main, std::string& error) {
    Lexer lexer(text, length, chunkName, limits);
    Parser parser(lexer);
    // Parsed into a local, so the caller's main stays as it was when the compile fails.
    CompiledFunction result;
    if (!parser.ParseMainChunk(result) || lexer.Failed()) {
        error = lexer.ErrorMessage();
        if (error.empty()) error = "syntax error";
        return lexer.Failure() == CompileFailure::None ? CompileFailure::Syntax : lexer.Failure();
    }
    main = std::move(result);
    error.clear();
    return CompileFailure::None;
}

bool Compile(const char* text, size_t length, std::string_view chunkName, CompiledFunction& main,
             std::string& error) {
    return Compile(text, length, chunkName, CompileLimits(), main, error) == CompileFailure::None;
}

}  // namespace Lua50
