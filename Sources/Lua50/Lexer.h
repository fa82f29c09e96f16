#pragma once
// Turns Lua 5.0 source text into tokens and keeps the parser's view of the stream:
// the current token, one token of look-ahead and the line of the last token consumed.
// The first error (lexical, syntactic or a compiler limit) is kept; after it the
// stream yields only end-of-input so that the parser unwinds quickly.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace Lua50 {

// What one compile may take: the bytes its working data (tokens, code, line information,
// constants, locals) may hold at once, and a question asked every few thousand tokens whether
// it should stop. A chunk too big for the caller's memory then fails early, and a long compile
// can be ended from outside.
struct CompileLimits {
    size_t memory = SIZE_MAX;
    bool (*stop)(void* context) = nullptr;
    void* context = nullptr;
};

enum class CompileFailure : uint8_t { None, Syntax, Memory, Stopped };

// Single-character tokens are their byte value; the others follow.
enum TokenKind : int {
    TK_AND = 257, TK_BREAK, TK_DO, TK_ELSE, TK_ELSEIF, TK_END, TK_FALSE, TK_FOR, TK_FUNCTION,
    TK_IF, TK_IN, TK_LOCAL, TK_NIL, TK_NOT, TK_OR, TK_REPEAT, TK_RETURN, TK_THEN, TK_TRUE,
    TK_UNTIL, TK_WHILE,
    TK_NAME, TK_CONCAT, TK_DOTS, TK_EQ, TK_GE, TK_LE, TK_NE, TK_NUMBER, TK_STRING, TK_EOS
};

struct Token {
    int kind = TK_EOS;
    float number = 0.0f;
    std::string text;    // a name, or a string's value
    std::string source;  // numbers and strings as buffered by the lexer, for error messages
};

class Lexer {
public:
    Lexer(const char* text, size_t length, std::string_view chunkName, const CompileLimits& limits = {});

    void Next();
    void ReadLookahead();
    const Token& Current() const { return current_; }
    const Token& Lookahead() const { return lookahead_; }
    int Line() const { return line_; }
    int LastLine() const { return lastLine_; }
    std::string_view ChunkName() const { return chunkName_; }

    bool Failed() const { return failed_; }
    CompileFailure Failure() const { return failure_; }
    const std::string& ErrorMessage() const { return error_; }
    // "chunk:line: message near `token'", naming the current token.
    void SyntaxError(const std::string& message);
    // An error without position, as the runtime reports failures to grow compiler arrays.
    void PlainError(const std::string& message);

    // The working data's bytes, counted where it grows. False, with the compile failed for want
    // of memory, once the count passes the limit (or after any earlier failure).
    bool Charge(size_t bytes);
    void Release(size_t bytes) { charged_ -= bytes < charged_ ? bytes : charged_; }

    static std::string TokenName(int kind);
    static std::string ChunkId(std::string_view source, size_t bufferSize);

private:
    int Scan(Token& token);
    void ScanInto(Token& token);
    void Advance();
    // Asks the caller whether to stop; true, with the compile failed as stopped, when told to.
    bool AskToStop();
    void Save(char c);
    void SaveAndAdvance();
    void NewLine();
    bool ReadNumeral(bool startsWithDot, Token& token);
    bool ReadLongString(Token* token);
    bool ReadString(int delimiter, Token& token);
    int ReadName(Token& token);
    int LexError(const std::string& message, bool atEnd);
    void Fail(const std::string& message, const std::string& nearText);

    const char* text_;
    size_t length_;
    size_t position_ = 0;
    int currentChar_ = 0;
    int line_ = 1;
    int lastLine_ = 1;
    std::string_view chunkName_;  // the caller's, which outlives the compile: it may be the whole text
    std::string buffer_;
    Token current_;
    Token lookahead_;
    bool failed_ = false;
    CompileFailure failure_ = CompileFailure::None;
    std::string error_;
    CompileLimits limits_;
    size_t charged_ = 0;
    int tokensToLook_ = 0;
    size_t lookAt_ = 0;  // the input position at which to ask next
};

}  // namespace Lua50
