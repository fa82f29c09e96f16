// Finds, in one C or C++ source text, every call that opens, creates, removes, renames or tests
// a file or folder by name, opens a socket, resolves a name, connects, binds or listens, starts a
// process or loads a library, together with the function whose body holds it.
//
// It reads tokens, not a syntax tree: comments and string contents are skipped, braces are
// followed to tell a namespace, a class, a function body and an initialiser apart, and a call
// inside a lambda or a local class belongs to the named function around it. Outside any function
// (an initialiser at file scope, a default argument) a call belongs to the name being declared;
// inside `#define` it belongs to the macro's name.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace Corvane::Openings {

struct Opening {
    std::string function;  // `Class::Function`, `Function`, or the declared variable or macro
    std::string call;      // what opens: `fopen`, `std::filesystem::exists`, `std::ifstream`, …
    int line = 0;
};

struct ScanResult {
    std::vector<Opening> openings;
    std::string error;  // empty when the text was followed to its end with its braces balanced
};

ScanResult ScanSource(std::string_view text);

}  // namespace Corvane::Openings
