#pragma once

#include "EngineCore/Kernel/ResourceRef.h"
#include "EngineCore/LowLevel/Core/Array.h"
#include "EngineCore/LowLevel/Core/String.h"
#include "EngineCore/LowLevel/Core/Types.h"

namespace Corvane::EngineCore {

class File;
class Resource;

// What the attribute kinds share about the resources they name in object records: resolving
// a stored name and listing a held resource in a resource search.
class ObjectResourceLookup {
public:
    // The resource named relative to the folder of the file being loaded, with one reference
    // for the caller; null (the factory logs why) when it cannot be had.
    static Resource* Get(u32 type, const String& storedName);
    // Adds {type of the resource, its name} when the requested type matches (or is any type)
    // and, with filter, the resource passes its own filter test; false when nothing was added.
    static bool AddReference(u32 requestedType, const Resource* resource, Array<ResourceRef>& list, bool filter);
    // The name a record stores for a held resource ("" for none): see StoredName.
    static String NameOf(const Resource* resource);
    // The name a file stores for a resource: relative to the folder of the file being written
    // (the kernel's current resource folder), so that Get, which prepends that folder when the
    // file is read again, finds the same resource instead of one a folder deeper.
    static String StoredName(const String& name);
};

} // namespace Corvane::EngineCore
