#pragma once

#include "Shell/PlayerDisplayOptions.h"
#include "Shell/ShellSettings.h"

#include <string>
#include <utility>
#include <vector>

// The player's command line:
//   k7zplayer [--headless] [--frames N] [--home DIR] [--option KEY=VALUE] [--driver NAME]
//             [--screenshot FILE] [--input FILE] [--setting KEY=VALUE] BUNDLE_DIR
// Each option is one row of a table (name, whether it takes a value, what it does with it):
// a new option is a new row and the member function it names.
class PlayerCommandLine {
public:
    enum class Outcome { Run, Help, Error };
    // The graphics driver: OpenGL ES in an off-screen window (2.0 when the driver has it, 1.1
    // when the view option asks), or none (nothing is drawn).
    enum class Driver { GLES, None };

    Outcome Parse(int argc, const char* const* argv);
    static std::string GetUsage();

    const std::string& GetError() const { return error; }
    bool IsHeadless() const { return headless; }
    // 0 runs until the game ends.
    unsigned long GetFrameLimit() const { return frameLimit; }
    const std::string& GetHomeFolder() const { return homeFolder; }
    const std::string& GetBundleFolder() const { return bundleFolder; }
    const PlayerDisplayOptions& GetDisplayOptions() const { return displayOptions; }
    // The bundle's options file is read under the command line's: --option wins.
    bool LoadBundleOptions(const std::string& path, std::string& error);
    const ShellSettings& GetSettings() const { return settings; }
    // Scripted input; empty: none.
    const std::string& GetInputPath() const { return inputPath; }
    Driver GetDriver() const { return driver; }
    // Where the last frame is written; empty: no screenshot.
    const std::string& GetScreenshotPath() const { return screenshotPath; }

private:
    struct Option {
        const char* name;
        bool takesValue;
        // False when the value is refused; the row's error then explains the option.
        bool (PlayerCommandLine::*apply)(const char* value);
        const char* error;
    };
    static const Option kOptions[];

    Outcome Fail(const std::string& message);
    bool SetHeadless(const char* value);
    bool SetFrames(const char* value);
    bool SetHome(const char* value);
    bool SetDisplayOption(const char* value);
    bool SetDriver(const char* value);
    bool SetScreenshot(const char* value);
    bool SetInput(const char* value);
    bool SetSetting(const char* value);

    std::string error;
    // Set by an option that can say more than its row's error.
    std::string detail;
    bool headless = false;
    unsigned long frameLimit = 0;
    std::string homeFolder;
    std::string bundleFolder;
    PlayerDisplayOptions displayOptions;
    Driver driver = Driver::GLES;
    std::string screenshotPath;
    std::string inputPath;
    ShellSettings settings;
    // The --option entries in order, applied again over the bundle's file.
    std::vector<std::pair<std::string, std::string>> optionEntries;
};
