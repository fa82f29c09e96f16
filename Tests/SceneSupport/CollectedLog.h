#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The log lines a test collects through the log's callbacks: Collect keeps a line as the log wrote
// it, RecordMessage and RecordWarning behind the letter of its kind ("M text", "W text"). A
// fixture clears the lines before it installs its callbacks.
namespace CollectedLog {

inline std::vector<std::string>& Lines()
{
    static std::vector<std::string> lines;
    return lines;
}

inline void Collect(std::uint32_t, const char* text) { Lines().emplace_back(text); }
inline void RecordMessage(std::uint32_t, const char* text) { Lines().push_back(std::string("M ") + text); }
inline void RecordWarning(std::uint32_t, const char* text) { Lines().push_back(std::string("W ") + text); }

// How many lines are the line exactly.
inline std::size_t CountLogged(const std::string& line)
{
    std::size_t count = 0;
    for (const std::string& entry : Lines())
        count += entry == line ? 1 : 0;
    return count;
}

inline bool Logged(const std::string& line) { return CountLogged(line) != 0; }

inline bool LoggedContaining(const std::string& part)
{
    for (const std::string& line : Lines())
        if (line.find(part) != std::string::npos)
            return true;
    return false;
}

} // namespace CollectedLog
