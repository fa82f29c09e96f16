#pragma once

#include "EngineCore/LowLevel/Core/Array.h"
#include "EngineCore/LowLevel/Core/Buffer.h"
#include "EngineCore/LowLevel/Core/GameBudget.h"
#include "EngineCore/LowLevel/Core/Maths/Scalar.h"
#include "EngineCore/LowLevel/Core/Mutex.h"
#include "EngineCore/LowLevel/Core/ResourceLimits.h"
#include "EngineCore/LowLevel/Core/String.h"
#include "EngineCore/LowLevel/Core/Types.h"

namespace Corvane::EngineCore {

struct Quaternion;
struct Vector2;
struct Vector3;
struct Vector4;

// How every engine file is read and written. The whole content lives in the File's Buffer:
// loading fills it from the file manager, the packs, the external open callback or the disk;
// saving collects the bytes and writes them at close. Between open and close the File is a
// cursor with typed reads and writes in one little-endian layout, without padding.
//
// Reads never go past the data, nor past the end of the innermost open read section: a value
// that is not wholly there reads as zero and the read returns false, so a truncated file or a
// short section fails where it ends instead of yielding the bytes that follow it.
class File : public Buffer {
public:
    // One open section: where its size word is, and the bytes after it.
    struct Section {
        u32 start = 0;
        u32 size = 0;
    };

    // The material effect-map modifier record: u8, u8, u16 and four floats (20 bytes).
    // What the fields mean belongs to the material.
    struct EffectMapModifier {
        u8 byte0 = 0;
        u8 byte1 = 0;
        u16 word = 0;
        f32 values[4] = {};
    };

    // Where an open looks before the disk, installed by the kernel; any hook may be null.
    // The file manager's operations take `context` first.
    struct Services {
        void* context = nullptr;
        // The kernel's data folder ("" or ending in a separator).
        const char* (*getDataFolder)(void* context) = nullptr;
        bool (*takeLoadedFile)(void* context, const String& path, Buffer* destination, u32 offset,
                               u32 length) = nullptr;
        // On success the path becomes the path inside the pack.
        EntryRead (*readFileFromPacks)(void* context, String* path, Buffer* destination, u32* size, u32 offset,
                                       u32 length, const EntryHead* head) = nullptr;
        u32 (*fileExistsInPacks)(void* context, const String& path) = nullptr;
        void (*addStreamedFile)(void* context, File* file) = nullptr;
        void (*removeStreamedFile)(void* context, File* file) = nullptr;
        bool (*closeFile)(void* context, const String& path) = nullptr;
    };

    // The client layer's loader: fills data, writes the fraction it holds into progress
    // (asked: 1 for a whole file, 0 for a stream), may move the stream offset and may redirect
    // the path to a local copy. Returns whether it knows the file.
    using ExternalOpenCallback = bool (*)(String& path, Buffer& data, f32& progress, u32& streamOffset,
                                          u32& size, void* userData);
    using ExternalCloseCallback = void (*)(const String& path, void* userData);
    // Reads a whole disk file in place of the plain read, judging the path itself; false leaves
    // the candidate as if it were missing.
    using DiskReader = bool (*)(const String& path, Buffer& data);

    static constexpr u32 kStreamWindow = 0x80000;
    static constexpr u32 kNoLimit = 0xFFFFFFFFu;
    // Longest path an open tries (characters); longer candidates are never opened.
    static constexpr u32 kMaxPathLength = 1023;

    static constexpr u8 kStreamed = 0x1;
    static constexpr u8 kStreamFromPack = 0x2;
    static constexpr u8 kStreamFromDisk = 0x4;
    static constexpr u8 kStreamFromCallback = 0x8;
    static constexpr u8 kStreamSourceMask = 0xC;

    File();
    File(const File&) = delete;
    File& operator=(const File&) = delete;
    ~File() override;

    bool OpenForLoad(const char* path, bool binary, const char* separators = "", bool skipLeadingSeparators = false,
                     u32 unused = 0, bool streamed = false);
    bool OpenForSave(const char* path, bool binary, u32 initialCapacity = 0);
    // False when the contents of a file opened for saving could not be written.
    bool Close();

    Buffer& GetBuffer() { return *this; }
    // The disk reads of the next opens go through the reader (whole files only: a streamed open
    // then finds nothing on disk); null restores the plain read.
    void SetDiskReader(DiskReader reader) { diskReader = reader; }
    // The whole reads of the next opens from the packs judge a compressed entry by its head
    // first (null: read whole); the head stays the caller's and must outlive the opens.
    void SetEntryHead(const EntryHead* head) { entryHead = head; }
    // The whole reads of the next opens from disk or packs refuse a file of more bytes than this
    // (judged by its size, or a pack entry's unpacked size, before it is read; WasRefused then
    // tells); kNoLimit reads any size.
    void SetLoadLimit(u32 bytes) { loadLimit = bytes; }
    static bool ExistsInPacks(const String& path);
    // Files this thread has opened for load so far: a caller compares two readings to learn
    // whether some work in between found a file.
    static u64 GetOpenedForLoadCount();
    // Of those, the ones whose bytes came from a pack's entry (read now, or read ahead by the
    // file manager, which tells through CountOpenFromPack): a pack's entry stays what it is while
    // the pack is loaded, a loose file may change. A pack's entry its loader refused from its head
    // counts too.
    static u64 GetOpenedFromPacksCount();
    static void CountOpenFromPack();
    void SetPosition(u32 position);
    void Lock(bool lock);

