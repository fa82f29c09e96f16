// The compiler's output compared with what the reference Lua 5.0 compiler emits:
// instruction listings, constants, stack sizes, debug information, error texts and limits.

#include "Lua50/CompiledFunction.h"
#include "Lua50/Lexer.h"
#include "Lua50/Opcodes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using namespace Lua50;

// Turns compiled functions into readable text and compares them with exact expected listings,
// constants, line tables and error messages. InstructionText formats one instruction with the help
// of ConstantText and RKText, Listing does so for a whole function, and ExpectListings runs tables
// of source and listing pairs. CompileOk and CompileError wrap the compiler for sources that must
// succeed or must fail. Later tests call the compiler directly with limits, to check its memory
// bound and its stop callback. Expected values are exact, so a change in register choice, constant
// order or jump layout shows up here even if programs still run correctly.
std::string ConstantText(const CompiledFunction& f, int index) {
    // An index outside the table prints as "?", so a wrong operand shows up as a listing mismatch
    // and not as a read past the end.
    if (index < 0 || index >= static_cast<int>(f.constants.size())) return "?";
    const CompiledConstant& c = f.constants[static_cast<size_t>(index)];
    if (c.kind == CompiledConstant::Kind::Nil) return "#nil";
    // The quotes keep the string "1" apart from the number 1, which prints as #1.
    if (c.kind == CompiledConstant::Kind::String) return "#\"" + c.text + "\"";
    char text[32];
    // %g gives up to six significant digits, enough for the small constants in the listings: -5
    // prints as #-5 and the single-precision 0.1 as #0.1.
    std::snprintf(text, sizeof text, "#%g", static_cast<double>(c.number));
    return text;
}

// Operands from MAXSTACK upward stand for constants, counted from zero, and smaller ones are
// registers. So register 2 prints as "2", while MAXSTACK + 2 prints the value of constant 2 after
// a "#".
std::string RKText(const CompiledFunction& f, int operand) {
    return IsConstant(operand) ? ConstantText(f, operand - MAXSTACK) : std::to_string(operand);
}

// One instruction as "NAME A B C"; constants as #value, jump operands as absolute targets.
std::string InstructionText(const CompiledFunction& f, int pc) {
    Instruction i = f.code[static_cast<size_t>(pc)];
    OpCode op = GetOpCode(i);
    // The property table decides how the operand bits are read. Fields an opcode does not use are
    // still printed, which is why listings contain forms such as "NOT 0 0 0".
    const OpProperties& p = kOpProperties[op];
    std::string text = std::string(kOpNames[op]) + " " + std::to_string(GetArgA(i)) + " ";
    switch (p.mode) {
        case iABC:
            text += (p.bIsRK ? RKText(f, GetArgB(i)) : std::to_string(GetArgB(i))) + " ";
            // The C of CONCAT is the last register of a range, as in "CONCAT 3 3 5", so it is
            // printed as a plain number whatever the property table says.
            text += (p.cIsRK && op != OP_CONCAT) ? RKText(f, GetArgC(i)) : std::to_string(GetArgC(i));
            break;
        case iABx:
            text += (p.bxIsConstant ? ConstantText(f, GetArgBx(i)) : std::to_string(GetArgBx(i)));
            break;
        // Jumps are stored relative to the following instruction. A JMP at 2 with offset 1 prints
        // as 2 + 1 + 1 = 4; a FORLOOP at 8 with offset -4 prints as 5.
        case iAsBx: text += std::to_string(pc + 1 + GetArgsBx(i)); break;
    }
    return text;
}

// Covers this function's own code only; nested functions have to be listed separately through
// `functions`. Positions in the result equal instruction numbers, so printed jump targets can be
// checked by counting lines.
std::vector<std::string> Listing(const CompiledFunction& f) {
    std::vector<std::string> lines;
    for (int pc = 0; pc < static_cast<int>(f.code.size()); ++pc) lines.push_back(InstructionText(f, pc));
    return lines;
}

// A failed compile is recorded without ending the test, and the function is returned in whatever
// state the compiler left it. Callers therefore assert sizes before they index into it. It is also
// called with the result ignored, where compiling at all is the whole check.
CompiledFunction CompileOk(const std::string& source, const std::string& name = "=test") {
    CompiledFunction f;
    std::string error;
    EXPECT_TRUE(Compile(source.data(), source.size(), name, f, error)) << source.substr(0, 80) << "\n" << error;
    return f;
}

// Returns the message for the caller to compare and drops the function object. A source that
// unexpectedly compiles is reported here, in addition to the text mismatch at the caller.
std::string CompileError(const std::string& source, const std::string& name = "=test") {
    CompiledFunction f;
    std::string error;
    EXPECT_FALSE(Compile(source.data(), source.size(), name, f, error)) << source.substr(0, 80);
    return error;
}

std::string Repeat(const std::string& piece, int count) {
    std::string text;
    for (int i = 0; i < count; ++i) text += piece;
    return text;
}

// One source with the instructions expected for its main function.
struct ListingCase {
    const char* source;
    std::vector<std::string> code;  // without the final "RETURN 0 1 0"
};

void ExpectListings(const std::vector<ListingCase>& cases) {
    for (const ListingCase& c : cases) {
        CompiledFunction f = CompileOk(c.source);
        std::vector<std::string> expected = c.code;
        // The compiler ends each function with this RETURN, even after an explicit `return`, so
        // the source "return" yields it twice.
        expected.push_back("RETURN 0 1 0");
        // A non-fatal check, so one run reports all the cases that differ.
        EXPECT_EQ(Listing(f), expected) << c.source;
    }
}

