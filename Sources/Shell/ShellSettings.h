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
//   AllowLocalURLs           "no" or "yes" (development: URLs a game's scripts name may reach loopback)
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
    bool allowLocalURLs = false;

    // False for an unknown key or a value not of the key's type.
    bool Set(const std::string& key, const std::string& value);
};
