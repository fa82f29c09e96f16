/*
 * Matches text against a pattern by backtracking: Match walks the items in a loop and recurses
 * where a choice may need undoing, as for captures and for what follows a repetition. A null end
 * means no match, and error tells an ordinary mismatch from a malformed or too costly pattern, so
 * code that tries alternatives checks it before going on. Steps and scanned bytes draw on one
 * budget, which Spend lowers and the stop callback can empty. Text and pattern are pointer ranges,
 * so zero bytes are ordinary data in both.
 */
#include "EngineCore/LowLevel/Core/PatternMatcher.h"

#include <cstring>

namespace Corvane::EngineCore {

namespace {

constexpr u8 kEscape = '%';

// These tests cover ASCII only and ignore the locale; bytes from 128 up belong to none of the
// classes.
bool IsLower(u8 c) { return c >= 'a' && c <= 'z'; }
bool IsUpper(u8 c) { return c >= 'A' && c <= 'Z'; }
bool IsDigit(u8 c) { return c >= '0' && c <= '9'; }
bool IsAlpha(u8 c) { return IsLower(c) || IsUpper(c); }
bool IsAlnum(u8 c) { return IsAlpha(c) || IsDigit(c); }
bool IsControl(u8 c) { return c < 32 || c == 127; }
bool IsSpace(u8 c) { return c == ' ' || (c >= 9 && c <= 13); }
bool IsPunct(u8 c) { return c > 32 && c < 127 && !IsAlnum(c); }
bool IsHexDigit(u8 c) { return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
u8 ToLower(u8 c) { return IsUpper(c) ? static_cast<u8>(c - 'A' + 'a') : c; }
// strchr also finds the string's terminator, so a zero byte has to be excluded by hand.
bool IsSpecial(u8 c) { return std::strchr("^$*+?.([%-)]", c) != nullptr && c != '\0'; }
bool IsRepetition(u8 c) { return c == '*' || c == '+' || c == '-' || c == '?'; }

} // namespace

// Keeps pointers without copying, so text and pattern must outlive the matcher. Bytes are read as
// unsigned, which puts those from 128 up after ASCII in ranges.
PatternMatcher::PatternMatcher(const char* text, u32 textLength, const char* patternText, u32 patternLength)
    : textStart(reinterpret_cast<const u8*>(text)),
      textEnd(reinterpret_cast<const u8*>(text) + textLength),
      patternEnd(reinterpret_cast<const u8*>(patternText) + patternLength),
      pattern(reinterpret_cast<const u8*>(patternText))
{
}

// Returns the offset where the match ends, not its length: "l+" on "hello" at position 2 gives 4.
// kInvalidIndex covers both no match and failure. The step budget is not reset here, so successive
// starts share it.
u32 PatternMatcher::MatchAt(u32 position)
{
    level = 0;
    depth = 0;
    error = nullptr;
    const u8* end = Match(textStart + position, pattern);
    return end != nullptr ? static_cast<u32>(end - textStart) : kInvalidIndex;
}

// Every byte the matcher scans or compares (text runs, a class read on each use, a capture's
// compare) counts against the same budget as match steps, so that a pattern whose steps each
// scan a long run or a long class cannot take ages within the step budget.
void PatternMatcher::Spend(u64 scanned)
{
    const u64 total = scanned + bytesPending;
    const u32 before = stepsLeft;
    // Bytes short of a full step carry over. Were kBytesPerStep 64, two charges of 40 would take
    // one step and leave 16 pending.
    bytesPending = static_cast<u32>(total % kBytesPerStep);
    stepsLeft = total / kBytesPerStep >= stepsLeft ? 0 : stepsLeft - static_cast<u32>(total / kBytesPerStep);
    // The callback is asked only when the budget crosses a multiple of kStepsPerStopCheck, which
    // keeps it cheap. Stopping empties the budget, so it surfaces as "pattern too complex".
    if (stopCheck != nullptr && before / kStepsPerStopCheck != stepsLeft / kStepsPerStopCheck && stopCheck())
        stepsLeft = 0;
}

// A character followed by a repetition is not plain: in "abc+" only a and b are. The caller must
// ensure that p is before patternEnd.
bool PatternMatcher::IsPlainItem(const u8* p) const
{
    return !IsSpecial(*p) && !(p + 1 < patternEnd && IsRepetition(p[1]));
}

bool PatternMatcher::SpendAndMatch(u8 c, const u8* p, const u8* ep)
{
    // The charge is the item's length in the pattern: 1 for "a", 5 for "[a-z]", since a set may be
    // read in full for each character.
    Spend(static_cast<u64>(ep - p));
    if (stepsLeft == 0)
        return Fail("pattern too complex");
    return SingleMatch(c, p, ep);
}

bool PatternMatcher::Fail(const char* message)
{
    // The first message wins, so failures met while unwinding cannot hide the cause.
    if (error == nullptr)
        error = message;
    return false;
}

const u8* PatternMatcher::Match(const u8* s, const u8* p)
{
    if (error != nullptr)
        return nullptr;
    // The depth limit bounds the stack and the step limit bounds the time; both report the same
    // error.
    if (depth >= kMaxDepth || stepsLeft == 0) {
        Fail("pattern too complex");
        return nullptr;
    }
    ++depth;
    Spend(kBytesPerStep);
    const u8* result = nullptr;
    for (;;) {
        // A failed item must fail the whole match, not leave the previous item's end behind.
        result = nullptr;
        if (p == patternEnd) {
            // With mustReachEnd set, a match that stops early counts as a mismatch, which sends
            // the search back to other lengths.
            result = !mustReachEnd || s == textEnd ? s : nullptr;
            break;
        }
        if (*p == '(') {
            // "()" records a position instead of text, so both parentheses are skipped at once.
            if (p + 1 < patternEnd && p[1] == ')')
                result = StartCapture(s, p + 2, kPosition);
            else
                result = StartCapture(s, p + 1, kUnfinished);
            break;
        }
        if (*p == ')') {
            result = EndCapture(s, p + 1);
            break;
        }
        // Only a final "$" is an anchor; elsewhere it falls through and matches itself.
        if (*p == '$' && p + 1 == patternEnd) {
            result = s == textEnd ? s : nullptr;
            break;
        }
        if (*p == kEscape && p + 1 < patternEnd) {
            if (p[1] == 'b') {
                s = MatchBalance(s, p + 2);
                if (s == nullptr)
                    break;
                // Skips "%b" and its two delimiters, whose presence MatchBalance has checked.
                p += 4;
                continue;
            }
            if (p[1] == 'f') {
                // A frontier consumes no text: the helpers move p past the item and s stays.
                if (!(p + 2 < patternEnd && p[2] == '(' ? MatchFrontierSub(s, p) : MatchFrontierSet(s, p)))
                    break;
                continue;
            }
            if (IsDigit(p[1])) {
                s = MatchCapture(s, p[1]);
                if (s == nullptr)
                    break;
                p += 2;
                continue;
            }
        }
        // A run of plain characters is compared in one tight pass, at the bytes' price: the
        // same result as one item at a time, without the loop's cost per character. The run's
        // end is found by the same walk that compares it, so a run that fails early costs only
        // the bytes compared: finding the end first read the whole run at every start tried.
        if (IsPlainItem(p)) {
            const u64 available = static_cast<u64>(textEnd - s);
            u64 same = 0;
            while (p + same < patternEnd && IsPlainItem(p + same) && same < available && s[same] == p[same])
                ++same;
            // False when the text ran out or a byte differed. Pattern "abcd*" on "abxd" stops at
            // same = 2 with c still plain, so 3 bytes are charged and the match fails. On "abcddd"
            // the run ends at 3 and "d*" is handled next.
            const bool runEnded = p + same == patternEnd || !IsPlainItem(p + same);
            if (same > 1 || !runEnded) {
                Spend(runEnded ? same : same + 1);
                if (stepsLeft == 0) {
                    Fail("pattern too complex");
                    break;
                }
                if (!runEnded)
                    break;
                s += same;
                p += same;
                continue;
            }
        }
        bool done = false;
        // p is passed twice: by value as the item to read, and by reference to receive the next
        // item.
        result = MatchDefault(s, p, p, done);
        if (done)
            break;
        s = result;
    }
    --depth;
    return result;
}

// A single-character class with its optional repetition. Either finishes the match (done) or
// consumes one character and leaves the pattern at the next item.
const u8* PatternMatcher::MatchDefault(const u8* s, const u8* p, const u8*& nextPattern, bool& done)
{
    const u8* ep = ClassEnd(p);
    // Set first so that every early return ends the match; only the paths that let the caller's
    // loop go on clear it.
    done = true;
    if (error != nullptr)
        return nullptr;
    const bool matched = s < textEnd && SpendAndMatch(*s, p, ep);
    if (error != nullptr)
        return nullptr;
    if (ep < patternEnd) {
        switch (*ep) {
        // Taking the character is tried first, by recursion. Skipping it is the last alternative,
        // so it can continue in the caller's loop without another stack level.
        case '?': {
            if (matched) {
                const u8* result = Match(s + 1, ep + 1);
                if (result != nullptr || error != nullptr)
                    return result;
            }
            done = false;
            nextPattern = ep + 1;
            return s;
        }
        case '*':
            return MaxExpand(s, p, ep);
        case '+':
            // One character is mandatory; after it, "+" behaves like "*".
            return matched ? MaxExpand(s + 1, p, ep) : nullptr;
        case '-':
            return MinExpand(s, p, ep);
        default:
            break;
        }
    }
    if (!matched)
        return nullptr;
    done = false;
    nextPattern = ep;
    return s + 1;
}

// Greedy: counts how far the item can repeat, then gives characters back until the rest matches.
// ".*b" on "abab" takes 4, fails there, and succeeds after giving back one, ending at 4.
const u8* PatternMatcher::MaxExpand(const u8* s, const u8* p, const u8* ep)
{
    // Signed, so that the loop below can step past zero repetitions and stop.
    i64 count = 0;
    while (s + count < textEnd && SpendAndMatch(s[count], p, ep))
        ++count;
    if (error != nullptr)
        return nullptr;
    for (; count >= 0; --count) {
        const u8* result = Match(s + count, ep + 1);
        if (result != nullptr || error != nullptr)
            return result;
    }
    return nullptr;
}

// Lazy: tries the rest before taking each further character. ".-b" on "abab" fails at 0, takes the
// a and ends at 2.
const u8* PatternMatcher::MinExpand(const u8* s, const u8* p, const u8* ep)
{
    for (;;) {
        const u8* result = Match(s, ep + 1);
        if (result != nullptr || error != nullptr)
            return result;
        if (s < textEnd && SpendAndMatch(*s, p, ep))
            ++s;
        else
            return nullptr;
    }
}

// Matches the rest of the pattern from inside the capture, so that on failure the slot is given up
// and another alternative can reuse it.
const u8* PatternMatcher::StartCapture(const u8* s, const u8* p, i64 what)
{
    if (level >= kMaxCaptures) {
        Fail("too many captures");
        return nullptr;
    }
    captures[level].start = s;
    captures[level].length = what;
    ++level;
    const u8* result = Match(s, p);
    if (result == nullptr)
        --level;
    return result;
}

const u8* PatternMatcher::EndCapture(const u8* s, const u8* p)
{
    const i32 index = CaptureToClose();
    if (index < 0)
        return nullptr;
    captures[index].length = s - captures[index].start;
    const u8* result = Match(s, p);
    // Reopens the capture, since backtracking may close it again at a different place.
    if (result == nullptr)
        captures[index].length = kUnfinished;
    return result;
}

// Searches from the newest slot down, so the innermost open one closes first: for "((a)b)" on
// "ab", slot 1 gets length 1 and then slot 0 gets 2.
i32 PatternMatcher::CaptureToClose()
{
    for (i32 index = static_cast<i32>(level) - 1; index >= 0; --index)
        if (captures[index].length == kUnfinished)
            return index;
    Fail("invalid capture index");
    return -1;
}

const u8* PatternMatcher::MatchCapture(const u8* s, u8 digit)
{
    // "%1" is slot 0. "%0", a slot not yet opened and a capture still open, as in "(a%1)", are
    // errors rather than mismatches.
    const i32 index = digit - '1';
    if (index < 0 || index >= static_cast<i32>(level) || captures[index].length == kUnfinished) {
        Fail("invalid capture index");
        return nullptr;
    }
    const i64 length = captures[index].length;
    if (length < 0 || textEnd - s < length)
        return nullptr; // a position capture matches no text
    Spend(static_cast<u64>(length));
    if (stepsLeft == 0) {
        Fail("pattern too complex");
        return nullptr;
    }
    return std::memcmp(captures[index].start, s, static_cast<size_t>(length)) == 0 ? s + length : nullptr;
}

// "%b()" on "(a(b)c)d" nests to 2 at offset 2, returns to 0 at offset 6 and ends at 7. Running out
// of text is a mismatch, not an error.
const u8* PatternMatcher::MatchBalance(const u8* s, const u8* p)
{
    if (p + 1 >= patternEnd) {
        Fail("unbalanced pattern");
        return nullptr;
    }
    if (s >= textEnd || *s != p[0])
        return nullptr;
    const u8 open = p[0];
    const u8 close = p[1];
    u32 nesting = 1;
    const u8* start = s;
    while (++s < textEnd) {
        // The closing byte is tested first, so with two equal delimiters the next occurrence ends
        // the match.
        if (*s == close) {
            if (--nesting == 0) {
                Spend(static_cast<u64>(s - start));
                return s + 1;
            }
        } else if (*s == open) {
            ++nesting;
        }
    }
    Spend(static_cast<u64>(s - start));
    return nullptr;
}

// %f[set]: the byte before s (0 at the text's start) is outside the set, the byte at s inside.
bool PatternMatcher::MatchFrontierSet(const u8* s, const u8*& p)
{
    const u8* set = p + 2;
    if (set >= patternEnd || *set != '[')
        return Fail("missing `[' or `(' after `%f' in pattern");
    const u8* ep = ClassEnd(set);
    if (error != nullptr)
        return false;
    // Charged twice because the set is read for both neighbouring bytes.
    Spend(2 * static_cast<u64>(ep - set));
    if (stepsLeft == 0)
        return Fail("pattern too complex");
    const u8 previous = s == textStart ? 0 : s[-1];
    // The text's end counts as a zero byte, so "%f[%A]" can match after a final letter. In "THE
    // (quick)", "%f[%a]" matches at offset 5, between "(" and "q".
    const u8 current = s < textEnd ? *s : 0;
    if (MatchBracketClass(previous, set, ep - 1) || !MatchBracketClass(current, set, ep - 1))
        return false;
    p = ep;
    return true;
}

// %f(sub): some run that sub matches, starting anywhere from the text's start, ends at s.
bool PatternMatcher::MatchFrontierSub(const u8* s, const u8*& p)
{
    const u8* subStart = p + 3;
    const u8* close = subStart;
    u32 nesting = 0;
    // Finds the parenthesis that closes the sub-pattern. Escapes and sets are stepped over whole,
    // so a ")" inside them does not count, and nested captures are balanced.
    while (close < patternEnd) {
        if (*close == kEscape) {
            close = close + 2 < patternEnd ? close + 2 : patternEnd;
            continue;
        }
        if (*close == '[') {
            close = ClassEnd(close);
            if (error != nullptr)
                return false;
            continue;
        }
        if (*close == ')') {
            if (nesting == 0)
                break;
            --nesting;
        } else if (*close == '(') {
            ++nesting;
        }
        ++close;
    }
    if (close >= patternEnd)
        return Fail("malformed pattern (missing `)')");
    Spend(static_cast<u64>(close - subStart));

    const u32 at = static_cast<u32>(s - textStart);
    // The sub-matcher's text ends at s. For "%f(ab)c" on "xabc" at offset 3 it sees "xab", fails
    // from 0 and matches from 1. Its captures are its own and do not reach the outer match.
    PatternMatcher sub(reinterpret_cast<const char*>(textStart), at, reinterpret_cast<const char*>(subStart),
                       static_cast<u32>(close - subStart));
    sub.mustReachEnd = true;
    sub.stopCheck = stopCheck;
    bool found = false;
    // Includes at itself, so a sub-pattern that matches the empty run succeeds.
    for (u32 from = 0; from <= at && !found; ++from) {
        sub.level = 0;
        sub.depth = depth;
        sub.stepsLeft = stepsLeft;
        sub.bytesPending = bytesPending;
        found = sub.Match(textStart + from, subStart) != nullptr;
        // Depth and budget go in and what remains comes back, so nesting frontiers cannot gain
        // extra steps.
        stepsLeft = sub.stepsLeft;
        bytesPending = sub.bytesPending;
        if (sub.error != nullptr)
            return Fail(sub.error);
    }
    if (!found)
        return false;
    p = close + 1;
    return true;
}

// Returns the position just past one item, before any repetition: 1 byte for "a", 2 for "%a", the
// whole set for "[...]". After an error the result is meaningless, so callers check error first.
const u8* PatternMatcher::ClassEnd(const u8* p)
{
    const u8* start = p;
    const u8 c = *p++;
    if (c == kEscape) {
        if (p >= patternEnd) {
            Fail("malformed pattern (ends with `%')");
            return p;
        }
        return p + 1;
    }
    if (c == '[') {
        if (p < patternEnd && *p == '^')
            ++p;
        // The first member is taken before looking for "]", so "[]...]" holds a "]".
        do {
            if (p >= patternEnd) {
                Fail("malformed pattern (missing `]')");
                return p;
            }
            // An escaped byte is skipped too, so the first "]" in "[%]]" is a member and the
            // second closes the set.
            if (*p++ == kEscape && p < patternEnd)
                ++p;
        } while (p >= patternEnd || *p != ']');
        Spend(static_cast<u64>(p + 1 - start));
        return p + 1;
    }
    return p;
}

bool PatternMatcher::SingleMatch(u8 c, const u8* p, const u8* ep) const
{
    switch (*p) {
    case '.':
        return true;
    case kEscape:
        // p[1] exists because ClassEnd has already rejected a pattern ending in "%".
        return MatchClass(c, p[1]);
    case '[':
        return MatchBracketClass(c, p, ep - 1);
    default:
        return *p == c;
    }
}

// p is at "[", ec at the closing "]".
bool PatternMatcher::MatchBracketClass(u8 c, const u8* p, const u8* ec) const
{
    bool inside = true;
    if (p[1] == '^') {
        inside = false;
        ++p;
    }
    while (++p < ec) {
        if (*p == kEscape) {
            ++p;
            if (MatchClass(c, *p))
                return inside;
        } else if (p[1] == '-' && p + 2 < ec) {
            p += 2;
            if (p[-2] <= c && c <= *p)
                return inside;
        } else if (*p == c) {
            return inside;
        }
    }
    // No member matched: false for a plain set, true for one starting with "^".
    return !inside;
}

bool PatternMatcher::MatchClass(u8 c, u8 classLetter)
{
    bool result;
    switch (ToLower(classLetter)) {
    case 'a': result = IsAlpha(c); break;
    case 'c': result = IsControl(c); break;
    case 'd': result = IsDigit(c); break;
    case 'l': result = IsLower(c); break;
    case 'p': result = IsPunct(c); break;
    case 's': result = IsSpace(c); break;
    case 'u': result = IsUpper(c); break;
    case 'w': result = IsAlnum(c); break;
    case 'x': result = IsHexDigit(c); break;
    case 'z': result = c == 0; break;
    // Other letters and punctuation stand for themselves, so "%." matches only a dot. The original
    // case is compared, not the lowered one.
    default: return classLetter == c;
    }
    // An upper-case letter inverts its class: "%D" matches whatever is not a digit.
    return IsUpper(classLetter) ? !result : result;
}

} // namespace Corvane::EngineCore
