/*
 * Keeps a small key=value text in two parallel arrays, where keys[i] belongs to values[i]. Open
 * settles the path and may call Load, which reads the whole file, cuts it at line feeds and passes
 * each line to AddLine. The getters and setters find their entry through FindKey and work in
 * memory alone; a change reaches the disk when Save writes all entries anew. Without a path, Load
 * and Save do nothing and return 0.
 */
#include "ClientCore/Engine/ConfigFile.h"

#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/System/System.h"

#include <cstdio>
#include <cstdlib>

namespace Corvane::ClientCore {

using namespace EngineCore;

namespace {

// The carriage return is included because Load cuts at line feeds alone and would leave it at the
// end of a value.
constexpr const char* kTrimmed = " \t\r\n";

// The whole file, or false when it cannot be read or is larger than a configuration file.
bool ReadWholeFile(const String& path, String& text)
{
    std::FILE* file = std::fopen(path.GetBuffer(), "rb");
    if (file == nullptr)
        return false;
    char block[4096];
    bool ok = true;
    u32 total = 0;
    for (;;) {
        std::size_t got = std::fread(block, 1, sizeof(block), file);
        if (got == 0)
            break;
        total += static_cast<u32>(got);
        // Tested before the append, so the text stays within the limit however long the file is.
        if (total > ConfigFile::kMaxFileSize) {
            Log::WarningF(LogCategory::LoadSave, "Configuration file '%s' is too large, ignored", path.GetBuffer());
            ok = false;
            break;
        }
        text.AppendBytes(static_cast<u32>(got), block);
    }
    std::fclose(file);
    return ok;
}

} // namespace

void ConfigFile::Open(bool load, const String& givenPath)
{
    path = givenPath;
    if (path.IsEmpty()) {
        const String& folder = Kernel::GetInstance()->GetDataFolder();
        path.Empty();
        // The two parts are joined as they are, so the folder must bring its own trailing
        // separator. With no data folder the path stays empty.
        if (!folder.IsEmpty())
            path.Assign(folder).Append(kFileName);
    }
    if (load)
        Load();
}

// Adds to the entries already held, as count is not reset, and returns the new total.
u32 ConfigFile::Load()
{
    String text;
    if (path.IsEmpty() || !ReadWholeFile(path, text))
        return 0;
    String line;
    u32 size = text.GetCharacterCount();
    const char* bytes = text.GetBuffer();
    for (u32 i = 0; i < size; ++i) {
        if (bytes[i] == '\n' && !line.IsEmpty()) {
            AddLine(line);
            line.Empty();
            continue;
        }
        line.Append(bytes[i]);
    }
    // A last line without its line feed is an entry all the same: dropping it would lose it
    // from the file at the next save.
    if (!line.IsEmpty())
        AddLine(line);
    return count;
}

// Cuts at the first equals sign, so "a = b=c" gives the key "a" and the value "b=c". Section
// headers and lines without an equals sign are not stored, and so are absent from the next save.
void ConfigFile::AddLine(String& line)
{
    if (line[0] == '[')
        return;
    u32 equals = line.FindFirst("=");
    if (equals == kInvalidIndex)
        return;
    if (count >= kMaxEntries)
        return; // the store keeps the first 64 entries of a longer file
    String key;
    key.AppendBytes(equals, line.GetBuffer());
    String value(line.GetBuffer() + equals + 1);
    key.TrimLeft(kTrimmed).TrimRight(kTrimmed);
    value.TrimLeft(kTrimmed).TrimRight(kTrimmed);
    // Stored without a search for the same key: of two equal keys FindKey finds the first, while
    // Save writes both.
    keys[count] = key;
    values[count] = value;
    ++count;
}

u32 ConfigFile::Save() const
{
    if (path.IsEmpty())
        return 0;
    u32 slash = path.FindLastOf("/\\");
    // A slash at index 0 is the root, which needs no creating: "/a/x.cfg" creates "/a", "/x.cfg"
    // creates nothing.
    if (slash != kInvalidIndex && slash > 0) {
        String folder;
        folder.AppendBytes(slash, path.GetBuffer());
        System::CreateDirectoryRecursive(folder);
    }
    std::FILE* file = std::fopen(path.GetBuffer(), "wb");
    if (file == nullptr)
        return 0;
    for (u32 i = 0; i < count; ++i)
        std::fprintf(file, "%s=%s\n", keys[i].GetBuffer(), values[i].GetBuffer());
    std::fclose(file);
    return count;
}

u32 ConfigFile::FindKey(const String& key) const
{
    for (u32 i = 0; i < count; ++i)
        if (keys[i] == key)
            return i;
    return kInvalidIndex;
}

// Fails only for a new key in a full store; an existing key can still be changed then.
bool ConfigFile::SetString(const String& key, const String& value)
{
    u32 index = FindKey(key);
    if (index == kInvalidIndex) {
        if (count >= kMaxEntries)
            return false;
        index = count++;
        keys[index] = key;
    }
    values[index] = value;
    return true;
}

bool ConfigFile::SetInteger(const String& key, i32 value)
{
    String text;
    text.Format("%i", value);
    return SetString(key, text);
}

// Leaves out untouched when the key is missing, so a caller can put its default there first.
// GetInteger does the same.
bool ConfigFile::GetString(const String& key, String& out) const
{
    u32 index = FindKey(key);
    if (index == kInvalidIndex)
        return false;
    out = values[index];
    return true;
}

bool ConfigFile::GetInteger(const String& key, i32& out) const
{
    u32 index = FindKey(key);
    if (index == kInvalidIndex)
        return false;
    out = ParseInteger(values[index].GetBuffer());
    return true;
}

i32 ConfigFile::ParseInteger(const char* text)
{
    // strtol saturates instead of overflowing, which atoi leaves undefined.
    long value = std::strtol(text, nullptr, 10);
    // Needed where long has 64 bits: "3000000000" passes strtol unchanged and is cut to 2147483647
    // here.
    if (value > 0x7FFFFFFFL)
        return 0x7FFFFFFF;
    if (value < -0x7FFFFFFFL - 1)
        return static_cast<i32>(-0x7FFFFFFFL - 1);
    return static_cast<i32>(value);
}

} // namespace Corvane::ClientCore
