#include "Shell/PlayerCommandLine.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

// The display options a bundle may set for its view.
const char* const kViewOptionKeys[] = {"K7ZOptionForceGLES1",         "K7ZOptionMoviePlayerOrientations",
                                       "K7ZOptionContentScaleFactor", "K7ZOptionMSAASamples",
                                       "K7ZOptionRetainedBacking",    "K7ZOptionNativeOrientations"};

} // namespace

const char* PlayerCommandLine::GetUsage()
{
    return "Usage: k7zplayer [--headless] [--frames N] [--home DIR] [--option KEY=VALUE] BUNDLE_DIR\n"
           "Plays the game bundle in BUNDLE_DIR (K7ZMain.zpq, and K7ZStartup.zpq when present).\n"
           "  --headless          run without a window (the only mode for now)\n"
           "  --frames N          stop after N frames (default: when the game ends)\n"
           "  --home DIR          folder for the log, the configuration and saved games\n"
           "  --option KEY=VALUE  a display option of the view, e.g. K7ZOptionMSAASamples=4\n"
           "  --driver NAME       graphics driver: gles1 (OpenGL ES 1.1, the default) or none\n"
           "  --help              show this text\n";
}

PlayerCommandLine::Outcome PlayerCommandLine::Fail(const std::string& message)
{
    error = message;
    return Outcome::Error;
}

bool PlayerCommandLine::ParseFrames(const char* text)
{
    if (text == nullptr || *text < '0' || *text > '9')
        return false;
    char* end = nullptr;
    errno = 0;
    unsigned long value = std::strtoul(text, &end, 10);
    if (errno != 0 || *end != '\0' || value == 0)
        return false;
    frameLimit = value;
    return true;
}

bool PlayerCommandLine::ParseViewOption(const char* text)
{
    const char* equals = text != nullptr ? std::strchr(text, '=') : nullptr;
    if (equals == nullptr || equals == text)
        return false;
    std::string key(text, static_cast<std::size_t>(equals - text));
    for (const char* known : kViewOptionKeys) {
        if (key == known) {
            viewOptions.emplace_back(key, equals + 1);
            return true;
        }
    }
    return false;
}

PlayerCommandLine::Outcome PlayerCommandLine::Parse(int argc, const char* const* argv)
{
    for (int i = 1; i < argc; ++i) {
        std::string argument(argv[i]);
        const char* next = i + 1 < argc ? argv[i + 1] : nullptr;
        if (argument == "--help" || argument == "-h")
            return Outcome::Help;
        if (argument == "--headless") {
            headless = true;
        } else if (argument == "--frames") {
            if (!ParseFrames(next))
                return Fail("--frames needs a positive number of frames");
            ++i;
        } else if (argument == "--home") {
            if (next == nullptr || *next == '\0')
                return Fail("--home needs a folder");
            homeFolder = next;
            ++i;
        } else if (argument == "--option") {
            if (!ParseViewOption(next))
                return Fail("--option needs KEY=VALUE with a known display option key");
            ++i;
        } else if (argument == "--driver") {
            const std::string name = next != nullptr ? next : "";
            if (name != "gles1" && name != "none")
                return Fail("--driver needs gles1 or none");
            driver = name == "none" ? Driver::None : Driver::GLES1;
            ++i;
        } else if (argument.size() > 1 && argument[0] == '-') {
            return Fail("unknown option " + argument);
        } else if (bundleFolder.empty()) {
            bundleFolder = argument;
        } else {
            return Fail("only one bundle folder may be given");
        }
    }
    if (bundleFolder.empty())
        return Fail("no bundle folder given");
    return Outcome::Run;
}
