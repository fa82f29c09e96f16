/*
 * Turns the names that object records store into resources and back: Get joins the kernel's
 * current resource folder and the stored name, and StoredName cuts that same folder off. The
 * folder is read at each call, so a name resolves against whichever folder is current then.
 */
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectResourceLookup.h"

#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/Resource.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/Kernel/ResourceType.h"

namespace Corvane::EngineCore {

Resource* ObjectResourceLookup::Get(u32 type, const String& storedName)
{
    ResourceFactory* factory = Resource::GetFactory();
    if (storedName.IsEmpty() || factory == nullptr)
        return nullptr;
    String fullName(Kernel::GetInstance()->GetResourceFolder());
    fullName.Append(storedName);
    return factory->GetResource(type, fullName, String(), false);
}

bool ObjectResourceLookup::AddReference(u32 requestedType, const Resource* resource, Array<ResourceRef>& list,
                                        bool filter)
{
    if (resource == nullptr)
        return false;
    if (requestedType != resource->GetType() && requestedType != ResourceType::kAny)
        return false;
    if (filter && !resource->IsModified(false))
        return false;
    // A resource that is already listed also gives false, so the result tells whether the list
    // grew, not whether the type matched.
    return list.AddIfNotPresent(ResourceRef(static_cast<u8>(resource->GetType()), resource->GetName()));
}

String ObjectResourceLookup::NameOf(const Resource* resource)
{
    return resource != nullptr ? StoredName(resource->GetName()) : String();
}

String ObjectResourceLookup::StoredName(const String& name)
{
    const String& folder = Kernel::GetInstance()->GetResourceFolder();
    if (folder.IsEmpty() || !name.StartsWith(folder))
        return name;
    String relative(name);
    // With the folder "a/b/", the name "a/b/c" is stored as "c".
    relative.RemoveAt(0, folder.GetCharacterCount());
    return relative;
}

} // namespace Corvane::EngineCore