TEST(CompilerListing, ConditionsAndLogicalOperators) {
    // A test skips the JMP after it when it does not hold. For `a and b`, "TEST 2 0 0" copies a to
    // register 2 and lets the JMP leave when a is false; otherwise b is moved there. For `x = a <
    // b`, a true comparison jumps to 4 and loads true, while a false one reaches 3, loads false
    // and skips 4. An `if` uses the opposite sense, jumping past its block when the condition
    // fails. Constant conditions need no TEST: `if true` emits nothing and `if nil` a bare JMP.
    ExpectListings({
        {"local a, b; local x = a and b", {"LOADNIL 0 1 0", "TEST 2 0 0", "JMP 0 4", "MOVE 2 1 0"}},
        {"local a, b; local x = a or b", {"LOADNIL 0 1 0", "TEST 2 0 1", "JMP 0 4", "MOVE 2 1 0"}},
        {"local a, b; x = a < b",
         {"LOADNIL 0 1 0", "LT 1 0 1", "JMP 0 4", "LOADBOOL 2 0 1", "LOADBOOL 2 1 0", "SETGLOBAL 2 #\"x\""}},
        {"local a, b; if a and b then f() end",
         {"LOADNIL 0 1 0", "TEST 0 0 0", "JMP 0 7", "TEST 1 1 0", "JMP 0 7", "GETGLOBAL 2 #\"f\"", "CALL 2 1 1"}},
        {"local a, b; x = not (a == b)",
         {"LOADNIL 0 1 0", "EQ 0 0 1", "JMP 0 4", "LOADBOOL 2 0 1", "LOADBOOL 2 1 0", "SETGLOBAL 2 #\"x\""}},
        // `>' and `>=' swap their operands; `~=' tests for inequality with A = 0.
        {"local a, b; if a > b then f() end",
         {"LOADNIL 0 1 0", "LT 0 1 0", "JMP 0 5", "GETGLOBAL 2 #\"f\"", "CALL 2 1 1"}},
        {"local a, b; if a ~= b then f() end",
         {"LOADNIL 0 1 0", "EQ 1 0 1", "JMP 0 5", "GETGLOBAL 2 #\"f\"", "CALL 2 1 1"}},
        // `not x' as a condition tests x directly.
        {"local a; if not a then f() end", {"LOADNIL 0 0 0", "TEST 0 0 1", "JMP 0 5", "GETGLOBAL 1 #\"f\"", "CALL 1 1 1"}},
        {"if true then f() end", {"GETGLOBAL 0 #\"f\"", "CALL 0 1 1"}},
        {"if nil then f() end", {"JMP 0 3", "GETGLOBAL 0 #\"f\"", "CALL 0 1 1"}},
        {"local a, b; if a then elseif b then else f() end",
         {"LOADNIL 0 1 0", "TEST 0 0 0", "JMP 0 4", "JMP 0 9", "TEST 1 1 0", "JMP 0 7", "JMP 0 9",
          "GETGLOBAL 2 #\"f\"", "CALL 2 1 1"}},
    });
}

// Lua 5.0.2 let the jumps of `nil and 4' carry nil through both negations; a double
// negation must give a boolean.
TEST(CompilerListing, DoubleNegationOfJumpsYieldsBoolean) {
    // Tracing the first case: nil fails the TEST at 1, the JMP at 2 goes to 5, which loads false
    // and skips 6, so x becomes false. The path for 4 loads true at 3 and jumps over both loads to
    // 7. In the single negation, a false a jumps to 7 instead and gives true.
    ExpectListings({
        {"x = not not (nil and 4)",
         {"LOADNIL 0 0 0", "TEST 0 0 0", "JMP 0 5", "LOADBOOL 0 1 0", "JMP 0 7", "LOADBOOL 0 0 1",
          "LOADBOOL 0 1 0", "SETGLOBAL 0 #\"x\""}},
        // A single negation is unchanged.
        {"x = not (a and b)",
         {"GETGLOBAL 0 #\"a\"", "TEST 0 0 0", "JMP 0 7", "GETGLOBAL 0 #\"b\"", "NOT 0 0 0", "JMP 0 8",
          "LOADBOOL 0 0 1", "LOADBOOL 0 1 0", "SETGLOBAL 0 #\"x\""}},
    });
}

TEST(CompilerListing, ConstantFoldingIsLimitedToNegationAndNot) {
    // Negated number literals and `not` of a constant are computed while compiling, but 2*3 and 1
    // == 2 still emit MUL and EQ. Minus on a local emits UNM, since its value is not known yet.
    CompiledFunction f = CompileOk("local x = -5 - -0\nlocal y = not nil, not 'a', 2*3, 1 == 2, -x");
    EXPECT_EQ(Listing(f), (std::vector<std::string>{
                              "SUB 0 #-5 #0", "LOADBOOL 1 1 0", "LOADBOOL 2 0 0", "MUL 3 #2 #3", "EQ 1 #1 #2",
                              "JMP 0 7", "LOADBOOL 4 0 1", "LOADBOOL 4 1 0", "UNM 5 0 0", "RETURN 0 1 0"}));
    // The operand of a folded minus stays in the table; -0 is the constant 0.
    std::vector<std::string> constants;
    for (int k = 0; k < static_cast<int>(f.constants.size()); ++k) constants.push_back(ConstantText(f, k));
    // Constants stand in order of first use and are stored once, so the 2 of `1 == 2` reuses the
    // entry from 2*3. "a" stays in the table although `not 'a'` was folded and no instruction
    // refers to it.
    EXPECT_EQ(constants, (std::vector<std::string>{"#5", "#-5", "#0", "#\"a\"", "#2", "#3", "#1"}));
}

TEST(CompilerListing, TableConstructors) {
    // NEWTABLE carries size hints: B for list items and C as the base-2 logarithm of the hash
    // size. B is a small floating-point value with three mantissa bits: 13 is 8 + 5, meaning 5 *
    // 2^1 = 10 slots, enough for 9 items. Named fields are stored at once, while list items wait
    // in registers for SETLIST, whose operand is the index of the last item. A final call keeps
    // all its results and needs SETLISTO; parentheses cut it to one value and bring back SETLIST.
    ExpectListings({
        {"local a, b, c; local t = {1, 2, x = 3, [4] = 5, f()}",
         {"LOADNIL 0 2 0", "NEWTABLE 3 3 1", "LOADK 4 #1", "LOADK 5 #2", "SETTABLE 3 #\"x\" #3", "SETTABLE 3 #4 #5",
          "GETGLOBAL 6 #\"f\"", "CALL 6 1 0", "SETLISTO 3 2"}},
        {"local t = {f()}", {"NEWTABLE 0 1 0", "GETGLOBAL 1 #\"f\"", "CALL 1 1 0", "SETLISTO 0 0"}},
        {"local t = {(f())}", {"NEWTABLE 0 1 0", "GETGLOBAL 1 #\"f\"", "CALL 1 1 2", "SETLIST 0 0"}},
        {"local t = {}", {"NEWTABLE 0 0 0"}},
        {"local t = {;}", {"NEWTABLE 0 0 0"}},
        // Array size 9 encodes as 13; three named fields give 2^2 hash nodes.
        {"local t = {1,2,3,4,5,6,7,8,9; x=1, y=2, z=3}",
         {"NEWTABLE 0 13 2", "LOADK 1 #1", "LOADK 2 #2", "LOADK 3 #3", "LOADK 4 #4", "LOADK 5 #5", "LOADK 6 #6",
          "LOADK 7 #7", "LOADK 8 #8", "LOADK 9 #9", "SETTABLE 0 #\"x\" #1", "SETTABLE 0 #\"y\" #2",
          "SETTABLE 0 #\"z\" #3", "SETLIST 0 8"}},
    });
}

