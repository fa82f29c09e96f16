/*
 * Reads source text one character at a time and builds tokens on demand for the parser. Scan picks
 * a reader from the current character, and the readers collect a token's characters in one shared
 * buffer. ScanInto wraps Scan with the stop question and the memory count. The constructor loads
 * the first character, so scanning starts with one already current. The first failure is the one
 * kept, and from then on tokens come out as TK_EOS. After ReadLookahead, Next must be called
 * before another ReadLookahead, or the token held ahead is overwritten.
 */
#include "Lua50/Lexer.h"

#include <climits>
#include <cstdlib>
#include <locale.h>

namespace Lua50 {

namespace {

// Bytes are read as unsigned char, 0 to 255, so -1 cannot clash with one, not even with 0xFF.
constexpr int kEndOfInput = -1;
// Line numbers stay below the largest int with room to spare, as Lua 5.0 does.
constexpr int kMaxLines = INT_MAX - 2;
constexpr size_t kSyntaxChunkIdSize = 80;
// Tokens read between two questions whether the compile should stop, and bytes of input: one
// token, comment or run of blanks may be hundreds of megabytes long.
constexpr int kTokensBetweenLooks = 4096;
constexpr size_t kBytesBetweenLooks = 64 * 1024;

// In the order of TokenKind from TK_AND, because TokenName and ReadName use kind - TK_AND as the
// index. A kind added to the enum needs its entry at the same place here, and the reserved words
// must stay first.
constexpr const char* kTokenNames[] = {
    "and", "break", "do", "else", "elseif", "end", "false", "for", "function", "if", "in",
    "local", "nil", "not", "or", "repeat", "return", "then", "true", "until", "while",
    "*name", "..", "...", "==", ">=", "<=", "~=", "*number", "*string", "<eof>",
};
constexpr int kReservedWordCount = TK_WHILE - TK_AND + 1;

// Character classes of the C locale, whatever locale the host program has set.
bool IsDigit(int c) { return c >= '0' && c <= '9'; }
bool IsAlpha(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsAlnum(int c) { return IsAlpha(c) || IsDigit(c); }
// The range from '\t' to '\r' is codes 9 to 13: tab, newline, vertical tab, form feed and carriage
// return.
bool IsSpace(int c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool IsControl(int c) { return (c >= 0 && c < 32) || c == 127; }

// Message texts are C strings: whatever follows an embedded zero is not shown.
std::string UpToZero(const std::string& text) { return text.substr(0, text.find('\0')); }

// A token's own copies of its text, counted against the compile's memory while it is held.
size_t TokenBytes(const Token& token) { return token.text.size() + token.source.size(); }

// Numerals are read with the C library's conversion in the "C" locale, then narrowed.
bool ConvertNumeral(const std::string& numeral, double& value) {
    // Made once and kept. When it cannot be made, strtod is used and follows the host's locale,
    // where the decimal point may be a comma.
    static locale_t cLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    const char* begin = numeral.c_str();
    char* end = nullptr;
    value = cLocale ? strtod_l(begin, &end, cLocale) : strtod(begin, &end);
    if (end == begin) return false;
    while (IsSpace(static_cast<unsigned char>(*end))) ++end;
    // strtod stops where the number ends, so a leftover makes the numeral malformed: from "3e" it
    // takes "3" and end rests on the 'e'.
    return *end == '\0' && static_cast<size_t>(end - begin) == numeral.size();
}

}  // namespace

Lexer::Lexer(const char* text, size_t length, std::string_view chunkName, const CompileLimits& limits)
    : text_(text), length_(length), chunkName_(chunkName), limits_(limits), tokensToLook_(kTokensBetweenLooks),
      lookAt_(kBytesBetweenLooks) {
    Advance();
    if (currentChar_ == '#') {
        // A first line starting with '#' is a command interpreter line.
        do {
            Advance();
        } while (currentChar_ != '\n' && currentChar_ != kEndOfInput);
    }
}

void Lexer::Next() {
    // Taken before scanning, which may cross newlines, so it stays the line of the token being
    // left.
    lastLine_ = line_;
    Release(TokenBytes(current_));
    // TK_EOS here means that no token is held. If the real end was read ahead, scanning again just
    // yields it once more.
    if (lookahead_.kind != TK_EOS) {
        current_ = std::move(lookahead_);
        lookahead_ = Token();
    } else {
        current_ = Token();
        ScanInto(current_);
    }
}

void Lexer::ReadLookahead() {
    lookahead_ = Token();
    ScanInto(lookahead_);
}

void Lexer::ScanInto(Token& token) {
    if (--tokensToLook_ <= 0) {
        tokensToLook_ = kTokensBetweenLooks;
        // When told to stop, the token is left as PlainError reset it, with kind TK_EOS.
        if (AskToStop()) return;
    }
    token.kind = Scan(token);
    // Charge also returns false after any earlier failure. A token scanned while failing, even one
    // without text and so with a charge of 0 bytes, is thus turned back into TK_EOS.
    if (token.kind != TK_EOS && !Charge(TokenBytes(token))) token = Token();
}

bool Lexer::AskToStop() {
    if (failed_ || limits_.stop == nullptr || !limits_.stop(limits_.context)) return false;
    PlainError("compile stopped");
    // PlainError records the failure as Syntax, so the real kind has to be set after it.
    failure_ = CompileFailure::Stopped;
    return true;
}

bool Lexer::Charge(size_t bytes) {
    if (failed_) return false;
    // Written as a subtraction because charged_ + bytes could wrap around. charged_ does not pass
    // the limit, so the difference cannot go below zero. With a limit of 100 and 90 charged, 10
    // more bytes pass and 11 fail.
    if (bytes > limits_.memory - charged_) {
        PlainError("not enough memory");
        failure_ = CompileFailure::Memory;
        return false;
    }
    charged_ += bytes;
    return true;
}

void Lexer::SyntaxError(const std::string& message) {
    // A copy, since Fail resets current_. The line reported is the one the lexer has reached,
    // which may lie beyond the current token when a look-ahead crossed a newline.
    std::string nearText;
    switch (current_.kind) {
        case TK_NAME: nearText = current_.text; break;
        case TK_STRING:
        case TK_NUMBER: nearText = current_.source; break;
        default: nearText = TokenName(current_.kind); break;
    }
    Fail(message, nearText);
}

void Lexer::PlainError(const std::string& message) {
    if (failed_) return;
    failed_ = true;
    failure_ = CompileFailure::Syntax;
    error_ = message;
    // With both tokens dropped, the parser sees the end of input at once.
    current_ = Token();
    lookahead_ = Token();
}

void Lexer::Fail(const std::string& message, const std::string& nearText) {
    if (failed_) return;
    failed_ = true;
    failure_ = CompileFailure::Syntax;
    error_ = ChunkId(chunkName_, kSyntaxChunkIdSize) + ":" + std::to_string(line_) + ": " + message +
             " near `" + UpToZero(nearText) + "'";
    current_ = Token();
    lookahead_ = Token();
}

int Lexer::LexError(const std::string& message, bool atEnd) {
    Fail(message, atEnd ? TokenName(TK_EOS) : buffer_);
    return TK_EOS;
}

std::string Lexer::TokenName(int kind) {
    // A kind below TK_AND is the character itself: 43 gives "+". TK_CONCAT, 22 places after
    // TK_AND, gives "..".
    if (kind < TK_AND) return std::string(1, static_cast<char>(kind));
    if (kind > TK_EOS) return "?";
    return kTokenNames[kind - TK_AND];
}

// The first character picks the form: '=' shows the rest as it is, '@' shows a file name or, when
// it is too long, its end, and other sources show their first line inside [string "..."]. With a
// bufferSize of 80 these have room for 79, 72 and 63 characters.
std::string Lexer::ChunkId(std::string_view source, size_t bufferSize) {
    source = source.substr(0, source.find('\0'));
    if (!source.empty() && source[0] == '=') return std::string(source.substr(1, bufferSize - 1));
    if (!source.empty() && source[0] == '@') {
        const std::string_view name = source.substr(1);
        const size_t room = bufferSize - 8;  // space left beside " `...' "
        if (name.size() > room) return "..." + std::string(name.substr(name.size() - room));
        return std::string(name);
    }
    const size_t room = bufferSize - 17;  // space left beside " [string \"...\"] "
    size_t length = source.find('\n');
    if (length == std::string_view::npos) length = source.size();
    if (length > room) length = room;
    // Text cut by a newline or by the room gets dots: "x = 1" followed by a second line shows as
    // [string "x = 1..."].
    if (length < source.size()) return "[string \"" + std::string(source.substr(0, length)) + "...\"]";
    return "[string \"" + std::string(source) + "\"]";
}

void Lexer::Advance() {
    // position_ moves by one, so a test for equality is enough. lookAt_ is raised before asking,
    // so the end of the input, where position_ stays, does not ask again on each call.
    if (position_ == lookAt_) {
        lookAt_ += kBytesBetweenLooks;
        // A stopped compile reads no further: whatever was being read ends as at the input's end.
        if (AskToStop()) position_ = length_;
    }
    if (position_ < length_)
        currentChar_ = static_cast<unsigned char>(text_[position_++]);
    else
        currentChar_ = kEndOfInput;
}

// The token buffer grows by doubling, each step counted. Once the compile has failed it no
// longer grows: the rest of the token is skipped while the parser unwinds.
void Lexer::Save(char c) {
    if (buffer_.size() == buffer_.capacity()) {
        const size_t capacity = buffer_.capacity();
        // A buffer full at 15 characters goes to 32 and charges 17 bytes. The charge comes before
        // reserve, so the limit is tested before the memory is taken.
        const size_t wanted = capacity * 2 < 32 ? 32 : capacity * 2;
        if (!Charge(wanted - capacity)) return;
        buffer_.reserve(wanted);
    }
    buffer_ += c;
}

void Lexer::SaveAndAdvance() {
    Save(static_cast<char>(currentChar_));
    Advance();
}

void Lexer::NewLine() {
    Advance();
    // At the limit the compile fails instead of letting line_ overflow.
    if (line_ >= kMaxLines) {
        SyntaxError("too many lines in a chunk (limit=" + std::to_string(kMaxLines) + ")");
        return;
    }
    ++line_;
}

// Loops over blanks, newlines and comments until a token begins, then returns its kind and leaves
// the character after it current.
int Lexer::Scan(Token& token) {
    for (;;) {
        // NewLine has no result to tell of a failure, so it is noticed here on the next turn.
        if (failed_) return TK_EOS;
        switch (currentChar_) {
            case '\n': NewLine(); continue;
            case '-':
                Advance();
                if (currentChar_ != '-') return '-';
                Advance();
                // A long comment needs both brackets. After "--[x" the rest of the line is skipped
                // as a plain comment.
                if (currentChar_ == '[') {
                    Advance();
                    if (currentChar_ == '[') {
                        if (!ReadLongString(nullptr)) return TK_EOS;
                        continue;
                    }
                }
                while (currentChar_ != '\n' && currentChar_ != kEndOfInput) Advance();
                continue;
            case '[':
                Advance();
                if (currentChar_ != '[') return '[';
                return ReadLongString(&token) ? TK_STRING : TK_EOS;
            case '=':
                Advance();
                if (currentChar_ != '=') return '=';
                Advance();
                return TK_EQ;
            case '<':
                Advance();
                if (currentChar_ != '=') return '<';
                Advance();
                return TK_LE;
            case '>':
                Advance();
                if (currentChar_ != '=') return '>';
                Advance();
                return TK_GE;
            case '~':
                Advance();
                if (currentChar_ != '=') return '~';
                Advance();
                return TK_NE;
            case '"':
            case '\'': return ReadString(currentChar_, token) ? TK_STRING : TK_EOS;
            case '.':
                Advance();
                if (currentChar_ == '.') {
                    Advance();
                    if (currentChar_ != '.') return TK_CONCAT;
                    Advance();
                    return TK_DOTS;
                }
                if (!IsDigit(currentChar_)) return '.';
                // In ".5" the dot has been consumed by now, so ReadNumeral is told to put it back
                // into the buffer.
                return ReadNumeral(true, token) ? TK_NUMBER : TK_EOS;
            case kEndOfInput: return TK_EOS;
            default: {
                const int c = currentChar_;
                if (IsSpace(c)) {
                    Advance();
                    continue;
                }
                if (IsDigit(c)) return ReadNumeral(false, token) ? TK_NUMBER : TK_EOS;
                if (IsAlpha(c) || c == '_') return ReadName(token);
                // Blanks were taken above, so the other control codes end here. A zero byte is
                // reported as char(0).
                if (IsControl(c)) {
                    Fail("invalid control char", "char(" + std::to_string(c) + ")");
                    return TK_EOS;
                }
                Advance();
                // The byte value is the kind: '+' gives 43. Bytes from 128 up come out the same
                // way and stay below TK_AND.
                return c;
            }
        }
    }
}

int Lexer::ReadName(Token& token) {
    buffer_.clear();
    do {
        SaveAndAdvance();
    } while (IsAlnum(currentChar_) || currentChar_ == '_');
    // A reserved word returns before text is set, so it carries no text and is charged 0 bytes.
    for (int i = 0; i < kReservedWordCount; ++i) {
        if (buffer_ == kTokenNames[i]) return TK_AND + i;
    }
    token.text = buffer_;
    return TK_NAME;
}

bool Lexer::ReadNumeral(bool startsWithDot, Token& token) {
    buffer_.clear();
    if (startsWithDot) Save('.');
    while (IsDigit(currentChar_)) SaveAndAdvance();
    if (currentChar_ == '.') {
        SaveAndAdvance();
        // In "1..2" the second dot could belong to the numeral or begin a concatenation, so it is
        // refused. "1 ..2" reads as a concatenation.
        if (currentChar_ == '.') {
            SaveAndAdvance();
            LexError("ambiguous syntax (decimal point x string concatenation)", false);
            return false;
        }
    }
    while (IsDigit(currentChar_)) SaveAndAdvance();
    if (currentChar_ == 'e' || currentChar_ == 'E') {
        SaveAndAdvance();
        if (currentChar_ == '+' || currentChar_ == '-') SaveAndAdvance();
        while (IsDigit(currentChar_)) SaveAndAdvance();
    }
    double value = 0.0;
    if (!ConvertNumeral(buffer_, value)) {
        LexError("malformed number", false);
        return false;
    }
    // Narrowing loses digits a float cannot hold: 16777217 becomes 16777216.
    token.number = static_cast<float>(value);
    token.source = buffer_;
    return true;
}

// Called with the second '[' current. Inner "[[" and "]]" pairs nest.
bool Lexer::ReadLongString(Token* token) {
    // Inner pairs still open. In "[[a[[b]]c]]" the first "]]" takes level from 1 to 0 and the
    // second ends the string, whose text is "a[[b]]c".
    int level = 0;
    buffer_ = "[";
    SaveAndAdvance();
    // A newline right after the opening brackets is counted as a line but left out of the text.
    if (currentChar_ == '\n') NewLine();
    for (;;) {
        if (failed_) return false;
        switch (currentChar_) {
            case kEndOfInput:
                LexError(token ? "unfinished long string" : "unfinished long comment", true);
                return false;
            case '[':
                SaveAndAdvance();
                if (currentChar_ == '[') {
                    ++level;
                    SaveAndAdvance();
                }
                continue;
            case ']':
                SaveAndAdvance();
                if (currentChar_ == ']') {
                    if (level == 0) {
                        SaveAndAdvance();
                        if (token) {
                            // The buffer holds the brackets too, two at each end: "[[ab]]" has 6
                            // characters, and 6 - 4 leaves 2.
                            token->text = buffer_.substr(2, buffer_.size() - 4);
                            token->source = buffer_;
                        }
                        return true;
                    }
                    --level;
                    SaveAndAdvance();
                }
                continue;
            case '\n':
                Save('\n');
                NewLine();
                if (!token) buffer_.clear();  // a comment's text is never shown
                continue;
            default: SaveAndAdvance();
        }
    }
}

bool Lexer::ReadString(int delimiter, Token& token) {
    buffer_.clear();
    SaveAndAdvance();
    while (currentChar_ != delimiter) {
        if (failed_) return false;
        switch (currentChar_) {
            case kEndOfInput: LexError("unfinished string", true); return false;
            case '\n': LexError("unfinished string", false); return false;
            case '\\': {
                Advance();
                switch (currentChar_) {
                    case 'a': Save('\a'); Advance(); break;
                    case 'b': Save('\b'); Advance(); break;
                    case 'f': Save('\f'); Advance(); break;
                    case 'n': Save('\n'); Advance(); break;
                    case 'r': Save('\r'); Advance(); break;
                    case 't': Save('\t'); Advance(); break;
                    case 'v': Save('\v'); Advance(); break;
                    case '\n': Save('\n'); NewLine(); break;
                    case kEndOfInput: break;  // reported as an unfinished string
                    default: {
                        if (!IsDigit(currentChar_)) {
                            // An unknown escape drops the backslash and keeps the character. An
                            // escaped delimiter passes here as well, and so does not end the
                            // string.
                            SaveAndAdvance();
                            break;
                        }
                        int value = 0;
                        int digits = 0;
                        // Takes one to three digits: "\0651" is character 65 followed by '1'. A
                        // value above 255, such as "\300", is refused below.
                        do {
                            value = 10 * value + (currentChar_ - '0');
                            Advance();
                        } while (++digits < 3 && IsDigit(currentChar_));
                        if (value > UCHAR_MAX) {
                            LexError("escape sequence too large", false);
                            return false;
                        }
                        Save(static_cast<char>(value));
                    }
                }
                break;
            }
            default: SaveAndAdvance();
        }
    }
    SaveAndAdvance();
    // The buffer holds both quotes. They stay in source for error messages and are left off text.
    token.text = buffer_.substr(1, buffer_.size() - 2);
    token.source = buffer_;
    return true;
}

}  // namespace Lua50
