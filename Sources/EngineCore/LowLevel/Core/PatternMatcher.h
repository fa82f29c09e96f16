#pragma once

#include "EngineCore/LowLevel/Core/Types.h"

namespace Corvane::EngineCore {

// Matches one pattern of the Lua 5.0 string-library language (byte-wise, ASCII classes),
// with the frontiers %f[set] and %f(sub), at one position of a text. A malformed pattern
// makes the attempt fail with an error text. Recursion is bounded, so a hostile pattern
// fails with "pattern too complex" instead of exhausting the stack.
class PatternMatcher {
public:
    static constexpr u32 kMaxCaptures = 32;
    static constexpr u32 kMaxDepth = 200;
    // Match steps one matcher may take over all its attempts: the costliest steps measured (a
    // long run of plain characters compared at every start) run about 25 million a second on a
    // release player, so a search that spends them all ends in well under a fifth of a second,
    // while a one-pass pattern over a text of a few MB still fits.
    static constexpr u32 kMaxSteps = 4000000;
    // Bytes the matcher may compare or scan (text, classes, captures) for the price of one step,
    // so that the step budget bounds its time whatever the pattern's items cost.
    static constexpr u32 kBytesPerStep = 8;

    // text holds textEnd searchable bytes; the pattern has no "^" anchor of its own.
    PatternMatcher(const char* text, u32 textEnd, const char* pattern, u32 patternLength);

    // End of a match that starts at position, or kInvalidIndex (also after an error).
    u32 MatchAt(u32 position);
    // The error of the last attempt, or null.
    const char* GetError() const { return error; }
    // True once the step budget is spent: further attempts fail at once.
    bool IsExhausted() const { return stepsLeft == 0; }
    // Asked every kStepsPerStopCheck steps: true spends the rest of the budget, so that the
    // search ends at once (a quit request ends a long search of a script).
    void SetStopCheck(bool (*check)()) { stopCheck = check; }
    static constexpr u32 kStepsPerStopCheck = 1u << 14;

private:
    struct Capture {
        const u8* start;
        i64 length; // or one of the marks below
    };
    static constexpr i64 kUnfinished = -1;
    static constexpr i64 kPosition = -2;

    const u8* Match(const u8* s, const u8* p);
    const u8* MatchDefault(const u8* s, const u8* p, const u8*& nextPattern, bool& done);
    const u8* MaxExpand(const u8* s, const u8* p, const u8* ep);
    const u8* MinExpand(const u8* s, const u8* p, const u8* ep);
    const u8* StartCapture(const u8* s, const u8* p, i64 what);
    const u8* EndCapture(const u8* s, const u8* p);
    const u8* MatchCapture(const u8* s, u8 index);
    const u8* MatchBalance(const u8* s, const u8* p);
    bool MatchFrontierSet(const u8* s, const u8*& p);
    bool MatchFrontierSub(const u8* s, const u8*& p);

    const u8* ClassEnd(const u8* p);
    bool SingleMatch(u8 c, const u8* p, const u8* ep) const;
    bool MatchBracketClass(u8 c, const u8* p, const u8* ec) const;
    static bool MatchClass(u8 c, u8 classLetter);
    i32 CaptureToClose();
    bool Fail(const char* message);
    void Spend(u64 scanned);
    // SingleMatch with the class's bytes spent; false with an error once the steps are spent.
    bool SpendAndMatch(u8 c, const u8* p, const u8* ep);
    // Whether the item at p (before patternEnd) is a plain character, neither a class nor
    // repeated: a run of them is compared as one item.
    bool IsPlainItem(const u8* p) const;

    const u8* textStart;
    const u8* textEnd;
    const u8* patternEnd;
    const u8* pattern;
    // A sub-pattern of %f(...) must end exactly at textEnd.
    bool mustReachEnd = false;
    u32 level = 0;
    u32 depth = 0;
    u32 stepsLeft = kMaxSteps;
    // Bytes spent that do not yet make a whole step.
    u32 bytesPending = 0;
    const char* error = nullptr;
    bool (*stopCheck)() = nullptr;
    Capture captures[kMaxCaptures];
};

} // namespace Corvane::EngineCore
