#pragma once

#include "ClientCore/Cache/CacheEntry.h"
#include "EngineCore/Kernel/Origin.h"
#include "EngineCore/LowLevel/Core/StringHashTable.h"

namespace Corvane::EngineCore {
class Kernel;
}

namespace Corvane::ClientCore {

class NetworkManager;

// The entry table and its owner name.
class CacheRootEntry : public CacheEntry {
public:
    EngineCore::StringHashTable<CacheFileEntry*> entries;
};

// The client's file cache: one entry per file it knows, files downloaded through the HTTP
// connection manager into the cache folder behind their headers, reused when still valid,
// reported to the engine as status numbers, and served to the engine's file opens.
class CacheManager {
public:
    using u8 = EngineCore::u8;
    using u16 = EngineCore::u16;
    using u32 = EngineCore::u32;
    using i32 = EngineCore::i32;
    using String = EngineCore::String;
    using Buffer = EngineCore::Buffer;

    CacheManager();
    ~CacheManager();
    CacheManager(const CacheManager&) = delete;
    CacheManager& operator=(const CacheManager&) = delete;

    void Init(NetworkManager* network, EngineCore::Kernel* kernel);
    void SetFolder(const String& defaultFolder);
    void SetFolderOverride(const String& folder);
    const String& GetFolder() const { return folder; }
    void Open(const String& owner);
    void SwitchTo(const String& owner);
    void SetRevalidate(bool on) { revalidate = on ? 1 : 0; }
    void SetEmptyOnSwitch(bool on) { emptyOnSwitch = on ? 1 : 0; }
    void SetPrepareOnStatus(bool on) { prepareOnStatus = on ? 1 : 0; }
    // Folder under which "file://" upload destinations must stay; with none, such sends fail.
    void SetLocalSendFolder(const String& path) { localSendFolder = path; }
    void SetToday(i32 day) { today = day; }

    // An entry for a key a game names (origin Game) holds its record, key and path of the game
    // budget while it lives; past the budget none is made.
    CacheFileEntry* CreateEntry(const String& key, EngineCore::Origin origin);
    CacheFileEntry* FindEntry(const String& key);
    // `origin` says who named the URL: the download obeys the address rule for it.
    void AddFile(EngineCore::Origin origin, const String& name, const String& url, const String& header,
                 const String& postData, bool stream, bool noName);
    // The entry a question makes is charged as its origin says (CreateEntry).
    float GetFileStatus(const String& key, bool prepare, EngineCore::Origin origin = EngineCore::Origin::Game);
    void PauseFileReceiving(const String& key);
    void ResumeFileReceiving(const String& key);
    u16 GetFileHeaderLength(const String& key);
    String GetFileHTTPHeader(const String& key);
    float GetFileSendStatus(const String& key);
    bool RemoveFile(const String& key);
    // Kernel::CacheTakeKeptFile for the entry of `key`.
    bool TakeKeptFile(const String& key, EngineCore::Array<Buffer*>& chunks, EngineCore::u32& skip,
                      EngineCore::GameBudgetShare& share);
    void Empty();
    void Purge();
    String GetCacheFilePath(const String& url) const;
    bool WriteFile(const String& key, const Buffer& bytes);
    bool SendFile(EngineCore::Origin origin, const String& key, const String& destination);

    static i32 OnReceive(const u8* data, i32 count, EngineCore::u64 total, bool finished, const String& header, void* entry,
                         void* manager);
    // A download kept whole in memory (a temporary file): its reply has the game's memory and
    // time limits.
    static i32 OnReceiveKept(const u8* data, i32 count, EngineCore::u64 total, bool finished, const String& header,
                             void* entry, void* manager);
    static i32 OnReceivePack(const u8* data, i32 count, EngineCore::u64 total, bool finished, const String& header,
                             void* entry, void* manager);
    static i32 OnSendProgress(const u8* data, i32 count, EngineCore::u64 total, bool finished, const String& header,
                              void* entry, void* manager);
    static i32 IsPaused(void* entry, void* manager);
    static i32 IsCancelled(void* entry, void* manager);
    static bool LoadFileHook(String& path, Buffer& data, float& minimumStatus, u32& offset, u32& size,
                             void* manager);
    static void ReleaseFileHook(const String& path, void* manager);

private:
    static constexpr u32 kStreamMinimumRoom = 0x8000;
    // The data callback's answer for bytes left with the download (see HTTPRequest::IsHeld).
    static constexpr i32 kNotConsumed = -1;

    static void HandOverStream(CacheEntry& entry, Buffer& data);
    i32 Receive(CacheEntry& entry, const u8* data, i32 count, EngineCore::u64 total, bool finished, const String& header,
                bool pack);
    String StripDataFolder(const String& key) const;
    // Whether `count` more bytes leave the cache folder's disk its reserve of free space.
    bool HasDiskRoom(u32 count) const;
    CacheFileEntry* FindForHook(const String& path);
    // Without cancelRequests, the caller has already cancelled the entry's transfers.
    void ForgetEntry(CacheEntry& entry, bool cancelRequests = true);
    // Removes the file of a download that did not complete (its transfer is over).
    void DropUnfinished(CacheEntry& entry);
    // Stops every transfer and removes the files of the downloads it leaves unfinished.
    void StopTransfers();
    void InstallHooks(bool install);
    void CreateFolderOnce();
    bool WriteLocalCopy(CacheEntry& entry, const String& destination, const Buffer& content);

    NetworkManager* network = nullptr;
    EngineCore::Kernel* kernel = nullptr;
    CacheRootEntry* root = nullptr;
    String folder;
    String owner;
    String folderOverride;
    // The folder last swept of what earlier runs left unfinished.
    String swept;
    String localSendFolder;
    u8 folderCreated = 0;
    u8 revalidate = 1;
    u8 emptyOnSwitch = 0;
    EngineCore::Mutex mutex;
    i32 today = 0;
    u8 prepareOnStatus = 1;
};

} // namespace Corvane::ClientCore
