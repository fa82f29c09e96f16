#include "EngineCore/HighLevel/AI/ScriptInterrupt.h"

#include "Lua50/lua50.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <pthread.h>
#include <signal.h>
#include <thread>
#include <time.h>

namespace Corvane::EngineCore {

namespace {
// Instructions between two looks for a request while none was made yet.
constexpr int kHookCount = 1000;

// The watch: a thread that samples the calls four times a second and signals the script's
// thread once per call that runs past the look-after time.
struct Watcher {
    std::mutex mutex;
    std::condition_variable wake;
    bool stop = false;
    std::thread thread;
    pthread_t scripts{};
    struct sigaction previousLook {};
    struct sigaction previousInterrupt {};

    void Stop()
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            stop = true;
        }
        wake.notify_all();
        thread.join();
    }
    // A run that ends without stopping the watch still ends cleanly.
    ~Watcher()
    {
        if (thread.joinable())
            Stop();
    }
};
Watcher watcher;
constexpr auto kWatchPeriod = std::chrono::milliseconds(250);
// The watch's nudge to look for a request, and a quit's interrupt of a call held in the kernel.
constexpr int kLookSignal = SIGUSR1;
constexpr int kInterruptSignal = SIGUSR2;
} // namespace

std::atomic<lua50_State*> ScriptInterrupt::attached{nullptr};
std::atomic<bool> ScriptInterrupt::requested{false};
std::atomic<int> ScriptInterrupt::depth{0};
std::atomic<long long> ScriptInterrupt::requestTime{0};
std::atomic<long long> ScriptInterrupt::callStart{0};
std::atomic<bool> ScriptInterrupt::ended{false};
std::atomic<unsigned> ScriptInterrupt::calls{0};
std::atomic<bool> ScriptInterrupt::looking{false};
std::atomic<long long> ScriptInterrupt::lastLook{0};
std::atomic<bool (*)()> ScriptInterrupt::probe{nullptr};
std::atomic<bool (*)()> ScriptInterrupt::heldProbe{nullptr};
std::atomic<bool> ScriptInterrupt::scriptThreadKnown{false};
std::atomic<bool> ScriptInterrupt::seenWhileHeld{false};
std::atomic<bool> ScriptInterrupt::gameQuitIsRequest{false};

long long ScriptInterrupt::NowMicroseconds()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000000LL + now.tv_nsec / 1000;
}

long long ScriptInterrupt::CoarseMicroseconds()
{
    // The same clock as NowMicroseconds, read at a few nanoseconds: the hook runs at every
    // instruction once a quit was asked for, and a grace of half a second needs no finer tick.
    timespec now;
    clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
    return static_cast<long long>(now.tv_sec) * 1000000LL + now.tv_nsec / 1000;
}

void ScriptInterrupt::Arm(lua50_State* state)
{
    // The virtual machine looks at the hook fields at every call and every jump; the hook goes
    // to every coroutine as well, those made later included, and the string matcher runs it too.
    // Once a quit was asked for, the hook runs at every instruction, call and return: a loop of
    // a few instructions around a slow call ends as soon as the call in progress returns, not
    // a thousand instructions (and so hundreds of slow calls) later.
    if (IsRequested())
        lua50_sethookall(state, &ScriptInterrupt::Hook, LUA50_MASKCOUNT | LUA50_MASKCALL | LUA50_MASKRET, 1);
    else
        lua50_sethookall(state, &ScriptInterrupt::Hook, LUA50_MASKCOUNT, kHookCount);
}

bool ScriptInterrupt::PastGrace()
{
    // A call made after the request has the grace from its own start, so a shutdown handler
    // still saves; but every call ends by the quit's limit, so that N handlers cannot cost N
    // graces.
    const long long request = requestTime.load(std::memory_order_acquire);
    const long long since = std::max(request, callStart.load(std::memory_order_acquire));
    const long long end = std::min(since + static_cast<long long>(kGraceSeconds * 1e6),
                                   request + static_cast<long long>(kQuitLimitSeconds * 1e6));
    return CoarseMicroseconds() >= end;
}

bool ScriptInterrupt::MayStart()
{
    if (!IsRequested() || depth.load(std::memory_order_acquire) > 0)
        return true;
    const long long request = requestTime.load(std::memory_order_acquire);
    return CoarseMicroseconds() - request < static_cast<long long>(kQuitLimitSeconds * 1e6);
}

bool ScriptInterrupt::Due()
{
    return IsRequested() && depth.load(std::memory_order_acquire) > 0 && PastGrace();
}

bool ScriptInterrupt::WorkDue()
{
    return IsRequested() && (depth.load(std::memory_order_acquire) == 0 || PastGrace());
}

void ScriptInterrupt::Request()
{
    requestTime.store(NowMicroseconds(), std::memory_order_release);
    requested.store(true, std::memory_order_release);
    lua50_State* state = attached.load(std::memory_order_acquire);
    if (state != nullptr && depth.load(std::memory_order_acquire) > 0)
        Arm(state);
}

void ScriptInterrupt::GameAskedToQuit()
{
    // A second ask leaves the first request's time, and so the grace it began, as it was.
    if (gameQuitIsRequest.load(std::memory_order_acquire) && !IsRequested())
        Request();
}

void ScriptInterrupt::Attach(lua50_State* state)
{
    depth.store(0, std::memory_order_release);
    attached.store(state, std::memory_order_release);
}

void ScriptInterrupt::Detach(lua50_State* state)
{
    lua50_State* expected = state;
    attached.compare_exchange_strong(expected, nullptr, std::memory_order_acq_rel);
}

