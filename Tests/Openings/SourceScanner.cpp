/*
 * Finds, in the text of one C++ source, the places that open something by name, and credits each
 * to the function, macro or declaration around it. It works on tokens alone, without types: a
 * lexer drops comments and sets macro bodies apart, then a parser walks the declarations to learn
 * who owns each stretch of tokens and looks those up in the tables of names. The lexer has to
 * finish first, since the parser keeps a reference to its tokens and needs to know whether the
 * file-system header was included. The first error is the one reported.
 */
#include "SourceScanner.h"

#include <cctype>
#include <map>
#include <set>

namespace Corvane::Openings {

namespace {

// ---------------------------------------------------------------------------------------------
// What opens

struct Arity {
    // Both bounds are inclusive: `{2, 3}` for `open` takes the call with a mode and the one
    // without.
    int least;
    int most;  // -1: any number
};

// C and POSIX functions, and those of the libraries the player links, that take a name and open,
// create, remove, rename or test what it names, reach the network, start a process or load
// code. The argument counts tell a call of the C function from a method, a lambda or an
// algorithm of the same name (`std::remove (first, last, value)`, a local `bind (slot, name)`).
const std::map<std::string, Arity, std::less<>>& Functions() {
    static const std::map<std::string, Arity, std::less<>> functions = {
        // files and folders by name
        {"fopen", {2, 2}}, {"fopen64", {2, 2}}, {"freopen", {3, 3}}, {"freopen64", {3, 3}},
        {"open", {2, 3}}, {"open64", {2, 3}}, {"openat", {3, 4}}, {"openat64", {3, 4}},
        {"creat", {2, 2}}, {"creat64", {2, 2}}, {"opendir", {1, 1}}, {"scandir", {4, 4}},
        {"scandirat", {5, 5}}, {"glob", {4, 4}}, {"nftw", {4, 4}}, {"ftw", {3, 3}},
        {"stat", {2, 2}}, {"stat64", {2, 2}}, {"lstat", {2, 2}}, {"lstat64", {2, 2}},
        {"fstatat", {4, 4}}, {"statx", {5, 5}}, {"access", {2, 2}}, {"faccessat", {4, 4}},
        {"euidaccess", {2, 2}}, {"eaccess", {2, 2}}, {"realpath", {2, 2}},
        {"canonicalize_file_name", {1, 1}}, {"unlink", {1, 1}}, {"unlinkat", {3, 3}},
        {"remove", {1, 1}}, {"rename", {2, 2}}, {"renameat", {4, 4}}, {"renameat2", {5, 5}},
        {"mkdir", {2, 2}}, {"mkdirat", {3, 3}}, {"rmdir", {1, 1}}, {"mkfifo", {2, 2}},
        {"mknod", {3, 3}}, {"link", {2, 2}}, {"linkat", {5, 5}}, {"symlink", {2, 2}},
        {"symlinkat", {3, 3}}, {"readlink", {3, 3}}, {"readlinkat", {4, 4}}, {"chmod", {2, 2}},
        {"chown", {3, 3}}, {"lchown", {3, 3}}, {"truncate", {2, 2}}, {"utime", {2, 2}},
        {"utimes", {2, 2}}, {"utimensat", {4, 4}}, {"chdir", {1, 1}}, {"chroot", {1, 1}},
        {"statvfs", {2, 2}}, {"statfs", {2, 2}}, {"pathconf", {2, 2}}, {"mkstemp", {1, 1}},
        {"mkostemp", {2, 2}}, {"mkdtemp", {1, 1}}, {"tmpfile", {0, 0}}, {"tmpnam", {1, 1}},
        {"shm_open", {3, 3}}, {"shm_unlink", {1, 1}}, {"inotify_add_watch", {3, 3}},
        // sockets, names and addresses
        {"socket", {3, 3}}, {"socketpair", {4, 4}}, {"connect", {3, 3}}, {"bind", {3, 3}},
        {"listen", {2, 2}}, {"accept", {3, 3}}, {"accept4", {4, 4}}, {"sendto", {6, 6}},
        {"getaddrinfo", {4, 4}}, {"gethostbyname", {1, 1}}, {"gethostbyname2", {2, 2}},
        {"gethostbyname_r", {6, 6}}, {"gethostbyaddr", {3, 3}}, {"getnameinfo", {7, 7}},
        {"res_query", {5, 5}}, {"res_search", {5, 5}}, {"BIO_new_connect", {1, 1}},
        {"BIO_new_accept", {1, 1}}, {"BIO_do_connect", {1, 1}}, {"BIO_new_file", {2, 2}},
        {"SSL_CTX_load_verify_locations", {3, 3}}, {"SSL_CTX_load_verify_file", {2, 2}},
        {"SSL_CTX_load_verify_dir", {2, 2}}, {"SSL_CTX_use_certificate_file", {3, 3}},
        {"SSL_CTX_use_certificate_chain_file", {2, 2}}, {"SSL_CTX_use_PrivateKey_file", {3, 3}},
        {"X509_STORE_load_locations", {3, 3}}, {"X509_STORE_load_file", {2, 2}},
        // processes
        {"system", {1, 1}}, {"popen", {2, 2}}, {"fork", {0, 0}}, {"vfork", {0, 0}},
        {"posix_spawn", {6, 6}}, {"posix_spawnp", {6, 6}}, {"execl", {2, -1}},
        {"execlp", {2, -1}}, {"execle", {3, -1}}, {"execv", {2, 2}}, {"execvp", {2, 2}},
        {"execvpe", {3, 3}}, {"execve", {3, 3}}, {"fexecve", {3, 3}},
        // libraries
        {"dlopen", {2, 2}}, {"dlmopen", {3, 3}}, {"SDL_LoadObject", {1, 1}},
        // the player's libraries that open by name
        {"SDL_RWFromFile", {2, 2}}, {"SDL_GameControllerAddMappingsFromFile", {1, 1}},
        {"SDL_LoadBMP", {1, 1}}, {"SDL_SaveBMP", {2, 2}}, {"SDL_OpenURL", {1, 1}},
        {"alutCreateBufferFromFile", {1, 1}}, {"alutLoadMemoryFromFile", {4, 4}},
        {"alcOpenDevice", {1, 1}}, {"alcCaptureOpenDevice", {4, 4}}, {"ov_fopen", {2, 2}},
        {"FT_New_Face", {4, 4}}, {"FT_Attach_File", {2, 2}}, {"FcInit", {0, 0}},
        {"FcInitLoadConfig", {0, 0}}, {"FcInitLoadConfigAndFonts", {0, 0}},
        {"FcConfigAppFontAddFile", {2, 2}}, {"FcConfigAppFontAddDir", {2, 2}},
        {"FcConfigParseAndLoad", {3, 3}}, {"FcFontMatch", {3, 3}}, {"FcFontList", {3, 3}},
        {"FcFontSort", {5, 5}}, {"lodepng_load_file", {3, 3}}, {"lodepng_save_file", {3, 3}},
        {"lodepng_decode32_file", {4, 4}}, {"lodepng_encode32_file", {4, 4}},
        {"gzopen", {2, 2}}, {"gzopen64", {2, 2}},
    };
    return functions;
}

// Operations of the standard file-system library that touch the named file or folder.
const std::set<std::string, std::less<>>& FileSystemOperations() {
    static const std::set<std::string, std::less<>> operations = {
        "canonical", "weakly_canonical", "relative", "proximate", "copy", "copy_file",
        "copy_symlink", "create_directory", "create_directories", "create_hard_link",
        "create_symlink", "create_directory_symlink", "current_path", "equivalent", "exists",
        "file_size", "hard_link_count", "is_block_file", "is_character_file", "is_directory",
        "is_empty", "is_fifo", "is_other", "is_regular_file", "is_socket", "is_symlink",
        "last_write_time", "permissions", "read_symlink", "remove", "remove_all", "rename",
        "resize_file", "space", "status", "symlink_status", "directory_iterator",
        "recursive_directory_iterator",
    };
    return operations;
}

// Names the code also gives its variables and parameters (`const Vector3& bind`,
// `uname (&system)`): taking the address of one of these is not taken for a function pointer.
bool IsAlsoAVariableName(std::string_view name) {
    // The transparent `std::less<>` lets `count` take the `string_view` as it is; with the default
    // order this would not compile.
    static const std::set<std::string, std::less<>> names = {
        "open", "stat", "access", "remove", "rename", "link", "bind", "connect", "listen", "accept",
        "socket", "system", "glob", "truncate", "fork", "chdir", "unlink", "mkdir", "creat",
    };
    return names.count(name) != 0;
}

// Standard stream types that open a file by name when made or opened: any use counts.
const std::set<std::string, std::less<>>& FileStreamTypes() {
    static const std::set<std::string, std::less<>> types = {
        "ifstream", "ofstream", "fstream", "basic_ifstream", "basic_ofstream", "basic_fstream",
        "filebuf", "basic_filebuf", "wifstream", "wofstream", "wfstream",
    };
    return types;
}

// Commands and options of the movie library that open a file, a socket or a URL, or run
// something: handed over as string literals (a command vector, an option's name).
const std::set<std::string, std::less<>>& MovieLibraryNames() {
    static const std::set<std::string, std::less<>> names = {
        "loadfile", "loadlist", "load-script", "run", "subprocess", "sub-add", "audio-add",
        "video-add", "screenshot-to-file", "write-watch-later-config", "log-file",
        "input-ipc-server", "input-conf", "config-dir", "sub-file", "sub-files", "audio-file",
        "audio-files", "external-file", "external-files", "screenshot-directory",
        "watch-later-directory", "record-file", "stream-record", "cookies-file",
    };
    return names;
}

// ---------------------------------------------------------------------------------------------
// Tokens

enum class Kind { Identifier, Number, String, Punct };

struct Token {
    Kind kind;
    std::string text;  // a string literal's contents without quotes or prefix
    // Where the token starts, counted from 1; a literal that runs over several lines keeps its
    // first.
    int line;
};

// The cast matters for bytes above 127, as in UTF-8 text: passing a negative value to
// `std::isalpha` is undefined behaviour.
bool IsIdentifierStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
bool IsIdentifierChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// One `#define` after its `#`: token 0 is the word `define`, token 1 the macro's name, the rest
// its parameters and body.
struct Directive {
    std::vector<Token> tokens;
};

// Walks the source once, from front to back. `at` moves only forward, and `line` has to grow with
// each newline passed, so a helper that steps over a newline counts it, or else stops in front of
// it and leaves it to Run.
class Lexer {
public:
    explicit Lexer(std::string_view source) : text(source) {}

