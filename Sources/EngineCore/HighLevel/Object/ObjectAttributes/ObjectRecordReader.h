#pragma once

#include "EngineCore/LowLevel/Core/Maths/Scalar.h"
#include "EngineCore/LowLevel/Core/Types.h"

#include <initializer_list>

namespace Corvane::EngineCore {

class File;

// Careful reads shared by the attribute kinds: values are stored only when they were wholly
// there, and counts are checked against the bytes the open section still holds.
class ObjectRecordReader {
public:
    // Opens the attribute's section; a section that cannot be read whole is closed again
    // (the cursor then stands at the end of the data) and the result is false.
    static bool OpenSection(File& file);
    // Reads the floats in order; stops at the first that is missing, leaving it and the rest
    // unchanged.
    static bool ReadFloats(File& file, std::initializer_list<f32*> targets);
    // The end of the innermost section, right after BeginReadSection.
    static u32 GetSectionEnd(const File& file);
    // Reads a u32 count and refuses (false, count 0) one whose entries, each at least
    // minEntrySize bytes, could not fit before sectionEnd.
    static bool ReadCount(File& file, u32 sectionEnd, u32 minEntrySize, u32& count);
};

} // namespace Corvane::EngineCore
