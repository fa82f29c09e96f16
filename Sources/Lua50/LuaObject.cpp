// Type names, text <-> number conversion, raw equality, formatted messages and chunk ids.

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "Lua50/LuaCore.h"

namespace Lua50 {

// Turns numbers into text and back, compares two values without metamethods, builds formatted
// messages on the Lua stack and shortens chunk names for display. PushVFString makes one string
// per fragment, sends numeric directives through NumberToText and joins the pieces with Concat;
// PushFString wraps it for variadic callers. The other functions keep no state between calls.
const char* const kTypeNames[] = {"nil", "boolean", "userdata", "number", "string", "table",
                                  "function", "userdata", "thread", "proto", "upval"};

// Whatever the C library's strtod reads (decimal, hexadecimal, infinity, nan) is a number,
// provided only white space follows it.
bool StrToNumber(const char* s, Number* result) {
    char* end;
    double value = strtod(s, &end);
    // Nothing was converted, as for an empty string or "abc". *result stays untouched here and on
    // the failure below.
    if (end == s) return false;
    while (isspace(static_cast<unsigned char>(*end))) end++;
    if (*end != '\0') return false;
    *result = static_cast<Number>(value);
    return true;
}

// Integers below a million print the same under "%g" as their digits: write those directly.
int NumberToText(Number n, char* buffer) {
    // NaN and the infinities fail this test too, so the cast below stays in int range and writes
    // at most six digits and a sign.
    if (n > -1000000.0f && n < 1000000.0f) {
        int i = static_cast<int>(n);
        // 2.5 becomes 2 and no longer compares equal, so it goes to snprintf; so does -0, whose
        // sign an int cannot hold.
        if (static_cast<Number>(i) == n && !(i == 0 && std::signbit(n))) {
            char digits[12];
            int len = 0;
            unsigned int u = i < 0 ? static_cast<unsigned int>(-i) : static_cast<unsigned int>(i);
            do {
                // Digits come lowest first (120 gives 0, 2, 1) and are copied out in reverse.
                digits[len++] = static_cast<char>('0' + u % 10);
                u /= 10;
            } while (u != 0);
            int out = 0;
            if (i < 0) buffer[out++] = '-';
            while (len > 0) buffer[out++] = digits[--len];
            buffer[out] = '\0';
            return out;
        }
    }
    return snprintf(buffer, 32, LUA50_NUMBER_FMT, static_cast<double>(n));
}

bool RawEqualObj(const TValue* a, const TValue* b) {
    if (a->tt != b->tt) return false;
    switch (a->tt) {
        case LUA50_TNIL: return true;
        case LUA50_TNUMBER: return NValue(a) == NValue(b);
        case LUA50_TBOOLEAN: return a->value.b == b->value.b;
        case LUA50_TLIGHTUSERDATA: return a->value.p == b->value.p;
        // Strings land here as well: NewLString interns them, so equal text means the same object.
        default: return a->value.gc == b->value.gc;
    }
}

namespace {

void PushFragment(lua50_State* L, const char* s, size_t n) {
    SetString(L->top, NewLString(L, s, n));
    IncrTop(L);
}

}  // namespace

// Supports %%, %s, %f (number), %d (int shown as a number) and %c only.
const char* PushVFString(lua50_State* L, const char* fmt, va_list argp) {
    // Counts the fragments pushed before the tail. "a%sb" pushes "", "a", the argument and "b": n
    // ends as 3, Concat joins 4, and dropping 3 leaves the result on top.
    int n = 1;
    PushFragment(L, "", 0);
    for (;;) {
        const char* e = strchr(fmt, '%');
        if (e == nullptr) break;
        PushFragment(L, fmt, static_cast<size_t>(e - fmt));
        char buff[32];
        switch (e[1]) {
            case 's': {
                const char* s = va_arg(argp, const char*);
                if (s == nullptr) s = "(null)";
                PushFragment(L, s, strlen(s));
                break;
            }
            case 'c': buff[0] = static_cast<char>(va_arg(argp, int)); PushFragment(L, buff, 1); break;
            case 'd': PushFragment(L, buff, NumberToText(static_cast<Number>(va_arg(argp, int)), buff)); break;
            case 'f': PushFragment(L, buff, NumberToText(static_cast<Number>(va_arg(argp, double)), buff)); break;
            case '%': PushFragment(L, "%", 1); break;
            default:
                buff[0] = '%';
                buff[1] = e[1];
                PushFragment(L, buff, e[1] ? 2 : 1);
                // The format ends in a lone '%': step back so that fmt lands on the terminator,
                // not past it.
                if (!e[1]) e--;
        }
        n += 2;
        fmt = e + 2;
    }
    PushFragment(L, fmt, strlen(fmt));
    Concat(L, n + 1, static_cast<int>(L->top - L->base) - 1);
    L->top -= n;
    return GetStr(SValue(L->top - 1));
}

const char* PushFString(lua50_State* L, const char* fmt, ...) {
    va_list argp;
    va_start(argp, fmt);
    const char* msg = PushVFString(L, fmt, argp);
    va_end(argp);
    return msg;
}

void ChunkId(char* out, const char* source, size_t bufflen) {
    if (*source == '=') {
        snprintf(out, bufflen, "%s", source + 1);
        return;
    }
    if (*source == '@') {
        source++;
        size_t limit = bufflen - 8;
        size_t l = strlen(source);
        if (l > limit) snprintf(out, bufflen, "...%s", source + (l - limit));
        else snprintf(out, bufflen, "%s", source);
        return;
    }
    size_t len = strcspn(source, "\n");
    // Leaves room for the 14 bytes of decoration and the terminator. A bufflen below 17 would wrap
    // around.
    size_t limit = bufflen - 17;
    if (len > limit) len = limit;
    if (source[len] != '\0') snprintf(out, bufflen, "[string \"%.*s...\"]", static_cast<int>(len), source);
    else snprintf(out, bufflen, "[string \"%s\"]", source);
}

// Smallest n with 2^n >= x: 8 gives 3, 9 gives 4, 1 gives 0. Zero wraps on the decrement and
// yields 32.
int CeilLog2(unsigned int x) {
    x--;
    return x == 0 ? 0 : 32 - __builtin_clz(x);
}

}  // namespace Lua50