    static void SetServices(const Services* services);
    static void SetExternalOpenCallback(ExternalOpenCallback callback, void* userData);
    static void SetExternalCloseCallback(ExternalCloseCallback callback, void* userData);
    static ExternalOpenCallback GetExternalOpenCallback(void*& userData);

    bool WriteData(const void* data, u32 size, u32 count);
    // Copies what is there (up to size × count bytes); false when fewer bytes remained.
    bool ReadData(void* destination, u32 size, u32 count);

    bool WriteUInt8(u8 value);
    bool ReadUInt8(u8& value);
    bool WriteInt8(i8 value);
    bool ReadInt8(i8& value);
    bool WriteUInt16(u16 value);
    bool ReadUInt16(u16& value);
    bool WriteInt16(i16 value);
    bool ReadInt16(i16& value);
    bool WriteUInt32(u32 value);
    bool ReadUInt32(u32& value);
    bool WriteFloat(f32 value);
    bool ReadFloat(f32& value);
    bool WriteVector2(const Vector2& value);
    bool ReadVector2(Vector2& value);
    bool WriteVector3(const Vector3& value);
    bool ReadVector3(Vector3& value);
    bool WriteVector4(const Vector4& value);
    bool ReadVector4(Vector4& value);
    bool WriteQuaternion(const Quaternion& value);
    bool ReadQuaternion(Quaternion& value);
    // Packed 0xRRGGBBAA colour, stored as its 4 bytes in little-endian order.
    bool WriteColor(u32 color);
    bool ReadColor(u32& color);
    bool WriteEffectMapModifier(const EffectMapModifier& entry);
    bool ReadEffectMapModifier(EffectMapModifier& entry);

    bool WriteString(const String& text);
    bool ReadString(String& text);
    // False, with an empty String and the characters skipped, when the count exceeds the limit.
    bool ReadStringLimited(String& text, u32 limit);
    // Passes over the binary string at the cursor when it holds exactly text's characters, with
    // no copy; false, the cursor unchanged, otherwise (a reader then reads it as usual).
    bool SkipStringEqualTo(const String& text);

    // A zlib block (level 9): u32 compressed size c, then c bytes. The optional copy of the
    // compressed bytes is a storage block the caller releases (StorageBlock::Release, size 1).
    bool WriteCompressed(const void* data, u32 size, u32 count, u32* compressedSize = nullptr,
                         u8** compressedCopy = nullptr);
    bool ReadCompressed(void* destination, u32 size, u32 count, u32* compressedSize = nullptr,
                        u8** compressedCopy = nullptr);

    bool BeginWriteSection();
    bool EndWriteSection();
    // False when the section claims more bytes than remain; it then ends at the end of the data.
    bool BeginReadSection();
    bool EndReadSection();
    u32 GetCurrentSectionSize() const;
    // Bytes a reader may still take: up to the end of the innermost open section, or of the data.
    u32 GetBytesLeftInSection() const;

    // State the file manager reads and updates for streamed Files.
    const String& GetPath() const { return path; }
    void SetPath(const String& newPath) { path = newPath; }
    const String& GetRequestedPath() const { return requestedPath; }
    u32 GetCursor() const { return cursor; }
    u32 GetStreamOffset() const { return streamOffset; }
    void SetStreamOffset(u32 offset) { streamOffset = offset; }
    u32 GetSize() const { return size; }
    void SetSize(u32 newSize) { size = newSize; }
    u8 GetStreamFlags() const { return streamFlags; }
    void SetStreamFlags(u8 flags) { streamFlags = flags; }
    bool IsOpened() const { return opened != 0; }
    // Whether the last OpenForLoad found nothing because a pack refused the file for its size
    // (which that refusal's log line has said), or because a file on disk passed the load limit
    // (which the caller says).
    bool WasRefused() const { return refused; }
    bool IsBinary() const { return binary != 0; }
    bool IsFromExternalLoader() const { return fromExternalLoader != 0; }
    Mutex& GetMutex() { return mutex; }

private:
    bool TryFileManager(bool streamed);
    bool TryPacks(bool streamed);
    bool TryExternalLoader(bool streamed);
    bool TryRedirectedPath(bool streamed);
    bool TryDisk(const String& candidate, bool streamed);
    // Whether a whole read of the file at candidate, from offset on, exceeds the load limit (then refused).
    bool ExceedsLoadLimit(const String& candidate, u32 offset);
    bool TryDataFolder(bool streamed);
    void StartStream(u8 sourceFlags);

    bool WriteBytes(const void* bytes, u32 count);
    bool ReadBytes(void* bytes, u32 count);
    bool WriteText(const char* text);
    bool ReadToken(char* token, u32 tokenSize);
    bool ReadTextNumber(double& value);
    bool AdvanceCursor(u32 count);
    u32 BytesLeft() const;
    bool WriteFloats(const f32* values, u32 count);
    bool ReadFloats(f32* values, u32 count);

    String path;
    String requestedPath;
    u32 cursor = 0;
    u32 streamOffset = 0;
    u32 size = 0;
    u8 binary = 0;
    u8 opened = 0;
    bool refused = false;
    u8 fromExternalLoader = 0;
    u8 mode = 0;
    u8 skipLeadingSeparators = 1;
    String separators;
    Array<Section, MemoryCategory::Cache> sections;
    Mutex mutex;
    u8 streamFlags = 0;
    DiskReader diskReader = nullptr;
    const EntryHead* entryHead = nullptr;
    u32 loadLimit = kNoLimit;
    // What a stream holds beyond its window (a pack's whole entry), given back at Close.
    GameBudgetShare streamShare;
};

} // namespace Corvane::EngineCore
