#pragma once

#include <string>
#include <vector>

// The log lines a sound or media test collects while it runs, as the log wrote them.
namespace SoundTestLog {

inline std::vector<std::string>& LogLines()
{
    static std::vector<std::string> lines;
    return lines;
}

inline void CollectLog(unsigned, const char* text)
{
    LogLines().push_back(text);
}

// Whether a line holds the text.
inline bool Logged(const std::string& text)
{
    for (const std::string& line : LogLines())
        if (line.find(text) != std::string::npos)
            return true;
    return false;
}

} // namespace SoundTestLog
