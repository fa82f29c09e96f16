#pragma once

#include "EngineCore/LowLevel/Core/Array.h"
#include "EngineCore/LowLevel/Core/Buffer.h"
#include "EngineCore/LowLevel/Core/GameBudget.h"
#include "EngineCore/LowLevel/Core/Mutex.h"
#include "EngineCore/LowLevel/Core/String.h"

#include "EngineCore/Kernel/FileManager.h"

#include <atomic>
#include <cstdio>

namespace Corvane::EngineCore {
class PakFile;
}

namespace Corvane::ClientCore {

// One file the cache knows: a download, a pack, a temporary file kept in memory, a stream, a
// file written by the engine or a local file used in place. Downloaded content is stored behind
// a "KWC2" header that keeps its validators; files the engine writes start with "SEC2".
class CacheEntry {
public:
    using u16 = EngineCore::u16;
    using u32 = EngineCore::u32;
    using String = EngineCore::String;
    using Buffer = EngineCore::Buffer;

    enum Kind : u16 { kFile = 0, kPack = 1, kTemporary = 2, kStream = 3, kExtraPack = 4 };

    static constexpr u32 kReady = 0x1;
    static constexpr u32 kOpenRequested = 0x2;
    static constexpr u32 kWriting = 0x4;
    static constexpr u32 kReleased = 0x8;
    static constexpr u32 kPaused = 0x10;
    static constexpr u32 kRemoved = 0x20;
    static constexpr u32 kTransferFinished = 0x40;
    static constexpr u32 kSendComplete = 0x80;
    static constexpr u32 kComplete = 0x100;
    static constexpr u32 kHeaderChecked = 0x200;
    static constexpr u32 kHeaderPending = 0x400;
    static constexpr u32 kNoHeader = 0x800;
    // The file at `path` is a download still being written (or one cut short): it is not whole.
    static constexpr u32 kPartOnDisk = 0x1000;

    // Progress counts are 64-bit, as every count of a transfer; these two values mark states.
    static constexpr EngineCore::u64 kUnknown = ~0ull;
    static constexpr EngineCore::u64 kFailed = ~0ull - 1;
    static constexpr u32 kChunkSize = 0x80000;
    // A buffer of bytes on their way to disk holds at most this many bytes, one write's worth;
    // at most this many emptied buffers wait for new bytes.
    static constexpr u32 kBatchSize = 0x100000;
    static constexpr u32 kSpareCount = 2;
    static constexpr u32 kWriteThreshold = 0x40000;
    // Readers accept headers up to this length; the writer keeps within it.
    static constexpr u32 kMaxHeaderLength = 254;
    // The most a Last-Modified or ETag value may hold to be kept: the header's room beside its
    // fixed bytes (magic, stamp, length, four length bytes, line feed). A Content-Length text
    // longer than a 64-bit count is not kept either, as the header drops it.
    static constexpr u32 kMaxValidatorLength = kMaxHeaderLength - 15;
    static constexpr u32 kMaxContentLengthText = 20;
    // A validator's log line quotes this much of it.
    static constexpr u32 kMaxLoggedValue = 64;
    // Packs the cache keeps mounted at once. Each is one more table that every resource name is
    // looked up in, and a frame that reads one large entry through each pays a whole read per
    // pack (tens of milliseconds for 4 MB): a game mounts a few extra packs (levels,
    // downloadable content), where one file mounted under hundreds of names held such a frame
    // for seconds.
    static constexpr u32 kMaxMountedPacks = 16;
    static constexpr const char* kTemporaryPrefix = "Corvane@@Cache@@Temp";

    CacheEntry() = default;
    virtual ~CacheEntry();
    CacheEntry(const CacheEntry&) = delete;
    CacheEntry& operator=(const CacheEntry&) = delete;

    static Kind KindOfKey(const String& key);

    void SetProgress(EngineCore::u64 receivedCount, EngineCore::u64 totalCount, bool finished);
    void SetSendProgress(EngineCore::u64 sentCount, bool completeUpload);
    float GetStatus(bool prepare);
    float GetSendStatus() const;
    bool FlushToFile();
    bool Prepare();
    // Builds the cache header; with commit, starts the file with it and the first buffer
    // (through the file manager's thread, or on this one with `now`).
    bool WriteHeader(u32 dayStamp, bool commit, bool now = false);
    bool ReadHeader();
    bool IsWrittenFile();
    bool CheckCacheHeader(const String& header);
    // Keeps a reply's header for the game to read back; an entry a game named holds its bytes of
    // the game budget, and past the budget keeps none.
    void KeepResponseHeader(const String& header);
    // The header a failed download leaves: the engine's own word, held of nobody.
    void MarkHeaderFailed()
    {
        responseHeader = "failed";
        headerShare.Give();
    }
    // The "KWC2" header of this entry: magic, day stamp, length, then the key, Last-Modified,
    // entity tag and Content-Length texts, each behind its length byte, and a line feed.
    void BuildHeader(u32 dayStamp, Buffer& out) const;

