// Identity, hierarchy, visibility flags and handle kinds through the object package.
#include "ObjectAPITestsSupport.h"

#include "EngineCore/LowLevel/Core/GameBudget.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/LogBudget.h"

#include <algorithm>
#include <cstdio>

using namespace ObjectAPITestsSupport;

namespace {

class ObjectHierarchyTest : public ObjectTest {
protected:
    std::string Hash(const char* tag)
    {
        char text[16];
        std::snprintf(text, sizeof(text), "%08x", objects[tag]->GetID());
        return text;
    }
};

TEST_F(ObjectHierarchyTest, IdentityKindsAndControllers)
{
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"object.getHashCode(O('A'))", Hash("A")},
        {"object.getHashCode(nil)", "00000000"},
        {"object.isEqualTo(nil, nil)", "true"},
        {"object.isEqualTo(O('A'), O('A'))", "true"},
        {"object.isEqualTo(O('A'), nil)", "false"},
        {"object.isEqualTo(O('A'), O('B'))", "false"},
        {"object.isKindOf(O('C'), object.kTypeDummy)", "true"},
        {"object.isKindOf(O('A'), object.kTypeDummy)", "false"},
        {"object.isKindOf(O('A'), object.kTypeGroup + object.kTypeLight)", "true"},
        {"object.isKindOf(O('A'), object.kTypeLight)", "false"},
        {"object.hasController(O('D'), object.kControllerTypeAny)", "true"},
        {"object.hasController(O('D'), object.kControllerTypeAI)", "true"},
        {"object.hasController(O('D'), object.kControllerTypeSound)", "false"},
        {"object.hasController(O('D'), 6)", "false"},
        {"object.hasController(O('A'), object.kControllerTypeAny)", "false"},
        {"object.getChildCount(O('G'))", "2"},
        {"object.getChildCount(O('C'))", "0"},
        {"object.getHashCode(object.getChildAt(O('G'), -1))", Hash("G1")},
        {"object.getChildAt(O('G'), 2)", "nil"},
        {"object.getHashCode(object.getParent(O('C')))", Hash("B")},
        {"object.getParent(O('A'))", "nil"},
        {"object.getModelName(O('A'))", ""},
        {"type(object.getScene(O('A')))", "userdata"},
        {"object.getScene(nil)", "nil"},
    };
    for (const auto& [code, expected] : cases)
        EXPECT_EQ(RunHere("return tostring(" + code + ")"), expected == "" ? "" : expected) << code;
}

TEST_F(ObjectHierarchyTest, ReparentingMakesAndDropsGroups)
{
    // Moving the last child away takes the old parent's group attribute with it.
    RunHere("object.setParent(O('C'), O('D'), false)");
    EXPECT_EQ(objects["C"]->GetParent(), objects["D"]);
    EXPECT_TRUE(objects["D"]->HasKinds(ObjectType::kGroup));
    EXPECT_FALSE(objects["B"]->HasKinds(ObjectType::kGroup));
    EXPECT_EQ(RunHere("return tostring(object.isKindOf(O('B'), object.kTypeGroup))"), "false");

    // The current parent again moves the child to the end of the list.
    RunHere("object.setParent(O('G1'), O('G'), true)");
    EXPECT_EQ(objects["G"]->GetGroupChildAt(1), objects["G1"]);

    // Itself or nil only detach.
    RunHere("object.setParent(O('C'), O('C'), true)");
    EXPECT_EQ(objects["C"]->GetParent(), nullptr);
    EXPECT_FALSE(objects["D"]->HasKinds(ObjectType::kGroup));
    RunHere("object.setParent(O('B'), nil, true)");
    EXPECT_EQ(objects["B"]->GetParent(), nullptr);
    EXPECT_FALSE(objects["A"]->HasKinds(ObjectType::kGroup));

    // Keeping the global placement through a move.
    RunHere("object.setTranslation(O('D'), 3, 0, 0, 0) object.setTranslation(O('C'), 1, 2, 3, 0) "
            "object.setParent(O('C'), O('D'), true)");
    EXPECT_EQ(RunHere("return native.describe(object.getTranslation(O('C'), 0))"), "1,2,3");
    EXPECT_EQ(RunHere("return native.describe(object.getTranslation(O('C'), 1))"), "-2,2,3");
}

// A parent refused because it hangs below the child is left as it was: no empty group.
TEST_F(ObjectHierarchyTest, RefusedParentKeepsNoEmptyGroup)
{
    RunHere("object.setParent(O('A'), O('C'), false)");
    EXPECT_EQ(objects["A"]->GetParent(), nullptr);
    EXPECT_FALSE(objects["C"]->HasKinds(ObjectType::kGroup));
    EXPECT_EQ(RunHere("return tostring(object.isKindOf(O('C'), object.kTypeDummy))"), "true");
}

