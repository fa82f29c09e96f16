// Names are looked up on the name resolver's own threads: a name server that never answers holds
// the look-ups of its names and nothing else, and whoever waits for one bounds the wait.
#include "ClientCore/Network/NameResolver.h"

#include "SilentNameServer.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <chrono>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

using Corvane::ClientCore::NameLookup;
using Corvane::ClientCore::NameResolver;
using Corvane::EngineCore::u32;

namespace {

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

TEST(NameResolver, ASilentNameServerHoldsOnlyItsOwnLookups)
{
    SilentNameServer server;
    ASSERT_FALSE(server.Setting().empty());
    ASSERT_TRUE(NameResolver::SetNameServer(server.Setting().c_str()));

    std::vector<std::shared_ptr<NameLookup>> silent;
    for (int i = 0; i < 3; ++i)
        silent.push_back(NameResolver::Start(("silent" + std::to_string(i) + ".corvane-resolver.test").c_str()));

    // Address literals are answered at once; a name the hosts file knows, while the silent
    // look-ups wait.
    u32 address = 0;
    auto literal = NameResolver::Start("192.0.2.7");
    ASSERT_TRUE(literal->IsDone());
    ASSERT_TRUE(literal->Found(address));
    EXPECT_EQ(address, inet_addr("192.0.2.7"));
    const Clock::time_point start = Clock::now();
    auto local = NameResolver::Start("localhost");
    while (!local->IsDone() && SecondsSince(start) < 300)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_TRUE(local->Found(address));
    EXPECT_EQ(address, inet_addr("127.0.0.1"));
    for (const auto& lookup : silent)
        EXPECT_FALSE(lookup->IsDone());

    // A bounded wait ends at its deadline, and a stop request ends it at once.
    Clock::time_point waited = Clock::now();
    EXPECT_FALSE(NameResolver::ResolveWithin("bounded.corvane-resolver.test", address, 300));
    EXPECT_GE(SecondsSince(waited), 0.3);
    EXPECT_LT(SecondsSince(waited), 3.0);
    waited = Clock::now();
    EXPECT_FALSE(NameResolver::ResolveWithin("stopped.corvane-resolver.test", address, 60000,
                                             [](const void*) { return true; }));
    EXPECT_LT(SecondsSince(waited), 3.0);
    // Dropped look-ups are abandoned: their late answers go nowhere.
    silent.clear();
}

TEST(NameResolver, TheNameServerSettingTakesAnIPv4AddressAndPort)
{
    for (const char* bad : {"127.0.0.1", "localhost:53", "127.0.0.1:0", "127.0.0.1:65536", "127.0.0.1:5x", ":53"})
        EXPECT_FALSE(NameResolver::SetNameServer(bad)) << bad;
    EXPECT_TRUE(NameResolver::SetNameServer("127.0.0.1:5353"));
    EXPECT_TRUE(NameResolver::SetNameServer(""));
}

} // namespace
