#pragma once

#include "Shell/PlayerCommandLine.h"

#include <string>

// The player's view without a window: it starts the engine through the bridge, then runs one
// engine frame per 1/120 s until the game ends or the frame limit is reached. Nothing is drawn
// or presented: the engine runs with the graphics device's "none" driver.
class PlayerView {
public:
    static constexpr int kDefaultWidth = 320;
    static constexpr int kDefaultHeight = 480;
    // The pack names are formatted into buffers of this size.
    static constexpr std::size_t kMaxNameSize = 512;

    explicit PlayerView(const PlayerCommandLine& commandLine);
    // The process exit status.
    int Run();

private:
    bool Start();
    // One tick of the frame loop; false once the game has ended.
    bool DrawView();
    static std::string DefaultHomeFolder();
    static std::string CacheFolder();

    const PlayerCommandLine& commandLine;
    unsigned long framesRun = 0;
};
