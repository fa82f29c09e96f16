// The scene file: opening it, loading a scene from it and saving a scene to it. Every item
// after the header sits in a size-prefixed section (or is a count of them), so a reader skips
// what its version does not read; every count is checked against the bytes its section holds.
#include "EngineCore/HighLevel/Scene/Scene.h"

#include "EngineCore/HighLevel/AI/ScriptInterrupt.h"
#include "EngineCore/HighLevel/Model/ObjectModel.h"
#include "EngineCore/HighLevel/Model/ObjectModelFactory.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectGroupAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectResourceLookup.h"
#include "EngineCore/HighLevel/Object/ObjectFactory.h"
#include "EngineCore/HighLevel/Scene/SceneFactory.h"
#include "EngineCore/Kernel/Resource.h"
#include "EngineCore/HighLevel/Scene/SceneLightmapManager.h"
#include "EngineCore/HighLevel/Scene/SceneNavigationManager.h"
#include "EngineCore/HighLevel/Scene/SceneSectorManager.h"
#include "EngineCore/HighLevel/Scene/SceneSoundManager.h"
#include "EngineCore/HighLevel/Terrain/Terrain.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/Resource.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/Kernel/ResourceFileHeader.h"
#include "EngineCore/Kernel/ResourceType.h"
#include "EngineCore/LowLevel/Core/GameBudget.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/LogBudget.h"
#include "EngineCore/LowLevel/Core/Maths/Vector2.h"
#include "EngineCore/LowLevel/Core/Memory.h"
#include "EngineCore/LowLevel/Core/StringManager.h"
#include "EngineCore/LowLevel/Core/Timer.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"

#include <algorithm>
#include <cstring>
#include <map>

