#pragma once

#include "EngineCore/LowLevel/Core/Types.h"

#include <atomic>
#include <memory>
#include <string>

namespace Corvane::ClientCore {

// One name's IPv4 look-up, made by a resolver thread. The asker polls it; dropping the last
// reference abandons it: a look-up not yet begun is skipped, and the late answer of one under way
// is dropped with the record.
class NameLookup {
public:
    bool IsDone() const { return state.load(std::memory_order_acquire) != kWaiting; }
    // Once done: whether the name gave an address (IPv4, network order).
    bool Found(EngineCore::u32& out) const
    {
        if (state.load(std::memory_order_acquire) != kFound)
            return false;
        out = address;
        return true;
    }

private:
    friend class NameResolver;
    friend class NameResolverThread;
    static constexpr EngineCore::u8 kWaiting = 0;
    static constexpr EngineCore::u8 kFound = 1;
    static constexpr EngineCore::u8 kFailed = 2;

    std::string name;
    EngineCore::u32 address = 0;
    std::atomic<EngineCore::u8> state{kWaiting};
};

// Looks names up as IPv4 addresses (the first the system resolver gives) on a small pool of
// detached threads of its own, so that a name server that answers slowly or never holds only the
// look-ups of that name: every other look-up, the thread that asked and the player's exit go on.
// Each asker bounds its own wait (a request's connect limit, a socket time-out) and drops the
// look-up when it gives up. Address literals are answered at once, without a thread.
class NameResolver {
public:
    // Look-ups that run at once; more wait for a free thread.
    static constexpr EngineCore::u32 kMaxThreads = 8;

    static std::shared_ptr<NameLookup> Start(const char* name);
    // Starts a look-up and waits for it at most `milliseconds`, in slices that `stop` (when
    // given) cuts short as soon as it answers true. For callers on their own worker thread.
    static bool ResolveWithin(const char* name, EngineCore::u32& address, EngineCore::u32 milliseconds,
                              bool (*stop)(const void* context) = nullptr, const void* context = nullptr);

    // The name server the resolver threads ask instead of the system's ("address:port", IPv4),
    // through the system resolver all the same (a development setting for tests); empty: the
    // system's own. False, nothing changed, when the text is not such an address.
    static bool SetNameServer(const char* addressAndPort);
};

} // namespace Corvane::ClientCore
