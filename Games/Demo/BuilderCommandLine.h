#pragma once

// The command line the demo's content builders share: a fixed list of operands and no option but
// --help. Wrong lines say what is wrong, then the usage, and end with status 2.
#include <cstdio>
#include <cstring>
#include <string>

namespace Corvane::Demo {

struct BuilderCommandLine {
    const char* tool;     // "demo_model_builder"
    const char* usage;    // "usage: TOOL OPERANDS\n"
    const char* operands; // "DATA_FOLDER and MODEL_FILE", for a line that has too few
    int operandCount;
    int (*help)();

    // A wrong command line: what is wrong, then the usage. Status 2.
    int Wrong(const std::string& what) const
    {
        std::fprintf(stderr, "%s: %s\n", tool, what.c_str());
        std::fputs(usage, stderr);
        std::fprintf(stderr, "Try '%s --help' for more information.\n", tool);
        return 2;
    }

    // -1 when the line holds exactly the operands; otherwise the status to end with, after the
    // help or the line saying what is wrong.
    int Check(int argc, char** argv) const
    {
        for (int i = 1; i < argc; ++i)
            if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0)
                return help();
        for (int i = 1; i < argc; ++i)
            if (argv[i][0] == '-')
                return Wrong(std::string("unknown option '") + argv[i] + "'");
        if (argc < operandCount + 1)
            return Wrong(std::string("needs ") + operands);
        if (argc > operandCount + 1)
            return Wrong(std::string("too many arguments: '") + argv[operandCount + 1] + "'");
        return -1;
    }
};

} // namespace Corvane::Demo
