/*
 * Moves file work off the main thread: a worker probes and reads requested files, checks packs,
 * performs writes and tops up the buffers of streamed Files. The main thread queues requests, and
 * Update() moves them on one step per call, so without regular calls a request stays in its queue.
 * An open is probed for its size by the worker, given memory by Update(), handed over through
 * currentOpen, read by the worker and then kept in openTable until it is collected or closed. Pack
 * checks and writes likewise pass through one slot at a time, currentPak and currentWrite. Flags
 * on the shared entries tell how far a request has come, and the slot mutexes let the main thread
 * wait until the worker has let go of an entry before freeing it.
 */
#include "EngineCore/Kernel/FileManager.h"

#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/PakFile.h"
#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/Memory.h"
#include "EngineCore/LowLevel/System/System.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

namespace Corvane::EngineCore {

// Goes up by one whenever a pack is added or removed, under both pack list locks, so a value
// remembered earlier shows whether the list has changed since.
std::atomic<u64> FileManager::packGeneration{0};

namespace {

// The manager whose hooks File calls at present, or null. It is claimed and released by
// compare-and-exchange, so a second manager neither replaces the first nor removes its hooks.
std::atomic<FileManager*> installedFileManager{nullptr};

// Stands in for the eventfd wait when no eventfd could be made. A signal may cut the sleep short,
// which just makes the worker loop turn earlier.
void SleepOneMillisecond()
{
    timespec delay{0, 1000000};
    nanosleep(&delay, nullptr);
}

// Composes folder + name into the worker's path buffer; false when it does not fit, so that a
// cut-off name is never opened in place of the real one.
bool ComposePath(char* buffer, const char* folder, const char* name)
{
    const std::size_t folderLength = std::strlen(folder);
    const std::size_t nameLength = std::strlen(name);
    // The buffer must hold the terminator too, so the two lengths together may reach at most
    // kPathBufferSize - 1. A folder of 5 and a name of 3 characters need 9 bytes.
    if (folderLength + nameLength >= FileManager::kPathBufferSize)
        return false;
    std::memcpy(buffer, folder, folderLength);
    // The extra byte copies the name's terminator, which ends the joined path.
    std::memcpy(buffer + folderLength, name, nameLength + 1);
    return true;
}

// Appends up to `room` bytes read from the stream; returns the count appended.
u32 AppendFromStream(std::FILE* stream, Buffer& into, u32 room)
{
    if (room == 0)
        return 0;
    // The bytes go straight into the storage behind the current contents, so the caller must have
    // reserved at least `room` bytes beyond the length.
    const u32 start = into.GetLength();
    const std::size_t read = std::fread(into.GetData() + start, 1, room, stream);
    // A short read counts just what arrived: with 100 bytes held, room for 50 and 20 read, the
    // length becomes 120.
    into.SetDataSize(start + static_cast<u32>(read));
    return static_cast<u32>(read);
}

// The hooks File's open chain calls; the context is the file manager.
const char* ServiceDataFolder(void*)
{
    return FileManager::GetDataFolder().GetBuffer();
}

bool ServiceTakeLoadedFile(void* context, const String& path, Buffer* destination, u32 offset, u32 length)
{
    return static_cast<FileManager*>(context)->TakeLoadedFile(path, destination, offset, length);
}

EntryRead ServiceReadFileFromPacks(void* context, String* path, Buffer* destination, u32* size, u32 offset,
                                   u32 length, const EntryHead* head)
{
    return static_cast<FileManager*>(context)->ReadFromPacks(path, destination, size, offset, length, head);
}

u32 ServiceFileExistsInPacks(void* context, const String& path)
{
    return static_cast<FileManager*>(context)->FileExistsInPacks(path);
}

void ServiceAddStreamedFile(void* context, File* file)
{
    static_cast<FileManager*>(context)->AddStreamedFile(file);
}

void ServiceRemoveStreamedFile(void* context, File* file)
{
    static_cast<FileManager*>(context)->RemoveStreamedFile(file);
}

bool ServiceCloseFile(void* context, const String& path)
{
    return static_cast<FileManager*>(context)->CloseFile(path);
}

} // namespace

FileManager::FileManager()
{
    SetName("FileManagerThread");
    // Non-blocking, so neither a wake-up nor draining the counter can stall a thread. If the call
    // fails, wakeFd is -1 and WaitForWork sleeps instead.
    wakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    // The first file manager serves every File's open chain until it is destroyed.
    FileManager* none = nullptr;
    if (installedFileManager.compare_exchange_strong(none, this))
        InstallFileServices();
}

FileManager::~FileManager()
{
    // The order matters: the hooks go first so that File stops calling in, then the worker is
    // stopped, and after that the packs, tables and queues it uses are freed.
    RemoveFileServices();
    StopAndWait(kStopTimeoutMilliseconds);
    if (wakeFd != -1)
        ::close(wakeFd);
    DeleteAllPakFiles();

    SetCurrentPak(nullptr);
    DropTable(pakTable);
    DropQueue(pakQueue);

    // The slot points at an entry owned by openTable, so it is emptied before the table is
    // dropped.
    SetCurrentOpen(nullptr);
    openQueueMutex.Lock();
    DropOpenTable();
    DropQueue(openQueue);
    notFound.RemoveAll(true);
    openQueueMutex.Unlock();

    writeMutex.Lock();
    // The current write has already left writeQueue, so DropQueue would not reach it. A kept entry
    // belongs to whoever passed it in and is left alone.
    if (currentWrite != nullptr && !currentWrite->Has(FileEntry::kKept))
        DestroyEntry(currentWrite);
    currentWrite = nullptr;
    DropQueue(writeQueue);
    writeMutex.Unlock();

    ClearStreamedFiles(true);
}

// ---------------------------------------------------------------------------------------------
// Paths, entries and the worker's wake-up

const String& FileManager::GetDataFolder()
{
    return Kernel::GetInstance()->GetDataFolder();
}

// Returns a pointer into the given text, valid as long as that text is. With the folder "/data/",
// "/data/maps/a.bin" gives "maps/a.bin"; a path outside the folder, a null path or an empty folder
// leaves the input as it is.
const char* FileManager::SkipDataFolder(const char* path)
{
    const String& folder = GetDataFolder();
    const u32 n = folder.GetCharacterCount();
    if (path == nullptr || n == 0 || std::strncmp(path, folder.GetBuffer(), n) != 0)
        return path;
    return path + n;
}

// Queues and tables for opens and pack checks are keyed by this form, so a full path and its
// relative spelling find the same request.
String FileManager::MakeRelative(const String& path) const
{
    return String(SkipDataFolder(path.GetBuffer()));
}

// Returns null when memory runs out. What `value` means depends on the queue: the base offset for
// a pack check, append (non-zero) or replace (zero) for a write, and unused for an open.
FileManager::FileEntry* FileManager::NewEntry(const String& path, u32 value)
{
    FileEntry* entry = CORVANE_NEW(FileEntry, MemoryCategory::Cache);
    if (entry == nullptr)
        return nullptr;
    entry->path = path;
    entry->value = value;
    return entry;
}

void FileManager::DestroyEntry(FileEntry*& entry)
{
    if (entry == nullptr)
        return;
    // The disk probe leaves its file open for the later read, so an entry dropped between the two
    // still holds a stream.
    if (entry->file != nullptr)
        std::fclose(entry->file);
    Memory::Free(entry, true);
}

void FileManager::ResumeWorker()
{
    // The flag is set before the pause state is looked at, while IdleTurn asks for the pause
    // before it looks at the flag. A request arriving just as the worker decides to pause is thus
    // noticed by one side or the other.
    workRequested.store(true);
    if (IsPaused() || IsPauseRequested())
        Resume();
    WakeWorker();
}

void FileManager::WakeWorker()
{
    if (wakeFd != -1) {
        // An eventfd adds up what is written to it, so several wake-ups before the worker looks
        // merge into one.
        uint64_t one = 1;
        [[maybe_unused]] ssize_t written = ::write(wakeFd, &one, sizeof one);
    }
}

void FileManager::WaitForWork()
{
    if (wakeFd == -1) {
        SleepOneMillisecond();
        return;
    }
    // The wait ends after 1 ms even without a wake-up. The worker relies on that: Update() wakes
    // it for a write, but not when it hands over an open or a pack check.
    pollfd wake{wakeFd, POLLIN, 0};
    if (poll(&wake, 1, 1) > 0) {
        // Reading sets the counter back to zero. Without it the descriptor would stay readable and
        // the worker would spin without waiting.
        uint64_t drained = 0;
        [[maybe_unused]] ssize_t n = ::read(wakeFd, &drained, sizeof drained);
    }
}

void FileManager::InstallFileServices()
{
    File::Services services;
    services.context = this;
    services.getDataFolder = &ServiceDataFolder;
    services.takeLoadedFile = &ServiceTakeLoadedFile;
    services.readFileFromPacks = &ServiceReadFileFromPacks;
    services.fileExistsInPacks = &ServiceFileExistsInPacks;
    services.addStreamedFile = &ServiceAddStreamedFile;
    services.removeStreamedFile = &ServiceRemoveStreamedFile;
    services.closeFile = &ServiceCloseFile;
    File::SetServices(&services);
    installedFileManager.store(this);
}

void FileManager::RemoveFileServices()
{
    // A failed exchange stores the current value in its first argument, so a local copy of `this`
    // is needed.
    FileManager* self = this;
    if (installedFileManager.compare_exchange_strong(self, nullptr))
        File::SetServices(nullptr);
}

// Linear search by exact path text, so callers convert the path first where the queue holds
// relative ones. `newest` walks from the back: with 3 entries it visits 2, 1, 0. The entry found
// still belongs to the queue.
const FileManager::FileEntry* FileManager::FindQueued(const Queue<FileEntry*, MemoryCategory::Cache>& queue,
                                                      const String& path, bool newest, bool skipCancelled)
{
    const u32 count = queue.GetCount();
    for (u32 i = 0; i < count; ++i) {
        const FileEntry* entry = queue.GetAt(newest ? count - 1 - i : i);
        // The write queue can hold null slots where a write was cancelled or done ahead of its
        // turn.
        if (entry != nullptr && entry->path == path && !(skipCancelled && entry->Has(FileEntry::kCancelled)))
            return entry;
    }
    return nullptr;
}

FileManager::FileEntry* FileManager::FindIn(const StringHashTable<FileEntry*, MemoryCategory::Cache>& table,
                                            const String& path)
{
    u32 index;
    return table.SearchIndex(path, index) ? table.GetValueAt(index) : nullptr;
}

// Newest registered pack first. A pack with a mount name answers only paths that hold
// "name/", and is asked (with the packs after it) for the text after that.
template <typename Ask>
bool FileManager::WalkPacks(const String& path, Ask ask)
{
    // The caller must hold one of the two pack list mutexes; either will do, because changes to
    // the list take both. The shortened text is kept in `asked` for the older packs still to come,
    // whether or not they have a mount name.
    String asked(path);
    // Counts down without letting the unsigned index wrap: 3 packs give 2, 1, 0, and an empty list
    // gives no turn.
    for (u32 i = pakFiles.GetCount(); i-- > 0;) {
        PakFile* pak = pakFiles[i];
        const String& mount = pak->GetMountName();
        if (!mount.IsEmpty()) {
            String prefix(mount);
            prefix.Append("/");
            // The mount name may stand anywhere in the path. For "x/mods/a.txt" and the mount
            // "mods", the prefix "mods/" is found at 2 and is 5 long, so 7 characters are skipped
            // and "a.txt" is asked for.
            const u32 at = asked.FindFirst(prefix.GetBuffer());
            if (at == kInvalidIndex)
                continue;
            asked = String(asked.GetBuffer() + at + prefix.GetCharacterCount());
        }
        // The callback decides when to stop: true ends the walk, false goes on to the next older
        // pack.
        if (ask(*pak, asked))
            return true;
    }
    return false;
}

// ---------------------------------------------------------------------------------------------
// Background opens (main thread)

bool FileManager::OpenFile(const String& requested)
{
    if (requested.IsEmpty())
        return false;
    const String path = MakeRelative(requested);
    Start();
    // A result nobody collected is thrown away, so a new request reads the file afresh instead of
    // giving out old contents.
    if (IsFileReady(path)) {
        CloseFile(path);
        notFound.Remove(path);
    }
    // A path that is already on its way is not queued twice; the call still wakes the worker and
    // succeeds.
    if (!IsFileOpening(path)) {
        // A full queue refuses the request instead of growing.
        if (openQueue.GetCount() >= openQueue.GetCapacity())
            return false;
        FileEntry* entry = NewEntry(path, 0);
        if (entry == nullptr)
            return false;
        // The worker walks this queue under the same lock while it probes. Once the push succeeds
        // the entry belongs to the queue; if it fails it is still ours to destroy.
        openQueueMutex.Lock();
        const bool queued = openQueue.PushBack(entry);
        openQueueMutex.Unlock();
        if (!queued) {
            DestroyEntry(entry);
            return false;
        }
    }
    ResumeWorker();
    return true;
}

// A cancelled request no longer counts: asking again queues a new one.
bool FileManager::IsFileOpening(const String& requested) const
{
    const String path = MakeRelative(requested);
    if (FindQueued(openQueue, path, false, true) != nullptr)
        return true;
    const FileEntry* found = FindIn(openTable, path);
    // An entry marked ready still counts as opening while it sits in the slot. Update() has to
    // release it first.
    return found != nullptr && (!found->Has(FileEntry::kReady) || found == currentOpen);
}

bool FileManager::IsFileReady(const String& requested) const
{
    const FileEntry* entry = GetReadyFileEntry(requested);
    // Emptying the slot takes currentOpenMutex, which the worker holds while reading. A ready
    // entry outside the slot is therefore one the worker has finished with.
    return entry != nullptr && entry != currentOpen;
}

bool FileManager::IsFileNotFound(const String& requested) const
{
    u32 index;
    // Names get here from Update(), when it drops a failed request that was not cancelled.
    return notFound.SearchIndex(MakeRelative(requested), index);
}

void FileManager::ClearFileNotFound(const String& requested)
{
    notFound.Remove(MakeRelative(requested));
}

// Finds the newest request for the path, cancelled ones included, unlike IsFileOpening.
FileManager::FileEntry* FileManager::FindOpenRequest(const String& requested) const
{
    return const_cast<FileEntry*>(FindQueued(openQueue, MakeRelative(requested), true, false));
}

// May return the entry that is still in the slot; callers for whom that matters compare it with
// currentOpen, as IsFileReady does.
FileManager::FileEntry* FileManager::GetReadyFileEntry(const String& requested) const
{
    FileEntry* found = FindIn(openTable, MakeRelative(requested));
    return found != nullptr && found->Has(FileEntry::kReady) ? found : nullptr;
}

bool FileManager::TakeLoadedFile(const String& requested, Buffer* destination, u32 offset, u32 length)
{
    const String path = MakeRelative(requested);
    FileEntry* entry = GetReadyFileEntry(path);
    if (destination == nullptr || entry == nullptr || entry->Has(FileEntry::kFailed))
        return false;
    const u32 available = entry->data.GetLength();
    // An offset past the contents gives nothing, and the contents stay for a later call.
    if (offset > available)
        return false;
    // A length of 0, or one that reaches past the end, means the rest of the file. With 100 bytes
    // loaded and offset 40, lengths 0 and 80 both give 60 bytes and length 20 gives 20.
    const u32 remaining = available - offset;
    const u32 count = length == 0 || length >= remaining ? remaining : length;
    destination->SetDataSize(0);
    // If the destination cannot take the bytes, the loaded entry stays in the table and can be
    // asked for again.
    if (!destination->AddData(count, entry->data.GetData() + offset))
        return false;
    // A stored size is set by the pack probe and is zero for a disk file, so it tells where the
    // contents came from.
    if (entry->storedSize != 0)
        File::CountOpenFromPack();
    // Contents are collected once: even a partial read gives up the entry, and another part needs
    // a new request.
    CloseFile(path);
    return true;
}

bool FileManager::CloseFile(const String& requested)
{
    if (requested.IsEmpty())
        return false;
    const String path = MakeRelative(requested);
    // Emptying the slot waits for a read in progress, so the worker is out of the entry before it
    // is destroyed below.
    if (currentOpen != nullptr && currentOpen->path == path)
        SetCurrentOpen(nullptr);
    u32 index;
    if (!openTable.SearchIndex(path, index))
        return false;
    FileEntry* entry = openTable.GetValueAt(index);
    openTable.RemoveAt(index);
    // A kept entry merely leaves the table; its owner still holds it.
    if (!entry->Has(FileEntry::kKept))
        DestroyEntry(entry);
    return true;
}

bool FileManager::CancelOpenFile(const String& requested)
{
    if (requested.IsEmpty())
        return false;
    const String path = MakeRelative(requested);
    // A request already handed over is only taken out of the slot. Its entry stays in openTable
    // until the path is closed or opened again, and the result is false because nothing waiting
    // was cancelled.
    if (currentOpen != nullptr && currentOpen->path == path) {
        SetCurrentOpen(nullptr);
        return false;
    }
    openQueueMutex.Lock();
    FileEntry* entry = const_cast<FileEntry*>(FindQueued(openQueue, path, false, true));
    if (entry != nullptr) {
        // Gives the reserved memory back at once instead of when the entry reaches the front of
        // the queue.
        if (!entry->Has(FileEntry::kKept))
            entry->data.Reallocate(0);
        // The entry stays in its place; HandOverOpenRequest drops it at the front without
        // recording the path as not found.
        entry->Set(FileEntry::kCancelled);
    }
    openQueueMutex.Unlock();
    return entry != nullptr;
}

bool FileManager::KeepLoadedFile(const String& requested, u32 size, const void* data, u32 useCount)
{
    // No memory budget for keeping files beyond their one collection exists here.
    if (useCount != 0)
        return false;
    const String path = MakeRelative(requested);
    // Keeps the worker from probing the queued entry while its size and contents are replaced.
    openQueueMutex.Lock();
    FileEntry* entry = FindOpenRequest(path);
    bool kept = false;
    // A request still in the queue comes first. A finished result is changed just when the worker
    // is done with it, which is why the slot's entry is left out.
    if (entry != nullptr) {
        kept = KeepEntryData(*entry, size, data);
    } else if ((entry = GetReadyFileEntry(path)) != nullptr && entry != currentOpen) {
        kept = KeepEntryData(*entry, size, data);
    }
    openQueueMutex.Unlock();
    return kept;
}

bool FileManager::KeepEntryData(FileEntry& entry, u32 size, const void* data)
{
    // Accepted sizes run from 1 to maxFileSize - 1. Anything else fails the request, and a queued
    // one is then dropped by Update() and recorded as not found.
    if (size == 0 || size >= maxFileSize) {
        entry.Set(FileEntry::kFailed);
        return false;
    }
    entry.data.SetDataSize(0);
    entry.size = size;
    // A capacity equal to `size` is the sign, tested in HandOverOpenRequest and ReadCurrentOpen,
    // that memory for the file is in place.
    if (!entry.data.Reallocate(size)) {
        entry.Set(FileEntry::kFailed);
        return false;
    }
    // With data the entry is complete at once. Without it this is a mere reservation, and the
    // entry is not ready until the worker has filled it.
    if (data != nullptr) {
        entry.data.AddData(size, data);
        entry.Set(FileEntry::kReady);
    } else {
        entry.Clear(FileEntry::kReady);
    }
    entry.Clear(FileEntry::kFailed);
    return true;
}

// ---------------------------------------------------------------------------------------------
// Background pack checks (main thread)

bool FileManager::LoadPakFile(const String& requested, u32 baseOffset)
{
    const String path = MakeRelative(requested);
    Start();
    // As with opens, an earlier result for the path is dropped so that the pack is checked again.
    if (IsPakFileReady(path)) {
        ClosePakFile(path);
        notFound.Remove(path);
    }
    if (!IsPakFileLoading(path)) {
        if (pakQueue.GetCount() >= pakQueue.GetCapacity())
            return false;
        FileEntry* entry = NewEntry(path, baseOffset);
        if (entry == nullptr)
            return false;
        // No lock is needed: the worker does not touch pakQueue and sees a request once it is in
        // currentPak.
        if (!pakQueue.PushBack(entry)) {
            DestroyEntry(entry);
            return false;
        }
    }
    ResumeWorker();
    return true;
}

bool FileManager::IsPakFileLoading(const String& requested) const
{
    const String path = MakeRelative(requested);
    if (FindQueued(pakQueue, path, false, true) != nullptr)
        return true;
    const FileEntry* found = FindIn(pakTable, path);
    return found != nullptr && (!found->Has(FileEntry::kReady) || found == currentPak);
}

bool FileManager::IsPakFileReady(const String& requested) const
{
    const FileEntry* found = FindIn(pakTable, MakeRelative(requested));
    // FinishCurrentPak takes a failed check out of the table in the step that frees the slot, so
    // until then the result is not reported.
    return found != nullptr && found->Has(FileEntry::kReady) && found != currentPak;
}

bool FileManager::ClosePakFile(const String& requested)
{
    if (requested.IsEmpty())
        return false;
    const String path = MakeRelative(requested);
    // SetCurrentPak waits for a check in progress, which reads the pack, so closing can take as
    // long as that check.
    if (currentPak != nullptr && currentPak->path == path)
        SetCurrentPak(nullptr);
    u32 index;
    if (!pakTable.SearchIndex(path, index))
        return false;
    FileEntry* entry = pakTable.GetValueAt(index);
    pakTable.RemoveAt(index);
    if (!entry->Has(FileEntry::kKept))
        DestroyEntry(entry);
    return true;
}

bool FileManager::CancelLoadPakFile(const String& requested)
{
    if (requested.IsEmpty())
        return false;
    const String path = MakeRelative(requested);
    // A check already handed over cannot be called back. The slot is emptied, after waiting for
    // the worker, and the call reports false.
    if (currentPak != nullptr && currentPak->path == path) {
        SetCurrentPak(nullptr);
        return false;
    }
    FileEntry* entry = const_cast<FileEntry*>(FindQueued(pakQueue, path, false, true));
    if (entry == nullptr)
        return false;
    // HandOverPakRequest destroys the marked entry when it reaches the front.
    entry->Set(FileEntry::kCancelled);
    return true;
}

// ---------------------------------------------------------------------------------------------
// Background writes (main thread)

bool FileManager::WriteFile(const String& path)
{
    Start();
    // A path that already has a write pending gets no second entry, and the call still succeeds.
    if (!IsFileWriting(path)) {
        if (writeQueue.GetCount() >= writeQueue.GetCapacity())
            return false;
        // The path is kept as given, because WriteEntryData opens it without adding the data
        // folder. The new entry lacks kDataReady, so it waits in the queue, and holds back the
        // writes behind it, until its contents are filled in and that flag is set.
        FileEntry* entry = NewEntry(path, 0);
        if (entry == nullptr)
            return false;
        writeMutex.Lock();
        const bool queued = writeQueue.PushBack(entry);
        writeMutex.Unlock();
        if (!queued) {
            DestroyEntry(entry);
            return false;
        }
    }
    ResumeWorker();
    return true;
}

bool FileManager::WriteFileEntry(FileEntry* entry)
{
    if (entry == nullptr)
        return false;
    Start();
    entry->Clear(FileEntry::kReady | FileEntry::kKept | FileEntry::kDataReady);
    // kKept leaves ownership with the caller, who must keep the entry alive until kReady is set
    // after the write or the write is cancelled. kDataReady says that the contents are complete,
    // so it may be handed over right away.
    entry->Set(FileEntry::kKept | FileEntry::kDataReady);
    writeMutex.Lock();
    const bool queued = writeQueue.PushBack(entry);
    writeMutex.Unlock();
    if (!queued)
        return false;
    ResumeWorker();
    return true;
}

FileManager::FileEntry* FileManager::FindWriteRequest(const String& path) const
{
    return const_cast<FileEntry*>(FindQueued(writeQueue, path, true, false));
}

bool FileManager::IsFileWriting(const String& path)
{
    writeMutex.Lock();
    const bool writing = IsFileWritingLocked(path);
    writeMutex.Unlock();
    return writing;
}

// Needs writeMutex held. It is separate from IsFileWriting so that code already holding the lock,
// such as CancelWriteFile's neighbours and the worker's probe, can ask without locking twice.
bool FileManager::IsFileWritingLocked(const String& path) const
{
    return (currentWrite != nullptr && currentWrite->path == path) ||
           FindQueued(writeQueue, path, true, false) != nullptr;
}

// A write the worker has performed finishes as usual; one it has not started is dropped (a kept
// entry is marked cancelled) together with the done signal, so that the next write is not
// taken for finished.
bool FileManager::CancelWriteFile(const String& path)
{
    writeMutex.Lock();
    if (currentWrite != nullptr && currentWrite->path == path) {
        // Must be read before the wait, because WaitForWriteLocked clears writeBusy.
        const bool started = writeBusy != nullptr;
        WaitForWriteLocked();
        if (writeDone || started) {
            FinishCurrentWriteLocked();
        } else {
            currentWrite->Clear(FileEntry::kDataReady);
            currentWrite->Set(FileEntry::kCancelled);
            if (!currentWrite->Has(FileEntry::kKept))
                DestroyEntry(currentWrite);
            currentWrite = nullptr;
        }
    }
    bool removed = false;
    // Removes the oldest queued write of the path and stops there. The return value speaks of this
    // queue alone, not of a current write dropped above.
    for (u32 i = 0; i < writeQueue.GetCount(); ++i) {
        FileEntry*& slot = writeQueue.GetAt(i);
        if (slot == nullptr || !(slot->path == path))
            continue;
        if (slot->Has(FileEntry::kKept))
            slot->Set(FileEntry::kCancelled);
        else
            DestroyEntry(slot);
        // The slot is emptied in place, so the order of the others stays; FinishAndHandOverWrite
        // pops empty slots at the front.
        slot = nullptr;
        removed = true;
        break;
    }
    writeMutex.Unlock();
    return removed;
}

// The worker is kept out by writeMutex: a request it has not taken yet (kDataReady still set)
// is written here; one it has taken is waited for. A kept entry ends idle, as after the worker.
bool FileManager::FinishWritesNow(const String& path)
{
    // With nothing pending for the path the result is true.
    bool written = true;
    writeMutex.Lock();
    if (currentWrite != nullptr && currentWrite->path == path) {
        if (currentWrite->Has(FileEntry::kDataReady)) {
            currentWrite->Clear(FileEntry::kDataReady);
            written = WriteEntryData(*currentWrite);
        } else {
            WaitForWriteLocked();
            // Read before the entry is finished, since finishing destroys it unless it is kept.
            written = !currentWrite->Has(FileEntry::kFailed);
        }
        FinishCurrentWriteLocked();
    }
    for (u32 i = 0; i < writeQueue.GetCount(); ++i) {
        FileEntry*& slot = writeQueue.GetAt(i);
        if (slot == nullptr || !(slot->path == path))
            continue;
        // Later writes of the path must not land before this one.
        if (!slot->Has(FileEntry::kDataReady)) {
            written = false;
            break;
        }
        slot->Clear(FileEntry::kDataReady);
        // The write stands first in the condition so that it still runs after an earlier one has
        // failed.
        written = WriteEntryData(*slot) && written;
        // kReady tells the owner of a kept entry that the write is over and the entry is theirs
        // again.
        if (slot->Has(FileEntry::kKept))
            slot->Set(FileEntry::kReady);
        else
            DestroyEntry(slot);
        slot = nullptr;
    }
    writeMutex.Unlock();
    return written;
}

// ---------------------------------------------------------------------------------------------
// Streamed Files

void FileManager::AddStreamedFile(File* file)
{
    if (file == nullptr)
        return;
    streamedFilesMutex.Lock();
    // Gives the File buffer space up front, since the worker fills just the gap between length and
    // capacity.
    file->Reserve(streamChunkSize);
    // A File is listed once, so adding it again does not make the worker fill it twice per turn.
    bool listed = false;
    for (File* other : streamedFiles)
        listed = listed || other == file;
    if (!listed)
        streamedFiles.Add(file);
    streamedFilesMutex.Unlock();
    Start();
    ResumeWorker();
}

void FileManager::RemoveStreamedFile(File* file)
{
    // The worker holds this lock for a whole pass over the list, so after this call returns it is
    // no longer working on the File.
    streamedFilesMutex.Lock();
    for (u32 i = 0; i < streamedFiles.GetCount(); ++i) {
        if (streamedFiles[i] == file) {
            streamedFiles.RemoveAt(i);
            break;
        }
    }
    streamedFilesMutex.Unlock();
}

void FileManager::ClearStreamedFiles(bool releaseStorage)
{
    streamedFilesMutex.Lock();
    streamedFiles.RemoveAll(releaseStorage, false);
    streamedFilesMutex.Unlock();
}

// ---------------------------------------------------------------------------------------------
// Packs

void FileManager::AddPakFile(PakFile* pak)
{
    if (pak == nullptr)
        return;
    // Changing the list takes both locks, in this order here and in RemovePakFile. Reading takes
    // one: ReadFromPacks and its like use the read lock, the worker the write lock, so a long
    // background read does not hold up a direct one.
    pakListReadMutex.Lock();
    pakListWriteMutex.Lock();
    // Added at the end, which WalkPacks visits first, so this pack now hides files of the same
    // name in older ones.
    pakFiles.Add(pak);
    pak->SetFileManager(this);
    packGeneration.fetch_add(1, std::memory_order_acq_rel);
    pakListWriteMutex.Unlock();
    pakListReadMutex.Unlock();
    // Results read before this pack arrived may be shadowed by it.
    SetCurrentOpen(nullptr);
    // Loaded files not collected yet are lost here and must be asked for again; requests still in
    // openQueue stay.
    DropOpenTable();
}

u32 FileManager::CountNamedPakFiles()
{
    u32 named = 0;
    pakListReadMutex.Lock();
    for (u32 i = 0; i < pakFiles.GetCount(); ++i)
        named += pakFiles[i]->IsNamedMount() ? 1 : 0;
    pakListReadMutex.Unlock();
    return named;
}

// Takes the pack off the list without freeing it. The pack's back pointer is cleared just when it
// still names this manager.
void FileManager::RemovePakFile(PakFile* pak)
{
    pakListReadMutex.Lock();
    pakListWriteMutex.Lock();
    for (u32 i = 0; i < pakFiles.GetCount(); ++i) {
        if (pakFiles[i] == pak) {
            pakFiles.RemoveAt(i);
            packGeneration.fetch_add(1, std::memory_order_acq_rel);
            if (pak->GetFileManager() == this)
                pak->SetFileManager(nullptr);
            break;
        }
    }
    pakListWriteMutex.Unlock();
    pakListReadMutex.Unlock();
}

void FileManager::DeleteAllPakFiles()
{
    while (pakFiles.GetCount() > 0) {
        PakFile* pak = pakFiles[0];
        // The pack leaves the list before it is freed, so no walk can meet a freed pack, and the
        // shrinking list ends the loop.
        RemovePakFile(pak);
        Memory::Free(pak, true);
    }
}

// A pack that refuses the file does not end the search: a later pack may hold one within the
// limit. The file is refused when none was read and one pack refused it.
EntryRead FileManager::ReadFromPacks(String* path, Buffer* destination, u32* size, u32 offset, u32 length,
                                     const EntryHead* head)
{
    if (path == nullptr)
        return EntryRead::Absent;
    bool refused = false;
    bool broken = false;
    pakListReadMutex.Lock();
    const bool found = WalkPacks(*path, [&](PakFile& pak, const String& asked) {
        const EntryRead read = pak.ReadEntry(asked, destination, size, offset, length, head);
        refused = refused || read == EntryRead::Refused;
        broken = broken || read == EntryRead::Broken;
        // Just a completed read ends the walk. The caller's path then becomes the name the pack
        // was asked for: "mods/a.txt" read from a pack mounted as "mods" comes back as "a.txt".
        if (read != EntryRead::Read)
            return false;
        *path = asked;
        return true;
    });
    pakListReadMutex.Unlock();
    // When nothing was read, a refusal outranks a broken entry, and a broken entry outranks
    // absence.
    return found ? EntryRead::Read : refused ? EntryRead::Refused : broken ? EntryRead::Broken : EntryRead::Absent;
}

u32 FileManager::FileExistsInPacks(const String& path)
{
    // The CRC doubles as the answer: zero means that no pack reported the file.
    u32 crc = 0;
    pakListReadMutex.Lock();
    WalkPacks(path, [&](PakFile& pak, const String& asked) {
        crc = pak.GetFileCRC(asked);
        return crc != 0;
    });
    pakListReadMutex.Unlock();
    return crc;
}

// ---------------------------------------------------------------------------------------------
// The frame (main thread)

void FileManager::Update()
{
    // Reserving first lets the front request go out in the same call, and finishing a slot before
    // handing over lets the next request take it without losing a frame.
    ReserveProbedRequests();
    FinishCurrentOpen();
    HandOverOpenRequest();
    FinishCurrentPak();
    HandOverPakRequest();
    FinishAndHandOverWrite();
}

// inFlight counts the queued requests that hold reserved memory; it is counted afresh so that
// a request cancelled after its reservation no longer holds a place.
void FileManager::ReserveProbedRequests()
{
    openQueueMutex.Lock();
    inFlight = 0;
    for (u32 i = 0; i < openQueue.GetCount(); ++i) {
        const FileEntry& entry = *openQueue.GetAt(i);
        if (!entry.Has(FileEntry::kCancelled | FileEntry::kFailed) && entry.size != 0 && entry.size != kNotFound &&
            entry.data.GetCapacity() == entry.size)
            ++inFlight;
    }
    // At most maxInFlight requests hold memory at a time, so a long queue does not claim memory
    // for all its files at once.
    for (u32 i = 0; i < openQueue.GetCount() && inFlight < maxInFlight; ++i) {
        FileEntry& entry = *openQueue.GetAt(i);
        // Passes over requests that are not probed yet (size 0), dropped, or already have their
        // memory.
        if (entry.size == 0 || entry.Has(FileEntry::kCancelled) || entry.Has(FileEntry::kFailed) ||
            entry.data.GetCapacity() == entry.size)
            continue;
        if (entry.size == kNotFound) {
            entry.Set(FileEntry::kFailed);
            continue;
        }
        // A file from a pack needs a second buffer for its stored bytes. One stored in 300 bytes
        // that unpacks to 1000 gets 1000 bytes of data and 300 of scratch.
        if (!KeepEntryData(entry, entry.size, nullptr) ||
            (entry.storedSize != 0 && !entry.scratch.Reallocate(entry.storedSize))) {
            entry.Set(FileEntry::kFailed);
            continue;
        }
        ++inFlight;
    }
    openQueueMutex.Unlock();
}

void FileManager::FinishCurrentOpen()
{
    if (currentOpen == nullptr || !currentOpen->Has(FileEntry::kReady))
        return;
    // The stored bytes were needed for unpacking alone; the finished data stays in openTable until
    // it is collected.
    currentOpen->scratch.Reallocate(0);
    SetCurrentOpen(nullptr);
}

void FileManager::HandOverOpenRequest()
{
    if (currentOpen != nullptr)
        return;
    openQueueMutex.Lock();
    while (openQueue.GetCount() > 0) {
        FileEntry* entry = openQueue.GetAt(0);
        if (entry->Has(FileEntry::kCancelled) || entry->Has(FileEntry::kFailed)) {
            // A cancelled request is not recorded as missing, even when it has failed too.
            if (entry->Has(FileEntry::kFailed) && !entry->Has(FileEntry::kCancelled))
                notFound.Add(entry->path, true);
            openQueue.PopFront();
            DestroyEntry(entry);
            continue;
        }
        // The front request is not probed or has no memory yet. The later ones wait behind it,
        // which keeps the order of the requests.
        if (entry->size == 0 || entry->data.GetCapacity() != entry->size)
            break;
        // A result left in the table for the same path (an abandoned read) gives way.
        CloseFile(entry->path);
        // From here openTable owns the entry. It is listed there before it enters the slot, so
        // IsFileOpening keeps finding it after it leaves the queue.
        openTable.Add(entry->path, entry);
        SetCurrentOpen(entry);
        if (inFlight > 0)
            --inFlight;
        openQueue.PopFront();
        break;
    }
    openQueueMutex.Unlock();
}

void FileManager::FinishCurrentPak()
{
    if (currentPak == nullptr || !currentPak->Has(FileEntry::kReady))
        return;
    if (currentPak->Has(FileEntry::kFailed)) {
        // A refused pack is recorded as not found and its entry goes. A pack that passed stays in
        // pakTable for IsPakFileReady; the check itself does not register it, which is what
        // AddPakFile does.
        notFound.Add(currentPak->path, true);
        ClosePakFile(currentPak->path);
    } else {
        SetCurrentPak(nullptr);
    }
}

void FileManager::HandOverPakRequest()
{
    if (currentPak != nullptr)
        return;
    while (pakQueue.GetCount() > 0) {
        FileEntry* entry = pakQueue.GetAt(0);
        pakQueue.PopFront();
        if (entry->Has(FileEntry::kCancelled) || entry->Has(FileEntry::kFailed)) {
            if (entry->Has(FileEntry::kFailed) && !entry->Has(FileEntry::kCancelled))
                notFound.Add(entry->path, true);
            DestroyEntry(entry);
            continue;
        }
        // An older result for the same path is dropped, so the table holds one entry per path.
        ClosePakFile(entry->path);
        pakTable.Add(entry->path, entry);
        SetCurrentPak(entry);
        break;
    }
}

void FileManager::FinishAndHandOverWrite()
{
    writeMutex.Lock();
    if (currentWrite != nullptr && writeDone)
        FinishCurrentWriteLocked();
    if (currentWrite == nullptr) {
        // Skips the empty slots left by cancelled writes and by those FinishWritesNow has done.
        while (writeQueue.GetCount() > 0 && writeQueue.GetAt(0) == nullptr)
            writeQueue.PopFront();
        // Just the front is considered. A write whose contents are not complete holds back the
        // ones behind it, so writes reach the disk in the order they were queued.
        if (writeQueue.GetCount() > 0 && writeQueue.GetAt(0)->Has(FileEntry::kDataReady)) {
            currentWrite = writeQueue.GetAt(0);
            writeQueue.PopFront();
            WakeWorker();
        }
    }
    writeMutex.Unlock();
}

void FileManager::FinishCurrentWriteLocked()
{
    if (currentWrite->Has(FileEntry::kKept)) {
        currentWrite->Set(FileEntry::kReady);
        currentWrite->Clear(FileEntry::kDataReady);
    } else {
        DestroyEntry(currentWrite);
    }
    currentWrite = nullptr;
    // Cleared together with the slot; otherwise the next write would be taken for finished before
    // the worker had touched it.
    writeDone = 0;
}

void FileManager::SetCurrentOpen(FileEntry* entry)
{
    // The worker holds this lock while it reads the slot's entry, so once the slot has changed the
    // old entry may be freed. The main thread can wait here for the rest of a read.
    currentOpenMutex.Lock();
    currentOpen = entry;
    currentOpenMutex.Unlock();
}

void FileManager::SetCurrentPak(FileEntry* entry)
{
    currentPakMutex.Lock();
    currentPak = entry;
    currentPakMutex.Unlock();
}

void FileManager::DropOpenTable()
{
    for (u32 i = 0; i < openTable.GetCount(); ++i) {
        FileEntry* entry = openTable.GetValueAt(i);
        if (!entry->Has(FileEntry::kKept))
            DestroyEntry(entry);
    }
    openTable.RemoveAll(true);
}

void FileManager::DropQueue(Queue<FileEntry*, MemoryCategory::Cache>& queue)
{
    for (u32 i = 0; i < queue.GetCount(); ++i) {
        FileEntry* entry = queue.GetAt(i);
        if (entry != nullptr && !entry->Has(FileEntry::kKept))
            DestroyEntry(entry);
    }
    queue.Clear();
}

void FileManager::DropTable(StringHashTable<FileEntry*, MemoryCategory::Cache>& table)
{
    for (u32 i = 0; i < table.GetCount(); ++i) {
        FileEntry* entry = table.GetValueAt(i);
        if (!entry->Has(FileEntry::kKept))
            DestroyEntry(entry);
    }
    table.RemoveAll(true);
}

// Drops requests, results and the list of streamed Files, but leaves the registered packs, the
// not-found names and the running worker as they are. The slots are emptied before the tables they
// point into.
void FileManager::Reset()
{
    SetCurrentOpen(nullptr);
    SetCurrentPak(nullptr);
    writeMutex.Lock();
    WaitForWriteLocked();
    // A write handed to the worker belongs to the queue it came from.
    if (currentWrite != nullptr && !currentWrite->Has(FileEntry::kKept))
        DestroyEntry(currentWrite);
    currentWrite = nullptr;
    writeDone = 0;
    writeMutex.Unlock();
    ClearStreamedFiles(true);
    openQueueMutex.Lock();
    DropOpenTable();
    DropQueue(openQueue);
    openQueueMutex.Unlock();
    DropTable(pakTable);
    DropQueue(pakQueue);
    writeMutex.Lock();
    DropQueue(writeQueue);
    writeMutex.Unlock();
    inFlight = 0;
}

// ---------------------------------------------------------------------------------------------
// The worker

u32 FileManager::Run()
{
    idleTimer.Reset();
    while (!IsStopRequested()) {
        bool worked = false;
        // The call stands before `||` so that it runs whatever `worked` holds. Asking for a stop
        // between the steps means that shutdown waits for the step in hand, not the whole round.
        if (!IsStopRequested())
            worked = ProcessOpenRequests() || worked;
        if (!IsStopRequested())
            worked = ProcessPakFileRequests() || worked;
        if (!IsStopRequested())
            worked = ProcessWriteRequests() || worked;
        if (!IsStopRequested())
            worked = ProcessStreamedFiles() || worked;
        WaitForWork();
        IdleTurn(worked);
        // IdleTurn merely asks for the pause; it takes effect here, where no lock is held and no
        // entry is in use.
        PauseIfRequested();
    }
    return 0;
}

// After more than 10 seconds without work the worker pauses; a request that arrives while it
// decides so keeps it awake.
void FileManager::IdleTurn(bool worked)
{
    if (worked || workRequested.exchange(false)) {
        idleTimer.Reset();
        return;
    }
    if (idleTimer.Update() <= kIdlePauseSeconds)
        return;
    RequestPause();
    // Looked at again after the pause was requested, since ResumeWorker may have run between the
    // first look and the request.
    if (workRequested.exchange(false)) {
        Resume();
        idleTimer.Reset();
    }
}

bool FileManager::ProcessOpenRequests()
{
    openQueueMutex.Lock();
    for (u32 i = 0; i < openQueue.GetCount() && !IsStopRequested(); ++i) {
        FileEntry& entry = *openQueue.GetAt(i);
        // Size 0 means not probed yet. Entries that were found or marked kNotFound are passed
        // over.
        if (entry.size != 0 || entry.Has(FileEntry::kCancelled))
            continue;
        // A path with a write pending is left for a later turn, so that old or half-written
        // contents are not opened. writeMutex is taken inside openQueueMutex here; keep that
        // order.
        writeMutex.Lock();
        const bool writing = IsFileWritingLocked(entry.path);
        writeMutex.Unlock();
        if (!writing)
            ProbeEntry(entry);
    }
    openQueueMutex.Unlock();
    return ReadCurrentOpen();
}

void FileManager::ProbeEntry(FileEntry& entry)
{
    // A file on disk wins over one of the same name in the packs, which are asked just when the
    // disk has none.
    if (!ProbeDisk(entry))
        ProbePacks(entry);
    // Marks the search as done. Left at 0, the entry would be probed again on each turn; with
    // kNotFound, ReserveProbedRequests fails it.
    if (entry.size == 0)
        entry.size = kNotFound;
}

// The data folder + path, then the data folder + the path without its first folder, then the
// path as given. An empty file counts as none.
bool FileManager::ProbeDisk(FileEntry& entry)
{
    const char* folder = GetDataFolder().GetBuffer();
    const char* path = entry.path.GetBuffer();
    const char* slash = std::strchr(path, '/');
    // For "maps/town/a.bin" the second candidate is the data folder + "town/a.bin". A path without
    // a slash has no second candidate.
    const char* candidates[3][2] = {{folder, path}, {folder, slash != nullptr ? slash + 1 : nullptr}, {"", path}};
    char name[kPathBufferSize];
    for (const auto& candidate : candidates) {
        if (candidate[1] == nullptr || !ComposePath(name, candidate[0], candidate[1]))
            continue;
        std::FILE* file = std::fopen(name, "rb");
        if (file == nullptr)
            continue;
        struct stat info;
        // Opening a folder for reading can succeed, so the opened stream itself is checked to be a
        // regular file.
        if (fstat(fileno(file), &info) != 0 || !S_ISREG(info.st_mode)) {
            std::fclose(file);
            continue;
        }
        const u32 size = System::GetFileSize(file);
        if (size == 0) {
            std::fclose(file);
            return false;
        }
        // The stream stays open until ReadCurrentOpen uses it, so the file read is the one
        // measured here. DestroyEntry closes it if the request is dropped before that.
        entry.file = file;
        entry.size = size;
        entry.storedSize = 0;
        return true;
    }
    return false;
}

void FileManager::ProbePacks(FileEntry& entry)
{
    pakListWriteMutex.Lock();
    WalkPacks(entry.path, [&](PakFile& pak, const String& asked) {
        u32 stored = 0;
        u32 unpacked = 0;
        // Returning true just ends the walk early when the worker has to stop.
        if (IsStopRequested())
            return true;
        if (!pak.GetFileSizes(asked, &stored, &unpacked))
            return false;
        entry.size = unpacked;
        entry.storedSize = stored;
        return true;
    });
    pakListWriteMutex.Unlock();
}

bool FileManager::ReadCurrentOpen()
{
    // The main thread is changing the slot. Answering true counts the turn as work, which keeps
    // the idle time from running on.
    if (!currentOpenMutex.TryLock())
        return true;
    FileEntry* entry = currentOpen;
    const bool read = entry != nullptr && !entry->Has(FileEntry::kReady) && entry->data.GetCapacity() == entry->size;
    if (read) {
        if (entry->storedSize != 0) {
            pakListWriteMutex.Lock();
            WalkPacks(entry->path, [&](PakFile& pak, const String& asked) {
                // A pack that cannot deliver the file passes the question on to the next older
                // one, and a stop request ends the walk.
                return IsStopRequested() || pak.ReadFile(asked.GetBuffer(), &entry->scratch, &entry->data);
            });
            pakListWriteMutex.Unlock();
        } else if (entry->file != nullptr) {
            std::fseek(entry->file, static_cast<long>(entry->data.GetLength()), SEEK_SET);
            // Reads until the buffer is filled to its capacity or the file ends; with no room left
            // AppendFromStream returns 0, which ends the loop.
            while (AppendFromStream(entry->file, entry->data,
                                    std::min(kDiskChunkSize, entry->data.GetCapacity() - entry->data.GetLength())) > 0) {
            }
        }
        if (entry->file != nullptr) {
            std::fclose(entry->file);
            entry->file = nullptr;
        }
        // Set last, because the main thread takes this flag as the sign that reading is over.
        entry->Set(FileEntry::kReady);
    }
    currentOpenMutex.Unlock();
    return read;
}

bool FileManager::ProcessPakFileRequests()
{
    // The main thread is changing the slot; the check is taken up on a later turn.
    if (!currentPakMutex.TryLock())
        return false;
    FileEntry* entry = currentPak;
    const bool check = entry != nullptr && !entry->Has(FileEntry::kReady);
    if (check) {
        if (PakFile::Verify(entry->path, entry->value, true)) {
            entry->Clear(FileEntry::kFailed);
        } else {
            // Named by its file name alone: the folder it lies in is the player's.
            const char* path = entry->path.GetBuffer();
            const char* slash = std::strrchr(path, '/');
            Log::WarningF(LogCategory::LoadSave,
                          "Pack '%s' refused: it could not be read, or its header, table or contents fail their checks",
                          slash != nullptr ? slash + 1 : path);
            // Must be set before kReady, since FinishCurrentPak looks at it as soon as it sees
            // kReady.
            entry->Set(FileEntry::kFailed);
        }
        entry->Set(FileEntry::kReady);
    }
    currentPakMutex.Unlock();
    return check;
}

// The write runs outside writeMutex, so the frame step never waits for the disk; it runs under
// writingMutex instead, which whoever drops the current write takes first: a cancelled write is
// either not started or already on disk, never landing after the cancel.
bool FileManager::ProcessWriteRequests()
{
    writeMutex.Lock();
    FileEntry* entry = currentWrite;
    const bool write = entry != nullptr && entry->Has(FileEntry::kDataReady) && !entry->path.IsEmpty();
    if (!write) {
        writeMutex.Unlock();
        return false;
    }
    // Marks the write as taken: FinishWritesNow performs a current write itself while this flag is
    // set and waits for the worker once it is clear.
    entry->Clear(FileEntry::kDataReady);
    // Taken before writeMutex is released, so whoever sees writeBusy set finds writingMutex held
    // and really waits.
    writingMutex.Lock();
    writeBusy = entry;
    writeMutex.Unlock();
    if (writeHooks.writing != nullptr)
        writeHooks.writing(*entry, writeHooks.userData);
    WriteEntryData(*entry);
    // Released before writeMutex is taken again. A waiter holds writeMutex while it waits for this
    // lock, so the other order would deadlock.
    writingMutex.Unlock();
    writeMutex.Lock();
    // Dropped while it was written: the entry is no longer ours to report on.
    if (writeBusy == entry)
        writeDone = 1;
    writeBusy = nullptr;
    writeMutex.Unlock();
    return true;
}

bool FileManager::WriteEntryData(FileEntry& entry)
{
    // A non-zero value appends to the file and zero replaces its contents.
    std::FILE* file = std::fopen(entry.path.GetBuffer(), entry.value != 0 ? "ab" : "wb");
    bool written = file != nullptr;
    if (file != nullptr) {
        const u32 count = entry.data.GetLength();
        // With no data the file is still opened, so an empty one is created, or in replace mode an
        // existing one is emptied.
        written = (count == 0 || std::fwrite(entry.data.GetData(), 1, count, file) == count);
        // Buffered bytes may reach the disk just at the close, so a failed close counts as a
        // failed write. It comes first in the condition so that the stream is closed in either
        // case.
        written = std::fclose(file) == 0 && written;
    }
    if (!written) {
        entry.Set(FileEntry::kFailed);
        Log::WarningF(LogCategory::None, "FileManager : could not write file '%s'", entry.path.GetBuffer());
    }
    return written;
}

// Called with writeMutex held, before the current write is finished or dropped.
void FileManager::WaitForWriteLocked()
{
    if (writeBusy == nullptr)
        return;
    if (writeHooks.waiting != nullptr)
        writeHooks.waiting(writeHooks.userData);
    // Locking and unlocking is the wait itself: the worker holds this mutex for the length of the
    // write.
    writingMutex.Lock();
    writingMutex.Unlock();
    // Tells the worker that its entry has been taken over, so ProcessWriteRequests does not set
    // writeDone for it.
    writeBusy = nullptr;
}

bool FileManager::ProcessStreamedFiles()
{
    streamedFilesMutex.Lock();
    if (streamedFiles.IsEmpty()) {
        streamedFilesMutex.Unlock();
        return false;
    }
    // The index moves on just when the File stays, since removing one puts another in its place.
    for (u32 i = 0; i < streamedFiles.GetCount();) {
        if (FillStreamedFile(*streamedFiles[i]))
            ++i;
        else
            streamedFiles.RemoveAt(i);
    }
    streamedFilesMutex.Unlock();
    // A listed File counts as work even if nothing was read, so the worker does not go idle while
    // a stream is open.
    return true;
}

// False when the File leaves the list. The File's state is read under its own mutex (taken
// without waiting); a File that is busy waits for the next turn. A File registers its stream
// before its open returns: until then it is not opened yet but already marked streamed, and
// waits rather than leaving the list.
bool FileManager::FillStreamedFile(File& file)
{
    // Waiting here could deadlock: this thread holds streamedFilesMutex, which a thread holding
    // the File may be waiting for in RemoveStreamedFile.
    if (!file.GetMutex().TryLock())
        return true;
    if (!file.IsOpened()) {
        const bool opening = (file.GetStreamFlags() & File::kStreamed) != 0;
        file.GetMutex().Unlock();
        return opening;
    }
    // The free part of the buffer: a capacity of 1000 with 900 bytes held leaves 100 to read. A
    // full buffer is left alone until room appears.
    const u32 room = file.GetCapacity() - file.GetLength();
    if (room > 0) {
        const u8 flags = file.GetStreamFlags();
        const u8 source = flags & File::kStreamSourceMask;
        if (flags & File::kStreamFromPack) {
            FillFromPacks(file, room);
        } else if (source == File::kStreamFromDisk) {
            FillFromDisk(file, file.GetPath(), room);
        } else if (source == File::kStreamFromCallback) {
            FillFromCallback(file);
        } else {
            // No write can be handed over or cancelled while the loader is asked and its local
            // copy is read, because both need this lock.
            writeMutex.Lock();
            FillThroughRedirect(file);
            writeMutex.Unlock();
        }
    }
    // Read again, because the fill step clears kStreamed when the stream has ended.
    const bool listed = (file.GetStreamFlags() & File::kStreamed) != 0;
    file.GetMutex().Unlock();
    return listed;
}

void FileManager::FillFromPacks(File& file, u32 room)
{
    // A copy, so that a path changed by the pack lookup does not alter the File's own.
    String path(file.GetPath());
    u32 size = file.GetSize();
    if (ReadFileFromPacks(&path, &file, &size, file.GetStreamOffset(), room)) {
        file.SetSize(size);
        file.SetStreamOffset(file.GetStreamOffset() + room);
    } else {
        // A failed read ends the stream, and the File then leaves the list.
        file.SetStreamFlags(static_cast<u8>(file.GetStreamFlags() & ~File::kStreamed));
    }
}

// Returns whether the last read appended nothing (the end of the file was reached).
bool FileManager::FillFromDisk(File& file, const String& diskPath, u32 room)
{
    std::FILE* stream = std::fopen(diskPath.GetBuffer(), "rb");
    if (stream == nullptr) {
        if (file.GetLength() < file.GetCapacity())
            file.SetStreamFlags(static_cast<u8>(file.GetStreamFlags() & ~File::kStreamed));
        return true;
    }
    // The file is opened anew on each call and its size taken again, so one that is still growing
    // reports its present size.
    file.SetSize(System::GetFileSize(stream));
    // Starts above zero so that a call with no room does not look like the end of the file.
    u32 last = 1;
    if (std::fseek(stream, static_cast<long>(file.GetStreamOffset()), SEEK_SET) == 0) {
        while (room > 0) {
            // With room for 100 bytes and 60 left in the file, the first read gives 60 and the
            // next 0, which marks the end.
            last = AppendFromStream(stream, file, std::min(room, kDiskChunkSize));
            if (last == 0)
                break;
            room -= last;
            // The offset follows the bytes really read, so the next call goes on right behind
            // them.
            file.SetStreamOffset(file.GetStreamOffset() + last);
        }
    } else {
        // An offset that cannot be reached is treated as the end of the file.
        last = 0;
    }
    std::fclose(stream);
    if (last == 0 && file.GetLength() < file.GetCapacity())
        file.SetStreamFlags(static_cast<u8>(file.GetStreamFlags() & ~File::kStreamed));
    return last == 0;
}

void FileManager::FillFromCallback(File& file)
{
    void* userData = nullptr;
    const File::ExternalOpenCallback callback = File::GetExternalOpenCallback(userData);
    // Without a loader nothing is filled and the flags stay, so the File remains listed.
    if (callback == nullptr)
        return;
    String path(file.GetPath());
    f32 progress = 0.0f;
    u32 streamOffset = 1;
    u32 size = file.GetSize();
    // The loader gets the File itself to fill; of the values it can change here, just the size is
    // taken back.
    callback(path, file, progress, streamOffset, size, userData);
    file.SetSize(size);
}

// A File whose source is not known yet asks the external loader again; once the loader holds
// a local copy (progress above 0) the stream goes on from disk, from the path it names.
void FileManager::FillThroughRedirect(File& file)
{
    void* userData = nullptr;
    const File::ExternalOpenCallback callback = File::GetExternalOpenCallback(userData);
    if (callback == nullptr)
        return;
    String path(file.GetRequestedPath());
    f32 progress = 0.0f;
    u32 streamOffset = 1;
    u32 size = file.GetSize();
    // No local copy yet: the File's flags stay as they are and the loader is asked again on a
    // later turn.
    if (!callback(path, file, progress, streamOffset, size, userData) || progress <= 0.0f)
        return;
    file.SetSize(size);
    file.SetStreamFlags(static_cast<u8>(file.GetStreamFlags() | File::kStreamFromDisk));
    // Worked out after the callback, which was given the File and may have added data to it.
    const u32 room = file.GetCapacity() - file.GetLength();
    if (room == 0)
        return;
    if (!(path == file.GetRequestedPath()))
        file.SetPath(path);
    const bool ended = FillFromDisk(file, file.GetPath(), room);
    // The end of a partial copy is not the end of the stream. At progress 0.4 the flag that
    // FillFromDisk may have cleared is set again, so reading goes on as the copy grows; at 1.0
    // reaching the end finishes it.
    if (ended && progress >= 1.0f)
        file.SetStreamFlags(static_cast<u8>(file.GetStreamFlags() & ~File::kStreamed));
    else
        file.SetStreamFlags(static_cast<u8>(file.GetStreamFlags() | File::kStreamed));
}

} // namespace Corvane::EngineCore
