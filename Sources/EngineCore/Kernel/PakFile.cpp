#include "EngineCore/Kernel/PakFile.h"

#include "EngineCore/HighLevel/AI/ScriptInterrupt.h"
#include "EngineCore/Kernel/FileManager.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/KernelSettings.h"
#include "EngineCore/LowLevel/Core/Buffer.h"
#include "EngineCore/LowLevel/Core/Compression.h"
#include "EngineCore/LowLevel/Core/Crc32.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/LogBudget.h"
#include "EngineCore/LowLevel/Core/ResourceLimits.h"
#include "EngineCore/LowLevel/System/System.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <atomic>
#include <cstring>

namespace Corvane::EngineCore {

namespace {

std::atomic<bool> extractPlugins{true};
std::atomic<bool> externalPlugins{false};
std::atomic<PakFile::PluginStep> pluginStep{nullptr};

u32 LoadU32(const u8* bytes)
{
    return u32(bytes[0]) | u32(bytes[1]) << 8 | u32(bytes[2]) << 16 | u32(bytes[3]) << 24;
}

u16 LoadU16(const u8* bytes)
{
    return static_cast<u16>(bytes[0] | bytes[1] << 8);
}

bool TableCheckMatches(u32 tableCrc, u32 checkValue)
{
    return checkValue == tableCrc || checkValue == tableCrc + KernelSettings::kPakTableCheckOffset;
}

// Scrambling is a repeating 4-byte XOR; applying it twice restores the bytes.
void XorKey(u8* bytes, u32 count, const u8* key, u32 keyPosition)
{
    u32 k = keyPosition & 3;
    u32 j = 0;
    for (; j < count && k != 0; ++j, k = (k + 1) & 3)
        bytes[j] ^= key[k];
    u32 half;
    std::memcpy(&half, key, 4);
    const u64 word = u64(half) << 32 | half;
    for (; j + 8 <= count; j += 8) {
        u64 value;
        std::memcpy(&value, bytes + j, 8);
        value ^= word;
        std::memcpy(bytes + j, &value, 8);
    }
    for (k = 0; j < count; ++j, k = (k + 1) & 3)
        bytes[j] ^= key[k];
}

} // namespace

// The fields of a pack header, as both the reader and the verifier take them.
struct PakHeader {
    u8 version = 0;
    u8 flags = 0;
    u8 key[4] = {};
    u32 entryCount = 0;
    u32 tableEnd = 0;
    u32 headerSize = 0;

