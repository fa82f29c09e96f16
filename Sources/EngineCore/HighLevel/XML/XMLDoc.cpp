#include "EngineCore/HighLevel/XML/XMLDoc.h"

#include "EngineCore/HighLevel/XML/XMLParser.h"

namespace Corvane::EngineCore {

XMLDoc::XMLDoc()
{
    type = kDocument;
}

XMLDoc::~XMLDoc() = default;

const char* XMLDoc::Parse(const char* newText)
{
    ResetParseError();
    text = newText != nullptr ? newText : "";
    XMLParser parser(*this, text);
    const char* after = parser.ParseDocument();
    if (after == nullptr) {
        // The failure is recorded, not logged: each caller says whether and how it reports it
        // (the script package only through its results).
        if (parseInfo.errorPosition != nullptr)
            parseInfo.errorOffset = static_cast<u32>(parseInfo.errorPosition - text);
        return nullptr;
    }
    SetCurrent(GetTotal());
    return after;
}

void XMLDoc::Clear()
{
    XMLNode::Clear();
}

void XMLDoc::ResetParseError()
{
    parseInfo.ResetError();
}

XMLNode* XMLDoc::GetRootElement() const
{
    for (XMLNode* child : children)
        if (child->type == kElement)
            return child;
    return nullptr;
}

void XMLDoc::Copy(const XMLDoc* other)
{
    if (other == this)
        return;
    XMLNode::Clear();
    if (other != nullptr)
        DeepCopy(*other);
}

} // namespace Corvane::EngineCore
