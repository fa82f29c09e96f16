/*
 * Holds the one process-wide copy of a game's limits, which start at their defaults and change
 * through the header's relaxed atomic setters.
 */
#include "EngineCore/Kernel/GameLimits.h"

namespace Corvane::EngineCore {

// Constant-initialised, so static initialisers in other translation units can already read these
// defaults.
std::atomic<u32> GameLimits::downloadMemoryBytes{kDefaultDownloadMemoryBytes};
std::atomic<u32> GameLimits::downloadSeconds{kDefaultDownloadSeconds};
std::atomic<u32> GameLimits::connectSeconds{kDefaultConnectSeconds};
std::atomic<u64> GameLimits::diskReserveBytes{kDefaultDiskReserveBytes};
std::atomic<u64> GameLimits::pixelMapBytes{kDefaultPixelMapBytes};
std::atomic<u32> GameLimits::hudComponentsPerUser{kDefaultHUDComponentsPerUser};
std::atomic<u64> GameLimits::scriptMemoryBytes{kDefaultScriptMemoryBytes};
std::atomic<bool> GameLimits::localURLsAllowed{false};
std::atomic<bool> GameLimits::ownAddressesAllowed{false};

// Stores one limit at a time, so a concurrent reader can see a mix of old and default values.
void GameLimits::Reset()
{
    SetDownloadMemoryBytes(kDefaultDownloadMemoryBytes);
    SetDownloadSeconds(kDefaultDownloadSeconds);
    SetConnectSeconds(kDefaultConnectSeconds);
    SetDiskReserveBytes(kDefaultDiskReserveBytes);
    SetPixelMapBytes(kDefaultPixelMapBytes);
    SetHUDComponentsPerUser(kDefaultHUDComponentsPerUser);
    SetScriptMemoryBytes(kDefaultScriptMemoryBytes);
    // The two switches have no default constant: this literal must match the initialiser above.
    SetLocalURLsAllowed(false);
    SetOwnAddressesAllowed(false);
}

} // namespace Corvane::EngineCore
