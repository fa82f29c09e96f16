// The JSON export of XMLNode.
#include "EngineCore/HighLevel/XML/XMLAttr.h"
#include "EngineCore/HighLevel/XML/XMLNode.h"
#include "EngineCore/HighLevel/XML/XMLTextBuilder.h"
#include "EngineCore/HighLevel/XML/XMLWriteInfo.h"

#include <algorithm>
#include <cstring>

namespace Corvane::EngineCore {

namespace {

// Works by exclusion: a type value outside the five listed here, not just kElement, is written as
// an element.
bool IsElementLike(u16 type)
{
    return type != XMLNode::kProcessingInstruction && type != XMLNode::kComment && type != XMLNode::kCDATA &&
           type != XMLNode::kDOCTYPE && type != XMLNode::kDocument;
}

// Only the tabs depend on prettyPrint. The line breaks are appended by the writers in either mode.
void Indent(XMLTextBuilder& builder, const XMLWriteInfo& info, u32 depth)
{
    if (info.prettyPrint)
        builder.AppendRepeated('\t', XMLNode::IndentTabs(depth));
}

// Names and values are stored as they came: quotation marks, backslashes and control
// characters are escaped so that the output stays valid JSON.
void AppendEscaped(XMLTextBuilder& builder, const String& text)
{
    static const char kHex[] = "0123456789abcdef";
    const char* bytes = text.GetBuffer();
    u32 size = text.GetCharacterCount();
    u32 runStart = 0;
    for (u32 i = 0; i < size; ++i) {
        // Without the unsigned cast, bytes from 0x80 up would be negative where char is signed and
        // would fail the 0x20 test, so UTF-8 text would be escaped byte by byte.
        auto c = static_cast<unsigned char>(bytes[i]);
        if (c >= 0x20 && c != '"' && c != '\\')
            continue;
        builder.Append(bytes + runStart, i - runStart);
        runStart = i + 1;
        switch (c) {
        case '"': builder.Append("\\\"", 2); break;
        case '\\': builder.Append("\\\\", 2); break;
        case '\b': builder.Append("\\b", 2); break;
        case '\f': builder.Append("\\f", 2); break;
        case '\n': builder.Append("\\n", 2); break;
        case '\r': builder.Append("\\r", 2); break;
        case '\t': builder.Append("\\t", 2); break;
        default: {
            char escape[6] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 15]};
            builder.Append(escape, 6);
            break;
        }
        }
    }
    builder.Append(bytes + runStart, size - runStart);
}

void AppendQuoted(XMLTextBuilder& builder, const String& text)
{
    builder.Append('"');
    AppendEscaped(builder, text);
    builder.Append('"');
}

void AppendNameEntry(XMLTextBuilder& builder, const String& name)
{
    AppendQuoted(builder, name);
    builder.Append(": ", 2);
}

// Bytewise order in which a prefix comes first: "ab" sorts before "abc" because the two shared
// bytes match and the shorter size wins.
bool NameLess(const String& a, const String& b)
{
    u32 sizeA = a.GetCharacterCount();
    u32 sizeB = b.GetCharacterCount();
    int order = std::memcmp(a.GetBuffer(), b.GetBuffer(), std::min(sizeA, sizeB));
    return order != 0 ? order < 0 : sizeA < sizeB;
}

bool NameEqual(const String& a, const String& b)
{
    return a.GetCharacterCount() == b.GetCharacterCount() &&
           std::memcmp(a.GetBuffer(), b.GetBuffer(), a.GetCharacterCount()) == 0;
}

} // namespace

// The walk starts with two separate counters: info.depth sets the indentation, while the level,
// from 0, counts recursion for the depth limit. The flag has to be read before it is cleared, and
// the clearing is visible to the caller through info.
String XMLNode::ToJSON(XMLWriteInfo& info) const
{
    bool inArray = info.inArray != 0;
    // The flag describes only the node it was set for, never its children.
    info.inArray = 0;
    XMLTextBuilder builder;
    builder.StopWhen(info.shouldStop);
    WriteJSON(builder, info, info.depth, inArray, 0);
    String text;
    builder.CopyTo(text);
    return text;
}

// Writes an element without a trailing comma or line break, since only the caller knows whether
// another item follows. An array item leaves out its name, which the array already carries.
void XMLNode::WriteJSON(XMLTextBuilder& builder, const XMLWriteInfo& info, u32 depth, bool inArray, u32 level) const
{
    if (IsTooDeep(builder, level))
        return;
    Indent(builder, info, depth);
    if (type == kDocument) {
        // A document contributes only its children: its own name, value and attributes are not
        // written, and the children keep its depth.
        builder.Append("{\n", 2);
        for (const XMLNode* child : children)
            child->WriteJSON(builder, info, depth, false, level + 1);
        builder.Append("}\n", 2);
        return;
    }
    if (!IsElementLike(type))
        return;

    // The short form needs an empty child list, not just a lack of child elements. An element n
    // gives "n": null, or "n": "5" with the value 5; one holding only a comment is written as an
    // object.
    if (attributes.IsEmpty() && children.IsEmpty()) {
        if (!inArray)
            AppendNameEntry(builder, name);
        if (value.IsEmpty())
            builder.Append("null", 4);
        else
            AppendQuoted(builder, value);
        return;
    }
    if (!inArray)
        AppendNameEntry(builder, name);
    builder.Append("{\n", 2);
    WriteJSONMembers(builder, info, info.prettyPrint ? depth + 1 : depth, level);
    Indent(builder, info, depth);
    builder.Append('}');
}

