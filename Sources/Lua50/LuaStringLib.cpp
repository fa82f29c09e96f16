// The string functions the engine exposes: len, sub, char, rep, byte, dump, find, gfind
// and gsub, with the Lua 5.0 pattern language.

#include <cctype>
#include <cstring>

#include "Lua50/LuaCore.h"
#include "Lua50/lua50aux.h"
#include "Lua50/lua50lib.h"

namespace {

// Runs the string functions on top of one backtracking matcher. find, gfind and gsub fill a
// MatchState over the subject and try Match at successive places; Match walks the pattern and
// hands captures and repetitions to helpers, which call it again for the rest of the pattern. A
// null result means that path failed, and the helpers undo their capture changes before returning
// it. Long work looks at the count hook, which may raise, so results under construction live in a
// lua50L_Buffer on the Lua stack. The lua50str_ wrappers are what lua50open_string registers.
constexpr char kEsc = '%';
// A pattern holding none of these is plain text, and StrFind then searches for it without the
// matcher.
constexpr const char* kSpecials = "^$*+?.([%-";
// Size of the capture array in MatchState; StartCapture raises an error before writing past it.
constexpr int kMaxCaptures = 32;
constexpr int kMaxMatchDepth = 200;
// Matching steps between two looks at the thread's count hook: a search can take very long
// (".-.-.-b" on a long subject) without running an instruction, and a host that stops runaway
// scripts through the count hook must reach it here too.
constexpr int kStepsBetweenHooks = 4096;
// Bytes string.rep builds between two looks at the count hook.
constexpr size_t kBytesBetweenHooks = 1 << 20;
// Stored in a capture's len in place of a length. Both are negative, so they cannot be confused
// with a real one.
constexpr ptrdiff_t CAP_UNFINISHED = -1;
constexpr ptrdiff_t CAP_POSITION = -2;

long ToLong(lua50_Number n) { return Lua50::NumberToLongClamped(n); }

long CheckLong(lua50_State* L, int n) { return ToLong(lua50L_checknumber(L, n)); }
long OptLong(lua50_State* L, int n, long def) { return ToLong(lua50L_optnumber(L, n, static_cast<lua50_Number>(def))); }

// Saturates at plus or minus 2147483647, so a huge count stays huge and keeps its sign instead of
// wrapping.
int ToIntArg(lua50_Number n) {
    long l = ToLong(n);
    if (l > 2147483647L) return 2147483647;
    if (l < -2147483647L) return -2147483647;
    return static_cast<int>(l);
}

// Turns a position counted from the end into one counted from 1: with len 5, -1 gives 5 and -5
// gives 1. -6 gives 0 and 0 stays 0, so callers must still check or clamp the range.
long PosRelative(long pos, size_t len) { return (pos >= 0) ? pos : static_cast<long>(len) + pos + 1; }

int StrLen(lua50_State* L) {
    size_t l;
    lua50L_checklstring(L, 1, &l);
    lua50_pushnumber(L, static_cast<lua50_Number>(l));
    return 1;
}

int StrSub(lua50_State* L) {
    size_t l;
    const char* s = lua50L_checklstring(L, 1, &l);
    long start = PosRelative(CheckLong(L, 2), l);
    long end = PosRelative(OptLong(L, 3, -1), l);
    // Clamping follows the conversion from the end. For "hello" and -3, start is 3 and end 5,
    // giving "llo"; a start past the end fails the test below and gives an empty string.
    if (start < 1) start = 1;
    if (end > static_cast<long>(l)) end = static_cast<long>(l);
    if (start <= end) lua50_pushlstring(L, s + start - 1, static_cast<size_t>(end - start + 1));
    else lua50_pushliteral(L, "");
    return 1;
}

int StrChar(lua50_State* L) {
    int n = lua50_gettop(L);
    lua50L_Buffer b;
    lua50L_buffinit(L, &b);
    for (int i = 1; i <= n; i++) {
        int c = ToIntArg(lua50L_checknumber(L, i));
        // The round trip through unsigned char rejects what is not a byte: 300 would come back as
        // 44.
        lua50L_argcheck(L, static_cast<unsigned char>(c) == c, i, "invalid value");
        lua50L_putchar(&b, static_cast<unsigned char>(c));
    }
    lua50L_pushresult(&b);
    return 1;
}

// A long library call runs the count hook now and then, as instructions do, so that a host's
// hook can end it. Only state kept on the Lua stack may be live here: the hook may raise.
void LookAtCountHook(lua50_State* L) {
    if (__atomic_load_n(&L->hookmask, __ATOMIC_ACQUIRE) & LUA50_MASKCOUNT) Lua50::CallHook(L, LUA50_HOOKCOUNT, -1);
}

int StrRep(lua50_State* L) {
    size_t l;
    lua50L_Buffer b;
    const char* s = lua50L_checklstring(L, 1, &l);
    int n = ToIntArg(lua50L_checknumber(L, 2));
    // An empty s must leave here: the loop would add nothing for up to two billion turns, and
    // sinceLook would not grow to reach the hook.
    if (l == 0 || n <= 0) {
        lua50_pushliteral(L, "");
        return 1;
    }
    lua50L_buffinit(L, &b);
    // The buffer's pieces live on the stack, so an error raised by the hook frees them.
    size_t sinceLook = 0;
    while (n-- > 0) {
        lua50L_addlstring(&b, s, l);
        sinceLook += l;
        // Measured in bytes rather than turns: a 10-byte string gets a look about every 104,858
        // copies, one of a megabyte at each copy.
        if (sinceLook >= kBytesBetweenHooks) {
            sinceLook = 0;
            LookAtCountHook(L);
        }
    }
    lua50L_pushresult(&b);
    return 1;
}

int StrByte(lua50_State* L) {
    size_t l;
    const char* s = lua50L_checklstring(L, 1, &l);
    long pos = PosRelative(OptLong(L, 2, 1), l);
    // Out of range returns no value at all, rather than nil.
    if (pos <= 0 || static_cast<size_t>(pos) > l) return 0;
    // The cast keeps bytes above 127 positive where char is signed.
    lua50_pushnumber(L, static_cast<lua50_Number>(static_cast<unsigned char>(s[pos - 1])));
    return 1;
}

// Callback for lua50_dump: B is the buffer StrDump passed along, and the pieces are appended in
// the order they arrive.
int Writer(lua50_State*, const void* b, size_t size, void* B) {
    lua50L_addlstring(static_cast<lua50L_Buffer*>(B), static_cast<const char*>(b), size);
    return 1;
}

int StrDump(lua50_State* L) {
    lua50L_Buffer b;
    lua50L_checktype(L, 1, LUA50_TFUNCTION);
    // Drops extra arguments so that the function is on top of the stack when lua50_dump runs.
    lua50_settop(L, 1);
    lua50L_buffinit(L, &b);
    if (!lua50_dump(L, Writer, &b)) lua50L_error(L, "unable to dump given function");
    lua50L_pushresult(&b);
    return 1;
}

// ---- pattern matching ----

struct MatchState {
    const char* src_init;
    const char* src_end;
    lua50_State* L;
    // Captures opened so far, closed ones included; entries from this index on are stale.
    int level;
    // Nested Match calls still allowed. It counts down on entry and back up on return.
    int matchdepth;
    int steps;  // down to the next look at the count hook
    struct {
        const char* init;
        ptrdiff_t len;
    } capture[kMaxCaptures];
};

const char* Match(MatchState* ms, const char* s, const char* p);

// Turns the digit after '%' into a capture index: '1' gives 0. '0' gives -1 and raises, as does a
// capture not yet opened or still open, such as %1 in "(a%1)".
int CheckCapture(MatchState* ms, int l) {
    l -= '1';
    if (l < 0 || l >= ms->level || ms->capture[l].len == CAP_UNFINISHED)
        return lua50L_error(ms->L, "invalid capture index");
    return l;
}

// Searches from the latest capture down, so a ')' closes the innermost open one: in "((a)b)" the
// first closes index 1, the second index 0.
int CaptureToClose(MatchState* ms) {
    int level = ms->level;
    for (level--; level >= 0; level--) {
        if (ms->capture[level].len == CAP_UNFINISHED) return level;
    }
    return lua50L_error(ms->L, "invalid pattern capture");
}

// Returns the place just after one pattern item, where a repetition mark may stand: two characters
// on for "%a", five for "[a-z]". Malformed items raise here, so the class matchers can rely on a
// complete item.
const char* ClassEnd(MatchState* ms, const char* p) {
    switch (*p++) {
        case kEsc:
            if (*p == '\0') lua50L_error(ms->L, "malformed pattern (ends with `%%')");
            return p + 1;
        case '[':
            if (*p == '^') p++;
            // The first character is taken before ']' is looked for, so "[]]" is a set holding
            // ']'.
            do {
                if (*p == '\0') lua50L_error(ms->L, "malformed pattern (missing `]')");
                // Skipping the escaped character keeps "%]" from ending the set.
                if (*(p++) == kEsc && *p != '\0') p++;
            } while (*p != ']');
            return p + 1;
        default: return p;
    }
}

// c must be an unsigned char value, as the ctype functions require. An upper-case class letter is
// looked up in lower case and its answer inverted, so %D accepts what %d refuses.
bool MatchClass(int c, int cl) {
    bool res;
    bool upper = cl >= 'A' && cl <= 'Z';
    switch (upper ? cl + ('a' - 'A') : cl) {
        case 'a': res = isalpha(c); break;
        case 'c': res = iscntrl(c); break;
        case 'd': res = c >= '0' && c <= '9'; break;  // the same in every locale
        case 'l': res = islower(c); break;
        case 'p': res = ispunct(c); break;
        case 's': res = isspace(c); break;
        case 'u': res = isupper(c); break;
        case 'w': res = isalnum(c); break;
        case 'x': res = isxdigit(c); break;
        case 'z': res = (c == 0); break;
        // Not a class letter, so the character stands for itself, as in "%."; this returns before
        // the inversion.
        default: return cl == c;
    }
    return upper ? !res : res;
}

// p points at '[' and ec at the closing ']'. The first entry that accepts c settles the answer;
// sig is false for a "[^" set, which turns both outcomes round.
bool MatchBracketClass(int c, const char* p, const char* ec) {
    bool sig = true;
    if (*(p + 1) == '^') {
        sig = false;
        p++;
    }
    while (++p < ec) {
        if (*p == kEsc) {
            p++;
            if (MatchClass(c, static_cast<unsigned char>(*p))) return sig;
        } else if (*(p + 1) == '-' && p + 2 < ec) {
            // Reached when a character follows the '-' inside the set. In "[a-]" the '-' is last,
            // so both characters count as themselves. Both ends of a range belong to it.
            p += 2;
            if (static_cast<unsigned char>(*(p - 2)) <= c && c <= static_cast<unsigned char>(*p)) return sig;
        } else if (static_cast<unsigned char>(*p) == c) {
            return sig;
        }
    }
    return !sig;
}

// ep must be ClassEnd of p, so that ep - 1 is the ']' of a set. The caller checks that a subject
// byte exists before passing c.
bool SingleMatch(int c, const char* p, const char* ep) {
    switch (*p) {
        case '.': return true;
        case kEsc: return MatchClass(c, static_cast<unsigned char>(*(p + 1)));
        case '[': return MatchBracketClass(c, p, ep - 1);
        default: return static_cast<unsigned char>(*p) == c;
    }
}

// p points at the two delimiters after "%b". On "(a(b)c)d" with "()", cont goes 1, 2, 1, 0 and the
// result points at "d". Running out of subject first is a failed match.
const char* MatchBalance(MatchState* ms, const char* s, const char* p) {
    if (*p == 0 || *(p + 1) == 0) lua50L_error(ms->L, "unbalanced pattern");
    if (s >= ms->src_end || *s != *p) return nullptr;
    int b = *p;
    int e = *(p + 1);
    int cont = 1;
    while (++s < ms->src_end) {
        // The closer is tested before the opener, so with two equal delimiters the second
        // occurrence ends the match.
        if (*s == e) {
            if (--cont == 0) return s + 1;
        } else if (*s == b) {
            cont++;
        }
    }
    return nullptr;
}

// Greedy repetition: takes as many as fit, then gives them back one at a time until the rest
// matches. For "a*ab" on "aaab", i starts at 3, the rest fails at "b", and i = 2 succeeds.
const char* MaxExpand(MatchState* ms, const char* s, const char* p, const char* ep) {
    ptrdiff_t i = 0;
    while ((s + i) < ms->src_end && SingleMatch(static_cast<unsigned char>(*(s + i)), p, ep)) i++;
    while (i >= 0) {
        // ep is the repetition mark itself; the rest of the pattern starts after it.
        const char* res = Match(ms, (s + i), ep + 1);
        if (res) return res;
        i--;
    }
    return nullptr;
}

// The shortest repetition: tries the rest first and takes one more character only when that fails,
// so zero repetitions come first.
const char* MinExpand(MatchState* ms, const char* s, const char* p, const char* ep) {
    for (;;) {
        const char* res = Match(ms, s, ep + 1);
        if (res != nullptr) return res;
        if (s < ms->src_end && SingleMatch(static_cast<unsigned char>(*s), p, ep)) s++;
        else return nullptr;
    }
}

// p is already past the "(" or "()". The rest of the pattern is matched from inside this call, so
// on failure the new capture can be dropped again before the caller tries another path.
const char* StartCapture(MatchState* ms, const char* s, const char* p, ptrdiff_t what) {
    if (ms->level >= kMaxCaptures) lua50L_error(ms->L, "too many captures");
    ms->capture[ms->level].init = s;
    ms->capture[ms->level].len = what;
    ms->level = ms->level + 1;
    const char* res = Match(ms, s, p);
    if (res == nullptr) ms->level--;
    return res;
}

const char* EndCapture(MatchState* ms, const char* s, const char* p) {
    int l = CaptureToClose(ms);
    ms->capture[l].len = s - ms->capture[l].init;
    const char* res = Match(ms, s, p);
    // Reopen it, so that another path can close the same capture at a different place.
    if (res == nullptr) ms->capture[l].len = CAP_UNFINISHED;
    return res;
}

const char* MatchCapture(MatchState* ms, const char* s, int l) {
    l = CheckCapture(ms, l);
    // The negative mark of a position capture turns into a huge size here, so the length test
    // fails and the reference does not match.
    size_t len = static_cast<size_t>(ms->capture[l].len);
    if (static_cast<size_t>(ms->src_end - s) >= len && memcmp(ms->capture[l].init, s, len) == 0) return s + len;
    return nullptr;
}

void LookAtCountHook(MatchState* ms) {
    // The counter stands at zero; without a reload it would run on below zero and miss the test in
    // Match.
    ms->steps = kStepsBetweenHooks;
    LookAtCountHook(ms->L);
}

// Recursion happens only for captures and repetitions, and is bounded: a pattern that
// would nest deeper raises an error instead of exhausting the C stack.
const char* Match(MatchState* ms, const char* s, const char* p) {
    // Starting from 200, the 200th nested call takes the last unit and the 201st raises.
    if (ms->matchdepth-- == 0) lua50L_error(ms->L, "pattern too complex");
    if (--ms->steps == 0) LookAtCountHook(ms);
    // Plain items advance s and p and go round again without recursion. A case that breaks out has
    // its final answer in s: the helpers it called matched the whole remaining pattern, or
    // returned null.
    for (;;) {
        switch (*p) {
            case '(':
                // "()" records a place and takes no text, so both parentheses are skipped at once.
                if (*(p + 1) == ')') s = StartCapture(ms, s, p + 2, CAP_POSITION);
                else s = StartCapture(ms, s, p + 1, CAP_UNFINISHED);
                break;
            case ')': s = EndCapture(ms, s, p + 1); break;
            case '\0': break;
            case '$':
                // '$' is an anchor only as the last character of the pattern; elsewhere it is
                // matched literally.
                if (*(p + 1) == '\0') {
                    s = (s == ms->src_end) ? s : nullptr;
                    break;
                }
                goto dflt;
            case kEsc:
                switch (*(p + 1)) {
                    case 'b':
                        s = MatchBalance(ms, s, p + 2);
                        if (s != nullptr) {
                            // Past '%', 'b' and the two delimiters.
                            p += 4;
                            continue;
                        }
                        break;
                    // Matches the empty place where a set begins: the previous byte is outside it
                    // and the current one inside. "%f[%a]%a+" on " cat" can start at "c" but not
                    // at "a". p moves on while s stays.
                    case 'f': {
                        p += 2;
                        if (*p != '[') lua50L_error(ms->L, "missing `[' after `%%f' in pattern");
                        const char* ep = ClassEnd(ms, p);
                        // Both edges of the subject read as a zero byte, so a word at the very
                        // start or end still has a boundary.
                        char previous = (s == ms->src_init) ? '\0' : *(s - 1);
                        char current = (s < ms->src_end) ? *s : '\0';
                        if (MatchBracketClass(static_cast<unsigned char>(previous), p, ep - 1) ||
                            !MatchBracketClass(static_cast<unsigned char>(current), p, ep - 1)) {
                            s = nullptr;
                            break;
                        }
                        p = ep;
                        continue;
                    }
                    default:
                        // A back reference must repeat the captured text exactly; other escapes go
                        // on as ordinary single items.
                        if (isdigit(static_cast<unsigned char>(*(p + 1)))) {
                            s = MatchCapture(ms, s, static_cast<unsigned char>(*(p + 1)));
                            if (s != nullptr) {
                                p += 2;
                                continue;
                            }
                            break;
                        }
                        goto dflt;
                }
                break;
            default:
            dflt: {
                const char* ep = ClassEnd(ms, p);
                // False at the end of the subject, yet '?', '*' and '-' may still succeed there
                // with no repetition.
                bool m = s < ms->src_end && SingleMatch(static_cast<unsigned char>(*s), p, ep);
                switch (*ep) {
                    case '?': {
                        const char* res;
                        // Try with the item first; if the rest then fails, go on as if the item
                        // were absent.
                        if (m && ((res = Match(ms, s + 1, ep + 1)) != nullptr)) {
                            s = res;
                            break;
                        }
                        p = ep + 1;
                        continue;
                    }
                    case '*': s = MaxExpand(ms, s, p, ep); break;
                    // One occurrence is required and taken here; the remainder behaves like '*'.
                    case '+': s = (m ? MaxExpand(ms, s + 1, p, ep) : nullptr); break;
                    case '-': s = MinExpand(ms, s, p, ep); break;
                    default:
                        if (!m) {
                            s = nullptr;
                            break;
                        }
                        s++;
                        p = ep;
                        continue;
                }
                break;
            }
        }
        break;
    }
    // Gives the unit back so that the limit measures nesting, not the total number of calls.
    ms->matchdepth++;
    return s;
}

void PushOneCapture(MatchState* ms, int i) {
    ptrdiff_t l = ms->capture[i].len;
    // A pattern such as "(a" can match to its end with the capture still open; the error comes
    // here, when the capture is asked for.
    if (l == CAP_UNFINISHED) lua50L_error(ms->L, "unfinished capture");
    if (l == CAP_POSITION)
        lua50_pushnumber(ms->L, static_cast<lua50_Number>(ms->capture[i].init - ms->src_init + 1));
    else
        lua50_pushlstring(ms->L, ms->capture[i].init, static_cast<size_t>(l));
}

// Without captures the whole match from s to e is pushed as the single result. StrFind passes null
// for s, as it has already pushed the bounds, and then gets none.
int PushCaptures(MatchState* ms, const char* s, const char* e) {
    int nlevels = (ms->level == 0 && s) ? 1 : ms->level;
    lua50L_checkstack(ms->L, nlevels, "too many captures");
    for (int i = 0; i < nlevels; i++) {
        if (i == 0 && ms->level == 0) lua50_pushlstring(ms->L, s, static_cast<size_t>(e - s));
        else PushOneCapture(ms, i);
    }
    return nlevels;
}

// steps is set here and not at each start place, so the distance between hook looks spans the
// whole search.
void InitMatch(MatchState* ms, lua50_State* L, const char* s, size_t l) {
    ms->L = L;
    ms->src_init = s;
    ms->src_end = s + l;
    ms->level = 0;
    ms->matchdepth = kMaxMatchDepth;
    ms->steps = kStepsBetweenHooks;
}

// A pattern whose first item is a single character class that must match once (no `?`, `*`
// or `-` after it) cannot match where that class fails: searches skip those places without
// entering the matcher. Returns the end of that class, or null for any other pattern.
const char* FirstClassEnd(MatchState* ms, const char* p) {
    switch (*p) {
        case '\0':
        case '(':
        case ')': return nullptr;
        case '$':
            if (*(p + 1) == '\0') return nullptr;
            break;
        case kEsc:
            if (*(p + 1) == 'b' || *(p + 1) == 'f' || isdigit(static_cast<unsigned char>(*(p + 1)))) return nullptr;
            break;
        default: break;
    }
    const char* ep = ClassEnd(ms, p);
    // '+' is missing on purpose from this list: it too needs one match of the class at the start
    // place.
    if (*ep == '?' || *ep == '*' || *ep == '-') return nullptr;
    return ep;
}

// Match at s, or null; `firstEnd` is FirstClassEnd of the pattern.
inline const char* MatchFrom(MatchState* ms, const char* s, const char* p, const char* firstEnd) {
    if (firstEnd != nullptr && !(s < ms->src_end && SingleMatch(static_cast<unsigned char>(*s), p, firstEnd)))
        return nullptr;
    // A previous successful match leaves its captures counted, so each attempt starts from none.
    ms->level = 0;
    return Match(ms, s, p);
}

// The first place of s2 in s1, or null. The C library's search takes time linear in the
// lengths, where comparing the whole of s2 at each place could take their product.
const char* MemFind(const char* s1, size_t l1, const char* s2, size_t l2) {
    if (l2 == 0) return s1;
    if (l2 > l1) return nullptr;
    return static_cast<const char*>(memmem(s1, l1, s2, l2));
}

int StrFind(lua50_State* L) {
    size_t l1, l2;
    const char* s = lua50L_checklstring(L, 1, &l1);
    const char* p = lua50L_checklstring(L, 2, &l2);
    // From here on init counts from 0. It may equal l1, the place after the last byte, where an
    // empty match is possible: an empty pattern with init 10 on "abc" returns 4 and 3.
    long init = PosRelative(OptLong(L, 3, 1), l1) - 1;
    if (init < 0) init = 0;
    else if (static_cast<size_t>(init) > l1) init = static_cast<long>(l1);
    if (lua50_toboolean(L, 4) || strpbrk(p, kSpecials) == nullptr) {
        const char* s2 = MemFind(s + init, l1 - static_cast<size_t>(init), p, l2);
        if (s2) {
            lua50_pushnumber(L, static_cast<lua50_Number>(s2 - s + 1));
            lua50_pushnumber(L, static_cast<lua50_Number>(s2 - s + static_cast<ptrdiff_t>(l2)));
            return 2;
        }
    } else {
        MatchState ms;
        // '^' is taken off here and not seen by Match; it limits the search to the place at init.
        bool anchor = (*p == '^');
        if (anchor) p++;
        const char* s1 = s + init;
        InitMatch(&ms, L, s, l1);
        const char* firstEnd = FirstClassEnd(&ms, p);
        // src_end itself is tried as well, so a pattern that can match nothing is found even at
        // the end.
        do {
            const char* res = MatchFrom(&ms, s1, p, firstEnd);
            if (res != nullptr) {
                lua50_pushnumber(L, static_cast<lua50_Number>(s1 - s + 1));
                // res is one past the match, which equals its last position counted from 1: "l+"
                // in "hello" gives 3 and 4.
                lua50_pushnumber(L, static_cast<lua50_Number>(res - s));
                return PushCaptures(&ms, nullptr, nullptr) + 2;
            }
        } while (s1++ < ms.src_end && !anchor);
    }
    lua50_pushnil(L);
    return 1;
}

// One step of the iterator. The closure carries the subject, the pattern and the offset to resume
// from; returning no values ends the generic for loop.
int GFindAux(lua50_State* L) {
    MatchState ms;
    const char* s = lua50_tostring(L, lua50_upvalueindex(1));
    size_t ls = lua50_strlen(L, lua50_upvalueindex(1));
    const char* p = lua50_tostring(L, lua50_upvalueindex(2));
    InitMatch(&ms, L, s, ls);
    lua50_Number position = lua50_tonumber(L, lua50_upvalueindex(3));
    size_t start = position > 0 ? static_cast<size_t>(position) : 0;
    if (start > ls + 1) return 0;
    for (const char* src = s + start; src <= ms.src_end; src++) {
        ms.level = 0;
        const char* e = Match(&ms, src, p);
        if (e != nullptr) {
            ptrdiff_t newstart = e - s;
            // An empty match would be found again at the same place, so resume one byte further.
            // After one at the end of the subject the offset is ls + 1 and the loop does not run.
            if (e == src) newstart++;
            lua50_pushnumber(L, static_cast<lua50_Number>(newstart));
            lua50_replace(L, lua50_upvalueindex(3));
            return PushCaptures(&ms, src, e);
        }
    }
    return 0;
}

int StrGFind(lua50_State* L) {
    lua50L_checkstring(L, 1);
    lua50L_checkstring(L, 2);
    // Leaves exactly the two strings, so that with the 0 pushed next the upvalues are in the order
    // GFindAux reads. A leading '^' gets no special treatment and is matched as a character.
    lua50_settop(L, 2);
    lua50_pushnumber(L, 0);
    lua50_pushcclosure(L, GFindAux, 3);
    return 1;
}

// The replacement of gsub: a text (news, with its length) or, when news is null, the
// function at argument 3.
void AddValue(MatchState* ms, lua50L_Buffer* b, const char* s, const char* e, const char* news, size_t l) {
    lua50_State* L = ms->L;
    if (news != nullptr) {
        for (size_t i = 0; i < l; i++) {
            if (news[i] != kEsc) {
                lua50L_putchar(b, news[i]);
                continue;
            }
            i++;
            // A non-digit after '%' is copied as itself, so "%%" writes one '%'.
            if (!isdigit(static_cast<unsigned char>(news[i]))) {
                lua50L_putchar(b, news[i]);
            } else {
                int level = CheckCapture(ms, static_cast<unsigned char>(news[i]));
                PushOneCapture(ms, level);
                lua50L_addvalue(b);
            }
        }
        return;
    }
    lua50_pushvalue(L, 3);
    // The function receives the captures, or the whole match if the pattern has none.
    int n = PushCaptures(ms, s, e);
    lua50_call(L, n, 1);
    // Numbers pass this test as well. Another result, such as nil, is dropped, and the match
    // leaves nothing in the output.
    if (lua50_isstring(L, -1)) lua50L_addvalue(b);
    else lua50_pop(L, 1);
}

int StrGSub(lua50_State* L) {
    size_t srcl;
    const char* src = lua50L_checklstring(L, 1, &srcl);
    const char* p = lua50L_checkstring(L, 2);
    // The default is the most matches there can be: an empty one before each byte and one at the
    // end.
    int max_s = ToIntArg(lua50L_optnumber(L, 4, static_cast<lua50_Number>(srcl + 1)));
    bool anchor = (*p == '^');
    if (anchor) p++;
    int n = 0;
    MatchState ms;
    lua50L_Buffer b;
    lua50L_argcheck(L, lua50_gettop(L) >= 3 && (lua50_isstring(L, 3) || lua50_isfunction(L, 3)), 3,
                    "string or function expected");
    const char* news = nullptr;
    size_t newsLength = 0;
    if (lua50_isstring(L, 3)) {
        news = lua50_tostring(L, 3);
        newsLength = lua50_strlen(L, 3);
    }
    lua50L_buffinit(L, &b);
    InitMatch(&ms, L, src, srcl);
    // A malformed pattern is reported only when matching is tried.
    const char* firstEnd = max_s > 0 ? FirstClassEnd(&ms, p) : nullptr;
    while (n < max_s) {
        const char* e = MatchFrom(&ms, src, p, firstEnd);
        if (e) {
            n++;
            AddValue(&ms, &b, src, e, news, newsLength);
        }
        // After an empty match or none, one byte is copied and the search moves on, which
        // guarantees progress. Replacing "" by "-" in "abc" gives "-a-b-c-" with a count of 4.
        if (e && e > src) src = e;
        else if (src < ms.src_end) lua50L_putchar(&b, *src++);
        else break;
        if (anchor) break;
    }
    // The untouched tail, left over when the limit or an anchor stopped the loop early.
    lua50L_addlstring(&b, src, static_cast<size_t>(ms.src_end - src));
    lua50L_pushresult(&b);
    lua50_pushnumber(L, static_cast<lua50_Number>(n));
    return 2;
}

}  // namespace

