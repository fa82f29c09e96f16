#pragma once
// Runs a program with an argument vector (no shell) and collects what it printed.

#include <string>
#include <vector>

namespace Lua50Test {

struct ProcessResult {
    int exitCode = -1;
    std::string out;
    std::string err;
};

ProcessResult RunProgram(const std::vector<std::string>& argv, const std::string& workingDirectory);
std::string ReadFile(const std::string& path);

}  // namespace Lua50Test