    // False when the magic word is wrong or the table cannot lie between header and file end.
    bool Parse(const u8* bytes, u32 baseOffset, u32 fileSize)
    {
        version = bytes[0] & 0x0F;
        flags = bytes[0] & 0xF0;
        if (LoadU32(bytes + 1) != PakFile::kHeaderMagic)
            return false;
        std::memcpy(key, bytes + 13, 4);
        entryCount = LoadU32(bytes + 17);
        tableEnd = LoadU32(bytes + 21);
        headerSize = (flags & PakFile::kFlagExtendedHeader) ? PakFile::kExtendedHeaderSize : PakFile::kHeaderSize;
        return tableEnd >= headerSize && u64(baseOffset) + tableEnd <= fileSize;
    }
    u32 CheckValue() const { return LoadU32(key); }
    u32 TableSize() const { return tableEnd - headerSize; }
    // What the header alone shows of a table past the limits: the records it lists and its bytes.
    bool ListsTooMany() const { return entryCount > ResourceLimits::kMaxPackEntries; }
    bool HoldsTooMany() const { return TableSize() > ResourceLimits::kMaxPackTableBytes; }
};

namespace {

bool ReadHeaderBytes(std::FILE* file, u32 baseOffset, u32 fileSize, u8* header)
{
    if (fileSize < PakFile::kExtendedHeaderSize || u64(baseOffset) + PakFile::kExtendedHeaderSize > fileSize)
        return false;
    return System::ReadFileAt(header, 1, PakFile::kExtendedHeaderSize, file, baseOffset) ==
           PakFile::kExtendedHeaderSize;
}

} // namespace

// One parsed table record, before it enters the table.
struct PakFile::ParsedEntry {
    u32 key = 0;
    u32 nameStart = 0;
    u32 nameLength = 0;
    u32 offset = 0;
    u32 storedSize = 0;
    u32 unpackedSize = 0;
    u32 crc = 0;
    u16 flags = 0;
    bool winner = false;
    // Its stored bytes are another kept entry's: not served, nor searched for the game file.
    bool dropped = false;
    // The name, copied once out of the table as it is read; the winner's moves into its entry.
    String name;
};

const u32 PakFile::kHeldPerRecordWhileOpening = sizeof(PakFile::ParsedEntry) + sizeof(u64) + PakFile::kHeldPerEntry;

namespace {

// Reads one record at position; false when it does not fit in the table.
bool ParseRecord(const u8* table, u32 tableSize, u32& position, PakFile::ParsedEntry& out)
{
    if (tableSize - position < 4)
        return false;
    const u32 nameLength = LoadU32(table + position);
    if (nameLength > tableSize - position - 4 || tableSize - position - 4 - nameLength < 18)
        return false;
    const u8* record = table + position + 4 + nameLength;
    out.nameStart = position + 4;
    out.nameLength = nameLength;
    out.offset = LoadU32(record);
    out.storedSize = LoadU32(record + 4);
    out.unpackedSize = LoadU32(record + 8);
    out.crc = LoadU32(record + 12);
    out.flags = LoadU16(record + 16);
    position += PakFile::kMinimumEntrySize + nameLength;
    return true;
}

bool EntryInsideFile(u32 dataStart, u32 offset, u32 storedSize, u32 fileSize)
{
    return u64(dataStart) + offset + storedSize <= fileSize;
}

// Positioned reads of the pack's descriptor: one call per read, and no stream buffer between
// the file and the destination.
u32 ReadAt(int descriptor, u8* destination, u32 count, u64 position)
{
    u32 done = 0;
    while (done < count) {
        const ssize_t read = pread(descriptor, destination + done, count - done, static_cast<off_t>(position + done));
        if (read < 0 && errno == EINTR)
            continue;
        if (read <= 0)
            break;
        done += static_cast<u32>(read);
    }
    return done;
}

// Key of a name: the CRC of its bytes up to the first NUL.
u32 KeyOfBytes(const u8* bytes, u32 length)
{
    const void* nul = std::memchr(bytes, 0, length);
    const u32 n = nul != nullptr ? static_cast<u32>(static_cast<const u8*>(nul) - bytes) : length;
    return Crc32::Compute(n, bytes, 0);
}

// The two-byte header of a zlib stream: deflate, a valid check and no preset dictionary.
bool LooksLikeZlibStream(const u8* bytes, u32 count)
{
    return count >= 2 && (bytes[0] & 0x0F) == 8 && (bytes[0] >> 4) <= 7 && (bytes[1] & 0x20) == 0 &&
           (u32(bytes[0]) << 8 | bytes[1]) % 31 == 0;
}

enum class TableWalk { Done, Broken, LongName };

// The table arrives in chunks: each is unscrambled with the key running on across chunks and
// added to the CRC, and each record it completes is checked against the file and handed to
// `visit` (false stops the walk) with its name's bytes, in stored order. A record cut by a chunk
// end waits in `pending` for the rest of its bytes; a name's length is checked before any of its
// bytes are read, so that nothing but a chunk and one record is ever held. `nameLength` tells
// the length of a name past the limit.
template <typename Visit>
TableWalk WalkTable(std::FILE* file, u32 baseOffset, u32 fileSize, const PakHeader& header, u32& tableCrc,
                    u32& nameLength, Visit&& visit)
{
    const u32 tableSize = header.TableSize();
    const u32 dataStart = baseOffset + header.tableEnd;
    Buffer pending;
    u32 parsed = 0;
    tableCrc = 0;
    for (u32 done = 0; done < tableSize;) {
        const u32 chunk = std::min(tableSize - done, PakFile::kReadChunkSize);
        const u32 start = pending.GetLength();
        if (!pending.MakeRoom(chunk) || !pending.SetDataSize(start + chunk))
            return TableWalk::Broken;
        u8* bytes = pending.GetData() + start;
        if (System::ReadFileAt(bytes, 1, chunk, file, baseOffset + header.headerSize + done) != chunk)
            return TableWalk::Broken;
        XorKey(bytes, chunk, header.key, done);
        tableCrc = Crc32::Compute(chunk, bytes, tableCrc);
        done += chunk;

        u32 position = 0;
        PakFile::ParsedEntry entry;
        while (parsed < header.entryCount) {
            if (pending.GetLength() - position >= 4 &&
                LoadU32(pending.GetData() + position) > ResourceLimits::kMaxPackEntryNameBytes) {
                nameLength = LoadU32(pending.GetData() + position);
                return TableWalk::LongName;
            }
            if (!ParseRecord(pending.GetData(), pending.GetLength(), position, entry))
                break;
            if (!EntryInsideFile(dataStart, entry.offset, entry.storedSize, fileSize) ||
                !visit(entry, pending.GetData() + entry.nameStart))
                return TableWalk::Broken;
            ++parsed;
        }
        if (parsed == header.entryCount)
            pending.SetDataSize(0);
        else
            pending.RemoveFromStart(position);
    }
    return parsed == header.entryCount ? TableWalk::Done : TableWalk::Broken;
}

} // namespace

PakFile::PakFile() = default;

PakFile::~PakFile()
{
    Close();
}

void PakFile::SetExtractPlugins(bool on)
{
    extractPlugins.store(on);
}

bool PakFile::GetExtractPlugins()
{
    return extractPlugins.load();
}

void PakFile::SetExternalPlugins(bool on)
{
    externalPlugins.store(on);
}

bool PakFile::GetExternalPlugins()
{
    return externalPlugins.load();
}

void PakFile::SetPluginStep(PluginStep step)
{
    pluginStep.store(step);
}

PakFile::PluginStep PakFile::GetPluginStep()
{
    return pluginStep.load();
}

u32 PakFile::ComputeKey(const char* relativePath)
{
    return Crc32::ComputeString(relativePath, 0);
}

// -----------------------------------------------------------------------------------------
// Opening and closing

bool PakFile::Open(const String& newPath, u32 newBaseOffset, String* gameName, const String& gameFileExtension,
                   String* pluginFolder)
{
    if (newPath.IsEmpty())
        return false;
    if (file != nullptr)
        Close();
    path = newPath;
    file = std::fopen(path.GetBuffer(), "rb");
    if (file == nullptr)
        return false;
    baseOffset = newBaseOffset;
    fileSize = System::GetFileSize(file);
    PakHeader header;
    if (!ReadHeader(newBaseOffset, header))
        return false;
    // Refused from the header, before the table is read or anything is made for its records.
    if (header.ListsTooMany()) {
        Log::WarningF(LogCategory::LoadSave, "Pack '%s' refused: its table lists %u entries, more than the %u a pack may hold",
                      path.GetBuffer(), declaredEntryCount, ResourceLimits::kMaxPackEntries);
        return false;
    }
    if (header.HoldsTooMany()) {
        Log::WarningF(LogCategory::LoadSave, "Pack '%s' refused: its table holds %u bytes, more than the %u a pack's table may hold",
                      path.GetBuffer(), header.TableSize(), ResourceLimits::kMaxPackTableBytes);
        return false;
    }
    if (declaredEntryCount > header.TableSize() / kMinimumEntrySize)
        return false;
    // What the open holds at most, taken before anything is read: every name (at most the
    // table's bytes) and each record's parse, entry and key.
    if (!tableShare.Take(u64(header.TableSize()) + u64(declaredEntryCount) * kHeldPerRecordWhileOpening, "Pack table"))
        return false;
    const u32 gameFolderLength = gameName != nullptr ? gameName->GetCharacterCount() : 0;
    if (!ReadEntries(header, gameName, gameFolderLength, gameFileExtension)) {
        entries.RemoveAll(true);
        manifestKeys.RemoveAll(true, true);
        tableShare.Give();
        return false;
    }
    if (pluginFolder != nullptr)
        RunPluginStep(gameName, gameFileExtension, pluginFolder);
    return true;
}

bool PakFile::ReadHeader(u32 offset, PakHeader& header)
{
    u8 bytes[kExtendedHeaderSize];
    if (!ReadHeaderBytes(file, offset, fileSize, bytes) || !header.Parse(bytes, offset, fileSize))
        return false;
    version = header.version;
    flags = header.flags;
    std::memcpy(key, header.key, 4);
    headerSize = header.headerSize;
    tableEnd = header.tableEnd;
    declaredEntryCount = header.entryCount;
    dataStart = offset + tableEnd;
    return true;
}

// Records are read in stored order, a chunk of the table at a time, each name copied once out
// of it; the first record with a given key wins and later ones are dropped. One sort of (key,
// stored index) pairs finds the winners and gives them in ascending key order, the order the
// table keeps, so each is appended at its end and its name moved in. The work is linear in the
// table's bytes but for that sort, and nothing is kept of the table's bytes but the names.
bool PakFile::ReadEntries(const PakHeader& header, String* gameName, u32 gameFolderLength,
                          const String& gameFileExtension)
{
    Array<ParsedEntry> parsed;
    Array<u64> byKey;
    if (declaredEntryCount > 0 && (!parsed.Grow(declaredEntryCount) || !byKey.Grow(declaredEntryCount)))
        return false;
    u32 tableCrc = 0;
    u32 nameLength = 0;
    const TableWalk walk = WalkTable(file, baseOffset, fileSize, header, tableCrc, nameLength,
                                     [&](const ParsedEntry& record, const u8* name) {
        const u32 index = parsed.AddEmpty(1, true);
        if (index == kInvalidIndex)
            return false;
        ParsedEntry& entry = parsed[index];
        entry = record;
        entry.key = KeyOfBytes(name, record.nameLength);
        entry.name.AppendBytes(record.nameLength, reinterpret_cast<const char*>(name));
        if (record.nameLength > 0 && name[0] != 0 && entry.name.IsEmpty())
            return false;
        byKey.Add(u64(entry.key) << 32 | index);
        return true;
    });
    if (walk == TableWalk::LongName)
        Log::WarningF(LogCategory::LoadSave, "Pack '%s' refused: an entry's name holds %u bytes, more than the %u a name may hold",
                      path.GetBuffer(), nameLength, ResourceLimits::kMaxPackEntryNameBytes);
    if (walk != TableWalk::Done)
        return false;
    if (version >= 2 && !TableCheckMatches(tableCrc, LoadU32(key)))
        return false;
    std::sort(byKey.begin(), byKey.end());
    u32 winners = 0;
    for (u32 i = 0; i < byKey.GetCount(); ++i) {
        if (i == 0 || byKey[i] >> 32 != byKey[i - 1] >> 32) {
            parsed[static_cast<u32>(byKey[i])].winner = true;
            ++winners;
        }
    }
    if (!DropSharedStreams(parsed, winners))
        return false;
    if (version < 6 && !MarkUniqueContent(parsed, winners))
        return false;
    for (const ParsedEntry& entry : parsed)
        NoteSpecialName(reinterpret_cast<const u8*>(entry.name.GetBuffer()), entry, gameName, gameFolderLength,
                        gameFileExtension);
    u64 kept = 0;
    if (!FillTable(parsed, byKey, kept))
        return false;
    // The pack keeps its entries and their names; the rest of the open's work goes now.
    tableShare.ShrinkTo(kept);
    return true;
}

// A record whose stored bytes overlap a kept one's is dropped: each name would inflate the same
// bytes again, so a small pack could make the player inflate gigabytes. A second name for exactly
// the same entry (same offset, sizes and CRC) is kept while such names add at most
// kMaxSharedUnpackedBytes to the pack in all, in offset order. Records are taken by offset, the
// first in stored order first; one line names the pack and the first name it lost.
bool PakFile::DropSharedStreams(Array<ParsedEntry>& parsed, u32& winners)
{
    Array<u64> byOffset;
    if (winners > 0 && !byOffset.Grow(winners))
        return false;
    for (u32 i = 0; i < parsed.GetCount(); ++i)
        if (parsed[i].winner && parsed[i].storedSize > 0)
            byOffset.Add(u64(parsed[i].offset) << 32 | i);
    std::sort(byOffset.begin(), byOffset.end());
    u32 owner = kInvalidIndex;
    u64 ownerEnd = 0;
    u64 sharedBytes = 0;
    u32 dropped = 0;
    u32 firstDropped = kInvalidIndex;
    for (const u64 pair : byOffset) {
        ParsedEntry& entry = parsed[static_cast<u32>(pair)];
        const u64 end = u64(entry.offset) + entry.storedSize;
        if (owner == kInvalidIndex || entry.offset >= ownerEnd) {
            owner = static_cast<u32>(pair);
            ownerEnd = end;
            continue;
        }
        const ParsedEntry& first = parsed[owner];
        const bool sameEntry = entry.offset == first.offset && entry.storedSize == first.storedSize &&
                               entry.unpackedSize == first.unpackedSize && entry.crc == first.crc;
        if (sameEntry && sharedBytes + entry.unpackedSize <= kMaxSharedUnpackedBytes) {
            sharedBytes += entry.unpackedSize;
            continue;
        }
        entry.winner = false;
        entry.dropped = true;
        --winners;
        ++dropped;
        if (firstDropped == kInvalidIndex || static_cast<u32>(pair) < firstDropped)
            firstDropped = static_cast<u32>(pair);
    }
    if (dropped > 0)
        Log::WarningF(LogCategory::LoadSave,
                      "Pack '%s': %u entries whose stored bytes another entry holds were dropped (the first: '%s')",
                      path.GetBuffer(), dropped, parsed[firstDropped].name.GetBuffer());
    return true;
}

// Versions before 6 do not store the unique-content flag: every entry gets it, except one
// whose CRC an earlier entry of the table already has at another data offset. The winners are
// grouped by CRC, in stored order within a group.
bool PakFile::MarkUniqueContent(Array<ParsedEntry>& parsed, u32 winners)
{
    Array<u64> byCrc;
    if (winners > 0 && !byCrc.Grow(winners))
        return false;
    for (u32 i = 0; i < parsed.GetCount(); ++i)
        if (parsed[i].winner)
            byCrc.Add(u64(parsed[i].crc) << 32 | i);
    std::sort(byCrc.begin(), byCrc.end());
    for (u32 first = 0, end = 0; first < byCrc.GetCount(); first = end) {
        const u32 crc = static_cast<u32>(byCrc[first] >> 32);
        const u32 firstOffset = parsed[static_cast<u32>(byCrc[first])].offset;
        bool severalOffsets = false;
        for (end = first; end < byCrc.GetCount() && static_cast<u32>(byCrc[end] >> 32) == crc; ++end) {
            ParsedEntry& entry = parsed[static_cast<u32>(byCrc[end])];
            const bool elsewhere = end > first && (severalOffsets || entry.offset != firstOffset);
            if (elsewhere)
                entry.flags &= static_cast<u16>(~kEntryUniqueContent);
            else
                entry.flags |= kEntryUniqueContent;
            severalOffsets = severalOffsets || entry.offset != firstOffset;
        }
    }
    return true;
}

// The winners in ascending key order: each lands at the end of the table, filled in place;
// `kept` counts what the table then holds.
bool PakFile::FillTable(Array<ParsedEntry>& parsed, const Array<u64>& byKey, u64& kept)
{
    for (const u64 pair : byKey) {
        ParsedEntry& entry = parsed[static_cast<u32>(pair)];
        if (!entry.winner)
            continue;
        if (!entries.AddEmpty(entry.key))
            return false;
        PakFileEntry& value = entries.GetValueAt(entries.GetCount() - 1);
        kept += kHeldPerEntry + entry.name.GetCharacterCount();
        value.name = std::move(entry.name);
        value.offset = entry.offset;
        value.storedSize = entry.storedSize;
        value.unpackedSize = entry.unpackedSize;
        value.crc = entry.crc;
        value.flags = entry.flags;
    }
    return true;
}

bool PakFile::NameIs(const u8* bytes, u32 length, const char* text, bool atEnd)
{
    const u32 n = static_cast<u32>(std::strlen(text));
    return n <= length && std::memcmp(bytes + (atEnd ? length - n : 0), text, n) == 0;
}

// A plug-in manifest puts its key on the manifest list once, by the record that wins it; the
// game file is the first name in stored order that ends with the game file extension.
void PakFile::NoteSpecialName(const u8* bytes, const ParsedEntry& entry, String* gameName, u32 gameFolderLength,
                              const String& gameFileExtension)
{
    // The name as the entry's String holds it: its bytes, none when the first is a NUL.
    const u32 length = entry.nameLength > 0 && bytes[0] != 0 ? entry.nameLength : 0;
    if (entry.winner && NameIs(bytes, length, "Plugins", false) && NameIs(bytes, length, "Manifest.xml", true))
        manifestKeys.Add(entry.key);
    if (gameName == nullptr || gameFound || entry.dropped || gameFileExtension.IsEmpty() ||
        !NameIs(bytes, length, gameFileExtension.GetBuffer(), true))
        return;
    // A name too short to hold the game folder, a name, a dot and the extension is no match.
    const u32 cut = gameFileExtension.GetCharacterCount() + 1;
    if (length <= gameFolderLength + cut)
        return;
    String found;
    found.AppendBytes(length - gameFolderLength - cut, reinterpret_cast<const char*>(bytes) + gameFolderLength);
    *gameName = found;
    gameFound = true;
    Log::MessageF(LogCategory::Debug, "Found entry for : %s", gameName->GetBuffer());
}

void PakFile::RunPluginStep(const String* gameName, const String& gameFileExtension, String* pluginFolder)
{
    const PluginStep step = pluginStep.load();
    if (manifestKeys.IsEmpty() || step == nullptr) {
        pluginFolder->Empty();
        return;
    }
    const u8 wasMounted = mounted;
    mounted = 1;
    step(*this, manifestKeys, gameName != nullptr ? *gameName : String(), gameFileExtension, *pluginFolder);
    mounted = wasMounted;
}

u32 PakFile::GetKeptScratchBytes()
{
    readScratchMutex.Lock();
    const u32 bytes = readScratch.GetCapacity();
    readScratchMutex.Unlock();
    return bytes;
}

void PakFile::Close()
{
    if (fileManager != nullptr)
        fileManager->RemovePakFile(this);
    fileManager = nullptr;
    entries.RemoveAll(true);
    manifestKeys.RemoveAll(true, true);
    tableShare.Give();
    readScratchMutex.Lock();
    readScratch.Reallocate(0);
    readScratchMutex.Unlock();
    gameFound = false;
    if (file != nullptr) {
        std::fclose(file);
        file = nullptr;
        Log::MessageF(LogCategory::None, "Closed PAK '%s'", path.GetBuffer());
    }
}

// -----------------------------------------------------------------------------------------
// Lookups

const PakFile::PakFileEntry* PakFile::FindEntry(u32 entryKey) const
{
    u32 index;
    return entries.SearchIndex(entryKey, index) ? &entries.GetValueAt(index) : nullptr;
}

const PakFile::PakFileEntry* PakFile::FindRelative(const char* lookupPath) const
{
    if (!mounted || lookupPath == nullptr)
        return nullptr;
    return FindEntry(ComputeKey(FileManager::SkipDataFolder(lookupPath)));
}

u32 PakFile::GetFileCRC(const String& lookupPath) const
{
    const PakFileEntry* entry = FindRelative(lookupPath.GetBuffer());
    return entry != nullptr && (entry->flags & kEntryUniqueContent) ? entry->crc : 0;
}

bool PakFile::MayReadWhole(const PakFileEntry& entry)
{
    return ResourceLimits::AllowsEntry(entry.name.GetBuffer(), entry.storedSize, entry.unpackedSize);
}

bool PakFile::FitsLimit(const PakFileEntry& entry)
{
    return ResourceLimits::FitsEntry(entry.name.GetBuffer(), entry.storedSize, entry.unpackedSize);
}

// The file manager reserves the unpacked size for a read to come: an entry past its limit has none.
bool PakFile::GetFileSizes(const String& lookupPath, u32* storedSize, u32* unpackedSize) const
{
    const PakFileEntry* entry = FindRelative(lookupPath.GetBuffer());
    if (entry == nullptr || !FitsLimit(*entry))
        return false;
    if (storedSize != nullptr)
        *storedSize = entry->storedSize;
    if (unpackedSize != nullptr)
        *unpackedSize = entry->unpackedSize;
    return true;
}

// -----------------------------------------------------------------------------------------
// Reading entries

Mutex& PakFile::ReadMutex()
{
    return fileManager != nullptr ? fileManager->GetPakReadMutex() : ownReadMutex;
}

u32 PakFile::EntryKeyPosition(const PakFileEntry& entry) const
{
    if (version >= 4)
        return 0;
    return (tableEnd + entry.offset - headerSize) & 3;
}

// Reads count stored bytes of the entry from byte `at` on, after what `into` holds when
// appending, else in place of it. False unless every byte arrived.
bool PakFile::ReadStored(const PakFileEntry& entry, u32 at, u32 count, Buffer& into, bool append)
{
    const u32 start = append ? into.GetLength() : 0;
    // Parts appended one after another grow the buffer by the growth rule, not to each exact end.
    if (u64(start) + count > 0xFFFFFFF0u || !(append ? into.MakeRoom(count) : into.Reserve(count)))
        return false;
    if (count == 0)
        return into.SetDataSize(start);
    Mutex& lock = ReadMutex();
    lock.Lock();
    const u32 read = file != nullptr ? ReadAt(fileno(file), into.GetData() + start, count, u64(dataStart) + entry.offset + at) : 0;
    lock.Unlock();
    into.SetDataSize(start + read);
    return read == count;
}

void PakFile::Unscramble(Buffer& bytes, u32 start, u32 count, u32 keyPosition) const
{
    if (start >= bytes.GetLength())
        return;
    count = std::min(count, bytes.GetLength() - start);
    XorKey(bytes.GetData() + start, count, key, keyPosition);
}

// A whole inflate asks, after the entry's head (when a loader gave one) and then every few MiB,
// whether the loader accepts the head and whether a quit is due: either ends it there.
struct PakFile::InflateWatch {
    static constexpr u32 kStep = 4u << 20;

