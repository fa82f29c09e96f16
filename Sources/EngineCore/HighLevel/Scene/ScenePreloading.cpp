// Preloading: the scene file is opened and its resource list read in the background, then the
// listed resources (and those of extra models) are created a few per frame, with a bounded
// number of file requests in flight, so that the later load finds most of them ready.
#include "EngineCore/HighLevel/Scene/Scene.h"

#include "EngineCore/HighLevel/AI/ScriptInterrupt.h"
#include "EngineCore/HighLevel/Model/ObjectModel.h"
#include "EngineCore/HighLevel/Model/ObjectModelFactory.h"
#include "EngineCore/Kernel/FileManager.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/Resource.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/Kernel/ResourceType.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/LogBudget.h"
#include "EngineCore/LowLevel/Core/Timer.h"

#include <algorithm>
#include <string>
#include <unordered_set>

namespace Corvane::EngineCore {

namespace {

// The smallest resource-list entry: a type byte and an empty name.
constexpr u32 kResourceEntryMinimum = 5;

String PrefixedWithResourceFolder(const String& name)
{
    String full(Kernel::GetInstance()->GetResourceFolder());
    full.Append(name);
    return full;
}

// The lookup goes through the kernel's current resource folder, so callers push the scene's
// directory first. Without a factory nothing counts as loaded and the entry stays to be done.
bool IsLoadedResource(const ResourceRef& entry)
{
    ResourceFactory* factory = Kernel::GetInstance()->GetResourceFactory();
    return factory != nullptr && factory->IsResourceLoaded(entry.type, PrefixedWithResourceFolder(entry.name), String());
}

// Ties a pushed resource folder to a block, so that early returns inside it still pop the folder.
// A copy is ruled out because its destructor would pop a second time for one push.
class ResourceFolderScope {
public:
    explicit ResourceFolderScope(const String& folder) { Kernel::GetInstance()->PushResourceFolder(folder); }
    ~ResourceFolderScope() { Kernel::GetInstance()->PopResourceFolder(); }
    ResourceFolderScope(const ResourceFolderScope&) = delete;
    ResourceFolderScope& operator=(const ResourceFolderScope&) = delete;
};

} // namespace

// preloadPath doubles as the state: while it is not empty, the scene file is being opened and
// UpdatePreloading has still to read it. The refusals come before any member changes, so a refused
// call leaves a running preload as it was.
bool Scene::StartPreloading(const Array<String>& extraNames, i32 filesPerFrame)
{
    if (IsLoaded()) {
        LogBudget::GameWarning(LogCategory::LoadSave, "Trying to preload a scene that is already loaded");
        return false;
    }
    if (!preloadPath.IsEmpty()) {
        LogBudget::GameWarning(LogCategory::LoadSave, "Trying to preload a scene that is already preloading");
        return false;
    }
    if (name.IsEmpty()) {
        LogBudget::GameWarning(LogCategory::LoadSave, "Trying to preload a scene with an empty file name");
        return false;
    }
    if (!Resource::IsNameInsideDataFolder(loadName.IsEmpty() ? name : loadName)) {
        if (LogBudget::Game().Admit(LogBudget::kQuotedBytes + 64))
            Log::WarningF(LogCategory::LoadSave, "Refused scene file name '%.*s%s'", LogBudget::kQuotedBytes,
                          name.GetBuffer(), LogBudget::QuoteCut(name.GetBuffer()));
        return false;
    }
    preloadPath = BuildFilePath();
    bool result = true;
    FileManager* files = Kernel::GetInstance()->GetFileManager();
    // When the file manager is absent or does not take the file, the scene file is opened and its
    // list read here at once. With preloadPath emptied, UpdatePreloading then skips the scene file
    // stage.
    if (files == nullptr || !files->OpenFile(preloadPath)) {
        preloadPath.Empty();
        result = OpenSceneFile(sceneFile, fileVersion) && ReadPreloadResourceList(sceneFile, fileVersion);
    }
    modelNamesToScan.RemoveAll(false, true);
    extraModelNames.RemoveAll(false, true);
    for (const String& modelName : extraNames) {
        modelNamesToScan.Add(modelName);
        extraModelNames.Add(modelName);
    }
    preloadListSorted = 0;
    // At least 1: the resource steps cast this to unsigned, where a negative number would become a
    // huge budget, and with 0 nothing would ever be created.
    preloadFilesPerFrame = filesPerFrame > 0 ? filesPerFrame : 1;
    for (u32 type = 0; type < kPreloadTypeCount; ++type) {
        preloadSeconds[type] = 0.0f;
        preloadFileCounts[type] = 0;
    }
    return result;
}

// Gives 0 while the scene file or a model name is pending, 1 when nothing is left, and otherwise
// the share done. With 3 done, 1 requested and 6 to do, that is 3 / 10 = 0.3.
f32 Scene::GetPreloadingStatus() const
{
    if (IsLoaded())
        return 1.0f;
    if (!preloadPath.IsEmpty() || !modelNamesToScan.IsEmpty())
        return 0.0f;
    const u32 toDo = preloadToDo.GetCount();
    const u32 requested = preloadRequested.GetCount();
    const u32 done = preloadedResources.GetCount();
    if (toDo == 0 && requested == 0)
        return 1.0f;
    const f32 ratio = f32(done) / f32(toDo + requested + done);
    // The clamp keeps unfinished work apart from the two end values: 0 of 10 gives 0.01 instead of
    // 0, and 199 of 200 gives 0.99 instead of 0.995.
    return ratio < 0.01f ? 0.01f : (ratio > 0.99f ? 0.99f : ratio);
}

// Gives up the references that CreatePreloadedResources collected and brings the members back to a
// state StartPreloading accepts. The extra models are kept unless releaseModels is set.
void Scene::StopPreloading(bool releaseModels)
{
    for (Resource* resource : preloadedResources)
        if (resource != nullptr)
            resource->Release();
    preloadedResources.RemoveAll(false, true);
    preloadToDo.RemoveAll(false, true);
    preloadRequested.RemoveAll(false, true);
    modelNamesToScan.RemoveAll(false, true);
    extraModelNames.RemoveAll(false, true);
    preloadPath.Empty();
    sceneFile.Close();
    if (releaseModels) {
        for (ObjectModel* model : extraModels)
            if (model != nullptr)
                model->Release();
        extraModels.RemoveAll(false, true);
    }
    preloadListSorted = 0;
    preloadFilesPerFrame = 1;
}

bool Scene::ReadPreloadResourceList(File& file, u8 version)
{
    if (version <= 23)
        return true;
    // The cursor is put back on every exit from here on, so that a later read of the same file
    // finds the section where it was.
    const u32 cursor = file.GetCursor();
    if (!file.BeginReadSection()) {
        file.EndReadSection();
        file.SetPosition(cursor);
        return false;
    }
    u32 count = 0;
    // The count is checked before anything is sized by it. The product is taken in 64 bits:
    // 858,993,460 entries times 5 is 4,294,967,300, which would wrap to 4 in 32 bits and pass.
    if (!file.ReadUInt32(count) || u64(count) * kResourceEntryMinimum > file.GetBytesLeftInSection()) {
        Log::Warning(LogCategory::LoadSave, "Scene file resource count exceeds its section");
        file.EndReadSection();
        file.SetPosition(cursor);
        return false;
    }
    preloadToDo.RemoveAll(false, true);
    preloadRequested.RemoveAll(false, true);
    preloadToDo.Grow(count);
    preloadRequested.Grow(count);
    preloadedResources.Grow(count);
    {
        ResourceFolderScope folder(GetSceneDirectory());
        for (u32 i = 0; i < count; ++i) {
            ResourceRef entry;
            if (!file.ReadUInt8(entry.type) || !file.ReadString(entry.name))
                break;
            if (!IsLoadedResource(entry))
                preloadToDo.Add(entry);
        }
    }
    file.EndReadSection();
    file.SetPosition(cursor);
    return true;
}

// The stages exclude one another within a call: while the scene file or a model name is pending,
// no resource is requested. The status is -1 when preloading was given up, and otherwise lies
// between 0 and 1.
f32 Scene::UpdatePreloading()
{
    f32 status = 0.0f;
    if (UpdatePreloadSceneFile(status) || UpdatePreloadModels(status))
        return status;
    if (!preloadToDo.IsEmpty() || !preloadRequested.IsEmpty())
        UpdatePreloadResources();
    return GetPreloadingStatus();
}

// True when the step ends at the scene file stage, with its status.
bool Scene::UpdatePreloadSceneFile(f32& status)
{
    if (preloadPath.IsEmpty())
        return false;
    FileManager* files = Kernel::GetInstance()->GetFileManager();
    if (files != nullptr && files->IsFileOpening(preloadPath)) {
        status = 0.0f;
        return true;
    }
    if (files != nullptr && !files->IsFileNotFound(preloadPath) && files->IsFileReady(preloadPath)) {
        if (!OpenSceneFile(sceneFile, fileVersion)) {
            preloadPath.Empty();
            status = GetPreloadingStatus();
            return true;
        }
        if (ReadPreloadResourceList(sceneFile, fileVersion)) {
            preloadPath.Empty();
            status = GetPreloadingStatus();
            return true;
        }
    }
    // Reached without a file manager, with a file that is not found or not ready, or with a list
    // that could not be read. StopPreloading empties preloadPath too, so the -1 comes from this
    // one step.
    StopPreloading(true);
    status = -1.0f;
    return true;
}

// True when the step ends at the model stage (one model path per step).
bool Scene::UpdatePreloadModels(f32& status)
{
    if (modelNamesToScan.IsEmpty())
        return false;
    // The last name is taken so that its removal moves no others. While any name is left this
    // function returns true, which holds the resource stage back.
    const u32 last = modelNamesToScan.GetCount() - 1;
    const String modelName = modelNamesToScan[last];
    String directory;
    String file;
    modelName.SplitPath(directory, file, false);
    ObjectModelFactory* models = ObjectModelFactory::GetInstance();
    String path(Kernel::GetInstance()->GetDataFolder());
    path.Append(directory);
    path.Append(models != nullptr ? models->GetFolder() : String("Models/"));
    path.Append(file.IsEmpty() ? modelName : file);
    path.Append(".mdo");
    FileManager* files = Kernel::GetInstance()->GetFileManager();
    // Tells whether the name is finished with. It stays for another step when its file is still
    // opening or the open was just accepted. The name is checked before its path reaches the file
    // manager.
    bool drop = true;
    if (!Resource::IsNameInsideDataFolder(modelName) || files == nullptr || files->IsFileNotFound(path)) {
        drop = true;
    } else if (files->IsFileOpening(path)) {
        drop = false;
    } else if (files->IsFileReady(path)) {
        ScanModelFile(path);
    } else {
        drop = !files->OpenFile(path);
    }
    if (drop)
        modelNamesToScan.RemoveAt(last);
    status = GetPreloadingStatus();
    return true;
}

// Adds what the model file refers to, skipping keys already to do or repeated in the file. Loaded
// resources are not filtered here; RequestPreloadFile lets them through later without opening a
// file.
void Scene::ScanModelFile(const String& path)
{
    File file;
    if (!file.OpenForLoad(path.GetBuffer(), true))
        return;
    Array<ResourceRef> resources;
    ObjectModel::ReadReferencedResourceList(file, resources);
    // One pass over what is already to do, once per model file, in place of a search per entry.
    std::unordered_set<std::string> kept;
    for (const ResourceRef& entry : preloadToDo)
        kept.insert(entry.Key());
    for (const ResourceRef& entry : resources)
        if (kept.insert(entry.Key()).second)
            preloadToDo.Add(entry);
    file.Close();
}

void Scene::UpdatePreloadResources()
{
    // Entries leave this list from its end and then pass through preloadRequested front first, so
    // the highest preload order is created first: orders 0, 1, 2 are created as 2, 1, 0.
    if (preloadListSorted == 0) {
        std::sort(preloadToDo.begin(), preloadToDo.end(), [](const ResourceRef& a, const ResourceRef& b) {
            return ResourceFactory::GetPreloadOrder(a.type) < ResourceFactory::GetPreloadOrder(b.type);
        });
        preloadListSorted = 1;
    }
    ResourceFolderScope folder(GetSceneDirectory());
    CreatePreloadedResources();
    RequestMorePreloadFiles();
}

void Scene::CreatePreloadedResources()
{
    Kernel* kernel = Kernel::GetInstance();
    ResourceFactory* factory = kernel->GetResourceFactory();
    FileManager* files = kernel->GetFileManager();
    const u32 budget = u32(preloadFilesPerFrame);
    ResourceFactory::LoadPass pass(factory);
    for (u32 created = 0; created < budget && !preloadRequested.IsEmpty(); ++created) {
        // A quit ends the frame's preloading between two resources: each may be a long decode.
        if (ScriptInterrupt::WorkDue())
            return;
        const ResourceRef entry = preloadRequested[0];
        // Only the front entry is waited for: while its file is opening the step ends, even if
        // later files are ready, which keeps the creation order.
        if (!RequestPreloadFile(entry))
            return;
        if (files != nullptr)
            files->Update();
        Timer timer;
        Resource* resource = factory != nullptr
                                 ? factory->GetResource(entry.type, PrefixedWithResourceFolder(entry.name), String(), false)
                                 : nullptr;
        // Removed whether or not it could be created, so that a resource that fails is not tried
        // again in the next step.
        preloadRequested.RemoveAt(0);
        if (resource == nullptr)
            continue;
        if (entry.type < kPreloadTypeCount) {
            preloadFileCounts[entry.type] += 1;
            preloadSeconds[entry.type] += timer.Update();
        }
        // The reference is held here until StopPreloading releases it.
        preloadedResources.Add(resource);
        // A texture, sound or music ends the step whatever budget is left, so at most one of them
        // is created per call.
        if (entry.type == ResourceType::Texture || entry.type == ResourceType::Sound || entry.type == ResourceType::Music)
            return;
    }
}

void Scene::RequestMorePreloadFiles()
{
    FileManager* files = Kernel::GetInstance()->GetFileManager();
    const u32 inFlight = 2 * u32(preloadFilesPerFrame);
    // With 3 files per frame the limit is 6, so 4 already requested leave room for 2. The number
    // of turns is fixed before the loop because entries of unknown type shorten the to-do list
    // without filling the queue; it also keeps the list from running empty under the index.
    const u32 turns = inFlight < preloadToDo.GetCount() ? inFlight : preloadToDo.GetCount();
    for (u32 turn = 0; turn < turns && preloadRequested.GetCount() < inFlight; ++turn) {
        const u32 last = preloadToDo.GetCount() - 1;
        const ResourceRef entry = preloadToDo[last];
        RequestPreloadFile(entry);
        // An entry of no known type was warned about just now, and no factory makes it: it
        // goes no further.
        if (ResourceType::IsKnown(entry.type))
            preloadRequested.Add(entry);
        preloadToDo.RemoveAt(last);
        if (files != nullptr)
            files->Update();
    }
}

// False keeps the entry waiting at the front of the queue. True lets creation go ahead, also where
// reading ahead has nothing to add: already loaded, known to fail, not found, or ready.
bool Scene::RequestPreloadFile(const ResourceRef& entry)
{
    if (IsLoadedResource(entry))
        return true;
    if (!ResourceType::IsKnown(entry.type)) {
        LogBudget::GameWarning(LogCategory::None, "Unknown resource type");
        return true;
    }
    Kernel* kernel = Kernel::GetInstance();
    // A name known to fail from its pack's entry is not read ahead: its load fails at once.
    ResourceFactory* factory = kernel->GetResourceFactory();
    if (factory != nullptr && factory->IsKnownToFail(entry.type, PrefixedWithResourceFolder(entry.name)))
        return true;
    String base(kernel->GetDataFolder());
    base.Append(kernel->GetResourceFolder());
    base.Append("Resources/");
    base.Append(ResourceFactory::GetTypeFolder(entry.type));
    base.Append(entry.name);
    base.Append(".");
    const u32 extensions = ResourceFactory::GetTypeExtensionCount(entry.type);
    u32 hits = 0;
    String chosen;
    // The search stops at a second hit: a file is read ahead when it is the single match, since
    // two do not tell which one to open.
    for (u32 i = 0; i < extensions && hits < 2; ++i) {
        String candidate(base);
        candidate.Append(ResourceFactory::GetTypeExtension(entry.type, i));
        if (File::ExistsInPacks(candidate)) {
            ++hits;
            chosen = candidate;
        }
    }
    if (hits != 1)
        return extensions > 1;
    FileManager* files = kernel->GetFileManager();
    if (files == nullptr || files->IsFileNotFound(chosen) || files->IsFileReady(chosen))
        return true;
    if (files->IsFileOpening(chosen))
        return false;
    files->OpenFile(chosen);
    return false;
}

} // namespace Corvane::EngineCore
