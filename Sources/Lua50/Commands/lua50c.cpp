// lua50c -o OUT FILE: compiles Lua source (or re-writes a chunk) into an engine chunk.

#include <cstdio>
#include <cstring>

#include "Lua50/lua50.h"
#include "Lua50/lua50aux.h"

namespace {

// Passed to lua50_dump as the chunk writer, with the open FILE as data. Returns 1 when every byte
// was taken and 0 on a short write.
int WriteToFile(lua50_State*, const void* p, size_t size, void* data) {
    return fwrite(p, 1, size, static_cast<FILE*>(data)) == size;
}

int Usage() {
    fprintf(stderr, "usage: lua50c -o OUT FILE\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4 || strcmp(argv[1], "-o") != 0) return Usage();
    const char* output = argv[2];
    const char* input = argv[3];
    lua50_State* L = lua50_open();
    if (L == nullptr) {
        fprintf(stderr, "lua50c: not enough memory\n");
        return 1;
    }
    if (lua50L_loadfile(L, input) != 0) {
        fprintf(stderr, "lua50c: %s\n", lua50_tostring(L, -1));
        lua50_close(L);
        return 1;
    }
    FILE* f = fopen(output, "wb");
    if (f == nullptr) {
        fprintf(stderr, "lua50c: cannot open %s\n", output);
        lua50_close(L);
        return 1;
    }
    lua50_dump(L, WriteToFile, f);
    // A failed fwrite leaves the stream's error flag set, so the outcome is read from there.
    bool ok = !ferror(f);
    // fclose writes out what is still buffered and can fail by itself. It stands first in the &&
    // so that the file is closed even after an earlier write error.
    ok = (fclose(f) == 0) && ok;
    lua50_close(L);
    if (!ok) {
        fprintf(stderr, "lua50c: cannot write %s\n", output);
        return 1;
    }
    return 0;
}
