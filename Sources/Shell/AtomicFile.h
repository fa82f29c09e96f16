#pragma once

#include <string>

// Whole-file reads and writes for the shell's small stores. A write goes to a temporary file
// beside the target, is synced, then renamed over it: a crash leaves the old or the new file,
// never a torn one.
namespace AtomicFile {

// False, the file untouched, when the bytes would leave its disk less than the game's reserve.
bool Write(const std::string& path, const std::string& bytes);
// False when the file cannot be read (absent, among others).
bool Read(const std::string& path, std::string& bytes);

} // namespace AtomicFile
