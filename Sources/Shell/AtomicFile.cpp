/*
 * Stores and loads small files as whole byte strings, using POSIX descriptors to write and stdio
 * to read. Both functions report failure only through their result.
 */
#include "Shell/AtomicFile.h"

#include "EngineCore/Kernel/GamePaths.h"
#include "EngineCore/LowLevel/Core/String.h"

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace AtomicFile {

bool Write(const std::string& path, const std::string& bytes)
{
    // What a game stores here leaves the disk its reserve, as every write a game causes does.
    if (!Corvane::EngineCore::GamePaths::HasDiskRoom(Corvane::EngineCore::String(path.c_str()), bytes.size()))
        return false;
    const std::string temporary = path + ".tmp";
    // O_TRUNC discards whatever an interrupted earlier write left under the same temporary name.
    const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    std::size_t written = 0;
    // write may take fewer bytes than asked: if 4096 of 10000 go out, the next pass offers the
    // remaining 5904 from offset 4096.
    while (written < bytes.size()) {
        const ssize_t got = write(fd, bytes.data() + written, bytes.size() - written);
        if (got <= 0)
            break;
        written += static_cast<std::size_t>(got);
    }
    const bool synced = written == bytes.size() && fsync(fd) == 0;
    // Closed whether or not the sync succeeded, so that a failed write does not leak the
    // descriptor.
    const bool closed = close(fd) == 0;
    if (!synced || !closed || std::rename(temporary.c_str(), path.c_str()) != 0) {
        unlink(temporary.c_str());
        return false;
    }
    return true;
}

bool Read(const std::string& path, std::string& bytes)
{
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr)
        return false;
    bytes.clear();
    char block[4096];
    std::size_t got;
    while ((got = std::fread(block, 1, sizeof block, file)) > 0)
        bytes.append(block, got);
    // fread returns 0 both at the end of the file and on an error; only ferror tells them apart.
    const bool ok = std::ferror(file) == 0;
    std::fclose(file);
    return ok;
}

} // namespace AtomicFile
