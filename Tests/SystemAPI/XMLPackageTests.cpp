// The xml package as script and as native: walking and editing a document, its text and JSON,
// and handles that never outlive the nodes they name.
#include "SystemAPITestsSupport.h"

using namespace SystemAPITestsSupport;

namespace {

// A document <r a="1"><A/><B>b</B><C/></r> in the local x, its root in r.
const std::string kDocument =
    "local x = xml.newInstance() xml.createFromString(x, '<r a=\"1\"><A/><B>b</B><C/></r>') local r = xml.getRootElement(x) ";

// The names of r's children, in order.
const std::string kChildNames =
    " local s = '' for i = 0, xml.getElementChildCount(r) - 1 do s = s .. xml.getElementName(xml.getElementChildAt(r, i)) end ";

TEST_F(SystemAPITest, WalkingAndReading)
{
    const Case cases[] = {
        {"xml.getElementName", "r", "'r'"},
        {"xml.getElementChildCount", "r", "3"},
        {"xml.getElementName", "xml.getElementChildAt(r, -1)", "'A'"},
        {"xml.getElementChildAt", "r, 3", "nil"},
        {"xml.getElementValue", "xml.getElementChildAt(r, 1)", "'b'"},
        {"xml.getAttributeValue", "xml.getElementAttributeWithName(r, 'a')", "'1'"},
        {"xml.getElementAttributeWithName", "r, 'A'", "nil"},
        {"xml.getElementParent", "r", "nil"},
        {"xml.getElementName", "xml.getElementParent(xml.getElementFirstChild(r))", "'r'"},
        {"xml.getElementName", "xml.getElementNextSibling(xml.getElementFirstChild(r))", "'B'"},
        {"xml.getElementName", "xml.getElementFirstChildWithName(r, 'C')", "'C'"},
        {"xml.getElementName", "xml.getElementFirstChildWithName(r, nil)", "'A'"},
        {"xml.getElementFirstChildWithName", "r, ''", "nil"},
        {"xml.getElementName", "xml.getElementNextSiblingWithName(xml.getElementFirstChild(r), '')", "'B'"},
        {"xml.getElementNextSiblingWithName", "xml.getElementFirstChild(r), 'A'", "nil"},
        {"xml.toString", "xml.getElementChildAt(r, 1)", "'<B>b</B>'"},
        // Handles resolve by their kind: a document is no element, an element no attribute.
        {"xml.getElementName", "x", "''"},
        {"xml.getAttributeName", "r", "''"},
        {"xml.getRootElement", "r", "nil"},
    };
    for (const Case& c : cases)
        Check(c, kDocument);
    // A new document holds one empty element named xml; a document handle prints its root.
    Check({"xml.toString", "xml.getRootElement(xml.newInstance())", "'<xml/>'"});
    Check({"xml.toString", "xml.newInstance()", "'<xml/>'"});
    Check({"xml.getElementName", "xml.getRootElement(xml.newInstance())", "'xml'"});
}

TEST_F(SystemAPITest, InsertionIndexes)
{
    struct Row {
        const char* index;
        const char* order;
    };
    const Row rows[] = {{"0", "NABC"}, {"1", "ABNC"}, {"2", "ABCN"}, {"3", "ABCN"}, {"99", "ABCN"}, {"-1", "NABC"}};
    for (const char* prefix : {"xml.insertElementChildAt(", "native.call('xml.insertElementChildAt', "})
        for (const Row& row : rows)
            EXPECT_EQ(RunHere(kDocument + "local n = " + prefix + "r, " + row.index + ", 'N', '') " + kChildNames +
                              "return s .. xml.getElementName(xml.getElementParent(n))"),
                      std::string(row.order) + "r")
                << prefix << row.index;
    for (const char* prefix : {"xml.insertElementChildElementAt(", "native.call('xml.insertElementChildElementAt', "})
        EXPECT_EQ(RunHere(kDocument + prefix + "r, 1, xml.getElementChildAt(r, 0))" + kChildNames + "return s"), "ABAC");
    // An element that holds a text takes no child.
    Check({"xml.insertElementChildAt", "xml.getElementChildAt(r, 1), 0, 'N'", "nil"}, kDocument);
    Check({"xml.appendElementChild", "xml.getElementChildAt(r, 1), 'N'", "nil"}, kDocument);
    EXPECT_EQ(RunHere(kDocument + "xml.setElementValue(r, 'v')" + kChildNames + "return s"), "ABC");
}

// Appending an element into its own subtree appends a copy of it as it was.
TEST_F(SystemAPITest, SelfAppendsCopyTheElementAsItWas)
{
    for (const char* prefix : {"xml.appendElementChildElement(", "native.call('xml.appendElementChildElement', "}) {
        EXPECT_EQ(RunHere(kDocument + prefix + "r, r) return xml.toString(r)"),
                  "<r a=\"1\" >\r\n\t<A/>\r\n\t<B>b</B>\r\n\t<C/>\r\n\t<r a=\"1\" >\r\n\t\t<A/>\r\n\t\t<B>b</B>\r\n\t\t<C/>\r\n\t</r>\r\n</r>");
        EXPECT_EQ(RunHere(kDocument + "local a = xml.getElementChildAt(r, 0) " + prefix + "a, r) return xml.getElementChildCount(a) .. xml.getElementChildCount(xml.getElementChildAt(a, 0))"),
                  "13");
    }
}

TEST_F(SystemAPITest, TextAndJSONAreEscaped)
{
    const std::string setup = "local x = xml.newInstance() local r = xml.getRootElement(x) "
                              "xml.appendElementAttribute(r, 'q', 'a\"<&') xml.setElementValue(r, 'say \"hi\" \\\\ <now>\\n') ";
    Check({"xml.toString", "r", "'<xml q=\"a&quot;&lt;&amp;\" >say &quot;hi&quot; \\ &lt;now&gt;\n</xml>'"}, setup);
    Check({"xml.toJSONString", "r", "'\"xml\": {\n\t\"@q\": \"a\\\"<&\",\n\t\"#text\": \"say \\\"hi\\\" \\\\ <now>\\n\"\n}'"}, setup, false);
    EXPECT_EQ(NativeAPITable::Find("xml", "toJSONString"), nullptr);
}

TEST_F(SystemAPITest, CreatingFromText)
{
    const std::string setup = "local x = xml.newInstance() xml.createFromString(x, '<keep/>') ";
    struct Row {
        const char* text;
        const char* result;
        const char* root;
    };
    const Row rows[] = {
        {"''", "false", "keep"},      // nothing to parse: the document stays
        {"nil", "false", "keep"},
        {"'<a><b></a>'", "false", "xml"}, // not well formed: only the element xml is left
        {"'</a>'", "false", "xml"},       // a closing tag first is no document
        {"'<a>x</a>'", "true", "a"},
    };
    for (const Row& row : rows)
        for (const char* prefix : {"xml.createFromString(", "native.call('xml.createFromString', "})
            EXPECT_EQ(RunHere(setup + "local ok = " + prefix + "x, " + row.text +
                              ") return tostring(ok) .. ',' .. xml.getElementName(xml.getRootElement(x))"),
                      std::string(row.result) + "," + row.root)
                << prefix << row.text;
    Check({"xml.createFromResource", "x, 'NoSuchTemplate'", "false"}, setup);
    Check({"xml.getElementName", "xml.getRootElement(x)", "'keep'"}, setup + "xml.createFromResource(x, 'NoSuchTemplate')");
}

TEST_F(SystemAPITest, RemovingAndAttributes)
{
    for (const char* prefix : {"xml.", "native.call('xml."}) {
        const bool native = prefix[0] == 'n';
        auto call = [&](const std::string& name, const std::string& arguments) {
            return std::string(prefix) + name + (native ? "', " : "(") + arguments + ")";
        };
        EXPECT_EQ(RunHere(kDocument + call("removeElementChildAt", "r, 99") + kChildNames + "return s"), "ABC");
        EXPECT_EQ(RunHere(kDocument + call("removeElementChildAt", "r, 1") + kChildNames + "return s"), "AC");
        EXPECT_EQ(RunHere(kDocument + call("removeElementChild", "r, xml.getElementChildAt(r, 2)") + kChildNames + "return s"), "AB");
        // Only a child of the element is removed.
        EXPECT_EQ(RunHere(kDocument + call("removeElementChild", "xml.getElementChildAt(r, 0), xml.getElementChildAt(r, 2)") +
                          kChildNames + "return s"),
                  "ABC");
        EXPECT_EQ(RunHere(kDocument + call("appendElementAttribute", "r, 'a', '2'") + " return xml.getElementAttributeCount(r) .. xml.getAttributeValue(xml.getElementAttributeWithName(r, 'a')) .. xml.getAttributeValue(xml.getElementAttributeAt(r, 1))"),
                  "212");
        EXPECT_EQ(RunHere(kDocument + call("removeElementAttributeAt", "r, 0") + " return xml.getElementAttributeCount(r)"), "0");
        EXPECT_EQ(RunHere(kDocument + call("removeElementAttribute", "xml.getElementChildAt(r, 0), xml.getElementAttributeAt(r, 0)") +
                          " return xml.getElementAttributeCount(r)"),
                  "1");
    }
}

// Whatever frees a node or an attribute clears the handles to it and to what it held: a later
// use reads as an invalid handle instead of freed memory.
TEST_F(SystemAPITest, HandlesToFreedNodesAreCleared)
{
    const std::string keep = "local b = xml.getElementChildAt(r, 1) local a = xml.getElementAttributeAt(r, 0) ";
    const std::string read = " return native.describe(xml.getElementName(b), xml.getAttributeName(a), xml.getElementChildCount(r))";
    struct Row {
        std::string change;
        std::string results;
    };
    const Row rows[] = {
        {"xml.removeElementChildAt(r, 1)", "'','a',2"},
        {"native.call('xml.removeElementChild', r, b)", "'','a',2"},
        {"xml.removeElementAttributeAt(r, 0)", "'B','',3"},
        {"native.call('xml.removeElementAttribute', r, a)", "'B','',3"},
        {"xml.empty(x)", "'','',0"},
        {"native.call('xml.createFromString', x, '<r/>')", "'','',0"},
        {"xml.copy(x, xml.newInstance())", "'','',0"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(RunHere(kDocument + keep + row.change + read), row.results) << row.change;
    // A document freed as a value (here removed from a table) clears its element handles too.
    EXPECT_EQ(RunHere("local t = table.newInstance() table.add(t, xml.newInstance()) local r = xml.getRootElement(table.getAt(t, 0)) "
                      "table.removeAt(t, 0) return native.describe(xml.getElementName(r))"),
              "''");
    // A parent removed takes its children's handles with it.
    EXPECT_EQ(RunHere(kDocument + "local n = xml.appendElementChild(xml.getElementChildAt(r, 0), 'deep') "
                                  "xml.removeElementChildAt(r, 0) return native.describe(xml.getElementName(n))"),
              "''");
}

TEST_F(SystemAPITest, CopyingADocumentOntoItselfChangesNothing)
{
    for (const char* prefix : {"xml.copy(", "native.call('xml.copy', "})
        EXPECT_EQ(RunHere(kDocument + prefix + "x, x) " + kChildNames + "return s .. xml.getElementName(r)"), "ABCr") << prefix;
    EXPECT_EQ(RunHere(kDocument + "local y = xml.newInstance() xml.copy(y, x) xml.setElementName(r, 'changed') "
                                  "return xml.getElementName(xml.getRootElement(y))"),
              "r");
}

} // namespace
