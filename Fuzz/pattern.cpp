// The pattern matcher on arbitrary patterns and texts: the input is the pattern, a NUL, then
// the text. Lua 5.1's string.find speaks the same pattern language except %f(sub), so it is
// the oracle: both must find the same first match, or both nothing.

#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/String.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

using namespace Corvane::EngineCore;

namespace {

bool gaveUp = false;

void RecordWarning(u32, const char* text)
{
    if (std::strcmp(text, "pattern too complex") == 0)
        gaveUp = true;
}

lua_State* Reference()
{
    static lua_State* state = [] {
        lua_State* created = luaL_newstate();
        luaL_openlibs(created);
        return created;
    }();
    return state;
}

struct Outcome {
    bool found = false;
    bool failed = false;     // the reference raised a pattern error
    bool whereUnknown = false; // it matched, but only its captures could have said where
    u32 start = 0;
    u32 end = 0;
};

Outcome FindOnce(const std::string& pattern, const std::string& text, std::string& error)
{
    lua_State* L = Reference();
    lua_getglobal(L, "string");
    lua_getfield(L, -1, "find");
    lua_pushlstring(L, text.data(), text.size());
    lua_pushlstring(L, pattern.data(), pattern.size());
    Outcome outcome;
    if (lua_pcall(L, 2, 2, 0) != 0) {
        outcome.failed = true;
        error = lua_tostring(L, -1);
        lua_pop(L, 2);
        return outcome;
    }
    if (!lua_isnil(L, -2)) {
        outcome.found = true;
        outcome.start = static_cast<u32>(lua_tointeger(L, -2) - 1);
        outcome.end = static_cast<u32>(lua_tointeger(L, -1));
    }
    lua_pop(L, 3);
    return outcome;
}

// string.find raises "unfinished capture" after a successful match whose captures are still
// open; ours reports the whole match. Closing them at the pattern's end changes nothing in the
// match, unless a trailing "$" anchor would become a literal.
Outcome FindWithReference(std::string pattern, const std::string& text)
{
    for (u32 closed = 0;; ++closed) {
        std::string error;
        Outcome outcome = FindOnce(pattern, text, error);
        if (!outcome.failed || error.find("unfinished capture") == std::string::npos || closed > 32)
            return outcome;
        if (pattern.back() == '$') {
            outcome.failed = false;
            outcome.found = true;
            outcome.whereUnknown = true;
            return outcome;
        }
        pattern += ')';
    }
}

// Empty patterns and texts are refused by our matcher by design; %f(sub) is ours alone. A
// pattern without Lua's special characters is searched as plain text by string.find, which
// then reads a ")" literally where ours reports a capture error.
bool Comparable(const std::string& pattern, const std::string& text)
{
    const bool plain = pattern.find_first_of("^$*+?.([%-") == std::string::npos;
    return !pattern.empty() && !text.empty() && pattern.find("%f(") == std::string::npos &&
           !(plain && pattern.find(')') != std::string::npos);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const char* bytes = reinterpret_cast<const char*>(data);
    const char* separator = static_cast<const char*>(std::memchr(bytes, 0, size));
    if (separator == nullptr)
        return 0;
    const std::string pattern(bytes, separator);
    const std::string text(separator + 1, bytes + size);
    Log::Enable(1);
    Log::SetWarningCallback(RecordWarning);
    gaveUp = false;
    String subject;
    subject.AppendBytes(static_cast<u32>(text.size()), text.data());
    u32 matchStart = 0;
    u32 matchEnd = 0;
    const bool found = subject.FindFirstMatching(pattern.c_str(), matchStart, matchEnd, 0, 0xFFFFFFFFu);
    if (found && (matchStart > matchEnd || matchEnd > subject.GetCharacterCount()))
        __builtin_trap();
    // The String may hold less than the input (it ignores bytes that begin with a NUL).
    const std::string searched(subject.GetBuffer(), subject.GetCharacterCount());
    if (gaveUp || !Comparable(pattern, searched))
        return 0;
    const Outcome expected = FindWithReference(pattern, searched);
    // A pattern error fails every attempt that reaches it, and a match has to pass every item.
    const bool agree = expected.failed ? !found
                                       : found == expected.found &&
                                             (!found || expected.whereUnknown ||
                                              (matchStart == expected.start && matchEnd == expected.end));
    if (!agree) {
        std::fprintf(stderr, "pattern matcher disagrees with the reference on pattern of %zu bytes, text of %zu bytes:"
                             " ours %d [%u,%u), reference %s [%u,%u)\n",
                     pattern.size(), searched.size(), found, matchStart, matchEnd,
                     expected.failed ? "error" : (expected.found ? "match" : "none"), expected.start, expected.end);
        __builtin_trap();
    }
    return 0;
}
