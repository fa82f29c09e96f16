#pragma once

#include "EngineCore/HighLevel/XML/XMLNode.h"
#include "EngineCore/HighLevel/XML/XMLParseInfo.h"
#include "EngineCore/LowLevel/Core/ProgressData.h"

namespace Corvane::EngineCore {

// An XML document: itself the document node (type 6), with its parse options, the error of its
// last parse and the progress of a parse. Main thread only.
class XMLDoc : public XMLNode, public ProgressData {
public:
    // Deepest nesting of elements a parse accepts; deeper text fails with an error, so that
    // text from outside cannot exhaust the stack.
    static constexpr u32 kMaxDepth = 256;

    XMLDoc();
    ~XMLDoc() override;

    // Parses text and appends its root element and its top-level special nodes to this
    // document. Returns the position after the parsed document, or null on failure, with the
    // first error in the parse info. The text is read during the call only.
    const char* Parse(const char* text);
    // Removes all attributes and children of the document node.
    void Clear();
    void ResetParseError();
    XMLNode* GetRootElement() const;
    // Clears this tree and deep-copies the other's; a null other only clears.
    void Copy(const XMLDoc* other);

    XMLParseInfo& GetParseInfo() { return parseInfo; }
    const XMLParseInfo& GetParseInfo() const { return parseInfo; }

    // Progress position, telling the observers (the parser's hook).
    void ReportProgress(u32 position) { SetCurrent(position); }

private:
    const char* text = nullptr;
    XMLParseInfo parseInfo;
};

} // namespace Corvane::EngineCore
