// Every source file that takes from or gives to the game budget is a row of the holders table in
// docs/DECISIONS.md (what it holds, where it is charged, what the game sees when refused). The
// table is read from the document itself, so a new holder that nobody listed fails here by name.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const char* const kSection = "## One budget for what a game makes the engine hold";
const char* const kColumn = "Charged in";
// What a file writes when it reaches the budget: the budget's own calls, an owner's share, the
// share an object hands out, or a reservation held across a work.
const char* const kMarks[] = {"GameBudget::", "GameBudgetShare", "GetBudgetShare(", "GameBudgetReservation"};

std::string ReadText(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<std::string> Cells(const std::string& line)
{
    std::vector<std::string> cells;
    std::string cell;
    for (std::size_t i = 1; i < line.size(); ++i) {
        if (line[i] == '|') {
            cells.push_back(cell);
            cell.clear();
        } else {
            cell += line[i];
        }
    }
    return cells;
}

struct HolderTable {
    std::set<std::string> files; // backticked paths of the column, under Sources/
    int rows = 0;
    std::string error;
};

HolderTable ReadHolderTable(const std::string& decisions)
{
    HolderTable table;
    std::istringstream in(decisions);
    std::string line;
    bool inSection = false;
    int column = -1;
    while (std::getline(in, line)) {
        if (line.rfind("## ", 0) == 0) {
            if (inSection)
                break;
            inSection = line == kSection;
            continue;
        }
        if (!inSection || line.rfind("|", 0) != 0)
            continue;
        const std::vector<std::string> cells = Cells(line);
        if (column < 0) {
            for (std::size_t i = 0; i < cells.size(); ++i)
                if (cells[i].find(kColumn) != std::string::npos)
                    column = static_cast<int>(i);
            if (column < 0) {
                table.error = std::string("the table's head has no column \"") + kColumn + "\"";
                return table;
            }
            continue;
        }
        if (line.find("---") != std::string::npos && line.find_first_not_of("|- :") == std::string::npos)
            continue;
        ++table.rows;
        if (static_cast<int>(cells.size()) <= column)
            continue;
        const std::string& cell = cells[static_cast<std::size_t>(column)];
        for (std::size_t open = cell.find('`'); open != std::string::npos; open = cell.find('`', open)) {
            const std::size_t close = cell.find('`', open + 1);
            if (close == std::string::npos) {
                table.error = "a ` is not closed in the column \"" + std::string(kColumn) + "\": " + line;
                return table;
            }
            table.files.insert(cell.substr(open + 1, close - open - 1));
            open = close + 1;
        }
    }
    if (!inSection)
        table.error = std::string("no section \"") + kSection + "\"";
    else if (column < 0)
        table.error = "the section has no table";
    return table;
}

std::vector<std::string> FilesReachingTheBudget(const fs::path& sources)
{
    static const std::set<std::string> extensions = {".cpp", ".c", ".h", ".hpp", ".inl"};
    std::vector<std::string> files;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(sources)) {
        if (!entry.is_regular_file() || extensions.count(entry.path().extension().string()) == 0)
            continue;
        const std::string text = ReadText(entry.path());
        if (std::any_of(std::begin(kMarks), std::end(kMarks),
                        [&](const char* mark) { return text.find(mark) != std::string::npos; }))
            files.push_back(entry.path().lexically_relative(sources).generic_string());
    }
    std::sort(files.begin(), files.end());
    return files;
}

TEST(GameBudgetHolders, EveryFileThatReachesTheBudgetIsARowOfTheTable)
{
    const fs::path root(CORVANE_SOURCE_DIR);
    const HolderTable table = ReadHolderTable(ReadText(root / "docs/DECISIONS.md"));
    ASSERT_EQ(table.error, "");
    ASSERT_GT(table.rows, 0);
    const std::vector<std::string> files = FilesReachingTheBudget(root / "Sources");
    ASSERT_FALSE(files.empty()) << "the scan found no file at all: the marks or the folder are wrong";
    for (const std::string& file : files)
        EXPECT_EQ(table.files.count(file), 1u)
            << "Sources/" << file << " reaches the game budget, but no row of the holders table in "
            << "docs/DECISIONS.md names it in its column \"" << kColumn << "\"";
    // A row may also name the source beside a header that holds the share; a file it names must exist.
    for (const std::string& listed : table.files)
        EXPECT_TRUE(fs::is_regular_file(root / "Sources" / listed))
            << "the holders table names `" << listed << "`, which is not a file under Sources/ (moved or gone?)";
}

TEST(GameBudgetHolders, TheTableReaderFindsItsColumnAndRefusesBrokenTables)
{
    const std::string head = std::string(kSection) + "\n\n| Holder | Charged in | Refused |\n|---|---|---|\n";
    const HolderTable good = ReadHolderTable(head + "| Sounds | `A/B.cpp`, `A/B.h` | false |\n## Next\n| x | `C.cpp` | y |\n");
    EXPECT_EQ(good.error, "");
    EXPECT_EQ(good.rows, 1);
    EXPECT_EQ(good.files, (std::set<std::string>{"A/B.cpp", "A/B.h"})) << "the next section is not read";
    EXPECT_NE(ReadHolderTable(head + "| Sounds | `A/B.cpp | false |\n").error, "");
    EXPECT_NE(ReadHolderTable(std::string(kSection) + "\n| Holder | Where |\n").error, "");
    EXPECT_NE(ReadHolderTable("## Another section\n").error, "");
}

} // namespace
