#include "Shell/OpenURL.h"

#include "EngineCore/Kernel/URLOpener.h"

#include <cstring>
#include <spawn.h>

extern char** environ;

std::string AddPercentEscapes(const std::string& url)
{
    static const char kHex[] = "0123456789ABCDEF";
    std::string escaped;
    for (unsigned char c : url) {
        if (c <= 0x20 || c >= 0x7F || std::strchr("\"<>\\^`{|}", c) != nullptr) {
            escaped += '%';
            escaped += kHex[c >> 4];
            escaped += kHex[c & 15];
        } else {
            escaped += static_cast<char>(c);
        }
    }
    return escaped;
}

namespace {

// The desktop's opener on one URL, as its one argument; its end is waited for by the caller.
long StartOpener(const char* url)
{
    char program[] = "xdg-open";
    std::string argument = url;
    char* argv[] = {program, argument.data(), nullptr};
    pid_t child = 0;
    if (posix_spawnp(&child, program, nullptr, nullptr, argv, environ) != 0)
        return -1;
    return child;
}

} // namespace

int OpenURLInApplication(const char* url)
{
    if (url == nullptr || *url == '\0')
        return 0;
    std::string escaped = AddPercentEscapes(url);
    // A text starting with '-' would reach the handler as one of its options.
    if (escaped.front() == '-')
        return 0;
    // Every URL that reaches the player's opener is a game's (system.openURL).
    using namespace Corvane::EngineCore;
    return URLOpener::Open(Origin::Game, String(escaped.c_str()), &StartOpener) ? 1 : 0;
}