    // Tokens of the code; `#define` bodies go to `directives` with their own tokens.
    bool Run(std::vector<Token>& tokens, std::vector<Directive>& directives, std::string& error) {
        // True while only white space and comments have been seen on the line, the one place where
        // a `#` begins a directive. An escaped newline leaves it as it was, because the line goes
        // on.
        bool lineStart = true;
        while (at < text.size()) {
            const char c = text[at];
            if (c == '\n') {
                ++line;
                ++at;
                lineStart = true;
                continue;
            }
            if (std::isspace(static_cast<unsigned char>(c))) {
                ++at;
                continue;
            }
            if (c == '\\' && at + 1 < text.size() && text[at + 1] == '\n') {
                at += 2;
                ++line;
                continue;
            }
            // Comments are looked for before tokens, or ReadToken would hand out their slashes as
            // punctuation and their words as code.
            if (StartsWith("//")) {
                SkipLineComment();
                continue;
            }
            if (StartsWith("/*")) {
                if (!SkipBlockComment()) {
                    error = "unterminated comment";
                    return false;
                }
                continue;
            }
            if (c == '#' && lineStart) {
                if (!ReadDirective(directives, error))
                    return false;
                continue;
            }
            lineStart = false;
            if (!ReadToken(tokens, error))
                return false;
        }
        return true;
    }

private:
    // `substr` cuts the view at the end of the text, so a prefix that would run past it compares
    // unequal instead of reading beyond.
    bool StartsWith(std::string_view prefix) const { return text.substr(at, prefix.size()) == prefix; }

