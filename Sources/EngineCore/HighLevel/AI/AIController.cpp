/*
 * Keeps the list of AI model instances that belong to one object or user, and drives them through
 * updates, activation, resets, copying and saving. Instances enter through AppendAIModel, which
 * also charges them to a memory share and indexes them by model; adding, copying and loading all
 * end up there. The list owns the instances, while the index only points into it, so both have to
 * change together with the share. Copying and loading first empty the controller, then rebuild it
 * model by model.
 */
#include "EngineCore/HighLevel/AI/AIController.h"

#include "EngineCore/HighLevel/AI/AIInstance.h"
#include "EngineCore/HighLevel/AI/AIModel.h"
#include "EngineCore/HighLevel/AI/AIRuntime.h"
#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/Kernel/ResourceType.h"
#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/Memory.h"

namespace Corvane::EngineCore {

namespace {

constexpr const char* kInstanceHolder = "AI model";

} // namespace

AIController::AIController(Object* ownerObject, GamePlayer* ownerUser)
    : ObjectController(ownerObject), ownerUser(ownerUser)
{
}

AIController::~AIController()
{
    DestroyInstances();
    instances.RemoveAll(true, false);
    // A user goes away with its controller: no handle of the current call may reach it
    // (an object forgets its own handles when it is destroyed).
    Game* game = Kernel::GetInstance()->GetCurrentGame();
    AIRuntime* runtime = game != nullptr ? game->FindAIRuntime() : nullptr;
    if (runtime != nullptr)
        runtime->ForgetHandlesTo(ownerUser);
}

ObjectController* AIController::Create(Object& owner) { return CORVANE_NEW(AIController, MemoryCategory::AI, &owner); }

void AIController::Destroy()
{
    AIController* self = this;
    Memory::Free(self, true);
}

// Leaves an empty controller that can be filled again, as CopyFromController and Load do. The
// index is cleared with the list because its values point to the instances just freed, and the
// share is given back whole rather than one instance at a time.
void AIController::DestroyInstances()
{
    for (AIInstance* instance : instances)
        Memory::Free(instance, true);
    instances.RemoveAll(false, false);
    byModel.clear();
    instancesShare.Give();
}

AIInstance* AIController::FindInstance(const AIModel* model) const
{
    const auto found = byModel.find(model);
    return found != byModel.end() ? found->second : nullptr;
}

// Refuses a model that already has an indexed instance, so null means either "already here" or
// "could not be added".
AIInstance* AIController::AddAIModel(AIModel* model)
{
    if (model == nullptr || FindInstance(model) != nullptr)
        return nullptr;
    return AppendAIModel(model);
}

u64 AIController::GetInstanceBytes()
{
    // The index's node (its key, value and link, with the allocator's header) and the bucket
    // array its first entry brings (13 buckets and a header, enough for the entries of most
    // controllers): nearly every controller runs one model, so each instance counts it.
    constexpr u64 kIndexEntryBytes = 3 * sizeof(void*) + 16 + 13 * sizeof(void*) + 16;
    // With 8-byte pointers the index entry comes to 24 + 16 + 104 + 16 = 160 bytes, so an instance
    // is charged sizeof(AIInstance) + 16 + 8 + 160. Removal subtracts the same figure, so it must
    // stay constant while instances exist.
    return sizeof(AIInstance) + 16 + sizeof(AIInstance*) + kIndexEntryBytes;
}

// Does not look for an existing instance of the model; AddAIModel does that. Each failure after
// the budget is taken hands back exactly the bytes taken here, so the share keeps matching the
// list.
AIInstance* AIController::AppendAIModel(AIModel* model)
{
    if (model == nullptr)
        return nullptr;
    // Taken before the instance is made; past the budget the model does not run here.
    const u64 bytes = GetInstanceBytes();
    if (!instancesShare.Take(bytes, kInstanceHolder))
        return nullptr;
    AIInstance* instance = CORVANE_NEW(AIInstance, MemoryCategory::AI);
    if (instance == nullptr) {
        instancesShare.ShrinkTo(instancesShare.GetBytes() - bytes);
        return nullptr;
    }
    instance->SetModel(model);
    instance->SetOwners(GetOwner(), ownerUser);
    instance->SetCurrentState(AIInstance::kNoState);
    // An instance the list cannot keep would be returned to a caller that never frees it.
    if (instances.Add(instance) == kInvalidIndex) {
        Memory::Free(instance, true);
        instancesShare.ShrinkTo(instancesShare.GetBytes() - bytes);
        return nullptr;
    }
    // The first instance of a model is the one found (a caller that appends knows it has none).
    byModel.emplace(model, instance);
    return instance;
}

void AIController::RemoveAIInstance(u32 index)
{
    if (index >= instances.GetCount())
        return;
    AIInstance* instance = instances[index];
    instances.RemoveAt(index);
    // The pointer is compared too, since a model can have been appended twice: removing the second
    // instance must leave the entry for the first. This reads the instance's model, so it comes
    // before the free.
    if (const auto found = byModel.find(instance->GetModel()); found != byModel.end() && found->second == instance)
        byModel.erase(found);
    Memory::Free(instance, true);
    instancesShare.ShrinkTo(instancesShare.GetBytes() - GetInstanceBytes());
}

bool AIController::Update()
{
    bool result = true;
    // The count is read again on each pass, so an instance appended while a model runs is updated
    // in this same call.
    for (u32 i = 0; i < instances.GetCount(); ++i)
        if (instances[i]->IsEnabled())
            result = instances[i]->Update() && result;
    return result;
}

void AIController::Update(const Object*, f32) { Update(); }

// Reaches disabled instances as well, unlike Update and ActivateAll.
bool AIController::Reinitialize()
{
    bool result = true;
    for (AIInstance* instance : instances)
        result = instance->Reinitialize() && result;
    return result;
}

void AIController::Reset() { Reinitialize(); }

void AIController::OnSceneChanged() { Reinitialize(); }

void AIController::ActivateAll()
{
    for (u32 i = 0; i < instances.GetCount(); ++i)
        if (instances[i]->IsEnabled())
            instances[i]->Activate();
}

void AIController::DeactivateAll()
{
    for (u32 i = 0; i < instances.GetCount(); ++i)
        if (instances[i]->IsEnabled())
            instances[i]->Deactivate();
}

void AIController::ForgetObject(const Object* object)
{
    for (AIInstance* instance : instances)
        instance->ForgetObject(object);
}

bool AIController::CopyFromController(const AIController* other)
{
    // Runs before the null check, so a null source, or one of another controller type coming
    // through CopyFrom, still empties this controller. The source must be a different controller,
    // as its list is read after this.
    DestroyInstances();
    if (other == nullptr)
        return false;
    for (AIInstance* source : other->instances) {
        AIInstance* copy = AddAIModel(source->GetModel());
        if (copy != nullptr)
            copy->CopyInitialValues(source);
    }
    return true;
}

bool AIController::CopyFrom(const ObjectController& source)
{
    return CopyFromController(dynamic_cast<const AIController*>(&source));
}

bool AIController::SearchReferencedResources(u32 type, Array<ResourceRef>& resources, bool filter)
{
    bool added = false;
    for (AIInstance* instance : instances) {
        AIModel* model = instance->GetModel();
        if (model == nullptr)
            continue;
        if ((type == ResourceType::AIModel || type == 0x7FFFFFFF) && (!filter || model->IsModified(false)))
            added = resources.AddIfNotPresent(ResourceRef(ResourceType::AIModel, model->GetName())) || added;
        // The model's own references are searched even when the filter leaves the model itself
        // out. The call comes before "|| added" so that an earlier hit does not skip it.
        added = model->SearchReferencedResources(type, resources, filter) || added;
    }
    return added;
}

// Layout: version byte, count byte, then for each instance a name and a section of initial values.
// The count is clamped before it is narrowed to a byte, and Load must read in this same order.
bool AIController::Save(File& file)
{
    u32 count = instances.GetCount();
    if (count > kMaximumStoredInstances) {
        Log::WarningF(LogCategory::LoadSave, "AI controller has %u models: only the first %u are saved", count,
                      kMaximumStoredInstances);
        count = kMaximumStoredInstances;
    }
    file.BeginWriteSection();
    file.WriteUInt8(kRecordVersion);
    file.WriteUInt8(static_cast<u8>(count));
    for (u32 i = 0; i < count; ++i) {
        AIModel* model = instances[i]->GetModel();
        file.WriteString(model != nullptr ? model->GetName() : String());
        file.BeginWriteSection();
        instances[i]->SaveInitialValues(file);
        file.EndWriteSection();
    }
    file.EndWriteSection();
    return true;
}

bool AIController::Load(File& file, u8)
{
    // With no section to read, the current instances stay and the load counts as a success.
    if (!file.BeginReadSection())
        return true;
    u8 version = 0;
    u8 count = 0;
    file.ReadUInt8(version);
    file.ReadUInt8(count);
    DestroyInstances();
    instances.Grow(count);
    for (u32 i = 0; i < count; ++i)
        LoadEntry(file, version);
    file.EndReadSection();
    return true;
}

// A missing resource, a repeated model or a refused budget leaves the instance null; the entry's
// values are then skipped and the next entry still reads from the right place.
void AIController::LoadEntry(File& file, u8 version)
{
    String name;
    file.ReadString(name);
    AIInstance* instance = nullptr;
    if (!name.IsEmpty()) {
        Kernel* kernel = Kernel::GetInstance();
        String resourceName(kernel->GetResourceFolder());
        resourceName.Append(name);
        ResourceFactory* factory = kernel->GetResourceFactory();
        Resource* resource =
            factory != nullptr ? factory->GetResource(ResourceType::AIModel, resourceName, String(), false) : nullptr;
        if (resource != nullptr) {
            instance = AddAIModel(static_cast<AIModel*>(resource));
            resource->Release();
        }
    }
    // Entries with an empty name carry a section too; it is skipped like the others.
    if (version >= 2 && file.BeginReadSection()) {
        if (instance != nullptr)
            instance->LoadInitialValues(file, version);
        file.EndReadSection();
    }
}

} // namespace Corvane::EngineCore