std::vector<std::string>& TransformWarnings()
{
    static std::vector<std::string> lines;
    return lines;
}

void KeepTransformWarning(u32, const char* text)
{
    TransformWarnings().emplace_back(text);
}

// A link past the deepest chain is refused before anything changes: the object stays under its
// parent, the would-be parent gets no group, and a script that asks again and again loses lines
// to the game's log budget instead of writing each one.
TEST_F(ObjectHierarchyTest, RefusedDeepLinkKeepsTheParentAndItsLinesGoThroughTheLogBudget)
{
    // A > B > C, then 1,021 more: the last has a chain of kMaxDepth transforms.
    Object* last = objects["C"];
    std::vector<Object*> chain;
    for (u32 depth = 3; depth < Transform::kMaxDepth; ++depth) {
        Object* next = Kernel::GetInstance()->GetObjectFactory()->CreateObject(ObjectType::kDummy, 0);
        ASSERT_TRUE(scene->AddObject(next));
        next->Release(); // the scene holds it
        ASSERT_TRUE(last->CreateAttributes(ObjectType::kGroup, true));
        ASSERT_TRUE(static_cast<ObjectGroupAttributes*>(last->GetAttributes(ObjectType::kGroup))->AddChild(next, false, -1));
        chain.push_back(next);
        last = next;
    }
    scene->SetObjectTag("L", last->GetID());
    // G holds two members, so below the last it would make the chain one too deep.
    RunHere("object.setParent(O('G'), O('T'), false)");
    ASSERT_EQ(objects["G"]->GetParent(), objects["T"]);
    constexpr int kCalls = 20000;
    LogBudget::Game().ResetForTesting();
    TransformWarnings().clear();
    Log::SetWarningCallback(&KeepTransformWarning);
    RunHere("for i = 1, " + std::to_string(kCalls) + " do object.setParent(O('G'), O('L'), false) end");
    Log::SetWarningCallback(nullptr);
    LogBudget::Game().ResetForTesting();
    EXPECT_EQ(objects["G"]->GetParent(), objects["T"]);
    EXPECT_FALSE(last->HasKinds(ObjectType::kGroup));
    const auto refusals = std::count(TransformWarnings().begin(), TransformWarnings().end(),
                                     "Transform: a parent chain deeper than 1024 transforms is refused");
    EXPECT_GT(refusals, 0);
    EXPECT_LT(refusals, kCalls / 2);
    // One level less is taken.
    RunHere("object.setParent(O('G'), object.getParent(O('L')), false)");
    EXPECT_EQ(objects["G"]->GetParent(), chain[chain.size() - 2]);
}

// Parenting holds the game budget: a group made for a link takes its record and the link its
// entries before they are made, given back as children leave and with the group. One byte short,
// setParent changes nothing: the object keeps the parent it had.
TEST_F(ObjectHierarchyTest, ParentingTakesItsGroupAndLinksFromTheGameBudget)
{
    const u64 group = ObjectGroupAttributes::GetGroupBytes();
    const u64 link = ObjectGroupAttributes::GetChildBytes();
    const u64 before = GameBudget::GetUsed();
    GameBudget::SetLimit(before + group + link - 1);
    RunHere("object.setParent(O('D'), O('T'), false)");
    EXPECT_EQ(objects["D"]->GetParent(), nullptr);
    EXPECT_FALSE(objects["T"]->HasKinds(ObjectType::kGroup));
    EXPECT_EQ(GameBudget::GetUsed(), before);
    GameBudget::SetLimit(0);
    RunHere("object.setParent(O('D'), O('T'), false)");
    ASSERT_EQ(objects["D"]->GetParent(), objects["T"]);
    EXPECT_EQ(GameBudget::GetUsed(), before + group + link);
    // C leaves B (whose group goes, having held nothing) for T: one more link.
    RunHere("object.setParent(O('C'), O('T'), false)");
    ASSERT_EQ(objects["C"]->GetParent(), objects["T"]);
    EXPECT_EQ(GameBudget::GetUsed(), before + group + 2 * link);
    // Refused, D stays under T.
    GameBudget::SetLimit(GameBudget::GetUsed() + group + link - 1);
    RunHere("object.setParent(O('D'), O('A'), false)");
    EXPECT_EQ(objects["D"]->GetParent(), objects["T"]);
    GameBudget::SetLimit(0);
    RunHere("object.setParent(O('D'), nil, false)");
    EXPECT_EQ(GameBudget::GetUsed(), before + group + link);
    RunHere("object.setParent(O('C'), nil, false)");
    EXPECT_FALSE(objects["T"]->HasKinds(ObjectType::kGroup));
    EXPECT_EQ(GameBudget::GetUsed(), before);
    GameBudget::Reset();
}

