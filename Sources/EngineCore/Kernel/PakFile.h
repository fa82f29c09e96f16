#pragma once

#include "EngineCore/LowLevel/Core/Array.h"
#include "EngineCore/LowLevel/Core/Buffer.h"
#include "EngineCore/LowLevel/Core/GameBudget.h"
#include "EngineCore/LowLevel/Core/IntegerHashTable.h"
#include "EngineCore/LowLevel/Core/Mutex.h"
#include "EngineCore/LowLevel/Core/ProgressData.h"
#include "EngineCore/LowLevel/Core/ResourceLimits.h"
#include "EngineCore/LowLevel/Core/String.h"
#include "EngineCore/LowLevel/Core/Types.h"

#include <cstdio>

namespace Corvane::EngineCore {

class FileManager;
struct PakHeader;

// One pack file (".zpq"): a header, a scrambled table of entries and a data area, possibly a
// stretch of a larger file. The table is kept in memory, keyed by the CRC-32 of each entry's
// relative path; entries are served whole (CRC-tested and decompressed) or, from version 5, in
// stored pieces for streaming. Every lookup fails until the owner mounts the pack.
class PakFile : public ProgressData {
public:
    struct PakFileEntry {
        String name;
        u32 offset = 0;
        u32 storedSize = 0;
        u32 unpackedSize = 0;
        u32 crc = 0;
        u16 flags = 0;
    };

    // The plug-in handling of an opening pack: given the pack (mounted for the call), its
    // manifest keys in stored order, the game name and extension, it leaves in pluginFolder
    // where the plug-ins are (or empties it).
    using PluginStep = void (*)(PakFile& pack, const Array<u32>& manifestKeys, const String& gameName,
                                const String& gameFileExtension, String& pluginFolder);

    static constexpr u32 kHeaderSize = 25;
    static constexpr u32 kExtendedHeaderSize = 33;
    static constexpr u32 kHeaderMagic = 8;
    static constexpr u8 kFlagExtendedHeader = 0x40;
    static constexpr u8 kCompressionMask = 0x30;
    static constexpr u8 kCompressionZlib = 0x00;
    static constexpr u8 kCompressionLZMA = 0x10;
    static constexpr u16 kEntryUniqueContent = 0x04;
    // Uncompressed entries of version 4 and later are scrambled over this many leading bytes.
    static constexpr u32 kScrambledPrefix = 4096;
    static constexpr u32 kReadChunkSize = 524288;
    static constexpr u32 kMinimumEntrySize = 22;
    // What the second and later names of one stored entry may add to a pack's unpacked bytes, in all.
    static constexpr u32 kMaxSharedUnpackedBytes = 64u << 20;
    // Largest scratch buffer a pack keeps between whole reads. Only the game's own packs keep
    // one: a pack mounted under a name through the cache (a script can mount many) lets it go
    // after each read.
    static constexpr u32 kKeptScratchSize = 4u << 20;

    PakFile();
    ~PakFile() override;

    bool Open(const String& path, u32 baseOffset, String* gameName, const String& gameFileExtension,
              String* pluginFolder);
    void SetMounted(bool on) { mounted = on ? 1 : 0; }
    bool IsMounted() const { return mounted != 0; }
    // What the pack keeps between whole reads (its scratch buffer's capacity).
    u32 GetKeptScratchBytes();
    void Close();

    bool OpenFile(const String& path, Buffer* destination, u32* size, u32 offset, u32 length)
    {
        return ReadEntry(path, destination, size, offset, length) == EntryRead::Read;
    }
    // OpenFile that tells an entry refused for its size (one log line) from one that is absent
    // or unreadable.
    // A head, when given, is judged before the rest of a compressed entry is inflated; a head it
    // refuses makes the read Refused. Whole inflates give way to a due quit (the read fails).
    EntryRead ReadEntry(const String& path, Buffer* destination, u32* size, u32 offset, u32 length,
                        const EntryHead* head = nullptr);
    u32 GetFileCRC(const String& path) const;
    bool GetFileSizes(const String& path, u32* storedSize, u32* unpackedSize) const;
    bool ReadFile(const char* path, Buffer* scratch, Buffer* destination);

    static bool Verify(const String& path, u32 baseOffset, bool checkData);
    static bool VerifyFILE(std::FILE* file, u32 baseOffset, bool checkData);

    // Entries in ascending key order.
    u32 GetEntryCount() const { return entries.GetCount(); }
    const PakFileEntry& GetEntryAt(u32 index) const { return entries.GetValueAt(index); }
    u32 GetEntryKeyAt(u32 index) const { return entries.GetKeyAt(index); }
    const PakFileEntry* FindEntry(u32 key) const;
    // Takes an entry out of the table (the plug-in step stops serving extracted files).
    bool RemoveEntry(u32 key) { return entries.Remove(key); }
    static u32 ComputeKey(const char* relativePath);

