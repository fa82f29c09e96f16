#pragma once

#include "EngineCore/LowLevel/Core/IntegerHashTable.h"
#include "EngineCore/LowLevel/Core/String.h"

namespace Corvane::ClientCore {

// A session of a game server.
struct SessionInfos {
    EngineCore::String name;
    EngineCore::u32 userCount = 0;
};

// A game server or an HTTP host the client knows. For an HTTP host, `host` is its URL or name
// and `session` the cookie text sent to it.
struct ServerInfos {
    // Sessions an environment reply may give one game server, over all its replies: far above
    // any real list (a server's own answer lists at most what its frame holds, and replaces
    // the table), and a bound on what replies naming ever new sessions make the player keep.
    static constexpr EngineCore::u32 kMaxSessions = 65536;

    EngineCore::u32 id = 0;
    EngineCore::String host;
    EngineCore::i32 port = -1;
    EngineCore::String session;
    EngineCore::String name;
    EngineCore::IntegerHashTable<SessionInfos> sessions;
    float currentPingDelay = 0.0f;
    float averagePingDelay = 0.0f;
};

} // namespace Corvane::ClientCore
