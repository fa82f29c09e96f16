#pragma once

#include "EngineCore/LowLevel/Core/Array.h"
#include "EngineCore/LowLevel/Core/Buffer.h"
#include "EngineCore/LowLevel/Core/MemoryCategory.h"
#include "EngineCore/LowLevel/Core/Mutex.h"
#include "EngineCore/LowLevel/Core/Queue.h"
#include "EngineCore/LowLevel/Core/ResourceLimits.h"
#include "EngineCore/LowLevel/Core/String.h"
#include "EngineCore/LowLevel/Core/StringHashTable.h"
#include "EngineCore/LowLevel/Core/Thread.h"
#include "EngineCore/LowLevel/Core/Timer.h"
#include "EngineCore/LowLevel/Core/Types.h"

#include <atomic>
#include <cstdio>

namespace Corvane::EngineCore {

class File;
class PakFile;

// The engine's file service. It keeps the registered packs and reads from them at once on the
// calling thread; its worker thread ("FileManagerThread") opens files ahead of use, checks
// downloaded packs, writes files out and fills streamed Files. The main thread hands work over
// through three queues and collects the results once per frame in Update.
//
// Packs given to AddPakFile are created with CORVANE_NEW: DeleteAllPakFiles and the destructor
// destroy them.
class FileManager : public Thread {
public:
    // One request or result. Entries marked kept belong to their caller; the file manager
    // destroys all others when it drops them. Flags are shared with the worker, hence atomic.
    struct FileEntry {
        static constexpr u32 kFailed = 0x01;
        static constexpr u32 kReady = 0x02;
        static constexpr u32 kKept = 0x04;
        static constexpr u32 kDataReady = 0x08;
        static constexpr u32 kCancelled = 0x10;

        String path;
        std::atomic<u32> flags{0};
        Buffer data;
        Buffer scratch;
        u32 value = 0;
        std::FILE* file = nullptr;
        u32 size = 0;
        u32 storedSize = 0;

        bool Has(u32 flag) const { return (flags.load(std::memory_order_acquire) & flag) != 0; }
        void Set(u32 flag) { flags.fetch_or(flag, std::memory_order_acq_rel); }
        void Clear(u32 flag) { flags.fetch_and(~flag, std::memory_order_acq_rel); }
    };

    static constexpr u32 kQueueCapacity = 128;
    static constexpr u32 kMaxFileSize = 1048576;
    static constexpr u32 kStreamChunkSize = 524288;
    static constexpr u32 kMaxInFlight = 8;
    static constexpr u32 kDiskChunkSize = 262144;
    static constexpr u32 kNotFound = 0xFFFFFFFFu;
    static constexpr u32 kPathBufferSize = 1024;
    static constexpr float kIdlePauseSeconds = 10.0f;
    // How long destruction waits for the worker to leave its loop.
    static constexpr u32 kStopTimeoutMilliseconds = 10000;

    FileManager();
    ~FileManager() override;

    // Background opens.
    bool OpenFile(const String& path);
    bool IsFileOpening(const String& path) const;
    bool IsFileReady(const String& path) const;
    bool IsFileNotFound(const String& path) const;
    bool TakeLoadedFile(const String& path, Buffer* destination, u32 offset, u32 length);
    bool CloseFile(const String& path);
    bool CancelOpenFile(const String& path);
    void ClearFileNotFound(const String& path);
    bool KeepLoadedFile(const String& path, u32 size, const void* data, u32 useCount);
    FileEntry* FindOpenRequest(const String& path) const;
    FileEntry* GetReadyFileEntry(const String& path) const;

    // Background pack checks.
    bool LoadPakFile(const String& path, u32 baseOffset);
    bool IsPakFileLoading(const String& path) const;
    bool IsPakFileReady(const String& path) const;
    bool ClosePakFile(const String& path);
    bool CancelLoadPakFile(const String& path);

    // Background writes; paths are compared exactly. A write that fails leaves its entry with
    // kFailed set beside kReady.
    bool WriteFile(const String& path);
    FileEntry* FindWriteRequest(const String& path) const;
    bool WriteFileEntry(FileEntry* entry);
    bool IsFileWriting(const String& path);
    bool CancelWriteFile(const String& path);
    // Performs every write queued for the path on the calling thread, in queue order, after
    // the one the worker may be doing has ended: once it returns the file holds all of them.
    // False when one of them failed or one is not ready to be written yet.
    bool FinishWritesNow(const String& path);

    // Test seams for the write path: `writing` runs on the worker inside each write, before the
    // file is opened; `waiting` runs on the thread that is about to wait for that write to end.
    struct WriteHooks {
        void (*writing)(const FileEntry& entry, void* userData) = nullptr;
        void (*waiting)(void* userData) = nullptr;
        void* userData = nullptr;
    };
    void SetWriteHooks(const WriteHooks& hooks) { writeHooks = hooks; }

    // Streamed Files.
    void AddStreamedFile(File* file);
    void RemoveStreamedFile(File* file);
    void ClearStreamedFiles(bool releaseStorage);

