// XML nodes and attributes count their records and texts against the game budget however they
// are made (created, parsed, copied) and give exactly that back when they go.
#include "EngineCore/HighLevel/XML/XMLAttr.h"
#include "EngineCore/HighLevel/XML/XMLNode.h"
#include "EngineCore/HighLevel/XML/XMLObject.h"
#include "EngineCore/HighLevel/XML/XMLParser.h"
#include "EngineCore/LowLevel/Core/GameBudget.h"

#include <gtest/gtest.h>

#include <string>

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer's allocator counts the bytes the program's blocks hold (its runtime's own function).
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

using namespace Corvane::EngineCore;

namespace {

u64 Used()
{
    return GameBudget::GetUsed();
}

TEST(XMLBudget, NodesCountWhatTheyHoldAndGiveItBack)
{
    const u64 base = Used();
    const std::string big(1000, 'v');
    {
        XMLNode* node = XMLNode::Create("a", big.c_str());
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(Used() - base, XMLNode::HeldBytesFor(1, 1000));
        XMLAttr* attribute = node->AddAttribute("k", big.c_str());
        ASSERT_NE(attribute, nullptr);
        EXPECT_EQ(Used() - base, XMLNode::HeldBytesFor(1, 1000) + sizeof(XMLAttr) + 2 + 1001);
        EXPECT_EQ(node->GetSubtreeBudgetBytes(), Used() - base);
        EXPECT_TRUE(node->RemoveAttribute(attribute));
        EXPECT_EQ(Used() - base, XMLNode::HeldBytesFor(1, 1000));
        XMLNode::Destroy(node);
        EXPECT_EQ(Used(), base);
    }
    {
        XMLObject document;
        const std::string text = "<r><a x=\"" + big + "\">" + big + "</a><b>" + big + "</b></r>";
        ASSERT_TRUE(document.CreateFromString(text.c_str()));
        const u64 parsed = Used() - base;
        EXPECT_GE(parsed, 3 * big.size());
        EXPECT_EQ(parsed, document.GetDocument().GetSubtreeBudgetBytes());
        XMLNode* root = document.GetDocument().GetChildAt(0);
        ASSERT_NE(root, nullptr);
        ASSERT_NE(root->AppendChildElementCopy(root->GetChildAt(0)), nullptr);
        EXPECT_EQ(Used() - base, parsed + root->GetChildAt(2)->GetSubtreeBudgetBytes());
        EXPECT_TRUE(root->RemoveChildAt(2));
        EXPECT_EQ(Used() - base, parsed);
        document.Empty();
    }
    EXPECT_EQ(Used(), base);
}

// Counting an attribute costs the same whatever the element holds already: an element of a
// million attributes parses (within the test's time limit, which counting all of them again at
// each one, n squared, passed by hours), counts exactly what a recount finds, and gives it back.
TEST(XMLBudget, AnElementOfAMillionAttributesCountsEachOnce)
{
    const u64 base = Used();
    std::string text = "<r";
    for (int i = 0; i < 1000000; ++i)
        text += " a" + std::to_string(i) + "='x'";
    text += "/>";
    {
        XMLObject document;
        ASSERT_TRUE(document.CreateFromString(text.c_str()));
        XMLNode* root = document.GetDocument().GetChildAt(0);
        ASSERT_NE(root, nullptr);
        EXPECT_EQ(root->GetAttributeCount(), 1000000u);
        EXPECT_EQ(Used() - base, document.GetDocument().GetSubtreeBudgetBytes());
        EXPECT_TRUE(root->RemoveAttributeAt(0));
        EXPECT_EQ(Used() - base, document.GetDocument().GetSubtreeBudgetBytes());
    }
    EXPECT_EQ(Used(), base);
}

// A parse charges each node, attribute and text as it reads it, with the charge that can be
// refused: a text that does not fit stops where the budget runs out, fails with the parser's
// out-of-memory error, and gives back all it had taken. Counting only after the whole tree
// was built let any text through.
TEST(XMLBudget, AParseStopsWhereTheBudgetRunsOut)
{
    struct Case {
        const char* what;
        std::string text;
    };
    std::string elements = "<r>", attributes = "<r", value = "<r>", comments = "<r>";
    for (int i = 0; i < 20000; ++i) {
        elements += "<e a='1'>x</e>";
        attributes += " a" + std::to_string(i) + "='x'";
        comments += "<!--c-->";
    }
    elements += "</r>";
    attributes += "/>";
    value += std::string(400000, 'v') + "</r>";
    comments += "</r>";
    const Case cases[] = {
        {"many elements", elements},
        {"many attributes", attributes},
        {"one long value", value},
        {"many comments", comments},
    };
    const u64 oldLimit = GameBudget::GetLimit();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const u64 base = Used();
        GameBudget::SetLimit(base + 100000);
        const u64 refusals = GameBudget::GetRefusalCount();
        {
            XMLObject document;
            EXPECT_FALSE(document.CreateFromString(c.text.c_str()));
            EXPECT_STREQ(document.GetDocument().GetParseInfo().errorMessage.GetBuffer(),
                         "Not enough memory to parse XML.");
            EXPECT_GT(GameBudget::GetRefusalCount(), refusals);
            EXPECT_LE(Used(), base + 100000);
        }
        EXPECT_EQ(Used(), base);
        GameBudget::SetLimit(0);
        {
            XMLObject document;
            EXPECT_TRUE(document.CreateFromString(c.text.c_str()));
            EXPECT_EQ(Used() - base, document.GetDocument().GetSubtreeBudgetBytes());
        }
        EXPECT_EQ(Used(), base);
    }
    GameBudget::SetLimit(oldLimit);
}

// A parse takes the budget ahead in steps, yet fits exactly as a charge per node would: a
// document far larger than a step parses under a limit of exactly what its tree holds, fails
// one byte below it, and keeps nothing of the step once it is done.
TEST(XMLBudget, AParseFitsExactlyWhatItsTreeHolds)
{
    std::string text = "<r>";
    for (int i = 0; i < 5000; ++i)
        text += "<e a='" + std::to_string(i) + "'>x</e>";
    text += "</r>";
    const u64 oldLimit = GameBudget::GetLimit();
    const u64 base = Used();
    GameBudget::SetLimit(0);
    u64 tree = 0;
    {
        XMLObject document;
        ASSERT_TRUE(document.CreateFromString(text.c_str()));
        tree = document.GetDocument().GetSubtreeBudgetBytes();
    }
    ASSERT_GT(tree, 4 * XMLParser::kBudgetStep);
    for (const u64 room : {tree, tree - 1}) {
        SCOPED_TRACE(room);
        GameBudget::SetLimit(base + room);
        {
            XMLObject document;
            EXPECT_EQ(document.CreateFromString(text.c_str()), room == tree);
            // Nothing left of the step: the budget holds the tree, or the emptied document.
            EXPECT_EQ(Used() - base, document.GetDocument().GetSubtreeBudgetBytes());
            if (room == tree) {
                EXPECT_EQ(Used() - base, tree);
            }
        }
        EXPECT_EQ(Used(), base);
    }
    GameBudget::SetLimit(oldLimit);
}

// Many small elements, appended one by one or parsed, are charged at least the blocks they make
// the heap hand out (records, texts, the parent's list of children): charged at the sizes asked,
// they held a quarter more than the budget let them.
TEST(XMLBudget, SmallElementsChargeTheBlocksTheyHold)
{
#if defined(__SANITIZE_ADDRESS__)
    constexpr int kCount = 100000;
    std::string text = "<r>";
    for (int i = 0; i < kCount; ++i)
        text += "<item>v</item>";
    text += "</r>";
    for (const bool parsed : {false, true}) {
        SCOPED_TRACE(parsed ? "parsed" : "appended");
        const u64 base = Used();
        const size_t heap = __sanitizer_get_current_allocated_bytes();
        XMLObject document;
        if (parsed) {
            ASSERT_TRUE(document.CreateFromString(text.c_str()));
        } else {
            ASSERT_TRUE(document.CreateFromString("<r/>"));
            XMLNode* root = document.GetDocument().GetChildAt(0);
            for (int i = 0; i < kCount; ++i)
                ASSERT_NE(root->AppendChild("item", "v"), nullptr);
        }
        const u64 charged = Used() - base;
        const u64 held = __sanitizer_get_current_allocated_bytes() - heap;
        EXPECT_GE(charged, held);
    }
#else
    GTEST_SKIP() << "reads the heap's count of allocated bytes, which the sanitizer's allocator keeps";
#endif
}

} // namespace

