// Which addresses a game's URL may not reach.
#include "ClientCore/Network/HTTP/HTTPRequest.h"
#include "EngineCore/Kernel/AddressRule.h"
#include "EngineCore/Kernel/GameLimits.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>

#include <cstring>
#include <string>

using Corvane::ClientCore::HTTPRequest;

TEST(LocalAddress, LoopbackLinkLocalAndUnspecifiedAreLocal)
{
    struct Case {
        const char* address;
        bool local;
    };
    const Case cases[] = {
        {"127.0.0.1", true},      {"127.255.255.254", true}, {"0.0.0.0", true},         {"0.1.2.3", true},
        {"169.254.169.254", true}, {"169.254.0.1", true},    {"169.253.255.255", false}, {"169.255.0.1", false},
        {"128.0.0.1", false},     {"126.255.255.255", false}, {"1.0.0.0", false},        {"10.0.0.1", false},
        {"::1", true},            {"::", true},              {"fe80::1", true},          {"febf::1", true},
        {"fec0::1", false},       {"::ffff:127.0.0.1", true}, {"::ffff:169.254.1.1", true}, {"::ffff:8.8.8.8", false},
        {"2001:db8::1", false},
    };
    for (const Case& c : cases) {
        sockaddr_in v4{};
        sockaddr_in6 v6{};
        const void* address = nullptr;
        if (inet_pton(AF_INET, c.address, &v4.sin_addr) == 1) {
            v4.sin_family = AF_INET;
            address = &v4;
        } else {
            ASSERT_EQ(inet_pton(AF_INET6, c.address, &v6.sin6_addr), 1) << c.address;
            v6.sin6_family = AF_INET6;
            address = &v6;
        }
        // An address of this machine's own interfaces is local whatever its range.
        if (!c.local && Corvane::EngineCore::AddressRule::IsOwnAddress(address))
            continue;
        EXPECT_EQ(HTTPRequest::IsLocalAddress(address), c.local) << c.address;
    }
}

// A service bound to all interfaces answers on each of this machine's addresses: every one of
// them is local, in its plain and its IPv4-mapped form.
TEST(LocalAddress, EveryAddressOfThisMachineIsLocal)
{
    ifaddrs* list = nullptr;
    ASSERT_EQ(getifaddrs(&list), 0);
    int seen = 0;
    for (const ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
        if (entry->ifa_addr == nullptr)
            continue;
        char text[INET6_ADDRSTRLEN] = {};
        if (entry->ifa_addr->sa_family == AF_INET) {
            const sockaddr_in& v4 = *reinterpret_cast<const sockaddr_in*>(entry->ifa_addr);
            inet_ntop(AF_INET, &v4.sin_addr, text, sizeof text);
            sockaddr_in6 mapped{};
            mapped.sin6_family = AF_INET6;
            mapped.sin6_addr.s6_addr[10] = 0xFF;
            mapped.sin6_addr.s6_addr[11] = 0xFF;
            std::memcpy(mapped.sin6_addr.s6_addr + 12, &v4.sin_addr, 4);
            EXPECT_TRUE(HTTPRequest::IsLocalAddress(&mapped)) << "::ffff:" << text;
            EXPECT_TRUE(Corvane::EngineCore::AddressRule::IsOwnAddress(&v4)) << text;
        } else if (entry->ifa_addr->sa_family == AF_INET6) {
            inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(entry->ifa_addr)->sin6_addr, text, sizeof text);
        } else {
            continue;
        }
        EXPECT_TRUE(HTTPRequest::IsLocalAddress(entry->ifa_addr)) << text;
        ++seen;
    }
    freeifaddrs(list);
    EXPECT_GT(seen, 0);
    // A documentation address is nobody's.
    sockaddr_in far{};
    far.sin_family = AF_INET;
    inet_pton(AF_INET, "198.51.100.7", &far.sin_addr);
    EXPECT_FALSE(HTTPRequest::IsLocalAddress(&far));
}

// A URL handed to another program is judged on every address its host resolves to: names of
// this machine, a host with one trailing dot and every numeric form are refused, a host that
// does not resolve too; a URL the player fetches itself leaves a name to the fetch.
TEST(LocalAddress, AnOpenedURLIsJudgedOnItsResolvedHost)
{
    using Corvane::EngineCore::AddressRule;
    using Corvane::EngineCore::GameLimits;
    using Corvane::EngineCore::Origin;
    const bool allowed = GameLimits::AreLocalURLsAllowed();
    GameLimits::SetLocalURLsAllowed(false);
    const struct {
        const char* url;
        bool refused;
    } cases[] = {
        {"http://localhost:9/x", true},
        {"http://LOCALHOST./x", true},
        {"http://127.0.0.1.:9/x", true},
        {"http://0x7f.1/", true},
        {"http://2130706433/", true},
        {"http://0177.0.0.1/", true},
        {"https://[::1]:9/", true},
        {"http://user@localhost/", true},
        {"http://name.invalid/", true},
        {"http://127.0.0.1../", true},
        {"http://198.51.100.7/", false},
        {"http://198.51.100.7./", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AddressRule::RefusesURLHost(Origin::Game, c.url), c.refused) << c.url;
    EXPECT_FALSE(AddressRule::RefusesURL(Origin::Game, "http://localhost:9/x"));
    EXPECT_TRUE(AddressRule::RefusesURL(Origin::Game, "http://127.0.0.1.:9/x"));
    EXPECT_FALSE(AddressRule::RefusesURLHost(Origin::Player, "http://localhost:9/x"));
    GameLimits::SetLocalURLsAllowed(allowed);
}
