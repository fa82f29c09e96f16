#include "EngineCore/HighLevel/Model/ObjectModelFactory.h"

#include "EngineCore/HighLevel/Model/ObjectModel.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectGroupAttributes.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/Resource.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/Kernel/ServiceTrace.h"
#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Core/GameBudget.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/LogBudget.h"
#include "EngineCore/LowLevel/Core/LogCategory.h"
#include "EngineCore/LowLevel/Core/Memory.h"
#include "EngineCore/LowLevel/Core/ResourceLimits.h"

#include <algorithm>

namespace Corvane::EngineCore {

namespace {

ObjectModelFactory* lastConstructed = nullptr;

constexpr const char* kModelWhat = "Object model";
// The least a model is counted for: its record and its template's.
constexpr u64 kRecordBytes = sizeof(ObjectModel) + sizeof(Object);
// The most a model is counted for besides what its template's children and resources charge.
constexpr u64 kMostModelBytes = 1u << 20;

constexpr const char* kDumpRule = "============================================================";

} // namespace

ObjectModelFactory::ObjectModelFactory() : folder("Models/")
{
    ServiceTrace::Record("ObjectModelFactory::ObjectModelFactory");
    lastConstructed = this;
}

ObjectModelFactory::~ObjectModelFactory()
{
    ServiceTrace::Record("ObjectModelFactory::~ObjectModelFactory");
    if (lastConstructed == this)
        lastConstructed = nullptr;
    for (ObjectModel* model : models) {
        model->factory = nullptr;
        model->factorySlot = kInvalidIndex;
    }
}

ObjectModelFactory* ObjectModelFactory::GetInstance()
{
    ObjectModelFactory* kernelFactory = Kernel::GetInstance()->GetObjectModelFactory();
    return kernelFactory != nullptr ? kernelFactory : lastConstructed;
}

ObjectModel* ObjectModelFactory::GetObjectModel(const String& name, const String& dataProfile)
{
    if (name.IsEmpty())
        return nullptr;
    if (ObjectModel* found = FindObjectModel(name, dataProfile); found != nullptr) {
        found->AddRef();
        return found;
    }
    if (ObjectModel* loaded = LoadObjectModel(name, dataProfile); loaded != nullptr)
        return loaded;
    if (loadDepth >= kMaxLoadDepth)
        return nullptr; // already told
    // A script may ask for any name, as often as it likes.
    if (LogBudget::Game().Admit(LogBudget::LongQuoteLength(name.GetBuffer()) + 64))
        Log::WarningF(LogCategory::None, "Cannot load object model '%.*s%s'",
                      LogBudget::LongQuoteLength(name.GetBuffer()),
                      name.GetBuffer(), LogBudget::LongQuoteCut(name.GetBuffer()));
    return nullptr;
}

ObjectModel* ObjectModelFactory::FindObjectModel(const String& name, const String& /*dataProfile*/)
{
    if (name.IsEmpty())
        return nullptr;
    auto found = byName.find(KeyOf(name));
    return found != byName.end() ? found->second.front() : nullptr;
}

// A model without a name is not indexed: it is found by no name.
void ObjectModelFactory::Index(ObjectModel* model)
{
    if (model->name.IsEmpty())
        return;
    std::vector<ObjectModel*>& named = byName[KeyOf(model->name)];
    auto place = std::upper_bound(named.begin(), named.end(), model, [](const ObjectModel* a, const ObjectModel* b) {
        return a->creationOrder < b->creationOrder;
    });
    named.insert(place, model);
}

void ObjectModelFactory::Unindex(ObjectModel* model)
{
    if (model->name.IsEmpty())
        return;
    auto found = byName.find(KeyOf(model->name));
    if (found == byName.end())
        return;
    std::vector<ObjectModel*>& named = found->second;
    named.erase(std::remove(named.begin(), named.end(), model), named.end());
    if (named.empty())
        byName.erase(found);
}

void ObjectModelFactory::Rename(ObjectModel* model, const String& name)
{
    Unindex(model);
    model->name = name;
    Index(model);
}

ObjectModel* ObjectModelFactory::LoadObjectModel(const String& name, const String& /*dataProfile*/)
{
    if (Kernel::GetInstance()->IsShutdownRequested()) {
        Log::Warning(LogCategory::LoadSave, "Cancelled model loading because engine will shutdown");
        return nullptr;
    }
    if (name.IsEmpty()) {
        Log::Warning(LogCategory::None, "Trying to load a model with an empty name");
        return nullptr;
    }
    // The name becomes a path: it must stay inside the data folder.
    if (!Resource::IsNameInsideDataFolder(name)) {
        if (LogBudget::Game().Admit(LogBudget::LongQuoteLength(name.GetBuffer()) + 64))
            Log::WarningF(LogCategory::LoadSave, "Model name '%.*s%s' leaves the data folder",
                          LogBudget::LongQuoteLength(name.GetBuffer()),
                          name.GetBuffer(), LogBudget::LongQuoteCut(name.GetBuffer()));
        return nullptr;
    }
    if (loadDepth >= kMaxLoadDepth) {
        if (LogBudget::Game().Admit(LogBudget::LongQuoteLength(name.GetBuffer()) + 64))
            Log::WarningF(LogCategory::LoadSave, "Model '%.*s%s' not loaded: models nest too deeply",
                          LogBudget::LongQuoteLength(name.GetBuffer()),
                          name.GetBuffer(), LogBudget::LongQuoteCut(name.GetBuffer()));
        return nullptr;
    }
    File file;
    if (!file.OpenForLoad(ObjectModel::BuildLoadPath(name).GetBuffer(), true))
        return nullptr;
    // A model counts against the game budget as an object does (its template's share holds it):
    // what its load took from the engine's heap less what was charged meanwhile (the template's
    // children, each as an object, and the resources it loaded). A model whose template the
    // budget cut short does not load.
    const GameBudgetFootprint making;
    const u64 refusedBefore = ObjectGroupAttributes::GetRefusedChildCount();
    ObjectModel* model = CreateObjectModel(0);
    if (model != nullptr) {
        ResourceFactory::LoadPass pass(Kernel::GetInstance()->GetResourceFactory());
        NamePass names(this);
        model->SetName(name);
        ++loadDepth;
        model->Load(file, false);
        --loadDepth;
    }
    file.Close();
    if (model == nullptr)
        return nullptr;
    Object* shown = model->GetTemplate();
    // The record's own charge, held by the template already, is in what was charged meanwhile.
    const u64 held = shown != nullptr ? shown->GetBudgetShare().GetBytes() : 0;
    const u64 footprint = making.Bytes(kRecordBytes, kMostModelBytes, held);
    if (ObjectGroupAttributes::GetRefusedChildCount() != refusedBefore || shown == nullptr ||
        !shown->GetBudgetShare().Resize(footprint, kModelWhat)) {
        // The budget logged its refusal, and the caller says which model did not load.
        model->Release();
        return nullptr;
    }
    return model;
}

ObjectModel* ObjectModelFactory::CreateObjectModel(u32 kinds)
{
    ObjectModel* model = CORVANE_NEW(ObjectModel, MemoryCategory::Objects);
    if (model == nullptr) {
        Log::Warning(LogCategory::None, "Cannot allocate memory for a model object");
        return nullptr;
    }
    model->SetHeaderKind(u8(Kernel::GetInstance()->GetDefaultHeaderVariant()));
    // Every model counts against the game budget, at least with its record and its template's
    // (held by the template's share): an empty one made for each name without a file too.
    if (!model->CreateTemplate(kinds) || !model->GetTemplate()->GetBudgetShare().Take(kRecordBytes, kModelWhat)) {
        model->Release(); // not listed yet: only destroyed
        return nullptr;
    }
    const u32 slot = models.Add(model);
    if (slot != kInvalidIndex) {
        model->factory = this;
        model->factorySlot = slot;
        model->creationOrder = ++modelsMade;
        Index(model);
    }
    model->SetState(1);
    return model;
}

ObjectModelFactory::NamePass::NamePass(ObjectModelFactory* factory) : factory(factory)
{
    if (factory != nullptr)
        ++factory->namePassDepth;
}

ObjectModelFactory::NamePass::~NamePass()
{
    if (factory == nullptr || --factory->namePassDepth != 0)
        return;
    if (factory->unlookedNames != 0)
        Log::WarningF(LogCategory::LoadSave, "Object models: %u names not looked up past %u that could not be had",
                      factory->unlookedNames, ResourceLimits::kMaxMissingListedNames);
    factory->missingNames = 0;
    factory->unlookedNames = 0;
}

bool ObjectModelFactory::MayLookUpMissingName()
{
    if (namePassDepth == 0 || missingNames < ResourceLimits::kMaxMissingListedNames)
        return true;
    ++unlookedNames;
    return false;
}

void ObjectModelFactory::CountMissingName()
{
    if (namePassDepth != 0)
        ++missingNames;
}

void ObjectModelFactory::RemoveObjectModel(ObjectModel* model)
{
    const u32 slot = model->factorySlot;
    if (model->factory != this || slot >= models.GetCount() || models[slot] != model)
        return;
    Unindex(model);
    ObjectModel* last = models[models.GetCount() - 1];
    models[slot] = last;
    last->factorySlot = slot;
    models.RemoveAt(models.GetCount() - 1);
    model->factory = nullptr;
    model->factorySlot = kInvalidIndex;
}

void ObjectModelFactory::Dump()
{
    ServiceTrace::Record("ObjectModelFactory::Dump");
    Log::Message(LogCategory::None, kDumpRule);
    Log::Message(LogCategory::None, "Dumping Object Model Factory :");
    Log::Message(LogCategory::None, kDumpRule);
    for (u32 i = 0; i < models.GetCount(); ++i) {
        const ObjectModel* model = models[i];
        const char* shown = model->GetName().IsEmpty() ? "Unknown" : model->GetName().GetBuffer();
        Log::MessageF(LogCategory::None, "    [%.3d] '%s' (ref:%d)", int(i), shown, int(model->GetRefCount()));
    }
    Log::Message(LogCategory::None, kDumpRule);
}

} // namespace Corvane::EngineCore