namespace Corvane::EngineCore {

namespace {

// Saving reserves this much and lets File halve it when memory is short.
constexpr u32 kSaveCapacity = 0x8000000;
// The smallest encodings: an object section (its size word), a tag entry (empty tag and an ID).
constexpr u32 kObjectSectionMinimum = 4;
constexpr u32 kTagEntryMinimum = 8;
// Files before version 7 keep their objects in this many counted lists, one after another, which
// LoadObjectLists reads.
constexpr u32 kObjectListCount = 7;
constexpr const char* kSceneObjectWhat = "Scene object";
// Passed to the footprint measurement as its second limit when an object's making and its listing
// are charged: 1 MiB, or 1,048,576 bytes.
constexpr u64 kMostSceneObjectBytes = 1u << 20;
// A scene's load is one call that a script waits for, within one frame, and each object it makes
// costs some microseconds of allocation and listing: at most this many objects, its groups'
// children included, keep that frame under a second. A file that holds more does not load.
constexpr u32 kMostSceneFileObjects = 65536;
// What the allocator keeps beside each block, its header and the rounding of the size: an
// object of a file is made of several small blocks, which a count of their bytes alone misses.
constexpr u64 kBlockOverhead = 16;

// The counts are compared before subtracting because the measured work may free more blocks than
// it takes, and the unsigned difference would then wrap to a huge charge. Going from 100 to 103
// blocks gives 3 * 16 = 48 bytes; going from 100 to 98 gives 0.
u64 BlocksOverheadSince(u32 blocksBefore)
{
    const u32 blocksAfter = Memory::GetAllocationCount();
    return blocksAfter > blocksBefore ? u64(blocksAfter - blocksBefore) * kBlockOverhead : 0;
}

// Reads keep the current value when the section ends early.
void ReadFloat(File& file, f32& value)
{
    f32 read;
    if (file.ReadFloat(read))
        value = read;
}

void ReadColor(File& file, u32& value)
{
    u32 read;
    if (file.ReadColor(read))
        value = read;
}

void ReadByte(File& file, u8& value)
{
    u8 read;
    if (file.ReadUInt8(read))
        value = read;
}

// NaN fails the first comparison and becomes low, so a damaged float from a file still ends in
// range. With limits 0 and 1, a value of 1.5 stays 1.5 in the first step, fails the second
// comparison and gives 1; NaN gives 0.
f32 Clamp(f32 value, f32 low, f32 high)
{
    const f32 raised = value > low ? value : low;
    return raised < high ? raised : high;
}

// Opens a section and tells whether it holds anything; a section that claims more bytes than
// remain is malformed and read as empty.
bool BeginSection(File& file, bool& malformed)
{
    // The flag is set here but not cleared, so a caller can pass one flag through a run of
    // sections and test it once at the end. An empty section also returns false but leaves the
    // flag alone.
    if (!file.BeginReadSection()) {
        malformed = true;
        return false;
    }
    return file.GetCurrentSectionSize() > 0;
}

// Takes one leading marker off a copy and returns a name without the marker unchanged.
// SaveResourceList uses it to keep the marker out of the stored list.
String WithoutImportMarker(const String& name)
{
    const u32 markerLength = u32(std::strlen(Scene::kImportMarker));
    if (!name.StartsWith(Scene::kImportMarker))
        return name;
    String stripped(name);
    stripped.RemoveAt(0, markerLength);
    return stripped;
}

String NameOf(const Resource* resource)
{
    return ObjectResourceLookup::NameOf(resource);
}

// Adds an object of the file to the scene and charges it with what the scene's lists took for it
// (its entries in the table of objects, the fast-access lists, the sectors): those bytes are held
// already, so this charge is not refused; the next object's is, and the load stops there.
bool AddLoadedObject(Scene& scene, Object* object, bool assignNewID)
{
    // The footprint and the block count are taken before AddObject so that they span its
    // allocations. The charge is added whether or not the scene accepted the object, and it stays
    // with the object.
    const GameBudgetFootprint adding;
    const u32 blocksBefore = Memory::GetAllocationCount();
    const bool added = scene.AddObject(object, assignNewID);
    object->GetBudgetShare().Add(adding.Bytes(0, kMostSceneObjectBytes) + BlocksOverheadSince(blocksBefore));
    return added;
}

} // namespace

// Paths and opening ------------------------------------------------------------------------------

String Scene::BuildFilePath() const
{
    // A load name, when set, decides which file is read or written; the scene's own name is the
    // fallback. OpenSceneFile and Save make the same choice when they check the name, so the three
    // must change together.
    const String& fileName = loadName.IsEmpty() ? name : loadName;
    String directory;
    String file;
    fileName.SplitPath(directory, file, false);
    SceneFactory* factory = Kernel::GetInstance()->GetSceneFactory();
    String path(Kernel::GetInstance()->GetDataFolder());
    // The parts are joined without separators, so the folders must bring their own trailing slash.
    // A directory of Town/ and a file of Main give, after the data folder, Town/Scenes/Main.scn
    // when the factory's folder is Scenes/.
    path.Append(directory);
    path.Append(factory != nullptr ? factory->GetFolder() : String("Scenes/"));
    path.Append(file.IsEmpty() ? fileName : file);
    path.Append(".scn");
    return path;
}

// Takes the directory from the scene's name even when a load name is set. Load and Save both push
// this folder while they work, so relative resource names are written and read against the same
// place.
String Scene::GetSceneDirectory() const
{
    String directory;
    String file;
    name.SplitPath(directory, file, false);
    return directory;
}

// Opens the file and checks its header. On success the file is left open just past the header and
// version is filled in; on failure version is untouched and a file that had been opened is closed
// again.
bool Scene::OpenSceneFile(File& file, u8& version)
{
    const String& fileName = loadName.IsEmpty() ? name : loadName;
    // The name becomes a path: it must not lead out of the data folder.
    if (!Resource::IsNameInsideDataFolder(fileName)) {
        Log::WarningF(LogCategory::LoadSave, "Refused scene file name '%s'", fileName.GetBuffer());
        return false;
    }
    const String path = BuildFilePath();
    if (!file.OpenForLoad(path.GetBuffer(), true)) {
        // Named as the game wrote it: a misspelt name is found at once, not a path to guess from.
        Log::ErrorF(LogCategory::LoadSave, "Scene '%s' not found: the game's packs hold no scene of that name",
                    fileName.GetBuffer());
        return false;
    }
    u32 variant = 0;
    u8 read = 0;
    if (!ResourceFileHeader::Read(file, variant, read)) {
        Log::WarningF(LogCategory::LoadSave, "Trying to load scene file '%s' with a bad magic number", path.GetBuffer());
        file.Close();
        return false;
    }
    // Kept with the scene because Save writes the same variant back into the header.
    headerVariant = u8(variant);
    version = read;
    // A newer file gets a warning, not a refusal: its sections carry their sizes, so what this
    // reader does not know at the end of a section can be skipped.
    if (read > kFileVersion)
        Log::WarningF(LogCategory::LoadSave, "Trying to load file '%s' which has been saved in a more recent format...",
                      path.GetBuffer());
    return true;
}

// Load -----------------------------------------------------------------------------------------

bool Scene::Load(bool notificationVariant)
{
    // Loading twice is harmless to the caller: the scene is left as it is and the call reports
    // success.
    if (IsLoaded()) {
        Log::Warning(LogCategory::LoadSave, "Scene already loaded...");
        return true;
    }
    Kernel* kernel = Kernel::GetInstance();
    if (kernel->IsShutdownRequested()) {
        Log::Warning(LogCategory::LoadSave, "Cancelled scene loading because engine will shutdown");
        return false;
    }
    Timer timer;
    // The scene is emptied before the file is opened, so when opening fails the former contents
    // are gone as well.
    Clear();
    // If the scene file is already open, OpenSceneFile is not called again and the version stored
    // in the scene is the one that applies.
    u8 version = fileVersion;
    if (!sceneFile.IsOpened() && !OpenSceneFile(sceneFile, version))
        return false;
    fileVersion = version;
    String owner("scene '");
    owner.Append(name);
    owner.Append("'");
    bool intact = false;
    // RefuseObjectCount raises this during the load, and the failure path below reads it to avoid
    // a second warning. It has to be reset here or an earlier refusal would silence the message of
    // a later malformed file.
    objectCountRefused = false;
    {
        // These three guards live just for the block around LoadContent. They are destroyed in
        // reverse order before the file is closed and before the outcome is handled, so AfterLoad
        // runs outside them.
        Resource::LoadingFor loading(owner.GetBuffer());
        ResourceFactory::LoadPass pass(kernel->GetResourceFactory());
        ObjectModelFactory::NamePass names(ObjectModelFactory::GetInstance());
        intact = LoadContent(sceneFile, version);
    }
    sceneFile.Close();
    if (!intact) {
        // A file past the object limit has had its one line.
        if (!objectCountRefused)
            Log::WarningF(LogCategory::LoadSave, "Scene file of '%s' is malformed, scene not loaded", name.GetBuffer());
        StopPreloading(false);
        // Sections and objects read before the failure are already in the scene; clearing again
        // keeps a half-loaded scene from being seen.
        Clear();
        return false;
    }
    UpdateRootObjects();
    AfterLoad(timer.Update());
    // A file of version 6 or older is rewritten at once in the current format. The empty path
    // makes Save use the scene's normal file, and running after AfterLoad means that the saved
    // file includes the sectors made there.
    if (version <= 6)
        Save(String());
    StopPreloading(false);
    if (SceneFactory* factory = kernel->GetSceneFactory(); factory != nullptr)
        factory->OnSceneLoaded(this, notificationVariant);
    return true;
}

// Finishes what depends on the whole file having been read: sectors, then terrain chunks, then
// extra models, then the log summary. The order matters, since the terrain's chunk sectors are
// updated against the sectors settled just before.
void Scene::AfterLoad(f32 seconds)
{
    if (sectorManager != nullptr) {
        bool flat = sectorManager->GetSectorCount() == 0;
        // Sectors count as missing when there are none or when the first one's box has no extent
        // along at least one axis. A box from (0, 0, 0) to (100, 0, 100) has a height of 0, so the
        // scene is sectorized again; a box with three non-zero extents is kept as loaded.
        if (!flat) {
            const Box& root = sectorManager->GetSectorAt(0).box;
            flat = root.max.x - root.min.x == 0.0f || root.max.y - root.min.y == 0.0f ||
                   root.max.z - root.min.z == 0.0f;
        }
        if (flat) {
            Log::MessageF(LogCategory::LoadSave, "Sectorizing scene '%s'", name.GetBuffer());
            if (!sectorManager->Sectorize())
                Log::WarningF(LogCategory::LoadSave, "Scene '%s' sectorization failed", name.GetBuffer());
        }
    }
    if (terrain != nullptr)
        terrain->UpdateChunkSectors();
    if (ObjectModelFactory* models = ObjectModelFactory::GetInstance(); models != nullptr)
        for (const String& modelName : extraModelNames)
            if (ObjectModel* model = models->GetObjectModel(modelName, String()))
                extraModels.Add(model);
    Log::MessageF(LogCategory::LoadSave, "Scene '%s' loaded in %.1fs (%d objects, memory used: %dKo, allocs count: %d)",
                  name.GetBuffer(), double(seconds), int(objects.GetCount() - CountUnsavedObjects(ObjectType::kAll)),
                  int(Memory::GetTotalMemoryUsed() / 1024), int(Memory::GetAllocationCount()));
    if (ResourceFactory* factory = Kernel::GetInstance()->GetResourceFactory(); factory != nullptr) {
        Log::MessageF(LogCategory::LoadSave, "Total persistent resources loaded: %d",
                      int(factory->GetPersistentResourceCount()));
        Log::MessageF(LogCategory::LoadSave, "Total temporary  resources loaded: %d",
                      int(factory->GetTemporaryResourceCount()));
    }
    if (ObjectModelFactory* models = ObjectModelFactory::GetInstance(); models != nullptr)
        Log::MessageF(LogCategory::LoadSave, "Total models loaded: %d", int(models->GetModelCount()));
    if (preloadListSorted != 0)
        LogPreloadStatistics();
    Reinitialize();
    // The flag goes up last, once the sectors, terrain, extra models and Reinitialize are done, so
    // that code testing it does not meet a scene still being put together.
    flags |= kFlagLoaded;
}

// Prints one line for each resource type with at least one preloaded file, then a total. Types
// without files are left out, and the total line is dropped when no file was counted.
void Scene::LogPreloadStatistics() const
{
    Log::Message(LogCategory::LoadSave, "Preloading statistics:");
    u32 totalFiles = 0;
    f32 totalSeconds = 0.0f;
    for (u32 type = 0; type < kPreloadTypeCount; ++type) {
        if (preloadFileCounts[type] == 0)
            continue;
        if (!ResourceType::IsKnown(type))
            Log::Warning(LogCategory::None, "Unknown resource type");
        String folder(ResourceFactory::GetTypeFolder(type));
        folder.ReplaceChar('/', ':');
        // The folder name is padded to 16 characters so that the counts line up. The total line
        // does the same by hand: its label has 6 characters and is followed by 10 spaces.
        while (folder.GetCharacterCount() < 16)
            folder.Append(' ');
        Log::MessageF(LogCategory::LoadSave, "- %s%4d files, %.2f seconds", folder.GetBuffer(),
                      int(preloadFileCounts[type]), double(preloadSeconds[type]));
        totalFiles += preloadFileCounts[type];
        totalSeconds += preloadSeconds[type];
    }
    if (totalFiles != 0)
        Log::MessageF(LogCategory::LoadSave, "- Total:          %4d files, %.2f seconds", int(totalFiles),
                      double(totalSeconds));
}

// Keeps the scene's folder pushed while the body is read, because LoadMap puts the current
// resource folder before the names it finds. LoadBody has several early returns, so the pop is
// done here where it runs for each of them.
bool Scene::LoadContent(File& file, u8 version)
{
    Kernel* kernel = Kernel::GetInstance();
    kernel->PushResourceFolder(GetSceneDirectory());
    const bool intact = LoadBody(file, version);
    kernel->PopResourceFolder();
    return intact;
}

bool Scene::LoadBody(File& file, u8 v)
{
    bool malformed = false;
    // Reads one section if the file's version has it. For an older version nothing is consumed, as
    // the file holds no bytes for it. Otherwise the section is ended even when the reader stopped
    // early or did not run, which puts the file at the start of the next one. A version 16 file,
    // for example, goes from fog straight to bloom.
    auto section = [&](u8 since, auto read) {
        if (v < since)
            return;
        if (BeginSection(file, malformed))
            read();
        file.EndReadSection();
    };
    section(24, [] {}); // the resource list is read by preloading
    // From here on the calls follow the order in which SaveSettings writes. The format has no
    // section names, so a call moved or left out would hand each later reader the wrong bytes.
    section(10, [&] { LoadRenderingThresholds(file, v); });
    section(0, [&] { LoadFog(file, v); });
    section(17, [&] { LoadFourFloats(file, environment.colorLevels); });
    section(17, [&] { LoadFourFloats(file, environment.colorSaturation); });
    section(32, [&] { LoadContrast(file); });
    section(42, [&] { LoadGamma(file); });
    section(13, [&] { LoadBloom(file, v); });
    section(20, [&] { LoadFourFloats(file, environment.monochromeFilter); });
    section(29, [&] { LoadAmbientOcclusion(file, v); });
    section(29, [&] { LoadPostEffect8(file, v); });
    section(2, [&] { LoadAmbientColor(file); });
    section(3, [&] { LoadBackground(file, v); });
    section(19, [&] { LoadSkyBox(file); });
    section(31, [&] { LoadOcean(file, v); });
    section(4, [&] { LoadShadowAmbient(file, v); });
    // Checked before the objects, whose count is a bare number outside a section: after a broken
    // size the position in the file means nothing, and the count would be read from arbitrary
    // bytes.
    if (malformed)
        return false;
    // Version 7 replaced the separate lists with a single counted list.
    if (v >= 7 ? !LoadObjects(file) : !LoadObjectLists(file))
        return false;
    // The camera is a bare ID, not a section, and is read after the objects because it is looked
    // up among them.
    if (v >= 6)
        LoadActiveCamera(file);
    if (v >= 12)
        section(12, [&] { LoadTags(file); });
    if (v >= 8)
        LoadManagers(file, v);
    section(0, [] {}); // closing section
    return !malformed;
}

// The version tests mirror how the section grew: later versions append values, so an old file ends
// early and the rest keep what the environment holds. The size factors are stored from index 3
// down to 0, and SaveSettings writes them in that same reversed order.
void Scene::LoadRenderingThresholds(File& file, u8 v)
{
    SceneEnvironment& e = environment;
    ReadFloat(file, e.screenSizeFactors[3]);
    ReadFloat(file, e.screenSizeFactors[2]);
    if (v >= 14) {
        ReadFloat(file, e.screenSizeFactors[1]);
        ReadFloat(file, e.screenSizeFactors[0]);
    }
    if (v >= 26) {
        ReadFloat(file, e.perPixelLightingMinScreenSize);
        ReadFloat(file, e.specularLightingMinScreenSize);
        ReadFloat(file, e.specularLightingFadeScreenSize);
        ReadFloat(file, e.normalMappingMinScreenSize);
    }
    if (v >= 27)
        ReadFloat(file, e.normalMappingFadeScreenSize);
    if (v >= 28) {
        ReadFloat(file, e.dynamicShadowsFadeDistance);
        ReadFloat(file, e.dynamicShadowsMaxDistance);
    }
}

void Scene::LoadFog(File& file, u8 v)
{
    ReadFloat(file, environment.fogDensity);
    ReadColor(file, environment.fogColor);
    if (v >= 21) {
        ReadByte(file, environment.fogFlags);
        ReadFloat(file, environment.heightFogLevel);
    }
    if (v >= 38) {
        ReadFloat(file, environment.heightFogDensityFactor);
        ReadFloat(file, environment.distanceFogStart);
    }
}

void Scene::LoadFourFloats(File& file, f32* values)
{
    for (u32 i = 0; i < 4; ++i)
        ReadFloat(file, values[i]);
}

void Scene::LoadContrast(File& file)
{
    ReadFloat(file, environment.colorContrast);
}

void Scene::LoadGamma(File& file)
{
    ReadFloat(file, environment.gammaCorrection);
}

// Of the bloom values, the motion blur factor is the one forced into range here, from 0 to 1; the
// others are kept as read.
void Scene::LoadBloom(File& file, u8 v)
{
    ReadFloat(file, environment.bloomIntensity);
    ReadFloat(file, environment.bloomThreshold);
    ReadFloat(file, environment.bloomFactor);
    if (v >= 15)
        ReadFloat(file, environment.bloomColoring);
    if (v >= 25) {
        ReadFloat(file, environment.bloomMotionBlurFactor);
        environment.bloomMotionBlurFactor = Clamp(environment.bloomMotionBlurFactor, 0.0f, 1.0f);
    }
    if (v >= 43)
        ReadByte(file, environment.bloomMode);
}

void Scene::LoadAmbientOcclusion(File& file, u8 v)
{
    // The section exists from version 29, but its contents are read from version 41 on. For
    // versions 29 to 40 nothing is read, and ending the section skips the bytes.
    if (v < 41)
        return;
    f32 values[9];
    const SceneEnvironment& e = environment;
    // The current values are copied first so that a value the section lacks is passed back to its
    // setter unchanged. The nine entries are in file order, the order in which SaveSettings writes
    // them.
    const f32 current[9] = {e.ambientOcclusionIntensity,         e.ambientOcclusionDistance,
                            e.ambientOcclusionSampleCount,       e.ambientOcclusionDepthBias,
                            e.ambientOcclusionColor[0],          e.ambientOcclusionColor[1],
                            e.ambientOcclusionColor[2],          e.ambientOcclusionDistanceLimits[0],
                            e.ambientOcclusionDistanceLimits[1]};
    for (u32 i = 0; i < 9; ++i) {
        values[i] = current[i];
        ReadFloat(file, values[i]);
    }
    // The values go through the setters, not straight into the environment, so that what comes
    // from a file gets the same treatment as a value set at run time. The two distance limits are
    // written directly and so are clamped here.
    SetAmbientOcclusionIntensity(values[0]);
    SetAmbientOcclusionDistance(values[1]);
    SetAmbientOcclusionSampleCount(values[2]);
    SetAmbientOcclusionDepthBias(values[3]);
    SetAmbientOcclusionColorRed(values[4]);
    SetAmbientOcclusionColorGreen(values[5]);
    SetAmbientOcclusionColorBlue(values[6]);
    environment.ambientOcclusionDistanceLimits[0] = Clamp(values[7], 0.0f, 9999.0f);
    environment.ambientOcclusionDistanceLimits[1] = Clamp(values[8], 0.0f, 9999.0f);
}

void Scene::LoadPostEffect8(File& file, u8 v)
{
    // Files of versions 29 to 36 hold five values, so the last three entries keep what the
    // environment has.
    const u32 count = v >= 37 ? 8 : 5;
    for (u32 i = 0; i < count; ++i)
        ReadFloat(file, environment.postEffect8[i]);
}

void Scene::LoadAmbientColor(File& file)
{
    ReadColor(file, environment.ambientColor);
}

void Scene::LoadBackground(File& file, u8 v)
{
    ReadColor(file, environment.backgroundColor);
    // Versions 11 to 43 know a single background texture, which goes into slot 0; from version 44
    // on each slot has its own record. Files older than 11 hold just the colour.
    if (v >= 11 && v <= 43) {
        String mapName;
        if (!file.ReadString(mapName) || mapName.IsEmpty())
            return;
        // The offset and scale start from the slot's present values, because files of versions 11
        // to 22 do not store them and they are still applied below.
        Vector2 offset = backgroundSlots[0].uvOffset;
        Vector2 scale = backgroundSlots[0].uvScale;
        if (v >= 23) {
            file.ReadVector2(offset);
            file.ReadVector2(scale);
        }
        if (Resource* map = LoadMap(ResourceType::Texture, mapName)) {
            SetBackgroundMap(0, map);
            // LoadMap hands over a reference, which is dropped once the setter has taken the map.
            map->Release();
            SetBackgroundMapUVOffset(0, offset);
            SetBackgroundMapUVScale(0, scale);
        }
        return;
    }
    if (v >= 44)
        for (u32 slot = 0; slot < kBackgroundSlotCount; ++slot)
            LoadBackgroundSlot(file, slot);
}

void Scene::LoadBackgroundSlot(File& file, u32 slot)
{
    String mapName;
    // SaveBackground writes nothing but an empty name for a slot without a map, so returning here
    // leaves the file exactly at the next slot's name.
    if (!file.ReadString(mapName) || mapName.IsEmpty())
        return;
    BackgroundSlot read;
    u8 type = 0;
    file.ReadUInt8(type);
    file.ReadColor(read.color);
    file.ReadVector2(read.uvOffset);
    file.ReadVector2(read.uvScale);
    file.ReadUInt8(read.addressingU);
    file.ReadUInt8(read.addressingV);
    file.ReadUInt8(read.filteringMode);
    file.ReadUInt8(read.spare);
    // The map is fetched after the whole record has been read. If it cannot be loaded, the slot
    // stays as it was and the file is already at the next slot.
    Resource* map = LoadMap(type, mapName);
    if (map == nullptr)
        return;
    SetBackgroundMap(slot, map);
    map->Release();
    // SetBackgroundMap has just put the map into the slot, and the assignment below overwrites the
    // whole slot. Copying the pointer into the record first keeps it from being replaced by the
    // record's own default.
    read.map = backgroundSlots[slot].map;
    backgroundSlots[slot] = read;
}

// Returns the resource with a reference that the caller must release, or null when there is no
// factory, the type is unknown or the name is empty. The type can come from the file, which is why
// it is checked before use.
Resource* Scene::LoadMap(u32 type, const String& mapName)
{
    ResourceFactory* factory = Kernel::GetInstance()->GetResourceFactory();
    if (factory == nullptr || !ResourceType::IsKnown(type) || mapName.IsEmpty())
        return nullptr;
    String fullName(Kernel::GetInstance()->GetResourceFolder());
    fullName.Append(mapName);
    return factory->GetResource(type, fullName, String(), false);
}

void Scene::LoadSkyBox(File& file)
{
    ReadColor(file, environment.skyBoxColor);
    // The order of the six names in the file, which SaveSkyBox repeats. Changing it in one place
    // alone would put textures on the wrong faces.
    static constexpr u32 kFileOrder[] = {kSkyLeft, kSkyBottom, kSkyFront, kSkyRight, kSkyTop, kSkyBack};
    for (u32 face : kFileOrder) {
        String mapName;
        if (!file.ReadString(mapName))
            return;
        if (mapName.IsEmpty())
            continue;
        Resource* map = LoadMap(ResourceType::Texture, mapName);
        // A texture that cannot be loaded costs its own face alone: the names carry no other data,
        // so the loop goes on with the next one.
        if (map == nullptr) {
            Log::Warning(LogCategory::LoadSave, "Could not load skybox texture");
            continue;
        }
        SetSkyBoxFace(face, static_cast<GFXTexture*>(map));
        map->Release();
    }
}

// The parameters are read into the scene's ocean whether or not the file has one, since SaveOcean
// writes them in both cases. The later fields depend on the version: the reflector bias from 33,
// the depth attenuation from 36 and the flags from 40.
void Scene::LoadOcean(File& file, u8 v)
{
    SceneOcean& o = ocean;
    u8 present = 0;
    file.ReadUInt8(present);
    file.ReadVector3(o.position);
    file.ReadUInt16(o.gridSize);
    for (f32* value : {&o.unitSize, &o.wavesAmplitude, &o.wavesTiling, &o.wavesFrequency})
        ReadFloat(file, *value);
    file.ReadVector2(o.wind);
    ReadColor(file, o.surfaceColor);
    ReadColor(file, o.underwaterFogColor);
    for (f32* value : {&o.underwaterFogDensity, &o.reflectionNoiseScale, &o.refractionNoiseScale,
                       &o.surfaceColorMaxDistance, &o.normalMapTiling, &o.foamMapTiling, &o.fresnelPower,
                       &o.fresnelBias})
        ReadFloat(file, *value);
    String foamName;
    file.ReadString(foamName);
    if (v > 32)
        ReadFloat(file, o.reflectorBias);
    if (v > 35)
        ReadFloat(file, o.depthAttenuationFactor);
    if (v > 39)
        file.ReadUInt16(o.flags);
    if (!foamName.IsEmpty()) {
        if (Resource* foam = LoadMap(ResourceType::Texture, foamName)) {
            SetOceanFoamMap(static_cast<GFXTexture*>(foam));
            foam->Release();
        } else {
            Log::Warning(LogCategory::LoadSave, "Could not load ocean foam texture");
        }
    }
    // Creation waits until the end so that the parameters and the foam map are in place. When the
    // presence byte cannot be read it stays 0 and no ocean is made.
    if (present != 0)
        CreateOcean(o.gridSize, o.unitSize, o.wavesTiling);
}

void Scene::LoadShadowAmbient(File& file, u8 v)
{
    ReadColor(file, environment.shadowAmbientColor);
    // The shadow mode was appended in version 34; older files leave the scene's mode as it is.
    if (v >= 34)
        ReadByte(file, dynamicShadowsMode);
}

// An object of the file counts against the game budget as a runtime object does: with what its
// loading took from the engine's heap, less what the resources it loaded charged themselves (a
// model's meshes and textures count once, as theirs), at least its record.
Object* Scene::LoadObjectSection(File& file, bool& refused)
{
    Object* object = nullptr;
    if (file.BeginReadSection() && file.GetCurrentSectionSize() > 0) {
        ObjectFactory* factory = ObjectFactory::GetInstance();
        GameBudgetShare record;
        // The bare record is charged before anything is allocated, so a full budget stops the
        // object before it is made. The refused flag tells the caller to stop loading, while a
        // null object without it, as from an empty section, is merely skipped.
        if (factory != nullptr && !record.Take(sizeof(Object), kSceneObjectWhat)) {
            refused = true;
        } else if (factory != nullptr) {
            const GameBudgetFootprint making;
            const u32 blocksBefore = Memory::GetAllocationCount();
            // Object::Load gives no result that is used here, so a child refused inside it is
            // noticed by comparing this running count before and after.
            const u64 refusedBefore = ObjectGroupAttributes::GetRefusedChildCount();
            object = factory->CreateObject(0, 0);
            if (object != nullptr)
                object->Load(file);
            // A group's children count themselves, each as an object: one the budget refused
            // leaves the group cut short, and the scene does not load.
            if (object != nullptr && ObjectGroupAttributes::GetRefusedChildCount() != refusedBefore) {
                object->Release();
                object = nullptr;
                refused = true;
            }
            if (object != nullptr) {
                // Measured before the charge is moved and resized, so that it covers the making
                // and loading of the object and nothing that follows.
                const u64 footprint = making.Bytes(sizeof(Object), kMostSceneObjectBytes) + BlocksOverheadSince(blocksBefore);
                // The charge taken above passes to the object and is then resized from the
                // record's size to the measured footprint. If the larger amount is refused, the
                // object is released and the caller is told to stop.
                object->GetBudgetShare() = std::move(record);
                if (!object->GetBudgetShare().Resize(footprint, kSceneObjectWhat)) {
                    object->Release();
                    object = nullptr;
                    refused = true;
                }
            }
        }
    }
    // Reached on each path, refused or not, so the next object section starts in the right place
    // however much of this one was read.
    file.EndReadSection();
    return object;
}

// Called after each object section, before the object just read is added; loaded is the zero-based
// position of that section. It returns true when the loop must end, and has then logged the
// reason.
bool Scene::StopLoadingObjects(u32 loaded, bool refused)
{
    // The growth of the scene's object table is measured, not the count in the file, because one
    // section can bring in more than one object. Exactly 65536 new objects still pass; the next
    // one does not.
    if (objects.GetCount() > objectsBeforeLoad + kMostSceneFileObjects) {
        RefuseObjectCount(objects.GetCount() - objectsBeforeLoad);
        return true;
    }
    if (refused) {
        Log::WarningF(LogCategory::LoadSave, "Scene file objects not loaded past object %u: the game budget is full",
                      loaded);
        return true;
    }
    // The script interrupt is polled once in 4096 objects, first at position 4095 and then at
    // 8191, which keeps the poll cheap and still lets a long load end early.
    if ((loaded & 0xFFF) == 0xFFF && ScriptInterrupt::WorkDue()) {
        Log::Warning(LogCategory::LoadSave, "Scene file objects not loaded: the player is quitting");
        return true;
    }
    return false;
}

void Scene::RefuseObjectCount(u64 count)
{
    // Tells Load that the failure has already been reported, so it leaves out its own warning
    // about a malformed file.
    objectCountRefused = true;
    String line;
    line.Format("Scene '%.*s%s' not loaded: its file holds %llu objects or more, past the %u a scene loads",
                LogBudget::kQuotedBytes, name.GetBuffer(), LogBudget::QuoteCut(name.GetBuffer()),
                static_cast<unsigned long long>(count), kMostSceneFileObjects);
    LogBudget::GameWarning(LogCategory::LoadSave, line.GetBuffer());
}

bool Scene::LoadObjects(File& file)
{
    u32 count = 0;
    // An object section takes at least 4 bytes, so a count of 1000 needs 4000 bytes left. The
    // product is formed in 64 bits: in 32 bits a count of 0x40000000 would wrap to 0 and pass.
    if (!file.ReadUInt32(count) || u64(count) * kObjectSectionMinimum > file.GetBytesLeftInSection()) {
        Log::Warning(LogCategory::LoadSave, "Scene file object count exceeds the file");
        return false;
    }
    // The limit applies to what this file adds, so objects already in the scene are noted and left
    // out of the count.
    objectsBeforeLoad = objects.GetCount();
    if (count > kMostSceneFileObjects) {
        RefuseObjectCount(count);
        return false;
    }
    // Objects whose ID is already taken wait here until the whole list is in. With IDs 5, 5 and 6,
    // a new ID given at once to the second 5 could be 6, which would then clash with the object
    // still to come.
    Array<Object*> setAside;
    bool stopped = false;
    for (u32 i = 0; i < count && !stopped; ++i) {
        bool refused = false;
        Object* object = LoadObjectSection(file, refused);
        stopped = StopLoadingObjects(i, refused);
        if (object == nullptr)
            continue;
        // Once the scene has accepted the object, the reference from loading is dropped. An object
        // set aside keeps that reference until the second loop below has dealt with it.
        if (AddLoadedObject(*this, object, false))
            object->Release();
        else
            setAside.Add(object);
    }
    // Must come before the objects set aside are added, since the next ID to hand out has to lie
    // clear of those just loaded from the file.
    RecomputeNextObjectID();
    for (Object* object : setAside) {
        AddObject(object, !IsRuntimeIDValue(object->GetID()));
        Log::WarningF(LogCategory::LoadSave, "Changed ID of object '%s' to %#.8x", "", object->GetID());
        object->Release();
    }
    // A stopped load still adds the object already read and those set aside, so no reference is
    // left over; Load then clears the scene because of this result.
    return !stopped;
}

// Reads the older layout, seven lists one after another, each with its own count. Unlike
// LoadObjects, it deals with a taken ID on the spot and recomputes the next ID after each list.
bool Scene::LoadObjectLists(File& file)
{
    objectsBeforeLoad = objects.GetCount();
    for (u32 list = 0; list < kObjectListCount; ++list) {
        u32 count = 0;
        if (!file.ReadUInt32(count) || u64(count) * kObjectSectionMinimum > file.GetBytesLeftInSection()) {
            Log::Warning(LogCategory::LoadSave, "Scene file object count exceeds the file");
            return false;
        }
        // The limit holds for the seven lists together. With 65000 objects loaded so far, a list
        // of 600 makes 65600 and is refused before its first section is read.
        if (u64(objects.GetCount() - objectsBeforeLoad) + count > kMostSceneFileObjects) {
            RefuseObjectCount(u64(objects.GetCount() - objectsBeforeLoad) + count);
            return false;
        }
        bool stopped = false;
        for (u32 i = 0; i < count && !stopped; ++i) {
            bool refused = false;
            Object* object = LoadObjectSection(file, refused);
            stopped = StopLoadingObjects(i, refused);
            if (object == nullptr)
                continue;
            if (!AddLoadedObject(*this, object, false)) {
                Log::WarningF(LogCategory::LoadSave, "Changed ID of object '%s'", "");
                AddObject(object, !IsRuntimeIDValue(object->GetID()));
            }
            object->Release();
        }
        RecomputeNextObjectID();
        if (stopped)
            return false;
    }
    return true;
}

void Scene::LoadActiveCamera(File& file)
{
    // Preset to the value for no camera, so a file that ends here leaves the scene without an
    // active one.
    u32 cameraID = kNoCamera;
    file.ReadUInt32(cameraID);
    if (activeCamera != nullptr)
        activeCamera->Release();
    activeCamera = nullptr;
    if (cameraID == kNoCamera)
        return;
    // The ID may name no object or one that is not a camera. Either way the scene is left without
    // an active camera, and the load goes on.
    Object* camera = GetObject(cameraID);
    if (camera != nullptr && camera->HasKinds(ObjectType::kCamera))
        SetActiveCamera(camera);
}

void Scene::LoadTags(File& file)
{
    u32 count = 0;
    // A tag entry takes at least 8 bytes, so the count is held against what the section can
    // contain before memory is set aside for it. A bad count loses the tags but does not fail the
    // scene.
    if (!file.ReadUInt32(count) || u64(count) * kTagEntryMinimum > file.GetBytesLeftInSection()) {
        Log::Warning(LogCategory::LoadSave, "Scene file tag count exceeds its section");
        return;
    }
    // With tags already present, each record goes through SetObjectTag so that it is weighed
    // against them. The faster way below relies on both tables being empty.
    if (tags.GetCount() != 0 || objectTags.GetCount() != 0) {
        for (u32 i = 0; i < count; ++i) {
            String tag;
            u32 objectID = 0;
            if (!file.ReadString(tag) || !file.ReadUInt32(objectID))
                return;
            SetObjectTag(tag, objectID);
        }
        return;
    }
    // The records are read whole first. What they hold while the tables are filled (each record
    // and its text's block) is taken from the game budget as they are read: a list the budget
    // cannot hold leaves the scene without tags, with the budget's line alone.
    struct TagRecord {
        String tag;
        Object* object;
    };
    std::vector<TagRecord> records;
    GameBudgetShare held;
    // Paid for the whole count before the reserve below, so the allocation does not happen unless
    // the budget can hold it. The share is local, and the charge ends with the function.
    if (!held.Take(u64(count) * sizeof(TagRecord), "Scene tag list"))
        return;
    records.reserve(count);
    for (u32 i = 0; i < count; ++i) {
        String tag;
        u32 objectID = 0;
        // A list cut short ends the reading but not the work: the records read up to here are
        // still applied.
        if (!file.ReadString(tag) || !file.ReadUInt32(objectID))
            break;
        // The added 1 is for the text's terminating zero.
        if (!held.Take(StringManager::GetHeldBytes(tag.GetCharacterCount() + 1), "Scene tag list"))
            return;
        records.push_back(TagRecord{std::move(tag), GetObject(objectID)});
    }
    // Into a scene without tags, the records are applied as SetObjectTag would apply them in
    // turn, and the two sorted tables are filled once at the end, in tag order: inserting each
    // tag in its place (the object table is in address order, not file order) would move the
    // tables once per record. A list whose tags are all distinct, and whose objects found are
    // too, is applied as it stands (records naming no object are skipped); any other goes
    // through ordered maps that replay the records' rules.
    std::vector<u32> order;
    order.reserve(records.size());
    for (u32 i = 0; i < u32(records.size()); ++i)
        order.push_back(i);
    // Positions are sorted, not the records, because the replay further down needs the records in
    // file order. After sorting, equal tags lie side by side and one pass over neighbours finds
    // them.
    std::sort(order.begin(), order.end(),
              [&records](u32 a, u32 b) { return StringKeyOrder::Less(records[a].tag, records[b].tag); });
    bool distinct = true;
    for (size_t i = 1; i < order.size() && distinct; ++i)
        distinct = !StringKeyOrder::Equal(records[order[i - 1]].tag, records[order[i]].tag);
    if (distinct) {
        std::vector<Object*> found;
        found.reserve(records.size());
        for (const TagRecord& record : records)
            if (record.object != nullptr)
                found.push_back(record.object);
        // Sorting by address serves just to bring equal pointers together; the resulting order is
        // not used afterwards.
        std::sort(found.begin(), found.end());
        distinct = std::adjacent_find(found.begin(), found.end()) == found.end();
    }
    if (distinct) {
        for (u32 i : order)
            if (records[i].object != nullptr)
                AddLoadedTag(records[i].tag, records[i].object);
        return;
    }
    struct TagOrder {
        bool operator()(const String& a, const String& b) const { return StringKeyOrder::Less(a, b); }
    };
    // The two maps mirror the scene's pair of tables, tag to object and object to tag, and are
    // kept opposite to each other throughout the replay.
    std::map<String, Object*, TagOrder> byTag;
    std::map<Object*, String> byObject;
    u32 clashes = 0;
    for (const TagRecord& record : records) {
        const String& tag = record.tag;
        // The first record to claim a tag keeps it. A later record with the same tag is skipped,
        // silently if it names the same object and as a clash otherwise.
        if (const auto taken = byTag.find(tag); taken != byTag.end()) {
            if (taken->second != record.object && clashes++ == 0)
                Log::WarningF(LogCategory::Debug, "Tag '%s' already in use", tag.GetBuffer());
            continue;
        }
        Object* object = record.object;
        if (object == nullptr)
            continue;
        // An object has one tag, and its last accepted record wins. If A and then B name the same
        // object, A is erased and B remains, which leaves A free for a later record naming another
        // object.
        if (const auto tagged = byObject.find(object); tagged != byObject.end()) {
            byTag.erase(tagged->second);
            tagged->second = tag;
        } else {
            byObject.emplace(object, tag);
        }
        byTag.emplace(tag, object);
    }
    // The first clash is logged by name and the others are summed up in one line: five clashes
    // give one named warning and then a count of 4, so a bad file cannot flood the log.
    if (clashes > 1)
        Log::WarningF(LogCategory::Debug, "Scene '%s' lists %u more tags already in use", name.GetBuffer(), clashes - 1);
    // The map runs in tag order, the same order the direct way above uses to fill the tables.
    for (const auto& [tag, object] : byTag)
        AddLoadedTag(tag, object);
}

// Charges the tag, enters it in both tables and takes a reference to the object. A failure at one
// step undoes the steps before it, so the tables stay paired and the budget is not left charged
// for a tag that was not stored.
void Scene::AddLoadedTag(const String& tag, Object* object)
{
    if (!tagShare.Take(TagBytes(tag), "Object tag"))
        return;
    if (!tags.Add(tag, object)) {
        GiveBack(tagShare, TagBytes(tag));
        return;
    }
    if (!objectTags.Add(object, tag)) {
        tags.Remove(tag);
        GiveBack(tagShare, TagBytes(tag));
        return;
    }
    // Taken last, when both tables hold the entry, so the failure paths above have no reference to
    // give back.
    object->AddRef();
}

// Reads the managers' sections in the order SaveManagers writes them. A manager that does not
// exist has its section skipped, which keeps the following sections aligned.
void Scene::LoadManagers(File& file, u8 v)
{
    bool malformed = false;
    auto section = [&](u8 since, auto read) {
        if (v < since)
            return;
        if (BeginSection(file, malformed))
            read();
        file.EndReadSection();
    };
    section(8, [&] {
        if (navigationManager != nullptr)
            navigationManager->Load(file);
    });
    section(9, [&] {
        if (soundManager != nullptr)
            soundManager->Load(file);
    });
    section(16, [&] {
        if (lightmapManager != nullptr)
            lightmapManager->Load(file);
    });
    section(18, [&] {
        // SaveManagers writes an empty section for a scene without terrain, and this reader does
        // not run for an empty section. A terrain is therefore created just when the file has data
        // for one.
        if (CreateTerrain())
            terrain->Load(file);
    });
    section(22, [&] {
        if (sectorManager != nullptr)
            sectorManager->Load(file, v);
    });
}

// Save -----------------------------------------------------------------------------------------

bool Scene::Save(const String& path)
{
    if (name.IsEmpty()) {
        Log::Warning(LogCategory::LoadSave, "Trying to save a scene file an empty file name");
        return false;
    }
    CheckObjectIDs();
    // An explicit path changes more than the target: the name check is passed over, the log is
    // muted while writing and the factory is not notified.
    const bool explicitPath = !path.IsEmpty();
    // The check applies when the path will be built from the name. It tests the load name if there
    // is one, the same choice BuildFilePath makes.
    if (!explicitPath && !Resource::IsNameInsideDataFolder(loadName.IsEmpty() ? name : loadName)) {
        Log::WarningF(LogCategory::LoadSave, "Refused scene file name '%s'", name.GetBuffer());
        return false;
    }
    SceneFactory* factory = Kernel::GetInstance()->GetSceneFactory();
    if (explicitPath) {
        Log::PushMessageMute();
        Log::PushWarningMute();
        Log::PushErrorMute();
    } else if (factory != nullptr) {
        factory->OnSceneSaveBegin(this);
    }
    const String target = explicitPath ? path : BuildFilePath();
    File file;
    bool written = file.OpenForSave(target.GetBuffer(), true, kSaveCapacity);
    if (written) {
        // The file is written in the current format whatever version the scene was loaded from;
        // only the variant is carried over from the header read earlier.
        ResourceFileHeader::Write(file, headerVariant, kFileVersion);
        // Names are written relative to the scene's folder, as the load reads them.
        Kernel::GetInstance()->PushResourceFolder(GetSceneDirectory());
        written = SaveContent(file);
        Kernel::GetInstance()->PopResourceFolder();
        // The bytes reach the disk only here: a failed write is a failed save.
        written = file.Close() && written;
    }
    // The mutes are lifted before the result is examined, so a failed write to an explicit path is
    // still reported.
    if (explicitPath) {
        Log::PopMessageMute();
        Log::PopWarningMute();
        Log::PopErrorMute();
    }
    if (!written) {
        Log::WarningF(LogCategory::LoadSave, "Could not write scene file '%s'", target.GetBuffer());
        return false;
    }
    if (!explicitPath) {
        Log::MessageF(LogCategory::LoadSave, "Saved scene '%s' ( %d objects )", name.GetBuffer(),
                      int(objects.GetCount() - CountUnsavedObjects(ObjectType::kAll)));
        if (factory != nullptr)
            factory->OnSceneSaveEnd(this);
    }
    return true;
}

// Writes the sections in the order LoadBody reads them. A new item belongs at the end of an
// existing section or in a new section with its own version test in the loader; anything else
// shifts what older files mean.
bool Scene::SaveContent(File& file)
{
    SaveResourceList(file);
    SaveSettings(file);
    SaveObjects(file);
    file.WriteUInt32(activeCamera != nullptr ? activeCamera->GetID() : kNoCamera);
    SaveTags(file);
    SaveManagers(file);
    // An empty section closes the file, the counterpart of the last section call in LoadBody.
    file.BeginWriteSection();
    return file.EndWriteSection();
}

void Scene::SaveResourceList(File& file)
{
    Array<ResourceRef> resources;
    // Gathers the resources the scene refers to so that they can be listed at the front, ahead of
    // the settings and objects that use them.
    SearchReferencedResources(ObjectType::kAll, ResourceType::kAny, resources, false, true, true);
    file.BeginWriteSection();
    file.WriteUInt32(resources.GetCount());
    for (const ResourceRef& entry : resources) {
        file.WriteUInt8(entry.type);
        file.WriteString(ObjectResourceLookup::StoredName(WithoutImportMarker(entry.name)));
    }
    file.EndWriteSection();
}

void Scene::SaveSettings(File& file)
{
    const SceneEnvironment& e = environment;
    // Wraps one run of floats in a section of its own, so each call below matches one section call
    // in LoadBody.
    auto floats = [&file](std::initializer_list<f32> values) {
        file.BeginWriteSection();
        for (f32 value : values)
            file.WriteFloat(value);
        file.EndWriteSection();
    };
    floats({e.screenSizeFactors[3], e.screenSizeFactors[2], e.screenSizeFactors[1], e.screenSizeFactors[0],
            e.perPixelLightingMinScreenSize, e.specularLightingMinScreenSize, e.specularLightingFadeScreenSize,
            e.normalMappingMinScreenSize, e.normalMappingFadeScreenSize, e.dynamicShadowsFadeDistance,
            e.dynamicShadowsMaxDistance});
    file.BeginWriteSection();
    file.WriteFloat(e.fogDensity);
    file.WriteColor(e.fogColor);
    file.WriteUInt8(e.fogFlags);
    file.WriteFloat(e.heightFogLevel);
    file.WriteFloat(e.heightFogDensityFactor);
    file.WriteFloat(e.distanceFogStart);
    file.EndWriteSection();
    floats({e.colorLevels[0], e.colorLevels[1], e.colorLevels[2], e.colorLevels[3]});
    floats({e.colorSaturation[0], e.colorSaturation[1], e.colorSaturation[2], e.colorSaturation[3]});
    // LoadContrast reads the first value alone; the two constants after it are passed over when
    // the section ends.
    floats({e.colorContrast, 1.0f, 1.0f});
    floats({e.gammaCorrection});
    file.BeginWriteSection();
    for (f32 value : {e.bloomIntensity, e.bloomThreshold, e.bloomFactor, e.bloomColoring, e.bloomMotionBlurFactor})
        file.WriteFloat(value);
    file.WriteUInt8(e.bloomMode);
    file.EndWriteSection();
    floats({e.monochromeFilter[0], e.monochromeFilter[1], e.monochromeFilter[2], e.monochromeFilter[3]});
    floats({e.ambientOcclusionIntensity, e.ambientOcclusionDistance, e.ambientOcclusionSampleCount,
            e.ambientOcclusionDepthBias, e.ambientOcclusionColor[0], e.ambientOcclusionColor[1],
            e.ambientOcclusionColor[2], e.ambientOcclusionDistanceLimits[0], e.ambientOcclusionDistanceLimits[1]});
    floats({e.postEffect8[0], e.postEffect8[1], e.postEffect8[2], e.postEffect8[3], e.postEffect8[4],
            e.postEffect8[5], e.postEffect8[6], e.postEffect8[7]});
    file.BeginWriteSection();
    file.WriteColor(e.ambientColor);
    file.EndWriteSection();
    SaveBackground(file);
    SaveSkyBox(file);
    SaveOcean(file);
    file.BeginWriteSection();
    file.WriteColor(e.shadowAmbientColor);
    file.WriteUInt8(dynamicShadowsMode);
    file.EndWriteSection();
}

void Scene::SaveBackground(File& file)
{
    file.BeginWriteSection();
    file.WriteColor(environment.backgroundColor);
    for (const BackgroundSlot& slot : backgroundSlots) {
        // A map that is not loaded is stored like an empty slot, so its name and settings are not
        // in the saved file. Nothing may follow the empty string, because LoadBackgroundSlot stops
        // reading the slot there.
        if (slot.map == nullptr || (slot.map->GetFlags() & Resource::kFlagLoaded) == 0) {
            file.WriteString(String());
            continue;
        }
        file.WriteString(NameOf(slot.map));
        file.WriteUInt8(u8(slot.map->GetType()));
        file.WriteColor(slot.color);
        file.WriteVector2(slot.uvOffset);
        file.WriteVector2(slot.uvScale);
        file.WriteUInt8(slot.addressingU);
        file.WriteUInt8(slot.addressingV);
        file.WriteUInt8(slot.filteringMode);
        file.WriteUInt8(slot.spare);
    }
    file.EndWriteSection();
}

void Scene::SaveSkyBox(File& file)
{
    file.BeginWriteSection();
    file.WriteColor(environment.skyBoxColor);
    // This sequence must stay equal to kFileOrder in LoadSkyBox, as the names are stored without
    // any mark of their face.
    for (u32 face : {kSkyLeft, kSkyBottom, kSkyFront, kSkyRight, kSkyTop, kSkyBack})
        file.WriteString(NameOf(skyBox[face]));
    file.EndWriteSection();
}

void Scene::SaveOcean(File& file)
{
    const SceneOcean& o = ocean;
    file.BeginWriteSection();
    // Just this byte says whether the load creates an ocean. The parameters after it are written
    // either way, so a scene without an ocean keeps its settings through a save and a load.
    file.WriteUInt8(HasOcean() ? 1 : 0);
    file.WriteVector3(o.position);
    file.WriteUInt16(o.gridSize);
    for (f32 value : {o.unitSize, o.wavesAmplitude, o.wavesTiling, o.wavesFrequency})
        file.WriteFloat(value);
    file.WriteVector2(o.wind);
    file.WriteColor(o.surfaceColor);
    file.WriteColor(o.underwaterFogColor);
    for (f32 value : {o.underwaterFogDensity, o.reflectionNoiseScale, o.refractionNoiseScale, o.surfaceColorMaxDistance,
                      o.normalMapTiling, o.foamMapTiling, o.fresnelPower, o.fresnelBias})
        file.WriteFloat(value);
    file.WriteString(NameOf(o.foamMap));
    file.WriteFloat(o.reflectorBias);
    file.WriteFloat(o.depthAttenuationFactor);
    file.WriteUInt16(o.flags);
    file.EndWriteSection();
}

void Scene::SaveObjects(File& file)
{
    // The count goes out before the sections, so CountSavedObjects has to apply the same rule as
    // the skip test below. If they disagree, LoadObjects stops too early or takes the following
    // camera ID for a section size.
    file.WriteUInt32(CountSavedObjects(ObjectType::kAll));
    for (u32 i = 0; i < objects.GetCount(); ++i) {
        Object* object = objects.GetValueAt(i);
        // Objects with a runtime ID are left out along with those the flag test picks, so the
        // positions in the file do not match those in the table.
        if (IsRuntimeIDValue(object->GetID()) || object->HasFlags(Object::kFlagUsedByUser | Object::kFlagHasParent))
            continue;
        file.BeginWriteSection();
        object->Save(file);
        file.EndWriteSection();
    }
}

void Scene::SaveTags(File& file)
{
    file.BeginWriteSection();
    // The whole table is written, including tags of objects that SaveObjects leaves out. On
    // loading, such an ID finds no object and LoadTags skips the record.
    file.WriteUInt32(tags.GetCount());
    for (u32 i = 0; i < tags.GetCount(); ++i) {
        file.WriteString(tags.GetKeyAt(i));
        file.WriteUInt32(tags.GetValueAt(i)->GetID());
    }
    file.EndWriteSection();
}

void Scene::SaveManagers(File& file)
{
    // The section is written even when the manager is missing. The resulting empty section holds
    // its place, so LoadManagers can tell the five apart by order alone.
    auto section = [&file](auto write) {
        file.BeginWriteSection();
        write();
        file.EndWriteSection();
    };
    section([&] {
        if (navigationManager != nullptr)
            navigationManager->Save(file);
    });
    section([&] {
        if (soundManager != nullptr)
            soundManager->Save(file);
    });
    section([&] {
        if (lightmapManager != nullptr)
            lightmapManager->Save(file);
    });
    section([&] {
        if (terrain != nullptr)
            terrain->Save(file);
    });
    section([&] {
        if (sectorManager != nullptr)
            sectorManager->Save(file);
    });
}

} // namespace Corvane::EngineCore
