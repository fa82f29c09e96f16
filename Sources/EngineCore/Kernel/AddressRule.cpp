#include "EngineCore/Kernel/AddressRule.h"

#include "EngineCore/Kernel/GameLimits.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/LogBudget.h"

#include <arpa/inet.h>
#include <chrono>
#include <cstring>
#include <ifaddrs.h>
#include <mutex>
#include <netdb.h>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <vector>

namespace Corvane::EngineCore {

namespace {
constexpr u32 kLogNetwork = 116;

// The host of a URL as a fetcher reads it: the authority ends at the first '/', '?' or '#', a
// user part ends at its last '@', an IPv6 host is in brackets. Empty when the authority holds
// a control character, a space, a backslash or a percent sign.
// This machine's own addresses: every address of its interfaces, read again when the copy is
// older than kOwnAddressesRefresh, so that an address that comes or goes (a new network, a
// container's bridge) is known within that time. A service bound to all interfaces answers on
// each of them as it does on loopback.
constexpr auto kOwnAddressesRefresh = std::chrono::seconds(2);

class OwnAddresses {
public:
    bool Holds(const sockaddr* address)
    {
        std::lock_guard<std::mutex> lock(mutex);
        const auto now = std::chrono::steady_clock::now();
        if (!read || now - readAt >= kOwnAddressesRefresh) {
            Read();
            readAt = now;
            read = true;
        }
        if (address->sa_family == AF_INET) {
            const in_addr& host = reinterpret_cast<const sockaddr_in*>(address)->sin_addr;
            for (const in_addr& own : v4)
                if (own.s_addr == host.s_addr)
                    return true;
        } else if (address->sa_family == AF_INET6) {
            const in6_addr& host = reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr;
            for (const in6_addr& own : v6)
                if (std::memcmp(&own, &host, sizeof host) == 0)
                    return true;
        }
        return false;
    }

private:
    void Read()
    {
        v4.clear();
        v6.clear();
        ifaddrs* list = nullptr;
        if (getifaddrs(&list) != 0)
            return;
        for (const ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
            if (entry->ifa_addr == nullptr)
                continue;
            if (entry->ifa_addr->sa_family == AF_INET)
                v4.push_back(reinterpret_cast<const sockaddr_in*>(entry->ifa_addr)->sin_addr);
            else if (entry->ifa_addr->sa_family == AF_INET6)
                v6.push_back(reinterpret_cast<const sockaddr_in6*>(entry->ifa_addr)->sin6_addr);
        }
        freeifaddrs(list);
    }

    std::mutex mutex;
    bool read = false;
    std::chrono::steady_clock::time_point readAt;
    std::vector<in_addr> v4;
    std::vector<in6_addr> v6;
};

OwnAddresses& TheOwnAddresses()
{
    static OwnAddresses addresses;
    return addresses;
}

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
    std::string host = authority.substr(0, authority.find(':'));
    // One trailing dot names the same host ("localhost.", "127.0.0.1."), as a browser reads it.
    if (host.size() > 1 && host.back() == '.' && host[host.size() - 2] != '.')
        host.pop_back();
    return host;
}

// A game's URL is quoted short, through the game's log budget: a script may name any text.
void WarnUnresolved(const char* url)
{
    if (LogBudget::Game().Admit(LogBudget::LongQuoteLength(url) + 64))
        Log::WarningF(kLogNetwork, "%.*s%s refused: its host does not resolve", LogBudget::LongQuoteLength(url), url,
                      LogBudget::LongQuoteCut(url));
}

// Looks the host up (only its literal forms when `numericOnly`) and checks every address found.
// Returns 1 when refused, 0 when allowed, -1 when a name was not looked up.
int CheckHost(Origin origin, const char* url, const std::string& host, bool numericOnly)
{
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = numericOnly ? AI_NUMERICHOST : 0;
    addrinfo* found = nullptr;
    const int looked = getaddrinfo(host.c_str(), nullptr, &hints, &found);
    if (numericOnly && looked == EAI_NONAME)
        return -1;
    if (looked != 0 || found == nullptr) {
        if (found != nullptr)
            freeaddrinfo(found);
        WarnUnresolved(url);
        return 1;
    }
    bool refused = false;
    for (const addrinfo* entry = found; entry != nullptr && !refused; entry = entry->ai_next)
        refused = AddressRule::Refuses(origin, entry->ai_addr, url);
    freeaddrinfo(found);
    return refused ? 1 : 0;
}
} // namespace