    void SkipLineComment() {
        // A line comment ends at a newline not escaped by a backslash.
        while (at < text.size() && text[at] != '\n') {
            // Steps over the backslash here and over the newline below. A newline that is not
            // escaped is left in place for the caller.
            if (text[at] == '\\' && at + 1 < text.size() && text[at + 1] == '\n') {
                ++line;
                ++at;
            }
            ++at;
        }
    }

    bool SkipBlockComment() {
        // The search starts after the two opening characters, so that their star cannot serve in
        // the closing pair as well.
        const size_t end = text.find("*/", at + 2);
        if (end == std::string_view::npos)
            return false;
        for (size_t i = at; i < end; ++i)
            line += text[i] == '\n';
        at = end + 2;
        return true;
    }

    // One preprocessor line, continuations included. Only a `#define` is read as tokens: other
    // lines (`#error`, `#pragma`, header names) are stepped over as text.
    bool ReadDirective(std::vector<Directive>& directives, std::string& error) {
        ++at;
        while (at < text.size() && (text[at] == ' ' || text[at] == '\t'))
            ++at;
        const bool define = StartsWith("define") && at + 6 < text.size() && !IsIdentifierChar(text[at + 6]);
        if (StartsWith("include")) {
            const size_t end = text.find('\n', at);
            // Tests for the tail `filesystem>`, which `<experimental/filesystem>` has as well.
            // Once true, the flag stays true through later includes. `at` does not move here; the
            // loop below steps over the line.
            includesFileSystem = includesFileSystem ||
                                 text.substr(at, end == std::string_view::npos ? end : end - at).find("filesystem>") !=
                                     std::string_view::npos;
        }
        std::vector<Token> tokens;
        while (at < text.size() && text[at] != '\n') {
            const char c = text[at];
            if (c == '\\' && at + 1 < text.size() && text[at + 1] == '\n') {
                at += 2;
                ++line;
                continue;
            }
            if (StartsWith("//")) {
                SkipLineComment();
                continue;
            }
            // Comments are skipped in other directives than `#define` too, since a block comment
            // opened here may run on over several lines and would otherwise be read as code from
            // the second line on.
            if (StartsWith("/*")) {
                if (!SkipBlockComment()) {
                    error = "unterminated comment";
                    return false;
                }
                continue;
            }
            // Reading other directives as tokens would fail on plain prose: the apostrophe in
            // `#error don't` would open a literal that never closes.
            if (!define || std::isspace(static_cast<unsigned char>(c))) {
                ++at;
                continue;
            }
            if (!ReadToken(tokens, error))
                return false;
        }
        if (define)
            directives.push_back({std::move(tokens)});
        return true;
    }

