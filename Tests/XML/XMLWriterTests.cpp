/*
 * Compares the exact text of the XML writer and the entity table with expected strings. The writer
 * tests build a tree with AppendChild or parse kSample, then turn it into text with ToString under
 * a set of write options; two of them parse that text again and compare the dumps of both trees.
 * The entity tests work both into a second string and onto the input itself. Two tests use large
 * trees to check the length of the output.
 */
#include "EngineCore/HighLevel/XML/XMLAttr.h"
#include "EngineCore/HighLevel/XML/XMLDoc.h"
#include "EngineCore/HighLevel/XML/XMLEntityTable.h"
#include "EngineCore/HighLevel/XML/XMLWriteInfo.h"
#include "XMLTestDump.h"

#include <gtest/gtest.h>

#include <string>

using namespace Corvane::EngineCore;

namespace {

const char* const kSample = "<?xml version=\"1.0\"?><!DOCTYPE r><r a=\"1\" e=\"\"><b>x&amp;</b><c k='v'/>"
                            "<!--n--><d><![CDATA[raw<]]></d>tail</r>";

TEST(XMLWriter, WritesTheSpecimenElement)
{
    XMLDoc document;
    XMLNode* root = document.AppendChild("r", nullptr);
    root->AddAttribute("a", "1");
    root->AppendChild("b", "x&");
    EXPECT_EQ(std::string(document.ToString(XMLWriteInfo::GetDefault()).GetBuffer()),
              "\r\n\r\n<r a=\"1\" >\r\n\t<b>x&amp;</b>\r\n</r>");
}

TEST(XMLWriter, WritesEveryKindOfNodePretty)
{
    XMLDoc document;
    ASSERT_NE(document.Parse(kSample), nullptr);
    std::string text = document.ToString(XMLWriteInfo::GetDefault()).GetBuffer();
    EXPECT_EQ(text, "\r\n\r\n<?xml version=\"1.0\" ?>\r\n<!DOCTYPE r>\r\n<r a=\"1\" e=\"\" >\r\n\t<b>x&amp;</b>"
                    "\r\n\t<c k=\"v\" />\r\n\t<!--n-->\r\n\t<d>\r\n\t\t<![CDATA[raw<]]>\r\n\t</d>tail\r\n</r>");
    EXPECT_EQ(XMLWriteInfo::GetDefault().depth, 0u);

    // The line breaks and tabs added by pretty printing must not come back as content, even where
    // a break follows "tail", so both trees have to dump the same.
    XMLDoc reparsed;
    ASSERT_NE(reparsed.Parse(text.c_str()), nullptr);
    EXPECT_EQ(XMLTest::Dump(reparsed), XMLTest::Dump(document));
}

TEST(XMLWriter, FollowsTheOptions)
{
    XMLDoc document;
    ASSERT_NE(document.Parse(kSample), nullptr);
    // The empty value is still written as e="" although a single quote is asked for, and with
    // encodeEntities off the parsed "&" is written raw.
    XMLWriteInfo plain = XMLWriteInfo::GetDefault();
    plain.prettyPrint = 0;
    plain.encodeEntities = 0;
    plain.quote = '\'';
    EXPECT_EQ(std::string(document.ToString(plain).GetBuffer()),
              "<?xml version='1.0' ?><!DOCTYPE r><r a='1' e=\"\" ><b>x&</b><c k='v' /><!--n-->"
              "<d><![CDATA[raw<]]></d>tail</r>");

    // A starting depth of 2 gives a lone element a line break and two tabs. Child 1 of the root is
    // c, because b is child 0.
    XMLWriteInfo indented = XMLWriteInfo::GetDefault();
    indented.depth = 2;
    EXPECT_EQ(std::string(document.GetRootElement()->GetChildAt(1)->ToString(indented).GetBuffer()),
              "\r\n\t\t<c k=\"v\" />");
}

TEST(XMLWriter, WritesAttributes)
{
    XMLWriteInfo single = XMLWriteInfo::GetDefault();
    single.quote = '\'';
    // A written attribute ends in a space. An empty value gets double quotes whatever quote is
    // set, and nothing is written only when name and value are both empty.
    struct {
        const char* name;
        const char* value;
        const char* text;
    } cases[] = {
        {"n", "a\"b<", "n='a&quot;b&lt;' "},
        {"n", "", "n=\"\" "},
        {"", "", ""},
        {"", "v", "='v' "},
    };
    for (const auto& c : cases) {
        XMLAttr* attribute = XMLAttr::Create(c.name, c.value);
        EXPECT_EQ(std::string(attribute->ToString(single).GetBuffer()), c.text) << c.name << "=" << c.value;
        XMLAttr::Destroy(attribute);
    }
}

TEST(XMLEntityTable, DecodesOnlyCompleteEntities)
{
    // Decoding does not look at its own output again: "&amp;lt;" gives "&lt;" and not "<". An "&"
    // that starts no known entity stays, so "&&lt;" becomes "&<" and "&#65;" is unchanged.
    struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"plain", "plain"},         {"a&amp;b", "a&b"},       {"&amp", "&amp"},
        {"&&lt;", "&<"},            {"&#65;", "&#65;"},       {"&amp;lt;", "&lt;"},
        {"&quot;&apos;&gt;", "\"'>"}, {"end&", "end&"},
    };
    const XMLEntityTable& table = XMLEntityTable::GetDefault();
    for (const auto& c : cases) {
        String in(c.in);
        String out;
        table.Decode(in, out);
        EXPECT_EQ(std::string(out.GetBuffer()), c.out) << c.in;
        // Decoding in place must give the same result; it comes last because it overwrites the
        // input.
        table.Decode(in, in);
        EXPECT_EQ(std::string(in.GetBuffer()), c.out) << c.in;
    }
}