    // Appends received bytes to the buffer list (under the entry mutex); a buffer holds at
    // most `limit` bytes unless one delivery alone is larger.
    bool AppendReceived(const void* data, u32 length, u32 limit = kChunkSize);
    // Takes received bytes that will wait in memory (a reply kept whole, a stream's unread
    // bytes) from the game budget before they are appended; false, nothing taken, past it.
    bool TakeKept(u32 length);
    // Bytes received and not yet handed to the file manager.
    u32 GetPendingLength();
    // A chunk is being written and a whole batch already waits behind it: the downloader
    // should hold further bytes back.
    bool IsWriteBacklogged();
    // Once everything is on disk, the buffers that carried a download are given back.
    void ReleaseWriteStorage();
    // Hands the first buffer's bytes to the file manager's thread, to be appended to the file;
    // false when they could not be handed over (the previous chunk is still being written).
    bool WriteThrough();
    void DeleteBuffers(bool keepFirst);
    // Completes the file of a finished download on this thread: the writes the file manager
    // still holds for it, then the header and bytes left in memory. The file is then whole, so a
    // plain file is ready at once: its old copy read ahead, if any, is dropped and no new one is
    // waited for. False (the entry failed) when a write failed.
    bool FinishFileNow();
    // Drops every write of the path still queued in the file manager (the file is about to go).
    void CancelWrites();

    // A download's file is not whole until its last byte is in. While it is written, a mark
    // beside it (its name and kPartSuffix) is held locked by this process: a player that ends
    // without removing the file (killed, crashed) leaves the mark unlocked, and the next start
    // removes both (SweepLeftParts). Marks a living player holds are left alone.
    static constexpr const char* kPartSuffix = ".part";
    void BeginPart();
    // The file is whole (or gone): its mark goes.
    void EndPart();
    // Removes the files of downloads a player that is gone left unfinished in the folder (which
    // ends with '/'); the number removed.
    static u32 SweepLeftParts(const String& folder);

    bool Has(u32 flag) const { return (flags.load(std::memory_order_acquire) & flag) != 0; }
    void Set(u32 flag) { flags.fetch_or(flag, std::memory_order_acq_rel); }
    void Clear(u32 flag) { flags.fetch_and(~flag, std::memory_order_acq_rel); }

    String path;
    String key;
    std::atomic<u32> flags{kHeaderPending};
    u16 kind = kFile;
    u32 dayStamp = 0;
    u16 headerLength = 0;
    String lastModified;
    String entityTag;
    String contentLength;
    String responseHeader;
    EngineCore::GameBudgetShare headerShare;
    EngineCore::Array<Buffer*> buffers;
    // A written temporary file's bytes, kept in memory (the first buffer) while the entry holds
    // them: held of the game budget.
    EngineCore::GameBudgetShare writtenShare;
    // The entry's record, key and path when a game named it, held of the game budget.
    EngineCore::GameBudgetShare keyShare;
    // Downloaded bytes kept in memory (a reply kept whole until it is read, a stream's bytes
    // until its reader takes them), held of the game budget while they wait; given back when the
    // buffers go or the reader takes them. Changed under the entry mutex.
    EngineCore::GameBudgetShare keptShare;
    EngineCore::Array<Buffer*> spares;
    EngineCore::Mutex mutex;
    std::atomic<EngineCore::u64> received{kUnknown};
    std::atomic<EngineCore::u64> total{0};
    std::atomic<EngineCore::u64> sent{kUnknown};
    std::atomic<EngineCore::u64> sendTotal{0};
    EngineCore::PakFile* pack = nullptr;
    // Whether a pack mounted from this entry may be mounted by Prepare (the client opens the
    // packs of its games itself).
    bool mountPacks = true;

private:
    static EngineCore::FileManager* Files();
    static bool IsIntegrityCheckAsked();
    bool WriteThroughNow();
    // Puts an emptied buffer aside for new bytes (under the entry mutex).
    void KeepSpare(Buffer* drained);
    bool WriteHeaderNow(const Buffer& header, u16 oldLength);

    // Reused for every append to the file; owned by this entry (kept), idle when kReady is set.
    EngineCore::FileManager::FileEntry* writeEntry = nullptr;
    // The locked mark of a download being written, or -1.
    std::atomic<int> partMark{-1};
    // The day stamp of the last header asked for, so a header that could not be queued yet is
    // written with the next bytes or when the download completes.
    u32 headerStamp = 0;
};

// The value type of the cache manager's table.
class CacheFileEntry : public CacheEntry {};

} // namespace Corvane::ClientCore
