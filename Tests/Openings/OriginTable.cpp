/*
 * Turns the Markdown text of the decisions document into a list of file and function pairs, one
 * for each function the origin table covers. Lines are read in a single pass: the section's
 * heading switches reading on, the table's head fixes which column matters, and each later row is
 * cut into cells and the backticked entries of that one cell are taken apart. Reading stops at the
 * first entry that cannot be read, with the reason in `error`, so a caller must look at `error`
 * before it uses the list.
 */
#include "OriginTable.h"

#include <sstream>

namespace Corvane::Openings {

const char* const kOriginSection = "## Who named it: the origin of every opening";

namespace {

std::string Trim(std::string_view text) {
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos)
        return {};
    const size_t last = text.find_last_not_of(" \t");
    return std::string(text.substr(first, last - first + 1));
}

// The cells of one table line; `\|` is a bar inside a cell.
std::vector<std::string> Cells(std::string_view line) {
    std::vector<std::string> cells;
    std::string cell;
    // Starts past the bar that opens the line, which the caller has checked. A cell is stored when
    // its closing bar comes, so `| a | b |` gives two cells and no empty third one.
    for (size_t i = 1; i < line.size(); ++i) {
        if (line[i] == '\\' && i + 1 < line.size() && line[i + 1] == '|') {
            cell += '|';
            ++i;
        } else if (line[i] == '|') {
            cells.push_back(Trim(cell));
            cell.clear();
        } else {
            cell += line[i];
        }
    }
    return cells;
}

}  // namespace

OriginTable ReadOriginTable(std::string_view decisions) {
    OriginTable table;
    std::istringstream in{std::string(decisions)};
    std::string line;
    bool inSection = false;
    int column = -1;
    int lineNumber = 0;
    while (std::getline(in, line)) {
        ++lineNumber;
        if (line.rfind("## ", 0) == 0) {
            // The next heading ends the section. `inSection` stays true then, which lets the check
            // at the end tell a missing table from a missing section.
            if (inSection)
                break;
            inSection = line == kOriginSection;
            continue;
        }
        if (!inSection || line.rfind("|", 0) != 0)
            continue;
        const std::vector<std::string> cells = Cells(line);
        if (column < 0) {
            for (size_t i = 0; i < cells.size(); ++i)
                if (cells[i] == "Calls")
                    column = static_cast<int>(i);
            if (column < 0) {
                table.error = "the table's head has no column \"Calls\"";
                return table;
            }
            continue;
        }
        if (line.rfind("|---", 0) == 0 || line.rfind("| ---", 0) == 0)
            continue;
        ++table.rows;
        // A short row still counts in `rows`, so the numbers of later rows stay true.
        if (static_cast<int>(cells.size()) <= column)
            continue;
        const std::string& calls = cells[static_cast<size_t>(column)];
        for (size_t open = calls.find('`'); open != std::string::npos; open = calls.find('`', open)) {
            const size_t close = calls.find('`', open + 1);
            if (close == std::string::npos) {
                table.error = "line " + std::to_string(lineNumber) + ": a ` is not closed in the Calls column";
                return table;
            }
            const std::string entry = calls.substr(open + 1, close - open - 1);
            open = close + 1;
            const size_t colon = entry.find(": ");
            if (colon == std::string::npos) {
                table.error = "line " + std::to_string(lineNumber) + ": `" + entry +
                              "` in the Calls column is not `Folder/File.cpp: Function`";
                return table;
            }
            const std::string file = Trim(std::string_view(entry).substr(0, colon));
            std::stringstream functions(entry.substr(colon + 2));
            std::string function;
            // `Kernel/A.cpp: A::Open, Read` gives two calls with the same file and row.
            while (std::getline(functions, function, ','))
                if (!Trim(function).empty())
                    table.calls.push_back({file, Trim(function), table.rows});
        }
    }
    if (!inSection && column < 0 && table.error.empty())
        table.error = std::string("no section \"") + kOriginSection + "\"";
    else if (column < 0 && table.error.empty())
        table.error = "the section holds no table";
    return table;
}

}  // namespace Corvane::Openings