TEST(XMLEntityTable, EncodesEveryRawCharacter)
{
    String out;
    XMLEntityTable::GetDefault().Encode(String("<a href=\"x\">&'"), out);
    EXPECT_EQ(std::string(out.GetBuffer()), "&lt;a href=&quot;x&quot;&gt;&amp;&apos;");
    String same("nothing special");
    XMLEntityTable::GetDefault().Encode(same, same);
    EXPECT_EQ(same, "nothing special");
}

TEST(XMLWriter, WritesLargeDocumentsInLinearTime)
{
    // A quadratic writer would take minutes here.
    XMLDoc document;
    XMLNode* root = document.AppendChild("root", nullptr);
    for (int i = 0; i < 200000; ++i)
        root->AppendChild("item", "v&");
    String text = document.ToString(XMLWriteInfo::GetDefault());
    // A leading line break (2), "\r\n<root>" (8), "\r\n\t<item>v&amp;</item>" for each item
    // (2+1+6+6+7 = 22) and "\r\n</root>" (9) make 4400019 characters.
    EXPECT_EQ(text.GetCharacterCount(), 2u + 8u + 200000u * 22u + 9u);
}

// A deep chain with many leaves at its bottom: each line's indentation stops deepening at
// kMaxIndentTabs, so the text (XML and JSON) grows with the nodes, not with nodes times depth,
// and it still reads back as the same tree.
void BuildChain(XMLDoc& document, u32 depth, u32 leaves)
{
    XMLNode* node = document.AppendChild("r", nullptr);
    for (u32 i = 0; i < depth; ++i)
        node = node->AppendChild("a", nullptr);
    for (u32 i = 0; i < leaves; ++i)
        node->AppendChild("b", nullptr);
}

TEST(XMLWriter, IndentationOfDeepTreesStaysBounded)
{
    const std::string tabs(XMLNode::kMaxIndentTabs, '\t');
    constexpr u32 kDepth = 3000;
    constexpr u32 kLeaves = 2000;
    // A chain node writes an opening and a closing line, each with at most kMaxIndentTabs tabs;
    // "\r\n<a>" and "\r\n</a>" add 11 characters, which fit in the 16. Without the cap the 2000
    // leaves alone would need 3001 tabs each.
    constexpr u32 kMostPerNode = 2 * XMLNode::kMaxIndentTabs + 16;
    XMLDoc deep;
    BuildChain(deep, kDepth, kLeaves);
    const std::string text = deep.ToString(XMLWriteInfo::GetDefault()).GetBuffer();
    EXPECT_LT(text.size(), (kDepth + kLeaves) * kMostPerNode);
    EXPECT_NE(text.find("\r\n" + tabs + "<b/>"), std::string::npos);
    EXPECT_EQ(text.find(tabs + "\t"), std::string::npos);
    XMLWriteInfo info = XMLWriteInfo::GetDefault();
    const std::string json = deep.GetRootElement()->ToJSON(info).GetBuffer();
    EXPECT_LT(json.size(), (kDepth + kLeaves) * kMostPerNode);
    EXPECT_EQ(json.find(tabs + "\t"), std::string::npos);

    // Shallower than the cap, a line is indented one tab a level as ever.
    XMLDoc parsed;
    BuildChain(parsed, XMLNode::kMaxIndentTabs + 8, 2);
    const std::string shallow = parsed.ToString(XMLWriteInfo::GetDefault()).GetBuffer();
    // The line break in front anchors the match, so it finds a line with exactly kMaxIndentTabs -
    // 1 tabs and not the end of a deeper one.
    EXPECT_NE(shallow.find("\r\n" + std::string(XMLNode::kMaxIndentTabs - 1, '\t') + "<a>"), std::string::npos);
    EXPECT_EQ(shallow.find(tabs + "\t"), std::string::npos);
    XMLDoc reparsed;
    ASSERT_NE(reparsed.Parse(shallow.c_str()), nullptr);
    EXPECT_EQ(XMLTest::Dump(reparsed), XMLTest::Dump(parsed));
}

} // namespace
