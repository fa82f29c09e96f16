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
    // The name a record stores for a held resource ("" for none).
    static String NameOf(const Resource* resource);
};

} // namespace Corvane::EngineCore
