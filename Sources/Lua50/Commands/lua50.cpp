// lua50 FILE [ARGS...]: runs a Lua source file or a binary chunk with the base library,
// coroutines and the string functions. Errors go to standard error with a non-zero exit.

#include <malloc.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "Lua50/lua50.h"
#include "Lua50/lua50aux.h"
#include "Lua50/lua50lib.h"

namespace {

void SetArguments(lua50_State* L, int argc, char** argv) {
    lua50_newtable(L);
    for (int i = 1; i < argc; i++) {
        lua50_pushstring(L, argv[i]);
        lua50_rawseti(L, -2, i - 1);
    }
    lua50_setglobal(L, "arg");
}

int ReportError(lua50_State* L) {
    const char* message = lua50_tostring(L, -1);
    fprintf(stderr, "lua50: %s\n", message ? message : "(error object is not a string)");
    fflush(stderr);
    return 1;
}

// A collection frees many blocks at once, most of them near the top of the heap. With the C
// library's defaults that freed top goes back to the system on every collection (and large
// blocks are unmapped), so the next allocations fault the same pages in again: a loop building
// a string by repeated `..` spent most of its time in the kernel. The program keeps what it
// has freed, up to its own peak, for the allocations that follow.
void KeepFreedMemory() {
    mallopt(M_TRIM_THRESHOLD, 64 * 1024 * 1024);
    // Setting the trim threshold turns off the library's own raising of the mapping threshold:
    // set it to the largest value it would have reached, so large strings are reused too.
    mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
}

}  // namespace

constexpr const char* kUsage = "usage: lua50 FILE [ARGS...]\n";

int Help() {
    fputs(kUsage, stdout);
    fputs("Runs the Lua 5.0 source file or binary chunk FILE with the base, coroutine and string\n"
          "libraries (no engine packages). ARGS are the script's table arg (arg[1] is the first).\n"
          "\n"
          "options:\n"
          "  -h, --help  show this help\n",
          stdout);
    return 0;
}

// A wrong command line: what is wrong, then the usage.
int Wrong(const char* what) {
    fprintf(stderr, "lua50: %s\n", what);
    fputs(kUsage, stderr);
    fputs("Try 'lua50 --help' for more information.\n", stderr);
    return 2;
}

int main(int argc, char** argv) {
    if (argc < 2) return Wrong("no FILE to run");
    if (strcmp(argv[1], "--help") == 0 || strcmp(argv[1], "-h") == 0) return Help();
    // Options come before FILE; everything after FILE belongs to the script.
    if (argv[1][0] == '-') {
        const std::string what = std::string("unknown option '") + argv[1] + "'";
        return Wrong(what.c_str());
    }
    KeepFreedMemory();
    lua50_State* L = lua50_open();
    if (L == nullptr) {
        fprintf(stderr, "lua50: cannot create state: not enough memory\n");
        return 1;
    }
    lua50open_base(L);
    lua50open_string(L);
    lua50_settop(L, 0);
    SetArguments(L, argc, argv);
    int status = lua50L_loadfile(L, argv[1]);
    if (status == 0) status = lua50_pcall(L, 0, 0, 0);
    int result = status == 0 ? 0 : ReportError(L);
    fflush(stdout);
    lua50_close(L);
    return result;
}