// These give the functions above external linkage, since the unnamed namespace hides them from
// other sources.
int lua50str_len(lua50_State* L) { return StrLen(L); }
int lua50str_sub(lua50_State* L) { return StrSub(L); }
int lua50str_char(lua50_State* L) { return StrChar(L); }
int lua50str_rep(lua50_State* L) { return StrRep(L); }
int lua50str_byte(lua50_State* L) { return StrByte(L); }
int lua50str_dump(lua50_State* L) { return StrDump(L); }
int lua50str_find(lua50_State* L) { return StrFind(L); }
int lua50str_gfind(lua50_State* L) { return StrGFind(L); }
int lua50str_gsub(lua50_State* L) { return StrGSub(L); }

namespace {

// The null pair ends the list for lua50L_openlib, so new entries go before it.
const lua50L_reg kStringFunctions[] = {
    {"len", lua50str_len},   {"sub", lua50str_sub},   {"char", lua50str_char},
    {"rep", lua50str_rep},   {"byte", lua50str_byte}, {"dump", lua50str_dump},
    {"find", lua50str_find}, {"gfind", lua50str_gfind}, {"gsub", lua50str_gsub},
    {nullptr, nullptr},
};

}  // namespace

int lua50open_string(lua50_State* L) {
    lua50L_openlib(L, LUA50_STRLIBNAME, kStringFunctions, 0);
    return 1;
}
