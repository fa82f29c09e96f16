#include "EngineCore/LowLevel/Core/LogBudget.h"

#include "EngineCore/LowLevel/Core/Log.h"

#include <chrono>
#include <cstring>

namespace Corvane::EngineCore {

LogBudget::LogBudget(u64 bytesPerWindow, double windowSeconds, Clock clock)
    : bytesPerWindow(bytesPerWindow), windowSeconds(windowSeconds), clock(clock)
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
    u64 droppedBefore = 0;
    bool firstDrop = false;
    {
        std::lock_guard<std::mutex> lock(mutex);
        const double now = Now();
        if (windowStart < 0.0 || now - windowStart >= windowSeconds) {
            windowStart = now;
            used = 0;
        }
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
    static LogBudget budget(kGameBytesPerWindow, kGameWindowSeconds);
    return budget;
}

const char* LogBudget::QuoteCut(const char* text)
{
    return text != nullptr && std::strlen(text) > std::size_t(kQuotedBytes) ? "..." : "";
}

} // namespace Corvane::EngineCore
