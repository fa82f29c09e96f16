// k7zgame [--version N] OUT.gam DESCRIPTION
// Writes a game file from its text description (the format is told in GameDescription.h).

#include "GameDescription.h"
#include "GameWriter.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

namespace {

constexpr const char* kUsage = "usage: k7zgame [--version N] OUT.gam DESCRIPTION\n";

int Usage()
{
    std::fputs(kUsage, stderr);
    return 2;
}

int Help()
{
    std::fputs(kUsage, stdout);
    std::fputs("Writes the game file OUT.gam from its text description (one statement a line, as\n"
               "the game-file writer's GameDescription.h tells).\n"
               "\n"
               "options:\n"
               "  --version N  write format version N (0 to 255) instead of the description's\n"
               "  -h, --help   show this help\n",
               stdout);
    return 0;
}

bool IsHelp(const char* argument)
{
    return std::strcmp(argument, "--help") == 0 || std::strcmp(argument, "-h") == 0;
}

} // namespace

int main(int argc, char** argv)
{
    using Corvane::Tools::GameDescription;
    using Corvane::Tools::GameWriter;
    for (int i = 1; i < argc; ++i)
        if (IsHelp(argv[i]))
            return Help();
    int argument = 1;
    long forcedVersion = -1;
    if (argument + 1 < argc && std::strcmp(argv[argument], "--version") == 0) {
        char* end = nullptr;
        forcedVersion = std::strtol(argv[argument + 1], &end, 10);
        if (*end != '\0' || forcedVersion < 0 || forcedVersion > 255)
            return Usage();
        argument += 2;
    }
    if (argc - argument != 2)
        return Usage();
    const char* output = argv[argument];
    const char* input = argv[argument + 1];

    std::ifstream stream(input, std::ios::binary);
    if (!stream) {
        std::fprintf(stderr, "k7zgame: cannot open %s\n", input);
        return 1;
    }
    std::string text((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
    GameWriter::Game game;
    std::string error;
    if (!GameDescription::Parse(text, game, error)) {
        std::fprintf(stderr, "k7zgame: %s: %s\n", input, error.c_str());
        return 1;
    }
    if (forcedVersion >= 0)
        game.version = static_cast<std::uint8_t>(forcedVersion);
    if (!GameWriter::WriteFile(game, output)) {
        std::fprintf(stderr, "k7zgame: cannot write %s\n", output);
        return 1;
    }
    return 0;
}
