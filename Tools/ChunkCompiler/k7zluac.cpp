// k7zluac -o OUT FILE: compiles Lua source (or re-writes a chunk) into an engine chunk.
// The chunk is named after FILE without its folders and extension, so that a script saved as
// "Model_Handler_onInit.lua" reports its run-time errors as that model's handler.

#include <cstdio>
#include <cstring>
#include <string>

#include "Lua50/lua50.h"
#include "Lua50/lua50aux.h"

namespace {

int WriteToFile(lua50_State*, const void* p, size_t size, void* data)
{
    return std::fwrite(p, 1, size, static_cast<std::FILE*>(data)) == size;
}

constexpr const char* kUsage = "usage: k7zluac -o OUT FILE\n";

int Usage()
{
    std::fputs(kUsage, stderr);
    return 2;
}

int Help()
{
    std::fputs(kUsage, stdout);
    std::fputs("Compiles the Lua source FILE (or re-writes a chunk) into the engine chunk OUT.\n", stdout);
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
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0))
        return Help();
    if (argc != 4 || std::strcmp(argv[1], "-o") != 0)
        return Usage();
    const char* output = argv[2];
    const char* input = argv[3];
    std::string source;
    if (!ReadWholeFile(input, source)) {
        std::fprintf(stderr, "k7zluac: cannot read %s\n", input);
        return 1;
    }
    lua50_State* L = lua50_open();
    if (L == nullptr) {
        std::fprintf(stderr, "k7zluac: not enough memory\n");
        return 1;
    }
    const std::string chunkName = ChunkName(input);
    if (lua50L_loadbuffer(L, source.data(), source.size(), chunkName.c_str()) != 0) {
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
