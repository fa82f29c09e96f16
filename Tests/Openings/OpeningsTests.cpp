// Every opening in the player's sources has a row in the origin table of docs/DECISIONS.md: a
// place that opens a file or folder by name, reaches the network, starts a process or loads a
// library, and that no row lists, fails here by its file and function. The table is read from
// docs/DECISIONS.md itself, so the table and the code cannot drift apart unseen.
#include "OriginTable.h"
#include "SourceScanner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace Corvane::Openings {
namespace {

namespace fs = std::filesystem;

const fs::path kSourceDir = fs::path(CORVANE_SOURCE_DIR);
const fs::path kBinaryDir = fs::path(CORVANE_BINARY_DIR);
const fs::path kScanned = kSourceDir / "Sources";

// Folders under Sources/ that hold other programs, not the player: the stand-alone Lua
// interpreter and compiler. PlayerSourcesAreAllScanned keeps this list honest.
const char* const kNotThePlayer[] = {"Lua50/Commands/"};

bool IsSourceText(const fs::path& path) {
    static const std::set<std::string> extensions = {".cpp", ".c", ".cc", ".h", ".hpp", ".inl", ".in"};
    return extensions.count(path.extension().string()) != 0;
}

bool IsExcluded(const std::string& relative) {
    return std::any_of(std::begin(kNotThePlayer), std::end(kNotThePlayer),
                       [&](const char* folder) { return relative.rfind(folder, 0) == 0; });
}

// Files under Sources/ the test scans, as paths relative to it.
std::vector<std::string> ScannedFiles() {
    std::vector<std::string> files;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(kScanned)) {
        if (!entry.is_regular_file() || !IsSourceText(entry.path()))
            continue;
        const std::string relative = entry.path().lexically_relative(kScanned).generic_string();
        if (!IsExcluded(relative))
            files.push_back(relative);
    }
    std::sort(files.begin(), files.end());
    return files;
}

std::string ReadText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

bool IsUnder(const fs::path& path, const fs::path& folder) {
    const std::string relative = path.lexically_relative(folder).generic_string();
    return !relative.empty() && relative.rfind("..", 0) != 0;
}

// The build lists every source it compiles into k7zplayer (Tests/Openings/CMakeLists.txt):
// each must be one the test scans. Batches (files that only include listed sources) and the
// object made from the Ogg reader's source live in the build folder; the LZMA decoder's sources
// come with the system's package.
TEST(Openings, PlayerSourcesAreAllScanned) {
    std::ifstream list(kBinaryDir / "Tests/Openings/PlayerSources.txt");
    ASSERT_TRUE(list) << "the build writes the list of the player's sources; configure the tree again";
    const std::vector<std::string> scanned = ScannedFiles();
    const std::set<std::string> scannedSet(scanned.begin(), scanned.end());
    int ours = 0;
    std::string line;
    while (std::getline(list, line)) {
        if (line.empty())
            continue;
        const fs::path path(line);
        if (IsUnder(path, kBinaryDir)) {
            EXPECT_TRUE(path.parent_path().filename() == "Batches" || path.extension() == ".o")
                << line << " is made by the build and compiled into the player: scan what it is made from";
            continue;
        }
        if (!IsUnder(path, kSourceDir)) {
            EXPECT_TRUE(IsUnder(path, "/usr")) << line << " is compiled into the player from outside the project";
            continue;
        }
        ++ours;
        const std::string relative = path.lexically_relative(kScanned).generic_string();
        EXPECT_TRUE(IsUnder(path, kScanned) && scannedSet.count(relative) != 0)
            << line << " is compiled into the player but the openings test does not scan it: "
            << "keep the player's sources under Sources/ and out of the folders kNotThePlayer lists";
    }
    EXPECT_GT(ours, 100) << "the list of the player's sources looks truncated";
    EXPECT_TRUE(scannedSet.count("Lua50/LuaAux.cpp") && scannedSet.count("Shell/main.cpp"));
}

TEST(Openings, EveryOpeningHasARowInTheOriginTable) {
    const OriginTable table = ReadOriginTable(ReadText(kSourceDir / "docs/DECISIONS.md"));
    ASSERT_EQ(table.error, "") << "docs/DECISIONS.md, section \"" << kOriginSection << "\"";

    std::set<std::pair<std::string, std::string>> listed;
    for (const TableCall& call : table.calls)
        listed.insert({call.file, call.function});

    std::set<std::pair<std::string, std::string>> found;
    std::ostringstream missing;
    int missingCount = 0;
    for (const std::string& file : ScannedFiles()) {
        const ScanResult result = ScanSource(ReadText(kScanned / file));
        EXPECT_EQ(result.error, "") << "Sources/" << file << " could not be followed to its end";
        std::map<std::string, std::vector<std::string>> unlisted;  // function → its calls
        for (const Opening& opening : result.openings) {
            found.insert({file, opening.function});
            if (listed.count({file, opening.function}) == 0)
                unlisted[opening.function].push_back(opening.call + " (line " + std::to_string(opening.line) + ")");
        }
        for (const auto& [function, calls] : unlisted) {
            ++missingCount;
            missing << "\n  Sources/" << file << ", function " << function << ": ";
            for (size_t i = 0; i < calls.size(); ++i)
                missing << (i ? ", " : "") << calls[i];
            missing << "\n      add `" << file << ": " << function << "` to the Calls column of the row that "
                    << "says who names what it opens, or add a row for it:\n      | `" << function
                    << "` | what it opens | who names it (player, game, …) | the rule it obeys | `" << file << ": "
                    << function << "` |";
        }
    }
    EXPECT_EQ(missingCount, 0) << missingCount << " function(s) open a file, a folder, a socket, a process or a "
                               << "library and no row of the origin table in docs/DECISIONS.md (section \""
                               << kOriginSection << "\") lists them:" << missing.str();

    std::ostringstream stale;
    int staleCount = 0;
    for (const TableCall& call : table.calls)
        if (found.count({call.file, call.function}) == 0) {
            ++staleCount;
            stale << "\n  row " << call.row << ": `" << call.file << ": " << call.function << "`";
        }
    EXPECT_EQ(staleCount, 0) << "the origin table lists calls that the sources no longer make there; remove "
                             << "them from the Calls column or correct the file or function name:" << stale.str();
}

}  // namespace
}  // namespace Corvane::Openings
