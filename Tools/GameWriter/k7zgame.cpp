// k7zgame [--version N] OUT.gam DESCRIPTION
// Writes a game file from its text description (the format is told in GameDescription.h).

#include "GameDescription.h"
#include "GameWriter.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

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

// A scene renamed in the description leaves its old file in the staging folder, and the pack
// writer would pack it. When OUT.gam is STAGE/Games/NAME.gam, the scene files STAGE/Scenes/*.scn
// that the game does not name are removed if this game is the stage's only one (no other game
// could name them), and named with what to do otherwise.
void CleanStaleScenes(const std::filesystem::path& output, const std::vector<std::string>& sceneNames)
{
    namespace fs = std::filesystem;
    std::error_code failure;
    const fs::path games = fs::absolute(output, failure).parent_path();
    if (failure || games.filename() != "Games")
        return;
    const fs::path scenes = games.parent_path() / "Scenes";
    bool onlyGame = true;
    for (const fs::directory_entry& entry : fs::directory_iterator(games, failure))
        if (entry.path().extension() == ".gam" && entry.path().filename() != output.filename())
            onlyGame = false;
    std::vector<fs::path> stale;
    for (const fs::directory_entry& entry : fs::directory_iterator(scenes, failure)) {
        const fs::path& file = entry.path();
        if (!entry.is_regular_file() || file.extension() != ".scn")
            continue;
        bool named = false;
        for (const std::string& name : sceneNames)
            named = named || file.stem() == name;
        if (!named)
            stale.push_back(file);
    }
    for (const fs::path& file : stale) {
        const std::string scene = file.stem().string();
        if (onlyGame && fs::remove(file, failure))
            std::fprintf(stderr, "k7zgame: removed Scenes/%s.scn: the game has no scene %s\n", scene.c_str(),
                         scene.c_str());
        else
            std::fprintf(stderr,
                         "k7zgame: Scenes/%s.scn is no scene of this game: remove it, or it goes into the pack\n",
                         scene.c_str());
    }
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
    std::vector<std::string> sceneNames;
    for (const GameWriter::Scene& scene : game.scenes)
        sceneNames.push_back(scene.name);
    CleanStaleScenes(output, sceneNames);
    return 0;
}