TEST(CompilerListing, ConstructorFlushesEvery32Items) {
    // The 70 items leave in batches of 32, 32 and 6. Each SETLIST names the index of its last item
    // counted from zero, giving 31, 63 and 69.
    CompiledFunction f = CompileOk("local t = {" + Repeat("0,", 70) + "}");
    std::vector<std::string> flushes;
    for (const std::string& line : Listing(f)) {
        // rfind with position 0 is a prefix test, so "SETLIST" would match SETLISTO as well.
        if (line.rfind("SETLIST", 0) == 0 || line.rfind("NEWTABLE", 0) == 0) flushes.push_back(line);
    }
    // 70 encodes as 5 * 2^4 = 80 slots, the rounded-up floating-point byte.
    EXPECT_EQ(flushes, (std::vector<std::string>{"NEWTABLE 0 37 0", "SETLIST 0 31", "SETLIST 0 63", "SETLIST 0 69"}));
    // Register 0 holds the table and registers 1 to 32 one full batch; the registers are reused
    // after each flush, so longer lists need no more.
    EXPECT_EQ(f.maxStackSize, 33);
}

TEST(CompilerListing, Loops) {
    // A numeric `for` subtracts the step once and jumps straight to FORLOOP, whose first addition
    // restores the start value and tests it, so a loop may run zero times. A `while` places its
    // condition after the body: the opening JMP goes there, and each pass then takes a single
    // backward jump. In `repeat local z = 1 until z` the condition reads the global z, because the
    // body's locals have gone out of scope by then, and register 0 is free again.
    ExpectListings({
        {"for i = 1, 3 do f(i) end",
         {"LOADK 0 #1", "LOADK 1 #3", "LOADK 2 #1", "SUB 0 0 2", "JMP 0 8", "GETGLOBAL 3 #\"f\"", "MOVE 4 0 0",
          "CALL 3 2 1", "FORLOOP 0 5"}},
        {"for i = 10, 1, -1 do end", {"LOADK 0 #10", "LOADK 1 #1", "LOADK 2 #-1", "SUB 0 0 2", "JMP 0 5", "FORLOOP 0 5"}},
        {"for k, v in pairs(t) do g(k, v) end",
         {"GETGLOBAL 0 #\"pairs\"", "GETGLOBAL 1 #\"t\"", "CALL 0 2 5", "TFORPREP 0 8", "GETGLOBAL 4 #\"g\"",
          "MOVE 5 2 0", "MOVE 6 3 0", "CALL 4 3 1", "TFORLOOP 0 0 1", "JMP 0 4"}},
        {"while a do f() end",
         {"JMP 0 3", "GETGLOBAL 0 #\"f\"", "CALL 0 1 1", "GETGLOBAL 0 #\"a\"", "TEST 0 0 1", "JMP 0 1"}},
        {"while true do f() end", {"JMP 0 3", "GETGLOBAL 0 #\"f\"", "CALL 0 1 1", "JMP 0 1"}},
        {"repeat local z = 1 until z",
         {"LOADK 0 #1", "GETGLOBAL 0 #\"z\"", "TEST 0 0 0", "JMP 0 0"}},
        {"while a do if b then break end end",
         {"JMP 0 5", "GETGLOBAL 0 #\"b\"", "TEST 0 0 0", "JMP 0 5", "JMP 0 8", "GETGLOBAL 0 #\"a\"", "TEST 0 0 1",
          "JMP 0 1"}},
    });
    CompiledFunction forIn = CompileOk("for k, v in pairs(t) do end");
    // The generator, its state, k and v take registers 0 to 3, which with the spare slots makes 7.
    EXPECT_EQ(forIn.maxStackSize, 7);  // three spare slots to call the generator
}

TEST(CompilerListing, ClosuresAndUpvalues) {
    // The MOVE lines after CLOSURE are not executed as moves. There is one for each upvalue, and
    // its B names the captured register, so they must follow the CLOSURE directly and in upvalue
    // order. CLOSE detaches captured variables from their registers before these are reused. In
    // the `while` case the break has its own CLOSE at 8 before jumping to 14, since it bypasses
    // the one at 10 that ends the normal pass.
    ExpectListings({
        // Loop variables are shared by the closures of all iterations and closed after the loop.
        {"for i = 1, 3 do f[i] = function() return i end end",
         {"LOADK 0 #1", "LOADK 1 #3", "LOADK 2 #1", "SUB 0 0 2", "JMP 0 9", "GETGLOBAL 3 #\"f\"", "CLOSURE 4 0",
          "MOVE 0 0 0", "SETTABLE 3 0 4", "FORLOOP 0 5", "CLOSE 0 0 0"}},
        {"do local x; f = function() return x end end",
         {"LOADNIL 0 0 0", "CLOSURE 1 0", "MOVE 0 0 0", "SETGLOBAL 1 #\"f\"", "CLOSE 0 0 0"}},
        // A break leaving a block with a captured local closes it first.
        {"while a do local x; g = function() return x end; if b then break end end",
         {"JMP 0 11", "LOADNIL 0 0 0", "CLOSURE 1 0", "MOVE 0 0 0", "SETGLOBAL 1 #\"g\"", "GETGLOBAL 1 #\"b\"",
          "TEST 1 1 0", "JMP 0 10", "CLOSE 0 0 0", "JMP 0 14", "CLOSE 0 0 0", "GETGLOBAL 0 #\"a\"", "TEST 0 0 1",
          "JMP 0 1"}},
        // `local function' reserves its register and sees itself as an upvalue.
        {"local a = 1; local function f(x) return a + x, f end",
         {"LOADK 0 #1", "CLOSURE 1 0", "MOVE 0 0 0", "MOVE 0 1 0"}},
    });
    CompiledFunction f = CompileOk("local a = 1; local function f(x) return a + x, f end");
    // The nested function belongs to f, so this reference is valid only while f lives. at() throws
    // if no nested function was compiled, where plain indexing would read past the end.
    const CompiledFunction& inner = *f.functions.at(0);
    EXPECT_EQ(Listing(inner), (std::vector<std::string>{"GETUPVAL 1 0 0", "ADD 1 1 0", "GETUPVAL 2 1 0",
                                                        "RETURN 1 3 0", "RETURN 0 1 0"}));
    // Upvalues are numbered by first use: a is 0 and f is 1, matching the order of the two MOVE
    // lines after CLOSURE in the outer function.
    EXPECT_EQ(inner.upvalueNames, (std::vector<std::string>{"a", "f"}));
    EXPECT_EQ(inner.upvalueCount, 2);
    // Fatal, because the next checks index the second local.
    ASSERT_EQ(f.locals.size(), 2u);
    EXPECT_EQ(f.locals[1].name, "f");
    EXPECT_EQ(f.locals[1].startPc, 4);  // the scope starts once the closure is stored

    // An upvalue two levels out is passed down through the middle function's upvalues.
    CompiledFunction nested =
        CompileOk("local function outer() local v; return function() return function() return v end end end");
    // Follows main to outer to the function that outer returns. The GETUPVAL after its CLOSURE
    // marks a capture: the innermost closure takes over upvalue 0 of the middle one, whereas a
    // MOVE would capture a register.
    const CompiledFunction& middle = *nested.functions.at(0)->functions.at(0);
    EXPECT_EQ(Listing(middle), (std::vector<std::string>{"CLOSURE 0 0", "GETUPVAL 0 0 0", "RETURN 0 2 0",
                                                         "RETURN 0 1 0"}));
}

