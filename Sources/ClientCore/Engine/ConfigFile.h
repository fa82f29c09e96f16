#pragma once

#include "EngineCore/LowLevel/Core/String.h"
#include "EngineCore/LowLevel/Core/Types.h"

namespace Corvane::ClientCore {

// The key=value store behind K7ZClient.cfg: at most 64 entries, kept in file order and then
// in order of addition, written back whole so that keys this client does not know survive.
class ConfigFile {
public:
    static constexpr EngineCore::u32 kMaxEntries = 64;
    static constexpr const char* kFileName = "K7ZClient.cfg";
    // Larger files are not configuration files: they are refused rather than read.
    static constexpr EngineCore::u32 kMaxFileSize = 1u << 20;

    // The given path, or the kernel data folder followed by the file name when it is empty;
    // with load, the file is read at once.
    void Open(bool load, const EngineCore::String& givenPath);
    EngineCore::u32 Load();
    EngineCore::u32 Save() const;

    bool SetString(const EngineCore::String& key, const EngineCore::String& value);
    bool SetInteger(const EngineCore::String& key, EngineCore::i32 value);
    bool GetString(const EngineCore::String& key, EngineCore::String& out) const;
    bool GetInteger(const EngineCore::String& key, EngineCore::i32& out) const;

    const EngineCore::String& GetPath() const { return path; }
    EngineCore::u32 GetCount() const { return count; }
    const EngineCore::String& GetKeyAt(EngineCore::u32 index) const { return keys[index]; }
    const EngineCore::String& GetValueAt(EngineCore::u32 index) const { return values[index]; }

    // The platform's atoi: leading blanks, an optional sign, digits; anything else gives 0.
    static EngineCore::i32 ParseInteger(const char* text);

private:
    EngineCore::u32 FindKey(const EngineCore::String& key) const;
    void AddLine(EngineCore::String& line);

    EngineCore::String path;
    EngineCore::u32 count = 0;
    EngineCore::String keys[kMaxEntries];
    EngineCore::String values[kMaxEntries];
};

} // namespace Corvane::ClientCore
