#pragma once

#include "../SceneSupport/CollectedLog.h"

#include <string>
#include <vector>

// The log lines a sound or media test collects while it runs, as the log wrote them.
namespace SoundTestLog {

inline std::vector<std::string>& LogLines() { return CollectedLog::Lines(); }

inline void CollectLog(unsigned category, const char* text) { CollectedLog::Collect(category, text); }

// Whether a line holds the text.
inline bool Logged(const std::string& text) { return CollectedLog::LoggedContaining(text); }

} // namespace SoundTestLog
