#pragma once

#include <string>

// The player's own settings (--setting KEY=VALUE), with their defaults:
//   WakeUpHost               host[:port] the network wake-up connects to; empty: none
//   LaunchWait               seconds the launch blocks before the glue comes up (3; headless 0)
//   AttributionToken         token of the install-attribution client (never logged; unused here)
//   Location                 "none" or "fixed"
//   LocationLatitude, LocationLongitude, LocationAltitude, LocationMagneticHeading,
//   LocationTrueHeading      the fixed provider's values (headings below 0: no heading)
//   Movies                   "mpv" or "null" (the null player ends each movie after NullMovieSeconds)
//   NullMovieSeconds         (0.5)
//   Paced                    "yes" (ticks every 1/120 s) or "no" (headless: ticks back to back)
//   PluginFolder             the player's own native plug-in folder, trusted by where it lies; empty: none
//   PluginTrustRoots         a PEM file of the roots that pack plug-in certificates chain to; empty: built-in list
//   UnsignedPlugins          "yes" lets unsigned pack plug-ins load (development only), or "no"
//   AllowLocalURLs           "yes" lets URLs a game's scripts name reach loopback, link-local and
//                            unspecified addresses (development); "no" (default) refuses them
//   DownloadMemoryLimit      bytes of one reply a game keeps in memory (67108864)
//   DownloadTimeLimit        seconds such a reply may take in all (120)
//   DiskReserve              bytes of free disk that cache downloads leave (33554432)
//   PixelMapBudget           bytes of pixel maps one game may hold (268435456)
//   HUDComponentLimit        HUD components one user may hold (10000)
struct ShellSettings {
    std::string wakeUpHost;
    double launchWait = -1.0; // below 0: the mode's default
    std::string attributionToken;
    std::string location = "none";
    float latitude = 0.0f;
    float longitude = 0.0f;
    float altitude = 0.0f;
    float magneticHeading = -1.0f;
    float trueHeading = -1.0f;
    std::string movies = "mpv";
    double nullMovieSeconds = 0.5;
    bool paced = true;
    std::string pluginFolder;     // ends with "/" when set
    std::string pluginTrustRoots; // the PEM text of the file named
    bool unsignedPlugins = false;
    bool allowLocalURLs = false;
    unsigned long long downloadMemoryLimit = 64ull << 20;
    unsigned long long downloadTimeLimit = 120;
    unsigned long long diskReserve = 32ull << 20;
    unsigned long long pixelMapBudget = 256ull << 20;
    unsigned long long hudComponentLimit = 10000;

    // False for an unknown key or a value not of the key's type.
    bool Set(const std::string& key, const std::string& value);
};