    const EntryHead* head = nullptr;
    u32 fileSize = 0;
    bool headJudged = false;
    bool headRefused = false;
    bool quit = false;

    static bool GoOn(void* context, const u8* produced, u32 count)
    {
        InflateWatch& self = *static_cast<InflateWatch*>(context);
        if (self.JudgesHead() && !self.headJudged && count >= self.head->size) {
            self.headJudged = true;
            if (!self.head->accepts(self.head->context, produced, self.fileSize)) {
                self.headRefused = true;
                return false;
            }
        }
        if (self.headJudged && self.head->goesOn != nullptr &&
            !self.head->goesOn(self.head->context, produced, count, self.fileSize)) {
            self.headRefused = true;
            return false;
        }
        if (ScriptInterrupt::WorkDue()) {
            self.quit = true;
            return false;
        }
        return true;
    }
    bool JudgesHead() const { return head != nullptr && head->accepts != nullptr && head->size < fileSize; }
    Compression::Watch For(u32 unpackedSize)
    {
        fileSize = unpackedSize;
        Compression::Watch watch;
        watch.firstStop = JudgesHead() ? head->size : kStep;
        watch.step = kStep;
        watch.goOn = &GoOn;
        watch.context = this;
        return watch;
    }
    bool Ended() const { return headRefused || quit; }
};

// With `exact`, a stream counts only when it ends cleanly after exactly unpackedSize bytes.
bool PakFile::Decompress(const Buffer& stored, u32 unpackedSize, u32 spare, bool exact, Buffer& destination,
                         InflateWatch& inflateWatch) const
{
    // The destination is the inflater's bound: it stops at the entry's unpacked size, which the
    // limit of the entry's kind has bounded before the read.
    if (u64(unpackedSize) + spare > 0xFFFFFFF0u || !destination.Reserve(std::max(unpackedSize + spare, 1u)))
        return false;
    destination.SetDataSize(0);
    const u8* source = stored.GetData();
    const u32 sourceSize = stored.GetLength();
    u32 produced = unpackedSize;
    bool decoded = false;
    const Compression::Watch watch = inflateWatch.For(unpackedSize);
    if (version <= 2) {
        decoded = Compression::DecompressNRV2B(source, sourceSize, destination.GetData(), &produced, &watch);
    } else if ((flags & kCompressionMask) == kCompressionLZMA) {
        // An empty file is an LZMA stream that ends at once; the plain decoder counts that as a failure.
        if (exact || unpackedSize == 0)
            decoded = Compression::DecompressLZMAExact(source, sourceSize, destination.GetData(), unpackedSize, &watch);
        else
            decoded = Compression::DecompressLZMA(source, sourceSize, destination.GetData(), &produced, &watch);
    } else if ((flags & kCompressionMask) == kCompressionZlib) {
        // Bytes that may be a plain file are not handed to zlib unless they begin like its
        // streams: a plain file read would otherwise log zlib's failure each time.
        if (!exact || LooksLikeZlibStream(source, sourceSize))
            decoded = Compression::DecompressZlib(source, sourceSize, destination.GetData(), &produced, &watch);
    }
    if (!decoded || (exact && produced != unpackedSize))
        return false;
    return destination.SetDataSize(produced);
}

// The stored bytes, fully unscrambled, are tried as a compressed entry first, then as an
// uncompressed one (only its first bytes scrambled). Both tests use the entry's CRC.
PakFile::Form PakFile::IdentifyForm(const PakFileEntry& entry, Buffer& stored, u32& computedCrc) const
{
    const u32 count = stored.GetLength();
    Unscramble(stored, 0, count, EntryKeyPosition(entry));
    computedCrc = Crc32::Compute(count, stored.GetData(), 0);
    if (computedCrc == entry.crc)
        return Form::Compressed;
    if (version < 4)
        return Form::Corrupt;
    // Scramble back all but the first bytes: the uncompressed form.
    if (count > kScrambledPrefix)
        Unscramble(stored, kScrambledPrefix, count - kScrambledPrefix, kScrambledPrefix);
    computedCrc = Crc32::Compute(count, stored.GetData(), 0);
    return computedCrc == entry.crc ? Form::Plain : Form::Corrupt;
}

// An entry whose stored size equals its unpacked size may hold a compressed stream or the file
// as it is. Where the plain form is scrambled exactly like the compressed one (all of it before
// version 4, the leading bytes from version 4), both pass the first CRC test and the format
// cannot tell them apart.
bool PakFile::MayBeStoredPlain(const PakFileEntry& entry) const
{
    return entry.storedSize == entry.unpackedSize && (version < 4 || entry.storedSize <= kScrambledPrefix);
}

bool PakFile::TakePlain(const Buffer& stored, Buffer& destination, u32* size)
{
    destination.SetDataSize(0);
    if (!destination.AddData(stored.GetLength(), stored.GetData()))
        return false;
    if (size != nullptr)
        *size = stored.GetLength();
    return true;
}

bool PakFile::DecodeWhole(const PakFileEntry& entry, Buffer& stored, Buffer& destination, u32* size, bool quiet,
                          InflateWatch& watch)
{
    // An empty entry holds nothing to decompress or scramble: it is an empty file.
    if (entry.storedSize == 0 && entry.crc == 0) {
        destination.SetDataSize(0);
        if (size != nullptr)
            *size = 0;
        return true;
    }
    u32 computedCrc = 0;
    switch (IdentifyForm(entry, stored, computedCrc)) {
    case Form::Compressed: {
        // Such an entry is taken decoded only when its stream gives exactly the unpacked size,
        // else as it is stored.
        const bool mayBePlain = MayBeStoredPlain(entry);
        // Whole reads leave one spare byte after the contents; the worker's buffers are sized exactly.
        if (Decompress(stored, entry.unpackedSize, quiet ? 0 : 1, mayBePlain, destination, watch)) {
            if (size != nullptr)
                *size = entry.unpackedSize;
            return true;
        }
        // A head the loader refused has had its line; a quit ends the read without one.
        if (watch.Ended())
            return false;
        if (mayBePlain)
            return TakePlain(stored, destination, size);
        if (!quiet) {
            // A game can ask for a broken entry in a loop: its lines go through the game's log budget.
            LogBudget::GameWarning(LogCategory::None, "PakFile::OpenFile : decompression failed, file has been corrupted");
            Kernel::GetInstance()->NotifyDataCorruption();
        }
        return false;
    }
    case Form::Plain:
        return TakePlain(stored, destination, size);
    case Form::Corrupt:
        break;
    }
    if (!quiet && LogBudget::Game().Admit(80))
        Log::WarningF(LogCategory::None, "PakFile::OpenFile : Open file CRC Check failed (%#08x != %#08x)", computedCrc,
                      entry.crc);
    return false;
}

EntryRead PakFile::ReadEntry(const String& lookupPath, Buffer* destination, u32* size, u32 offset, u32 length,
                             const EntryHead* head)
{
    if (destination == nullptr)
        return EntryRead::Absent;
    const PakFileEntry* entry = FindRelative(lookupPath.GetBuffer());
    if (entry == nullptr)
        return EntryRead::Absent;
    if (version >= 5 && (offset != 0 || length != 0))
        return ReadPart(*entry, *destination, size, offset, length) ? EntryRead::Read : EntryRead::Absent;
    // Before version 5 a stream's first window is the whole entry: a later window finds nothing
    // (the stream ends), where reading the whole entry again for each window would start over.
    if (offset != 0)
        return EntryRead::Absent;
    if (!MayReadWhole(*entry) || (head != nullptr && entry->unpackedSize > head->maxSize))
        return EntryRead::Refused;
    // The pack keeps one scratch buffer for the stored bytes, so that a run of reads does not
    // take fresh memory for each; a read that finds it busy (another thread) uses its own.
    // Once a quit is due, a long read is not begun: one after another would each inflate a stretch.
    if (entry->unpackedSize > InflateWatch::kStep && ScriptInterrupt::WorkDue())
        return EntryRead::Absent;
    // A stream's first window brings the whole entry here: what it holds beyond the window is
    // charged to its holder before anything is inflated, and refused when the budget has no room.
    GameBudgetShare* holder = head != nullptr && length != 0 ? head->beyondWindow : nullptr;
    const u64 heldBefore = holder != nullptr ? holder->GetBytes() : 0;
    if (holder != nullptr && entry->unpackedSize > length &&
        !holder->Take(entry->unpackedSize - length, "a streamed file's whole entry"))
        return EntryRead::Refused;
    bool read = false;
    InflateWatch watch;
    watch.head = head;
    if (!readScratchMutex.TryLock()) {
        Buffer stored;
        read = ReadStored(*entry, 0, entry->storedSize, stored, false) &&
               DecodeWhole(*entry, stored, *destination, size, false, watch);
    } else {
        read = ReadStored(*entry, 0, entry->storedSize, readScratch, false) &&
               DecodeWhole(*entry, readScratch, *destination, size, false, watch);
        if (named != 0 || readScratch.GetCapacity() > kKeptScratchSize)
            readScratch.Reallocate(0);
        readScratchMutex.Unlock();
    }
    if (holder != nullptr) {
        // Made exact to what the read left beyond the window (the memory is held already).
        const u32 kept = destination->GetLength();
        if (read) {
            holder->Recount(heldBefore + (kept > length ? kept - length : 0));
        } else {
            holder->ShrinkTo(heldBefore);
            destination->Reallocate(0);
        }
    }
    if (!read && watch.headRefused) {
        // What was inflated of a refused entry is not kept for the next read.
        destination->Reallocate(0);
        return EntryRead::Refused;
    }
    if (read)
        return EntryRead::Read;
    // The entry is there but its bytes do not read (stored bytes cut short, inflate or CRC
    // failed; its line has said so): the same read fails the same way while the pack stays. A
    // read given up for a due quit is only absent.
    return watch.quit ? EntryRead::Absent : EntryRead::Broken;
}

// Parts of version 5 and later serve streamed, uncompressed entries: no CRC test and no
// decompression. Bytes that fall within the scrambled prefix are unscrambled wherever the part
// starts, so that every part holds the plain bytes.
bool PakFile::ReadPart(const PakFileEntry& entry, Buffer& destination, u32* size, u32 offset, u32 length)
{
    if (offset == 0) {
        const u32 n = std::min(entry.storedSize, length);
        if (n == 0)
            return false;
        Buffer part;
        if (!ReadStored(entry, 0, n, part, false))
            return false;
        Unscramble(part, 0, std::min(n, kScrambledPrefix), 0);
        destination.SetDataSize(0);
        if (!destination.AddData(part.GetLength(), part.GetData()))
            return false;
    } else {
        if (offset >= entry.storedSize || length == 0)
            return false;
        const u32 n = std::min(entry.storedSize - offset, length);
        const u32 start = destination.GetLength();
        if (!ReadStored(entry, offset, n, destination, true))
            return false;
        if (offset < kScrambledPrefix)
            Unscramble(destination, start, kScrambledPrefix - offset, offset);
    }
    if (size != nullptr)
        *size = entry.unpackedSize;
    return true;
}

bool PakFile::ReadFile(const char* lookupPath, Buffer* scratch, Buffer* destination)
{
    if (scratch == nullptr || destination == nullptr)
        return false;
    const PakFileEntry* entry = FindRelative(lookupPath);
    if (entry == nullptr || scratch->GetCapacity() < entry->storedSize || entry->storedSize == 0 ||
        destination->GetCapacity() < entry->unpackedSize || !FitsLimit(*entry))
        return false;
    if (!ReadStored(*entry, 0, entry->storedSize, *scratch, false))
        return false;
    InflateWatch watch;
    return DecodeWhole(*entry, *scratch, *destination, nullptr, true, watch);
}

// -----------------------------------------------------------------------------------------
// Verification of a pack file that is not open as a PakFile

namespace {

struct VerifiedEntry {
    u32 offset = 0;
    u32 storedSize = 0;
    u32 crc = 0;
};

// The table's records are checked against the file as they are read.
bool VerifyTable(std::FILE* file, u32 baseOffset, u32 fileSize, const PakHeader& header,
                 Array<VerifiedEntry>& found, u32& tableCrc)
{
    if (header.entryCount > header.TableSize() / PakFile::kMinimumEntrySize || header.ListsTooMany() ||
        header.HoldsTooMany())
        return false;
    u32 nameLength = 0;
    return WalkTable(file, baseOffset, fileSize, header, tableCrc, nameLength,
                     [&found](const PakFile::ParsedEntry& entry, const u8*) {
                         return found.Add({entry.offset, entry.storedSize, entry.crc}) != kInvalidIndex;
                     }) == TableWalk::Done;
}

// CRC of count stored bytes at a file position, the first `scrambled` of them unscrambled
// from the given key position. False when the file ends early.
bool StoredCrc(std::FILE* file, u32 at, u32 count, const u8* key, u32 keyPosition, u32 scrambled, Buffer& chunkBuffer,
               u32& crc)
{
    crc = 0;
    for (u32 done = 0; done < count;) {
        const u32 chunk = std::min(count - done, PakFile::kReadChunkSize);
        u8* bytes = chunkBuffer.GetData();
        if (System::ReadFileAt(bytes, 1, chunk, file, at + done) != chunk)
            return false;
        if (done < scrambled)
            XorKey(bytes, std::min(chunk, scrambled - done), key, keyPosition + done);
        crc = Crc32::Compute(chunk, bytes, crc);
        done += chunk;
    }
    return true;
}

bool VerifyEntryData(std::FILE* file, const PakHeader& header, u32 dataStart, const VerifiedEntry& entry,
                     Buffer& chunkBuffer)
{
    const u32 at = dataStart + entry.offset;
    const u32 keyPosition = header.version >= 4 ? 0 : (header.tableEnd + entry.offset - header.headerSize) & 3;
    u32 crc = 0;
    if (!StoredCrc(file, at, entry.storedSize, header.key, keyPosition, entry.storedSize, chunkBuffer, crc))
        return false;
    if (crc == entry.crc)
        return true;
    if (header.version < 4)
        return false;
    return StoredCrc(file, at, entry.storedSize, header.key, 0, PakFile::kScrambledPrefix, chunkBuffer, crc) &&
           crc == entry.crc;
}

} // namespace

bool PakFile::Verify(const String& verifyPath, u32 verifyBaseOffset, bool checkData)
{
    if (verifyPath.IsEmpty())
        return false;
    std::FILE* verified = std::fopen(verifyPath.GetBuffer(), "rb");
    const String& folder = FileManager::GetDataFolder();
    if (verified == nullptr && !folder.IsEmpty() && !verifyPath.StartsWith(folder)) {
        String full(folder);
        full.Append(verifyPath);
        verified = std::fopen(full.GetBuffer(), "rb");
    }
    if (verified == nullptr)
        return false;
    const bool valid = VerifyFILE(verified, verifyBaseOffset, checkData);
    std::fclose(verified);
    return valid;
}

bool PakFile::VerifyFILE(std::FILE* verified, u32 verifyBaseOffset, bool checkData)
{
    if (verified == nullptr)
        return false;
    const u32 size = System::GetFileSize(verified);
    u8 bytes[kExtendedHeaderSize];
    PakHeader header;
    if (!ReadHeaderBytes(verified, verifyBaseOffset, size, bytes) || !header.Parse(bytes, verifyBaseOffset, size))
        return false;
    Array<VerifiedEntry> found;
    u32 tableCrc = 0;
    if (!VerifyTable(verified, verifyBaseOffset, size, header, found, tableCrc))
        return false;
    if (checkData && !found.IsEmpty()) {
        Buffer chunkBuffer;
        if (!chunkBuffer.Reserve(kReadChunkSize))
            return false;
        const u32 start = verifyBaseOffset + header.tableEnd;
        for (const VerifiedEntry& entry : found)
            if (!VerifyEntryData(verified, header, start, entry, chunkBuffer))
                return false;
    }
    return header.version < 2 || TableCheckMatches(tableCrc, header.CheckValue());
}

} // namespace Corvane::EngineCore
