#pragma once

#include "EngineCore/LowLevel/Core/File.h"

namespace Corvane::EngineCore {

// Tells the size of a disk file in place of its plain status, judging the path as the file's
// disk reader does; false leaves the candidate as if it were missing.
using DiskMeasurer = bool (*)(const String& path, u32& size);

// Opens `file` for load (binary) as File::OpenForLoad does and tells in `size` the length the
// whole read would give, but a whole read from disk (a loose file, or the local copy the
// external loader names) only opens the file and takes its size from its status, past the
// offset: none of its bytes is read. A file the read would refuse (not a regular file, empty,
// too large for one buffer) is refused the same. With a disk reader set on `file`, a loose file
// is measured only through `measurer` (null: such a file is not found). Opens from elsewhere
// (the file manager, the packs, the external loader's memory) read as before.
bool OpenForSize(File& file, const char* path, DiskMeasurer measurer, u32& size);

// The length LoadFromFile(path, offset, 0) would give for the opened descriptor, from its
// status: false for what it would refuse (not a regular file, nothing past the offset, more
// than one buffer holds).
bool MeasureOpenedFile(int descriptor, u32 offset, u32& size);

} // namespace Corvane::EngineCore
