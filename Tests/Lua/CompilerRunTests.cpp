// Programs compiled from source and run on the virtual machine: catches code-generation
// faults that instruction listings miss (wrong registers, jump targets, value lists).

#include "Lua50/lua50.h"
#include "Lua50/lua50aux.h"
#include "Lua50/lua50lib.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Compiles short Lua programs, runs them and compares the first result, turned to text, with an
// expected string. Each test gets a fresh state with the base and string libraries and feeds a
// table of sources through Run, which loads, calls and reads back in one step. Failures while
// loading or running come back as text with an "error: " prefix, so they are compared just like
// results. Runs within one test share the state, so globals set by one source are still there for
// the next.
class CompilerRun : public ::testing::Test {
protected:
    void SetUp() override {
        L = lua50_open();
        // A fatal failure here keeps the test body from running on a null state.
        ASSERT_NE(L, nullptr);
        lua50open_base(L);
        lua50open_string(L);
        lua50_settop(L, 0);
    }
    void TearDown() override { lua50_close(L); }

    // Runs the chunk and returns its first result as text, or the error message.
    std::string Run(const std::string& source) {
        // Drops the value left by the previous run, so a long table of cases does not grow the
        // stack.
        lua50_settop(L, 0);
        // The leading `=` makes the rest of the name appear as it stands in messages, as in
        // `run:1:`.
        int status = lua50L_loadbuffer(L, source.data(), source.size(), "=run");
        // The call happens only if loading worked. Asking for one result pads with nil or cuts the
        // list, so the top of the stack holds either that result or the error message.
        if (status == 0) status = lua50_pcall(L, 0, 1, 0);
        // Numbers convert to text here, but nil and booleans give null, which is why many sources
        // wrap their result in tostring(). The text is copied into `result` before a later run can
        // release the Lua string.
        const char* text = lua50_tostring(L, -1);
        std::string result = text ? text : "(not a string)";
        return status == 0 ? result : "error: " + result;
    }

    lua50_State* L = nullptr;
};

TEST_F(CompilerRun, ExpressionValues) {
    struct Case {
        const char* source;
        const char* result;
    };
    // In `{f(), f()}` the first call is cut to one value and the last keeps three, giving {1, 1,
    // 2, 3}, so items 1, 2 and 4 join to 113. For f(7, 8, 9), arg.n is 3 and arg[3] is 9, hence
    // 39. The 40-item list needs more than one 32-item store, and reading items 32, 33 and 40
    // covers both sides of that border.
    const Case cases[] = {
        {"local a, b = nil, 5; return tostring(a and b) .. tostring(b and a)", "nilnil"},
        {"local a, b = nil, 5; return (a or b) + (b and 4 or 6)", "9"},
        {"local b = 5; return (b > 4) and 'big' or 'small'", "big"},
        {"local b = 5; return (b > 10) and 'big' or 'small'", "small"},
        {"return tostring(false or nil)", "nil"},
        {"return tostring(not not (nil and 4))", "false"},
        {"return tostring(not not (1 and 4))", "true"},
        {"local a = 5; return tostring(not not (a or b))", "true"},
        {"local a = 1; return tostring(not (a == 1 and nil))", "true"},
        {"local x, y = 3, 4; return tostring(x < y and y >= x and x ~= y)", "true"},
        {"return 'a' .. 1 .. 'b' .. 2.5", "a1b2.5"},
        {"return 1 + 2 * 3 - 4 / 2 - -3", "8"},
        {"local t = {10, 20, 30, x = 1, [5] = 50}; return t[1] + t[3] + t.x + t[5]", "91"},
        {"local function f() return 1, 2, 3 end; local t = {f(), f()}; return t[1] .. t[2] .. t[4]", "113"},
        {"local function f() return 1, 2, 3 end; local a, b, c, d = f(); return tostring(d) .. c", "nil3"},
        {"local function f(...) return arg.n, arg[arg.n] end; local n, last = f(7, 8, 9); return n * 10 + last",
         "39"},
        {"local t = {1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,21,22,23,24,25,26,27,28,29,30,31,32,33,34,35,36,37,38,39,40}; return t[32] + t[33] + t[40]",
         "105"},
    };
    for (const Case& c : cases) EXPECT_EQ(Run(c.source), c.result) << c.source;
}

