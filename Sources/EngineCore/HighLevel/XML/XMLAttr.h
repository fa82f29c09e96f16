#pragma once

#include "EngineCore/LowLevel/Core/String.h"

namespace Corvane::EngineCore {

struct XMLWriteInfo;
class XMLTextBuilder;

// An attribute of an element or processing instruction: a name and a value.
class XMLAttr {
public:
    // New attribute from XML memory, or null when memory is exhausted. Null texts are empty.
    static XMLAttr* Create(const char* name, const char* value);
    static void Destroy(XMLAttr* attribute);

    // Name, equals sign and quoted value, followed by one space; nothing when both are empty.
    String ToString(const XMLWriteInfo& info) const;
    void WriteTo(XMLTextBuilder& builder, const XMLWriteInfo& info) const;

    String name;
    String value;
};

} // namespace Corvane::EngineCore
