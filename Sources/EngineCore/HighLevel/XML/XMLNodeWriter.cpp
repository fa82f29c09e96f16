// The XML writer of XMLNode.
#include "EngineCore/HighLevel/XML/XMLAttr.h"
#include "EngineCore/HighLevel/XML/XMLEntityTable.h"
#include "EngineCore/HighLevel/XML/XMLNode.h"
#include "EngineCore/HighLevel/XML/XMLTextBuilder.h"
#include "EngineCore/HighLevel/XML/XMLWriteInfo.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/LogBudget.h"
#include "EngineCore/LowLevel/Core/LogCategory.h"

namespace Corvane::EngineCore {

// Turns a node and its subtree into XML text. One XMLTextBuilder is shared by the whole walk:
// WriteXML recurses through the tree and appends to it, and CopyTo hands over the result at the
// end. Each WriteXML call first asks IsTooDeep, so once the builder has failed or been stopped,
// the remaining calls return without descending further.
String XMLNode::ToString(const XMLWriteInfo& info) const
{
    String text;
    WriteText(info, text);
    return text;
}

bool XMLNode::WriteText(const XMLWriteInfo& info, String& out, bool counted) const
{
    XMLTextBuilder builder(counted);
    builder.StopWhen(info.shouldStop);
    WriteXML(builder, info, info.depth, 0);
    return builder.CopyTo(out);
}

bool XMLNode::IsTooDeep(XMLTextBuilder& builder, u32 level)
{
    // Tested before the level, so the siblings of a node that was too deep return here and do not
    // log again.
    if (builder.HasFailedOrStopped())
        return true;
    if (level <= kMaxWalkDepth)
        return false;
    // A game's scripts make the trees and may write them in a loop: the line shares its log budget.
    if (LogBudget::Game().Admit(64))
        Log::WarningF(LogCategory::None, "XML tree deeper than %u levels, not written", kMaxWalkDepth);
    builder.Fail();
    return true;
}

// `depth` sets the indentation and starts at info.depth; `level` counts the recursion from 0 and
// is what the walk limit tests.
void XMLNode::WriteXML(XMLTextBuilder& builder, const XMLWriteInfo& info, u32 depth, u32 level) const
{
    if (IsTooDeep(builder, level))
        return;
    if (info.prettyPrint) {
        builder.Append("\r\n", 2);
        builder.AppendRepeated('\t', IndentTabs(depth));
    }
    switch (type) {
    case kProcessingInstruction:
        builder.Append("<?", 2);
        builder.Append(name);
        if (!attributes.IsEmpty()) {
            builder.Append(' ');
            for (const XMLAttr* attribute : attributes)
                attribute->WriteTo(builder, info);
        }
        builder.Append("?>", 2);
        return;
    case kComment:
        builder.Append("<!--", 4);
        builder.Append(value);
        builder.Append("-->", 3);
        return;
    case kCDATA:
        builder.Append("<![CDATA[", 9);
        builder.Append(value);
        builder.Append("]]>", 3);
        return;
    case kDOCTYPE:
        builder.Append("<!DOCTYPE", 9);
        // No space is added after the keyword: the value must bring its own, as in " html" giving
        // "<!DOCTYPE html>".
        builder.Append(value);
        builder.Append('>');
        return;
    case kDocument:
        for (const XMLNode* child : children)
            child->WriteXML(builder, info, depth, level + 1);
        return;
    default:
        break;
    }

    builder.Append('<');
    builder.Append(name);
    if (!attributes.IsEmpty()) {
        builder.Append(' ');
        for (const XMLAttr* attribute : attributes)
            attribute->WriteTo(builder, info);
    }
    if (value.IsEmpty() && children.IsEmpty()) {
        builder.Append("/>", 2);
        return;
    }
    builder.Append('>');
    // An element with only a value stays on one line, as <a>x</a>, so pretty printing adds no
    // blanks to its text.
    bool indentChildren = info.prettyPrint && !children.IsEmpty();
    for (const XMLNode* child : children)
        child->WriteXML(builder, info, indentChildren ? depth + 1 : depth, level + 1);
    // Only an element's value is encoded here; comments, CDATA and DOCTYPE values above go out as
    // they are.
    if (info.encodeEntities && info.entityTable != nullptr)
        info.entityTable->EncodeInto(builder, value.GetBuffer(), value.GetCharacterCount());
    else
        builder.Append(value);
    if (indentChildren) {
        builder.Append("\r\n", 2);
        builder.AppendRepeated('\t', IndentTabs(depth));
    }
    builder.Append("</", 2);
    builder.Append(name);
    builder.Append('>');
}

} // namespace Corvane::EngineCore
