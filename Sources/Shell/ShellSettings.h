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
// Each key is one row of a table (ShellSettings.cpp): its kind, the values it allows and its
// range. Set checks a value against its row before storing it, so a new key is a new row.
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
    // AllowLocalURLs=own: this machine's own interface addresses only.
    bool allowOwnAddresses = false;
    unsigned long long downloadMemoryLimit = 64ull << 20;
    unsigned long long downloadTimeLimit = 120;
    unsigned long long connectTimeLimit = 30;
    // NameServer: "address:port" (IPv4) of the name server look-ups ask instead of the
    // system's, through the system resolver all the same (tests); empty: the system's.
    std::string nameServer;
    unsigned long long diskReserve = 32ull << 20;
    unsigned long long pixelMapBudget = 256ull << 20;
    unsigned long long hudComponentLimit = 10000;
    unsigned long long scriptMemoryLimit = 256ull << 20; // 0: none
    unsigned long long gameMemoryLimit = 512ull << 20;   // 0: none

    // False for an unknown key or a value not of the key's kind, values or range.
    bool Set(const std::string& key, const std::string& value);
    // The same, with the reason in `error`: the key and the known keys, or the value and what
    // the key takes.
    bool Set(const std::string& key, const std::string& value, std::string& error);
    // One line a key, for --help: "  KEY  what it takes".
    static std::string Describe();
};
