#pragma once

#include <atomic>

struct lua50_State;
struct lua50_Debug;

namespace Corvane::EngineCore {

// Lets a quit request (a signal, a closed window) end a script handler that never returns.
// After a request, every script call of the attached state may run for a short grace period,
// and no call runs on past a second from the request, however many there are; past that, a count hook raises an error inside the call that no pcall, xpcall or coroutine
// stops (the hook reaches every coroutine and the string matcher), which the runtime reports
// with the handler's name. Calls that end in time are not touched, so a game still saves on quit.
//
// Some requests can only be seen from the thread that runs the scripts: a window's close comes
// with its events, which that thread reads between frames. While watching is on, a call that
// runs on for a second is made to look for such a request itself, now and then, through a probe.
class ScriptInterrupt {
public:
    // Seconds a call may still run after a quit request, or after its start once one was made.
    static constexpr double kGraceSeconds = 0.5;
    // Seconds after a quit request past which no call runs on and no outermost call starts: a
    // game's first shutdown handlers still save, but many of them cannot hold the quit.
    static constexpr double kQuitLimitSeconds = 1.0;
    // The error text raised inside the ended call.
    static constexpr const char* kMessage = "script ended: the player is quitting";
    // Seconds a call runs before the watch makes it look for a quit request.
    static constexpr double kLookAfterSeconds = 1.0;
    // Seconds between two looks of a call that goes on.
    static constexpr double kLookIntervalSeconds = 0.1;

    // Safe inside a signal handler: only atomics, the clock and the state's hook fields.
    static void Request();
    // Whether a game's own quit (application.quit) is a quit request. The player turns it on:
    // its run ends with its game, and the rest of the frame that asked (a physics frame of many
    // steps, say) is cut short as a signal's would be. Off otherwise, so that a host that goes
    // on once a game stopped keeps its scripts whole.
    static void SetGameQuitIsRequest(bool on) { gameQuitIsRequest.store(on, std::memory_order_release); }
    // A game asked to quit: a request when the above is on and none was made yet.
    static void GameAskedToQuit();
    static bool IsRequested() { return requested.load(std::memory_order_acquire); }
    // True when a call into the state has run past its grace since a quit request. A long
    // engine function a script calls asks this now and then and, when true, stops early in a
    // consistent state; the hook then ends the script as the function returns.
    static bool Due();
    // The same question for engine work that may run inside a script call or outside any (a
    // file's inflate, a scene's loading): past the grace inside a call, at once outside one.
    static bool WorkDue();
    // False once the quit's limit is past and no call is in progress: the engine starts no new
    // call into the state then (the hook would end it at its first instruction anyway).
    static bool MayStart();

    // The runtime's state, whose calls a request ends (null: none).
    static void Attach(lua50_State* state);
    static void Detach(lua50_State* state);
    // Around each call into the state; nested calls count.
    static void Enter();
    static void Leave();
    // True once after a call was ended by a request.
    static bool TakeEnded();

    // Starts watching the calls made on the calling thread, the scripts' thread. Two signals
    // reach it: SIGUSR1 makes a long call look for a request (a blocked call stays blocked), and
    // SIGUSR2, the interrupt, sent once a quit was asked for, is installed without SA_RESTART: a
    // read or an open the thread is blocked in returns (EINTR), so that the call goes on to where
    // the hook ends it. `probe` runs on that thread, inside a long call, and answers whether a quit was asked for;
    // `heldProbe` answers the same from the watch's own thread, for a call held where no hook
    // runs. True from either is taken as a request. With neither (no window), only the signal is
    // installed. False when the watch cannot start.
    static bool StartWatching(bool (*probe)(), bool (*heldProbe)());
    static void StopWatching();
    // Safe inside a signal handler: sends the interrupt signal to the scripts' thread, if one is
    // watched, so that a call blocked in the kernel returns.
    static void InterruptScriptThread();

private:
    static void Hook(lua50_State* state, lua50_Debug* record);
    static void Arm(lua50_State* state);
    static void Look(int signal);
    static void Interrupted(int signal);
    static void Watch();
    static long long NowMicroseconds();
    static long long CoarseMicroseconds();
    static bool PastGrace();

    static std::atomic<lua50_State*> attached;
    static std::atomic<bool> requested;
    static std::atomic<int> depth;
    static std::atomic<unsigned> calls;
    static std::atomic<long long> requestTime;
    static std::atomic<long long> callStart;
    static std::atomic<bool> ended;
    static std::atomic<bool> looking;
    static std::atomic<long long> lastLook;
    static std::atomic<bool (*)()> probe;
    static std::atomic<bool (*)()> heldProbe;
    static std::atomic<bool> scriptThreadKnown;
    static std::atomic<bool> seenWhileHeld;
    static std::atomic<bool> gameQuitIsRequest;
};

} // namespace Corvane::EngineCore
