#pragma once

#include <string>

// The install-attribution client, started once at launch with the application's token (a
// setting, never logged) and the environment "production". There is no such service for this
// player: starting it records only that it was started.
void InstallAttribution_Start(const std::string& token, const char* environment);
bool InstallAttribution_IsStarted();
