#include "ClientCore/Network/NameResolver.h"

#include <arpa/inet.h>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <netdb.h>
#include <netinet/in.h>
#include <resolv.h>
#include <system_error>
#include <sys/socket.h>
#include <thread>

namespace Corvane::ClientCore {

using EngineCore::u32;

namespace {

// The pool's queue and settings. Never destroyed: resolver threads are detached and one may
// still wait on a name server while the process ends, so nothing they touch may go with the
// static destructors.
struct ResolverPool {
    std::mutex mutex;
    std::condition_variable ready;
    std::deque<std::weak_ptr<NameLookup>> pending;
    u32 threads = 0;
    u32 idle = 0;
    // The name server of the development setting (network order), port 0: the system's.
    u32 serverAddress = 0;
    uint16_t serverPort = 0;
};

ResolverPool& TheResolverPool()
{
    static ResolverPool* pool = new ResolverPool;
    return *pool;
}

// An idle resolver thread ends after this long; the next look-up starts another.
constexpr auto kResolverThreadLinger = std::chrono::seconds(5);
constexpr u32 kResolverWaitSlice = 10;

bool ParseAddressLiteral(const char* text, u32& address)
{
    in_addr parsed{};
    if (text == nullptr || inet_pton(AF_INET, text, &parsed) != 1)
        return false;
    address = parsed.s_addr;
    return true;
}

} // namespace

class NameResolverThread {
public:
    static void Run();
    static bool LookUp(const std::string& name, u32& address, u32 serverAddress, uint16_t serverPort);
};

// The first IPv4 address of the system resolver's answer. With a name server of the development
// setting, this thread's resolver state is pointed at it before the look-up (the state is per
// thread; the look-up path is the system's own).
bool NameResolverThread::LookUp(const std::string& name, u32& address, u32 serverAddress, uint16_t serverPort)
{
    if (serverPort != 0 && res_init() == 0) {
        _res.nscount = 1;
        _res.nsaddr_list[0].sin_family = AF_INET;
        _res.nsaddr_list[0].sin_port = serverPort;
        _res.nsaddr_list[0].sin_addr.s_addr = serverAddress;
    }
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(name.c_str(), nullptr, &hints, &found) != 0 || found == nullptr)
        return false;
    address = reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr.s_addr;
    freeaddrinfo(found);
    return true;
}

void NameResolverThread::Run()
{
    ResolverPool& pool = TheResolverPool();
    std::unique_lock<std::mutex> lock(pool.mutex);
    for (;;) {
        ++pool.idle;
        const bool woken = pool.ready.wait_for(lock, kResolverThreadLinger, [&] { return !pool.pending.empty(); });
        --pool.idle;
        if (!woken) {
            --pool.threads;
            return;
        }
        std::shared_ptr<NameLookup> lookup = pool.pending.front().lock();
        pool.pending.pop_front();
        if (lookup == nullptr)
            continue;
        const u32 serverAddress = pool.serverAddress;
        const uint16_t serverPort = pool.serverPort;
        lock.unlock();
        u32 address = 0;
        const bool found = LookUp(lookup->name, address, serverAddress, serverPort);
        lookup->address = address;
        lookup->state.store(found ? NameLookup::kFound : NameLookup::kFailed, std::memory_order_release);
        lookup.reset();
        lock.lock();
    }
}

std::shared_ptr<NameLookup> NameResolver::Start(const char* name)
{
    auto lookup = std::make_shared<NameLookup>();
    u32 literal = 0;
    if (name == nullptr || name[0] == '\0') {
        lookup->state.store(NameLookup::kFailed, std::memory_order_release);
        return lookup;
    }
    if (ParseAddressLiteral(name, literal)) {
        lookup->address = literal;
        lookup->state.store(NameLookup::kFound, std::memory_order_release);
        return lookup;
    }
    lookup->name = name;
    ResolverPool& pool = TheResolverPool();
    std::lock_guard<std::mutex> lock(pool.mutex);
    pool.pending.push_back(lookup);
    if (pool.idle < pool.pending.size() && pool.threads < kMaxThreads) {
        // Without a new thread the look-up waits for a running one; its asker's deadline holds.
        try {
            std::thread(NameResolverThread::Run).detach();
            ++pool.threads;
        } catch (const std::system_error&) {
        }
    }
    pool.ready.notify_one();
    return lookup;
}

bool NameResolver::ResolveWithin(const char* name, u32& address, u32 milliseconds, bool (*stop)(const void*),
                                 const void* context)
{
    std::shared_ptr<NameLookup> lookup = Start(name);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (!lookup->IsDone()) {
        if (std::chrono::steady_clock::now() >= deadline || (stop != nullptr && stop(context)))
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(kResolverWaitSlice));
    }
    return lookup->Found(address);
}

bool NameResolver::SetNameServer(const char* addressAndPort)
{
    u32 address = 0;
    uint16_t port = 0;
    if (addressAndPort != nullptr && addressAndPort[0] != '\0') {
        const char* colon = std::strrchr(addressAndPort, ':');
        if (colon == nullptr)
            return false;
        const std::string host(addressAndPort, colon);
        char* end = nullptr;
        const long number = std::strtol(colon + 1, &end, 10);
        if (!ParseAddressLiteral(host.c_str(), address) || end == colon + 1 || *end != '\0' || number < 1 || number > 65535)
            return false;
        port = htons(static_cast<uint16_t>(number));
    }
    ResolverPool& pool = TheResolverPool();
    std::lock_guard<std::mutex> lock(pool.mutex);
    pool.serverAddress = address;
    pool.serverPort = port;
    return true;
}

} // namespace Corvane::ClientCore
