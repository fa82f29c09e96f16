#pragma once

#include "EngineCore/Kernel/Origin.h"
#include "EngineCore/LowLevel/Core/String.h"

namespace Corvane::EngineCore {

// Hands URLs to the desktop's opener, a program that starts another (a browser, a mail client):
// at most one opener runs at a time and at most kOpensPerMinute start in any minute, so a game
// that asks again and again cannot start programs by the hundred. A game's http and https URLs
// obey the address rule on their resolved host (AddressRule::RefusesURLHost); the name is resolved,
// and the opener waited for, on a thread of their own, never on the caller's.
class URLOpener {
public:
    static constexpr int kOpensPerMinute = 4;

    // Starts the opener for a URL and returns its process id, or -1 when it could not start.
    using Start = long (*)(const char* url);

    // False, with one log line a minute at most, when another opener still runs or the minute's
    // opens are used up; true once the URL is handed to the opener's thread (which may still
    // refuse it, with a log line, by its address).
    static bool Open(Origin origin, const String& url, Start start);
};

} // namespace Corvane::EngineCore