    // On success appends exactly one token and leaves `at` just after it. The caller has already
    // dealt with white space, comments and directives; the only failure is a literal without its
    // end.
    bool ReadToken(std::vector<Token>& tokens, std::string& error) {
        const char c = text[at];
        const int startLine = line;
        if (IsIdentifierStart(c)) {
            size_t end = at;
            while (end < text.size() && IsIdentifierChar(text[end]))
                ++end;
            const std::string_view word = text.substr(at, end - at);
            // String prefixes (u8"", L'', R"(…)", u8R"x(…)x") belong to the literal.
            if (end < text.size() && (text[end] == '"' || text[end] == '\'') &&
                (word == "L" || word == "u" || word == "U" || word == "u8" || word == "R" || word == "LR" ||
                 word == "uR" || word == "UR" || word == "u8R")) {
                // Both literal readers expect `at` on the quote. The prefix is dropped, so
                // `L"run"` becomes the string `run` and matches the tables as `"run"` does.
                at = end;
                if (word.back() == 'R' && text[end] == '"')
                    return ReadRawString(tokens, startLine, error);
                return ReadQuoted(tokens, startLine, error);
            }
            tokens.push_back({Kind::Identifier, std::string(word), startLine});
            at = end;
            return true;
        }
        if (std::isdigit(static_cast<unsigned char>(c)) ||
            (c == '.' && at + 1 < text.size() && std::isdigit(static_cast<unsigned char>(text[at + 1])))) {
            // A number, digit separators and exponents included.
            size_t end = at + 1;
            // `1'000` has to stay one token, or its `'` would open a character literal. A sign is
            // taken only after an exponent letter, so `1.5e-3` is one token and `2-3` is three.
            while (end < text.size()) {
                const char d = text[end];
                if (IsIdentifierChar(d) || d == '.')
                    ++end;
                else if (d == '\'' && end + 1 < text.size() && IsIdentifierChar(text[end + 1]))
                    ++end;
                else if ((d == '+' || d == '-') && (text[end - 1] == 'e' || text[end - 1] == 'E' ||
                                                    text[end - 1] == 'p' || text[end - 1] == 'P'))
                    ++end;
                else
                    break;
            }
            tokens.push_back({Kind::Number, std::string(text.substr(at, end - at)), startLine});
            at = end;
            return true;
        }
        if (c == '"' || c == '\'')
            return ReadQuoted(tokens, startLine, error);
        // Kept whole because the parser gives `:` and `>` meanings of their own: half a `::` would
        // look like the start of an initialiser list, and the tip of `->` would close template
        // arguments.
        if (StartsWith("::") || StartsWith("->")) {
            tokens.push_back({Kind::Punct, std::string(text.substr(at, 2)), startLine});
            at += 2;
            return true;
        }
        // Other operators come out one character at a time. For `>>` that fits the parser: in
        // `map<int, vector<int>>` each `>` closes one level.
        tokens.push_back({Kind::Punct, std::string(1, c), startLine});
        ++at;
        return true;
    }

    bool ReadQuoted(std::vector<Token>& tokens, int startLine, std::string& error) {
        const char quote = text[at];
        std::string contents;
        size_t i = at + 1;
        while (i < text.size() && text[i] != quote) {
            // A bare newline ends the scan with an error, since after an unclosed quote code would
            // be read as text and text as code.
            if (text[i] == '\n') {
                error = "unterminated literal";
                return false;
            }
            // An escaped character is taken together with its backslash, so the inner quote of
            // `"a\"b"` does not end the literal. The contents keep the escape as written.
            if (text[i] == '\\' && i + 1 < text.size()) {
                if (text[i + 1] == '\n')
                    ++line;
                contents += text[i];
                ++i;
            }
            contents += text[i];
            ++i;
        }
        if (i >= text.size()) {
            error = "unterminated literal";
            return false;
        }
        at = i + 1;
        // Character literals are numbers to the scanner.
        tokens.push_back({quote == '"' ? Kind::String : Kind::Number, std::move(contents), startLine});
        return true;
    }

    bool ReadRawString(std::vector<Token>& tokens, int startLine, std::string& error) {
        const size_t open = text.find('(', at);
        if (open == std::string_view::npos) {
            error = "unterminated raw string";
            return false;
        }
        // For `R"x(a)x"` the delimiter between quote and parenthesis is `x`, so the literal ends
        // at `)x"`, and a plain `)"` inside it does not close it.
        const std::string close = ")" + std::string(text.substr(at + 1, open - at - 1)) + "\"";
        const size_t end = text.find(close, open);
        if (end == std::string_view::npos) {
            error = "unterminated raw string";
            return false;
        }
        for (size_t i = at; i < end; ++i)
            line += text[i] == '\n';
        tokens.push_back({Kind::String, std::string(text.substr(open + 1, end - open - 1)), startLine});
        at = end + close.size();
        return true;
    }

public:
    // The file includes the standard file-system header: its operations may then be called
    // unqualified, found through their argument's type.
    bool includesFileSystem = false;

private:
    std::string_view text;
    size_t at = 0;
    int line = 1;
};

// ---------------------------------------------------------------------------------------------
// Structure

bool Is(const Token& token, std::string_view text) { return token.kind != Kind::String && token.text == text; }

// Keywords are identifiers to the lexer, so `return`, `const` and `class` are words too.
bool IsWord(const Token& token) { return token.kind == Kind::Identifier; }

// Words before a parenthesis that do not name a function being declared.
bool IsSpecifierCall(const Token& token) {
    static const std::set<std::string, std::less<>> words = {
        "decltype", "alignas", "__attribute__", "__declspec", "noexcept", "throw", "sizeof",
        "alignof", "requires", "static_assert", "__typeof__", "typeof", "explicit",
    };
    return IsWord(token) && words.count(token.text) != 0;
}

// Finds declarations by their outline alone. A head is the run of tokens from `start` up to a `;`
// or a `{`; what the brace opens decides whether the walk goes in, steps over or scans a body.
// Heads are passed around as index ranges into `tokens`, with the end excluded.
class Parser {
public:
    Parser(const std::vector<Token>& source, bool fileSystemUnqualified, ScanResult& output)
        : tokens(source), result(output), unqualifiedFileSystem(fileSystemUnqualified) {}

