/*
 * Shared helpers for the client tests: temporary folders, whole-file reads and writes, a shell
 * command runner, a log collector and a writer of small game packs. TemporaryFolder and
 * ClientTestLog do their work in constructor and destructor, so a test gets a clean start and
 * clean-up by declaring them. The collector keeps its lines in one static list behind static
 * callbacks, so only one may live at a time.
 */
#pragma once

#include "EngineCore/LowLevel/Core/Log.h"
#include "GameWriter.h"
#include "PackWriter.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

// A fresh folder under the test's working folder, removed again at the end.
class TemporaryFolder {
public:
    // Needs a running test, whose suite and name become part of the folder's name, as in
    // client-home-ClientEngineStates-NativeHandlerFiresOnSendEvent. Tests therefore do not share a
    // folder, and one test can hold several under different names.
    explicit TemporaryFolder(const std::string& name)
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        path = std::filesystem::absolute(std::string("client-") + name + "-" + info->test_suite_name() + "-" +
                                         info->name());
        // Clears what an earlier run left behind if it ended before its destructor ran.
        std::filesystem::remove_all(path);
        std::filesystem::create_directories(path);
    }
    ~TemporaryFolder() { std::filesystem::remove_all(path); }
    // A copy would remove the same folder a second time, possibly while the other is still in use.
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;

    std::string Path(const std::string& relative = "") const
    {
        // Joining an empty name would add a trailing separator, so the folder's own path is
        // returned as it is.
        return relative.empty() ? path.string() : (path / relative).string();
    }

private:
    std::filesystem::path path;
};

inline void WriteText(const std::string& path, const std::string& text)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    // Binary mode keeps the bytes exact, and opening replaces earlier content.
    std::ofstream out(path, std::ios::binary);
    out << text;
}

inline std::string ReadText(const std::string& path)
{
    // A file that cannot be opened reads as empty text, the same as an empty file; a test that
    // cares about the difference has to check that the file exists.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// What a shell command line (already quoted) printed on both streams, and its exit status.
struct CommandRun {
    // Stays -1 when the command could not be started, and is also -1 when it did not exit by
    // itself, for example when a signal ended it.
    int status = -1;
    std::string output;
};

inline CommandRun RunCommand(const std::string& command)
{
    CommandRun run;
    // The redirection is appended to the text, so in a line of several commands it applies to the
    // last one only.
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (pipe == nullptr)
        return run;
    std::array<char, 4096> block;
    std::size_t got;
    // Reads to the end before pclose, so a command that prints more than the pipe holds is not
    // left blocked.
    while ((got = std::fread(block.data(), 1, block.size(), pipe)) > 0)
        run.output.append(block.data(), got);
    const int status = pclose(pipe);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

// Collects every log line (messages, warnings and errors) while it lives.
class ClientTestLog {
public:
    ClientTestLog()
    {
        // The list outlives each collector, so lines of an earlier test are dropped here.
        Lines().clear();
        Corvane::EngineCore::Log::SetMessageCallback(&Collect);
        Corvane::EngineCore::Log::SetWarningCallback(&Collect);
        Corvane::EngineCore::Log::SetErrorCallback(&Collect);
    }
    ~ClientTestLog()
    {
        // Collecting ends here; the callbacks are set to null, not back to what they were before.
        Corvane::EngineCore::Log::SetMessageCallback(nullptr);
        Corvane::EngineCore::Log::SetWarningCallback(nullptr);
        Corvane::EngineCore::Log::SetErrorCallback(nullptr);
    }
    ClientTestLog(const ClientTestLog&) = delete;
    ClientTestLog& operator=(const ClientTestLog&) = delete;

    // The callbacks carry no user pointer, hence a static function and a static list. The number
    // is dropped, so a test cannot tell a warning from a message.
    static void Collect(Corvane::EngineCore::u32, const char* text) { Lines().push_back(text); }
    const std::vector<std::string>& GetLines() const { return Lines(); }
    void Clear() { Lines().clear(); }
    // Compares the whole line; Mentions below is the one that finds a part of it.
    bool Has(const std::string& line) const
    {
        for (const std::string& each : Lines())
            if (each == line)
                return true;
        return false;
    }
    bool Mentions(const std::string& text) const
    {
        for (const std::string& each : Lines())
            if (each.find(text) != std::string::npos)
                return true;
        return false;
    }

private:
    static std::vector<std::string>& Lines()
    {
        static std::vector<std::string> lines;
        return lines;
    }
};

// A pack holding one game file "Games/NAME.gam" (and any extra files).
inline bool WriteGamePack(const std::string& path, const std::string& gameName,
                          const Corvane::Tools::GameWriter::Game& game = {},
                          const std::vector<std::pair<std::string, std::string>>& extraFiles = {})
{
    Corvane::Tools::PackWriter writer({});
    // With the default argument this is an empty game description, enough for tests that only need
    // a pack whose game starts.
    std::string gameFile = Corvane::Tools::GameWriter::Write(game);
    writer.AddFile("Games/" + gameName + ".gam", std::vector<std::uint8_t>(gameFile.begin(), gameFile.end()));
    for (const auto& [name, contents] : extraFiles)
        writer.AddFile(name, std::vector<std::uint8_t>(contents.begin(), contents.end()));
    return writer.Write(path);
}
