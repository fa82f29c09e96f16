#pragma once

#include "EngineCore/Kernel/Origin.h"

namespace Corvane::EngineCore {

// The address rule for every socket the engine opens and every URL it hands to another program:
// a name that a game gave never reaches a loopback (127/8, ::1), link-local (169.254/16,
// fe80::/10) or unspecified (0/8, ::) address, nor an address of one of this machine's own
// interfaces (looked up when asked, at most two seconds old), IPv4-mapped forms included, unless the
// development setting AllowLocalURLs (GameLimits) lifts it ("own" lifts it for this machine's
// own non-loopback addresses only). The check is made on the address a
// name resolved to, and the caller connects to exactly that address.
class AddressRule {
public:
    // A sockaddr (IPv4 or IPv6). Any other family counts as local. This machine's own
    // addresses count too.
    static bool IsLocalAddress(const void* socketAddress);
    // An address of one of this machine's interfaces (IPv4-mapped forms included).
    static bool IsOwnAddress(const void* socketAddress);

    // True when the address must not be reached for that origin; logs one line naming `what`
    // (a URL, "server 127.0.0.1:5354") then. The line is safe from any thread.
    static bool Refuses(Origin origin, const void* socketAddress, const char* what);

    // For a URL that a later request of the player fetches (http or https): an address literal
    // is checked as above at once; a name is not looked up here (that would wait on the name
    // server in the caller's frame) but by the fetch, which checks the address it connects to.
    // An authority that holds what a resolver and a fetcher could read differently is refused.
    // Logs one line when refused.
    static bool RefusesURL(Origin origin, const char* url);
    // The same for a URL handed to another program, which will connect by itself: a name is
    // looked up (this waits on the name server: never on the main thread) and the URL refused
    // when any address it resolves to is refused, or when it does not resolve.
    static bool RefusesURLHost(Origin origin, const char* url);
};

} // namespace Corvane::EngineCore
