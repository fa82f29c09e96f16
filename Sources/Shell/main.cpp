#include "Shell/PlayerCommandLine.h"
#include "Shell/PlayerView.h"

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    // Game scripts print to standard output: line by line, so that it interleaves with the log.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    PlayerCommandLine commandLine;
    switch (commandLine.Parse(argc, argv)) {
    case PlayerCommandLine::Outcome::Help: std::fputs(PlayerCommandLine::GetUsage().c_str(), stdout); return 0;
    case PlayerCommandLine::Outcome::Error:
        std::fprintf(stderr, "k7zplayer: %s\n%s", commandLine.GetError().c_str(), PlayerCommandLine::GetUsage().c_str());
        return 2;
    case PlayerCommandLine::Outcome::Run: break;
    }
    // Without a window there is nobody to hear: OpenAL renders into its null output unless
    // the caller named drivers of its own.
    if (commandLine.IsHeadless())
        setenv("ALSOFT_DRIVERS", "null", 0);
    PlayerView view(commandLine);
    return view.Run();
}
