#pragma once

#include "EngineCore/LowLevel/Core/Types.h"

#include <mutex>

namespace Corvane::EngineCore {

// Bounds what a game can make the engine write to the log, so that a script that logs in a loop
// cannot fill the disk: each window of time admits a number of bytes, and past them the lines
// are dropped and counted. The first line dropped in a window says so once; the next line
// admitted after it is preceded by the count of what was dropped. Any thread.
class LogBudget {
public:
    // Seconds since any fixed start; tests inject one.
    using Clock = double (*)();

    static constexpr u64 kGameBytesPerWindow = 512u << 10;
    static constexpr double kGameWindowSeconds = 10.0;

    // lineOverhead: what each line costs besides its text (the game's budget counts the log file's
    // prefix of every line).
    LogBudget(u64 bytesPerWindow, double windowSeconds, Clock clock = nullptr, u64 lineOverhead = 0);

    // Whether a line of `bytes` (of text) may be written now; when not, it is counted as dropped.
    bool Admit(u64 bytes);
    // Starts a fresh window with nothing used or dropped: tests that spend the process's budget
    // give it back to the tests after them.
    void ResetForTesting();

    // The budget every line a game causes goes through: its scripts' log calls and the engine's
    // own lines about what a script asked for.
    static LogBudget& Game();

    // A line of the engine's own fixed text that a script's call causes, written through Game():
    // a script that repeats the call in a loop loses lines, not disk.
    static void GameMessage(u32 category, const char* text);
    static void GameWarning(u32 category, const char* text);
    static void GameError(u32 category, const char* text);

    // A line about a script's own text quotes at most its first kQuotedBytes bytes, as
    // "'%.*s%s'" with kQuotedBytes, the text and QuoteCut (text): "..." when the text was cut.
    static constexpr int kQuotedBytes = 64;
    static const char* QuoteCut(const char* text);

    // A line that carries a longer text of the game's (a script's error, a parser's message, a URL
    // or a file name) quotes at most its first kLongQuoteBytes bytes, cut on a character's start,
    // as "%.*s%s" with LongQuoteLength (text), the text and LongQuoteCut (text): "..." when cut.
    static constexpr int kLongQuoteBytes = 1024;
    static int LongQuoteLength(const char* text);
    static const char* LongQuoteCut(const char* text);

private:
    double Now() const;

    std::mutex mutex;
    const u64 bytesPerWindow;
    const double windowSeconds;
    const Clock clock;
    const u64 lineOverhead;
    double windowStart = -1.0;
    u64 used = 0;
    u64 dropped = 0;
};

} // namespace Corvane::EngineCore
