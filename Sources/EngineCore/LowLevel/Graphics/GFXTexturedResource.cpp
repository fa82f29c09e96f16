/*
 * Ties a resource to the one texture it draws with, and frames how such resources are reloaded,
 * saved, collected and recorded. The texture pointer is the shared state: loading, reloading and
 * destruction change it through SetTexture, which keeps the reference counts in step. Instance
 * records name their resource without the resource folder and find it again by type and name.
 */
#include "EngineCore/LowLevel/Graphics/GFXTexturedResource.h"

#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/ResourceBankEntries.h"
#include "EngineCore/Kernel/ResourceType.h"
#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"

namespace Corvane::EngineCore {

namespace {

constexpr u8 kInstanceRecordMarker = 1;

} // namespace

GFXTexturedResource::GFXTexturedResource(u32 type) : Resource(type)
{
    flags |= kFlagCanBeSaved;
}

GFXTexturedResource::~GFXTexturedResource()
{
    SetTexture(nullptr);
}

void GFXTexturedResource::SetTexture(GFXTexture* texture)
{
    if (texture == pTexture)
        return;
    // The new texture is held before the old one is let go, so it survives even if the old one
    // held its last reference.
    if (texture != nullptr)
        texture->AddRef();
    if (pTexture != nullptr)
        pTexture->Release();
    pTexture = texture;
}

// An empty name succeeds and leaves the present texture in place, while a name that finds nothing
// clears it and fails.
bool GFXTexturedResource::LoadTexture(const String& textureName)
{
    if (textureName.IsEmpty())
        return true;
    Resource* found = ResourceBankEntries::Find(ResourceType::Texture, textureName);
    SetTexture(static_cast<GFXTexture*>(found));
    if (found == nullptr)
        return false;
    // Find gave one reference and SetTexture took its own, so the first is given back here.
    found->Release();
    return true;
}

bool GFXTexturedResource::ReloadWithTexture()
{
    // LoadTexture keeps the present texture when the name is empty, so without this the old one
    // could outlive a file that names none.
    SetTexture(nullptr);
    return Load() && OnReloaded();
}

bool GFXTexturedResource::SaveFields(const String& path, u8 version, const std::function<bool(File&)>& writeFields)
{
    const bool toExplicitPath = !path.IsEmpty();
    OnSaveStart(toExplicitPath);
    File file;
    if (!OpenForSave(file, version, path)) {
        OnSaveEnd(toExplicitPath, false);
        return false;
    }
    bool written = writeFields(file);
    // Close stands on the left so that it runs after a failed write too, and its own failure
    // counts.
    written = file.Close() && written;
    return OnSaveEnd(toExplicitPath, written) && written;
}

String GFXTexturedResource::GetTextureName() const
{
    return pTexture != nullptr ? pTexture->GetName() : String();
}

bool GFXTexturedResource::SearchReferencedResources(u32 type, Array<ResourceRef>& resources, bool filter)
{
    if ((type != ResourceType::Texture && type != ResourceType::kAny) || pTexture == nullptr)
        return false;
    if (filter && !pTexture->IsModified(false))
        return false;
    return resources.AddIfNotPresent(ResourceRef(ResourceType::Texture, pTexture->GetName()));
}

// With the folder "Data/", "Data/Fx/Smoke" is stored as "Fx/Smoke"; a name outside the folder is
// kept whole.
String GFXTexturedResource::GetStoredName(const Resource* resource)
{
    if (resource == nullptr)
        return String();
    const String& folder = Kernel::GetInstance()->GetResourceFolder();
    String storedName(resource->GetName());
    if (!folder.IsEmpty() && storedName.StartsWith(folder))
        storedName.RemoveAt(0, folder.GetCharacterCount());
    return storedName;
}

Resource* GFXTexturedResource::ReadInstanceRecord(File& file, u32 type, const std::function<bool(File&)>& readFields)
{
    if (!file.BeginReadSection())
        return nullptr;
    u8 marker = 0;
    String storedName;
    const bool read = file.ReadUInt8(marker) && file.ReadString(storedName) && readFields(file);
    // The section is ended after a short read as well, to match its beginning.
    file.EndReadSection();
    return read && !storedName.IsEmpty() ? ResourceBankEntries::Find(u8(type), storedName) : nullptr;
}

bool GFXTexturedResource::WriteInstanceRecord(File& file, const Resource* resource,
                                              const std::function<void(File&)>& writeFields)
{
    file.BeginWriteSection();
    file.WriteUInt8(kInstanceRecordMarker);
    // A null resource is stored as an empty name, which ReadInstanceRecord turns back into null.
    file.WriteString(GetStoredName(resource));
    writeFields(file);
    return file.EndWriteSection();
}

bool GFXTexturedResource::CollectResources(u32 type, Array<ResourceRef>& list, bool recursive)
{
    if (type != GetType() && type != ResourceType::kAny)
        return false;
    bool added = list.AddIfNotPresent(ResourceRef(GetType(), GetName()));
    if (recursive)
        added |= SearchReferencedResources(type, list, false);
    return added;
}

} // namespace Corvane::EngineCore