    void Run() {
        ParseDeclarations(false);
    }

    // A `#define`'s body: its calls belong to the macro.
    void ScanMacro(const std::vector<Token>& directive) {
        // The scan starts after the macro's name, at index 2, so `#define open` does not list
        // itself. `SIZE_MAX` matches no index: no token of the body is to be left out as a
        // declared name.
        if (directive.size() < 2 || !IsWord(directive[1]))
            return;
        FindCalls(directive, 2, directive.size(), directive[1].text + " (macro)", SIZE_MAX);
    }

private:
    bool Failed() const { return !result.error.empty(); }

    void Fail(const std::string& why, int line) {
        // Keeps the first reason. After a failure the helpers return the end of the tokens, and
        // errors that follow from that would hide the cause.
        if (result.error.empty())
            result.error = why + " (line " + std::to_string(line) + ")";
    }

    // From an opening bracket to after its closing one, brackets of all three kinds matched.
    size_t SkipGroup(size_t from) {
        // Stack of the closers still due, innermost last. In `(a[1])` it grows to `)` and `]`,
        // empties at the last `)`, and the index after that one is returned. Brackets within
        // literals do not count, as literals are not punctuation.
        std::vector<char> expected;
        for (size_t i = from; i < tokens.size(); ++i) {
            const Token& t = tokens[i];
            if (t.kind != Kind::Punct)
                continue;
            const char c = t.text[0];
            if (t.text.size() != 1)
                continue;
            if (c == '(' || c == '[' || c == '{') {
                expected.push_back(c == '(' ? ')' : c == '[' ? ']' : '}');
            } else if (c == ')' || c == ']' || c == '}') {
                if (expected.empty() || expected.back() != c) {
                    Fail(std::string("unmatched '") + c + "'", t.line);
                    return tokens.size();
                }
                expected.pop_back();
                if (expected.empty())
                    return i + 1;
            }
        }
        Fail("unclosed bracket", tokens[from].line);
        return tokens.size();
    }

    // After a `<` that opens template arguments, to after its `>`.
    size_t SkipAngles(size_t from, size_t end) {
        // Groups are stepped over whole, so the inner `>` of `A<(b > c)>` closes nothing. With no
        // matching `>` the result is `end`.
        int depth = 0;
        for (size_t i = from; i < end;) {
            if (Is(tokens[i], "(") || Is(tokens[i], "[") || Is(tokens[i], "{")) {
                i = SkipGroup(i);
                continue;
            }
            if (Is(tokens[i], "<"))
                ++depth;
            else if (Is(tokens[i], ">") && --depth == 0)
                return i + 1;
            ++i;
        }
        return end;
    }

    // The head's tokens at its own level (groups and template arguments stepped over), as indexes.
    std::vector<size_t> TopLevel(size_t start, size_t end) {
        std::vector<size_t> top;
        for (size_t i = start; i < end;) {
            // The bracket itself is kept and only its contents are left out: `int Open(int a)
            // const` gives the indexes of `int`, `Open`, `(` and `const`.
            top.push_back(i);
            const Token& t = tokens[i];
            if (Is(t, "(") || Is(t, "[") || Is(t, "{")) {
                i = SkipGroup(i);
                continue;
            }
            // A `<` is taken to open template arguments when it follows a word or another `>`.
            // After `operator` it is part of the name, and looking for its `>` would swallow the
            // parameter list.
            if (Is(t, "<") && i > start && (IsWord(tokens[i - 1]) || Is(tokens[i - 1], ">")) &&
                !Is(tokens[i - 1], "operator")) {
                i = SkipAngles(i, end);
                continue;
            }
            ++i;
        }
        return top;
    }

    // The name a declarator declares, qualified as written (namespaces left out) and by the
    // classes around it; `nameIndex` is where it stands.
    std::string QualifiedName(size_t nameIndex, size_t start, const std::string& ownName) {
        std::string name = ownName;
        size_t i = nameIndex;
        // The `~` joins the name, and `i` moves onto it so that the `::` of `A::~A` is found in
        // front of it.
        if (i > start && Is(tokens[i - 1], "~")) {
            name = "~" + name;
            --i;
        }
        // Walks leftwards, one qualifier at a time. For `Shelf<int>::Open` the `>` at `q` is
        // followed back to its `<`, then `q` moves to `Shelf`, and the name becomes `Shelf::Open`,
        // template arguments left out. A namespace met earlier in the text ends the walk.
        while (i >= start + 2 && Is(tokens[i - 1], "::")) {
            size_t q = i - 2;
            if (Is(tokens[q], ">")) {
                int depth = 0;
                while (q > start) {
                    if (Is(tokens[q], ">"))
                        ++depth;
                    else if (Is(tokens[q], "<") && --depth == 0)
                        break;
                    --q;
                }
                if (q == start)
                    break;
                --q;
            }
            if (!IsWord(tokens[q]) || namespaces.count(tokens[q].text) != 0)
                break;
            name = tokens[q].text + "::" + name;
            i = q;
        }
        // Innermost class first, each put in front: with `Outer` and `Inner` open, `Open` becomes
        // `Inner::Open`, then `Outer::Inner::Open`.
        for (auto scope = classes.rbegin(); scope != classes.rend(); ++scope)
            name = *scope + "::" + name;
        return name;
    }

