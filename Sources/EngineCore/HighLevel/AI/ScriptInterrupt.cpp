#include "EngineCore/HighLevel/AI/ScriptInterrupt.h"

#include "Lua50/lua50.h"

#include <algorithm>
#include <time.h>

namespace Corvane::EngineCore {

namespace {
// Instructions between two looks at the clock while a request waits.
constexpr int kHookCount = 1000;
} // namespace

std::atomic<lua50_State*> ScriptInterrupt::attached{nullptr};
std::atomic<bool> ScriptInterrupt::requested{false};
std::atomic<int> ScriptInterrupt::depth{0};
std::atomic<long long> ScriptInterrupt::requestTime{0};
std::atomic<long long> ScriptInterrupt::callStart{0};
std::atomic<bool> ScriptInterrupt::ended{false};

long long ScriptInterrupt::NowMicroseconds()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000000LL + now.tv_nsec / 1000;
}

void ScriptInterrupt::Arm(lua50_State* state)
{
    // The virtual machine looks at the hook fields at every call and every backward jump.
    lua50_sethook(state, &ScriptInterrupt::Hook, LUA50_MASKCOUNT, kHookCount);
}

void ScriptInterrupt::Request()
{
    requestTime.store(NowMicroseconds(), std::memory_order_release);
    requested.store(true, std::memory_order_release);
    lua50_State* state = attached.load(std::memory_order_acquire);
    if (state != nullptr && depth.load(std::memory_order_acquire) > 0)
        Arm(state);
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
    if (depth.fetch_add(1, std::memory_order_acq_rel) != 0 || !IsRequested())
        return;
    callStart.store(NowMicroseconds(), std::memory_order_release);
    if (lua50_State* state = attached.load(std::memory_order_acquire))
        Arm(state);
}

void ScriptInterrupt::Leave()
{
    if (depth.fetch_sub(1, std::memory_order_acq_rel) != 1 || !IsRequested())
        return;
    if (lua50_State* state = attached.load(std::memory_order_acquire))
        lua50_sethook(state, nullptr, 0, 0);
}

bool ScriptInterrupt::TakeEnded()
{
    return ended.exchange(false, std::memory_order_acq_rel);
}

void ScriptInterrupt::Hook(lua50_State* state, lua50_Debug*)
{
    const long long since = std::max(requestTime.load(std::memory_order_acquire),
                                     callStart.load(std::memory_order_acquire));
    if (NowMicroseconds() - since < static_cast<long long>(kGraceSeconds * 1e6))
        return;
    // The hook stays: an enclosing call that goes on is ended at once too.
    ended.store(true, std::memory_order_release);
    lua50_pushstring(state, kMessage);
    lua50_error(state);
}

} // namespace Corvane::EngineCore
