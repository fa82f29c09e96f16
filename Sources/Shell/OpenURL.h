#pragma once

#include <string>

// Opens a URL with the desktop's handler: "xdg-open" started directly with the URL as its one
// argument (no shell ever sees the text). Returns 1 when the handler was started, 0 otherwise.
int OpenURLInApplication(const char* url);

// The URL as it is handed over: bytes that may not appear in a URL (controls, space, non-ASCII,
// '"', '<', '>', '\\', '^', '`', '{', '|', '}') percent-escaped; existing escapes are kept.
std::string AddPercentEscapes(const std::string& url);