    // Packs.
    void AddPakFile(PakFile* pak);
    void RemovePakFile(PakFile* pak);
    void DeleteAllPakFiles();
    u32 GetPakFileCount() const { return pakFiles.GetCount(); }
    // Packs listed under a mount name (those the cache mounts for a game).
    u32 CountNamedPakFiles();
    PakFile* GetPakFileAt(u32 index) const { return pakFiles[index]; }
    // Changes whenever a pack is added to or removed from any file manager: what was learnt of
    // the packs' entries under one value holds while it lasts.
    static u64 GetPackGeneration() { return packGeneration.load(std::memory_order_acquire); }
    bool ReadFileFromPacks(String* path, Buffer* destination, u32* size, u32 offset, u32 length)
    {
        return ReadFromPacks(path, destination, size, offset, length) == EntryRead::Read;
    }
    // ReadFileFromPacks that tells a file refused for its size from one no pack holds.
    EntryRead ReadFromPacks(String* path, Buffer* destination, u32* size, u32 offset, u32 length,
                            const EntryHead* head = nullptr);
    u32 FileExistsInPacks(const String& path);
    Mutex& GetPakReadMutex() { return pakReadMutex; }

    void Update();
    void Reset();

    // Puts this file manager in the open chain of every File (and takes it out again). The
    // first file manager created does so itself; its destructor takes it out.
    void InstallFileServices();
    void RemoveFileServices();

    // The kernel's data folder, and a path with that folder taken off its front.
    static const String& GetDataFolder();
    static const char* SkipDataFolder(const char* path);

protected:
    u32 Run() override;

private:
    String MakeRelative(const String& path) const;
    FileEntry* NewEntry(const String& path, u32 value);
    void DestroyEntry(FileEntry*& entry);
    void ResumeWorker();
    bool IsFileWritingLocked(const String& path) const;
    bool KeepEntryData(FileEntry& entry, u32 size, const void* data);
    static const FileEntry* FindQueued(const Queue<FileEntry*, MemoryCategory::Cache>& queue, const String& path,
                                       bool newest, bool skipCancelled);
    static FileEntry* FindIn(const StringHashTable<FileEntry*, MemoryCategory::Cache>& table, const String& path);
    template <typename Ask>
    bool WalkPacks(const String& path, Ask ask);

    // Worker steps; each reports whether it did work.
    bool ProcessOpenRequests();
    void ProbeEntry(FileEntry& entry);
    bool ProbeDisk(FileEntry& entry);
    void ProbePacks(FileEntry& entry);
    bool ReadCurrentOpen();
    bool ProcessPakFileRequests();
    bool ProcessWriteRequests();
    bool ProcessStreamedFiles();
    bool FillStreamedFile(File& file);
    void FillFromPacks(File& file, u32 room);
    bool FillFromDisk(File& file, const String& diskPath, u32 room);
    void FillFromCallback(File& file);
    void FillThroughRedirect(File& file);
    void IdleTurn(bool worked);

    // Frame steps.
    void ReserveProbedRequests();
    void FinishCurrentOpen();
    void HandOverOpenRequest();
    void FinishCurrentPak();
    void HandOverPakRequest();
    void FinishAndHandOverWrite();
    void WakeWorker();
    // The pause between the worker's passes: one millisecond, or less when woken.
    void WaitForWork();
    void FinishCurrentWriteLocked();
    void WaitForWriteLocked();
    // fopen with "ab" when the entry's value is not 0, "wb" otherwise; a failure is logged and
    // leaves kFailed set.
    static bool WriteEntryData(FileEntry& entry);

    void DropOpenTable();
    void DropQueue(Queue<FileEntry*, MemoryCategory::Cache>& queue);
    void DropTable(StringHashTable<FileEntry*, MemoryCategory::Cache>& table);
    void SetCurrentOpen(FileEntry* entry);
    void SetCurrentPak(FileEntry* entry);

    StringHashTable<FileEntry*, MemoryCategory::Cache> openTable;
    Queue<FileEntry*, MemoryCategory::Cache> openQueue{kQueueCapacity};
    StringHashTable<FileEntry*, MemoryCategory::Cache> pakTable;
    Queue<FileEntry*, MemoryCategory::Cache> pakQueue{kQueueCapacity};
    Queue<FileEntry*, MemoryCategory::Cache> writeQueue{kQueueCapacity};
    Array<File*, MemoryCategory::Cache> streamedFiles;
    StringHashTable<bool, MemoryCategory::Cache> notFound;
    Array<PakFile*, MemoryCategory::Cache> pakFiles;
    static std::atomic<u64> packGeneration;

    Mutex pakListReadMutex;
    Mutex pakListWriteMutex;
    Mutex pakReadMutex;
    Mutex openQueueMutex;
    Mutex currentOpenMutex;
    Mutex currentPakMutex;
    Mutex writeMutex;
    // Held by the worker while it writes writeBusy (set under writeMutex).
    Mutex writingMutex;
    Mutex streamedFilesMutex;

    FileEntry* currentOpen = nullptr;
    FileEntry* currentPak = nullptr;
    FileEntry* currentWrite = nullptr;
    FileEntry* writeBusy = nullptr;
    u8 writeDone = 0;
    u32 inFlight = 0;
    u32 maxFileSize = kMaxFileSize;
    u32 streamChunkSize = kStreamChunkSize;
    u32 maxInFlight = kMaxInFlight;
    // Owned by the worker; requests ask it to restart through workRequested.
    Timer idleTimer;
    std::atomic<bool> workRequested{false};
    // Ends the worker's pause between passes early when a request or a write is handed over:
    // a download written chunk by chunk would otherwise wait out a full pause for each chunk.
    int wakeFd = -1;
    WriteHooks writeHooks;
};

} // namespace Corvane::EngineCore
