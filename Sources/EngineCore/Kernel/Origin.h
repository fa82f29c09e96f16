#pragma once

#include "EngineCore/LowLevel/Core/Types.h"

namespace Corvane::EngineCore {

// Who named a file, a URL or an address that the engine is about to open, connect to or hand to
// another program. Every such opening takes it as a required argument, so that no call site can
// fall back to trusting a name by default.
enum class Origin : u8 {
    // The player's own: its command line, its configuration file, its log and its folders.
    Player,
    // A game's: anything a script, a game file, a launched pack's configuration or a server's
    // reply names. Its URLs obey the address rule (AddressRule) and its paths GamePaths.
    Game,
};

} // namespace Corvane::EngineCore
