#pragma once

#include "EngineCore/LowLevel/Core/String.h"
#include "EngineCore/LowLevel/Core/Types.h"

namespace Corvane::EngineCore {

// A resource named by type and name, as scene and model files list the resources they use.
// Lists of them hold no two equal entries (Array::AddIfNotPresent).
struct ResourceRef {
    u8 type = 0;
    String name;

    ResourceRef() = default;
    ResourceRef(u8 resourceType, const String& resourceName) : type(resourceType), name(resourceName) {}

    friend bool operator==(const ResourceRef& a, const ResourceRef& b) { return a.type == b.type && a.name == b.name; }
};

} // namespace Corvane::EngineCore
