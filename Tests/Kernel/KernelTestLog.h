/*
 * Installs one static function as both log callbacks and appends each text to a function-local
 * static list, which the query methods search by substring. The list and the callbacks belong to
 * the process, not to an instance, so two collectors must not overlap: the second constructor
 * empties the list, and the first destructor to run detaches both callbacks.
 */
#pragma once

#include "EngineCore/LowLevel/Core/Log.h"

#include <string>
#include <vector>

// Collects the log's messages and warnings while it lives, so that tests can check the
// system's exact texts.
class KernelTestLog {
public:
    KernelTestLog()
    {
        // Emptied before the callbacks are set, since the static list still holds what an earlier
        // collector gathered.
        Lines().clear();
        Corvane::EngineCore::Log::SetMessageCallback(&Collect);
        Corvane::EngineCore::Log::SetWarningCallback(&Collect);
    }
    ~KernelTestLog()
    {
        Corvane::EngineCore::Log::SetMessageCallback(nullptr);
        Corvane::EngineCore::Log::SetWarningCallback(nullptr);
    }
    KernelTestLog(const KernelTestLog&) = delete;
    KernelTestLog& operator=(const KernelTestLog&) = delete;

    const std::vector<std::string>& GetLines() const { return Lines(); }
    void Clear() { Lines().clear(); }
    bool Contains(const std::string& text) const
    {
        for (const std::string& line : Lines())
            if (line.find(text) != std::string::npos)
                return true;
        return false;
    }
    size_t Count(const std::string& text) const
    {
        size_t n = 0;
        for (const std::string& line : Lines())
            n += line.find(text) != std::string::npos ? 1 : 0;
        return n;
    }

private:
    static std::vector<std::string>& Lines()
    {
        static std::vector<std::string> lines;
        return lines;
    }
    static void Collect(Corvane::EngineCore::u32, const char* text) { Lines().push_back(text); }
};
