#include "EngineCore/Kernel/AddressRule.h"

#include "EngineCore/Kernel/GameLimits.h"
#include "EngineCore/LowLevel/Core/Log.h"

#include <arpa/inet.h>
#include <cstring>
#include <netdb.h>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>

namespace Corvane::EngineCore {

namespace {
constexpr u32 kLogNetwork = 116;

// The host of a URL as a fetcher reads it: the authority ends at the first '/', '?' or '#', a
// user part ends at its last '@', an IPv6 host is in brackets. Empty when the authority holds
// a control character, a space, a backslash or a percent sign.
std::string HostOfURL(const std::string& url)
{
    const std::size_t scheme = url.find("://");
    if (scheme == std::string::npos)
        return "";
    const std::size_t start = scheme + 3;
    const std::size_t end = url.find_first_of("/?#", start);
    std::string authority = url.substr(start, end == std::string::npos ? std::string::npos : end - start);
    const std::size_t user = authority.rfind('@');
    if (user != std::string::npos)
        authority.erase(0, user + 1);
    for (char c : authority)
        if (static_cast<unsigned char>(c) <= ' ' || c == '\\' || c == '%' || c == 0x7f)
            return "";
    if (!authority.empty() && authority.front() == '[') {
        const std::size_t close = authority.find(']');
        return close == std::string::npos ? "" : authority.substr(1, close - 1);
    }
    return authority.substr(0, authority.find(':'));
}
} // namespace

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

bool AddressRule::RefusesURL(Origin origin, const char* url)
{
    if (origin != Origin::Game || GameLimits::AreLocalURLsAllowed())
        return false;
    const std::string host = HostOfURL(url != nullptr ? url : "");
    if (host.empty()) {
        Log::WarningF(kLogNetwork, "%s refused: its host does not resolve", url != nullptr ? url : "");
        return true;
    }
    // Only an address literal is read here: looking a name up would wait on the name server in
    // the caller's frame. A name is checked on the address its fetch connects to.
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICHOST;
    addrinfo* found = nullptr;
    const int looked = getaddrinfo(host.c_str(), nullptr, &hints, &found);
    if (looked == EAI_NONAME)
        return false;
    if (looked != 0 || found == nullptr) {
        Log::WarningF(kLogNetwork, "%s refused: its host does not resolve", url != nullptr ? url : "");
        return true;
    }
    bool refused = false;
    for (const addrinfo* entry = found; entry != nullptr && !refused; entry = entry->ai_next)
        refused = Refuses(origin, entry->ai_addr, url);
    freeaddrinfo(found);
    return refused;
}

} // namespace Corvane::EngineCore