TEST(CompilerListing, CallsMethodsAndFunctionDefinitions) {
    // In CALL, B is the argument count plus one and C the result count plus one, with 0 meaning
    // "up to the top of the stack". So `obj:method(1, 2)` has B = 4, because SELF adds the object
    // as first argument, and g() in `f(g())` has C = 0 to pass all its results on. CONCAT works on
    // consecutive registers, so the three locals are first copied to 3, 4 and 5 and then joined by
    // a single instruction.
    ExpectListings({
        {"obj:method(1, 2)", {"GETGLOBAL 0 #\"obj\"", "SELF 0 0 #\"method\"", "LOADK 2 #1", "LOADK 3 #2", "CALL 0 4 1"}},
        {"f(g())", {"GETGLOBAL 0 #\"f\"", "GETGLOBAL 1 #\"g\"", "CALL 1 1 0", "CALL 0 0 1"}},
        {"f'x' {1}", {"GETGLOBAL 0 #\"f\"", "LOADK 1 #\"x\"", "CALL 0 2 2", "NEWTABLE 1 1 0", "LOADK 2 #1",
                      "SETLIST 1 0", "CALL 0 2 1"}},
        {"function t.a.b:m(y) end",
         {"GETGLOBAL 0 #\"t\"", "GETTABLE 0 0 #\"a\"", "GETTABLE 0 0 #\"b\"", "CLOSURE 1 0",
          "SETTABLE 0 #\"m\" 1"}},
        {"local a, b, c; x = a .. b .. c",
         {"LOADNIL 0 2 0", "MOVE 3 0 0", "MOVE 4 1 0", "MOVE 5 2 0", "CONCAT 3 3 5", "SETGLOBAL 3 #\"x\""}},
    });
    CompiledFunction method = CompileOk("function t:m(y) end");
    const CompiledFunction& m = *method.functions.at(0);
    // A definition with a colon gets the hidden parameter self in front of the written ones, so y
    // is the second.
    EXPECT_EQ(m.parameterCount, 2);
    ASSERT_EQ(m.locals.size(), 2u);
    EXPECT_EQ(m.locals[0].name, "self");
}

TEST(CompilerListing, AssignmentsAndLocals) {
    // Surplus expressions are still evaluated, as k() with no results kept, and missing values are
    // filled by one LOADNIL; adjacent LOADNILs merge. The value of the last target goes straight
    // to its place. In `t[i], i = 20, i + 1` that overwrites i before SETTABLE runs, hence the
    // earlier copy of i to register 2. In `i, t[i] = i + 1, 20` the indexed store comes first and
    // still sees the old i, so no copy is made.
    ExpectListings({
        {"local r = h(), k()", {"GETGLOBAL 0 #\"h\"", "CALL 0 1 2", "GETGLOBAL 1 #\"k\"", "CALL 1 1 1"}},
        {"local a, b, c = 1", {"LOADK 0 #1", "LOADNIL 1 2 0"}},
        {"local a, b, c = f()", {"GETGLOBAL 0 #\"f\"", "CALL 0 1 4"}},
        {"local a = 1, 2", {"LOADK 0 #1", "LOADK 1 #2"}},
        {"local a, b; local c", {"LOADNIL 0 2 0"}},
        // Stores run from the last target to the first.
        {"local a; a, b, c = f()",
         {"LOADNIL 0 0 0", "GETGLOBAL 1 #\"f\"", "CALL 1 1 4", "SETGLOBAL 3 #\"c\"", "SETGLOBAL 2 #\"b\"", "MOVE 0 1 0"}},
        {"a, b = 1, 2, 3", {"LOADK 0 #1", "LOADK 1 #2", "LOADK 2 #3", "SETGLOBAL 1 #\"b\"", "SETGLOBAL 0 #\"a\""}},
        // A local assigned after an indexed target that uses it is copied first.
        {"local i, t = 1, {}; t[i], i = 20, i + 1",
         {"LOADK 0 #1", "NEWTABLE 1 0 0", "MOVE 2 0 0", "LOADK 3 #20", "ADD 0 0 #1", "SETTABLE 1 2 3"}},
        {"local i, t = 1, {}; i, t[i] = i + 1, 20",
         {"LOADK 0 #1", "NEWTABLE 1 0 0", "ADD 2 0 #1", "SETTABLE 1 0 #20", "MOVE 0 2 0"}},
        // Each local copies once for the targets before it that read it, as table or as key.
        {"local t, k; t[k], t, k = 1, 2, 3",
         {"LOADNIL 0 1 0", "MOVE 2 0 0", "MOVE 3 1 0", "LOADK 4 #1", "LOADK 5 #2", "LOADK 1 #3", "MOVE 0 5 0",
          "SETTABLE 2 3 4"}},
        {"local i, t; t[i], t[i], i, t[i], i = 1, 2, 3, 4, 5",
         {"LOADNIL 0 1 0", "MOVE 2 0 0", "MOVE 3 0 0", "LOADK 4 #1", "LOADK 5 #2", "LOADK 6 #3", "LOADK 7 #4",
          "LOADK 0 #5", "SETTABLE 1 3 7", "MOVE 0 6 0", "SETTABLE 1 2 5", "SETTABLE 1 2 4"}},
        {"local a, b; a[b], b[a], a, b = 1, 2, 3, 4",
         {"LOADNIL 0 1 0", "MOVE 2 0 0", "MOVE 3 1 0", "LOADK 4 #1", "LOADK 5 #2", "LOADK 6 #3", "LOADK 1 #4",
          "MOVE 0 6 0", "SETTABLE 3 2 5", "SETTABLE 2 3 4"}},
    });
}

