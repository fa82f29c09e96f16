#include "EngineCore/Kernel/AddressRule.h"

#include "EngineCore/Kernel/GameLimits.h"
#include "EngineCore/LowLevel/Core/Log.h"

#include <arpa/inet.h>
#include <cstring>
#include <netinet/in.h>
#include <sys/socket.h>

namespace Corvane::EngineCore {

namespace {
constexpr u32 kLogNetwork = 116;
}

bool AddressRule::IsLocalAddress(const void* socketAddress)
{
    const sockaddr* address = static_cast<const sockaddr*>(socketAddress);
    if (address->sa_family == AF_INET) {
        u32 host = ntohl(reinterpret_cast<const sockaddr_in*>(address)->sin_addr.s_addr);
        // 0.0.0.0/8 (this host), 127.0.0.0/8 (loopback), 169.254.0.0/16 (link-local).
        return (host >> 24) == 0 || (host >> 24) == 127 || (host >> 16) == 0xA9FE;
    }
    if (address->sa_family == AF_INET6) {
        const in6_addr& host = reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr;
        if (IN6_IS_ADDR_V4MAPPED(&host) || IN6_IS_ADDR_V4COMPAT(&host)) {
            sockaddr_in inner{};
            inner.sin_family = AF_INET;
            std::memcpy(&inner.sin_addr, host.s6_addr + 12, 4);
            return IsLocalAddress(&inner);
        }
        return IN6_IS_ADDR_UNSPECIFIED(&host) || IN6_IS_ADDR_LOOPBACK(&host) || IN6_IS_ADDR_LINKLOCAL(&host);
    }
    return true;
}

bool AddressRule::Refuses(Origin origin, const void* socketAddress, const char* what)
{
    if (origin != Origin::Game || GameLimits::AreLocalURLsAllowed() || !IsLocalAddress(socketAddress))
        return false;
    Log::WarningF(kLogNetwork, "%s refused: a game's URL may not reach a loopback, link-local or unspecified address",
                  what);
    return true;
}

} // namespace Corvane::EngineCore
