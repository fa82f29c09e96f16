#pragma once

#include "EngineCore/LowLevel/Core/Log.h"

#include <string>
#include <vector>

// Collects the log lines of the kinds asked for while it lives, each behind the letter of its
// kind: "M text" for messages, "W text" for warnings, "E text" for errors; untagged, each line
// as the log wrote it.
template <bool kMessages, bool kWarnings, bool kErrors, bool kTagged = true>
class TestLogOf {
public:
    TestLogOf()
    {
        Lines().clear();
        if (kMessages)
            Corvane::EngineCore::Log::SetMessageCallback(&Message);
        if (kWarnings)
            Corvane::EngineCore::Log::SetWarningCallback(&Warning);
        if (kErrors)
            Corvane::EngineCore::Log::SetErrorCallback(&Error);
    }
    ~TestLogOf()
    {
        if (kMessages)
            Corvane::EngineCore::Log::SetMessageCallback(nullptr);
        if (kWarnings)
            Corvane::EngineCore::Log::SetWarningCallback(nullptr);
        if (kErrors)
            Corvane::EngineCore::Log::SetErrorCallback(nullptr);
    }
    TestLogOf(const TestLogOf&) = delete;
    TestLogOf& operator=(const TestLogOf&) = delete;

    const std::vector<std::string>& Get() const { return Lines(); }
    bool Empty() const { return Lines().empty(); }
    // The lines so far, one after the other, each ended by a line feed.
    std::string All() const
    {
        std::string all;
        for (const std::string& line : Lines())
            all += line + "\n";
        return all;
    }
    // The lines so far; the log starts empty again.
    std::vector<std::string> Take()
    {
        std::vector<std::string> taken;
        taken.swap(Lines());
        return taken;
    }
    bool Contains(const std::string& line) const
    {
        for (const std::string& logged : Lines())
            if (logged == line)
                return true;
        return false;
    }
    std::vector<std::string> Matching(const std::string& prefix) const
    {
        std::vector<std::string> out;
        for (const std::string& line : Lines())
            if (line.rfind(prefix, 0) == 0)
                out.push_back(line);
        return out;
    }

private:
    static std::vector<std::string>& Lines()
    {
        static std::vector<std::string> lines;
        return lines;
    }
    static void Add(const char* tag, const char* text) { Lines().push_back(kTagged ? tag + std::string(text) : text); }
    static void Message(Corvane::EngineCore::u32, const char* text) { Add("M ", text); }
    static void Warning(Corvane::EngineCore::u32, const char* text) { Add("W ", text); }
    static void Error(Corvane::EngineCore::u32, const char* text) { Add("E ", text); }
};

// The warnings alone, as the log wrote them.
using WarningLogOnly = TestLogOf<false, true, false, false>;
