/*
 * Checks how XML parsing, building and writing behave when XML allocations fail. Each test
 * installs an injector that picks blocks by tag, and in most cases by size, then runs a document
 * against it; TearDown removes the injector again. An attribute or child that gets no memory is
 * left out and the parse goes on, whereas a document that cannot hold its root fails with an error
 * message.
 */
#include "EngineCore/HighLevel/XML/XMLAttr.h"
#include "EngineCore/HighLevel/XML/XMLDoc.h"
#include "EngineCore/HighLevel/XML/XMLWriteInfo.h"
#include "EngineCore/LowLevel/Core/Memory.h"
#include "XMLTestDump.h"

#include <gtest/gtest.h>

using namespace Corvane::EngineCore;

namespace {

const char* const kText = "<r a=\"1\" b=\"2\"><c d=\"3\"/><e>v</e></r>";
// At namespace scope because the injector that counts with it captures nothing.
int nodeAllocations = 0;

// An exhausted heap for XML memory only, chosen by block size.
class XMLMemoryExhausted : public testing::Test {
protected:
    // GoogleTest runs TearDown even after a failed ASSERT, so an injector does not outlive its
    // test.
    void TearDown() override { Memory::SetFailureInjector(nullptr); }
    static bool IsXML(MemoryTag tag) { return tag == MemoryCategory::XML; }
};

TEST_F(XMLMemoryExhausted, SkipsAttributesThatCannotBeAllocated)
{
    Memory::SetFailureInjector([](u32 size, MemoryTag tag) { return IsXML(tag) && size == sizeof(XMLAttr); });
    XMLDoc document;
    ASSERT_NE(document.Parse(kText), nullptr);
    EXPECT_EQ(XMLTest::Dump(document), "r(c, e=\"v\")");
}

TEST_F(XMLMemoryExhausted, SkipsChildrenThatCannotBeAllocated)
{
    nodeAllocations = 0;
    // The && chain stops at the first false operand, so only node-sized XML blocks are counted:
    // the first, for r, passes, and the second onwards fail.
    Memory::SetFailureInjector(
        [](u32 size, MemoryTag tag) { return IsXML(tag) && size == sizeof(XMLNode) && ++nodeAllocations > 1; });
    XMLDoc document;
    ASSERT_NE(document.Parse(kText), nullptr);
    EXPECT_EQ(XMLTest::Dump(document), "r{a=\"1\" b=\"2\"}");
}

TEST_F(XMLMemoryExhausted, DropsWhatAnArrayCannotHold)
{
    // Arrays of pointers grow to 4 entries first: a block of 4 × 8 + 8 bytes.
    Memory::SetFailureInjector([](u32 size, MemoryTag tag) { return IsXML(tag) && size == 40; });
    XMLDoc document;
    EXPECT_EQ(document.Parse(kText), nullptr);
    EXPECT_STREQ(document.GetParseInfo().errorMessage.GetBuffer(), "Not enough memory to parse XML.");
    EXPECT_EQ(document.GetChildCount(), 0u);
    // A refused append leaves the node with the caller, who still has to destroy it.
    XMLNode* loose = XMLNode::Create("n", nullptr);
    EXPECT_EQ(document.AppendChild(loose), nullptr);
    EXPECT_EQ(loose->GetParent(), nullptr);
    XMLNode::Destroy(loose);
    EXPECT_EQ(document.AddAttribute("a", "1"), nullptr);
}

TEST_F(XMLMemoryExhausted, FailsCleanlyWithoutAnyXMLMemory)
{
    Memory::SetFailureInjector([](u32, MemoryTag tag) { return IsXML(tag); });
    XMLDoc document;
    EXPECT_EQ(document.Parse(kText), nullptr);
    EXPECT_STREQ(document.GetParseInfo().errorMessage.GetBuffer(), "Not enough memory to parse XML.");
    EXPECT_EQ(XMLNode::Create("x", nullptr), nullptr);
    EXPECT_EQ(document.AppendChild("x", nullptr), nullptr);
    EXPECT_TRUE(document.ToString(XMLWriteInfo::GetDefault()).IsEmpty());
}

TEST_F(XMLMemoryExhausted, WritesNothingRatherThanAPartialText)
{
    // Parsed before the injector is set, so that only the writers run short.
    XMLDoc document;
    ASSERT_NE(document.Parse(kText), nullptr);
    Memory::SetFailureInjector([](u32 size, MemoryTag tag) { return IsXML(tag) && size >= 256; });
    EXPECT_TRUE(document.ToString(XMLWriteInfo::GetDefault()).IsEmpty());
    EXPECT_TRUE(document.ToJSON(XMLWriteInfo::GetDefault()).IsEmpty());
}

} // namespace
