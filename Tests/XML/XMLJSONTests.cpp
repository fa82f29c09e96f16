/*
 * Checks the exact text, tabs and newlines included, that XML trees give when exported as JSON.
 * Most cases parse a string and export the whole document; the others build the tree by calls or
 * export a single element. The write info passed in carries both options and the running state of
 * the export, so the tests also check what an export leaves in it.
 */
#include "EngineCore/HighLevel/XML/XMLDoc.h"
#include "EngineCore/HighLevel/XML/XMLWriteInfo.h"

#include <gtest/gtest.h>

#include <string>

using namespace Corvane::EngineCore;

namespace {

// Without a second argument, calls share the one default object by reference, so state left by one
// export would reach the next.
std::string JSON(const char* xml, XMLWriteInfo& info = XMLWriteInfo::GetDefault())
{
    XMLDoc document;
    // This text matches no expected JSON, so a failed parse shows up as a mismatch.
    if (document.Parse(xml) == nullptr)
        return "parse failed";
    return document.ToJSON(info).GetBuffer();
}

TEST(XMLJSON, ExportsDocuments)
{
    // Attributes and "#text" sit one tab deeper than their element and child elements two; text
    // comes before the children even where it follows them in the XML.
    struct {
        const char* xml;
        const char* json;
    } cases[] = {
        {"<r id=\"7\"><item>a</item><item>b</item></r>",
         "{\n\"r\": {\n\t\"@id\": \"7\",\n\t\t\"item\": [\n\t\t\t\"a\",\n\t\t\t\"b\"\n\t\t]\n}}\n"},
        {"<e/>", "{\n\"e\": null}\n"},
        {"<e>v</e>", "{\n\"e\": \"v\"}\n"},
        // Repeated names make one array at the place of their first occurrence.
        {"<r><b>1</b><a/><b>2</b></r>",
         "{\n\"r\": {\n\t\t\"b\": [\n\t\t\t\"1\",\n\t\t\t\"2\"\n\t\t],\n\t\t\"a\": null\n}}\n"},
        // Comments make no item and no separator.
        {"<r><!--c--><a>1</a></r>", "{\n\"r\": {\n\t\t\"a\": \"1\"\n}}\n"},
        {"<r x=\"1\"><!--c--></r>", "{\n\"r\": {\n\t\"@x\": \"1\"\n}}\n"},
        {"<r x=\"1\"><a/>t</r>", "{\n\"r\": {\n\t\"@x\": \"1\",\n\t\"#text\": \"t\",\n\t\t\"a\": null\n}}\n"},
        // An array member's own children keep their names.
        {"<r><i><n>1</n></i><i><n>2</n></i></r>",
         "{\n\"r\": {\n\t\t\"i\": [\n\t\t\t{\n\t\t\t\t\t\"n\": \"1\"\n\t\t\t},\n\t\t\t{\n\t\t\t\t\t\"n\": \"2\"\n"
         "\t\t\t}\n\t\t]\n}}\n"},
        {"<?xml version=\"1.0\"?><r/>", "{\n\"r\": null}\n"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(JSON(c.xml), c.json) << c.xml;
    // Nine exports have gone through the shared default by now.
    EXPECT_EQ(XMLWriteInfo::GetDefault().depth, 0u);
    EXPECT_EQ(XMLWriteInfo::GetDefault().inArray, 0);
}

TEST(XMLJSON, ExportsWithoutPrettyPrinting)
{
    // A copy, so that turning off prettyPrint leaves the shared default alone.
    XMLWriteInfo plain = XMLWriteInfo::GetDefault();
    plain.prettyPrint = 0;
    EXPECT_EQ(JSON("<r id=\"7\"><item>a</item><item>b</item></r>", plain),
              "{\n\"r\": {\n\"@id\": \"7\",\n\"item\": [\n\"a\",\n\"b\"\n]\n}}\n");
}

TEST(XMLJSON, EscapesNamesAndValues)
{
    // Built by calls, since XML allows neither a quote in a name nor the character 0x01.
    XMLDoc document;
    XMLNode* root = document.AppendChild("r", nullptr);
    root->AddAttribute("a\"b", "back\\slash");
    root->AppendChild("q\"", "line\nbreak\ttab\x01\x1f\r\b\f");
    EXPECT_EQ(std::string(document.ToJSON(XMLWriteInfo::GetDefault()).GetBuffer()),
              "{\n\"r\": {\n\t\"@a\\\"b\": \"back\\\\slash\",\n\t\t\"q\\\"\": "
              "\"line\\nbreak\\ttab\\u0001\\u001f\\r\\b\\f\"\n}}\n");
}

TEST(XMLJSON, WritesAnArrayMemberWhenAskedAndClearsTheFlag)
{
    XMLDoc document;
    ASSERT_NE(document.Parse("<r><a>1</a></r>"), nullptr);
    XMLWriteInfo info = XMLWriteInfo::GetDefault();
    info.inArray = 1;
    // Depth 1 puts the braces at one tab and the child at 1 + 2 = 3.
    info.depth = 1;
    EXPECT_EQ(std::string(document.GetRootElement()->ToJSON(info).GetBuffer()), "\t{\n\t\t\t\"a\": \"1\"\n\t}");
    EXPECT_EQ(info.inArray, 0);
    EXPECT_EQ(info.depth, 1u);
}

} // namespace
