/*
 * Turns a resource type and a name into a shared, reference-counted object. GetResource looks
 * among the loaded resources, then among remembered failures, and only then has LoadResource build
 * an object through the creators table, load it and enter it by name. Failures are remembered in
 * two places: failedLoads lasts until the outermost load pass ends, failedEntries until the packs
 * change or the budget has room again. Unregister uses the registered flag to choose between the
 * name table and the temporary list. The update methods poll listed resources and give back a
 * reference when one has finished.
 */
#include "EngineCore/Kernel/ResourceFactory.h"

#include "EngineCore/HighLevel/AI/AIModel.h"
#include "EngineCore/HighLevel/Animation/AnimBank.h"
#include "EngineCore/HighLevel/Animation/AnimClip.h"
#include "EngineCore/HighLevel/Scripting/Script.h"
#include "EngineCore/HighLevel/HUD/HUDCursor.h"
#include "EngineCore/HighLevel/HUD/HUDTemplate.h"
#include "EngineCore/HighLevel/Sound/SoundBank.h"
#include "EngineCore/HighLevel/Terrain/TerrainHeightMap.h"
#include "EngineCore/Kernel/FileManager.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/Resource.h"
#include "EngineCore/Kernel/XMLTemplate.h"
#include "EngineCore/LowLevel/Graphics/GFXFont.h"
#include "EngineCore/LowLevel/Graphics/GFXMesh.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"
#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Core/GameBudget.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/LogBudget.h"
#include "EngineCore/LowLevel/Core/LogCategory.h"
#include "EngineCore/LowLevel/Graphics/GFXMaterial.h"
#include "EngineCore/LowLevel/Graphics/GFXParticleSystem.h"
#include "EngineCore/LowLevel/Graphics/GFXPixelMap.h"
#include "EngineCore/LowLevel/Graphics/GFXPolygonTrail.h"
#include "EngineCore/LowLevel/Graphics/GFXSkeleton.h"
#include "EngineCore/LowLevel/Graphics/GFXTextureClip.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderMap.h"
#include "EngineCore/LowLevel/Graphics/GFXTextureCube.h"
#include "EngineCore/LowLevel/Movie/MOVMovie.h"
#include "EngineCore/LowLevel/Sound/SNDMusic.h"
#include "EngineCore/LowLevel/Sound/SNDSound.h"
#include "EngineCore/LowLevel/System/System.h"

#include <algorithm>
#include <cstring>