TEST(CompilerListing, Returns) {
    // A lone call in a `return` becomes a TAILCALL, followed by a RETURN whose B of 0 passes on
    // all results. Parentheses turn it into an ordinary call with one result. A single local is
    // returned from its own register without a copy.
    ExpectListings({
        {"return", {"RETURN 0 1 0"}},
        {"local x; return x", {"LOADNIL 0 0 0", "RETURN 0 2 0"}},
        {"return 1, f()", {"LOADK 0 #1", "GETGLOBAL 1 #\"f\"", "CALL 1 1 0", "RETURN 0 0 0"}},
        {"return f(1)", {"GETGLOBAL 0 #\"f\"", "LOADK 1 #1", "TAILCALL 0 2 0", "RETURN 0 0 0"}},
        {"return (f(1))", {"GETGLOBAL 0 #\"f\"", "LOADK 1 #1", "CALL 0 2 2", "RETURN 0 2 0"}},
    });
}

TEST(CompilerListing, ConstantsBeyondTheOperandRangeAreLoaded) {
    // 262 constants fit an RK operand; the 263rd is loaded into a register first.
    std::string source = "local t = {}\n";
    // The value 1 takes a constant slot too, so 263 constants precede "last". Its index, 263, is
    // beyond the operand range, while the 1 added in the first assignment keeps a low index.
    for (int i = 0; i < 262; ++i) source += "t.k" + std::to_string(i) + " = 1\n";
    source += "t.last = 1\n";
    CompiledFunction f = CompileOk(source);
    std::vector<std::string> code = Listing(f);
    // Fatal, since the subtractions below would wrap around on a shorter listing.
    ASSERT_GE(code.size(), 3u);
    EXPECT_EQ(code[code.size() - 3], "LOADK 1 #\"last\"");
    // The key now comes from register 1, while the value 1 is still encoded as a constant operand.
    EXPECT_EQ(code[code.size() - 2], "SETTABLE 0 1 #1");
}

TEST(CompilerDebugInfo, LinesLocalsAndStackSize) {
    CompiledFunction f = CompileOk("local a = 1\n"
                                   "local function g(x, ...)\n"
                                   "  return x\n"
                                   "end\n"
                                   "f(a,\n"
                                   "  2)\n"
                                   "for i = 1, 2 do\n"
                                   "end\n",
                                   "@script.lua");
    EXPECT_EQ(f.source, "@script.lua");
    EXPECT_EQ(f.lineDefined, 0);
    EXPECT_EQ(f.parameterCount, 0);
    EXPECT_EQ(f.isVararg, 0);
    EXPECT_EQ(Listing(f), (std::vector<std::string>{"LOADK 0 #1", "CLOSURE 1 0", "GETGLOBAL 2 #\"f\"", "MOVE 3 0 0",
                                                    "LOADK 4 #2", "CALL 2 3 1", "LOADK 2 #1", "LOADK 3 #2",
                                                    "LOADK 4 #1", "SUB 2 2 4", "JMP 0 11", "FORLOOP 2 11",
                                                    "RETURN 0 1 0"}));
    // CALL takes the line of its argument list, FORLOOP the line of `for'.
    EXPECT_EQ(f.lineInfo, (std::vector<int>{1, 4, 5, 5, 6, 5, 7, 7, 7, 7, 7, 7, 8}));
    // The locals a and g hold registers 0 and 1. Both the call to f with its two arguments and the
    // loop's three control values then use registers 2 to 4.
    EXPECT_EQ(f.maxStackSize, 5);
    ASSERT_EQ(f.locals.size(), 5u);
    // The limit and step are locals as well, listed after i. Their names contain parentheses and a
    // space, so no script can refer to them.
    const char* names[] = {"a", "g", "i", "(for limit)", "(for step)"};
    // Each range starts at the first instruction where the local is active and ends at the first
    // where it no longer is. The local a is set by instruction 0 and so starts at 1; the loop
    // values cover only FORLOOP at 11.
    int ranges[][2] = {{1, 12}, {2, 12}, {11, 12}, {11, 12}, {11, 12}};
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(f.locals[i].name, names[i]);
        EXPECT_EQ(f.locals[i].startPc, ranges[i][0]) << names[i];
        EXPECT_EQ(f.locals[i].endPc, ranges[i][1]) << names[i];
    }
    const CompiledFunction& g = *f.functions.at(0);
    EXPECT_EQ(g.source, "");  // the loader gives it the main function's name
    EXPECT_EQ(g.lineDefined, 2);
    // The `...` is not counted as a parameter. It sets isVararg and adds a local named arg after
    // the named parameters.
    EXPECT_EQ(g.parameterCount, 1);
    EXPECT_EQ(g.isVararg, 1);
    ASSERT_EQ(g.locals.size(), 2u);
    EXPECT_EQ(g.locals[1].name, "arg");
    EXPECT_EQ(g.lineInfo, (std::vector<int>{3, 4}));
}

TEST(CompilerDebugInfo, FunctionStatementStoreHasTheFunctionLine) {
    CompiledFunction f = CompileOk("function a.b()\n\nend");
    ASSERT_EQ(f.code.size(), 4u);
    EXPECT_EQ(InstructionText(f, 2), "SETTABLE 0 #\"b\" 1");
    EXPECT_EQ(f.lineInfo, (std::vector<int>{1, 3, 1, 3}));
}

