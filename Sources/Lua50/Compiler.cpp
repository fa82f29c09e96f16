#include "Lua50/CompiledFunction.h"
#include "Lua50/Lexer.h"
#include "Lua50/Parser.h"

#include <utility>

namespace Lua50 {

bool Compile(const char* text, size_t length, const std::string& chunkName, CompiledFunction& main,
             std::string& error) {
    Lexer lexer(text, length, chunkName);
    Parser parser(lexer);
    CompiledFunction result;
    if (!parser.ParseMainChunk(result) || lexer.Failed()) {
        error = lexer.ErrorMessage();
        if (error.empty()) error = "syntax error";
        return false;
    }
    main = std::move(result);
    error.clear();
    return true;
}

}  // namespace Lua50
