#pragma once

#include "EngineCore/LowLevel/Core/GameBudget.h"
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
// refused: a text too large for the budget fails where the budget runs out. It takes from the
// budget in steps of kBudgetStep bytes and hands each node its bytes from what it took, so that
// building a node costs no atomic operation; what is left over is given back when it ends.
class XMLParser {
public:
    // At most this much of the game budget is held by a parse beyond what it has built.
    static constexpr u64 kBudgetStep = 64 * 1024;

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
    // Charges an element or attribute being built from what the parse took ahead, taking more
    // when that runs short; false, with the parser's memory error, when the game budget cannot
    // give what is missing.
    template <typename Holder>
    bool Charge(Holder& holder, u64 bytes, const char* position);
    // Takes from the game budget what the parse lacks for bytes more, and up to kBudgetStep.
    bool TakeAhead(u64 bytes, const char* position);
    // Whether another thread asked the parse to end; it then fails.
    bool IsStopRequested(const char* position);

    XMLDoc& document;
    XMLParseInfo& info;
    const char* text;
    const char* end;
    // Taken from the game budget and not yet handed to a node; given back when the parse ends.
    GameBudgetShare takenAhead;
};

} // namespace Corvane::EngineCore
