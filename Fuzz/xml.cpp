// Parses arbitrary bytes as XML with options taken from the first byte, then writes the tree
// back as XML and JSON, copies it and parses the written text again.
#include "EngineCore/HighLevel/XML/XMLDoc.h"
#include "EngineCore/HighLevel/XML/XMLWriteInfo.h"
#include "EngineCore/LowLevel/Core/String.h"

#include <cstddef>
#include <cstdint>
#include <string>

using namespace Corvane::EngineCore;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const uint8_t options = data[0];
    std::string text(reinterpret_cast<const char*>(data + 1), size - 1);

    XMLDoc document;
    XMLParseInfo& info = document.GetParseInfo();
    info.trimSpaces = options & 1;
    info.decodeEntities = (options >> 1) & 1;
    info.lenientClosingTags = (options >> 2) & 1;
    if (options & 8)
        info.escapeChar = '-';
    document.SetTotal(static_cast<u32>(text.size()));
    document.Parse(text.c_str());

    XMLWriteInfo write = XMLWriteInfo::GetDefault();
    write.prettyPrint = (options >> 4) & 1;
    write.encodeEntities = (options >> 5) & 1;
    String xml = document.ToString(write);
    String json = document.ToJSON(write);

    XMLDoc copy;
    copy.Copy(&document);
    if (XMLNode* root = copy.GetRootElement())
        root->AppendChildElementCopy(root);
    XMLDoc reparsed;
    reparsed.Parse(xml.GetBuffer());
    return 0;
}
