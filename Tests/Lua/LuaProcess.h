#pragma once
// Runs a program with an argument vector (no shell) and collects what it printed.

#include "../Tools/ToolProcess.h"

#include <string>
#include <vector>

namespace Lua50Test {

using ProcessResult = ToolTest::ToolRun;

inline ProcessResult RunProgram(const std::vector<std::string>& argv, const std::string& workingDirectory)
{
    return ToolTest::RunTool(argv, workingDirectory);
}

inline std::string ReadFile(const std::string& path) { return ToolTest::ReadText(path); }

}  // namespace Lua50Test
