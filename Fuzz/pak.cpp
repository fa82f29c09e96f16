// Opens the input as a pack (from a memory file), reads every entry whole and in parts, and
// verifies it with its data: malformed packs must fail cleanly.

#include "EngineCore/Kernel/PakFile.h"
#include "EngineCore/LowLevel/Core/Buffer.h"
#include "EngineCore/LowLevel/Core/Log.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>

using namespace Corvane::EngineCore;

namespace {

// Copies the input into an anonymous in-memory file and returns its descriptor, which the caller
// must close, or -1 if none could be created.
int MemoryFile(const uint8_t* data, size_t size)
{
    const int fd = memfd_create("pak", 0);
    if (fd < 0)
        return -1;
    size_t done = 0;
    while (done < size) {
        const ssize_t written = write(fd, data + done, size - done);
        // write may take fewer bytes than asked, hence the loop. On an error the descriptor is
        // still returned, holding just the bytes written so far.
        if (written <= 0)
            break;
        done += static_cast<size_t>(written);
    }
    return fd;
}

void ReadEverything(PakFile& pak)
{
    // An entry count comes from the input, so the cap of 64 bounds the work per pack.
    for (u32 i = 0; i < pak.GetEntryCount() && i < 64; ++i) {
        const String name = pak.GetEntryAt(i).name;
        Buffer out;
        u32 size = 0;
        pak.OpenFile(name, &out, &size, 0, 0);
        pak.OpenFile(name, &out, &size, 0, 100);
        pak.OpenFile(name, &out, &size, 3, 5000);
        pak.GetFileCRC(name);
        u32 stored = 0;
        u32 unpacked = 0;
        // The sizes also come from the pack: an entry claiming 1,048,576 bytes or more, stored or
        // unpacked, is skipped before anything is reserved for it.
        if (pak.GetFileSizes(name, &stored, &unpacked) && stored < (1u << 20) && unpacked < (1u << 20)) {
            Buffer scratch;
            Buffer destination;
            scratch.Reserve(stored);
            destination.Reserve(unpacked);
            pak.ReadFile(name.GetBuffer(), &scratch, &destination);
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool quiet = (Log::Enable(0), true);
    (void)quiet;
    const int fd = MemoryFile(data, size);
    if (fd < 0)
        return 0;
    char path[64];
    // Gives the descriptor a path, such as /proc/self/fd/5 for descriptor 5, for calls that open
    // by name. It works while fd stays open, so close comes last.
    std::snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
    {
        PakFile pak;
        String gameName("Games/");
        if (pak.Open(String(path), 0, &gameName, String("gam"), nullptr)) {
            pak.SetMounted(true);
            ReadEverything(pak);
        }
    }
    // Runs even when Open refused the pack, so verification also meets malformed headers.
    if (std::FILE* file = std::fopen(path, "rb")) {
        PakFile::VerifyFILE(file, 0, true);
        std::fclose(file);
    }
    close(fd);
    return 0;
}