    // `SIZE_MAX` in either index means none was found. A variable has a `nameIndex` but no
    // `parameters`.
    struct Declarator {
        std::string name;
        size_t nameIndex = SIZE_MAX;      // the declared name's token, never a call
        size_t parameters = SIZE_MAX;     // the parameter list's `(`, for a function
    };

    // A function's name and parameter list in a head, when it declares one.
    Declarator FunctionDeclarator(const std::vector<size_t>& top, size_t start) {
        Declarator found;
        for (size_t k = 0; k < top.size(); ++k) {
            const Token& t = tokens[top[k]];
            if (Is(t, "operator")) {
                // `operator==`, `operator()`, `operator bool`: the name runs to the parameters.
                std::string name = "operator";
                size_t j = top[k] + 1;
                // The first `()` after `operator` belongs to the name, and the parameters are the
                // next `(`. A word gets a space before it, which gives `operator bool` but
                // `operator==`.
                if (j + 1 < tokens.size() && Is(tokens[j], "(") && Is(tokens[j + 1], ")")) {
                    name += "()";
                    j += 2;
                }
                for (; j < tokens.size() && !Is(tokens[j], "("); ++j)
                    name += (IsWord(tokens[j]) ? " " : "") + tokens[j].text;
                found.name = QualifiedName(top[k], start, name);
                found.nameIndex = top[k];
                found.parameters = j;
                return found;
            }
            // The parameters are the last call-like group before an initialiser, a member
            // initialiser list or a trailing return type: a macro may stand before the name.
            if (Is(t, "=") || Is(t, ":") || Is(t, "->") || Is(t, "{"))
                return found;
            if (Is(t, "(") && k > 0) {
                const Token& before = tokens[top[k] - 1];
                // The last match is the one that stays, so `noexcept (...)` after the parameters
                // would replace the real name if it were not passed over. In `EXPORT(x) int
                // Open(int a)` the same rule lets `Open` take over from `EXPORT`.
                if (!IsWord(before) || IsSpecifierCall(before))
                    continue;
                found.name = QualifiedName(top[k] - 1, start, before.text);
                found.nameIndex = top[k] - 1;
                found.parameters = top[k];
            }
        }
        return found;
    }

    // The name a declaration ending in `;` (or an initialiser's `{`) declares.
    Declarator DeclaredName(const std::vector<size_t>& top, size_t start) {
        Declarator function = FunctionDeclarator(top, start);
        if (function.nameIndex != SIZE_MAX)
            return function;
        Declarator found;
        size_t last = SIZE_MAX;
        // The last word before the first `=`, `{`, `(` or `[` is the name: `sizes` in `static
        // const int sizes[3]`. The stop waits until a word was seen, so a leading
        // `[[maybe_unused]]` is passed.
        for (size_t index : top) {
            const Token& t = tokens[index];
            if ((Is(t, "=") || Is(t, "{") || Is(t, "(") || Is(t, "[")) && last != SIZE_MAX)
                break;
            if (IsWord(t))
                last = index;
        }
        if (last != SIZE_MAX) {
            found.name = QualifiedName(last, start, tokens[last].text);
            found.nameIndex = last;
        }
        return found;
    }

    // The choice steers ParseDeclarations: it goes into a namespace or class, steps over an enum
    // or initialiser as part of the head, and scans a function's body as one piece.
    enum class HeadKind { Namespace, Class, Enum, Function, Initializer };

    // What the `{` at `brace` opens, for the head that began at `start`.
    HeadKind Classify(size_t start, size_t brace, std::string& className) {
        size_t from = start;
        while (from < brace && (Is(tokens[from], "template") || Is(tokens[from], "export"))) {
            ++from;
            if (from < brace && Is(tokens[from], "<"))
                from = SkipAngles(from, brace);
        }
        while (from < brace && Is(tokens[from], "inline"))
            ++from;
        if (from < brace && Is(tokens[from], "namespace")) {
            for (size_t i = from + 1; i < brace; ++i)
                if (IsWord(tokens[i]))
                    namespaces.insert(tokens[i].text);
            return HeadKind::Namespace;
        }
        // The block of an `extern "C"` holds ordinary declarations, so it is walked like a
        // namespace but adds no name.
        if (from + 1 < brace && Is(tokens[from], "extern") && tokens[from + 1].kind == Kind::String)
            return HeadKind::Namespace;
        const std::vector<size_t> top = TopLevel(from, brace);
        // A class: its key comes before any parenthesis or `=`, and no parameter list follows
        // it (`struct stat* Find (…) {` is a function).
        for (size_t k = 0; k < top.size(); ++k) {
            const Token& t = tokens[top[k]];
            if (Is(t, "(") || Is(t, "="))
                break;
            if (!(Is(t, "class") || Is(t, "struct") || Is(t, "union") || Is(t, "enum")))
                continue;
            // `m` stops at the base list's colon or at a parenthesis. In `class EXPORT Widget
            // final : public Base` the last word before it other than `final` is `Widget`, so a
            // macro before the name is passed and `Base` is not considered.
            size_t m = k + 1;
            while (m < top.size() && !Is(tokens[top[m]], ":") && !Is(tokens[top[m]], "("))
                ++m;
            if (m < top.size() && Is(tokens[top[m]], "("))
                break;
            if (Is(t, "enum"))
                return HeadKind::Enum;
            for (size_t n = k + 1; n < m; ++n)
                if (IsWord(tokens[top[n]]) && !Is(tokens[top[n]], "final") && !Is(tokens[top[n]], "class"))
                    className = tokens[top[n]].text;
            if (className.empty())
                className = "(anonymous)";
            return HeadKind::Class;
        }
        const Declarator function = FunctionDeclarator(top, from);
        if (function.parameters == SIZE_MAX)
            return HeadKind::Initializer;
        // After the parameters: a member initialiser list makes `name{…}` an initialiser; the
        // body's brace follows a `)` or a `}`.
        bool initializers = false;
        for (size_t index : top)
            if (index > function.parameters && Is(tokens[index], ":"))
                initializers = true;
        // In `A::A() : x{1}, y(2) {` the first brace follows the word `x` and is an initialiser;
        // the second follows `)` and opens the body. The head keeps its `start` in between, so the
        // constructor's name is still found.
        if (initializers && !(Is(tokens[brace - 1], ")") || Is(tokens[brace - 1], "}")))
            return HeadKind::Initializer;
        return HeadKind::Function;
    }

