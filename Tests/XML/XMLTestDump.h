/*
 * Writes a node and its subtree as one line of text, so that tests can compare whole trees with a
 * string. It calls itself for each child and joins the results in order. Values are written as
 * they are, without escaping, so quotes inside them stay bare.
 */
#pragma once

#include "EngineCore/HighLevel/XML/XMLAttr.h"
#include "EngineCore/HighLevel/XML/XMLNode.h"

#include <string>

namespace XMLTest {

// A compact picture of a tree: name{attr="v" ...}="value"(child, child). Processing
// instructions start with '?'; the document node shows only its children.
inline std::string Dump(const Corvane::EngineCore::XMLNode& node)
{
    using Corvane::EngineCore::XMLNode;
    std::string out;
    if (node.type != XMLNode::kDocument) {
        if (node.type == XMLNode::kProcessingInstruction)
            out += '?';
        out += node.name.GetBuffer();
        if (node.GetAttributeCount() > 0) {
            out += '{';
            for (unsigned i = 0; i < node.GetAttributeCount(); ++i) {
                const auto* attribute = node.GetAttributeAt(i);
                out += (i > 0 ? " " : "") + std::string(attribute->name.GetBuffer()) + "=\"" +
                       attribute->value.GetBuffer() + "\"";
            }
            out += '}';
        }
        // An empty value is left out, unlike an empty attribute, which shows as d="".
        if (!node.value.IsEmpty())
            out += "=\"" + std::string(node.value.GetBuffer()) + "\"";
        // Returns before the bracket opens, so a node without children is a and not a().
        if (node.GetChildCount() == 0)
            return out;
        out += '(';
    }
    for (unsigned i = 0; i < node.GetChildCount(); ++i)
        out += (i > 0 ? ", " : "") + Dump(*node.GetChildAt(i));
    if (node.type != XMLNode::kDocument)
        out += ')';
    return out;
}

} // namespace XMLTest