TEST(CompilerLexer, NumbersAreReadAsSinglePrecision) {
    // The literals all differ, so each gets its own constant, in source order. 1e39 is beyond the
    // range of a float and becomes infinity without an error, and leading zeros do not mean octal:
    // 007 is 7.
    CompiledFunction f = CompileOk("x = {0.1, .5, 5., 3e2, 1E-2, 1e39, 007}");
    std::vector<float> numbers;
    for (const CompiledConstant& c : f.constants) {
        if (c.kind == CompiledConstant::Kind::Number) numbers.push_back(c.number);
    }
    ASSERT_EQ(numbers.size(), 7u);
    // Compared with the value rounded to float, because the double 0.1 is a different number.
    EXPECT_EQ(numbers[0], static_cast<float>(0.1));
    EXPECT_EQ(numbers[1], 0.5f);
    EXPECT_EQ(numbers[2], 5.0f);
    EXPECT_EQ(numbers[3], 300.0f);
    EXPECT_EQ(numbers[4], static_cast<float>(0.01));
    EXPECT_TRUE(std::isinf(numbers[5]));
    EXPECT_EQ(numbers[6], 7.0f);
}

TEST(CompilerLexer, StringsCommentsAndLines) {
    // Covers a skipped `#` first line, a decimal escape (\65 is A), an unknown escape that yields
    // its letter, a backslash before a line break, and a zero byte. A long string drops the line
    // break right after its opening brackets and may contain nested pairs. `--[` with one bracket
    // starts an ordinary comment up to the end of the line.
    CompiledFunction f = CompileOk("#!/usr/bin/lua\n"
                                   "x = 'a\\65\\n\\\\\\q\\\n\\0z' --[[ comment\n"
                                   "]] y = [[\n"
                                   "one [[two]] \"three\"]]  -- tail\n"
                                   "--[ short\n"
                                   "z = \"\\t\\'\"");
    std::vector<std::string> strings;
    for (const CompiledConstant& c : f.constants) {
        if (c.kind == CompiledConstant::Kind::String) strings.push_back(c.text);
    }
    // The explicit length of 8 is needed because the text contains a zero byte, at which a plain
    // literal would end.
    EXPECT_EQ(strings, (std::vector<std::string>{"x", std::string("aA\n\\q\n\0z", 8), "y",
                                                 "one [[two]] \"three\"", "z", "\t'"}));
    EXPECT_EQ(f.lineInfo.back(), 7);
}

TEST(CompilerErrors, MessagesMatchLua50) {
    struct Case {
        const char* name;
        // A std::string and not a char pointer, since one source contains a zero byte that must
        // reach the lexer.
        std::string source;
        const char* message;
    };
    const Case cases[] = {
        {"x = ", "x = ", "[string \"x = \"]:1: unexpected symbol near `<eof>'"},
        {"x = = 1", "x = = 1", "[string \"x = = 1\"]:1: unexpected symbol near `='"},
        {"=mychunk", "x = 1\nf(", "mychunk:2: unexpected symbol near `<eof>'"},
        {"@some/file.lua", "function f()\n x = 1\n\n",
         "some/file.lua:4: `end' expected (to close `function' at line 1) near `<eof>'"},
        {"x.y", "x.y", "[string \"x.y\"]:1: `=' expected near `<eof>'"},
        {"=s", "x = 'a\tb", "s:1: unfinished string near `<eof>'"},
        {"=s", "x = 'abc\ny'", "s:1: unfinished string near `'abc'"},
        {"=s", "x = 'a\tb' + +", "s:1: unexpected symbol near `+'"},
        {"=s", "x = 'a\tb' 1", "s:1: unexpected symbol near `1'"},
        {"=s", "x = 1 'a\\tb'", "s:1: unexpected symbol near `'a\tb''"},
        {"=s", "x = 1 [[long\nstring]]", "s:2: unexpected symbol near `[[long\nstring]]'"},
        {"=s", "x = 3..4", "s:1: ambiguous syntax (decimal point x string concatenation) near `3..'"},
        {"=s", "x = 3e", "s:1: malformed number near `3e'"},
        {"=s", "x = .5.3", "s:1: malformed number near `.5.3'"},
        {"=s", "x = \"ab\\300\"", "s:1: escape sequence too large near `\"ab'"},
        {"=s", "x = \x01", "s:1: invalid control char near `char(1)'"},
        {"=s", std::string("x = \0", 5), "s:1: invalid control char near `char(0)'"},
        {"=s", "x = [[abc", "s:1: unfinished long string near `<eof>'"},
        {"=s", "--[[abc\n", "s:2: unfinished long comment near `<eof>'"},
        {"=s", "break", "s:1: no loop to break near `<eof>'"},
        {"=s", "f(...)", "s:1: unexpected symbol near `...'"},
        {"=s", "function f(a,) end", "s:1: <name> or `...' expected near `)'"},
        {"=s", "function f(a, ..., b) end", "s:1: `)' expected near `,'"},
        {"=s", "for a b", "s:1: `=' or `in' expected near `b'"},
        {"=s", "for 1", "s:1: <name> expected near `1'"},
        {"=s", "a:b", "s:1: function arguments expected near `<eof>'"},
        {"=s", "f\n(1)", "s:2: ambiguous syntax (function call x new statement) near `('"},
        {"=s", "a, f() = 1", "s:1: syntax error near `='"},
        {"=s", "(a) = 1", "s:1: syntax error near `='"},
        {"=s", "x = 1 return 1 y = 2", "s:1: <eof> expected near `y'"},
        {"=s", "x = # 1", "s:1: unexpected symbol near `#'"},
        {"=s", "if x then", "s:1: `end' expected near `<eof>'"},
        {"=s", "if x then\n\n", "s:3: `end' expected (to close `if' at line 1) near `<eof>'"},
        {"=s", "repeat\nx = 1", "s:2: `until' expected (to close `repeat' at line 1) near `<eof>'"},
        {"=s", "x = {1, 2", "s:1: `}' expected near `<eof>'"},
        {"=s", "x = f(1\n", "s:2: `)' expected (to close `(' at line 1) near `<eof>'"},
        {"=s", "x = t[1", "s:1: `]' expected near `<eof>'"},
        {"=s", "while 1 x()", "s:1: `do' expected near `x'"},
        {"=s", "if 1 x()", "s:1: `then' expected near `x'"},
        {"=s", "local function 1", "s:1: <name> expected near `1'"},
        {"=s", "x = 1 ~ 2", "s:1: unexpected symbol near `~'"},
    };
    for (const Case& c : cases) EXPECT_EQ(CompileError(c.source, c.name), c.message) << c.source;
}

