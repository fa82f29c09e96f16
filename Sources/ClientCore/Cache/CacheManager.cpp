#include "ClientCore/Cache/CacheManager.h"

#include "ClientCore/Engine/ClientAPI.h"
#include "ClientCore/Network/HTTP/HTTPConnectionManager.h"
#include "ClientCore/Network/NetworkManager.h"
#include "EngineCore/Kernel/FileManager.h"
#include "EngineCore/Kernel/GameLimits.h"
#include "EngineCore/Kernel/GamePaths.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/PakFile.h"
#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/Memory.h"
#include "EngineCore/LowLevel/System/System.h"

#include <sys/statvfs.h>

#include <ctime>
#include <filesystem>
#include <system_error>
#include <unordered_set>

namespace Corvane::ClientCore {

using EngineCore::Buffer;
using EngineCore::File;
using EngineCore::GamePaths;
using EngineCore::kInvalidIndex;
using EngineCore::Kernel;
using EngineCore::String;
using EngineCore::System;
using EngineCore::i32;
using EngineCore::u16;
using EngineCore::u32;
using EngineCore::u8;

namespace {

i32 DayOfYear()
{
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return local.tm_yday;
}

bool IsRemote(const String& url)
{
    return url.StartsWith("http://") || url.StartsWith("https://") || url.StartsWith("ftp://");
}

String FolderOf(const String& path)
{
    u32 slash = path.FindLastOf("/\\");
    String out;
    if (slash != kInvalidIndex)
        out.AppendBytes(slash, path.GetBuffer());
    return out;
}

// Hooks of the kernel, each with the manager as user data. What reaches them a game named: its
// scripts, its files (streamed terrain) or its installs.
void HookAddFile(const String& name, const String& uri, const String& header, bool streamed, void* self)
{
    CacheManager& manager = *static_cast<CacheManager*>(self);
    if (uri.IsEmpty())
        return;
    manager.AddFile(EngineCore::Origin::Game, name.IsEmpty() ? uri : name, uri, String(), header, streamed,
                    name.IsEmpty());
}
float HookStatus(const String& key, void* self)
{
    return key.IsEmpty() ? -1.0f : static_cast<CacheManager*>(self)->GetFileStatus(key, true);
}
void HookPause(const String& key, void* self)
{
    if (!key.IsEmpty())
        static_cast<CacheManager*>(self)->PauseFileReceiving(key);
}
void HookResume(const String& key, void* self)
{
    if (!key.IsEmpty())
        static_cast<CacheManager*>(self)->ResumeFileReceiving(key);
}
float HookSendStatus(const String& key, void* self)
{
    return key.IsEmpty() ? -1.0f : static_cast<CacheManager*>(self)->GetFileSendStatus(key);
}
String HookHeader(const String& key, void* self)
{
    return key.IsEmpty() ? String() : static_cast<CacheManager*>(self)->GetFileHTTPHeader(key);
}
bool HookWrite(const String& key, const Buffer& data, void* self)
{
    return static_cast<CacheManager*>(self)->WriteFile(key, data);
}
bool HookRemove(const String& key, void* self)
{
    return !key.IsEmpty() && static_cast<CacheManager*>(self)->RemoveFile(key);
}
bool HookTakeKept(const String& key, EngineCore::Array<Buffer*>& chunks, EngineCore::u32& skip,
                  EngineCore::GameBudgetShare& share, void* self)
{
    return !key.IsEmpty() && static_cast<CacheManager*>(self)->TakeKeptFile(key, chunks, skip, share);
}
bool HookSend(const String& key, const String& uri, void* self)
{
    return static_cast<CacheManager*>(self)->SendFile(EngineCore::Origin::Game, key, uri);
}
void HookEmpty(void* self)
{
    static_cast<CacheManager*>(self)->Empty();
}

} // namespace

CacheManager::CacheManager() : today(DayOfYear())
{
    Kernel* instance = Kernel::GetInstance();
    String data = instance != nullptr ? instance->GetDataFolder() : String();
    SetFolder(String(data).Append(data.IsEmpty() || data.EndsWith("/") ? "" : "/").Append("Cache"));
}

CacheManager::~CacheManager()
{
    InstallHooks(false);
    if (root != nullptr) {
        for (u32 i = 0; i < root->entries.GetCount(); ++i)
            DropUnfinished(*root->entries.GetValueAt(i));
    }
    mutex.Lock();
    if (root != nullptr) {
        for (u32 i = 0; i < root->entries.GetCount(); ++i)
            delete root->entries.GetValueAt(i);
        delete root;
        root = nullptr;
    }
    mutex.Unlock();
}

void CacheManager::Init(NetworkManager* networkManager, Kernel* kernelToUse)
{
    network = networkManager;
    kernel = kernelToUse;
    InstallHooks(true);
}

void CacheManager::InstallHooks(bool install)
{
    void* self = install ? this : nullptr;
    if (kernel != nullptr) {
        kernel->SetCacheAddFileCallback(install ? &HookAddFile : nullptr, self);
        kernel->SetCacheGetFileStatusCallback(install ? &HookStatus : nullptr, self);
        kernel->SetCachePauseFileReceivingCallback(install ? &HookPause : nullptr, self);
        kernel->SetCacheResumeFileReceivingCallback(install ? &HookResume : nullptr, self);
        kernel->SetCacheGetFileSendStatusCallback(install ? &HookSendStatus : nullptr, self);
        kernel->SetCacheGetFileHTTPHeaderCallback(install ? &HookHeader : nullptr, self);
        kernel->SetCacheWriteFileCallback(install ? &HookWrite : nullptr, self);
        kernel->SetCacheRemoveFileCallback(install ? &HookRemove : nullptr, self);
        kernel->SetCacheTakeKeptFileCallback(install ? &HookTakeKept : nullptr, self);
        kernel->SetCacheSendFileCallback(install ? &HookSend : nullptr, self);
        kernel->SetCacheEmptyCallback(install ? &HookEmpty : nullptr, self);
    }
    File::SetExternalOpenCallback(install ? &CacheManager::LoadFileHook : nullptr, self);
    File::SetExternalCloseCallback(install ? &CacheManager::ReleaseFileHook : nullptr, self);
}

void CacheManager::SetFolder(const String& defaultFolder)
{
    folder = folderOverride.IsEmpty() ? defaultFolder : folderOverride;
    System::NormalizeFilePath(folder);
    if (!folder.EndsWith("/"))
        folder.Append("/");
    System::SetCacheDirectory(folder);
    // Once per folder and process, before this player downloads into it.
    if (!(swept == folder)) {
        swept = folder;
        if (const u32 removed = CacheEntry::SweepLeftParts(folder))
            Log::MessageF(EngineCore::LogCategory::Network, "Cache : removed %u unfinished download(s) left by an earlier run",
                          removed);
    }
}

void CacheManager::SetFolderOverride(const String& path)
{
    folderOverride = path;
    System::SetCacheDirectory(path);
}

void CacheManager::StopTransfers()
{
    if (network != nullptr && network->GetHTTPConnectionManager() != nullptr)
        network->GetHTTPConnectionManager()->Reset(true);
    // The transfers are over: a download they left unfinished is of no use to anyone. Not under
    // the lock: a write still going may be waited for, and only this thread changes the table.
    if (root != nullptr) {
        for (u32 i = 0; i < root->entries.GetCount(); ++i)
            DropUnfinished(*root->entries.GetValueAt(i));
    }
}

void CacheManager::Open(const String& newOwner)
{
    StopTransfers();
    if (emptyOnSwitch != 0 && !owner.IsEmpty())
        Empty();
    mutex.Lock();
    owner = newOwner;
    if (root != nullptr) {
        for (u32 i = 0; i < root->entries.GetCount(); ++i)
            delete root->entries.GetValueAt(i);
        delete root;
    }
    root = new CacheRootEntry();
    root->key = newOwner;
    mutex.Unlock();
}

void CacheManager::SwitchTo(const String& newOwner)
{
    if (emptyOnSwitch != 0 && !owner.IsEmpty())
        Empty();
    // Before the folder changes: the unfinished files are those of the folder they were written in.
    StopTransfers();
    String data = kernel != nullptr ? kernel->GetDataFolder() : String();
    SetFolder(String(data).Append(data.IsEmpty() || data.EndsWith("/") ? "" : "/").Append("Cache"));
    Open(newOwner);
    folderCreated = 0;
}

// A key is never a path: every key, "file://" ones included, names one file of the cache folder.
String CacheManager::GetCacheFilePath(const String& url) const
{
    return String(folder).Append(ComputeKeyString(url));
}

void CacheManager::CreateFolderOnce()
{
    if (folderCreated != 0)
        return;
    String path = folder;
    if (path.EndsWith("/"))
        path.RemoveAt(path.GetCharacterCount() - 1, 1);
    folderCreated = System::CreateDirectoryRecursive(path) ? 1 : 0;
}

CacheFileEntry* CacheManager::FindEntry(const String& key)
{
    if (root == nullptr)
        return nullptr;
    u32 index = 0;
    return root->entries.SearchIndex(key, index) ? root->entries.GetValueAt(index) : nullptr;
}

CacheFileEntry* CacheManager::CreateEntry(const String& key, EngineCore::Origin origin)
{
    if (root == nullptr)
        return nullptr;
    CacheFileEntry* entry = new CacheFileEntry();
    const EngineCore::u64 held = sizeof(CacheFileEntry) + EngineCore::u64(key.GetLength()) + 1 +
                                 EngineCore::u64(folder.GetLength()) + 64;
    if (origin == EngineCore::Origin::Game && !entry->keyShare.Take(held, "Cache entry")) {
        delete entry;
        return nullptr;
    }
    entry->key = key;
    entry->kind = CacheEntry::KindOfKey(key);
    entry->path = GetCacheFilePath(key);
    System::NormalizeFilePath(entry->path);
    bool accepted = false;
    bool cachedKind = entry->kind == CacheEntry::kFile || entry->kind == CacheEntry::kPack ||
                      entry->kind == CacheEntry::kExtraPack;
    if (cachedKind && System::FileExists(entry->path)) {
        if (entry->path.StartsWith(folder)) {
            if (entry->ReadHeader()) {
                if (entry->dayStamp != static_cast<u32>(today))
                    entry->Set(CacheEntry::kHeaderPending);
                else
                    entry->Clear(CacheEntry::kHeaderPending);
                accepted = revalidate == 0;
            } else if (entry->IsWrittenFile()) {
                entry->Clear(CacheEntry::kHeaderPending);
                accepted = true;
            }
        } else {
            entry->headerLength = 0;
            if (!entry->ReadHeader()) {
                entry->Clear(CacheEntry::kHeaderPending);
                entry->Set(CacheEntry::kNoHeader);
                entry->headerLength = 0;
                accepted = true;
            }
        }
    }
    if (accepted) {
        entry->Set(CacheEntry::kTransferFinished | CacheEntry::kComplete);
        entry->received = 1;
        entry->total = 1;
        // A pack whose integrity check was queued is kept and waits for the check.
        EngineCore::FileManager* files = kernel != nullptr ? kernel->GetFileManager() : nullptr;
        if (!owner.IsEmpty() && !entry->Has(CacheEntry::kReady) && !entry->Prepare() &&
            !entry->Has(CacheEntry::kOpenRequested) && !(files != nullptr && files->IsPakFileLoading(entry->path)))
            accepted = false;
    }
    if (!accepted) {
        entry->Clear(CacheEntry::kTransferFinished | CacheEntry::kComplete);
        entry->received = CacheEntry::kUnknown;
        entry->total = 0;
    }
    if (!entry->Has(CacheEntry::kComplete))
        CreateFolderOnce();
    if (entry->kind == CacheEntry::kPack || entry->kind == CacheEntry::kExtraPack) {
        if (owner.IsEmpty())
            entry->Set(CacheEntry::kReady);
    }
    mutex.Lock();
    root->entries.Add(key, entry);
    mutex.Unlock();
    return entry;
}

void CacheManager::AddFile(EngineCore::Origin origin, const String& name, const String& url, const String& header,
                           const String& postData, bool stream, bool noName)
{
    if (url.IsEmpty() || root == nullptr)
        return;
    String key = name.IsEmpty() ? url : name;
    HTTPConnectionManager* http = network != nullptr ? network->GetHTTPConnectionManager() : nullptr;
    CacheFileEntry* entry = FindEntry(key);
    if (entry != nullptr) {
        entry->Clear(CacheEntry::kRemoved | CacheEntry::kReleased);
        entry->DeleteBuffers(true);
        if (http != nullptr)
            http->CancelRequests(entry);
    } else if ((entry = CreateEntry(key, origin)) == nullptr) {
        return;
    }
    if (noName)
        entry->kind = CacheEntry::kExtraPack;
    bool packKind = entry->kind == CacheEntry::kPack || entry->kind == CacheEntry::kExtraPack;
    if (entry->Has(CacheEntry::kComplete) && (packKind || noName))
        return;
    if (!IsRemote(url)) {
        // A local source is taken as the entry's content only inside the player's folders: a
        // relative one under the data folder.
        String local = url;
        System::NormalizeFilePath(local);
        if (!local.IsEmpty() && local[0] != '/' && kernel != nullptr)
            local = String(kernel->GetDataFolder()).Append(local);
        entry->Clear(CacheEntry::kHeaderPending);
        entry->Set(CacheEntry::kNoHeader);
        entry->headerLength = 0;
        if (GamePaths::IsAllowedLocalSource(local)) {
            entry->Set(CacheEntry::kTransferFinished | CacheEntry::kComplete);
            entry->path = local;
            entry->received = 1;
            entry->total = 1;
            if (entry->kind == CacheEntry::kTemporary) {
                Buffer* content = new Buffer();
                content->LoadFromFile(local.GetBuffer(), 0, 0);
                entry->mutex.Lock();
                entry->buffers.Add(content);
                entry->mutex.Unlock();
            }
            if (entry->Has(CacheEntry::kReady) || entry->Prepare())
                entry->Set(CacheEntry::kReady);
        } else {
            entry->Clear(CacheEntry::kTransferFinished | CacheEntry::kComplete);
            entry->received = CacheEntry::kUnknown;
            entry->total = 0;
        }
        return;
    }
    entry->Clear(CacheEntry::kReady | CacheEntry::kOpenRequested | CacheEntry::kTransferFinished |
                 CacheEntry::kComplete | CacheEntry::kHeaderChecked | CacheEntry::kNoHeader);
    entry->Set(CacheEntry::kHeaderPending);
    entry->received = 0;
    entry->total = 0;
    if (stream)
        entry->kind = CacheEntry::kStream;
    if (http == nullptr)
        return;
    HTTPDataCallback callback = name.IsEmpty() || entry->kind == CacheEntry::kPack ||
                                        entry->kind == CacheEntry::kExtraPack
                                    ? &CacheManager::OnReceivePack
                                : entry->kind == CacheEntry::kTemporary ? &CacheManager::OnReceiveKept
                                                                        : &CacheManager::OnReceive;
    http->SetReplyLimits(&CacheManager::OnReceiveKept, EngineCore::GameLimits::GetDownloadMemoryBytes(),
                         EngineCore::GameLimits::GetDownloadSeconds());
    String address = url;
    bool queued = false;
    if (!postData.IsEmpty()) {
        http->ClearPostData();
        http->AppendPostData(postData);
        queued = http->CreatePostRequest(origin, address, header, callback, entry, this, &CacheManager::IsPaused,
                                         entry, this, &CacheManager::IsCancelled, entry, this);
    } else {
        queued = http->CreateGetRequest(origin, address, header, callback, entry, this, &CacheManager::IsPaused, entry,
                                        this, &CacheManager::IsCancelled, entry, this);
    }
    // A request that could not be made (the game's budget is used up) fails as a transfer does.
    if (!queued)
        callback(nullptr, HTTPRequest::kResultFailed, 0, true, String(), entry, this);
}

float CacheManager::GetFileStatus(const String& key, bool prepare, EngineCore::Origin origin)
{
    if (root == nullptr)
        return -1.0f;
    CacheFileEntry* entry = FindEntry(key);
    if (entry == nullptr && (entry = CreateEntry(key, origin)) == nullptr)
        return -1.0f;
    return entry->GetStatus(prepare && prepareOnStatus != 0);
}

void CacheManager::PauseFileReceiving(const String& key)
{
    if (CacheFileEntry* entry = FindEntry(key))
        entry->Set(CacheEntry::kPaused);
}

void CacheManager::ResumeFileReceiving(const String& key)
{
    if (CacheFileEntry* entry = FindEntry(key))
        entry->Clear(CacheEntry::kPaused);
}

u16 CacheManager::GetFileHeaderLength(const String& key)
{
    CacheFileEntry* entry = FindEntry(key);
    return entry != nullptr ? entry->headerLength : 0;
}

String CacheManager::GetFileHTTPHeader(const String& key)
{
    CacheFileEntry* entry = FindEntry(key);
    return entry != nullptr ? entry->responseHeader : String();
}

float CacheManager::GetFileSendStatus(const String& key)
{
    CacheFileEntry* entry = FindEntry(StripDataFolder(key));
    return entry != nullptr ? entry->GetSendStatus() : -1.0f;
}

String CacheManager::StripDataFolder(const String& key) const
{
    const String& data = kernel != nullptr ? kernel->GetDataFolder() : String();
    if (data.IsEmpty() || !key.StartsWith(data))
        return key;
    String rest;
    rest.AppendBytes(key.GetCharacterCount() - data.GetCharacterCount(), key.GetBuffer() + data.GetCharacterCount());
    return rest;
}

void CacheManager::DropUnfinished(CacheEntry& entry)
{
    if (!entry.Has(CacheEntry::kPartOnDisk))
        return;
    entry.CancelWrites();
    if (GamePaths::IsInside(folder, entry.path))
        System::RemoveFile(entry.path);
    entry.EndPart();
}

void CacheManager::ForgetEntry(CacheEntry& entry, bool cancelRequests)
{
    if (cancelRequests && network != nullptr && network->GetHTTPConnectionManager() != nullptr)
        network->GetHTTPConnectionManager()->CancelRequests(&entry);
    entry.Clear(CacheEntry::kReady | CacheEntry::kOpenRequested | CacheEntry::kTransferFinished |
                CacheEntry::kComplete);
    entry.Set(CacheEntry::kRemoved | CacheEntry::kHeaderPending);
    EngineCore::FileManager* files = kernel != nullptr ? kernel->GetFileManager() : nullptr;
    if (files != nullptr && !entry.path.IsEmpty()) {
        files->CloseFile(entry.path);
        files->CancelOpenFile(entry.path);
        files->ClosePakFile(entry.path);
        files->CancelLoadPakFile(entry.path);
        entry.CancelWrites();
        files->ClearFileNotFound(entry.path);
    }
    entry.received = CacheEntry::kUnknown;
    entry.total = 0;
    entry.sent = CacheEntry::kUnknown;
    entry.sendTotal = 0;
    entry.DeleteBuffers(false);
    // Only the cache's own files are ever removed. Where nothing is (a download that never
    // started), there is nothing to remove and no path to resolve.
    std::error_code missing;
    if (entry.kind != CacheEntry::kStream && !entry.Has(CacheEntry::kNoHeader) && !entry.path.IsEmpty() &&
        std::filesystem::exists(std::filesystem::symlink_status(entry.path.GetBuffer(), missing)) &&
        GamePaths::IsInside(folder, entry.path))
        System::RemoveFile(entry.path);
    entry.EndPart();
}

bool CacheManager::RemoveFile(const String& key)
{
    CacheFileEntry* entry = FindEntry(StripDataFolder(key));
    if (entry == nullptr)
        return false;
    ForgetEntry(*entry);
    return true;
}

// The blocks change hands with the share that holds them: the bytes are never copied nor held
// twice, and the entry, left without content, goes when its owner removes it.
bool CacheManager::TakeKeptFile(const String& key, EngineCore::Array<Buffer*>& chunks, EngineCore::u32& skip,
                                EngineCore::GameBudgetShare& share)
{
    mutex.Lock();
    CacheFileEntry* entry = FindEntry(StripDataFolder(key));
    const bool kept = entry != nullptr && entry->kind == CacheEntry::kTemporary &&
                      entry->Has(CacheEntry::kComplete) && !entry->Has(CacheEntry::kRemoved) &&
                      entry->received != CacheEntry::kFailed;
    if (kept) {
        entry->mutex.Lock();
        for (Buffer* buffer : entry->buffers)
            chunks.Add(buffer);
        entry->buffers.RemoveAll(true, false);
        share = std::move(entry->keptShare);
        skip = entry->headerLength;
        entry->mutex.Unlock();
    }
    mutex.Unlock();
    return kept;
}

void CacheManager::Empty()
{
    if (root != nullptr) {
        EngineCore::FileManager* files = kernel != nullptr ? kernel->GetFileManager() : nullptr;
        // Every entry's transfers stop in one pass over the queue, not one per entry.
        HTTPConnectionManager* http = network != nullptr ? network->GetHTTPConnectionManager() : nullptr;
        if (http != nullptr) {
            std::unordered_set<void*> owners;
            owners.reserve(root->entries.GetCount());
            for (u32 i = 0; i < root->entries.GetCount(); ++i)
                owners.insert(static_cast<CacheEntry*>(root->entries.GetValueAt(i)));
            http->CancelRequestsOf(owners);
        }
        for (u32 i = 0; i < root->entries.GetCount(); ++i) {
            CacheFileEntry* entry = root->entries.GetValueAt(i);
            if (entry->pack != nullptr && files != nullptr) {
                files->RemovePakFile(entry->pack);
                EngineCore::Memory::Free(entry->pack, true);
            }
            ForgetEntry(*entry, false);
        }
        mutex.Lock();
        for (u32 i = 0; i < root->entries.GetCount(); ++i)
            delete root->entries.GetValueAt(i);
        root->entries.RemoveAll(true);
        mutex.Unlock();
    }
    Purge();
}

void CacheManager::Purge()
{
    EngineCore::Array<String> names;
    if (!System::FindFiles(String(folder).Append("*"), names))
        return;
    for (const String& name : names) {
        String path = name.StartsWith(folder) ? name : String(folder).Append(name);
        if (GamePaths::IsInside(folder, FolderOf(path)))
            System::RemoveFile(path);
    }
}

// ---------------------------------------------------------------------------------------------
// Receiving.

i32 CacheManager::Receive(CacheEntry& entry, const u8* data, i32 count, EngineCore::u64 total, bool finished,
                          const String& header, bool pack)
{
    if (count == -2) {
        if (header.IsEmpty())
            entry.MarkHeaderFailed();
        else
            entry.KeepResponseHeader(header);
        entry.Set(CacheEntry::kComplete);
        entry.SetProgress(CacheEntry::kFailed, CacheEntry::kFailed, true);
        return -2;
    }
    if (entry.Has(CacheEntry::kRemoved)) {
        entry.DeleteBuffers(true);
        entry.SetProgress(0, 0, false);
        entry.Clear(CacheEntry::kComplete);
        return 0;
    }
    bool compare = !header.IsEmpty() && !entry.Has(CacheEntry::kHeaderChecked) &&
                   (pack || (entry.kind != CacheEntry::kTemporary && entry.kind != CacheEntry::kStream));
    if (compare && (!pack || revalidate != 0)) {
        bool kept = entry.CheckCacheHeader(header);
        if (pack && kept && !EngineCore::PakFile::Verify(entry.path, entry.headerLength, false)) {
            System::RemoveFile(entry.path);
            kept = false;
        }
        if (revalidate != 0 && kept) {
            entry.Clear(CacheEntry::kHeaderPending);
            entry.Set(CacheEntry::kComplete | CacheEntry::kTransferFinished);
            entry.received = entry.total = 1;
            // The file on disk is the one the server has: ready now, like a finished download.
            entry.FinishFileNow();
            entry.EndPart();
            return 0;
        }
        entry.Set(CacheEntry::kHeaderPending);
    }
    EngineCore::u64 before = entry.received == CacheEntry::kUnknown ? 0 : entry.received.load();
    bool bytes = count > 0 && data != nullptr;
    bool onDisk = pack ? entry.kind != CacheEntry::kTemporary
                       : entry.kind == CacheEntry::kFile || entry.kind == CacheEntry::kPack ||
                             entry.kind == CacheEntry::kExtraPack;
    // While the disk is behind, the bytes stay with the download, which then stops reading its
    // socket: memory stays bounded and the sender waits. The last bytes are always taken.
    if (bytes && onDisk && !finished && entry.IsWriteBacklogged())
        return kNotConsumed;
    if (bytes && onDisk && !HasDiskRoom(static_cast<u32>(count))) {
        Log::WarningF(EngineCore::LogCategory::Network, "%s: download stopped, the disk keeps its reserve of free space",
                      entry.key.GetBuffer());
        entry.CancelWrites();
        entry.DeleteBuffers(false);
        System::RemoveFile(entry.path);
        entry.EndPart();
        entry.Set(CacheEntry::kComplete);
        entry.SetProgress(CacheEntry::kFailed, CacheEntry::kFailed, true);
        return -2;
    }
    // From its first byte until its last, the file is a part.
    if (bytes && onDisk && !entry.Has(CacheEntry::kPartOnDisk))
        entry.BeginPart();
    if (bytes) {
        bool dropped = entry.kind == CacheEntry::kStream && entry.Has(CacheEntry::kReleased) && !entry.buffers.IsEmpty();
        // A stream's bytes wait in memory until its reader takes them: what waits has the cap of a
        // reply kept whole, and past it the stream fails the same way (reading stops).
        const u32 memoryLimit = EngineCore::GameLimits::GetDownloadMemoryBytes();
        if (!dropped && entry.kind == CacheEntry::kStream && memoryLimit != 0 &&
            EngineCore::u64(entry.GetPendingLength()) + u32(count) > memoryLimit) {
            Log::WarningF(EngineCore::LogCategory::Network, "%s: stream failed, more than %u bytes wait unread",
                          entry.key.GetBuffer(), memoryLimit);
            entry.DeleteBuffers(false);
            entry.MarkHeaderFailed();
            entry.Set(CacheEntry::kComplete);
            entry.SetProgress(CacheEntry::kFailed, CacheEntry::kFailed, true);
            return -2;
        }
        // Bytes that wait in memory (a reply kept whole, a stream's unread bytes) are the game's
        // to hold: past its budget the download fails as a failed transfer does, with the
        // budget's line.
        if (!dropped && !onDisk && !entry.TakeKept(static_cast<u32>(count))) {
            entry.DeleteBuffers(false);
            entry.MarkHeaderFailed();
            entry.Set(CacheEntry::kComplete);
            entry.SetProgress(CacheEntry::kFailed, CacheEntry::kFailed, true);
            return -2;
        }
        u32 limit = onDisk ? CacheEntry::kBatchSize : CacheEntry::kChunkSize;
        if (!dropped && !entry.AppendReceived(data, static_cast<u32>(count), limit))
            return -16;
        if (onDisk) {
            if (entry.Has(CacheEntry::kHeaderPending))
                entry.WriteHeader(static_cast<u32>(today), true);
            else if (finished || entry.GetPendingLength() > CacheEntry::kWriteThreshold)
                entry.WriteThrough();
        }
        before += static_cast<EngineCore::u64>(count);
    }
    entry.SetProgress(before, total, finished);
    entry.Clear(CacheEntry::kComplete);
    if (entry.Has(CacheEntry::kTransferFinished) && before >= total) {
        entry.Set(CacheEntry::kComplete);
        // The last byte is in: the file is completed here, so that the status the game reads
        // next says 1 and a read then gets the whole file, however fast frames follow each
        // other. Until now the file manager's thread did the writing; what is left is at most
        // a batch or two.
        if (!onDisk)
            entry.FlushToFile();
        else if (!entry.FinishFileNow())
            return -2;
        else
            entry.EndPart();
    }
    if (entry.Has(CacheEntry::kPaused) && !entry.Has(CacheEntry::kComplete))
        return -256;
    if (entry.Has(CacheEntry::kComplete))
        return 0;
    // A positive code that changes as bytes come: taken, not done. Past 2 GiB the count itself
    // would wrap into the codes of failure and refusal.
    return static_cast<i32>((before & 0x3FFFFFFF) + 3);
}

i32 CacheManager::OnReceive(const u8* data, i32 count, EngineCore::u64 total, bool finished, const String& header, void* entry,
                            void* manager)
{
    return static_cast<CacheManager*>(manager)->Receive(*static_cast<CacheEntry*>(entry), data, count, total,
                                                        finished, header, false);
}

i32 CacheManager::OnReceiveKept(const u8* data, i32 count, EngineCore::u64 total, bool finished, const String& header,
                                void* entry, void* manager)
{
    return OnReceive(data, count, total, finished, header, entry, manager);
}

bool CacheManager::HasDiskRoom(u32 count) const
{
    // The folder may not be made yet: its nearest existing parent is on the same disk.
    std::filesystem::path at(folder.GetBuffer());
    struct statvfs disk;
    while (statvfs(at.c_str(), &disk) != 0) {
        if (!at.has_relative_path())
            return true;
        at = at.parent_path();
    }
    const unsigned long long available = static_cast<unsigned long long>(disk.f_bavail) * disk.f_frsize;
    return available >= static_cast<unsigned long long>(count) + EngineCore::GameLimits::GetDiskReserveBytes();
}

i32 CacheManager::OnReceivePack(const u8* data, i32 count, EngineCore::u64 total, bool finished, const String& header,
                                void* entry, void* manager)
{
    return static_cast<CacheManager*>(manager)->Receive(*static_cast<CacheEntry*>(entry), data, count, total,
                                                        finished, header, true);
}

i32 CacheManager::IsPaused(void* entry, void*)
{
    return entry != nullptr && static_cast<CacheEntry*>(entry)->Has(CacheEntry::kPaused) ? 1 : 0;
}

i32 CacheManager::IsCancelled(void* entry, void*)
{
    return entry == nullptr || static_cast<CacheEntry*>(entry)->Has(CacheEntry::kRemoved) ? 1 : 0;
}

// ---------------------------------------------------------------------------------------------
// Written files and uploads.

bool CacheManager::WriteFile(const String& key, const Buffer& bytes)
{
    if (root == nullptr)
        return false;
    CacheFileEntry* entry = FindEntry(key);
    // A temporary file is kept in memory: its bytes are taken from the game budget first, and
    // past it nothing is written (the old bytes stay).
    const EngineCore::u64 kept = CacheEntry::KindOfKey(key) == CacheEntry::kTemporary ? bytes.GetLength() : 0;
    // The share changes under the entry's lock: a transfer's thread may let the buffers go.
    if (entry != nullptr)
        entry->mutex.Lock();
    const EngineCore::u64 held = entry != nullptr ? entry->writtenShare.GetBytes() : 0;
    if (entry != nullptr)
        entry->mutex.Unlock();
    EngineCore::GameBudgetShare growth;
    if (kept > held && !growth.Take(kept - held, "Cache file copy"))
        return false;
    if (entry == nullptr) {
        entry = new CacheFileEntry();
        mutex.Lock();
        root->entries.Add(key, entry);
        mutex.Unlock();
    }
    entry->key = key;
    entry->kind = CacheEntry::KindOfKey(key);
    entry->path = GetCacheFilePath(key);
    System::NormalizeFilePath(entry->path);
    entry->Clear(CacheEntry::kRemoved | CacheEntry::kHeaderPending);
    entry->Set(CacheEntry::kComplete);
    entry->DeleteBuffers(true);
    if (entry->buffers.IsEmpty())
        entry->buffers.Add(new Buffer());
    Buffer& last = *entry->buffers[entry->buffers.GetCount() - 1];
    entry->received = entry->total = bytes.GetLength();
    entry->mutex.Lock();
    if (kept > held)
        entry->writtenShare.TakeFrom(growth, kept - held);
    else
        entry->writtenShare.ShrinkTo(kept);
    entry->mutex.Unlock();
    if (entry->kind == CacheEntry::kTemporary) {
        last.Copy(bytes);
        return true;
    }
    CreateFolderOnce();
    entry->headerLength = 4;
    last.SetDataSize(0);
    last.AddData(4, "SEC2");
    if (bytes.GetLength() > 0)
        last.AddData(bytes.GetLength(), bytes.GetData());
    bool written = GamePaths::WriteWithoutFollowingLinks(entry->path, last);
    // A copy the file manager read ahead holds the old bytes: it is dropped, so the next open
    // reads the new file.
    EngineCore::FileManager* files = kernel != nullptr ? kernel->GetFileManager() : nullptr;
    if (files != nullptr) {
        files->CancelOpenFile(entry->path);
        files->CloseFile(entry->path);
        entry->Clear(CacheEntry::kOpenRequested);
    }
    entry->Set(CacheEntry::kReady);
    last.SetDataSize(0);
    return written;
}

bool CacheManager::WriteLocalCopy(CacheEntry& entry, const String& destination, const Buffer& content)
{
    // A script names the destination: it must stay inside this game's send folder.
    const String path = GamePaths::LocalSendPath(localSendFolder, destination);
    bool written = !path.IsEmpty() && System::CreateDirectoryRecursive(FolderOf(path)) &&
                   GamePaths::IsInside(localSendFolder, FolderOf(path)) &&
                   GamePaths::WriteWithoutFollowingLinks(path, content);
    entry.sendTotal = written ? content.GetLength() : CacheEntry::kFailed;
    entry.SetSendProgress(written ? content.GetLength() : CacheEntry::kFailed, written);
    return written;
}

bool CacheManager::SendFile(EngineCore::Origin origin, const String& key, const String& destination)
{
    CacheFileEntry* entry = FindEntry(StripDataFolder(key));
    if (entry == nullptr || !entry->Has(CacheEntry::kComplete) || entry->Has(CacheEntry::kRemoved) ||
        entry->received == CacheEntry::kFailed)
        return false;
    HTTPConnectionManager* http = network != nullptr ? network->GetHTTPConnectionManager() : nullptr;
    bool local = destination.StartsWith("file://");
    // A temporary file is sent from the bytes the entry keeps, without a copy; another is read
    // from its file as it is sent, or into a copy for a local destination. While the call holds
    // the copy, or the form body that encodes each byte of a temporary file in at most three,
    // they are taken from the game budget (the queued request then counts its own).
    const bool temporary = entry->kind == CacheEntry::kTemporary;
    Buffer content;
    const Buffer* source = &content;
    if (temporary && !entry->buffers.IsEmpty())
        source = entry->buffers[0];
    // A file's copy is taken of the budget from the file's size, before any byte is read.
    EngineCore::u64 length = source->GetLength();
    if (!temporary) {
        std::error_code unknown;
        const std::uintmax_t size = std::filesystem::file_size(entry->path.GetBuffer(), unknown);
        length = unknown || size < entry->headerLength ? 0 : size - entry->headerLength;
    }
    if (!temporary && !local) {
        // The file is read on the connection's worker as it is sent, a piece at a time: neither
        // this call nor the queued request holds a copy of it.
        if (http == nullptr)
            return false;
        entry->sendTotal = length;
        entry->SetSendProgress(0, false);
        String address = destination;
        u32 slash = entry->key.FindLast("/");
        String fileName = slash == kInvalidIndex ? entry->key : String(entry->key.GetBuffer() + slash + 1);
        return http->CreateFilePostRequestFrom(origin, address, entry->path, entry->headerLength, length, fileName,
                                               &CacheManager::OnSendProgress, entry, this, &CacheManager::IsCancelled,
                                               entry, this);
    }
    EngineCore::GameBudgetShare transient;
    if (!transient.Take(temporary ? (local ? 0 : 3 * length + 64) : length, "Upload copy"))
        return false;
    if (!temporary) {
        content.LoadFromFile(entry->path.GetBuffer(), entry->headerLength, 0);
        // The file grew since its size was read: the part past what was taken is not sent
        // unaccounted.
        if (content.GetLength() > length && !transient.Take(content.GetLength() - length, "Upload copy"))
            return false;
    }
    if (local) {
        bool allowed = entry->kind == CacheEntry::kTemporary || entry->headerLength == 4 ||
                       (network != nullptr && network->GetEngineMode() != 0);
        if (!allowed) {
            entry->sendTotal = CacheEntry::kFailed;
            entry->SetSendProgress(CacheEntry::kFailed, false);
            return false;
        }
        return WriteLocalCopy(*entry, destination, *source);
    }
    if (http == nullptr)
        return false;
    entry->sendTotal = source->GetLength();
    entry->SetSendProgress(0, false);
    String address = destination;
    http->AddPostFieldData("KWContent", *source, 0);
    return http->CreatePostRequest(origin, address, String(), &CacheManager::OnSendProgress, entry, this);
}

i32 CacheManager::OnSendProgress(const u8*, i32 count, EngineCore::u64, bool finished, const String&, void* entryPointer,
                                 void* manager)
{
    // Every upload runs on this client's own connection thread, so progress is always the
    // transfer's own (no browser takes streams over here).
    CacheEntry& entry = *static_cast<CacheEntry*>(entryPointer);
    (void)manager;
    if (count == -2) {
        entry.SetSendProgress(CacheEntry::kFailed, false);
        return -2;
    } else {
        entry.SetSendProgress(static_cast<u32>(count), finished || static_cast<u32>(count) >= entry.sendTotal);
    }
    return entry.Has(CacheEntry::kSendComplete) ? 0 : count + 3;
}

// ---------------------------------------------------------------------------------------------
// File hooks.

CacheFileEntry* CacheManager::FindForHook(const String& path)
{
    CacheFileEntry* entry = FindEntry(StripDataFolder(path));
    String rest = path;
    while (entry == nullptr) {
        u32 slash = rest.FindFirst("/");
        if (slash == kInvalidIndex)
            break;
        rest = String(rest.GetBuffer() + slash + 1);
        entry = FindEntry(rest);
    }
    return entry;
}

void CacheManager::HandOverStream(CacheEntry& entry, Buffer& data)
{
    // Streams are fed in large blocks: only when the reader has more than 32 KiB free.
    if (entry.buffers.IsEmpty() || !data.Reserve(CacheEntry::kChunkSize))
        return;
    u32 room = data.GetCapacity() - data.GetLength();
    if (room <= kStreamMinimumRoom)
        return;
    entry.mutex.Lock();
    EngineCore::u64 handed = 0;
    for (u32 i = 0; i < entry.buffers.GetCount() && room > 0; ++i) {
        Buffer& buffer = *entry.buffers[i];
        u32 taken = buffer.GetLength() < room ? buffer.GetLength() : room;
        if (taken == 0)
            continue;
        data.AddData(taken, buffer.GetData());
        buffer.RemoveFromStart(taken);
        room -= taken;
        handed += taken;
    }
    // What the reader took no longer waits here.
    const EngineCore::u64 waiting = entry.keptShare.GetBytes();
    entry.keptShare.ShrinkTo(waiting > handed ? waiting - handed : 0);
    while (entry.Has(CacheEntry::kComplete) && entry.buffers.GetCount() >= 2 && entry.buffers[0]->GetLength() == 0) {
        delete entry.buffers[0];
        entry.buffers.RemoveAt(0);
    }
    entry.mutex.Unlock();
}

bool CacheManager::LoadFileHook(String& path, Buffer& data, float& minimumStatus, u32& offset, u32& size,
                                void* manager)
{
    CacheManager& self = *static_cast<CacheManager*>(manager);
    self.mutex.Lock();
    CacheFileEntry* entry = self.root != nullptr && self.root->entries.GetCount() > 0 ? self.FindForHook(path)
                                                                                     : nullptr;
    bool served = false;
    if (entry != nullptr && !entry->Has(CacheEntry::kRemoved) && entry->received != CacheEntry::kFailed) {
        entry->Clear(CacheEntry::kReleased);
        float status = entry->GetStatus(true);
        if (entry->Has(CacheEntry::kComplete) || status >= minimumStatus) {
            minimumStatus = status;
            served = true;
            size = entry->total;
            if (entry->kind == CacheEntry::kTemporary) {
                entry->mutex.Lock();
                // One block for the whole reply: appended piece by piece, it was copied again at
                // each growth, on the thread that opens the file.
                EngineCore::u64 whole = data.GetLength();
                for (const Buffer* buffer : entry->buffers)
                    whole += buffer->GetLength();
                if (whole < 0xFFFFFFFFu)
                    data.Reserve(static_cast<u32>(whole));
                for (Buffer* buffer : entry->buffers) {
                    if (buffer->GetLength() > 0)
                        data.AddData(buffer->GetLength(), buffer->GetData());
                }
                entry->mutex.Unlock();
                offset = entry->headerLength;
            } else if (entry->kind == CacheEntry::kStream) {
                HandOverStream(*entry, data);
            } else if (offset == 0) {
                offset = entry->headerLength;
                path = entry->path;
            }
        }
    }
    self.mutex.Unlock();
    return served;
}

void CacheManager::ReleaseFileHook(const String& path, void* manager)
{
    CacheManager& self = *static_cast<CacheManager*>(manager);
    self.mutex.Lock();
    CacheFileEntry* entry = self.FindEntry(self.StripDataFolder(path));
    if (entry != nullptr)
        entry->Set(CacheEntry::kReleased);
    self.mutex.Unlock();
}

} // namespace Corvane::ClientCore
