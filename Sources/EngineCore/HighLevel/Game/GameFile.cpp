#include "EngineCore/HighLevel/Game/Game.h"

#include "EngineCore/HighLevel/AI/AIModel.h"
#include "EngineCore/HighLevel/AI/ScriptInterrupt.h"
#include "EngineCore/HighLevel/Model/ObjectModel.h"
#include "EngineCore/HighLevel/Model/ObjectModelFactory.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/Resource.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/Kernel/ResourceFileHeader.h"
#include "EngineCore/Kernel/ResourceType.h"
#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Core/GameBudget.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/LogBudget.h"
#include "EngineCore/LowLevel/Core/LogCategory.h"
#include "EngineCore/LowLevel/Core/Memory.h"
#include "EngineCore/LowLevel/Core/ResourceLimits.h"
#include "EngineCore/LowLevel/Core/Timer.h"

#include <string>
#include <unordered_map>
#include <unordered_set>

namespace Corvane::EngineCore {

namespace {

constexpr u8 kNewestVersion = 18;
constexpr u8 kFirstVersionWithIdentifierFirst = 16;
constexpr u8 kFirstVersionWithAIModelList = 8;
constexpr u8 kLastVersionWithLegacyText = 3;
constexpr u8 kFirstVersionWithObjectModels = 3;
constexpr u8 kFirstVersionWithSceneKinds = 10;
constexpr u8 kFirstVersionWithResources = 5;
constexpr u8 kFirstVersionWithModels = 7;
constexpr u8 kFirstVersionWithEnvironment = 9;
constexpr u8 kFirstVersionWithOptions = 12;
constexpr u8 kFirstVersionWithTextureOptions = 14;
constexpr u8 kFirstVersionWithSkippedSection = 6;
constexpr u8 kFirstVersionWithIdentifier = 11;
constexpr u8 kFirstVersionWithIdentifierText = 13;
constexpr u8 kFirstVersionWithPlugins = 15;
constexpr u8 kFirstVersionWithShaderInfos = 17;
constexpr u8 kFirstVersionWithShaderLinks = 18;

// Size on file of the smallest entry of each list: the count can claim no more entries than
// the bytes that are left could hold.
constexpr u32 kStringSize = 4;
constexpr u32 kShaderInfoSize = 10;
constexpr u32 kShaderLinkSize = 17;
constexpr u32 kMaximumShaderLinks = 0xFFFF;
// As many shader infos at most: a game file of a few kilobytes packed may name millions.
constexpr u32 kMaximumShaderInfos = 0xFFFF;
const char* const kShaderRecords = "Game file shader records";

const u32 kStoredOptions[] = {1, 4, 9, 10, 11, 12, 13, 16, 17, 18, 19, 20, 21, 23, 24};

// Reads a list count and bounds it by the bytes left (in the current section, if any).
u32 ReadCount(File& file, u32 entrySize, const char* list)
{
    u32 count = 0;
    if (!file.ReadUInt32(count))
        return 0;
    const u32 room = file.GetBytesLeftInSection() / entrySize;
    if (count > room) {
        Log::WarningF(LogCategory::LoadSave, "Game file '%s' : %s count %u passes the end of its data, %u read",
                      file.GetPath().GetBuffer(), list, count, room);
        count = room;
    }
    return count;
}

std::string NameKey(const String& name)
{
    return std::string(name.GetBuffer(), name.GetCharacterCount());
}

// An entry without a name is dropped with a line through the game's log budget: a game file
// may hold millions of them.
const char* const kListEntry = "Game file list entry";
// What a list entry keeps: its record in the list, as much again of the list's room to grow,
// and its name's block with the allocator's header.
constexpr u64 kBlockHeader = 16;
u64 KeptEntryBytes(u64 record, const String& name)
{
    return 2 * record + name.GetCharacterCount() + 1 + kBlockHeader;
}
// What the load's set of names holds for one name while the list is read: the set's node (a
// short name lies inside it, a longer one in a block of its own) and its bucket.
u64 SetEntryBytes(const String& name)
{
    constexpr u64 kNode = sizeof(std::string) + 2 * sizeof(void*) + kBlockHeader;
    constexpr u64 kInPlace = 15;
    const u64 length = name.GetCharacterCount();
    return kNode + sizeof(void*) + (length > kInPlace ? length + 1 + kBlockHeader : 0);
}

// A quit asked for during the game's load ends the list being read: a game file may name
// millions of entries.
bool QuitDue()
{
    return ScriptInterrupt::WorkDue();
}

} // namespace

bool Game::Load()
{
    Timer timer;
    timer.Reset();
    Log::MessageF(LogCategory::LoadSave, "Loading game '%s'", name.GetBuffer());
    if (name.IsEmpty()) {
        Log::Warning(LogCategory::LoadSave, "Trying to load a game file an empty file name");
        return false;
    }
    Kernel* kernel = Kernel::GetInstance();
    String path = kernel->GetDataFolder();
    GameFactory* factory = GetGameFactory();
    path.Append(factory != nullptr ? factory->GetGamesFolder().GetBuffer() : "Games/");
    path.Append(name);
    path.Append(".gam");
    File file;
    if (!file.OpenForLoad(path.GetBuffer(), true)) {
        Log::WarningF(LogCategory::LoadSave, "Cannot open %s", path.GetBuffer());
        return false;
    }
    // Models, scenes and resources the game names share one pass: a name that failed is not read again.
    ResourceFactory::LoadPass pass(kernel->GetResourceFactory());
    u32 variant = 0;
    u8 version = 0;
    if (!ResourceFileHeader::Read(file, variant, version)) {
        Log::WarningF(LogCategory::LoadSave, "Trying to load game file '%s' with a bad magic number", path.GetBuffer());
        file.Close();
        return false;
    }
    if (version > kNewestVersion) {
        Log::WarningF(LogCategory::LoadSave, "Trying to load file '%s' which has been saved in a more recent format...",
                      path.GetBuffer());
        version = kNewestVersion;
    }
    if (version >= kFirstVersionWithIdentifierFirst)
        LoadIdentifierBlock(file, version);
    LoadMainAIModels(file, version);
    if (version <= kLastVersionWithLegacyText) {
        String ignored;
        file.ReadString(ignored);
    }
    if (version >= kFirstVersionWithObjectModels)
        LoadObjectModels(file);
    LoadScenes(file, version);
    if (version >= kFirstVersionWithResources)
        LoadReferencedResources(file);
    if (version >= kFirstVersionWithModels)
        LoadReferencedModels(file);
    if (version >= kFirstVersionWithEnvironment)
        LoadDefaultEnvironment(file);
    if (version >= kFirstVersionWithOptions)
        LoadOptions(file, version);
    if (version >= kFirstVersionWithSkippedSection) {
        file.BeginReadSection();
        file.EndReadSection();
    }
    if (version >= kFirstVersionWithIdentifier && version < kFirstVersionWithIdentifierFirst)
        LoadIdentifierBlock(file, version);
    if (version >= kFirstVersionWithPlugins)
        LoadNativePlugins(file);
    if (version >= kFirstVersionWithShaderInfos)
        LoadShaders(file, version);
    file.Close();
    modelsFreshlyLoaded = true;
    shaderPreloadCursor = 0;
    Log::MessageF(LogCategory::LoadSave, "Loaded game '%s' in %.1fs (memory used: %d)", name.GetBuffer(),
                  static_cast<double>(timer.Update()), static_cast<int>(Memory::GetTotalMemoryUsed()));
    return true;
}

void Game::LoadIdentifierBlock(File& file, u8 version)
{
    file.ReadUInt32(identifier);
    if (version >= kFirstVersionWithIdentifierText) {
        String unused;
        u8 unusedByte = 0;
        file.ReadString(unused);
        file.ReadUInt8(unusedByte);
    }
}

void Game::LoadMainAIModels(File& file, u8 version)
{
    const u32 count = version < kFirstVersionWithAIModelList ? 1 : ReadCount(file, kStringSize, "AI model");
    ResourceFactory* factory = Kernel::GetInstance()->GetResourceFactory();
    // Each missing name costs a search of every pack and of the disk: past
    // ResourceLimits::kMaxMissingListedNames of them the rest are counted, not looked up.
    u32 missing = 0;
    u32 unlooked = 0;
    for (u32 i = 0; i < count && !QuitDue(); ++i) {
        String modelName;
        if (!file.ReadString(modelName))
            break;
        if (modelName.IsEmpty() || factory == nullptr)
            continue;
        if (missing >= ResourceLimits::kMaxMissingListedNames) {
            ++unlooked;
            continue;
        }
        // A missing one is named as the game's user model: nothing else of the game says so.
        String owner("the game's user AI model '");
        owner.Append(modelName).Append("'");
        Resource* model = nullptr;
        {
            Resource::LoadingAs itself(modelName.GetBuffer(), "the game's user AI model");
            Resource::LoadingFor loading(owner.GetBuffer());
            model = factory->GetResource(ResourceType::AIModel, modelName, String(), false);
        }
        if (model == nullptr) {
            ++missing;
            continue;
        }
        AddMainAIModel(static_cast<AIModel*>(model));
        model->Release();
    }
    if (unlooked != 0) {
        String line;
        line.Format("Game file '%s' : %u user AI models not looked up past %u that could not be had",
                    file.GetPath().GetBuffer(), unlooked, ResourceLimits::kMaxMissingListedNames);
        LogBudget::GameWarning(LogCategory::LoadSave, line.GetBuffer());
    }
}

void Game::LoadObjectModels(File& file)
{
    Kernel* kernel = Kernel::GetInstance();
    ObjectModelFactory* factory = kernel->GetObjectModelFactory();
    for (u32 slot = 0; slot < 2; ++slot) {
        String modelName;
        file.ReadString(modelName);
        if (modelName.IsEmpty() || factory == nullptr)
            continue;
        String fullName = kernel->GetResourceFolder();
        fullName.Append(modelName);
        ObjectModel* model = factory->GetObjectModel(fullName, String());
        if (model == nullptr)
            continue;
        if (slot == 0) {
            SetMainObjectModel(model);
            model->Release();
            Log::Warning(LogCategory::LoadSave,
                         "Detected use of a user main object model : this is a deprecated feature, please recreate your game");
        } else {
            SetCameraObjectModel(model);
            model->Release();
        }
    }
}

void Game::LoadScenes(File& file, u8 version)
{
    for (u32 i = 0; i < scenes.GetCount(); ++i)
        if (scenes.GetValueAt(i).scene != nullptr)
            scenes.GetValueAt(i).scene->Release();
    scenes.RemoveAll(false);
    const u32 entrySize = version >= kFirstVersionWithSceneKinds ? kStringSize + 4 : kStringSize;
    const u32 count = ReadCount(file, entrySize, "scene");
    for (u32 i = 0; i < count; ++i) {
        String sceneName;
        u32 kind = 0;
        if (!file.ReadString(sceneName))
            break;
        if (version >= kFirstVersionWithSceneKinds)
            file.ReadUInt32(kind);
        if (sceneName.IsEmpty()) {
            LogBudget::GameWarning(LogCategory::LoadSave, "Invalid Scene reference, discarding it");
            continue;
        }
        CreateScene(sceneName, kind, String());
    }
}

void Game::LoadReferencedResources(File& file)
{
    referencedResources.RemoveAll(false, true);
    resourcesShare.Give();
    const u32 count = ReadCount(file, 1 + kStringSize, "resource");
    // Repeats are dropped through a set of what was kept (the first of each stays, in file
    // order): looking each name up in the list so far made a long list quadratic. Each entry
    // kept and its place in the set are taken from the game budget first; past the budget the
    // rest of the list is read over and kept nowhere.
    std::unordered_set<std::string> kept;
    GameBudgetShare setShare;
    bool refused = false;
    for (u32 i = 0; i < count && !QuitDue(); ++i) {
        u8 type = 0;
        String resourceName;
        if (!file.ReadUInt8(type) || !file.ReadString(resourceName))
            break;
        if (resourceName.IsEmpty()) {
            LogBudget::GameWarning(LogCategory::LoadSave, "Invalid file reference, discarding it");
            continue;
        }
        if (refused)
            continue;
        std::string key = std::string(1, char(type)) + NameKey(resourceName);
        if (kept.count(key) != 0)
            continue;
        if (!setShare.Take(SetEntryBytes(resourceName) + 1, kListEntry) ||
            !resourcesShare.Take(KeptEntryBytes(sizeof(ReferencedResource), resourceName), kListEntry)) {
            refused = true;
            continue;
        }
        kept.insert(std::move(key));
        ReferencedResource entry;
        entry.type = type;
        entry.name = resourceName;
        referencedResources.Add(entry);
    }
}

void Game::LoadReferencedModels(File& file)
{
    referencedModels.RemoveAll(false, true);
    modelsShare.Give();
    const u32 count = ReadCount(file, kStringSize, "model");
    std::unordered_set<std::string> kept;
    GameBudgetShare setShare;
    bool refused = false;
    for (u32 i = 0; i < count && !QuitDue(); ++i) {
        String modelName;
        if (!file.ReadString(modelName))
            break;
        if (modelName.IsEmpty()) {
            LogBudget::GameWarning(LogCategory::LoadSave, "Invalid file reference, discarding it");
            continue;
        }
        if (refused || kept.count(NameKey(modelName)) != 0)
            continue;
        if (!setShare.Take(SetEntryBytes(modelName), kListEntry) ||
            !modelsShare.Take(KeptEntryBytes(sizeof(String), modelName), kListEntry)) {
            refused = true;
            continue;
        }
        kept.insert(NameKey(modelName));
        referencedModels.Add(modelName);
    }
}

void Game::LoadDefaultEnvironment(File& file)
{
    file.BeginReadSection();
    const u32 count = ReadCount(file, kStringSize + 1, "environment variable");
    // Variables are appended in file order and the table is put in name order once at the end:
    // inserting each in its place moved half the table per name. A name given again loads again
    // into its first entry, so the last value given is the one kept.
    // A new variable's key, its value's slot and its place in the map of names are taken from
    // the game budget first (a value that is not nil counts itself besides); past the budget
    // the rest of the section is not read.
    std::unordered_map<std::string, u32> at;
    GameBudgetShare mapShare;
    for (u32 i = 0; i < defaultEnvironment.GetCount(); ++i)
        at.emplace(NameKey(defaultEnvironment.GetKeyAt(i)), i);
    for (u32 i = 0; i < count && !QuitDue(); ++i) {
        String variableName;
        if (!file.ReadString(variableName))
            break;
        auto entry = at.find(NameKey(variableName));
        if (entry == at.end()) {
            if (!mapShare.Take(SetEntryBytes(variableName) + sizeof(u32), kListEntry) ||
                !environmentShare.Take(KeptEntryBytes(sizeof(String) + sizeof(AIVariable), variableName),
                                       kListEntry))
                break;
            entry = at.emplace(NameKey(variableName), defaultEnvironment.GetCount()).first;
            if (!defaultEnvironment.AppendUnsorted(variableName))
                break;
        }
        defaultEnvironment.GetValueAt(entry->second).Load(file);
    }
    String repeated;
    defaultEnvironment.SortAppended(repeated);
    file.EndReadSection();
}

void Game::LoadOptions(File& file, u8 version)
{
    file.BeginReadSection();
    for (u32 id : kStoredOptions) {
        if ((id == kOptionTexturesAnisotropyLevel || id == kOptionTexturesMipmapBias) &&
            version < kFirstVersionWithTextureOptions)
            break;
        u32 value = 0;
        if (file.GetBytesLeftInSection() < 4 || !file.ReadUInt32(value))
            break;
        SetOption(id, value, true);
    }
    file.EndReadSection();
}

void Game::LoadNativePlugins(File& file)
{
    file.BeginReadSection();
    referencedPlugins.RemoveAll(false, true);
    pluginsShare.Give();
    const u32 count = ReadCount(file, kStringSize, "native plugin");
    // Past the game budget the rest of the section is not read.
    std::unordered_set<std::string> kept;
    GameBudgetShare setShare;
    for (u32 i = 0; i < count && !QuitDue(); ++i) {
        String pluginName;
        if (!file.ReadString(pluginName))
            break;
        if (pluginName.IsEmpty()) {
            LogBudget::GameWarning(LogCategory::LoadSave, "Invalid native plugin reference, discarding it");
            continue;
        }
        if (kept.count(NameKey(pluginName)) != 0)
            continue;
        if (!setShare.Take(SetEntryBytes(pluginName), kListEntry) ||
            !pluginsShare.Take(KeptEntryBytes(sizeof(String), pluginName), kListEntry))
            break;
        kept.insert(NameKey(pluginName));
        referencedPlugins.Add(pluginName);
    }
    file.EndReadSection();
}

void Game::LoadShaders(File& file, u8 version)
{
    file.BeginReadSection();
    shaderInfos.RemoveAll(false, true);
    shaderLinks.RemoveAll(false, true);
    shadersShare.Give();
    const u32 infoCount = ReadCount(file, kShaderInfoSize, "shader info");
    // Each list keeps its first records up to its cap and what the game budget has room for (the
    // refusal's line says so); the infos past them are read over to reach the links.
    const u32 infosKept = KeepShaderRecords(infoCount, kMaximumShaderInfos, sizeof(ShaderInfo), "shader infos", file);
    shaderInfos.Grow(infosKept);
    for (u32 i = 0; i < infoCount; ++i) {
        ShaderInfo info;
        u32 high = 0;
        u32 low = 0;
        if (!file.ReadUInt8(info.a) || !file.ReadUInt8(info.b) || !file.ReadUInt32(high) || !file.ReadUInt32(low))
            break;
        info.value = (u64(high) << 32) | low;
        if (i < infosKept)
            AddShaderInfo(info);
    }
    if (version >= kFirstVersionWithShaderLinks) {
        // The preload cursor counts in 16 bits.
        const u32 linkCount = KeepShaderRecords(ReadCount(file, kShaderLinkSize, "shader link"), kMaximumShaderLinks,
                                                sizeof(ShaderLink), "shader links", file);
        shaderLinks.Grow(linkCount);
        for (u32 i = 0; i < linkCount; ++i) {
            ShaderLink link;
            u32 k[4] = {};
            if (!file.ReadUInt8(link.kind) || !file.ReadUInt32(k[0]) || !file.ReadUInt32(k[1]) ||
                !file.ReadUInt32(k[2]) || !file.ReadUInt32(k[3]))
                break;
            link.key[0] = (u64(k[0]) << 32) | k[1];
            link.key[1] = (u64(k[2]) << 32) | k[3];
            AddShaderLink(link);
        }
    }
    file.EndReadSection();
}

u32 Game::KeepShaderRecords(u32 count, u32 most, u32 recordSize, const char* list, File& file)
{
    if (count > most) {
        Log::WarningF(LogCategory::LoadSave, "Game file '%s' : only the first %u %s are kept",
                      file.GetPath().GetBuffer(), most, list);
        count = most;
    }
    if (count == 0)
        return 0;
    const u64 before = shadersShare.GetBytes();
    if (!shadersShare.TakeUpTo(recordSize, u64(count) * recordSize, kShaderRecords))
        return 0;
    const u32 kept = static_cast<u32>((shadersShare.GetBytes() - before) / recordSize);
    shadersShare.ShrinkTo(before + u64(kept) * recordSize);
    return kept;
}

} // namespace Corvane::EngineCore
