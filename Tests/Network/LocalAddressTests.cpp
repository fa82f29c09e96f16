// Which addresses a game's URL may not reach.
#include "ClientCore/Network/HTTP/HTTPRequest.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>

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
        EXPECT_EQ(HTTPRequest::IsLocalAddress(address), c.local) << c.address;
    }
}
