#pragma once

#include <string>
#include <utility>
#include <vector>

// The player's command line:
//   k7zplayer [--headless] [--frames N] [--home DIR] [--option KEY=VALUE] [--driver NAME] BUNDLE_DIR
class PlayerCommandLine {
public:
    enum class Outcome { Run, Help, Error };
    // The graphics driver: OpenGL ES 1.1 in an off-screen window, or none (nothing is drawn).
    enum class Driver { GLES1, None };

    Outcome Parse(int argc, const char* const* argv);
    static const char* GetUsage();

    const std::string& GetError() const { return error; }
    bool IsHeadless() const { return headless; }
    // 0 runs until the game ends.
    unsigned long GetFrameLimit() const { return frameLimit; }
    const std::string& GetHomeFolder() const { return homeFolder; }
    const std::string& GetBundleFolder() const { return bundleFolder; }
    const std::vector<std::pair<std::string, std::string>>& GetViewOptions() const { return viewOptions; }
    Driver GetDriver() const { return driver; }

private:
    Outcome Fail(const std::string& message);
    bool ParseFrames(const char* text);
    bool ParseViewOption(const char* text);

    std::string error;
    bool headless = false;
    unsigned long frameLimit = 0;
    std::string homeFolder;
    std::string bundleFolder;
    std::vector<std::pair<std::string, std::string>> viewOptions;
    Driver driver = Driver::GLES1;
};
