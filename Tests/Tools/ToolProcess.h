#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace ToolTest {

struct ToolRun {
    int exitCode = -1;
    std::string out;
    std::string err;
};

inline std::string ReadText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The lines of the first "```sh" block after the heading, or nothing.
inline std::string ShellBlockAfter(const std::string& text, const std::string& heading)
{
    const std::size_t section = text.find("\n" + heading + "\n");
    if (section == std::string::npos)
        return "";
    const std::size_t open = text.find("\n```sh\n", section);
    if (open == std::string::npos)
        return "";
    const std::size_t start = open + 7;
    const std::size_t close = text.find("\n```", start);
    return close == std::string::npos ? "" : text.substr(start, close + 1 - start);
}

// A README block as a bash script run from the source folder, as a reader runs it in this tree:
// its build line runs as written, its target list included, on this tree instead of the release
// tree (so a target the README names wrongly fails the block), and `pointHere`, a line of
// assignments, follows the block's own "bin=" line, so its commands use this tree's tools.
inline std::string ReadmeScript(const std::string& block, const std::string& pointHere)
{
    const std::string releaseBuild = "cmake --build build/release ";
    std::istringstream lines(block);
    std::string script = "cd '" CORVANE_SOURCE_DIR "'\n";
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind(releaseBuild, 0) == 0)
            line = "cmake --build '" CORVANE_BINARY_DIR "' " + line.substr(releaseBuild.size());
        script += line + "\n";
        if (line.rfind("bin=", 0) == 0)
            script += pointHere + "\n";
    }
    return script;
}

// Runs a program with an argument vector (no shell), in the working directory when one is
// given, and collects its exit code and output.
inline ToolRun RunTool(const std::vector<std::string>& argv, const std::string& workingDirectory = "")
{
    ToolRun result;
    char outPath[] = "/tmp/corvane-tool-out-XXXXXX";
    char errPath[] = "/tmp/corvane-tool-err-XXXXXX";
    const int outFd = mkstemp(outPath);
    const int errFd = mkstemp(errPath);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, outFd, 1);
    posix_spawn_file_actions_adddup2(&actions, errFd, 2);
    if (!workingDirectory.empty())
        posix_spawn_file_actions_addchdir_np(&actions, workingDirectory.c_str());
    std::vector<char*> args;
    for (const std::string& argument : argv)
        args.push_back(const_cast<char*>(argument.c_str()));
    args.push_back(nullptr);
    pid_t pid;
    if (posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ) == 0) {
        int status = 0;
        waitpid(pid, &status, 0);
        result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    posix_spawn_file_actions_destroy(&actions);
    close(outFd);
    close(errFd);
    result.out = ReadText(outPath);
    result.err = ReadText(errPath);
    unlink(outPath);
    unlink(errPath);
    return result;
}

struct MeasuredRun {
    // -1 when the program had to be killed at the deadline.
    int exitCode = -1;
    std::string out;
    std::string err;
    long peakKilobytes = 0;
    // Processor time it used, all its threads, user and system: unlike its duration, this
    // hardly moves with what else the machine runs.
    double cpuSeconds = 0;
};

// Runs a program like RunTool, killing it past the deadline, and reads its peak resident memory.
inline MeasuredRun RunMeasured(const std::vector<std::string>& argv, double seconds)
{
    MeasuredRun result;
    char outPath[] = "/tmp/corvane-tool-out-XXXXXX";
    char errPath[] = "/tmp/corvane-tool-err-XXXXXX";
    const int outFd = mkstemp(outPath);
    const int errFd = mkstemp(errPath);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, outFd, 1);
    posix_spawn_file_actions_adddup2(&actions, errFd, 2);
    std::vector<char*> args;
    for (const std::string& argument : argv)
        args.push_back(const_cast<char*>(argument.c_str()));
    args.push_back(nullptr);
    pid_t pid;
    if (posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ) == 0) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(static_cast<long>(seconds * 1000));
        int status = 0;
        rusage usage{};
        bool killed = false;
        while (wait4(pid, &status, WNOHANG, &usage) == 0) {
            if (std::chrono::steady_clock::now() > end) {
                kill(pid, SIGKILL);
                wait4(pid, &status, 0, &usage);
                killed = true;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        result.peakKilobytes = usage.ru_maxrss;
        result.cpuSeconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                            static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
        if (!killed)
            result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    posix_spawn_file_actions_destroy(&actions);
    close(outFd);
    close(errFd);
    result.out = ReadText(outPath);
    result.err = ReadText(errPath);
    unlink(outPath);
    unlink(errPath);
    return result;
}

// A fresh folder, removed with everything in it at the end of the test.
class Folder {
public:
    Folder()
    {
        char pattern[] = "/tmp/corvane-tools-XXXXXX";
        const char* made = mkdtemp(pattern);
        path = made != nullptr ? made : "/tmp";
    }
    ~Folder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;

    std::string operator/(const std::string& name) const { return path + "/" + name; }
    const std::string& Path() const { return path; }

private:
    std::string path;
};

// Every file under a folder, as paths relative to it.
inline std::vector<std::string> FilesUnder(const std::string& folder)
{
    std::vector<std::string> files;
    std::error_code code;
    for (auto it = std::filesystem::recursive_directory_iterator(folder, code);
         !code && it != std::filesystem::recursive_directory_iterator(); it.increment(code))
        if (it->is_regular_file())
            files.push_back(it->path().lexically_relative(folder).generic_string());
    return files;
}

inline void WriteText(const std::string& path, const std::string& text)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

} // namespace ToolTest
