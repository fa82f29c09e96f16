#pragma once

#include "EngineCore/LowLevel/Core/Types.h"

namespace Corvane::EngineCore {

class String;
class XMLDoc;
class XMLNode;
class XMLParseInfo;

// The parser behind XMLDoc::Parse: reads one root element and the special nodes (processing
// instructions, comments, CDATA sections, DOCTYPE) around it into a document. It is tolerant
// and simple: no namespaces, no character references, no validation, at most one text value
// per element. The first error is recorded in the document's parse info and ends the parse.
// What it builds is charged to the game budget as it is built, with the charge that can be
// refused: a text too large for the budget fails where the budget runs out.
class XMLParser {
public:
    XMLParser(XMLDoc& document, const char* text);

    // The position after the parsed document, or null on failure.
    const char* ParseDocument();

private:
    enum class SpecialOutcome { Stopped, ReachedEnd, Failed, CompletedInElement };

    const char* ParseElement(XMLNode* node, XMLNode* parent, const char* position, u32 depth, bool& isElement);
    const char* ParseContent(XMLNode* node, const char* position, u32 depth);
    const char* ParseChild(XMLNode* node, const char* position, u32 depth);
    const char* ParseClosingTag(XMLNode* node, const char* position, bool& closed);
    const char* ParseAttributes(XMLNode* node, const char* position, const char* limit, bool silent);
    const char* ParseAttributeValue(String& value, const String& name, const char* position,
                                    const char* limit, bool silent);
    SpecialOutcome ParseSpecialNodes(const char* position, XMLNode* parent, bool insideElement, const char*& stop,
                                     const char*& lastEnd);
    const char* ParseProcessingInstruction(const char* open);
    const char* ParseMarkupNode(const char* contentStart, const char* terminator, u16 type, const char* name,
                                XMLNode* parent);

    bool ReadText(XMLNode* node, const char* begin, const char* end);
    void CopyRange(const char* begin, const char* end, String& out, bool decode) const;
    const char* FindTerminator(const char* position, const char* terminator, const char*& after) const;
    void Fail(u32 code, const char* position, const char* before, const String& name, const char* after);
    void FailNotClosed(const XMLNode* node, const char* position, u32 code = 2);
    // Charges an element or attribute being built; false, with the parser's memory error, when
    // the game budget refuses.
    template <typename Holder>
    bool Charge(Holder& holder, u64 bytes, const char* position);
    // Whether another thread asked the parse to end; it then fails.
    bool IsStopRequested(const char* position);

    XMLDoc& document;
    XMLParseInfo& info;
    const char* text;
    const char* end;
};

} // namespace Corvane::EngineCore
