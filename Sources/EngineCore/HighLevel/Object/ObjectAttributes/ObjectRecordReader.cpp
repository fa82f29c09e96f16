/*
 * Protects attribute loading from short or damaged data: OpenSection comes first, GetSectionEnd is
 * taken right after it, and ReadCount tests a count against that end before anything loops over
 * it.
 */
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectRecordReader.h"

#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/LogCategory.h"

namespace Corvane::EngineCore {

bool ObjectRecordReader::OpenSection(File& file)
{
    if (file.BeginReadSection())
        return true;
    file.EndReadSection();
    return false;
}

bool ObjectRecordReader::ReadFloats(File& file, std::initializer_list<f32*> targets)
{
    for (f32* target : targets) {
        f32 value = 0.0f;
        if (!file.ReadFloat(value))
            return false;
        *target = value;
    }
    return true;
}

u32 ObjectRecordReader::GetSectionEnd(const File& file)
{
    return file.GetCursor() + file.GetCurrentSectionSize();
}

bool ObjectRecordReader::ReadCount(File& file, u32 sectionEnd, u32 minEntrySize, u32& count)
{
    count = 0;
    u32 value = 0;
    if (!file.ReadUInt32(value))
        return false;
    const u32 cursor = file.GetCursor();
    // A cursor at or past the end leaves 0 bytes; a plain unsigned subtraction would wrap to a
    // huge number.
    const u64 left = sectionEnd > cursor ? sectionEnd - cursor : 0;
    // The product is 64 bits wide because 0x80000000 entries of 36 bytes would wrap to 0 in 32
    // bits and pass.
    if (static_cast<u64>(value) * minEntrySize > left) {
        Log::WarningF(LogCategory::LoadSave, "Object record count %u does not fit its section", value);
        return false;
    }
    count = value;
    return true;
}

} // namespace Corvane::EngineCore
