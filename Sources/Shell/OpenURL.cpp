#include "Shell/OpenURL.h"

#include <cstring>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>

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

int OpenURLInApplication(const char* url)
{
    if (url == nullptr || *url == '\0')
        return 0;
    std::string escaped = AddPercentEscapes(url);
    // A text starting with '-' would reach the handler as one of its options.
    if (escaped.front() == '-')
        return 0;
    char program[] = "xdg-open";
    char* argv[] = {program, escaped.data(), nullptr};
    pid_t child = 0;
    if (posix_spawnp(&child, program, nullptr, nullptr, argv, environ) != 0)
        return 0;
    // The handler's end is collected aside, so that the frame loop never waits for it.
    std::thread([child] { waitpid(child, nullptr, 0); }).detach();
    return 1;
}
