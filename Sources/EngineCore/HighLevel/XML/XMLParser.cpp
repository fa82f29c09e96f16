#include "EngineCore/HighLevel/XML/XMLParser.h"

#include "EngineCore/HighLevel/XML/XMLAttr.h"
#include "EngineCore/HighLevel/XML/XMLDoc.h"
#include "EngineCore/HighLevel/XML/XMLEntityTable.h"
#include "EngineCore/HighLevel/XML/XMLNode.h"
#include "EngineCore/HighLevel/XML/XMLParseInfo.h"
#include "EngineCore/LowLevel/Core/Memory.h"

#include <cstring>
#include <utility>

namespace Corvane::EngineCore {

namespace {

// A set of characters that ends a scan; NUL is never in it.
class Stoppers {
public:
    constexpr explicit Stoppers(const char* characters) : member()
    {
        for (const char* c = characters; *c != '\0'; ++c)
            member[static_cast<unsigned char>(*c)] = true;
    }
    constexpr bool Has(char c) const { return member[static_cast<unsigned char>(c)]; }

private:
    bool member[256];
};

constexpr Stoppers kElementNameEnd(" /\t\r\n>");
constexpr Stoppers kProcessingInstructionNameEnd(" ?>");
constexpr Stoppers kAttributeNameEnd(" =");
constexpr Stoppers kUnquotedValueEnd(" >");
constexpr Stoppers kClosingNameEnd(" >");

bool IsBlank(char c)
{
    return c == ' ' || (c >= 9 && c <= 13);
}

bool IsTabOrLineBreak(char c)
{
    return c == '\t' || c == '\r' || c == '\n';
}

const char* SkipBlanks(const char* p, const char* limit)
{
    while (p < limit && IsBlank(*p))
        ++p;
    return p;
}

// The first character of the set, or limit.
const char* FindAny(const char* p, const char* limit, const Stoppers& set)
{
    while (p < limit && !set.Has(*p))
        ++p;
    return p;
}

// The first c not escaped by a backslash, or limit. The backslash stays in the text.
const char* FindEscaped(const char* p, const char* limit, char c)
{
    while (p < limit && *p != c) {
        if (*p == '\\' && p + 1 < limit)
            ++p;
        ++p;
    }
    return p;
}

char LowerASCII(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool StartsWithNoCase(const char* p, const char* opening)
{
    for (; *opening != '\0'; ++p, ++opening)
        if (*p == '\0' || LowerASCII(*p) != LowerASCII(*opening))
            return false;
    return true;
}

bool RangeEquals(const char* begin, const char* end, const String& name)
{
    auto size = static_cast<u32>(end - begin);
    return size == name.GetCharacterCount() && std::memcmp(begin, name.GetBuffer(), size) == 0;
}

void AssignRange(String& out, const char* begin, const char* end)
{
    if (out.GetLength() != 0)
        out.Empty();
    if (end > begin)
        out.AppendBytes(static_cast<u32>(end - begin), begin);
}

} // namespace

// Charging and the stop check run for every node and attribute: their common path is inline
// and touches no atomic that another thread writes.
template <typename Holder>
inline bool XMLParser::Charge(Holder& holder, u64 bytes, const char* position)
{
    if (bytes > takenAhead.GetBytes() && !TakeAhead(bytes, position))
        return false;
    holder.TakeBudgetFrom(takenAhead, bytes);
    return true;
}

bool XMLParser::TakeAhead(u64 bytes, const char* position)
{
    // Refused exactly where taking the missing bytes alone would be.
    const u64 missing = bytes - takenAhead.GetBytes();
    if (takenAhead.TakeUpTo(missing, missing > kBudgetStep ? missing : kBudgetStep, "XML document"))
        return true;
    info.RecordError(2, position, "Not enough memory to parse XML.", nullptr, 0, "");
    return false;
}

inline bool XMLParser::IsStopRequested(const char* position)
{
    if ((info.stop == nullptr || !info.stop->load(std::memory_order_relaxed)) &&
        (info.shouldStop == nullptr || !info.shouldStop()))
        return false;
    info.RecordError(2, position, "XML parse stopped.", nullptr, 0, "");
    return true;
}

XMLParser::XMLParser(XMLDoc& document, const char* text)
    : document(document), info(document.GetParseInfo()), text(text), end(text + std::strlen(text))
{
}

const char* XMLParser::ParseDocument()
{
    XMLNode* root = CORVANE_NEW(XMLNode, MemoryCategory::XML);
    if (root == nullptr) {
        info.RecordError(2, text, "Not enough memory to parse XML.", nullptr, 0, "");
        return nullptr;
    }
    bool isElement = false;
    const char* after = ParseElement(root, &document, text, 1, isElement);
    if (after != nullptr && !isElement && !info.HasError())
        info.RecordError(3, after, "No root element found.", nullptr, 0, "");
    if (after == nullptr || info.HasError()) {
        XMLNode::Destroy(root);
        return nullptr;
    }
    if (document.AppendChild(root) == nullptr) {
        XMLNode::Destroy(root);
        info.RecordError(2, after, "Not enough memory to parse XML.", nullptr, 0, "");
        return nullptr;
    }

    const char* stop = nullptr;
    const char* lastEnd = after;
    ParseSpecialNodes(after, &document, false, stop, lastEnd);
    if (info.HasError()) {
        document.RemoveChild(root);
        return nullptr;
    }
    return lastEnd;
}

const char* XMLParser::ParseElement(XMLNode* node, XMLNode* parent, const char* position, u32 depth,
                                    bool& isElement)
{
    isElement = false;
    if (IsStopRequested(position))
        return nullptr;
    document.ReportProgress(static_cast<u32>(position - text));
    const char* open = static_cast<const char*>(std::memchr(position, '<', static_cast<size_t>(end - position)));
    if (open == nullptr) {
        info.RecordError(3, end, "'<' not found.", nullptr, 0, "");
        return nullptr;
    }
    if (open[1] == '/')
        return open;

    const char* stop = nullptr;
    const char* lastEnd = nullptr;
    bool insideElement = parent->type != XMLNode::kDocument;
    switch (ParseSpecialNodes(open, parent, insideElement, stop, lastEnd)) {
    case SpecialOutcome::CompletedInElement:
        return stop;
    case SpecialOutcome::Failed:
        return nullptr;
    case SpecialOutcome::Stopped:
        // Text after the special nodes is read as if its first character were the '<'.
        open = stop;
        // The enclosing element's closing tag may follow a processing instruction.
        if (open[0] == '<' && open[1] == '/')
            return open;
        break;
    case SpecialOutcome::ReachedEnd:
        // Reading the same special nodes again as an element would re-read and re-attach
        // them once per level of nesting: nothing but special nodes is left, so no element.
        info.RecordError(3, end, "'<' not found.", nullptr, 0, "");
        return nullptr;
    }

    if (depth > XMLDoc::kMaxDepth) {
        info.RecordError(3, open, "Elements are nested deeper than 256 levels.", nullptr, 0, "");
        return nullptr;
    }
    const char* nameEnd = FindAny(open + 1, end, kElementNameEnd);
    if (nameEnd == end) {
        info.RecordError(3, end, "'>' not found.", nullptr, 0, "");
        return nullptr;
    }
    isElement = true;
    CopyRange(open + 1, nameEnd, node->name, false);
    if (!Charge(*node, XMLNode::HeldBytesFor(node->name.GetLength(), 0), open))
        return nullptr;

    const char* tagEnd = ParseAttributes(node, nameEnd, end, false);
    if (tagEnd == nullptr)
        return nullptr;
    if (*tagEnd == '/') {
        if (tagEnd[1] == '>')
            return tagEnd + 2;
        FailNotClosed(node, tagEnd);
        return nullptr;
    }
    return ParseContent(node, tagEnd + 1, depth);
}

// After the start tag: the first text, then children and text up to the closing tag.
const char* XMLParser::ParseContent(XMLNode* node, const char* position, u32 depth)
{
    const char* next = FindEscaped(position, end, '<');
    if (next == end) {
        FailNotClosed(node, end);
        return nullptr;
    }
    if (!ReadText(node, position, next))
        return nullptr;
    position = next;

    for (;;) {
        if (position == end)
            return position;
        position = ParseChild(node, position, depth);
        if (position == nullptr)
            return nullptr;
        if (position[0] == '<' && position[1] == '/') {
            bool closed = false;
            position = ParseClosingTag(node, position, closed);
            if (position == nullptr || closed)
                return position;
            continue;
        }
        if (!node->value.IsEmpty() || *position == '<')
            continue;
        next = FindEscaped(position, end, '<');
        if (next == end) {
            FailNotClosed(node, end);
            return nullptr;
        }
        if (!ReadText(node, position, next))
            return nullptr;
        position = next;
    }
}

const char* XMLParser::ParseChild(XMLNode* node, const char* position, u32 depth)
{
    // The common case of the enclosing element's closing tag needs no child node.
    const char* open = static_cast<const char*>(std::memchr(position, '<', static_cast<size_t>(end - position)));
    if (open != nullptr && open[1] == '/') {
        document.ReportProgress(static_cast<u32>(position - text));
        return open;
    }
    // A child that cannot be allocated is parsed all the same and dropped.
    XMLNode scratch;
    XMLNode* child = CORVANE_NEW(XMLNode, MemoryCategory::XML);
    XMLNode* target = child != nullptr ? child : &scratch;
    bool isElement = false;
    const char* after = ParseElement(target, node, position, depth + 1, isElement);
    if (after == nullptr || after == end) {
        XMLNode::Destroy(child);
        FailNotClosed(node, end);
        return nullptr;
    }
    if (child != nullptr && (child->name.IsEmpty() || node->AppendChild(child) == nullptr))
        XMLNode::Destroy(child);
    return after;
}

// At "</": closed is set when the closing name is the node's own.
const char* XMLParser::ParseClosingTag(XMLNode* node, const char* position, bool& closed)
{
    const char* nameStart = SkipBlanks(position + 2, end);
    const char* nameEnd = FindAny(nameStart, end, kClosingNameEnd);
    if (nameEnd == end) {
        FailNotClosed(node, end);
        return nullptr;
    }
    if (RangeEquals(nameStart, nameEnd, node->name)) {
        closed = true;
        return nameEnd + 1;
    }
    if (info.lenientClosingTags)
        return nameEnd + 1;
    FailNotClosed(node, nameStart, 3);
    return nullptr;
}

// From after the name up to '/' or '>' (returned), or up to limit for processing instructions,
// which read their attributes silently.
const char* XMLParser::ParseAttributes(XMLNode* node, const char* position, const char* limit, bool silent)
{
    for (;;) {
        position = SkipBlanks(position, limit);
        if (position == limit) {
            if (!silent)
                FailNotClosed(node, end);
            return nullptr;
        }
        if (*position == '/' || *position == '>')
            return position;

        const char* nameEnd = FindAny(position, limit, kAttributeNameEnd);
        if (nameEnd == limit) {
            if (!silent)
                Fail(4, position, "", node->name, " has an attribute without value.");
            return nullptr;
        }
        if (IsStopRequested(position))
            return nullptr;
        // Added before its texts are read (a node being parsed has no index of names yet) and
        // charged here, with the charge that can be refused: each attribute is counted once, when
        // its texts are known.
        XMLAttr scratch;
        XMLAttr* attribute = CORVANE_NEW(XMLAttr, MemoryCategory::XML);
        if (attribute != nullptr && node->AppendAttribute(attribute) == nullptr) {
            XMLAttr::Destroy(attribute);
            attribute = nullptr;
        }
        XMLAttr* target = attribute != nullptr ? attribute : &scratch;
        CopyRange(position, nameEnd, target->name, false);
        if (attribute != nullptr && !Charge(*attribute, sizeof(XMLAttr) + target->name.GetLength(), position))
            return nullptr;

        position = SkipBlanks(nameEnd, limit);
        if (position == limit || *position != '=')
            continue;
        position = ParseAttributeValue(target->value, target->name, SkipBlanks(position + 1, limit), limit, silent);
        if (position == nullptr)
            return nullptr;
        if (attribute != nullptr && !Charge(*attribute, target->value.GetLength(), position))
            return nullptr;
    }
}

const char* XMLParser::ParseAttributeValue(String& value, const String& name, const char* position, const char* limit,
                                           bool silent)
{
    if (position < limit && (*position == '"' || *position == '\'')) {
        const char* valueEnd = FindEscaped(position + 1, limit, *position);
        CopyRange(position + 1, valueEnd, value, true);
        if (valueEnd == limit) {
            if (!silent)
                Fail(4, end, "End of \"", name, "\" value not found.");
            return nullptr;
        }
        return valueEnd + 1;
    }
    const char* valueEnd = FindAny(position, limit, kUnquotedValueEnd);
    if (valueEnd == limit) {
        if (!silent)
            Fail(4, position, "End of \"", name, "\" value not found.");
        return nullptr;
    }
    CopyRange(position, valueEnd, value, true);
    return valueEnd;
}

// Processing instructions, comments, CDATA sections and DOCTYPE nodes, repeated while one is
// found. stop is where the step ended; lastEnd is after the last node read.
XMLParser::SpecialOutcome XMLParser::ParseSpecialNodes(const char* position, XMLNode* parent, bool insideElement,
                                                       const char*& stop, const char*& lastEnd)
{
    lastEnd = position;
    for (;;) {
        const char* open = SkipBlanks(position, end);
        stop = open;
        if (open == end)
            return SpecialOutcome::ReachedEnd;
        // Every special node starts "<?" or "<!".
        if (open[0] != '<' || (open[1] != '?' && open[1] != '!'))
            return SpecialOutcome::Stopped;
        const char* after = nullptr;
        bool ends = insideElement;
        if (open[1] == '?') {
            after = ParseProcessingInstruction(open);
            ends = false;
        } else if (StartsWithNoCase(open, "<!--")) {
            after = ParseMarkupNode(open + 4, "-->", XMLNode::kComment, "#COMMENT", parent);
        } else if (StartsWithNoCase(open, "<![CDATA[")) {
            after = ParseMarkupNode(open + 9, "]]>", XMLNode::kCDATA, "#CDATA", parent);
        } else if (StartsWithNoCase(open, "<!DOCTYPE")) {
            after = ParseMarkupNode(open + 9, ">", XMLNode::kDOCTYPE, "#DOCTYPE", parent);
        } else {
            return SpecialOutcome::Stopped;
        }
        if (after == nullptr)
            return SpecialOutcome::Failed;
        position = lastEnd = stop = after;
        if (ends)
            return SpecialOutcome::CompletedInElement;
    }
}

// Processing instructions always belong to the document node.
const char* XMLParser::ParseProcessingInstruction(const char* open)
{
    const char* after = nullptr;
    const char* terminator = FindTerminator(open + 2, "?>", after);
    if (terminator == nullptr) {
        info.RecordError(3, end, "?> expected.", nullptr, 0, "");
        return nullptr;
    }
    // Its record is charged with its name, with the charge that can be refused.
    XMLNode* node = CORVANE_NEW(XMLNode, MemoryCategory::XML);
    if (node == nullptr)
        return after;
    node->type = XMLNode::kProcessingInstruction;
    const char* nameEnd = FindAny(open + 2, terminator, kProcessingInstructionNameEnd);
    CopyRange(open + 2, nameEnd, node->name, false);
    if (Charge(*node, XMLNode::HeldBytesFor(node->name.GetLength(), 0), open))
        ParseAttributes(node, nameEnd, terminator, true);
    if (info.HasError()) {
        XMLNode::Destroy(node);
        return nullptr;
    }
    if (document.AppendChild(node) == nullptr)
        XMLNode::Destroy(node);
    return after;
}

const char* XMLParser::ParseMarkupNode(const char* contentStart, const char* terminatorText, u16 type,
                                       const char* name, XMLNode* parent)
{
    const char* after = nullptr;
    const char* terminator = FindTerminator(contentStart, terminatorText, after);
    if (terminator == nullptr) {
        info.RecordError(3, end, terminatorText, nullptr, 0, " expected.");
        return nullptr;
    }
    // Refused, like any child, by an element that already has a value.
    if (!parent->value.IsEmpty())
        return after;
    // Its record is charged with its texts, with the charge that can be refused.
    XMLNode* node = CORVANE_NEW(XMLNode, MemoryCategory::XML);
    if (node == nullptr)
        return after;
    node->type = type;
    node->name.Assign(name);
    CopyRange(contentStart, terminator, node->value, false);
    if (!Charge(*node, XMLNode::HeldBytesFor(node->name.GetLength(), node->value.GetLength()), contentStart)) {
        XMLNode::Destroy(node);
        return nullptr;
    }
    if (parent->AppendChild(node) == nullptr)
        XMLNode::Destroy(node);
    return after;
}

// The first case-insensitive match of the terminator; escape characters inside a candidate
// match are stepped over. after is set past the matched text. The end of the last run of escape
// characters is remembered, so that long runs cost linear time however many candidates meet them.
const char* XMLParser::FindTerminator(const char* position, const char* terminator, const char*& after) const
{
    const char escape = static_cast<char>(info.escapeChar);
    const char* runStart = end;
    const char* runEnd = end;
    auto skipEscapes = [&](const char* p) {
        if (p >= runStart && p < runEnd)
            return runEnd;
        runStart = p;
        while (p < end && *p == escape)
            ++p;
        runEnd = p;
        return p;
    };
    for (const char* candidate = position; candidate < end; ++candidate) {
        const char* p = candidate;
        const char* t = terminator;
        while (*t != '\0' && p < end) {
            if (t != terminator && *p == escape) {
                p = skipEscapes(p);
                continue;
            }
            if (LowerASCII(*p) != LowerASCII(*t))
                break;
            ++p;
            ++t;
        }
        if (*t == '\0') {
            after = p;
            return candidate;
        }
    }
    return nullptr;
}

// Step 8 of an element: the text becomes its value when it holds more than blanks. False when
// the budget refuses it.
bool XMLParser::ReadText(XMLNode* node, const char* begin, const char* end)
{
    if (end == begin)
        return true;
    String copy;
    CopyRange(begin, end, copy, true);
    if (!XMLNode::HasContent(copy.GetBuffer(), copy.GetCharacterCount()))
        return true;
    const u64 before = XMLNode::HeldBytesFor(node->name.GetLength(), node->value.GetLength());
    node->value = std::move(copy);
    const u64 after = XMLNode::HeldBytesFor(node->name.GetLength(), node->value.GetLength());
    return after <= before || Charge(*node, after - before, begin);
}

// The copy rules: tabs, CR and LF leave both ends; only spaces left make it empty; trimSpaces
// then strips spaces from both ends. Text and attribute values are decoded on request.
void XMLParser::CopyRange(const char* begin, const char* finish, String& out, bool decode) const
{
    while (begin < finish && IsTabOrLineBreak(*begin))
        ++begin;
    while (finish > begin && IsTabOrLineBreak(finish[-1]))
        --finish;
    const char* firstNonSpace = begin;
    while (firstNonSpace < finish && *firstNonSpace == ' ')
        ++firstNonSpace;
    if (firstNonSpace == finish) {
        out.Empty();
        return;
    }
    if (info.trimSpaces) {
        begin = firstNonSpace;
        while (finish[-1] == ' ')
            --finish;
    }
    if (decode && info.decodeEntities && info.entityTable != nullptr)
        info.entityTable->DecodeRange(begin, static_cast<u32>(finish - begin), out);
    else
        AssignRange(out, begin, finish);
}

void XMLParser::Fail(u32 code, const char* position, const char* before, const String& name, const char* after)
{
    info.RecordError(code, position, before, name.GetBuffer(), name.GetCharacterCount(), after);
}

void XMLParser::FailNotClosed(const XMLNode* node, const char* position, u32 code)
{
    Fail(code, position, "", node->name, " is not closed.");
}

} // namespace Corvane::EngineCore
