#include "EngineCore/HighLevel/Model/ObjectModelFactory.h"

#include "EngineCore/HighLevel/Model/ObjectModel.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/Resource.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/Kernel/ServiceTrace.h"
#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/LogBudget.h"
#include "EngineCore/LowLevel/Core/LogCategory.h"
#include "EngineCore/LowLevel/Core/Memory.h"

#include <algorithm>

namespace Corvane::EngineCore {

namespace {

ObjectModelFactory* lastConstructed = nullptr;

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
    ObjectModel* model = CreateObjectModel(0);
    if (model != nullptr) {
        ResourceFactory::LoadPass pass(Kernel::GetInstance()->GetResourceFactory());
        model->SetName(name);
        ++loadDepth;
        model->Load(file, false);
        --loadDepth;
    }
    file.Close();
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
    model->CreateTemplate(kinds);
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
