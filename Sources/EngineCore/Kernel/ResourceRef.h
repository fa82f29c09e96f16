#pragma once

#include "EngineCore/LowLevel/Core/String.h"
#include "EngineCore/LowLevel/Core/Types.h"

#include <string>

namespace Corvane::EngineCore {

// A resource named by type and name, as scene and model files list the resources they use.
// Lists of them hold no two equal entries.
struct ResourceRef {
    u8 type = 0;
    String name;

    ResourceRef() = default;
    ResourceRef(u8 resourceType, const String& resourceName) : type(resourceType), name(resourceName) {}

    friend bool operator==(const ResourceRef& a, const ResourceRef& b) { return a.type == b.type && a.name == b.name; }

    // The type byte and the name's bytes: equal keys for equal entries, for a hash set that finds
    // repeats in a list read from a file (a linear search per entry is quadratic in its length).
    std::string Key() const
    {
        std::string key(1, char(type));
        key.append(name.GetBuffer(), name.GetCharacterCount());
        return key;
    }
};

} // namespace Corvane::EngineCore
