#pragma once

#include "EngineCore/LowLevel/Core/Types.h"

#include <atomic>

namespace Corvane::EngineCore {

// What one game may hold and reach. The player sets these once at start (its settings); the
// engine's parts read them where a game asks for memory, disk or the network. Atomic because
// the network's worker thread reads them too.
class GameLimits {
public:
    // Bytes of one reply kept in memory (xml.receive, temporary cache files).
    static constexpr u32 kDefaultDownloadMemoryBytes = 64u << 20;
    // Seconds one such reply may take from its request to its last byte.
    static constexpr u32 kDefaultDownloadSeconds = 120;
    // Seconds any request may take to connect (through its proxy, if any) and finish its TLS
    // handshake; 0: no limit beyond the socket time-out.
    static constexpr u32 kDefaultConnectSeconds = 30;
    // Bytes of free disk that downloads into the cache leave untouched.
    static constexpr u64 kDefaultDiskReserveBytes = 32ull << 20;
    // Bytes of pixel maps one game may hold at once.
    static constexpr u64 kDefaultPixelMapBytes = 256ull << 20;
    // HUD components one user may hold at once.
    static constexpr u32 kDefaultHUDComponentsPerUser = 10000;
    // Bytes the game's script heap may hold (0: no limit). A game's scripts use a few MiB, the
    // heaviest tens: 256 MiB leaves them ample room and keeps a runaway or hostile script to a
    // small share of a desktop's memory, the same bound as the game's pixel maps.
    static constexpr u64 kDefaultScriptMemoryBytes = 256ull << 20;

    static u32 GetDownloadMemoryBytes() { return downloadMemoryBytes.load(std::memory_order_relaxed); }
    static void SetDownloadMemoryBytes(u32 bytes) { downloadMemoryBytes.store(bytes, std::memory_order_relaxed); }
    static u32 GetDownloadSeconds() { return downloadSeconds.load(std::memory_order_relaxed); }
    static void SetDownloadSeconds(u32 seconds) { downloadSeconds.store(seconds, std::memory_order_relaxed); }
    static u32 GetConnectSeconds() { return connectSeconds.load(std::memory_order_relaxed); }
    static void SetConnectSeconds(u32 seconds) { connectSeconds.store(seconds, std::memory_order_relaxed); }
    static u64 GetDiskReserveBytes() { return diskReserveBytes.load(std::memory_order_relaxed); }
    static void SetDiskReserveBytes(u64 bytes) { diskReserveBytes.store(bytes, std::memory_order_relaxed); }
    static u64 GetPixelMapBytes() { return pixelMapBytes.load(std::memory_order_relaxed); }
    static void SetPixelMapBytes(u64 bytes) { pixelMapBytes.store(bytes, std::memory_order_relaxed); }
    static u32 GetHUDComponentsPerUser() { return hudComponentsPerUser.load(std::memory_order_relaxed); }
    static void SetHUDComponentsPerUser(u32 count) { hudComponentsPerUser.store(count, std::memory_order_relaxed); }
    static u64 GetScriptMemoryBytes() { return scriptMemoryBytes.load(std::memory_order_relaxed); }
    static void SetScriptMemoryBytes(u64 bytes) { scriptMemoryBytes.store(bytes, std::memory_order_relaxed); }
    // A development setting: URLs that a game's scripts name may reach loopback, link-local and
    // unspecified addresses.
    static bool AreLocalURLsAllowed() { return localURLsAllowed.load(std::memory_order_relaxed); }
    static void SetLocalURLsAllowed(bool on) { localURLsAllowed.store(on, std::memory_order_relaxed); }
    // A narrower development setting: this machine's own interface addresses may be reached (a
    // server on the developer's network address), loopback, link-local and unspecified ones not.
    static bool AreOwnAddressesAllowed() { return ownAddressesAllowed.load(std::memory_order_relaxed); }
    static void SetOwnAddressesAllowed(bool on) { ownAddressesAllowed.store(on, std::memory_order_relaxed); }

    // Restores every default (tests).
    static void Reset();

private:
    static std::atomic<u32> downloadMemoryBytes;
    static std::atomic<u32> downloadSeconds;
    static std::atomic<u32> connectSeconds;
    static std::atomic<u64> diskReserveBytes;
    static std::atomic<u64> pixelMapBytes;
    static std::atomic<u32> hudComponentsPerUser;
    static std::atomic<u64> scriptMemoryBytes;
    static std::atomic<bool> localURLsAllowed;
    static std::atomic<bool> ownAddressesAllowed;
};

} // namespace Corvane::EngineCore