    // Declarations at namespace or class level, until the `}` that closes them.
    void ParseDeclarations(bool closedByBrace) {
        // `pos` is shared by the nested calls and comes back just past the `}` that ended one;
        // `start`, where the current head began, belongs to this level.
        size_t start = pos;
        while (pos < tokens.size() && !Failed()) {
            const Token& t = tokens[pos];
            if (Is(t, "}")) {
                if (!closedByBrace) {
                    Fail("unmatched '}'", t.line);
                    return;
                }
                EndDeclaration(start, pos);
                ++pos;
                return;
            }
            if (Is(t, ";")) {
                EndDeclaration(start, pos);
                start = ++pos;
                continue;
            }
            // Without this step `public:` would become part of the next head, and its colon would
            // end FunctionDeclarator's search before it reached the method's name.
            if ((Is(t, "public") || Is(t, "private") || Is(t, "protected")) && pos + 1 < tokens.size() &&
                Is(tokens[pos + 1], ":") && pos == start) {
                pos += 2;
                start = pos;
                continue;
            }
            // Braces and semicolons inside a group, as in a default argument `= {}`, neither open
            // a body nor end the declaration. The group stays in the head and is scanned with it.
            if (Is(t, "(") || Is(t, "[")) {
                pos = SkipGroup(pos);
                continue;
            }
            if (Is(t, "{")) {
                std::string className;
                switch (Classify(start, pos, className)) {
                case HeadKind::Namespace:
                    ++pos;
                    ParseDeclarations(true);
                    start = pos;
                    break;
                case HeadKind::Class:
                    ++pos;
                    // The name is on the stack just while the class's members are walked, so that
                    // they are listed as `Name::Member`.
                    classes.push_back(className);
                    ParseDeclarations(true);
                    classes.pop_back();
                    start = pos;  // declarators after the class, if any, are a declaration of their own
                    break;
                case HeadKind::Enum:
                case HeadKind::Initializer:
                    pos = SkipGroup(pos);  // stays part of the head; its calls count at the `;`
                    break;
                case HeadKind::Function: {
                    const std::vector<size_t> top = TopLevel(start, pos);
                    const Declarator function = FunctionDeclarator(top, start);
                    // The range also takes in a constructor's member initialisers: `fd(open(path,
                    // 0))` there is credited to the constructor.
                    FindCalls(tokens, start, pos, function.name, function.nameIndex);  // default arguments
                    const size_t body = pos;
                    pos = SkipGroup(pos);
                    // The body is not parsed for declarations, so openings in its lambdas and
                    // local classes count for the function around them.
                    FindCalls(tokens, body, pos, function.name, SIZE_MAX);
                    start = pos;
                    break;
                }
                }
                continue;
            }
            ++pos;
        }
        if (closedByBrace && !Failed())
            Fail("unclosed '{'", tokens.empty() ? 0 : tokens.back().line);
        if (!closedByBrace)
            EndDeclaration(start, pos);
    }

    void EndDeclaration(size_t start, size_t end) {
        // The `;` after a class's `}` gives an empty range, for `start` has just been set there.
        if (start >= end)
            return;
        // `namespace fs = std::filesystem;`
        if (Is(tokens[start], "namespace") && start + 2 < end && Is(tokens[start + 2], "=") &&
            Is(tokens[end - 1], "filesystem"))
            fileSystemNames.insert(tokens[start + 1].text);
        // The declared name is left out of the search: a prototype such as `int open(const char*
        // path, int flags, ...);` has a fitting number of parameters and would be taken for a
        // call.
        const Declarator declared = DeclaredName(TopLevel(start, end), start);
        FindCalls(tokens, start, end, declared.name.empty() ? "(file scope)" : declared.name, declared.nameIndex);
    }

    // Openings among tokens [from, to), all credited to `owner`. The token at `declared` is a
    // name being declared, not a call.
    void FindCalls(const std::vector<Token>& list, size_t from, size_t to, const std::string& owner, size_t declared) {
        for (size_t i = from; i < to; ++i) {
            if (i == declared)
                continue;
            std::string call = Opens(list, i, to);
            if (!call.empty())
                result.openings.push_back({owner, std::move(call), list[i].line});
        }
    }

