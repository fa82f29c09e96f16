/*
 * Pins down what XMLDoc::Parse accepts, what it rejects and what it leaves behind. Two tables of
 * texts drive the parameterized tests: accepted rows compare the tree, written by XMLTest::Dump,
 * and rejected rows compare the error code and message. The remaining tests cover the returned
 * position, options, progress and error offsets, and the limits on depth and time. Options are set
 * through GetParseInfo before Parse, and the same object holds the error afterwards. Documents are
 * often reused, because Parse appends to existing children but starts with a fresh error state.
 */
#include "EngineCore/HighLevel/XML/XMLDoc.h"
#include "XMLTestDump.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

using namespace Corvane::EngineCore;

namespace {

// Rows carry their own names, so that test lists and failures say which text was parsed.
template <typename Case>
std::string RowName(const testing::TestParamInfo<Case>& info)
{
    // GoogleTest takes only letters, digits and underscores here, and the names must differ within
    // one instantiation.
    return info.param.name;
}

struct ParseCase {
    const char* name;
    const char* text;
    // The expected tree in the notation of XMLTest::Dump, where top-level nodes are separated by
    // commas.
    const char* tree;
};

// Failures show the row's name and text, not its bytes.
void PrintTo(const ParseCase& row, std::ostream* out)
{
    *out << row.name << ": " << testing::PrintToString(std::string(row.text));
}

class XMLParserAccepts : public testing::TestWithParam<ParseCase> {};

TEST_P(XMLParserAccepts, BuildsTheTree)
{
    XMLDoc document;
    // The message is streamed only on failure, so a rejected row tells why the parser refused it.
    ASSERT_NE(document.Parse(GetParam().text), nullptr) << document.GetParseInfo().errorMessage.GetBuffer();
    EXPECT_EQ(XMLTest::Dump(document), GetParam().tree);
    EXPECT_EQ(document.GetParseInfo().error, 0);
    EXPECT_STREQ(document.GetParseInfo().errorMessage.GetBuffer(), "no error occurs");
}

INSTANTIATE_TEST_SUITE_P(
    Texts, XMLParserAccepts,
    testing::Values(
        ParseCase{"TextIsTheValue", "<a>x</a>", "a=\"x\""},
        // Tabs and line breaks leave the ends of text; spaces stay; blanks alone are no value.
        ParseCase{"TabsAndLineBreaksLeaveTheEnds", "<a>\r\n\t x \r\n</a>", "a=\" x \""},
        ParseCase{"SpacesAloneAreNoValue", "<a>  </a>", "a"},
        ParseCase{"BlanksAloneAreNoValue", "<a> \t </a>", "a"},
        // The first text run is the value; a child after text is dropped.
        ParseCase{"TextAfterAChild", "<a><b/>text</a>", "a=\"text\"(b)"},
        ParseCase{"ChildAfterTextIsDropped", "<a>text<b/></a>", "a=\"text\""},
        ParseCase{"FirstTextRunIsTheValue", "<a><b>1</b>one<c/>two</a>", "a=\"one\"(b=\"1\")"},
        // Quoted, unquoted, valueless; an unquoted value takes the slash.
        ParseCase{"QuotedUnquotedAndValuelessAttributes", "<a b='1' c=2 d e=3/></a>",
                  "a{b=\"1\" c=\"2\" d=\"\" e=\"3/\"}"},
        ParseCase{"RepeatedAttributesStay", "<a x=\"1\" x=\"2\"/>", "a{x=\"1\" x=\"2\"}"},
        ParseCase{"BlanksAroundTheEqualsSign", "<a b = \"1\"\t/>", "a{b=\"1\"}"},
        // Only complete entities of the table are decoded; character references stay.
        ParseCase{"OnlyCompleteEntitiesAreDecoded",
                  "<a v=\"x &amp; y\" w=\"&amp\" z=\"&#65;\">&lt;&gt;&quot;&apos;&amp;amp;</a>",
                  "a{v=\"x & y\" w=\"&amp\" z=\"&#65;\"}=\"<>\"'&amp;\""},
        // A backslash escapes the next character of text and quoted values, and stays.
        ParseCase{"BackslashEscapesAndStays", "<a v=\"q\\\"q\">x\\<y</a>", "a{v=\"q\\\"q\"}=\"x\\<y\""},
        ParseCase{"DeclarationAndComment",
                  "<?xml version=\"1.0\" encoding='UTF-8'?>\r\n<!--\t note\t-->\r\n<r/>",
                  "?xml{version=\"1.0\" encoding=\"UTF-8\"}, #COMMENT=\" note\", r"},
        ParseCase{"Doctype", "<!DOCTYPE html><r></r>", "#DOCTYPE=\" html\", r"},
        ParseCase{"LowerCaseDoctypeAndInstruction", "<!doctype x>\n<?PI?><r/>", "#DOCTYPE=\" x\", ?PI, r"},
        ParseCase{"CDataKeepsItsText", "<r><![CDATA[\n <x>&amp; ]]></r>", "r(#CDATA=\" <x>&amp; \")"},
        ParseCase{"CommentBetweenChildren", "<r><a/><!--c--><b/></r>", "r(a, #COMMENT=\"c\", b)"},
        ParseCase{"CommentAfterText", "<r>v<!--c--></r>", "r=\"v\""},
        // Comment terminators match case-insensitively and step over the escape character.
        ParseCase{"CommentEndAfterAnEscape", "<r><!-- a -\\-></r>", "r(#COMMENT=\" a \")"},
        ParseCase{"CommentAfterTheRoot", "<r/><!--after--> trailing", "r, #COMMENT=\"after\""},
        // Processing instructions go to the document, wherever they occur.
        ParseCase{"InstructionInsideGoesToTheDocument", "<r><?pi a=\"1\"?></r>", "?pi{a=\"1\"}, r"},
        ParseCase{"RepeatedChildren", "<r><a>1</a><a>2</a></r>", "r(a=\"1\", a=\"2\")"},
        ParseCase{"BlankName", "<  >x</>", "=\"x\""}),
    RowName<ParseCase>);

TEST(XMLParser, ReturnsThePositionAfterTheDocument)
{
    const char* text = "<r/><!--c-->  tail";
    XMLDoc document;
    // The comment directly after the root is still read, but the blanks before the tail are not.
    // In the second text the blank ends the document, so x is left to the caller.
    EXPECT_STREQ(document.Parse(text), "  tail");
    XMLDoc second;
    EXPECT_STREQ(second.Parse("<r/> <x/>"), " <x/>");
}

TEST(XMLParser, OptionsChangeTrimmingDecodingAndClosingTags)
{
    XMLDoc trimming;
    // By default the spaces at the ends stay, as in the row TabsAndLineBreaksLeaveTheEnds; with
    // this option they go from both the attribute and the text.
    trimming.GetParseInfo().trimSpaces = 1;
    ASSERT_NE(trimming.Parse("<a v=\"  x  \">  y  </a>"), nullptr);
    EXPECT_EQ(XMLTest::Dump(trimming), "a{v=\"x\"}=\"y\"");

    XMLDoc raw;
    raw.GetParseInfo().decodeEntities = 0;
    ASSERT_NE(raw.Parse("<a v=\"&lt;\">&amp;</a>"), nullptr);
    EXPECT_EQ(XMLTest::Dump(raw), "a{v=\"&lt;\"}=\"&amp;\"");

    XMLDoc lenient;
    // Here </b> may close a. Without the option the same text is the row WrongClosingTag and
    // fails.
    lenient.GetParseInfo().lenientClosingTags = 1;
    ASSERT_NE(lenient.Parse("<a></b></a>"), nullptr);
    EXPECT_EQ(XMLTest::Dump(lenient), "a");
}

TEST(XMLParser, AppendsToWhatTheDocumentHolds)
{
    XMLDoc document;
    ASSERT_NE(document.Parse("<a/>"), nullptr);
    ASSERT_NE(document.Parse("<b/>"), nullptr);
    EXPECT_EQ(XMLTest::Dump(document), "a, b");
    // With two elements at the top, the first one counts as the root.
    EXPECT_EQ(document.GetRootElement()->name, "a");
}

TEST(XMLParser, ReportsProgressAndEndsAtTheTotal)
{
    // Static, so the callback can count without a capture; the assignment below resets it when the
    // test is repeated in one process.
    static int calls = 0;
    calls = 0;
    const char* text = "<r><a/><b/></r>";
    XMLDoc document;
    document.SetProgressCallback([] { ++calls; });
    // The length of the text: 3 characters for <r> and 4 each for <a/>, <b/> and </r>.
    document.SetTotal(15);
    ASSERT_NE(document.Parse(text), nullptr);
    // Only a lower bound: the callback may run more often than this.
    EXPECT_GE(calls, 4);
    EXPECT_EQ(document.GetCurrent(), 15u);
}

struct FailureCase {
    const char* name;
    const char* text;
    // In the rows below, 4 goes with attributes, and 2 and 3 with the rest. The message does not
    // settle the code: "a is not closed." comes with 3 for a wrong closing tag and with 2 for a
    // text that ends too early.
    unsigned code;
    const char* message;
};

void PrintTo(const FailureCase& row, std::ostream* out)
{
    *out << row.name << ": " << testing::PrintToString(std::string(row.text));
}

class XMLParserRejects : public testing::TestWithParam<FailureCase> {};

TEST_P(XMLParserRejects, WithTheFirstError)
{
    XMLDoc document;
    EXPECT_EQ(document.Parse(GetParam().text), nullptr);
    // A reference into the document, so it is valid only as long as the document lives.
    const XMLParseInfo& info = document.GetParseInfo();
    EXPECT_EQ(info.error, 1);
    EXPECT_EQ(info.errorCode, GetParam().code);
    EXPECT_STREQ(info.errorMessage.GetBuffer(), GetParam().message);
    // The size itself is allowed, since an error may be found only at the end of the text.
    EXPECT_LE(info.errorOffset, std::string(GetParam().text).size());
    // A failed parse leaves no element behind, not even a root that was complete, as in
    // BrokenTrailingComment. Special nodes may stay.
    EXPECT_EQ(document.GetRootElement(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, XMLParserRejects,
    testing::Values(
        FailureCase{"EmptyText", "", 3, "'<' not found."},
        FailureCase{"PlainText", "plain text", 3, "'<' not found."},
        FailureCase{"WrongClosingTag", "<a></b></a>", 3, "a is not closed."},
        FailureCase{"UnendedComment", "<a><!-- x", 3, "--> expected."},
        FailureCase{"UnendedCData", "<a><![CDATA[ x", 3, "]]> expected."},
        FailureCase{"UnendedDoctype", "<!DOCTYPE x", 3, "> expected."},
        FailureCase{"UnendedDeclaration", "<?xml", 3, "?> expected."},
        FailureCase{"UnendedTag", "<abc", 3, "'>' not found."},
        FailureCase{"SlashInsideTheTag", "<a/x>", 2, "a is not closed."},
        FailureCase{"EndsInText", "<a>text", 2, "a is not closed."},
        FailureCase{"EndsInTextAfterAChild", "<a><b>x</b>y", 2, "a is not closed."},
        FailureCase{"AttributeWithoutValue", "<a b", 4, "a has an attribute without value."},
        FailureCase{"UnendedQuotedValue", "<a b=\"1", 4, "End of \"b\" value not found."},
        FailureCase{"UnendedUnquotedValue", "<a b=1", 4, "End of \"b\" value not found."},
        // Texts that end inside an element always record why.
        FailureCase{"EndsAfterAChild", "<a><b/>", 2, "a is not closed."},
        FailureCase{"EndsInTheClosingTagStart", "<a></", 2, "a is not closed."},
        FailureCase{"EndsInTheClosingTag", "<a></a", 2, "a is not closed."},
        FailureCase{"EndsInTheOpeningTag", "<a ", 2, "a is not closed."},
        FailureCase{"EndsAfterAComment", "<a><!--c-->", 2, "a is not closed."},
        // Special nodes alone are no element.
        FailureCase{"DeclarationAlone", "<?xml version=\"1.0\"?>\n", 3, "'<' not found."},
        FailureCase{"InstructionInAnOpenElement", "<r><?pi?>", 3, "'<' not found."},
        // A closing tag alone is no document; a broken trailing node fails the parse.
        FailureCase{"ClosingTagAlone", "</a>", 3, "No root element found."},
        FailureCase{"BrokenTrailingComment", "<r/><!-- open", 3, "--> expected."}),
    RowName<FailureCase>);

TEST(XMLParser, RecordsWhereTheErrorIs)
{
    XMLDoc document;
    const char* text = "<a></b></a>";
    EXPECT_EQ(document.Parse(text), nullptr);
    // Offsets 0 to 2 hold <a>, 3 and 4 hold </, so 5 is the b that does not match.
    EXPECT_EQ(document.GetParseInfo().errorOffset, 5u);
    // Points into the caller's text, not into a copy, so the text has to outlive its use.
    EXPECT_EQ(document.GetParseInfo().errorPosition, text + 5);

    // The next parse clears the offset and code of the previous failure.
    EXPECT_NE(document.Parse("<a/>"), nullptr);
    EXPECT_EQ(document.GetParseInfo().errorOffset, 0u);
    EXPECT_EQ(document.GetParseInfo().errorCode, 0u);
}

TEST(XMLParser, KeepsSpecialNodesReadBeforeAFailure)
{
    XMLDoc document;
    // The instruction and the comment were attached to the document before r failed; r goes
    // together with its open child.
    EXPECT_EQ(document.Parse("<?pi?><!--c--><r><a>"), nullptr);
    EXPECT_EQ(XMLTest::Dump(document), "?pi, #COMMENT=\"c\"");
}

// Nested(2) gives <e><e></e></e>: depth counts the elements on the way down, the outermost
// included.
std::string Nested(int depth)
{
    std::string text;
    for (int i = 0; i < depth; ++i)
        text += "<e>";
    for (int i = 0; i < depth; ++i)
        text += "</e>";
    return text;
}

TEST(XMLParser, BoundsTheNestingDepth)
{
    XMLDoc deepest;
    // Exactly the limit passes and one more level fails, so the bound is inclusive. The message
    // below gives it as 256.
    EXPECT_NE(deepest.Parse(Nested(XMLDoc::kMaxDepth).c_str()), nullptr);

    XMLDoc tooDeep;
    EXPECT_EQ(tooDeep.Parse(Nested(XMLDoc::kMaxDepth + 1).c_str()), nullptr);
    EXPECT_EQ(tooDeep.GetParseInfo().errorCode, 3u);
    EXPECT_STREQ(tooDeep.GetParseInfo().errorMessage.GetBuffer(), "Elements are nested deeper than 256 levels.");

    // Far more opening characters or tags than the limit allows must end in an ordinary failure,
    // without a recursion as deep as the text is long.
    XMLDoc hostile;
    EXPECT_EQ(hostile.Parse(std::string(200000, '<').append("a").c_str()), nullptr);
    std::string opened;
    for (int i = 0; i < 100000; ++i)
        opened += "<a>";
    EXPECT_EQ(hostile.Parse(opened.c_str()), nullptr);
    // Neither failed parse left a node, although the second had opened hundreds of valid elements
    // before the limit stopped it.
    EXPECT_EQ(hostile.GetChildCount(), 0u);
}

TEST(XMLParser, SearchesTerminatorsInLinearTime)
{
    // With the escape character inside the terminator, every dash is a candidate that steps over
    // the whole run of dashes: remembering the run keeps this from taking hours.
    XMLDoc document;
    document.GetParseInfo().escapeChar = '-';
    // 300000 candidates, each stepping over the rest of the run, would cost about 300000 × 300000
    // / 2, or 45 billion steps. The final x keeps the terminator from ever being found.
    std::string text = "<r><!--" + std::string(300000, '-') + "x";
    EXPECT_EQ(document.Parse(text.c_str()), nullptr);
    EXPECT_STREQ(document.GetParseInfo().errorMessage.GetBuffer(), "--> expected.");
}

TEST(XMLParser, ReadsEachSpecialNodeOnce)
{
    std::string text = "<r>";
    for (int i = 0; i < 1000; ++i)
        text += "<?a?>";
    XMLDoc document;
    EXPECT_EQ(document.Parse(text.c_str()), nullptr);
    // The instructions go to the document although r is never closed. Exactly 1000 shows that the
    // failure makes no second pass that would add them again.
    EXPECT_EQ(document.GetChildCount(), 1000u);
}

TEST(XMLParser, ErrorMessagesHoldLongNamesWhole)
{
    // With the 15 characters of " is not closed." the message has 5015, so a buffer of fixed,
    // smaller size would cut it.
    std::string name(5000, 'n');
    XMLDoc document;
    EXPECT_EQ(document.Parse(("<" + name + "></x>").c_str()), nullptr);
    EXPECT_EQ(std::string(document.GetParseInfo().errorMessage.GetBuffer()), name + " is not closed.");
}

} // namespace
