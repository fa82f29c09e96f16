// k7zgame [--version N] OUT.gam DESCRIPTION
// Writes a game file from its text description (the format is told in GameDescription.h and,
// for authors, in docs/GameFiles.md).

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

// A wrong command line: what is wrong, then the usage.
int Wrong(const std::string& what)
{
    std::fprintf(stderr, "k7zgame: %s\n", what.c_str());
    std::fputs(kUsage, stderr);
    std::fputs("Try 'k7zgame --help' for more information.\n", stderr);
    // Exit code 2 means a wrong command line; main returns 1 when a file cannot be read, parsed or
    // written.
    return 2;
}

int Help()
{
    std::fputs(kUsage, stdout);
    std::fputs("Writes the game file OUT.gam from its text description DESCRIPTION (a .game file: one\n"
               "statement a line, such as \"aimodel NAME\" and \"scene KIND NAME\"; docs/GameFiles.md\n"
               "lists them all). Missing folders of OUT.gam are created.\n"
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
    // A bare file name has no parent folder, so the path is made absolute first: "X.gam" written
    // from inside STAGE/Games still leads to the stage.
    const fs::path games = fs::absolute(output, failure).parent_path();
    if (failure || games.filename() != "Games")
        return;
    const fs::path scenes = games.parent_path() / "Scenes";
    bool onlyGame = true;
    // The file just written is in this folder too, so an entry with its own name does not count as
    // another game.
    for (const fs::directory_entry& entry : fs::directory_iterator(games, failure))
        if (entry.path().extension() == ".gam" && entry.path().filename() != output.filename())
            onlyGame = false;
    // Paths are gathered first and removed later, because it is unspecified whether a running
    // directory iterator notices files deleted under it.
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
        // The order of the tests matters: with another game in the folder, remove is not even
        // called. A removal that fails gives false and ends in the advice to remove the file by
        // hand.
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
    // Help is looked for before anything is checked, so it wins wherever it stands: "--bogus -h"
    // prints the help and returns 0.
    for (int i = 1; i < argc; ++i)
        if (IsHelp(argv[i]))
            return Help();
    // -1 means that no --version was given, as 0 is a version one can ask for. When the option is
    // repeated, the last value holds.
    long forcedVersion = -1;
    std::vector<const char*> files;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--version") {
            if (i + 1 >= argc)
                return Wrong("--version needs a value");
            const char* value = argv[++i];
            char* end = nullptr;
            forcedVersion = std::strtol(value, &end, 10);
            // strtol alone would accept leading blanks, a sign or trailing letters. So the first
            // character must be a digit, which also refuses an empty value, and the whole text
            // must be used up: "12a" stops at the a. A number too big for long comes back as
            // LONG_MAX and fails the 255 limit.
            if (*value < '0' || *value > '9' || *end != '\0' || forcedVersion > 255)
                return Wrong(std::string("--version takes a whole number from 0 to 255, not '") + value + "'");
        } else if (argument.size() > 1 && argument[0] == '-') {
            // A lone "-" is only one character long, so it does not come here but counts as a file
            // name.
            return Wrong("unknown option '" + argument + "'");
        } else {
            files.push_back(argv[i]);
        }
    }
    if (files.size() < 2)
        return Wrong("needs OUT.gam and DESCRIPTION");
    if (files.size() > 2)
        return Wrong(std::string("too many arguments: '") + files[2] + "'");
    const char* output = files[0];
    const char* input = files[1];

    std::error_code code;
    // On Linux a folder can be opened as a stream and only reading it fails, so it is refused here
    // rather than parsed as an empty text.
    if (std::filesystem::is_directory(input, code)) {
        std::fprintf(stderr, "k7zgame: cannot open %s: it is a folder\n", input);
        return 1;
    }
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
    // Set after parsing, so that it replaces whatever version the description led to; the range
    // check above makes the cast lossless.
    if (forcedVersion >= 0)
        game.version = static_cast<std::uint8_t>(forcedVersion);
    if (!GameWriter::WriteFile(game, output)) {
        std::fprintf(stderr, "k7zgame: cannot write %s\n", output);
        return 1;
    }
    std::vector<std::string> sceneNames;
    for (const GameWriter::Scene& scene : game.scenes)
        sceneNames.push_back(scene.name);
    // Reached only once the game file is written, so a failed run removes no scenes. What happens
    // in it does not change the exit code.
    CleanStaleScenes(output, sceneNames);
    return 0;
}
