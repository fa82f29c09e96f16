/*
 * Turns the argument list into the player's settings. Parse looks each argument up in kOptions and
 * calls the row's setter through a member pointer; a setter that refuses its value returns false,
 * and Parse then ends through Fail with the setter's detail or, without one, the row's error. An
 * argument that is no option becomes the bundle folder. LoadBundleOptions belongs after Parse,
 * because it replays the --option entries that Parse collected over the values from the file.
 */
#include "Shell/PlayerCommandLine.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

// The error text is shown when the value is missing or when the setter refuses it without filling
// detail. The --headless row needs none, since its setter cannot fail. --help has no row because
// Parse tests for it before the lookup.
const PlayerCommandLine::Option PlayerCommandLine::kOptions[] = {
    {"--headless", false, &PlayerCommandLine::SetHeadless, ""},
    {"--frames", true, &PlayerCommandLine::SetFrames, "--frames needs a positive number of frames"},
    {"--home", true, &PlayerCommandLine::SetHome, "--home needs a folder"},
    {"--option", true, &PlayerCommandLine::SetDisplayOption,
     "--option needs KEY=VALUE with a known display option key and a value of its type"},
    {"--driver", true, &PlayerCommandLine::SetDriver,
     "--driver needs gles or none (OpenGL ES 1.1: --option K7ZOptionForceGLES1=1)"},
    {"--screenshot", true, &PlayerCommandLine::SetScreenshot, "--screenshot needs a file name ending in .bmp, .tga or .jpg"},
    {"--input", true, &PlayerCommandLine::SetInput, "--input needs a file of scripted input"},
    {"--setting", true, &PlayerCommandLine::SetSetting, "--setting needs KEY=VALUE"},
};

std::string PlayerCommandLine::GetUsage()
{
    // The option list here is written by hand and must be kept in step with kOptions; only the
    // part on settings is generated, by ShellSettings::Describe.
    return std::string("Usage: k7zplayer [--headless] [--frames N] [--home DIR] [--option KEY=VALUE] [--driver NAME]\n"
           "                 [--screenshot FILE] [--input FILE] [--setting KEY=VALUE] BUNDLE_DIR\n"
           "Plays the game bundle in BUNDLE_DIR (K7ZMain.zpq, and K7ZStartup.zpq when present) in a window\n"
           "(mouse and touch screen as touches, the keyboard's keys for the game and its edit boxes, game\n"
           "controllers; Escape leaves a full-screen movie; the mouse wheel is not read). The bundle's\n"
           "Info.cfg may hold display options as KEY=VALUE lines.\n"
           "  --headless          run without a window, drawing into an off-screen surface\n"
           "  --frames N          stop after N frames of the game (default: when the game ends)\n"
           "  --home DIR          folder for the log, the configuration and saved games\n"
           "  --option KEY=VALUE  a display option of the view, e.g. K7ZOptionContentScaleFactor=0.5;\n"
           "                      keys: K7ZOptionForceGLES1, K7ZOptionMoviePlayerOrientations,\n"
           "                      K7ZOptionContentScaleFactor, K7ZOptionMSAASamples,\n"
           "                      K7ZOptionRetainedBacking, K7ZOptionNativeOrientations\n"
           "  --driver NAME       graphics driver: gles (OpenGL ES, the default: 2.0 when the driver has it,\n"
           "                      1.1 with K7ZOptionForceGLES1) or none\n"
           "  --screenshot FILE   write the last frame to FILE (.bmp, .tga or .jpg, opaque) when the run\n"
           "                      ends: the game ends, the frames are run or the window is closed;\n"
           "                      headless runs advance the clock by 1/120 s a frame from a fixed\n"
           "                      random seed, so frame N is the same picture on every run\n"
           "  --input FILE        scripted input, one event a line: TICK EVENT ARGUMENTS, where TICK is the\n"
           "                      frame-loop tick from which the event is given (1/120 s each: the game's\n"
           "                      frame number as long as it is not paused or minimised), and the events\n"
           "                      mousedown X Y [CLICKS], mousemove X Y, mouseup X Y, fingerdown|fingermove|\n"
           "                      fingerup ID X Y, text UTF8, keydown KEY, keyup KEY, key KEY (down, then up),\n"
           "                      minimize, restore, quit; X and Y in view points from the top left corner\n"
           "                      (y counts down from the top); KEY is one of a-z, 0-9, f1-f12, up, down,\n"
           "                      left, right, space, return, enter, escape, tab, backspace, delete, insert,\n"
           "                      home, end, pageup, pagedown, lshift, rshift, lcontrol, rcontrol, lalt,\n"
           "                      ralt, menu, kp0-kp9\n"
           "  --setting KEY=VALUE a player setting (Paced=no: headless ticks back to back); the keys\n"
           "                      and what each takes:\n") +
           ShellSettings::Describe() +
           "  --help              show this text\n"
           "Exit status: 0 when the game ends or the frames are run, 1 when the bundle or its\n"
           "main pack cannot be played or the screenshot cannot be written, 2 for a wrong command line\n"
           "(a screenshot folder that does not exist, scripted input that cannot be read), options file,\n"
           "a home folder that cannot be used or a bundle path too long for the player.\n";
}

PlayerCommandLine::Outcome PlayerCommandLine::Fail(const std::string& message)
{
    // Stores the text for GetError and returns the outcome, so that Parse can fail in one
    // statement.
    error = message;
    return Outcome::Error;
}

bool PlayerCommandLine::SetHeadless(const char*)
{
    headless = true;
    return true;
}