TEST_F(CompilerRun, StatementsAndClosures) {
    struct Case {
        const char* source;
        const char* result;
    };
    // Two counters must not share their captured local: the third call of a gives 3 and the first
    // of b gives 1, hence 31. loop(10000) depends on tail calls reusing the stack frame. In `t[i],
    // i = 20, i + 1` the index is the old i, so t[1] is 20, i becomes 2 and the sum is 22.
    const Case cases[] = {
        {"local s = 0; for i = 1, 10 do s = s + i end; return s", "55"},
        {"local s = 0; for i = 10, 1, -2 do s = s + i end; return s", "30"},
        {"local s = 0; for i, v in ipairs({10, 20, 30}) do s = s + i * v end; return s", "140"},
        {"local n = 0; for k, v in {a = 1, b = 2, 3} do n = n + 1 end; return n", "3"},
        {"local i = 0; while true do i = i + 1; if i >= 7 then break end end; return i", "7"},
        {"local i = 9; repeat i = i - 1 until i <= 2; return i", "2"},
        {"local i = 0; while i < 5 and i ~= 3 do i = i + 1 end; return i", "3"},
        {"local x = 5; if x < 3 then return 'a' elseif x < 6 then return 'b' else return 'c' end", "b"},
        // All iterations share the loop variable; a body local is fresh in each iteration.
        {"local f = {}; for j = 1, 3 do f[j] = function() return j end end; return f[1]() + f[3]()", "6"},
        {"local g = {}; local k = 1; while k <= 3 do local v = k; g[k] = function() return v end; k = k + 1 end;"
         " return g[1]() .. g[2]() .. g[3]()",
         "123"},
        {"local g = {}; for k = 1, 3 do local v = k; g[k] = function() return v end; if k == 2 then break end end;"
         " return g[1]() .. g[2]()",
         "12"},
        {"local function counter() local c = 0; return function() c = c + 1; return c end end;"
         " local a, b = counter(), counter(); a(); a(); return a() * 10 + b()",
         "31"},
        {"local function outer() local v = 10; return function() return function() v = v + 1; return v end end end;"
         " local f = outer()(); f(); return f()",
         "12"},
        {"local function fact(n) if n <= 1 then return 1 end return n * fact(n - 1) end; return fact(7)",
         "5040"},
        {"local function loop(n) if n == 0 then return 'done' end return loop(n - 1) end; return loop(10000)",
         "done"},
        {"local o = {v = 5}; function o:get(d) return self.v + d end; return o:get(1)", "6"},
        {"local u, w = 1, 2; u, w = w, u; return u * 10 + w", "21"},
        {"local i, t = 1, {}; t[i], i = 20, i + 1; return t[1] + i", "22"},
        {"local t = {}; t.x, t.y = 1; return tostring(t.x) .. tostring(t.y)", "1nil"},
    };
    for (const Case& c : cases) EXPECT_EQ(Run(c.source), c.result) << c.source;
}