namespace Corvane::EngineCore {

namespace {

// One row of kTypes. The folder carries its trailing slash and the extensions have no dot, so
// paths are built by plain joining. Only the first extensionCount slots hold text; the rest are
// null and must not be read.
struct TypeEntry {
    const char* folder;
    u32 extensionCount;
    const char* extensions[ResourceFactory::kMaxExtensions];
};

// Indexed by type; the first extension is the one files are saved with.
const TypeEntry kTypes[ResourceType::kCount] = {
    {"", 0, {}},
    {"Textures/", 12, {"tga", "jpg", "dds", "ddz", "pvr", "etc", "atc", "tpl", "gxt", "atf", "gnf", "png"}},
    {"Meshes/", 1, {"msh"}},
    {"Materials/", 1, {"mat"}},
    {"Fonts/", 1, {"fnt"}},
    {"Scripts/", 2, {"lua", "lub"}},
    {"XML/", 1, {"xml"}},
    {"", 0, {}},
    {"AIModels/", 1, {"aim"}},
    {"AnimClips/", 1, {"ani"}},
    {"AnimBanks/", 1, {"anb"}},
    {"Skeletons/", 1, {"ske"}},
    {"Sounds/", 1, {"snd"}},
    {"Musics/", 1, {"mus"}},
    {"Particles/", 1, {"par"}},
    {"Cursors/", 1, {"cur"}},
    {"Movies/", 1, {"ogg"}},
    {"TextureClips/", 1, {"txc"}},
    {"SoundBanks/", 1, {"snb"}},
    {"HUD/", 1, {"hud"}},
    {"Trails/", 1, {"tra"}},
    {"TextureCubes/", 1, {"tcm"}},
    {"RenderMaps/", 1, {"rmp"}},
    {"HeightMaps/", 1, {"hmp"}},
    {"PixelMaps/", 1, {"pmp"}},
};

constexpr const char* kUnknownFolder = "Unknown/";
constexpr const char* kUnknownExtension = "xxx";
constexpr const char* kRule = "========================================================";
constexpr u32 kDumpLabelWidth = 16;

// Rank of each type in scene preloading, indexed by type; 255 for none.
constexpr u8 kPreloadOrder[ResourceType::kCount] = {255, 22, 4,  1,  5,  11, 12, 255, 8,  13, 9,  14, 20,
                                                    21,  6,  15, 16, 7,  10, 0,  2,  3,   17, 18, 19};

// Indexed by type like kTypes, so the order here must follow the type numbers. The table is shared
// by every factory and can be changed through SetCreator. A null slot (types 0 and 7) makes
// CreateResource fail for that type.
ResourceFactory::Creator creators[ResourceType::kCount] = {
    nullptr, &GFXTexture::Create, &GFXMesh::Create, &GFXMaterial::Create, &GFXFont::Create, &Script::Create, &XMLTemplate::Create, nullptr, &AIModel::Create,
    &AnimClip::Create,
    &AnimBank::Create,
    &GFXSkeleton::Create,
    &SNDSound::Create,
    &SNDMusic::Create,
    &GFXParticleSystem::Create,
    &HUDCursor::Create,
    &MOVMovie::Create,
    &GFXTextureClip::Create,
    &SoundBank::Create,
    &HUDTemplate::Create,
    &GFXPolygonTrail::Create,
    &GFXTextureCube::Create,
    &GFXRenderMap::Create,
    &TerrainHeightMap::Create,
    &GFXPixelMap::Create,
};

// Compares addresses, not names, and walks the whole list when the resource is absent.
bool Contains(const Array<Resource*, MemoryCategory::Resources>& list, const Resource* resource)
{
    for (const Resource* item : list)
        if (item == resource)
            return true;
    return false;
}

// Holes a temporary list keeps before they are closed, however short the list.
constexpr u32 kMinTemporaryHoles = 64;

// Gives the part of a name up to and including its last slash: for "Props/Crate" the slash is at
// 5, so six bytes, "Props/", are kept. A name without a slash gives an empty string.
String DirectoryOf(const String& name)
{
    String directory;
    u32 slash = name.FindLast("/");
    if (slash != kInvalidIndex)
        directory.AppendBytes(slash + 1, name.GetBuffer());
    return directory;
}

// Turns a type's folder into a padded column for Dump: "Meshes/" becomes "Meshes:" and gets nine
// spaces to reach 16 characters. A longer label would be kept whole, not cut.
String DumpLabel(u32 type)
{
    String label(ResourceFactory::GetTypeFolder(type));
    label.ReplaceChar('/', ':');
    while (label.GetCharacterCount() < kDumpLabelWidth)
        label.Append(' ');
    return label;
}

// Mutes every log level for the life of the object when asked.
class QuietScope {
public:
    explicit QuietScope(bool on) : active(on)
    {
        if (active) {
            Log::PushMessageMute();
            Log::PushWarningMute();
            Log::PushErrorMute();
        }
    }
    // Pops exactly what the constructor pushed, on every way out of the scope, so mutes of
    // enclosing scopes stay in force.
    ~QuietScope()
    {
        if (active) {
            Log::PopMessageMute();
            Log::PopWarningMute();
            Log::PopErrorMute();
        }
    }
    // A copy would pop the mutes a second time for a single push.
    QuietScope(const QuietScope&) = delete;
    QuietScope& operator=(const QuietScope&) = delete;

private:
    bool active;
};

} // namespace

ResourceFactory::ResourceFactory() = default;

// Resources still listed are reported by the dump before, not released here.
ResourceFactory::~ResourceFactory() = default;

// Types 0 and 7 are in range but have an empty folder; only a type past the table gives
// kUnknownFolder. The result is never null, so it can be appended to a path unchecked.
const char* ResourceFactory::GetTypeFolder(u32 type)
{
    return type < ResourceType::kCount ? kTypes[type].folder : kUnknownFolder;
}

// An index past the type's last extension gives an empty string, while an unknown type gives
// kUnknownExtension whatever the index.
const char* ResourceFactory::GetTypeExtension(u32 type, u32 index)
{
    if (!ResourceType::IsKnown(type))
        return kUnknownExtension;
    return index < kTypes[type].extensionCount ? kTypes[type].extensions[index] : "";
}

u32 ResourceFactory::GetTypeExtensionCount(u32 type)
{
    return type < ResourceType::kCount ? kTypes[type].extensionCount : 0;
}

// Replaces the creator for resources made from now on, in all factories; existing objects are
// untouched. Passing null makes later creations of that type fail with a warning. Type 7 has no
// creator and cannot be given one.
void ResourceFactory::SetCreator(u32 type, Creator creator)
{
    if (ResourceType::IsKnown(type) && type != 7)
        creators[type] = creator;
}

// Expects the extension without its dot. The comparison is by bytes and so depends on case: "tga"
// gives the texture type, "TGA" gives None. Types are tried in ascending order and the first match
// wins. Only a wrong length is logged; an unmatched extension is left to the caller to report.
u32 ResourceFactory::GetTypeFromExtension(const String& extension)
{
    if (extension.GetCharacterCount() != 3) {
        Log::WarningF(LogCategory::LoadSave, "Invalid file extension ( '%s' )", extension.GetBuffer());
        return ResourceType::None;
    }
    // Three bytes are compared without a terminator, which relies on the length check above and on
    // every extension in kTypes having three letters.
    for (u32 type = ResourceType::kFirst; type <= ResourceType::kLast; ++type)
        for (u32 i = 0; i < kTypes[type].extensionCount; ++i)
            if (std::memcmp(extension.GetBuffer(), kTypes[type].extensions[i], 3) == 0)
                return type;
    return ResourceType::None;
}

// For example the HUD/ type has rank 0 and Textures/ has 22, the highest real rank. A type outside
// the table gets 255, the same as one without a rank.
u32 ResourceFactory::GetPreloadOrder(u32 type)
{
    return type < ResourceType::kCount ? kPreloadOrder[type] : 255;
}

// Finding and getting ----------------------------------------------------------------------

// The type is compared as well as the name: a caller casts what it gets to its type's class,
// so a temporary resource of another type renamed to the asked name must not be handed out.
Resource* ResourceFactory::FindInTemporaryLists(u32 type, const String& name)
{
    // Walks the lists of all types, so a miss costs a pass over every temporary resource. Null
    // places are holes left by RemoveTemporary.
    for (auto& list : temporaryLists)
        for (Resource* resource : list)
            if (resource != nullptr && resource->GetType() == type && resource->GetName() == name)
                return resource;
    return nullptr;
}

// Returns a borrowed pointer: no reference is added, so a caller that keeps it must call AddRef,
// as GetResource does. The data profile is ignored. The name table is asked first, so a persistent
// resource hides a temporary one of the same type and name.
Resource* ResourceFactory::FindResource(u32 type, const String& name, const String&)
{
    if (type >= ResourceType::kCount)
        return nullptr;
    if (Resource** found = persistentTables[type].Find(name))
        return *found;
    return FindInTemporaryLists(type, name);
}

bool ResourceFactory::IsResourceLoaded(u32 type, const String& name, const String& dataProfile)
{
    return FindResource(type, name, dataProfile) != nullptr;
}

// Load passes ------------------------------------------------------------------------------

ResourceFactory::LoadPass::LoadPass(ResourceFactory* owner) : factory(owner)
{
    // A pass made with a null owner does nothing, here and in the destructor.
    if (factory != nullptr)
        factory->BeginLoadPass();
}

ResourceFactory::LoadPass::~LoadPass()
{
    if (factory != nullptr)
        factory->EndLoadPass();
}

// Passes nest: each begin needs one end, and the failures remembered during a pass are kept until
// the depth is back to zero.
void ResourceFactory::BeginLoadPass() { ++loadPassDepth; }

void ResourceFactory::EndLoadPass()
{
    // An end without a begin is ignored instead of lowering the depth below zero. With two passes
    // open, the first end lowers the depth from 2 to 1 and returns; the second reaches 0 and goes
    // on to clear the records.
    if (loadPassDepth == 0 || --loadPassDepth > 0)
        return;
    if (refusedRepeats > 0)
        Log::WarningF(LogCategory::LoadSave, "%u more references to resources that could not be loaded were refused",
                      refusedRepeats);
    // Only the records of the pass are dropped, so a name that failed here is tried again in the
    // next pass. failedEntries is kept, since it has its own rules for forgetting.
    failedLoads.clear();
    rememberedCheapFailures = 0;
    rememberedCostlyFailures = 0;
    refusedRepeats = 0;
}

// Puts the raw bytes of the type before the name. The prefix has a fixed size, so the same name
// under two types gives two keys and no type and name pair can be mistaken for another. The key
// depends on the machine's byte order and is meant for memory only.
std::string ResourceFactory::FailureKey(u32 type, const String& name)
{
    std::string key(reinterpret_cast<const char*>(&type), sizeof type);
    key.append(name.GetBuffer(), name.GetCharacterCount());
    return key;
}

bool ResourceFactory::IsKnownToFail(u32 type, const String& name) { return IsKeyKnownToFail(FailureKey(type, name)); }

// Not a pure query: it may drop one record or all of them before it answers. GetResource relies on
// a true answer meaning that the key is still in failedEntries.
bool ResourceFactory::IsKeyKnownToFail(const std::string& key)
{
    // A changed pack generation may have brought in a good copy of any file, so every record is
    // dropped, together with its byte count.
    const u64 generation = FileManager::GetPackGeneration();
    if (generation != failedEntriesGeneration) {
        failedEntries.clear();
        failedEntriesNameBytes = 0;
        failedEntriesGeneration = generation;
    }
    const auto found = failedEntries.find(key);
    if (found == failedEntries.end())
        return false;
    // A zero budgetWanted marks a failure that had nothing to do with the budget, and such a
    // record stays. Otherwise the record goes as soon as the wanted bytes would fit, and the
    // caller loads again.
    if (found->second.budgetWanted != 0 && GameBudget::HasRoomFor(found->second.budgetWanted)) {
        // The size must be subtracted before the erase, which destroys the key it is read from.
        failedEntriesNameBytes -= found->first.size();
        failedEntries.erase(found);
        return false;
    }
    return true;
}

// The log budget is asked for the quoted part of the name plus 64 bytes for the fixed words; when
// it refuses, the failure goes unlogged. Long names are quoted in part.
void ResourceFactory::ReportFailure(const String& name)
{
    if (LogBudget::Game().Admit(LogBudget::LongQuoteLength(name.GetBuffer()) + 64))
        Log::WarningF(LogCategory::LoadSave, "Could not load resource '%.*s%s'", LogBudget::LongQuoteLength(name.GetBuffer()),
                      name.GetBuffer(), LogBudget::LongQuoteCut(name.GetBuffer()));
}

// Returns the resource with one reference for the caller, who must release it, or null. With quiet
// set, the load's log lines are muted and the failure is stored as not yet told, so that a later
// request that is not quiet can still report it.
Resource* ResourceFactory::GetResource(u32 type, const String& name, const String& dataProfile, bool quiet)
{
    if (name.IsEmpty()) {
        LogBudget::GameWarning(LogCategory::LoadSave, "Bad resource file name");
        return nullptr;
    }
    // A name longer than the longest path a file open tries names no file. Refused here, before
    // the look-up, the failure records and the load's file names, each of which copied the whole
    // name (a 10 MB texture name took 1.2-1.9 s a request).
    if (name.GetCharacterCount() > File::kMaxPathLength) {
        if (LogBudget::Game().Admit(LogBudget::kQuotedBytes + 96))
            Log::WarningF(LogCategory::LoadSave, "Could not load resource '%.*s%s': its name holds %u bytes, more than the %u a path may hold",
                          LogBudget::kQuotedBytes, name.GetBuffer(), LogBudget::QuoteCut(name.GetBuffer()),
                          name.GetCharacterCount(), File::kMaxPathLength);
        return nullptr;
    }
    // The profile takes no part in the lookup: an empty one stands for the kernel's.
    const String& profile = dataProfile.IsEmpty() ? Kernel::GetInstance()->GetDataProfileName() : dataProfile;
    // A resource already in memory is returned before any failure record is consulted, so an old
    // failure cannot hide one that has since been created under that name.
    Resource* resource = FindResource(type, name, profile);
    if (resource != nullptr) {
        resource->AddRef();
        return resource;
    }
    // Requests made from inside a resource's Load join this pass, so a missing file named many
    // times by one parent is tried once. When no outer pass is open, this one ends on return and
    // clears what it remembered.
    LoadPass pass(this);
    std::string key = FailureKey(type, name);
    // Repeats within a pass are only counted; EndLoadPass reports them in one line.
    if (failedLoads.count(key) != 0) {
        ++refusedRepeats;
        return nullptr;
    }
    if (IsKeyKnownToFail(key)) {
        // Said once: at the first failure, or at the first request that is not quiet.
        EntryFailure& failure = failedEntries.at(key);
        if (!quiet && !failure.told) {
            failure.told = true;
            ReportFailure(name);
        }
        return nullptr;
    }
    // The counters are read before the load and compared after it, which tells whether the
    // attempt, with any loads nested in it, opened a file, read from a pack or was refused by the
    // budget.
    const u64 openedBefore = File::GetOpenedForLoadCount();
    const u64 fromPacksBefore = File::GetOpenedFromPacksCount();
    const u64 refusalsBefore = GameBudget::GetThreadRefusalCount();
    {
        // The mute covers ReportFailure too, so a quiet request logs nothing. The missing-file
        // mark is cleared first so that an earlier load's mark does not suppress this one's
        // report.
        QuietScope mute(quiet);
        Resource::ForgetMissingFile();
        resource = LoadResource(type, name);
        if (resource == nullptr && !Resource::WasMissingFileReported())
            ReportFailure(name);
    }
    // No AddRef is needed here: LoadResource already hands over the caller's reference.
    if (resource != nullptr)
        return resource;
    // Only failures that opened something from a pack outlive the pass, as those records can be
    // dropped by the pack generation. Both the number of records and their total name bytes are
    // capped; past either cap the failure is remembered for this pass at most.
    if (File::GetOpenedFromPacksCount() != fromPacksBefore && failedEntries.size() < kMaxFailedEntries &&
        failedEntriesNameBytes + key.size() <= kMaxFailedEntryNameBytes) {
        failedEntriesNameBytes += key.size();
        const bool budgetRefused = GameBudget::GetThreadRefusalCount() != refusalsBefore;
        // A budget refusal is stored as at least 1, because 0 means that the budget was not the
        // cause: a refusal of 0 bytes is kept as 1, one of 4096 as 4096.
        failedEntries.emplace(key, EntryFailure{budgetRefused ? std::max<u64>(GameBudget::GetThreadLastRefusedBytes(), 1) : 0,
                                                !quiet});
    }
    // Counted apart, so that a flood of cheap misses cannot crowd out one that decoded a file.
    u32& remembered =
        File::GetOpenedForLoadCount() != openedBefore ? rememberedCostlyFailures : rememberedCheapFailures;
    // Once its group is full, a failure is not remembered and the same name is simply tried again.
    // The key can be moved here since nothing below uses it.
    if (remembered < kMaxRememberedFailures) {
        failedLoads.insert(std::move(key));
        ++remembered;
    }
    return nullptr;
}

// Makes, loads and then enters the resource in its type's table. On success the caller owns one
// reference, whether the object is the new one or one already in the table; on failure nothing
// stays behind.
Resource* ResourceFactory::LoadResource(u32 type, const String& name)
{
    Kernel* kernel = Kernel::GetInstance();
    if (kernel->IsShutdownRequested()) {
        Log::Warning(LogCategory::LoadSave, "Cancelled resource loading because engine will shutdown");
        return nullptr;
    }
    if (type == ResourceType::None) {
        Log::Warning(LogCategory::LoadSave, "Could not load resource : unknown file extension");
        return nullptr;
    }
    // The name is not entered yet, so no look-up can hand out a half-loaded resource while Load
    // runs, and a failed one never reaches the table.
    Resource* resource = CreateForName(type, name, false);
    if (resource == nullptr)
        return nullptr;
    // Resources this one refers to are named relative to its own folder.
    kernel->PushResourceFolder(DirectoryOf(name));
    if (resource->Load()) {
        resource->SetFlags(Resource::kFlagLoaded);
        if (!persistentTables[type].Add(name, resource)) {
            // Loading it registered another resource of that name: share that one instead.
            Resource* other = *persistentTables[type].Find(name);
            // With the flag cleared, Unregister treats this object as a temporary one and leaves
            // the table's entry for the name alone.
            resource->ClearFlags(Resource::kFlagRegistered);
            resource->Release();
            other->AddRef();
            resource = other;
        }
    } else {
        resource->Release();
        resource = nullptr;
    }
    // Reached after success and failure alike, which keeps the folder stack balanced with the push
    // above. A return added between the two would leave later relative names resolving against
    // this resource's folder.
    kernel->PopResourceFolder();
    return resource;
}

// Creating ---------------------------------------------------------------------------------

Resource* ResourceFactory::CreateResource(u32 type)
{
    // A type out of range, a type without a creator and a creator that returns null all end in the
    // same warning and a null result.
    Creator creator = type < ResourceType::kCount ? creators[type] : nullptr;
    Resource* resource = creator != nullptr ? creator() : nullptr;
    if (resource == nullptr)
        Log::Warning(LogCategory::None, "Cannot allocate memory for a resource");
    return resource;
}

// Refuses an empty name or one outside the data folder before anything is allocated. With
// registerName false the caller must add the resource to the table itself, yet the registered flag
// is set either way. No reference is taken for a table entry, so Unregister has to remove it.
Resource* ResourceFactory::CreateForName(u32 type, const String& name, bool registerName)
{
    if (name.IsEmpty() || !Resource::IsNameInsideDataFolder(name)) {
        if (LogBudget::Game().Admit(LogBudget::LongQuoteLength(name.GetBuffer()) + 64))
            Log::WarningF(LogCategory::LoadSave, "Bad resource file name: '%.*s%s'",
                          LogBudget::LongQuoteLength(name.GetBuffer()), name.GetBuffer(),
                          LogBudget::LongQuoteCut(name.GetBuffer()));
        return nullptr;
    }
    Resource* resource = CreateResource(type);
    if (resource == nullptr)
        return nullptr;
    resource->SetName(name);
    if (registerName) {
        if (!persistentTables[type].Add(name, resource)) {
            if (LogBudget::Game().Admit(LogBudget::LongQuoteLength(name.GetBuffer()) + 64))
                Log::WarningF(LogCategory::LoadSave, "Resource '%.*s%s' already exists",
                              LogBudget::LongQuoteLength(name.GetBuffer()), name.GetBuffer(),
                              LogBudget::LongQuoteCut(name.GetBuffer()));
            // The flag is not set yet at this point, so releasing the duplicate cannot disturb the
            // entry of the resource that already holds the name.
            resource->Release();
            return nullptr;
        }
    }
    resource->SetFlags(Resource::kFlagRegistered);
    return resource;
}

// A name already in the table is a failure here, unlike in GetResource, which shares the existing
// resource. The data profile is ignored.
Resource* ResourceFactory::CreateNamedResource(u32 type, const String& name, const String&)
{
    return CreateForName(type, name, true);
}

// The resource goes in its type's list under a numbered name and is not marked registered, which
// is how Unregister knows where to look for it. An out-of-range type is stopped by CreateResource,
// before the list is indexed.
Resource* ResourceFactory::CreateTemporaryResource(u32 type)
{
    Resource* resource = CreateResource(type);
    if (resource == nullptr)
        return nullptr;
    String name("<Temporary resource> #");
    name.Append(String(temporaryCounter++, 10));
    resource->SetName(name);
    const u32 place = temporaryLists[type].Add(resource);
    if (place == kInvalidIndex) {
        resource->Release();
        return nullptr;
    }
    // Remembering the place lets RemoveTemporary reach the entry directly instead of searching the
    // list.
    resource->temporaryPlace = place;
    return resource;
}

// Copies the stored file and returns the copy, loaded and with one reference for the caller. Equal
// names give null without a log line.
Resource* ResourceFactory::CopyResource(u32 type, const String& sourceName, const String& newName)
{
    if (sourceName == newName)
        return nullptr;
    if (!Resource::IsNameInsideDataFolder(sourceName) || !Resource::IsNameInsideDataFolder(newName)) {
        if (LogBudget::Game().Admit(LogBudget::LongQuoteLength(newName.GetBuffer()) + 64))
            Log::WarningF(LogCategory::LoadSave, "Bad resource file name: '%.*s%s'",
                          LogBudget::LongQuoteLength(newName.GetBuffer()), newName.GetBuffer(),
                          LogBudget::LongQuoteCut(newName.GetBuffer()));
        return nullptr;
    }
    const String noProfile;
    // An AI model is first copied by its own CopyTo. If it cannot be had or the copy fails, the
    // plain file copy below is tried.
    if (type == ResourceType::AIModel) {
        if (Resource* source = GetResource(type, sourceName, noProfile, false)) {
            bool copied = source->CopyTo(newName);
            source->Release();
            if (copied)
                return GetResource(type, newName, noProfile, false);
        }
    }
    if (!ResourceType::IsKnown(type))
        Log::Warning(LogCategory::None, "Unknown resource type");
    const String& dataFolder = Kernel::GetInstance()->GetDataFolder();
    String source(dataFolder);
    // Builds, for a mesh named "Crate", the data folder followed by "Resources/Meshes/Crate.msh".
    // Only the type's first extension is used, so a texture is looked for as tga.
    source.Append("Resources/").Append(GetTypeFolder(type)).Append(sourceName).Append(".");
    source.Append(GetTypeExtension(type, 0));
    String destination(dataFolder);
    destination.Append("Resources/").Append(GetTypeFolder(type)).Append(newName).Append(".");
    destination.Append(GetTypeExtension(type, 0));
    if (!System::CopyFile(source, destination, false))
        return nullptr;
    return GetResource(type, newName, noProfile, false);
}

void ResourceFactory::Unregister(Resource* resource)
{
    u32 type = resource->GetType();
    // The type indexes the tables and lists below, so one out of range must stop here.
    if (type >= ResourceType::kCount)
        return;
    if ((resource->GetFlags() & Resource::kFlagRegistered) == 0) {
        RemoveTemporary(resource);
        return;
    }
    // Only the entry that is this resource: a resource that failed to load shares its name
    // with nothing, and must not remove another's entry.
    u32 index;
    // The index is set only when the search succeeds, so the order of the two tests matters.
    if (persistentTables[type].SearchIndex(resource->GetName(), index) &&
        persistentTables[type].GetValueAt(index) == resource)
        persistentTables[type].RemoveAt(index);
}

// Leaves a hole instead of shifting the list, so the places stored in other resources stay right.
// From A, B, C, removing B leaves A, null, C with one hole; removing C then makes two holes, both
// at the end, and trimming leaves A with none.
void ResourceFactory::RemoveTemporary(Resource* resource)
{
    const u32 type = resource->GetType();
    Array<Resource*, MemoryCategory::Resources>& list = temporaryLists[type];
    const u32 place = resource->temporaryPlace;
    // A resource that is not at its recorded place, such as one that was never listed, is ignored.
    if (place >= list.GetCount() || list[place] != resource)
        return;
    resource->temporaryPlace = kInvalidIndex;
    list[place] = nullptr;
    ++temporaryHoles[type];
    ++temporaryListSteps;
    // Trimming trailing holes moves nothing, so no stored place has to change.
    while (!list.IsEmpty() && list[list.GetCount() - 1] == nullptr) {
        list.RemoveAt(list.GetCount() - 1);
        --temporaryHoles[type];
        ++temporaryListSteps;
    }
    // Closing holes waits until there are at least 64 and they fill half the list: 64 holes in 128
    // places are closed, 64 in 200 are not until they reach 100. The resources moved therefore
    // never outnumber the holes closed.
    if (temporaryHoles[type] >= kMinTemporaryHoles && temporaryHoles[type] * 2 >= list.GetCount())
        CompactTemporaryList(type);
}

// Slides the live entries down in order and updates each one's stored place. Since kept never
// passes i, no entry is overwritten before it is read. A, null, C becomes A, C, with C now at
// place 1 and one place cut from the end.
void ResourceFactory::CompactTemporaryList(u32 type)
{
    Array<Resource*, MemoryCategory::Resources>& list = temporaryLists[type];
    temporaryListSteps += list.GetCount();
    u32 kept = 0;
    for (u32 i = 0; i < list.GetCount(); ++i) {
        if (Resource* resource = list[i]; resource != nullptr) {
            resource->temporaryPlace = kept;
            list[kept++] = resource;
        }
    }
    list.RemoveAt(kept, list.GetCount() - kept);
    temporaryHoles[type] = 0;
}

u32 ResourceFactory::GetPersistentResourceCount() const
{
    u32 count = 0;
    for (u32 type = ResourceType::kFirst; type <= ResourceType::kLast; ++type)
        count += persistentTables[type].GetCount();
    return count;
}

u32 ResourceFactory::GetResourceCount(u32 type) const
{
    if (type < ResourceType::kFirst || type > ResourceType::kLast)
        return 0;
    // The list's length includes its holes, so they are taken off to count live resources.
    return persistentTables[type].GetCount() + temporaryLists[type].GetCount() - temporaryHoles[type];
}

u32 ResourceFactory::GetTemporaryResourceCount() const
{
    u32 count = 0;
    for (u32 type = ResourceType::kFirst; type <= ResourceType::kLast; ++type)
        count += temporaryLists[type].GetCount() - temporaryHoles[type];
    return count;
}

// Polls ------------------------------------------------------------------------------------

void ResourceFactory::RegisterAsyncLoad(Resource* resource)
{
    // A resource already listed is not added again, which keeps one reference per entry.
    if (resource == nullptr || Contains(asyncLoads, resource))
        return;
    // The reference is taken only if the list accepted the entry, as UpdateAsyncLoads gives back
    // one for each entry it removes.
    if (asyncLoads.Add(resource) != kInvalidIndex)
        resource->AddRef();
}

// At most one resource completes per call, so one per rendered frame.
u32 ResourceFactory::UpdateAsyncLoads()
{
    for (u32 i = 0; i < asyncLoads.GetCount(); ++i) {
        Resource* resource = asyncLoads[i];
        if (resource->UpdateAsyncLoad()) {
            // The entry goes before the release, which may destroy the resource. Leaving the loop
            // here also avoids going on with shifted places; resources further on are polled at
            // the next call.
            asyncLoads.RemoveAt(i);
            resource->Release();
            break;
        }
    }
    return asyncLoads.GetCount();
}

// Cancelled resources stay listed with their reference. They leave through UpdateAsyncLoads, once
// their UpdateAsyncLoad returns true.
void ResourceFactory::CancelAsyncLoads()
{
    for (Resource* resource : asyncLoads)
        resource->CancelAsyncLoad();
}

// Unlike UpdateAsyncLoads, this removes every resource that has finished in one call. The index
// advances only when nothing was removed, since a removal brings the next entry to the same place.
u32 ResourceFactory::UpdateRenderPolls()
{
    u32 i = 0;
    while (i < renderPolls.GetCount()) {
        Resource* resource = renderPolls[i];
        if (resource->UpdateRenderPoll()) {
            renderPolls.RemoveAt(i);
            resource->Release();
        } else {
            ++i;
        }
    }
    return renderPolls.GetCount();
}

// Lists each live resource with its reference count, then a total for each type that has any. It
// only reads, and changes no reference.
void ResourceFactory::Dump()
{
    Log::Message(LogCategory::Debug, kRule);
    Log::Message(LogCategory::Debug, "Dumping Resource Factory :");
    Log::Message(LogCategory::Debug, kRule);
    u32 index = 0;
    // The number runs on across types, padded to three digits, so the eighth resource shows as
    // 007.
    auto dumpOne = [&index](const String& label, const Resource* resource) {
        const char* name = resource->GetName().IsEmpty() ? "Unknown" : resource->GetName().GetBuffer();
        Log::MessageF(LogCategory::Debug, "    [%.3d] %s'%s' (ref:%d)", int(index++), label.GetBuffer(), name,
                      int(resource->GetRefCount()));
    };
    for (u32 type = ResourceType::kFirst; type <= ResourceType::kLast; ++type) {
        String label = DumpLabel(type);
        for (const Resource* resource : temporaryLists[type])
            if (resource != nullptr)
                dumpOne(label, resource);
        for (const Resource* resource : persistentTables[type].GetValues())
            dumpOne(label, resource);
    }
    Log::Message(LogCategory::Debug, kRule);
    for (u32 type = ResourceType::kFirst; type <= ResourceType::kLast; ++type) {
        u32 total = temporaryLists[type].GetCount() - temporaryHoles[type] + persistentTables[type].GetCount();
        if (total > 0)
            Log::MessageF(LogCategory::Debug, "Total %s%d", DumpLabel(type).GetBuffer(), int(total));
    }
    Log::Message(LogCategory::Debug, kRule);
}

} // namespace Corvane::EngineCore
