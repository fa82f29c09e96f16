#pragma once

#include "EngineCore/LowLevel/Core/Types.h"

namespace Corvane::EngineCore {

class String;
class XMLTextBuilder;

// One replacement: a raw character and the entity text that stands for it.
struct XMLEntity {
    char raw;
    char text[11];
    u32 length;
};

// The characters that XML text and attribute values replace by entities, and back.
class XMLEntityTable {
public:
    const XMLEntity* entries;
    u32 count;

    // The engine's built-in table: &amp; &quot; &apos; &lt; &gt;.
    static const XMLEntityTable kDefault;
    static const XMLEntityTable& GetDefault() { return kDefault; }

    // out = in with each complete entity of the table replaced by its raw character.
    void Decode(const String& in, String& out) const;
    // out = in with each raw character of the table replaced by its entity text.
    void Encode(const String& in, String& out) const;

    // The same on a byte range, for the parser and the writers.
    void DecodeRange(const char* begin, u32 size, String& out) const;
    void EncodeInto(XMLTextBuilder& builder, const char* begin, u32 size) const;

private:
    const XMLEntity* FindEntityAt(const char* at, const char* end) const;
    const XMLEntity* FindRaw(char c) const;
};

} // namespace Corvane::EngineCore
