#pragma once

#include "EngineCore/Kernel/ResourceType.h"
#include "EngineCore/LowLevel/Core/Array.h"
#include "EngineCore/LowLevel/Core/MemoryCategory.h"
#include "EngineCore/LowLevel/Core/String.h"
#include "EngineCore/LowLevel/Core/StringHashTable.h"
#include "EngineCore/LowLevel/Core/Types.h"

#include <string>
#include <unordered_map>
#include <unordered_set>

namespace Corvane::EngineCore {

class Resource;

// The engine-wide registry of resources: creates every resource by type, shares named ones
// (asking for a type and name again gives the same object with one more reference), keeps
// the temporary resources, finishes the ones a worker decodes one per frame, and dumps its
// contents at shutdown. It holds no reference on the resources it lists: each leaves it in
// its destructor.
class ResourceFactory {
public:
    // Makes an empty resource of one class (count 1, empty name); null when out of memory.
    using Creator = Resource* (*)();

    static constexpr u32 kMaxExtensions = 16;

    ResourceFactory();
    ~ResourceFactory();
    ResourceFactory(const ResourceFactory&) = delete;
    ResourceFactory& operator=(const ResourceFactory&) = delete;

    // While one lives (they nest; every GetResource opens one too), a name of a type that failed
    // to load fails again at once, with no new file read and no new log line; the outermost one
    // to close forgets those failures and logs how many references they refused. A game that
    // asks again later, once a file may have come, is not refused.
    class LoadPass {
    public:
        explicit LoadPass(ResourceFactory* factory);
        ~LoadPass();
        LoadPass(const LoadPass&) = delete;
        LoadPass& operator=(const LoadPass&) = delete;

    private:
        ResourceFactory* factory;
    };

    // Failures are remembered up to this many per pass of each of two kinds: those that opened
    // no file (a missing name, a bad one: looked up again, they decode nothing) and those that
    // opened one (they may have decoded a whole entry). A pass that filled the second kind has
    // already paid that many decodings, so the cap bounds the record, not the work it saves.
    static constexpr u32 kMaxRememberedFailures = 4096;

    // A name of a type that failed to load from a file read out of a pack's entry fails again at
    // once, in any later pass, with no read, no decode and no line, until a pack is added or
    // removed (a pack's entry stays what it is while the pack is loaded; a file that comes into
    // the cache comes as a pack). One the game budget refused is tried again once the budget has
    // room for the charge it refused. A name that opened no file, or a loose one, is not marked.
    bool IsKnownToFail(u32 type, const String& name);
    // Marks past this many, or past this many bytes of names, are not made: each was a whole
    // failed load, and a game's broken entries are far fewer, so the record stays a few MB at most.
    static constexpr u32 kMaxFailedEntries = 65536;
    static constexpr u32 kMaxFailedEntryNameBytes = 4u << 20;

    // One more reference for the caller, or null. The data profile takes no part in finding.
    Resource* GetResource(u32 type, const String& name, const String& dataProfile, bool quiet);
    Resource* FindResource(u32 type, const String& name, const String& dataProfile);
    bool IsResourceLoaded(u32 type, const String& name, const String& dataProfile);
    Resource* CreateResource(u32 type);
    Resource* CreateNamedResource(u32 type, const String& name, const String& dataProfile);
    Resource* CreateTemporaryResource(u32 type);
    Resource* CopyResource(u32 type, const String& sourceName, const String& newName);

    u32 GetPersistentResourceCount() const;
    u32 GetTemporaryResourceCount() const;
    // Resources of one type, named and temporary; 0 for a type outside 1 to 24.
    u32 GetResourceCount(u32 type) const;

    void RegisterAsyncLoad(Resource* resource);
    u32 UpdateAsyncLoads();
    // Asks every pending asynchronous load to end early (at exit); UpdateAsyncLoads still
    // collects them.
    void CancelAsyncLoads();
    u32 UpdateRenderPolls();
    void Dump();

    // Called by the resource destructor only.
    void Unregister(Resource* resource);
    // Entries of the temporary lists read or moved to take resources out of them, so far (a few
    // for each resource that left, however long the list).
    u64 GetTemporaryListSteps() const { return temporaryListSteps; }

    // The fixed type table. Folder and extension of a type outside 1 to 24 are "Unknown/" and
    // "xxx"; type 7 has neither.
    static const char* GetTypeFolder(u32 type);
    static const char* GetTypeExtension(u32 type, u32 index);
    static u32 GetTypeExtensionCount(u32 type);
    static u32 GetTypeFromExtension(const String& extension);
    static u32 GetPreloadOrder(u32 type);
    static bool IsStreamedType(u32 type) { return type == ResourceType::Movie; }

    // Each resource class installs its creator when it is part of the build.
    static void SetCreator(u32 type, Creator creator);

private:
    Resource* CreateForName(u32 type, const String& name, bool registerName);
    Resource* LoadResource(u32 type, const String& name);
    Resource* FindInTemporaryLists(u32 type, const String& name);
    void BeginLoadPass();
    void EndLoadPass();
    static std::string FailureKey(u32 type, const String& name);
    bool IsKeyKnownToFail(const std::string& key);
    static void ReportFailure(const String& name);

    // Takes a temporary resource out of its list by the place it keeps (Resource::temporaryPlace).
    void RemoveTemporary(Resource* resource);
    // Closes the holes of a temporary list, keeping the order of what remains.
    void CompactTemporaryList(u32 type);

    // The temporary resources of each type in the order they were made; one that goes leaves a
    // hole (null) where it was, dropped at once at the end of the list and otherwise closed once
    // the holes are half the list, so that many going one after another cost no search and no
    // move of the rest each.
    Array<Resource*, MemoryCategory::Resources> temporaryLists[ResourceType::kCount];
    u32 temporaryHoles[ResourceType::kCount] = {};
    u64 temporaryListSteps = 0;
    StringHashTable<Resource*, MemoryCategory::Resources> persistentTables[ResourceType::kCount];
    Array<Resource*, MemoryCategory::Resources> asyncLoads;
    Array<Resource*, MemoryCategory::Resources> renderPolls;
    u32 temporaryCounter = 0;
    u32 loadPassDepth = 0;
    std::unordered_set<std::string> failedLoads;
    u32 rememberedCheapFailures = 0;
    u32 rememberedCostlyFailures = 0;
    u32 refusedRepeats = 0;
    // A failed load from a pack's entry: the bytes the game budget refused it (0: it failed for
    // what the entry holds), and whether its line was logged (not when the request was quiet).
    struct EntryFailure {
        u64 budgetWanted;
        bool told;
    };
    // For the packs of one generation (FileManager::GetPackGeneration).
    std::unordered_map<std::string, EntryFailure> failedEntries;
    u64 failedEntriesGeneration = 0;
    u64 failedEntriesNameBytes = 0;
};

} // namespace Corvane::EngineCore
