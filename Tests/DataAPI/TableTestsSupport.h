#pragma once

// Table and hashtable cases run from the probe handler of the native fixture game: one Lua
// chunk (one outermost call, so owned handles live through it) whose results are described.
#include "../NativeAPI/NativeAPITestsSupport.h"

#include <string>

namespace TableTestsSupport {

using namespace NativeAPITestsSupport;

// A call run as a script function and, with the same arguments, as a native: both sides must
// give the results and leave the state that after (a Lua expression list) describes.
struct TwinCase {
    const char* function;  // package.name
    std::string arguments; // Lua expressions
    std::string results;   // described
    std::string after = ""; // expressions described after the call
    std::string state = ""; // their description
};

class DataTest : public NativeAPIGameTest {
protected:
    // Runs setup then describes the expressions.
    std::string Eval(const std::string& setup, const std::string& expressions)
    {
        return Run(setup + " return native.describe(" + expressions + ")");
    }

    void CheckTwins(const std::string& setup, const TwinCase& c)
    {
        const std::string separator = c.arguments.empty() ? "" : ", ";
        const std::string script = std::string(c.function) + "(" + c.arguments + ")";
        const std::string native = "native.call('" + std::string(c.function) + "'" + separator + c.arguments + ")";
        for (const std::string& call : {script, native}) {
            const std::string after = c.after.empty() ? "''" : "native.describe(" + c.after + ")";
            const std::string out = Run(setup + " local r = native.describe(" + call + ") return r .. '|' .. " + after);
            EXPECT_EQ(out, c.results + "|" + (c.after.empty() ? "" : c.state)) << call;
        }
    }
};

} // namespace TableTestsSupport