TEST(CompilerErrors, ChunkNamesAreShortened) {
    const std::string longText(70, 'a');
    const std::string longFile(80, 'f');
    struct Case {
        std::string name;
        std::string prefix;
    };
    // All prefixes stay below 80 characters, but each kind is cut differently. A `=` name keeps
    // its first 79. A file name keeps its end, 3 dots plus 72 characters, and one of exactly 72 is
    // left whole. Source text keeps its start: 9 + 63 + 3 + 2 = 77 with the quoting. Text of
    // several lines is cut at the first line break even when short.
    const Case cases[] = {
        {"=" + std::string(100, 'n'), std::string(79, 'n')},
        {"@" + longFile, "..." + std::string(72, 'f')},
        {"@" + std::string(72, 'f'), std::string(72, 'f')},
        {longText + " = ", "[string \"" + std::string(63, 'a') + "...\"]"},
        {"x = \ny", "[string \"x = ...\"]"},
    };
    for (const Case& c : cases) {
        std::string error = CompileError("x = ", c.name);
        // The source fails on its first line, so everything before ":1:" is the shortened name.
        EXPECT_EQ(error.substr(0, error.find(":1:")), c.prefix) << c.name;
    }
}

TEST(CompilerErrors, Limits) {
    std::string locals = "local v0";
    // Declares v0 to v200, which is 201 names and one over the limit.
    for (int i = 1; i < 201; ++i) locals += ", v" + std::to_string(i);
    EXPECT_EQ(CompileError(locals), "test:1: too many local variables (limit=200) near `<eof>'");
    // Cutting at the last comma leaves exactly 200 names, which must still compile.
    CompileOk(locals.substr(0, locals.rfind(',')));

    std::string upvalues;
    for (int i = 0; i < 33; ++i) upvalues += "local u" + std::to_string(i) + "\n";
    upvalues += "function f() return ";
    for (int i = 0; i < 33; ++i) upvalues += "u" + std::to_string(i) + ", ";
    upvalues += "1 end";
    EXPECT_EQ(CompileError(upvalues), "test:34: too many upvalues (limit=32) near `,'");

    std::string parameters = "function f(p0";
    // The first name is already in the text, so the loop brings the total to 101.
    for (int i = 1; i < 101; ++i) parameters += ", p" + std::to_string(i);
    EXPECT_EQ(CompileError(parameters + ") end"), "test:1: too many parameters (limit=100) near `)'");

    // Each open parenthesis adds a nesting level. The failure at 199 and the success at 198 fix
    // the exact border.
    EXPECT_EQ(CompileError("x = " + Repeat("(", 199) + "1" + Repeat(")", 199)),
              "test:1: too many syntax levels near `1'");
    CompileOk("x = " + Repeat("(", 198) + "1" + Repeat(")", 198));
    EXPECT_EQ(CompileError(Repeat("do ", 200) + Repeat("end ", 200)), "test:1: too many syntax levels near `end'");

    // Each of the 41 globals takes three instructions, GETGLOBAL, TEST and JMP, so the condition
    // is 123 instructions long. The condition has to be moved behind the body, and its size is
    // limited for that.
    EXPECT_EQ(CompileError("while " + Repeat("a and ", 40) + "a do end"),
              "test:1: `while' condition too complex near `do'");

    // The function and its 251 arguments would all have to be in registers at the same time.
    EXPECT_EQ(CompileError("f(" + Repeat("1, ", 250) + "1)"),
              "test:1: function or expression too complex near `1'");
}

TEST(CompilerErrors, HugeProgramsHitTheirLimits) {
    // Each `y = 1` takes two instructions, a LOADK and a SETGLOBAL, so the jump past the block
    // would have to cover 131072, one more than its signed operand can hold.
    EXPECT_EQ(CompileError("if x then " + Repeat("y = 1 ", 65536) + "end"),
              "test:1: control structure too long near `<eof>'");
    // The items are all the same number and share one constant, so the constant table does not
    // interfere with this limit. The last of 262144 items has index 262143, the highest the
    // message allows.
    std::string items = "x = {" + Repeat("1,", 262144) + "}";
    CompileOk(items);
    EXPECT_EQ(CompileError("x = {" + Repeat("1,", 262145) + "}"),
              "test:1: too many items in a constructor (limit=262143) near `,'");
    // The name "x" and 262143 numbers: one constant more than an instruction can address.
    std::string constants = "x = {";
    // Floats represent whole numbers of this size exactly, so no two of them merge into one
    // constant.
    for (int i = 1; i <= 262143; ++i) constants += std::to_string(i) + ",";
    EXPECT_EQ(CompileError(constants + "}"), "constant table overflow");
    // The search starts before the trailing comma and finds the one before the last number, so
    // exactly one constant is dropped.
    CompileOk(constants.substr(0, constants.rfind(',', constants.size() - 2) + 1) + "}");
    // A closure names its function by the same index: one function past it must not wrap to the first.
    const std::string closure = "x = function () end ";
    // The message is the one for constants, although the limit reached is the number of nested
    // functions; one fewer must compile.
    EXPECT_EQ(CompileError(Repeat(closure, 262144)), "constant table overflow");
    CompileOk(Repeat(closure, 262143));
}

// Long chains that a recursive implementation would follow deeply stay bounded.
TEST(CompilerErrors, LongInputsStayBounded) {
    // Each target of a multiple assignment needs a register for its value.
    EXPECT_EQ(CompileError(Repeat("a, ", 20000) + "a = 1"), "test:1: function or expression too complex near `<eof>'");
    // 241 targets still fit, as their values need one register each.
    CompileOk(Repeat("a, ", 240) + "a = 1");
    // Field accesses and left-associative additions are chains and not nesting, so 20000 of each
    // are fine. Each unary minus, in contrast, adds a level, and 300 of them hit the nesting
    // limit.
    CompileOk("x = a" + Repeat(".b", 20000) + Repeat(" + 1", 20000));
    EXPECT_EQ(CompileError("x = " + Repeat("- ", 300) + "1"), "test:1: too many syntax levels near `-'");
}

