/*
 * Runs a caller's start function for a URL on a detached thread, limiting both overlap and rate.
 * Open decides under the mutex, and marks an opener as running and notes the time before the
 * thread exists. Run then checks the address, starts the process, waits for it and clears the mark
 * last; until then further calls are refused.
 */
#include "EngineCore/Kernel/URLOpener.h"

#include "EngineCore/Kernel/AddressRule.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/LogBudget.h"

#include <cerrno>
#include <chrono>
#include <deque>
#include <mutex>
#include <string>
#include <sys/wait.h>
#include <thread>

namespace Corvane::EngineCore {

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kMinute = std::chrono::seconds(60);

struct Openers {
    std::mutex mutex;
    bool running = false;
    std::deque<Clock::time_point> started; // within the last minute
    Clock::time_point lastRefusalLogged{};
    bool refusalLogged = false;
};

Openers& TheOpeners()
{
    static Openers openers;
    return openers;
}

bool IsWebURL(const std::string& url)
{
    const std::size_t colon = url.find(':');
    if (colon == std::string::npos)
        return false;
    std::string scheme = url.substr(0, colon);
    for (char& c : scheme)
        c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return scheme == "http" || scheme == "https";
}

void Run(Origin origin, std::string url, URLOpener::Start start)
{
    // A mail link names no host to reach; a web link's host is looked up here, on the opener's
    // own thread, and every address it resolves to is checked.
    if (!IsWebURL(url) || !AddressRule::RefusesURLHost(origin, url.c_str())) {
        const long child = start(url.c_str());
        // Only a positive id names one child; waitpid takes 0 and negative values for groups of
        // them. The wait also reaps the child, and resumes when a signal interrupts it.
        if (child > 0) {
            while (waitpid(static_cast<pid_t>(child), nullptr, 0) < 0 && errno == EINTR) {
            }
        }
    }
    // Locked only now, so that callers of Open never wait for the name look-up or the process.
    Openers& openers = TheOpeners();
    std::lock_guard<std::mutex> lock(openers.mutex);
    openers.running = false;
}

} // namespace

bool URLOpener::Open(Origin origin, const String& url, Start start)
{
    if (url.IsEmpty() || start == nullptr)
        return false;
    Openers& openers = TheOpeners();
    {
        std::lock_guard<std::mutex> lock(openers.mutex);
        const Clock::time_point now = Clock::now();
        // Times are taken under the lock from a steady clock, so the oldest is in front and the
        // loop can stop at the first one younger than a minute.
        while (!openers.started.empty() && now - openers.started.front() >= kMinute)
            openers.started.pop_front();
        const bool busy = openers.running;
        if (busy || openers.started.size() >= static_cast<std::size_t>(kOpensPerMinute)) {
            // Both kinds of refusal share this stamp, so logging one silences the other for a
            // minute too.
            if (!openers.refusalLogged || now - openers.lastRefusalLogged >= kMinute) {
                if (busy)
                    Log::WarningF(LogCategory::None, "OpenURL refused '%.*s%s' : another link is still being opened",
                                  LogBudget::LongQuoteLength(url.GetBuffer()), url.GetBuffer(),
                                  LogBudget::LongQuoteCut(url.GetBuffer()));
                else
                    Log::WarningF(LogCategory::None,
                                  "OpenURL refused '%.*s%s' : no more than %d links are opened a minute",
                                  LogBudget::LongQuoteLength(url.GetBuffer()), url.GetBuffer(),
                                  LogBudget::LongQuoteCut(url.GetBuffer()),
                                  kOpensPerMinute);
                openers.lastRefusalLogged = now;
                openers.refusalLogged = true;
            }
            return false;
        }
        openers.running = true;
        // Counted on acceptance, so a URL that Run later refuses by its address still uses one of
        // the minute's opens.
        openers.started.push_back(now);
    }
    // The thread gets its own copy of the text, as it can outlive the caller's String.
    std::thread(&Run, origin, std::string(url.GetBuffer()), start).detach();
    return true;
}

} // namespace Corvane::EngineCore
