#include "EngineCore/HighLevel/XML/XMLAttr.h"
#include "EngineCore/HighLevel/XML/XMLDoc.h"
#include "EngineCore/HighLevel/XML/XMLWriteInfo.h"
#include "XMLTestDump.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <string>
#include <vector>

using namespace Corvane::EngineCore;

namespace {

class XMLTree : public testing::Test {
protected:
    void SetUp() override { ASSERT_NE(document.Parse("<r><a>1</a><b/><a>2</a><c x=\"\" y=\"v\"/></r>"), nullptr); }
    XMLNode* Root() { return document.GetRootElement(); }
    XMLNode* Child(u32 index) { return Root()->GetChildAt(index); }

    XMLDoc document;
};

TEST_F(XMLTree, FindsChildrenSiblingsAndAttributes)
{
    EXPECT_EQ(Root()->FindChild("a"), Child(0));
    EXPECT_EQ(Root()->FindChild("z"), nullptr);
    EXPECT_EQ(Root()->GetFirstChild(nullptr), Child(0));
    EXPECT_EQ(Root()->GetFirstChild("b"), Child(1));
    EXPECT_EQ(Root()->GetChildAt(4), nullptr);

    EXPECT_EQ(Child(0)->GetNextSibling(nullptr), Child(1));
    EXPECT_EQ(Child(0)->GetNextSibling("a"), Child(2));
    EXPECT_EQ(Child(2)->GetNextSibling("a"), nullptr);
    EXPECT_EQ(Child(3)->GetNextSibling(nullptr), nullptr);
    EXPECT_EQ(Root()->GetNextSibling(nullptr), nullptr);
    XMLNode* loose = XMLNode::Create("loose", nullptr);
    EXPECT_EQ(loose->GetNextSibling(nullptr), nullptr);
    XMLNode::Destroy(loose);

    XMLNode* c = Child(3);
    EXPECT_EQ(c->GetAttributeValue("z"), nullptr);
    EXPECT_STREQ(c->GetAttributeValue("x"), "");
    EXPECT_STREQ(c->GetAttributeValue("y"), "v");
    EXPECT_STREQ(Child(0)->GetAttributeValue(nullptr), "1");
    EXPECT_STREQ(Child(1)->GetAttributeValue(nullptr), "");
    EXPECT_EQ(c->GetAttributeAt(2), nullptr);
    EXPECT_EQ(c->GetAttribute("y"), c->GetAttributeAt(1));
}

TEST_F(XMLTree, EmptyNamesMatchOnlyNullOrEmpty)
{
    XMLNode* unnamed = Root()->AppendChild(nullptr, nullptr);
    EXPECT_EQ(Root()->FindChild(""), unnamed);
    EXPECT_EQ(Root()->FindChild(nullptr), unnamed);
    EXPECT_FALSE(XMLNode::NameEquals(Child(0)->name, nullptr));
    EXPECT_FALSE(XMLNode::NameEquals(Child(0)->name, "ab"));
}

TEST_F(XMLTree, AppendsAndInsertsChildren)
{
    XMLNode* withValue = Child(0);
    XMLNode* orphan = XMLNode::Create("o", nullptr);
    EXPECT_EQ(withValue->AppendChild(orphan), nullptr);
    EXPECT_EQ(withValue->AppendChild("x", nullptr), nullptr);
    EXPECT_EQ(orphan->GetParent(), nullptr);
    EXPECT_EQ(Root()->AppendChild(static_cast<XMLNode*>(nullptr)), nullptr);

    EXPECT_EQ(Root()->InsertChildBefore(Child(1), orphan), orphan);
    EXPECT_EQ(orphan->GetParent(), Root());
    EXPECT_EQ(Root()->InsertChildAfter(Child(4), XMLNode::Create("last", nullptr))->name, "last");
    XMLNode* foreign = Child(2)->AppendChild("f", nullptr);
    Root()->InsertChildAfter(foreign, XMLNode::Create("end", nullptr));
    Root()->InsertChildBefore(nullptr, XMLNode::Create("end2", nullptr));
    EXPECT_EQ(XMLTest::Dump(*Root()),
              "r(a=\"1\", o, b(f), a=\"2\", c{x=\"\" y=\"v\"}, last, end, end2)");
}

TEST_F(XMLTree, MovesAttachedNodesAndRefusesCycles)
{
    XMLNode* b = Child(1);
    EXPECT_EQ(Child(3)->AppendChild(b), b);
    EXPECT_EQ(b->GetParent(), Child(2));
    EXPECT_EQ(XMLTest::Dump(*Root()), "r(a=\"1\", a=\"2\", c{x=\"\" y=\"v\"}(b))");

    EXPECT_EQ(b->AppendChild(Root()), nullptr);
    EXPECT_EQ(b->AppendChild(b), nullptr);
    XMLNode* moved = Root()->InsertChildBefore(Child(0), Child(2));
    EXPECT_EQ(moved, Child(0));
    EXPECT_EQ(XMLTest::Dump(*Root()), "r(c{x=\"\" y=\"v\"}(b), a=\"1\", a=\"2\")");
}

// Sibling steps and removals find a node's place from the node itself: after inserts before and
// after, moves within the parent and in from another, removals at the front and in the middle,
// and a deep copy, each node's next sibling and its removal still follow the children's order.
TEST_F(XMLTree, SiblingStepsFollowTheOrderAfterInsertsMovesAndRemovals)
{
    auto walk = [](const XMLNode& parent) {
        std::string names;
        for (const XMLNode* node = parent.GetChildAt(0); node != nullptr; node = node->GetNextSibling(nullptr))
            names += node->name.GetBuffer();
        return names;
    };
    XMLNode* root = Root();
    root->InsertChildBefore(Child(0), XMLNode::Create("f", nullptr));       // f a b a c
    root->InsertChildAfter(Child(2), XMLNode::Create("g", nullptr));        // f a b g a c
    root->InsertChildBefore(Child(1), Child(4));                            // f a a b g c
    root->AppendChild(Child(0));                                            // a a b g c f
    root->InsertChildAfter(Child(0), Child(2)->AppendChild("h", nullptr));  // a h a b g c f
    EXPECT_EQ(walk(*root), "ahabgcf");
    EXPECT_EQ(walk(*Child(3)), "");
    EXPECT_TRUE(root->RemoveChild(Child(0)));  // h a b g c f
    EXPECT_TRUE(root->RemoveChild(Child(3)));  // h a b c f
    EXPECT_EQ(walk(*root), "habcf");
    EXPECT_EQ(Child(2)->GetNextSibling("f"), Child(4));
    EXPECT_TRUE(root->RemoveChild(Child(4)));
    XMLNode* grandchild = Child(0)->AppendChild("i", nullptr);
    EXPECT_FALSE(root->RemoveChild(grandchild));
    EXPECT_EQ(walk(*root), "habc");

    XMLNode* copy = XMLNode::Create("t", nullptr);
    copy->DeepCopy(*root);
    EXPECT_EQ(walk(*copy), "habc");
    EXPECT_TRUE(copy->RemoveChild(copy->GetChildAt(2)));
    EXPECT_EQ(walk(*copy), "hac");
    XMLNode::Destroy(copy);
}

// Inserts, moves and removals in any order, at any place of two parents, with a sibling step or
// removal asked between them: each node's next sibling and its removal follow the children's
// order, however many changes came since the places were last asked.
TEST(XMLTreeOrder, SiblingStepsFollowAnyMixOfChanges)
{
    XMLNode* parents[2] = {XMLNode::Create("p", nullptr), XMLNode::Create("q", nullptr)};
    std::vector<XMLNode*> model[2];
    u32 seed = 12345;
    auto next = [&seed](u32 below) {
        seed = seed * 1103515245u + 12345u;
        return below == 0 ? 0 : (seed >> 8) % below;
    };
    auto place = [&model](u32 side, const XMLNode* node) {
        return u32(std::find(model[side].begin(), model[side].end(), node) - model[side].begin());
    };
    for (u32 step = 0; step < 3000; ++step) {
        const u32 side = next(4) == 0 ? 1 : 0;
        XMLNode* parent = parents[side];
        std::vector<XMLNode*>& list = model[side];
        const u32 count = u32(list.size());
        const u32 op = count < 4 ? 0 : next(6);
        if (op <= 1) {  // a new node before or after a child, or appended
            XMLNode* existing = count > 0 && next(3) != 0 ? list[next(count)] : nullptr;
            XMLNode* node = XMLNode::Create("n", nullptr);
            ASSERT_EQ(op == 0 ? parent->InsertChildBefore(existing, node) : parent->InsertChildAfter(existing, node), node);
            list.insert(existing != nullptr ? list.begin() + place(side, existing) + op : list.end(), node);
        } else if (op <= 3) {  // a child of either parent moved before or after a child of this one
            const u32 from = next(2);
            if (model[from].empty())
                continue;
            XMLNode* node = model[from][next(u32(model[from].size()))];
            XMLNode* existing = list[next(count)];
            if (existing == node)
                continue;
            model[from].erase(model[from].begin() + place(from, node));
            ASSERT_EQ(op == 2 ? parent->InsertChildBefore(existing, node) : parent->InsertChildAfter(existing, node), node);
            list.insert(list.begin() + place(side, existing) + (op - 2), node);
        } else if (op == 4) {  // the first child often: removals from the front move the base
            XMLNode* node = list[next(3) == 0 ? 0 : next(count)];
            list.erase(list.begin() + place(side, node));
            ASSERT_TRUE(parent->RemoveChild(node));
        } else {
            const u32 index = next(3) == 0 ? 0 : next(count);
            list.erase(list.begin() + index);
            ASSERT_TRUE(parent->RemoveChildAt(index));
        }
        for (u32 checked = 0; checked < 2; ++checked) {
            for (u32 k = 0; k < 3 && !model[checked].empty(); ++k) {
                const u32 index = next(u32(model[checked].size()));
                const XMLNode* expected = index + 1 < model[checked].size() ? model[checked][index + 1] : nullptr;
                ASSERT_EQ(model[checked][index]->GetNextSibling(nullptr), expected) << "step " << step << ", child " << index;
            }
        }
    }
    for (u32 side = 0; side < 2; ++side) {
        ASSERT_EQ(parents[side]->GetChildCount(), model[side].size());
        for (u32 i = 0; i < model[side].size(); ++i)
            EXPECT_EQ(parents[side]->GetChildAt(i), model[side][i]);
        XMLNode::Destroy(parents[side]);
    }
}

// This thread's processor time, for the fault limits of the order tests below.
double ProcessorSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

// Children inserted one at a time at the front of a long list: no insert walks the children
// after it (which costs the square of the count), and the places asked afterwards are right.
TEST(XMLTreeOrder, InsertsAtTheFrontDoNotWalkTheLaterChildren)
{
    XMLNode* parent = XMLNode::Create("p", nullptr);
    constexpr u32 kCount = 100000;
    const double start = ProcessorSeconds();
    for (u32 i = 0; i < kCount; ++i)
        ASSERT_NE(parent->InsertChildBefore(parent->GetChildAt(0), XMLNode::Create("n", nullptr)), nullptr);
    // A fault limit, many times what the inserts take under the sanitizers.
    EXPECT_LT(ProcessorSeconds() - start, 5.0);
    EXPECT_EQ(parent->GetChildAt(kCount / 2)->GetNextSibling(nullptr), parent->GetChildAt(kCount / 2 + 1));
    EXPECT_EQ(parent->GetChildAt(kCount - 1)->GetNextSibling(nullptr), nullptr);
    XMLNode* middle = parent->GetChildAt(kCount / 3);
    EXPECT_TRUE(parent->RemoveChild(middle));
    EXPECT_EQ(parent->GetChildAt(kCount / 3 - 1)->GetNextSibling(nullptr), parent->GetChildAt(kCount / 3));
    XMLNode::Destroy(parent);
}

TEST_F(XMLTree, RemovesChildrenAndAttributes)
{
    XMLNode* stranger = XMLNode::Create("s", nullptr);
    EXPECT_FALSE(Root()->RemoveChild(stranger));
    EXPECT_FALSE(Root()->RemoveChild(nullptr));
    XMLNode::Destroy(stranger);
    EXPECT_TRUE(Root()->RemoveChildAt(4));
    EXPECT_EQ(Root()->GetChildCount(), 4u);
    EXPECT_TRUE(Root()->RemoveChild(Child(1)));
    EXPECT_TRUE(Root()->RemoveChildAt(0));

    XMLNode* c = Child(1);
    EXPECT_FALSE(c->RemoveAttributeAt(2));
    EXPECT_FALSE(c->RemoveAttribute(nullptr));
    EXPECT_FALSE(Root()->RemoveAttribute(c->GetAttributeAt(0)));
    EXPECT_TRUE(c->RemoveAttribute(c->GetAttributeAt(0)));
    c->AddAttribute("z", "1");
    c->AppendAttribute(XMLAttr::Create("z", "2"));
    EXPECT_EQ(XMLTest::Dump(*Root()), "r(a=\"2\", c{y=\"v\" z=\"1\" z=\"2\"})");
    EXPECT_TRUE(c->RemoveAttributeAt(0));
    EXPECT_EQ(XMLTest::Dump(*c), "c{z=\"1\" z=\"2\"}");
}

TEST_F(XMLTree, CopiesNodesAndSubtrees)
{
    XMLNode* target = XMLNode::Create("t", nullptr);
    target->AppendChild("old", nullptr);
    target->CopyFrom(*Child(3));
    EXPECT_EQ(XMLTest::Dump(*target), "c{x=\"\" y=\"v\"}");
    EXPECT_EQ(target->GetParent(), nullptr);
    target->DeepCopy(*Root());
    EXPECT_EQ(XMLTest::Dump(*target), XMLTest::Dump(*Root()));
    XMLNode::Destroy(target);

    XMLNode blank;
    blank.value = "  \r\n";
    XMLNode copy;
    copy.CopyFrom(blank);
    EXPECT_TRUE(copy.value.IsEmpty());

    EXPECT_EQ(Child(1)->AppendChildElementCopy(Child(3))->GetParent(), Child(1));
    EXPECT_EQ(Child(0)->AppendChildElementCopy(Child(3)), nullptr);
    Root()->InsertChildElementCopyBefore(Child(0), Child(2));
    Root()->InsertChildElementCopyAfter(Child(0), Child(0));
    EXPECT_EQ(XMLTest::Dump(*Root()),
              "r(a=\"2\", a=\"2\", a=\"1\", b(c{x=\"\" y=\"v\"}), a=\"2\", c{x=\"\" y=\"v\"})");
}

TEST_F(XMLTree, CopiesIntoItsOwnSubtreeSafely)
{
    // Copying an ancestor into a descendant, or a descendant over its ancestor, reads the
    // source before anything is destroyed.
    Child(1)->DeepCopy(*Root());
    EXPECT_EQ(XMLTest::Dump(*Child(1)), "r(a=\"1\", b, a=\"2\", c{x=\"\" y=\"v\"})");
    Root()->AppendChildElementCopy(Root());
    EXPECT_EQ(Root()->GetChildCount(), 5u);
    Root()->DeepCopy(*Child(3));
    EXPECT_EQ(XMLTest::Dump(*Root()), "c{x=\"\" y=\"v\"}");
    EXPECT_EQ(Root()->GetParent(), &document);
    Root()->CopyFrom(*Root());
    EXPECT_EQ(XMLTest::Dump(*Root()), "c{x=\"\" y=\"v\"}");
}

TEST_F(XMLTree, CopiesAndClearsDocuments)
{
    XMLDoc copy;
    copy.AppendChild("stale", nullptr);
    copy.Copy(&document);
    EXPECT_EQ(XMLTest::Dump(copy), XMLTest::Dump(document));
    EXPECT_EQ(copy.type, XMLNode::kDocument);
    EXPECT_EQ(copy.GetParent(), nullptr);
    copy.Copy(&copy);
    EXPECT_EQ(XMLTest::Dump(copy), XMLTest::Dump(document));
    copy.Copy(nullptr);
    EXPECT_EQ(copy.GetChildCount(), 0u);
    document.Clear();
    EXPECT_EQ(document.GetRootElement(), nullptr);
}

u32 Depth(const XMLNode* node)
{
    u32 depth = 0;
    for (; node->GetChildCount() > 0; node = node->GetChildAt(0))
        ++depth;
    return depth;
}

TEST(XMLTreeDepth, WalksVeryDeepTreesWithoutExhaustingTheStack)
{
    XMLWriteInfo plain = XMLWriteInfo::GetDefault();
    plain.prettyPrint = 0;
    XMLNode* root = XMLNode::Create("root", nullptr);
    XMLNode* node = root;
    for (int i = 0; i < 100000; ++i)
        node = node->AppendChild("n", nullptr);
    EXPECT_TRUE(root->ToString(plain).IsEmpty());
    EXPECT_TRUE(root->ToJSON(plain).IsEmpty());
    XMLNode copy;
    copy.DeepCopy(*root);
    EXPECT_EQ(Depth(&copy), XMLNode::kMaxWalkDepth);
    XMLNode::Destroy(root);

    XMLNode* deepest = &copy;
    while (deepest->GetChildCount() > 0)
        deepest = deepest->GetChildAt(0);
    EXPECT_FALSE(copy.ToString(plain).IsEmpty());
    EXPECT_FALSE(copy.ToJSON(plain).IsEmpty());
    deepest->AppendChild("one-too-many", nullptr);
    EXPECT_TRUE(copy.ToString(plain).IsEmpty());
}

// Children removed first to last, by node as a script does: no removal renumbers the children
// after it (which costs the square of the count), and places asked between them stay right.
TEST(XMLTreeOrder, RemovalsFromTheFrontDoNotRenumberTheLaterChildren)
{
    XMLNode* parent = XMLNode::Create("p", nullptr);
    constexpr u32 kCount = 100000;
    for (u32 i = 0; i < kCount; ++i)
        ASSERT_NE(parent->AppendChild("n", nullptr), nullptr);
    const double start = ProcessorSeconds();
    for (u32 i = 0; i + 2 < kCount; ++i) {
        XMLNode* first = parent->GetChildAt(0);
        ASSERT_EQ(first->GetNextSibling(nullptr), parent->GetChildAt(1)) << i;
        ASSERT_TRUE(parent->RemoveChild(first)) << i;
    }
    // A fault limit, many times what the removals take under the sanitizers.
    EXPECT_LT(ProcessorSeconds() - start, 5.0);
    ASSERT_EQ(parent->GetChildCount(), 2u);
    XMLNode* added = parent->InsertChildBefore(parent->GetChildAt(0), XMLNode::Create("m", nullptr));
    EXPECT_EQ(added->GetNextSibling(nullptr), parent->GetChildAt(1));
    EXPECT_EQ(parent->GetChildAt(2)->GetNextSibling(nullptr), nullptr);
    EXPECT_TRUE(parent->RemoveChild(parent->GetChildAt(2)));
    EXPECT_EQ(parent->GetChildAt(1)->GetNextSibling(nullptr), nullptr);
    XMLNode::Destroy(parent);
}

// Lookups by name among many attributes go through an index of the names: after each change
// (appends, removals from anywhere, renames into and out of a repeated name, a copy, a parse)
// every name finds the attribute a reading of the list in order finds.
TEST(XMLTreeAttributes, LookupsByNameFollowEveryChange)
{
    XMLNode* node = XMLNode::Create("n", nullptr);
    XMLNode* copy = XMLNode::Create("c", nullptr);
    const std::vector<std::string> names = {"", "a", "b", "c", "d", "e", "f", "g", "h", "x", "y", "z"};
    auto check = [&](const XMLNode& target, const char* step) {
        for (const std::string& name : names) {
            const XMLAttr* expected = nullptr;
            for (u32 i = 0; i < target.GetAttributeCount() && expected == nullptr; ++i)
                if (XMLNode::NameEquals(target.GetAttributeAt(i)->name, name.c_str()))
                    expected = target.GetAttributeAt(i);
            EXPECT_EQ(target.GetAttribute(name.c_str()), expected) << step << " '" << name << "'";
        }
        EXPECT_EQ(target.GetAttribute(nullptr), target.GetAttribute(""));
    };
    for (const char* name : {"a", "b", "c", "d", "e", "f", "g", "h", "b", "c"})
        node->AddAttribute(name, "v");
    check(*node, "built");
    node->AddAttribute("x", "1");
    node->AddAttribute("a", "2");
    check(*node, "appended");
    EXPECT_TRUE(node->RemoveAttribute(node->GetAttribute("b")));
    check(*node, "first of a repeated name removed");
    EXPECT_TRUE(node->RemoveAttributeAt(0));
    check(*node, "front removed");
    EXPECT_TRUE(node->GetAttribute("h")->SetName(String("c")));
    check(*node, "renamed into a repeated name");
    EXPECT_TRUE(node->GetAttribute("c")->SetName(String("y")));
    check(*node, "first of a repeated name renamed");
    EXPECT_TRUE(node->GetAttribute("d")->SetName(String("")));
    check(*node, "renamed to empty");
    XMLNode* other = XMLNode::Create("o", nullptr);
    XMLAttr* foreign = other->AddAttribute("e", "w");
    EXPECT_EQ(node->IndexOfAttribute(foreign), kInvalidIndex);
    EXPECT_FALSE(node->RemoveAttribute(foreign));
    XMLNode::Destroy(other);
    check(*node, "foreign removal refused");
    copy->CopyFrom(*node);
    check(*copy, "copied");
    EXPECT_TRUE(copy->RemoveAttribute(copy->GetAttribute("y")));
    check(*copy, "removed from the copy");
    XMLDoc parsed;
    ASSERT_NE(parsed.Parse("<p a='1' b='2' c='3' d='4' e='5' f='6' g='7' h='8' a='9' z='0'/>"), nullptr);
    check(*parsed.GetRootElement(), "parsed");
    EXPECT_TRUE(parsed.GetRootElement()->RemoveAttribute(parsed.GetRootElement()->GetAttribute("a")));
    check(*parsed.GetRootElement(), "parsed, first of a repeated name removed");
    XMLNode::Destroy(node);
    XMLNode::Destroy(copy);
}

// Many attributes looked up by name, then removed by handle from the last to the first, as a
// script does: neither reads the whole list each call (which costs the square of the count).
TEST(XMLTreeAttributes, LookupsAndRemovalsDoNotReadTheWholeList)
{
    XMLNode* node = XMLNode::Create("n", nullptr);
    constexpr u32 kCount = 200000;
    std::vector<XMLAttr*> added;
    for (u32 i = 0; i < kCount; ++i)
        added.push_back(node->AddAttribute(("a" + std::to_string(i)).c_str(), "v"));
    double start = ProcessorSeconds();
    for (u32 i = 0; i < kCount; ++i)
        ASSERT_EQ(node->GetAttribute(("a" + std::to_string(i)).c_str()), added[i]) << i;
    EXPECT_EQ(node->GetAttribute("a"), nullptr);
    // Fault limits, many times what the calls take under the sanitizers.
    EXPECT_LT(ProcessorSeconds() - start, 5.0);
    start = ProcessorSeconds();
    for (u32 i = kCount; i-- > kCount / 2;)
        ASSERT_TRUE(node->RemoveAttribute(added[i])) << i;
    for (u32 i = 0; i + 1 < kCount / 2; ++i)
        ASSERT_TRUE(node->RemoveAttribute(added[i])) << i;
    EXPECT_LT(ProcessorSeconds() - start, 5.0);
    ASSERT_EQ(node->GetAttributeCount(), 1u);
    EXPECT_EQ(node->GetAttribute(("a" + std::to_string(kCount / 2 - 1)).c_str()), added[kCount / 2 - 1]);
    XMLNode::Destroy(node);
}

} // namespace
