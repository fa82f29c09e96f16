/*
 * Limits how many bytes of log lines pass per time window. The Game writers measure a text, ask
 * Admit on one shared budget and call the log only if it agrees. Admit changes the window's state
 * under a mutex and writes its notices after releasing it. The quote helpers give callers a length
 * and suffix for shortening long texts.
 */
#include "EngineCore/LowLevel/Core/LogBudget.h"

#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/LogLine.h"

#include <chrono>
#include <cstring>

namespace Corvane::EngineCore {

LogBudget::LogBudget(u64 bytesPerWindow, double windowSeconds, Clock clock, u64 lineOverhead)
    : bytesPerWindow(bytesPerWindow), windowSeconds(windowSeconds), clock(clock), lineOverhead(lineOverhead)
{
}

double LogBudget::Now() const
{
    if (clock != nullptr)
        return clock();
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

bool LogBudget::Admit(u64 bytes)
{
    bytes += lineOverhead;
    u64 droppedBefore = 0;
    bool firstDrop = false;
    {
        std::lock_guard<std::mutex> lock(mutex);
        const double now = Now();
        // A negative start means no window is open yet. The drop count is kept here, so that the
        // next admitted line can still report it.
        if (windowStart < 0.0 || now - windowStart >= windowSeconds) {
            windowStart = now;
            used = 0;
        }
        // Subtracting cannot wrap, because used never exceeds bytesPerWindow. A refused line uses
        // nothing: with 90 of 100 bytes used, a cost of 20 is refused but a later 10 still fits.
        if (bytes > bytesPerWindow - used) {
            firstDrop = dropped == 0;
            ++dropped;
            if (!firstDrop)
                return false;
            // The notice itself is not counted against the window.
        } else {
            used += bytes;
            droppedBefore = dropped;
            dropped = 0;
        }
    }
    // Written outside the lock: the log may call back into code that logs through this budget.
    if (firstDrop) {
        Log::WarningF(LogCategory::None, "Game log over %llu bytes in %g seconds: further lines are dropped",
                      static_cast<unsigned long long>(bytesPerWindow), windowSeconds);
        return false;
    }
    if (droppedBefore > 0)
        Log::WarningF(LogCategory::None, "Game log: %llu lines were dropped", static_cast<unsigned long long>(droppedBefore));
    return true;
}

LogBudget& LogBudget::Game()
{
    static LogBudget budget(kGameBytesPerWindow, kGameWindowSeconds, nullptr, kLogLineOverheadBytes);
    return budget;
}

void LogBudget::GameMessage(u32 category, const char* text)
{
    if (text != nullptr && Game().Admit(std::strlen(text)))
        Log::Message(category, text);
}

void LogBudget::ResetForTesting()
{
    std::lock_guard<std::mutex> lock(mutex);
    windowStart = -1.0;
    used = 0;
    dropped = 0;
}

void LogBudget::GameWarning(u32 category, const char* text)
{
    if (text != nullptr && Game().Admit(std::strlen(text)))
        Log::Warning(category, text);
}

void LogBudget::GameError(u32 category, const char* text)
{
    if (text != nullptr && Game().Admit(std::strlen(text)))
        Log::Error(category, text);
}

const char* LogBudget::QuoteCut(const char* text)
{
    // Looking one byte past the limit is enough to tell: 64 bytes give "", 65 give "...".
    return text != nullptr && strnlen(text, kQuotedBytes + 1) > std::size_t(kQuotedBytes) ? "..." : "";
}

int LogBudget::LongQuoteLength(const char* text)
{
    if (text == nullptr)
        return 0;
    const std::size_t length = strnlen(text, kLongQuoteBytes + 1);
    if (length <= std::size_t(kLongQuoteBytes))
        return static_cast<int>(length);
    // Cut on a character's start, so that the line stays valid UTF-8.
    int kept = kLongQuoteBytes;
    // text[kept] is the first byte left out. If it is a continuation byte (10xxxxxx), the cut
    // would split a character: one of three bytes starting at 1023 moves kept from 1024 to 1023.
    while (kept > 0 && (static_cast<unsigned char>(text[kept]) & 0xC0u) == 0x80u)
        --kept;
    return kept;
}

const char* LogBudget::LongQuoteCut(const char* text)
{
    return text != nullptr && strnlen(text, kLongQuoteBytes + 1) > std::size_t(kLongQuoteBytes) ? "..." : "";
}

} // namespace Corvane::EngineCore