void ScriptInterrupt::Enter()
{
    if (depth.fetch_add(1, std::memory_order_acq_rel) != 0)
        return;
    calls.fetch_add(1, std::memory_order_acq_rel);
    if (!IsRequested())
        return;
    callStart.store(NowMicroseconds(), std::memory_order_release);
    if (lua50_State* state = attached.load(std::memory_order_acquire))
        Arm(state);
}

void ScriptInterrupt::Leave()
{
    if (depth.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    const bool lookedAt = looking.exchange(false, std::memory_order_acq_rel);
    if (!IsRequested() && !lookedAt)
        return;
    if (lua50_State* state = attached.load(std::memory_order_acquire))
        lua50_sethookall(state, nullptr, 0, 0);
}

bool ScriptInterrupt::TakeEnded()
{
    return ended.exchange(false, std::memory_order_acq_rel);
}

void ScriptInterrupt::Hook(lua50_State* state, lua50_Debug*)
{
    if (!IsRequested()) {
        // Armed by the watch: look for a request now and then, on the script's own thread.
        bool (*look)() = probe.load(std::memory_order_acquire);
        const long long now = NowMicroseconds();
        if (look == nullptr || now - lastLook.load(std::memory_order_relaxed) <
                                   static_cast<long long>(kLookIntervalSeconds * 1e6))
            return;
        lastLook.store(now, std::memory_order_relaxed);
        if (!look())
            return;
        Request();
    }
    if (!PastGrace())
        return;
    // No pcall or coroutine.resume inside the call stops this error: it ends the whole call.
    // The hook stays: a later call that goes on past its grace is ended too.
    ended.store(true, std::memory_order_release);
    lua50_abort(state, kMessage);
}

void ScriptInterrupt::Look(int)
{
    const int savedErrno = errno;
    lua50_State* state = attached.load(std::memory_order_acquire);
    if (state != nullptr && depth.load(std::memory_order_acquire) > 0) {
        looking.store(true, std::memory_order_release);
        Arm(state);
    }
    errno = savedErrno;
}

void ScriptInterrupt::Watch()
{
    unsigned seen = 0;
    auto since = std::chrono::steady_clock::now();
    bool told = false;
    std::unique_lock<std::mutex> lock(watcher.mutex);
    while (!watcher.wake.wait_for(lock, kWatchPeriod, [] { return watcher.stop; })) {
        const unsigned current = calls.load(std::memory_order_acquire);
        const auto now = std::chrono::steady_clock::now();
        if (depth.load(std::memory_order_acquire) == 0 || current != seen) {
            seen = current;
            since = now;
            told = false;
        } else if (now - since >= std::chrono::duration<double>(kLookAfterSeconds)) {
            if (!told) {
                pthread_kill(watcher.scripts, kLookSignal);
                told = true;
            }
            // The call may be held in the kernel, where its hook never runs: look from here too.
            // The request itself is made by the signal's handler, on the scripts' thread.
            bool (*look)() = heldProbe.load(std::memory_order_acquire);
            if (!IsRequested() && look != nullptr && look()) {
                seenWhileHeld.store(true, std::memory_order_release);
                pthread_kill(watcher.scripts, kInterruptSignal);
            }
        }
    }
}

void ScriptInterrupt::Interrupted(int signal)
{
    // A close the watch found while this thread was held becomes a request here, on this thread.
    if (seenWhileHeld.exchange(false, std::memory_order_acq_rel))
        Request();
    Look(signal);
}

void ScriptInterrupt::InterruptScriptThread()
{
    if (scriptThreadKnown.load(std::memory_order_acquire))
        pthread_kill(watcher.scripts, kInterruptSignal);
}

bool ScriptInterrupt::StartWatching(bool (*quitProbe)(), bool (*quitHeldProbe)())
{
    if (scriptThreadKnown.load(std::memory_order_acquire))
        return false;
    // The look leaves a blocked call as it is (SA_RESTART); the interrupt, sent only once a quit
    // was asked for, makes a blocked read or open return with EINTR.
    struct sigaction look {};
    look.sa_handler = &ScriptInterrupt::Look;
    look.sa_flags = SA_RESTART;
    sigemptyset(&look.sa_mask);
    struct sigaction interrupt {};
    interrupt.sa_handler = &ScriptInterrupt::Interrupted;
    interrupt.sa_flags = 0;
    sigemptyset(&interrupt.sa_mask);
    if (sigaction(kLookSignal, &look, &watcher.previousLook) != 0)
        return false;
    if (sigaction(kInterruptSignal, &interrupt, &watcher.previousInterrupt) != 0) {
        sigaction(kLookSignal, &watcher.previousLook, nullptr);
        return false;
    }
    watcher.scripts = pthread_self();
    scriptThreadKnown.store(true, std::memory_order_release);
    if (quitProbe == nullptr && quitHeldProbe == nullptr)
        return true;
    probe.store(quitProbe, std::memory_order_release);
    heldProbe.store(quitHeldProbe, std::memory_order_release);
    watcher.stop = false;
    // The watch takes no signal itself: a process-wide one must reach a thread that can act on it.
    sigset_t all, before;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &before);
    watcher.thread = std::thread(&ScriptInterrupt::Watch);
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    return true;
}

void ScriptInterrupt::StopWatching()
{
    if (!scriptThreadKnown.load(std::memory_order_acquire))
        return;
    if (watcher.thread.joinable())
        watcher.Stop();
    scriptThreadKnown.store(false, std::memory_order_release);
    sigaction(kLookSignal, &watcher.previousLook, nullptr);
    sigaction(kInterruptSignal, &watcher.previousInterrupt, nullptr);
    probe.store(nullptr, std::memory_order_release);
    heldProbe.store(nullptr, std::memory_order_release);
}

} // namespace Corvane::EngineCore