    // What the token at `i` opens, or nothing.
    std::string Opens(const std::vector<Token>& list, size_t i, size_t to) {
        const Token& t = list[i];
        // The whole literal has to match: `"loadfile"` counts, `"loadfile x"` does not. The quotes
        // put back around it show in the report that a string was found and not a call.
        if (t.kind == Kind::String)
            return MovieLibraryNames().count(t.text) != 0 ? "\"" + t.text + "\"" : std::string();
        if (t.kind != Kind::Identifier)
            return {};
        const Token* before = i > 0 ? &list[i - 1] : nullptr;
        // A call through an object, such as `file.open(path, mode)`, is a method and not the C
        // function, whatever its argument count.
        if (before != nullptr && (Is(*before, ".") || Is(*before, "->")))
            return {};
        std::string qualifier;  // empty: none or the global one
        bool qualified = false;
        if (before != nullptr && Is(*before, "::")) {
            qualified = true;
            if (i >= 2 && IsWord(list[i - 2]))
                qualifier = list[i - 2].text;
            else if (i >= 2 && Is(list[i - 2], ">"))
                qualifier = ">";
        }
        const bool calledNext = i + 1 < to && Is(list[i + 1], "(");
        // No parenthesis is asked for here: in `fs::directory_iterator it(path)` the type is
        // followed by the variable's name, and it still counts.
        if (qualified && (qualifier == "filesystem" || fileSystemNames.count(qualifier) != 0) &&
            FileSystemOperations().count(t.text) != 0)
            return "std::filesystem::" + t.text;
        // This comes before the C table and its argument counts, so in a file that includes the
        // header `remove(path)` is reported as the file-system operation.
        if (!qualified && calledNext && unqualifiedFileSystem && FileSystemOperations().count(t.text) != 0)
            return "std::filesystem::" + t.text;
        if (qualified && !qualifier.empty() && qualifier != "std")
            return {};
        if (FileStreamTypes().count(t.text) != 0 && (qualifier == "std" || !qualified))
            return "std::" + t.text;
        const auto function = Functions().find(t.text);
        if (function == Functions().end())
            return {};
        // Without a call, only a taken address counts: `&popen` is reported because the pointer
        // may be called elsewhere, `&stat` is not because the name may be a variable's.
        if (!calledNext)
            return before != nullptr && Is(*before, "&") && !IsAlsoAVariableName(t.text) ? t.text : std::string();
        // `open(path, flags, mode)` has three arguments and fits `{2, 3}`. A list with no end
        // counts as -1, below every `least`, so it is not reported. With `most` at -1 only the
        // lower bound holds.
        const int count = ArgumentCount(list, i + 1, to);
        const Arity arity = function->second;
        if (count < arity.least || (arity.most >= 0 && count > arity.most))
            return {};
        return t.text;
    }

    // For `open(Path(a, b), 0)` the comma inside `Path` is at depth 2 and is passed over, the one
    // after it is at depth 1, and one comma makes two arguments. `any` tells `f()`, with none,
    // from `f(a)`, with one.
    static int ArgumentCount(const std::vector<Token>& list, size_t open, size_t to) {
        int depth = 0;
        int commas = 0;
        bool any = false;
        for (size_t i = open; i < to; ++i) {
            const Token& t = list[i];
            if (t.kind == Kind::Punct && (t.text == "(" || t.text == "[" || t.text == "{")) {
                if (depth++ > 0)
                    any = true;
                continue;
            }
            if (t.kind == Kind::Punct && (t.text == ")" || t.text == "]" || t.text == "}")) {
                if (--depth == 0)
                    return any ? commas + 1 : 0;
                any = true;
                continue;
            }
            any = true;
            if (depth == 1 && t.kind == Kind::Punct && t.text == ",")
                ++commas;
        }
        return -1;
    }

    // Borrowed, like `result`: ScanSource owns both and keeps them alive for as long as the
    // parser.
    const std::vector<Token>& tokens;
    ScanResult& result;
    size_t pos = 0;
    std::vector<std::string> classes;
    // Names gather here as namespaces are opened and are not removed when they close, so a later
    // `A::Open` outside `namespace A` still loses its `A`.
    std::set<std::string, std::less<>> namespaces;
    // Aliases such as `fs`, added when the walk reaches their declaration and so known to the
    // functions after it.
    std::set<std::string, std::less<>> fileSystemNames;
    bool unqualifiedFileSystem;
};

}  // namespace

// The result's `error` has to be read along with its openings: a lexer error leaves the list
// empty, and a parser error may leave it incomplete.
ScanResult ScanSource(std::string_view text) {
    ScanResult result;
    std::vector<Token> tokens;
    std::vector<Directive> directives;
    Lexer lexer(text);
    if (!lexer.Run(tokens, directives, result.error))
        return result;
    Parser parser(tokens, lexer.includesFileSystem, result);
    // Macros are scanned apart from the walk, so their openings stand in the list ahead of those
    // of the functions.
    for (const Directive& directive : directives)
        parser.ScanMacro(directive.tokens);
    parser.Run();
    return result;
}

}  // namespace Corvane::Openings