    u8 GetVersion() const { return version; }
    u8 GetFlags() const { return flags; }
    const u8* GetKey() const { return key; }
    u32 GetBaseOffset() const { return baseOffset; }
    u32 GetDataStart() const { return dataStart; }
    u32 GetFileSize() const { return fileSize; }
    u32 GetHeaderSize() const { return headerSize; }
    const String& GetPath() const { return path; }
    const String& GetMountName() const { return mountName; }
    void SetMountName(const String& name)
    {
        mountName = name;
        named = 1;
    }
    // Whether the pack was given a mount name (the cache's packs; a name may be empty).
    bool IsNamedMount() const { return named != 0; }

    static void SetExtractPlugins(bool on);
    static bool GetExtractPlugins();
    static void SetExternalPlugins(bool on);
    static bool GetExternalPlugins();
    static void SetPluginStep(PluginStep step);
    static PluginStep GetPluginStep();

    // The file manager that lists this pack; its pack-read mutex guards reads of the FILE.
    void SetFileManager(FileManager* owner) { fileManager = owner; }
    FileManager* GetFileManager() const { return fileManager; }

    // A table record while the table is read (defined where the table is parsed).
    struct ParsedEntry;

    // What the game budget counts for each entry the table keeps, beside its name's bytes: the
    // entry and its key, and a name's terminator and block header.
    static constexpr u32 kHeldPerEntry = sizeof(PakFileEntry) + sizeof(u32) + 16;
    // What an open holds at most for each record it reads, beside the names: its parse and
    // sort key, and the entry it may become.
    static const u32 kHeldPerRecordWhileOpening;
    // What the game budget holds for the open pack's table.
    u64 GetTableBudgetBytes() const { return tableShare.GetBytes(); }

private:
    enum class Form { Compressed, Plain, Corrupt };

    bool ReadHeader(u32 offset, PakHeader& header);
    bool ReadEntries(const PakHeader& header, String* gameName, u32 gameFolderLength, const String& gameFileExtension);
    bool DropSharedStreams(Array<ParsedEntry>& parsed, u32& winners);
    static bool MarkUniqueContent(Array<ParsedEntry>& parsed, u32 winners);
    bool FillTable(Array<ParsedEntry>& parsed, const Array<u64>& byKey, u64& kept);
    static bool NameIs(const u8* bytes, u32 length, const char* text, bool atEnd);
    void NoteSpecialName(const u8* bytes, const ParsedEntry& entry, String* gameName, u32 gameFolderLength,
                         const String& gameFileExtension);
    void RunPluginStep(const String* gameName, const String& gameFileExtension, String* pluginFolder);

    const PakFileEntry* FindRelative(const char* lookupPath) const;
    // Whole reads of an entry past the limit of its kind are refused before anything is read;
    // lookups that read nothing ask silently.
    static bool MayReadWhole(const PakFileEntry& entry);
    static bool FitsLimit(const PakFileEntry& entry);
    bool ReadStored(const PakFileEntry& entry, u32 at, u32 count, Buffer& into, bool append);
    Form IdentifyForm(const PakFileEntry& entry, Buffer& stored, u32& computedCrc) const;
    bool MayBeStoredPlain(const PakFileEntry& entry) const;
    static bool TakePlain(const Buffer& stored, Buffer& destination, u32* size);
    // What a whole read's inflate asks between its stretches: the head's judge, then the quit.
    struct InflateWatch;
    bool DecodeWhole(const PakFileEntry& entry, Buffer& stored, Buffer& destination, u32* size, bool quiet,
                     InflateWatch& watch);
    bool Decompress(const Buffer& stored, u32 unpackedSize, u32 spare, bool exact, Buffer& destination,
                    InflateWatch& watch) const;
    bool ReadPart(const PakFileEntry& entry, Buffer& destination, u32* size, u32 offset, u32 length);
    void Unscramble(Buffer& bytes, u32 start, u32 count, u32 keyPosition) const;
    u32 EntryKeyPosition(const PakFileEntry& entry) const;
    Mutex& ReadMutex();

    std::FILE* file = nullptr;
    u8 version = 6;
    u8 flags = 0;
    u8 key[4] = {};
    u32 baseOffset = 0;
    u32 dataStart = 0;
    u32 fileSize = 0;
    u32 tableEnd = 0;
    u32 declaredEntryCount = 0;
    u8 mounted = 0;
    u8 named = 0;
    bool gameFound = false;
    IntegerHashTable<PakFileEntry> entries;
    // The table's entries and names, in the game budget while the pack is open.
    GameBudgetShare tableShare;
    Array<u32> manifestKeys;
    String path;
    String mountName;
    u32 headerSize = kExtendedHeaderSize;
    FileManager* fileManager = nullptr;
    // Guards the FILE while no file manager lists the pack.
    Mutex ownReadMutex;
    Mutex readScratchMutex;
    Buffer readScratch;
};

} // namespace Corvane::EngineCore