// The kinds the engine's screenshot path writes; the extension is taken in lower case.
bool PlayerCommandLine::SetScreenshot(const char* value)
{
    const std::string name(value);
    // Five characters are the least that fit a one-letter name, a dot and three letters: "a.bmp"
    // passes, ".bmp" does not. The length test also keeps the index from wrapping below zero.
    if (name.size() < 5 || name[name.size() - 4] != '.')
        return false;
    std::string extension = name.substr(name.size() - 3);
    // Only the copy is lowered, and only A to Z, whatever the locale: "Shot.BMP" is accepted and
    // stored as typed.
    for (char& c : extension)
        c = char(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    if (extension != "bmp" && extension != "tga" && extension != "jpg")
        return false;
    screenshotPath = name;
    return true;
}

bool PlayerCommandLine::SetFrames(const char* text)
{
    // strtoul would skip leading spaces and take a sign, turning "-1" into a huge count, so the
    // first character must be a digit.
    if (*text < '0' || *text > '9')
        return false;
    char* end = nullptr;
    // strtoul sets errno on overflow but does not clear it on success, so an older error would
    // look like a bad number.
    errno = 0;
    unsigned long value = std::strtoul(text, &end, 10);
    // Refuses overflow, trailing text such as "12x", and 0, which GetFrameLimit uses for a run
    // without a limit.
    if (errno != 0 || *end != '\0' || value == 0)
        return false;
    frameLimit = value;
    return true;
}

bool PlayerCommandLine::SetHome(const char* text)
{
    if (*text == '\0')
        return false;
    homeFolder = text;
    return true;
}

bool PlayerCommandLine::SetDisplayOption(const char* text)
{
    // The first '=' splits the text, so "A=b=c" gives key A and value "b=c". An empty key is
    // refused here; an empty value is left for Set to judge.
    const char* equals = std::strchr(text, '=');
    if (equals == nullptr || equals == text)
        return false;
    std::string key(text, static_cast<std::size_t>(equals - text));
    std::string why;
    if (!displayOptions.Set(key, equals + 1, why)) {
        detail = "--option " + std::string(text) + ": " + why;
        return false;
    }
    // Recorded only once Set has accepted the pair, so LoadBundleOptions replays no refused entry.
    // The key is moved from here, so it must not be used afterwards.
    optionEntries.emplace_back(std::move(key), equals + 1);
    return true;
}

bool PlayerCommandLine::LoadBundleOptions(const std::string& path, std::string& message)
{
    // Loaded into a separate object, so a file that fails leaves displayOptions as the command
    // line set it. The failure is reported through message, not through GetError.
    PlayerDisplayOptions fromFile;
    if (!fromFile.LoadFile(path, message))
        return false;
    // Replayed in command-line order, so when a key was given twice, its later value is applied
    // last here too.
    for (const auto& [key, value] : optionEntries)
        fromFile.Set(key, value);
    displayOptions = fromFile;
    return true;
}

bool PlayerCommandLine::SetInput(const char* text)
{
    if (*text == '\0')
        return false;
    inputPath = text;
    return true;
}

bool PlayerCommandLine::SetSetting(const char* text)
{
    // Split as in SetDisplayOption: at the first '=', with a non-empty key.
    const char* equals = std::strchr(text, '=');
    if (equals == nullptr || equals == text)
        return false;
    std::string reason;
    if (settings.Set(std::string(text, static_cast<std::size_t>(equals - text)), equals + 1, reason))
        return true;
    detail = std::string("--setting ") + text + ": " + reason;
    return false;
}

bool PlayerCommandLine::SetDriver(const char* text)
{
    const std::string name = text;
    // One name a driver: OpenGL ES 1.1 is a display option of the "gles" driver.
    if (name != "gles" && name != "none")
        return false;
    driver = name == "none" ? Driver::None : Driver::GLES;
    return true;
}

PlayerCommandLine::Outcome PlayerCommandLine::Parse(int argc, const char* const* argv)
{
    // Starts at 1 because argv[0] is the program's name.
    for (int i = 1; i < argc; ++i) {
        std::string argument(argv[i]);
        // Ends parsing at once, but an error in an earlier argument has already won. As the value
        // of an option it is not seen here: "--home --help" names a folder.
        if (argument == "--help" || argument == "-h")
            return Outcome::Help;
        const Option* option = nullptr;
        for (const Option& row : kOptions)
            if (argument == row.name)
                option = &row;
        if (option != nullptr) {
            // The increment consumes the value, so the loop does not read it as an argument of its
            // own, even when it starts with '-'. An option that comes last without its value
            // yields null and fails below.
            const char* value = option->takesValue ? (i + 1 < argc ? argv[++i] : nullptr) : "";
            // The first refusal ends parsing, so a detail found here was written by this very
            // option.
            if (value == nullptr || !(this->*option->apply)(value))
                return Fail(detail.empty() ? option->error : detail);
        } else if (argument.size() > 1 && argument[0] == '-') {
            // A lone "-" does not get here: its length is 1, so it is taken as the bundle folder.
            return Fail("unknown option " + argument);
        } else if (bundleFolder.empty()) {
            // An empty argument leaves the folder empty, so a later argument may still fill it;
            // otherwise the check after the loop fails.
            bundleFolder = argument;
        } else {
            return Fail("only one bundle folder may be given");
        }
    }
    if (bundleFolder.empty())
        return Fail("no bundle folder given");
    return Outcome::Run;
}
