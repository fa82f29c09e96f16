#include "EngineCore/LowLevel/Graphics/GFXParticleSystemInstance.h"

#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/Kernel/ResourceType.h"
#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Graphics/GFXParticleField.h"
#include "EngineCore/LowLevel/Graphics/GFXParticleSystem.h"

namespace Corvane::EngineCore {

namespace {
constexpr u8 kRecordMarker = 1;
}

GFXParticleSystemInstance::~GFXParticleSystemInstance()
{
    SetParticleSystem(nullptr);
    for (GFXParticleField* field : fields)
        field->Release();
}

void GFXParticleSystemInstance::SetParticleSystem(GFXParticleSystem* system)
{
    if (system == particleSystem)
        return;
    if (particleSystem != nullptr)
        particleSystem->Release();
    particleSystem = system;
    if (particleSystem != nullptr)
        particleSystem->AddRef();
}

bool GFXParticleSystemInstance::Load(File& file)
{
    if (!file.BeginReadSection())
        return false;
    u8 marker = 0;
    String name;
    const bool read = file.ReadUInt8(marker) && file.ReadString(name) && file.ReadVector3(localTranslation) &&
                      file.ReadQuaternion(localRotation);
    file.EndReadSection();
    ResourceFactory* factory = Resource::GetFactory();
    if (!read || name.IsEmpty() || factory == nullptr)
        return false;
    String fullName(Kernel::GetInstance()->GetResourceFolder());
    fullName.Append(name);
    Resource* found = factory->GetResource(ResourceType::ParticleSystem, fullName, String(), false);
    if (found == nullptr)
        return false;
    SetParticleSystem(static_cast<GFXParticleSystem*>(found));
    found->Release();
    return true;
}

bool GFXParticleSystemInstance::Save(File& file) const
{
    file.BeginWriteSection();
    file.WriteUInt8(kRecordMarker);
    file.WriteString(particleSystem != nullptr ? particleSystem->GetName() : String());
    file.WriteVector3(localTranslation);
    file.WriteQuaternion(localRotation);
    return file.EndWriteSection();
}

bool GFXParticleSystemInstance::CollectResources(u32 type, Array<ResourceRef>& list, bool recursive) const
{
    if (particleSystem == nullptr || (type != ResourceType::ParticleSystem && type != ResourceType::kAny))
        return false;
    bool added = list.AddIfNotPresent(ResourceRef(ResourceType::ParticleSystem, particleSystem->GetName()));
    if (recursive)
        added |= particleSystem->SearchReferencedResources(type, list, false);
    return added;
}

bool GFXParticleSystemInstance::Update(Scene* /*scene*/, f32 /*step*/)
{
    return false;
}

void GFXParticleSystemInstance::Reset() {}

void GFXParticleSystemInstance::AttachField(GFXParticleField* field)
{
    for (GFXParticleField* present : fields)
        if (present == field)
            return;
    if (fields.Add(field) != kInvalidIndex)
        field->AddRef();
}

void GFXParticleSystemInstance::DetachField(GFXParticleField* field)
{
    for (u32 i = 0; i < fields.GetCount(); ++i) {
        if (fields[i] == field) {
            fields.RemoveAt(i);
            field->Release();
            return;
        }
    }
}

} // namespace Corvane::EngineCore