// The runtime names the culprit of an error from the shape of the code around it.
// Jump lists extended in turn with others (an `if`'s escapes beside its conditions, a loop's
// breaks, chains of folded `not` tests, a `while` condition moved after its body) still link
// every jump: a shortcut to a list's end that went stale would send a branch to the wrong place.
TEST_F(CompilerRun, LongInterleavedJumpListsBranchRight) {
    const auto repeat = [](const std::string& text, int times) {
        std::string out;
        for (int i = 0; i < times; i++) out += text;
        return out;
    };
    // With a false and r 0, no clause of the 2000 is taken: the first passes `r == 0` and fails on
    // the final `a`, the others fail on their comparison with r. Control has to fall through the
    // whole chain to the last `elseif not a`, which sets 7.
    std::string elseifs = "local a, r = false, 0 if a then r = -2 ";
    for (int i = 1; i <= 2000; i++)
        elseifs += "elseif not a and r == " + std::to_string(i - 1) + " and a then r = 1 ";
    elseifs += "elseif not a then r = 7 else r = -1 end return r";
    struct Case {
        std::string source;
        const char* result;
    };
    // The conditions are built from locals because a `while` condition has a size limit: 42
    // operands at two instructions each make 84, which still compiles. In that case the break at c
    // == 9 is not reached, since the loop ends at 5.
    const Case cases[] = {
        {"local a = true local x = " + repeat("not a and ", 3000) + "a return tostring(x)", "false"},
        {"local a = false local x = " + repeat("not a and ", 3000) + "1 return tostring(x)", "1"},
        {"local a, b = true, false return tostring(" + repeat("(a or not b) and ", 3000) + "a)", "true"},
        {elseifs, "7"},
        {"local a, c = false, 0 while true do c = c + 1 " + repeat("if a and a then break end ", 2000) +
             "if c == 3 then break end end return c",
         "3"},
        {"local a, c = false, 0 repeat c = c + 1 " + repeat("if a then break elseif not a then c = c end ", 2000) +
             "until c == 4 return c",
         "4"},
        {"local a, b, c = false, false, 0 while not a and " + repeat("not b and ", 40) +
             "c < 5 do c = c + 1 if not a and c == 9 then break end end return c",
         "5"},
        // The condition's lists are cut out with it; the body's first list then starts where
        // the condition's did, and must not be walked from a jump of the condition's.
        {"local function f() return 1 end local a, b, c, r, n = true, true, true, '', 0 "
         "while a and b and c and n < 2 do if a and f(1, 2, 3, 4, 5, 6, 7) and b then r = r .. 'x' end n = n + 1 end "
         "return r .. n",
         "xx2"},
    };
    // Some sources run to tens of thousands of characters, so only the start is printed.
    for (const Case& c : cases) EXPECT_EQ(Run(c.source), c.result) << c.source.substr(0, 80);
}

TEST_F(CompilerRun, RuntimeErrorsNameVariablesFromCodeShape) {
    struct Case {
        const char* source;
        const char* message;
    };
    // The kind and name in each message are worked out from the code and debug information around
    // the failing instruction, so a changed instruction order can alter them even when the program
    // behaves the same. The string 'x' is used for arithmetic because a numeric string would be
    // converted instead of failing.
    const Case cases[] = {
        {"undefinedf()", "attempt to call global `undefinedf' (a nil value)"},
        {"local x; x.y = 1", "attempt to index local `x' (a nil value)"},
        {"a = {}; a.b.c = 1", "attempt to index field `b' (a nil value)"},
        {"local t = {}; t:nomethod()", "attempt to call method `nomethod' (a nil value)"},
        {"local s = 'x'; return s + 1", "attempt to perform arithmetic on local `s' (a string value)"},
        {"local t = {}\n\nreturn t.x.y", "attempt to index field `x' (a nil value)"},
    };
    for (const Case& c : cases) {
        std::string error = Run(c.source);
        // Only the wording is searched for, since the text also carries the "error: " prefix and
        // the chunk position.
        EXPECT_NE(error.find(c.message), std::string::npos) << c.source << "\n" << error;
    }
}

TEST_F(CompilerRun, SyntaxErrorsReachTheLoader) {
    // Loading fails, so nothing is called and Run returns the compiler's message with its position
    // intact.
    EXPECT_EQ(Run("x = "), "error: run:1: unexpected symbol near `<eof>'");
}

}  // namespace
