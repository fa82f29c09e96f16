#pragma once

#include <string>

// Opens a URL with the desktop's handler: "xdg-open" started directly with the URL as its one
// argument (no shell ever sees the text), through URLOpener (one at a time, a few a minute, a
// web link's host under the address rule). Returns 1 when the URL was handed over, 0 otherwise.
int OpenURLInApplication(const char* url);

// The URL as it is handed over: bytes that may not appear in a URL (controls, space, non-ASCII,
// '"', '<', '>', '\\', '^', '`', '{', '|', '}') percent-escaped; existing escapes are kept.
std::string AddPercentEscapes(const std::string& url);