// Attributes, the text value and the child elements of an element written as an object.
void XMLNode::WriteJSONMembers(XMLTextBuilder& builder, const XMLWriteInfo& info, u32 depth, u32 level) const
{
    // Worked out before anything is written, because the commas after the last attribute and after
    // the text depend on whether child elements follow.
    bool hasElementChildren = false;
    for (const XMLNode* child : children)
        hasElementChildren = hasElementChildren || IsElementLike(child->type);
    bool hasValue = !value.IsEmpty();

    for (u32 i = 0; i < attributes.GetCount(); ++i) {
        const XMLAttr* attribute = attributes[i];
        Indent(builder, info, depth);
        // The @ belongs inside the quotation marks, so they are written by hand around
        // AppendEscaped. An attribute id with value 7 gives "@id": "7", which stays distinct from
        // a child element named id.
        builder.Append("\"@", 2);
        AppendEscaped(builder, attribute->name);
        builder.Append("\": ", 3);
        AppendQuoted(builder, attribute->value);
        bool more = i + 1 < attributes.GetCount() || hasValue || hasElementChildren;
        builder.Append(more ? ",\n" : "\n");
    }
    if (hasValue) {
        Indent(builder, info, depth);
        builder.Append("\"#text\": ", 9);
        AppendQuoted(builder, value);
        builder.Append(hasElementChildren ? ",\n" : "\n");
    }
    if (hasElementChildren)
        WriteJSONChildren(builder, info, info.prettyPrint ? depth + 1 : depth, level);
}

// Child elements as items in the order of their names' first occurrence; a name that occurs
// several times makes one array of all its elements. Grouping by a sort keeps long child lists
// from costing quadratic time.
void XMLNode::WriteJSONChildren(XMLTextBuilder& builder, const XMLWriteInfo& info, u32 depth, u32 level) const
{
    // Holds the positions in children of the element-like ones. The k used below indexes this
    // list, not children itself.
    Array<u32, MemoryCategory::XML> elements;
    if (!elements.Grow(children.GetCount()))
        return builder.Fail();
    for (u32 i = 0; i < children.GetCount(); ++i)
        if (IsElementLike(children[i]->type) && elements.Add(i) == kInvalidIndex)
            return builder.Fail();
    u32 count = elements.GetCount();
    Array<u32, MemoryCategory::XML> order;
    Array<u32, MemoryCategory::XML> runStart;
    Array<u32, MemoryCategory::XML> runLength;
    auto makeSlots = [count](Array<u32, MemoryCategory::XML>& list) {
        return list.Grow(count) && list.AddEmpty(count, false) != kInvalidIndex;
    };
    if (!makeSlots(order) || !makeSlots(runStart) || !makeSlots(runLength))
        return builder.Fail();

    auto nameOf = [&](u32 k) -> const String& { return children[elements[k]]->name; };
    for (u32 k = 0; k < count; ++k)
        order[k] = k;
    // Equal names are ordered by k because std::sort is not stable. Each run of equal names
    // therefore keeps document order and begins with the name's first occurrence.
    std::sort(order.begin(), order.end(), [&](u32 a, u32 b) {
        if (NameLess(nameOf(a), nameOf(b)))
            return true;
        return !NameLess(nameOf(b), nameOf(a)) && a < b;
    });
    // For children b, a, b the sorted order is 1, 0, 2. The run for a gives runLength[1] = 1; the
    // run for b gives runStart[0] = 1 and runLength[0] = 2, and leaves runLength[2] at 0.
    for (u32 start = 0; start < count;) {
        u32 end = start + 1;
        while (end < count && NameEqual(nameOf(order[start]), nameOf(order[end])))
            ++end;
        // Zero marks an element that an earlier one of the same name will write. This also clears
        // the run's first element, so its real length must be stored afterwards.
        for (u32 j = start; j < end; ++j)
            runLength[order[j]] = 0;
        runStart[order[start]] = start;
        runLength[order[start]] = end - start;
        start = end;
    }

    bool first = true;
    // Going through k in document order restores the order of first occurrence. In the b, a, b
    // example, k = 0 writes the array of both b elements, k = 1 writes a, and k = 2 is skipped.
    for (u32 k = 0; k < count; ++k) {
        u32 length = runLength[k];
        if (length == 0)
            continue;
        if (!first)
            builder.Append(",\n", 2);
        first = false;
        if (length == 1) {
            children[elements[k]]->WriteJSON(builder, info, depth, false, level + 1);
            continue;
        }
        Indent(builder, info, depth);
        AppendNameEntry(builder, nameOf(k));
        builder.Append("[\n", 2);
        for (u32 j = 0; j < length; ++j) {
            if (j > 0)
                builder.Append(",\n", 2);
            // The run position leads through order to an index in elements, and from there to the
            // child. runStart is set only for a run's first element, which is the only kind that
            // gets past the zero test.
            children[elements[order[runStart[k] + j]]]->WriteJSON(builder, info, depth + 1, true, level + 1);
        }
        builder.Append('\n');
        Indent(builder, info, depth);
        builder.Append(']');
    }
    builder.Append('\n');
}

} // namespace Corvane::EngineCore