// A long list of assignment targets costs about its length: its locals (alone, or among indexed
// targets that read another local) are found in conflict with no earlier target without a walk of
// them all, so such a list compiles in about the time of a list of globals.
TEST(CompilerErrors, ALongTargetListCostsItsLength) {
    constexpr int kTargets = 100000;
    // Returns processor time, which other programs affect less than elapsed time. Each list ends
    // in the register error, reported at the end of the input, so the whole target list has been
    // read by then.
    auto seconds = [](const std::string& source) {
        const std::clock_t start = std::clock();
        EXPECT_EQ(CompileError(source), "test:1: function or expression too complex near `<eof>'");
        return double(std::clock() - start) / CLOCKS_PER_SEC;
    };
    const std::string globals = "local a, t; " + Repeat("b, ", kTargets) + "b = 1";
    // The smaller of two runs is less affected by a cold start or a passing disturbance.
    const double reference = std::min(seconds(globals), seconds(globals));
    // The second form writes two targets per piece, so half the repeats give the same number of
    // targets.
    for (const std::string& source : {"local a, t; " + Repeat("a, ", kTargets) + "a = 1",
                                      "local a, t; " + Repeat("t.x, a, ", kTargets / 2) + "a = 1"}) {
        SCOPED_TRACE(source.substr(0, 20));
        const double local = seconds(source);
        // Walking all earlier targets for each of 100000 would take some five billion steps, far
        // beyond ten times the reference. The added half second keeps a very short reference from
        // failing the test through timer noise.
        EXPECT_LT(local, 10 * reference + 0.5) << "globals " << reference << " s, locals " << local << " s";
    }
}

// The working data of a compile is held to the caller's limit: each kind of growth fails as
// "not enough memory" once past it, and under a limit that is not reached the output is the
// same as without one.
TEST(CompilerLimits, WorkingMemoryIsHeldToTheLimit) {
    // Each name is distinct, so each assignment adds a new string constant.
    std::string names;
    for (int i = 0; i < 20000; ++i) names += "n" + std::to_string(i) + "=1 ";
    struct Case {
        const char* what;
        std::string source;
    };
    // Each source mainly enlarges one kind of working data. The last one also fails without a
    // limit, for lack of registers, so the checks below compare outcomes and do not expect
    // success.
    const Case cases[] = {
        {"code and lines", Repeat("a=a ", 100000)},
        {"constants", names},
        {"a long string", "s=[[" + std::string(1 << 20, 'x') + "]]"},
        {"a quoted string", "s='" + std::string(1 << 20, 'x') + "'"},
        {"a long name", "x" + std::string(1 << 20, 'x') + "=1"},
        {"locals", Repeat("do local a end ", 40000)},
        {"functions", Repeat("f=function() end ", 10000)},
        {"assignment targets", Repeat("a, ", 100000) + "a = 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CompiledFunction unlimited;
        std::string unlimitedError;
        // The outcome under default limits serves as the reference for the roomy run below.
        const CompileFailure unlimitedFailure =
            Compile(c.source.data(), c.source.size(), "=test", CompileLimits(), unlimited, unlimitedError);
        CompileLimits small;
        // 256 << 10 is 262144 bytes, a quarter of the one-megabyte strings and names in the cases.
        small.memory = 256 << 10;
        CompiledFunction f;
        std::string error;
        EXPECT_EQ(Compile(c.source.data(), c.source.size(), "=test", small, f, error), CompileFailure::Memory);
        EXPECT_EQ(error, "not enough memory");
        CompileLimits roomy;
        // 64 << 20 is 67108864 bytes, meant not to be reached by any of the cases.
        roomy.memory = 64 << 20;
        CompiledFunction g;
        // `error` still holds "not enough memory" from the previous call, so the comparison after
        // this also requires a compile that succeeds to replace the old text.
        EXPECT_EQ(Compile(c.source.data(), c.source.size(), "=test", roomy, g, error), unlimitedFailure);
        EXPECT_EQ(error, unlimitedError);
        EXPECT_EQ(Listing(g), Listing(unlimited));
        EXPECT_EQ(g.lineInfo, unlimited.lineInfo);
        EXPECT_EQ(g.constants.size(), unlimited.constants.size());
    }
}

// A compile asks every few thousand tokens whether to stop, however the tokens are laid out, and
// as often within one long token, comment or run of blanks; it ends at once when told to.
TEST(CompilerLimits, ACompileAsksWhetherToStop) {
    // Counts the questions and answers yes to the one numbered stopAt. Counting starts at 1, so
    // the default of 0 means no stop.
    struct Asked {
        int count = 0;
        int stopAt = 0;
    };
    // It captures nothing, so it can be passed as a plain function; the counter comes in through
    // the context pointer.
    auto ask = [](void* context) {
        Asked* asked = static_cast<Asked*>(context);
        return ++asked->count == asked->stopAt;
    };
    // 4 << 20 is 4194304 characters, used below as a single string, name or comment.
    const std::string run(4 << 20, 'x');
    // The first three sources are made of many small tokens, on one line or on many, inside a
    // constructor or after a long call. The others put nearly all their length in one string,
    // name, number, comment or run of blanks, where a check made only between tokens would hardly
    // ever ask.
    for (const std::string& source :
         {Repeat("a=a ", 100000), "x = {" + Repeat("1,", 200000) + "}",
          "f(" + Repeat("'s', ", 100) + "1) " + Repeat("a.b.c.d=1\n", 40000), "s = [[" + run + "]]",
          "s = '" + run + "'", "x" + run + " = 1", "x = " + std::string(4 << 20, '1'), "--[[" + run + "]]",
          "-- " + run, std::string(4 << 20, ' ') + "x = 1"}) {
        SCOPED_TRACE(source.substr(0, 20));
        Asked asked;
        CompileLimits limits;
        limits.stop = ask;
        limits.context = &asked;
        CompiledFunction f;
        std::string error;
        EXPECT_EQ(Compile(source.data(), source.size(), "=test", limits, f, error), CompileFailure::None);
        // For the 300000 tokens of the first source, 40 questions mean one per 7500 tokens on
        // average.
        EXPECT_GE(asked.count, 40);
        const int asks = asked.count;
        // Resets the counter in place, because limits.context still points to this object.
        asked = Asked();
        // The same source asks equally often each time, so half the count falls in the middle of
        // the compile.
        asked.stopAt = asks / 2;
        EXPECT_EQ(Compile(source.data(), source.size(), "=test", limits, f, error), CompileFailure::Stopped);
        // An exact match shows that the compiler does not ask again after it was told to stop.
        EXPECT_EQ(asked.count, asks / 2);
    }
}

}  // namespace
