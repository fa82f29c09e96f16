// k7zluac -o OUT FILE: compiles Lua source (or re-writes a chunk) into an engine chunk.
// The chunk is named after FILE without its folders and extension, so that a script saved as
// "Model_Handler_onInit.lua" reports its run-time errors as that model's handler.

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "Lua50/lua50.h"
#include "Lua50/lua50aux.h"

namespace {

int WriteToFile(lua50_State*, const void* p, size_t size, void* data)
{
    return std::fwrite(p, 1, size, static_cast<std::FILE*>(data)) == size;
}

constexpr const char* kUsage = "usage: k7zluac -o OUT FILE\n";

// A wrong command line: what is wrong, then the usage.
int Wrong(const std::string& what)
{
    std::fprintf(stderr, "k7zluac: %s\n", what.c_str());
    std::fputs(kUsage, stderr);
    std::fputs("Try 'k7zluac --help' for more information.\n", stderr);
    return 2;
}

int Help()
{
    std::fputs(kUsage, stdout);
    std::fputs("Compiles the Lua 5.0 source FILE (or re-writes a chunk) into the engine chunk OUT.\n"
               "A compile error is printed with FILE and its line (FILE:LINE: message), exit status 1.\n"
               "\n"
               "options:\n"
               "  -o OUT      the chunk to write\n"
               "  -h, --help  show this help\n",
               stdout);
    return 0;
}

bool ReadWholeFile(const char* path, std::string& out)
{
    std::FILE* f = std::fopen(path, "rb");
    if (f == nullptr)
        return false;
    char block[4096];
    size_t n;
    while ((n = std::fread(block, 1, sizeof(block), f)) > 0)
        out.append(block, n);
    const bool ok = !std::ferror(f);
    std::fclose(f);
    return ok;
}

std::string ChunkName(const char* path)
{
    std::string name(path);
    const size_t slash = name.find_last_of('/');
    if (slash != std::string::npos)
        name.erase(0, slash + 1);
    const size_t dot = name.find_last_of('.');
    if (dot != std::string::npos && dot > 0)
        name.erase(dot);
    return name;
}

} // namespace

int main(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0)
            return Help();
    const char* output = nullptr;
    const char* input = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "-o") == 0) {
            if (i + 1 >= argc)
                return Wrong("-o needs the OUT file");
            if (output != nullptr)
                return Wrong("-o given twice");
            output = argv[++i];
        } else if (argv[i][0] == '-' && argv[i][1] != '\0') {
            return Wrong(std::string("unknown option '") + argv[i] + "'");
        } else if (input != nullptr) {
            return Wrong(std::string("one FILE only: unexpected '") + argv[i] + "'");
        } else {
            input = argv[i];
        }
    }
    if (output == nullptr)
        return Wrong("no -o OUT");
    if (input == nullptr)
        return Wrong("no FILE to compile");
    std::string source;
    std::error_code code;
    if (std::filesystem::is_directory(input, code)) {
        std::fprintf(stderr, "k7zluac: cannot read %s: it is a folder\n", input);
        return 1;
    }
    if (!ReadWholeFile(input, source)) {
        std::fprintf(stderr, "k7zluac: cannot read %s: %s\n", input, std::strerror(errno));
        return 1;
    }
    lua50_State* L = lua50_open();
    if (L == nullptr) {
        std::fprintf(stderr, "k7zluac: not enough memory\n");
        return 1;
    }
    const std::string chunkName = ChunkName(input);
    if (lua50L_loadbuffer(L, source.data(), source.size(), chunkName.c_str()) != 0) {
        // The chunk keeps its short name for the engine's run-time messages; the compile error
        // names the file as the author gave it, so that it can be opened at that line.
        lua50_settop(L, 0);
        const std::string fileName = std::string("@") + input;
        lua50L_loadbuffer(L, source.data(), source.size(), fileName.c_str());
        std::fprintf(stderr, "k7zluac: %s\n", lua50_tostring(L, -1));
        lua50_close(L);
        return 1;
    }
    std::FILE* f = std::fopen(output, "wb");
    if (f == nullptr) {
        std::fprintf(stderr, "k7zluac: cannot open %s\n", output);
        lua50_close(L);
        return 1;
    }
    lua50_dump(L, WriteToFile, f);
    bool ok = !std::ferror(f);
    ok = (std::fclose(f) == 0) && ok;
    lua50_close(L);
    if (!ok) {
        std::fprintf(stderr, "k7zluac: cannot write %s\n", output);
        return 1;
    }
    return 0;
}