namespace {
// Loopback, link-local or unspecified, IPv4-mapped and -compatible forms included.
bool IsLoopbackLinkLocalOrUnspecified(const sockaddr* address)
{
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
            return IsLoopbackLinkLocalOrUnspecified(reinterpret_cast<const sockaddr*>(&inner));
        }
        return IN6_IS_ADDR_UNSPECIFIED(&host) || IN6_IS_ADDR_LOOPBACK(&host) || IN6_IS_ADDR_LINKLOCAL(&host);
    }
    return true;
}
} // namespace

bool AddressRule::IsOwnAddress(const void* socketAddress)
{
    const sockaddr* address = static_cast<const sockaddr*>(socketAddress);
    if (address->sa_family == AF_INET6) {
        const in6_addr& host = reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr;
        if (IN6_IS_ADDR_V4MAPPED(&host) || IN6_IS_ADDR_V4COMPAT(&host)) {
            sockaddr_in inner{};
            inner.sin_family = AF_INET;
            std::memcpy(&inner.sin_addr, host.s6_addr + 12, 4);
            return TheOwnAddresses().Holds(reinterpret_cast<const sockaddr*>(&inner));
        }
    }
    return TheOwnAddresses().Holds(address);
}

bool AddressRule::IsLocalAddress(const void* socketAddress)
{
    return IsLoopbackLinkLocalOrUnspecified(static_cast<const sockaddr*>(socketAddress)) ||
           IsOwnAddress(socketAddress);
}

bool AddressRule::Refuses(Origin origin, const void* socketAddress, const char* what)
{
    if (origin != Origin::Game || GameLimits::AreLocalURLsAllowed())
        return false;
    const bool refused = IsLoopbackLinkLocalOrUnspecified(static_cast<const sockaddr*>(socketAddress)) ||
                         (!GameLimits::AreOwnAddressesAllowed() && IsOwnAddress(socketAddress));
    if (!refused)
        return false;
    if (LogBudget::Game().Admit(LogBudget::LongQuoteLength(what) + 128))
        Log::WarningF(kLogNetwork,
                      "%.*s%s refused: a game's URL may not reach a loopback, link-local or unspecified address, nor "
                      "this machine's own",
                      LogBudget::LongQuoteLength(what), what, LogBudget::LongQuoteCut(what));
    return true;
}

namespace {

// A game's URL judged on its host: an address literal always; a name only when it may be looked
// up here (never in the caller's frame, where it would wait on the name server: such a name is
// checked on the address its fetch connects to).
bool RefusesHostOf(Origin origin, const char* url, bool lookUpNames)
{
    if (origin != Origin::Game || GameLimits::AreLocalURLsAllowed())
        return false;
    const char* text = url != nullptr ? url : "";
    const std::string host = HostOfURL(text);
    if (host.empty()) {
        WarnUnresolved(text);
        return true;
    }
    const int literal = CheckHost(origin, text, host, true);
    if (literal >= 0 || !lookUpNames)
        return literal == 1;
    return CheckHost(origin, text, host, false) == 1;
}

} // namespace

bool AddressRule::RefusesURL(Origin origin, const char* url) { return RefusesHostOf(origin, url, false); }

bool AddressRule::RefusesURLHost(Origin origin, const char* url) { return RefusesHostOf(origin, url, true); }

} // namespace Corvane::EngineCore
