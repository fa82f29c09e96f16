/*
 * Turns the tokens of one Lexer into a CompiledFunction, entered through ParseMainChunk. Statement
 * methods call expression methods, which hand their results back through ExpDesc reference
 * parameters, leaving the bool return free to signal failure. The lexer, the current generator
 * pointer and the nesting count are state shared by the whole descent.
 */
#pragma once
// Recursive-descent parser for Lua 5.0 that drives the code generator as it reads.
// Every parsing function returns false once an error has been recorded, so the
// whole descent unwinds without generating more code.

#include "Lua50/CodeGenerator.h"

#include <string>
#include <vector>

namespace Lua50 {

class Lexer;

class Parser {
public:
    explicit Parser(Lexer& lexer);

    bool ParseMainChunk(CompiledFunction& main);

private:
    struct Constructor;
    class AssignmentTargets;

    // Token helpers.
    int Token() const;
    void Next();
    bool TestNext(int kind);
    bool Check(int kind);
    bool CheckMatch(int what, int who, int line);
    bool CheckName(std::string& name);
    bool ErrorExpected(int kind);
    bool Error(const std::string& message);
    bool Ok() const;
    bool EnterLevel();
    // Does no check of its own, so each call must pair with one earlier EnterLevel or the count
    // drifts.
    void LeaveLevel() { --nestLevel_; }

    // Statements.
    bool Chunk();
    bool Block();
    bool Statement(bool& isLast);
    bool IfStatement(int line);
    bool TestThenBlock(ExpDesc& condition);
    bool WhileStatement(int line);
    bool RepeatStatement(int line);
    bool ForStatement(int line);
    bool NumericFor(const std::string& name, int line);
    // Takes just the first name because a numeric and a generic loop look alike until the token
    // after it.
    bool GenericFor(const std::string& firstName);
    bool ForBody(int base, int line, int variables, bool isNumeric);
    bool FunctionStatement(int line);
    bool FunctionName(ExpDesc& variable, bool& needSelf);
    bool LocalFunction();
    bool LocalStatement();
    bool ReturnStatement();
    bool BreakStatement();
    bool ExpressionStatement();
    bool Assignment(const ExpDesc& first);
    void CheckConflict(AssignmentTargets& targets, const ExpDesc& local);
    // Matches value count to variable count: in "local a, b, c = f()", 3 variables meet 1
    // expression, so the call must supply all three values.
    void AdjustAssign(int variables, int expressions, ExpDesc& last);
    bool Condition(ExpDesc& e);

    // Functions.
    bool Body(ExpDesc& e, bool needSelf, int line);
    bool ParameterList();

    // Expressions.
    bool Expression(ExpDesc& e);
    // Operators binding no tighter than limit are left to the caller through untreated, so in "a *
    // b + c" the operand after "*" stops at "+".
    bool SubExpression(ExpDesc& e, int limit, BinaryOp& untreated);
    bool SimpleExpression(ExpDesc& e);
    bool PrimaryExpression(ExpDesc& e);
    bool PrefixExpression(ExpDesc& e);
    bool Field(ExpDesc& e);
    bool Index(ExpDesc& key);
    bool FunctionArguments(ExpDesc& f);
    bool ExpressionList(ExpDesc& last, int& count);
    bool ExpressionToNextRegister(int& kind);
    bool TableConstructor(ExpDesc& table);
    bool RecordField(Constructor& constructor);
    bool ListField(Constructor& constructor);
    void CloseListField(Constructor& constructor);
    void LastListField(Constructor& constructor);
    void StringExpression(ExpDesc& e, const std::string& text);

    // Held by reference, so the lexer must outlive the parser.
    Lexer& lexer_;
    CodeGenerator* fs_ = nullptr;
    int nestLevel_ = 0;
};

}  // namespace Lua50