TEST_F(ObjectHierarchyTest, VisibilityAndReflectionThroughParents)
{
    const std::vector<std::pair<std::string, std::string>> steps = {
        {"object.setVisible(O('A'), true) object.setVisible(O('B'), true) object.setVisible(O('C'), true) return true", "true"},
        {"return object.isVisible(O('C'))", "true"},
        {"object.setVisible(O('A'), false) return object.isVisible(O('C'))", "false"},
        {"return object.isVisible(O('A'))", "false"},
        {"object.setVisible(O('A'), true) return object.isVisible(O('C'))", "true"},
        {"return object.canBeReflected(O('C'))", "true"},
        {"object.setCanBeReflected(O('A'), false) return object.canBeReflected(O('C'))", "false"},
        {"return object.canBeRefracted(O('C'))", "true"},
        {"object.setCanBeRefracted(O('B'), false) return object.canBeRefracted(O('C'))", "false"},
        {"return object.canBeRefracted(O('A'))", "true"},
        {"object.setCanBeOccluded(O('A'), false) return object.canBeOccluded(O('C'))", "true"},
        {"return object.canBeOccluded(O('A'))", "false"},
        {"return object.canBeReflected(nil)", "false"},
        {"object.enableDistanceClipping(O('D'), 0) return object.isVisible(nil)", "false"},
        {"object.setReceivesCustomAIEventsWhenInactive(O('D'), 1) "
         "return object.getReceivesCustomAIEventsWhenInactive(O('D'))",
         "true"},
    };
    for (const auto& [code, expected] : steps)
        EXPECT_EQ(RunHere("return tostring((function() " + code + " end)())"), expected) << code;
    // The number 0 is true as a boolean argument.
    EXPECT_TRUE(objects["D"]->HasFlags(Object::kFlagDistanceClipping));
    RunHere("object.enableDistanceClipping(O('D'), nil) object.setDistanceClippingThresholds(O('D'), 50, 10) "
            "object.setDistanceActivationThresholds(O('D'), 7, 3) object.setDistanceClippingFadeTime(O('D'), 2)");
    EXPECT_FALSE(objects["D"]->HasFlags(Object::kFlagDistanceClipping));
    EXPECT_EQ(objects["D"]->GetClippingInDistance(), 50.0f);
    EXPECT_EQ(objects["D"]->GetClippingOutDistance(), 10.0f);
    EXPECT_EQ(objects["D"]->GetActivationOutDistance(), 3.0f);
    EXPECT_EQ(objects["D"]->GetFadeTime(), 2.0f);

    RunHere("object.forceInactive(O('A'), true, true)");
    for (const char* tag : {"A", "B", "C"})
        EXPECT_TRUE(objects[tag]->HasFlags(Object::kFlagForcedInactive)) << tag;
    RunHere("object.forceInactive(O('G'), true, false)");
    EXPECT_FALSE(objects["G1"]->HasFlags(Object::kFlagForcedInactive));
}

// A handle of another kind where an object is expected names no object: nothing is read
// from the other kind's memory and nothing changes.
TEST_F(ObjectHierarchyTest, HandlesOfOtherKindsAreNoObjects)
{
    const std::string others = "local others = { object.getScene(O('A')), application.getCurrentUser(), 1, 'x', {} } ";
    RunHere(others + "for i = 1, 5 do local h = others[i] "
                     "object.setTranslation(h, 9, 9, 9, 0) object.setParent(O('D'), h, false) object.setVisible(h, false) "
                     "object.setParent(h, O('D'), false) object.addAIModel(h, 'Folder/Recorder') end");
    EXPECT_EQ(objects["D"]->GetParent(), nullptr);
    EXPECT_FALSE(objects["D"]->HasKinds(ObjectType::kGroup));
    EXPECT_EQ(RunHere(others + "local s = '' for i = 1, 5 do local h = others[i] "
                               "s = s .. object.getHashCode(h) .. tostring(object.isEqualTo(h, nil)) .. ' ' end return s"),
              "00000000true 00000000true 00000000true 00000000true 00000000true ");
    EXPECT_EQ(RunHere(others + "return native.describe(object.getTranslation(others[1], 0))"), "0,0,0");
}

} // namespace
