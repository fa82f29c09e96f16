// The origin table of docs/DECISIONS.md as the openings test reads it: the section "Who named it:
// the origin of every opening", its table, and in each row the column "Calls", which names the
// functions whose openings the row covers as backticked `Folder/File.cpp: Function` entries
// (several functions of one file may share an entry: `Shell/PlayerView.cpp: A, B`). Paths are
// taken under Sources/.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace Corvane::Openings {

struct TableCall {
    std::string file;      // under Sources/, e.g. "Shell/FrameLoop.cpp"
    std::string function;  // as the scanner names it, e.g. "FrameLoop::PlayOverlayMovieFile"
    int row = 0;           // 1 for the first row under the table's head
};

struct OriginTable {
    std::vector<TableCall> calls;
    int rows = 0;
    std::string error;  // empty when the section, its table and its column were found
};

extern const char* const kOriginSection;

OriginTable ReadOriginTable(std::string_view decisions);

}  // namespace Corvane::Openings
