#include "HUDTestsSupport.h"

#include "EngineCore/HighLevel/HUD/HUDCursor.h"
#include "EngineCore/Kernel/GameLimits.h"
#include "EngineCore/Kernel/INPDevice.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/Kernel/ResourceType.h"
#include "EngineCore/LowLevel/Graphics/GFXFont.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderMap.h"

#include <ctime>
#include <filesystem>
#include <string>
#include <utility>
#include <unistd.h>

using namespace HUDTestsSupport;

namespace {

class HUDTreeTest : public TreeFixture {
protected:
    void SetUp() override
    {
        TreeFixture::SetUp();
        // Render maps stand in for offscreen textures: any name gives one.
        ResourceFactory::SetCreator(ResourceType::RenderMap, &NamedRenderMap::Create);
    }
    void TearDown() override
    {
        TreeFixture::TearDown();
        ResourceFactory::SetCreator(ResourceType::RenderMap, &GFXRenderMap::Create);
        HUDTree::SetScreenMetricsOverride(nullptr);
    }
    HUDElement* Make(u8 kind = HUDComponentType::Label, const char* tag = nullptr, u8 z = 127)
    {
        HUDElement* c = tree->CreateComponent(kind, tag);
        if (c != nullptr)
            c->SetZOrder(z);
        return c;
    }
    std::vector<HUDElement*> Roots() const
    {
        return std::vector<HUDElement*>(tree->GetRootList().begin(), tree->GetRootList().end());
    }
};

} // namespace

TEST_F(HUDTreeTest, TagsAreUniquePerKindAndTheEmptyTagIsATag)
{
    HUDElement* tagged = Make(HUDComponentType::Label, "title");
    ASSERT_NE(tagged, nullptr);
    EXPECT_EQ(tree->CreateComponent(HUDComponentType::Button, "title"), nullptr);
    EXPECT_TRUE(Logged("Could not create component : tag 'title' already in use"));
    EXPECT_EQ(tree->GetComponentCount(), 1u);
    // The same tag names an action and a timer as well: each kind has its own table.
    ASSERT_NE(tree->CreateAction("title"), nullptr);
    EXPECT_EQ(tree->CreateAction("title"), nullptr);
    EXPECT_TRUE(Logged("Could not create action : tag 'title' already in use"));
    ASSERT_NE(tree->CreateTimer("title"), nullptr);
    EXPECT_EQ(tree->CreateTimer("title"), nullptr);
    EXPECT_TRUE(Logged("Could not create timer : tag 'title' already in use"));

    HUDElement* untagged = Make();
    HUDElement* empty = Make(HUDComponentType::Label, "");
    EXPECT_EQ(tree->GetComponentTag(untagged), nullptr);
    ASSERT_NE(tree->GetComponentTag(empty), nullptr);
    EXPECT_STREQ(tree->GetComponentTag(empty), "");
    EXPECT_EQ(tree->FindComponent(""), empty);
    EXPECT_EQ(tree->FindComponent("title"), tagged);
}

// Each item reads its tag from the table's key and goes by that key: the tables are not walked
// for it (200,000 tagged timers made each tag read and each destroy walk all of them). The
// tables move their entries as tags come and go, and the tags read stay right.
TEST_F(HUDTreeTest, TagsAreReadAndDroppedWithoutWalkingTheTables)
{
    constexpr int kCount = 64;
    // Made out of key order, so that entries go in before and between the ones kept.
    auto tagOf = [](int i) { return "t" + std::to_string(i * 37 % kCount); };
    std::vector<HUDElement*> components;
    std::vector<HUDAction*> actions;
    std::vector<HUDTimer*> timers;
    for (int i = 0; i < kCount; ++i) {
        components.push_back(Make(HUDComponentType::Label, tagOf(i).c_str()));
        actions.push_back(tree->CreateAction(tagOf(i).c_str()));
        timers.push_back(tree->CreateTimer(tagOf(i).c_str()));
        ASSERT_NE(components.back(), nullptr);
        ASSERT_NE(actions.back(), nullptr);
        ASSERT_NE(timers.back(), nullptr);
    }
    auto walks = [last = HUDTree::GetTagWalkCount()]() mutable {
        const u64 now = HUDTree::GetTagWalkCount();
        return now - std::exchange(last, now);
    };
    for (int i = 1; i < kCount; i += 2) {
        tree->DestroyComponent(components[i]);
        tree->DestroyAction(actions[i]);
        tree->DestroyTimer(timers[i]);
    }
    for (int i = 0; i < kCount; ++i) {
        const std::string tag = tagOf(i);
        if (i % 2 == 1) {
            EXPECT_EQ(tree->FindComponent(tag.c_str()), nullptr);
            EXPECT_EQ(tree->FindAction(tag.c_str()), nullptr);
            EXPECT_EQ(tree->FindTimer(tag.c_str()), nullptr);
            continue;
        }
        EXPECT_STREQ(tree->GetComponentTag(components[i]), tag.c_str());
        EXPECT_STREQ(tree->GetActionTag(actions[i]), tag.c_str());
        EXPECT_STREQ(tree->GetTimerTag(timers[i]), tag.c_str());
        EXPECT_EQ(tree->FindComponent(tag.c_str()), components[i]);
        EXPECT_EQ(tree->FindAction(tag.c_str()), actions[i]);
        EXPECT_EQ(tree->FindTimer(tag.c_str()), timers[i]);
    }
    EXPECT_EQ(walks(), 0u) << "tags are read and dropped by their keys";

    // A freed tag is taken again and read from its new item; untagged items have none.
    HUDTimer* again = tree->CreateTimer(tagOf(1).c_str());
    ASSERT_NE(again, nullptr);
    EXPECT_STREQ(tree->GetTimerTag(again), tagOf(1).c_str());
    EXPECT_EQ(tree->GetComponentTag(Make()), nullptr);
    EXPECT_EQ(tree->GetActionTag(tree->CreateAction(nullptr)), nullptr);
    EXPECT_EQ(tree->GetTimerTag(tree->CreateTimer(nullptr)), nullptr);
    // An item of another tree has no tag in this one, as when the tag table was searched.
    HUDTree* other = CORVANE_NEW(HUDTree, MemoryCategory::HUD);
    HUDTimer* foreign = other->CreateTimer("t0");
    EXPECT_EQ(tree->GetTimerTag(foreign), nullptr);
    EXPECT_STREQ(other->GetTimerTag(foreign), "t0");
    other->Release();
    EXPECT_EQ(walks(), 0u);
    // The validity check reads every entry, and the count shows it.
    EXPECT_TRUE(tree->CheckValidity());
    EXPECT_EQ(walks(), 3u * kCount / 2 + 1);
}

// Every HUD of a frame takes its input from one read of the device: a change the device takes
// after that read waits for the next frame, for every HUD alike, and the frame's key events go
// to the first HUD, as popping them from the device left none for the others.
TEST_F(HUDTreeTest, TheHUDsOfAFrameShareOneReadOfTheDevice)
{
    INPDevice* input = kernel->GetINPDevice();
    ASSERT_NE(input, nullptr);
    ASSERT_TRUE(input->IsInitialized());
    input->PlatformEnableKeyboard(0);
    INPDevice::Context& device = input->GetContext(0);
    device.keyboardEventsEnabled = 1;
    auto setKey = [&](u8 key) { device.keyState[key >> 5] |= 1u << (key & 31); };
    INPDevice::KeyboardEvent typed;
    typed.keyCode = 4;
    typed.character = 'e';
    typed.pressed = 1;
    device.keyboardEvents.PushBack(typed);
    setKey(3);
    HUDTree* second = CORVANE_NEW(HUDTree, MemoryCategory::HUD);
    ASSERT_NE(second, nullptr);
    const u64 reads = HUDTree::GetInputReadCount();
    {
        HUDTree::InputFrame frame;
        tree->UpdateFromInput(false, &frame);
        setKey(5);
        second->UpdateFromInput(false, &frame);
    }
    EXPECT_EQ(HUDTree::GetInputReadCount() - reads, 1u);
    for (HUDTree* hud : {tree, second}) {
        EXPECT_TRUE(HUDTree::KeyBit(hud->keysPressed, 3));
        EXPECT_TRUE(HUDTree::KeyBit(hud->keysPressed, 4)) << "the popped event set its key";
        EXPECT_FALSE(HUDTree::KeyBit(hud->keysDown, 5)) << "set after the frame's read";
    }
    ASSERT_EQ(tree->keyEvents.GetCount(), 1u);
    EXPECT_EQ(tree->keyEvents[0].keyCode, 4u);
    EXPECT_EQ(second->keyEvents.GetCount(), 0u);

    {
        HUDTree::InputFrame frame;
        tree->UpdateFromInput(false, &frame);
        second->UpdateFromInput(false, &frame);
    }
    EXPECT_EQ(HUDTree::GetInputReadCount() - reads, 2u);
    for (HUDTree* hud : {tree, second}) {
        EXPECT_TRUE(HUDTree::KeyBit(hud->keysPressed, 5));
        EXPECT_FALSE(HUDTree::KeyBit(hud->keysPressed, 3)) << "held, not pressed again";
        EXPECT_TRUE(HUDTree::KeyBit(hud->keysDown, 3));
        EXPECT_EQ(hud->keyEvents.GetCount(), 0u);
    }
    // A HUD read on its own reads the device for itself.
    second->UpdateFromInput(false);
    EXPECT_EQ(HUDTree::GetInputReadCount() - reads, 3u);
    second->Release();
}

// A pad that stays still is passed over by each HUD's read (most pads of most users are), and
// its readings are still the device's when it moves again: the moves and presses, and what was
// read before them, are those of reading every frame.
TEST_F(HUDTreeTest, AStillJoypadKeepsItsReadingsUntilItMoves)
{
    INPDevice* input = kernel->GetINPDevice();
    ASSERT_NE(input, nullptr);
    input->PlatformEnableJoypads(0);
    INPDevice::Joypad& device = input->GetContext(0).joypads[1];
    device.sticks[0] = Vector2(0.25f, -0.5f);
    device.buttons[3] = 0.75f;
    auto frame = [&] {
        HUDTree::InputFrame read;
        tree->UpdateFromInput(false, &read);
    };
    const HUDTree::JoypadState& pad = tree->joypads[1];
    frame();
    EXPECT_EQ(pad.stickMoved[0], 1u);
    EXPECT_EQ(pad.buttons, 1u << 3);
    EXPECT_EQ(pad.previousButtons, 0u);
    EXPECT_FLOAT_EQ(pad.values[3], 0.75f);
    for (int still = 0; still < 3; ++still) {
        frame();
        EXPECT_EQ(pad.stickMoved[0], 0u) << still;
        EXPECT_EQ(pad.previousButtons, 1u << 3) << still;
        EXPECT_FLOAT_EQ(pad.previousValues[3], 0.75f) << still;
    }
    device.sticks[0] = Vector2(1.0f, 0.0f);
    device.buttons[3] = 0.0f;
    frame();
    EXPECT_EQ(pad.stickMoved[0], 1u);
    EXPECT_EQ(pad.sticks[0], Vector2(1.0f, 0.0f));
    EXPECT_EQ(pad.previousSticks[0], Vector2(0.25f, -0.5f));
    EXPECT_EQ(pad.buttons, 0u);
    EXPECT_EQ(pad.previousButtons, 1u << 3);
    EXPECT_FLOAT_EQ(pad.previousValues[3], 0.75f);
    EXPECT_EQ(pad.values[3], 0.0f);
    frame();
    EXPECT_EQ(pad.stickMoved[0], 0u);
    EXPECT_EQ(pad.previousButtons, 0u);
}

TEST_F(HUDTreeTest, ZOrderIsKeptByInsertion)
{
    HUDElement* a = Make(HUDComponentType::Label, nullptr, 10);
    HUDElement* b = Make(HUDComponentType::Label, nullptr, 10);
    HUDElement* c = Make(HUDComponentType::Label, nullptr, 20);
    HUDElement* low = Make(HUDComponentType::Label, nullptr, 5);
    // Same z-order: the later one goes above (after).
    EXPECT_EQ(Roots(), (std::vector<HUDElement*>{low, a, b, c}));
    // Raising to a later sibling's value keeps its place before that sibling.
    a->SetZOrder(20);
    EXPECT_EQ(Roots(), (std::vector<HUDElement*>{low, b, a, c}));
    a->SetZOrder(21);
    EXPECT_EQ(Roots(), (std::vector<HUDElement*>{low, b, c, a}));
    a->SetZOrder(0);
    EXPECT_EQ(Roots(), (std::vector<HUDElement*>{a, low, b, c}));

    // Children follow the same rule inside their parent; a full sort keeps earlier order.
    HUDElement* box = Make(HUDComponentType::Container);
    box->AddChild(c);
    box->AddChild(b);
    EXPECT_EQ(box->children[0], b);
    c->zOrder = 1;
    tree->SortComponents(true);
    EXPECT_EQ(box->children[0], c);
    EXPECT_EQ(Roots(), (std::vector<HUDElement*>{a, low, box}));
}

TEST_F(HUDTreeTest, DestroyingAContainerLeavesNoTrace)
{
    HUDElement* box = Make(HUDComponentType::Container, "box");
    HUDElement* inner = Make(HUDComponentType::Container, "inner");
    HUDElement* first = Make(HUDComponentType::Button, "first");
    HUDElement* last = Make(HUDComponentType::Edit, "last");
    HUDElement* other = Make(HUDComponentType::Label, "other");
    box->AddChild(inner);
    inner->AddChild(first);
    box->AddChild(last);
    ASSERT_TRUE(tree->SetFocus(last));
    ASSERT_TRUE(tree->EnterModalMode(inner));
    ASSERT_TRUE(tree->EnterModalMode(first));
    tree->hovered = first;
    tree->pressed = inner;
    tree->clicked = box;
    tree->underCursor = last;
    tree->previousFocus = first;

    tree->DestroyComponent(box);
    EXPECT_EQ(tree->GetComponentCount(), 1u);
    EXPECT_EQ(Roots(), std::vector<HUDElement*>{other});
    EXPECT_TRUE(tree->GetModalStack().IsEmpty());
    for (const char* tag : {"box", "inner", "first", "last"})
        EXPECT_EQ(tree->FindComponent(tag), nullptr) << tag;
    EXPECT_EQ(tree->GetFocus(), nullptr);
    for (HUDElement* tracked : {tree->hovered, tree->pressed, tree->clicked, tree->underCursor, tree->previousFocus})
        EXPECT_EQ(tracked, nullptr);
    EXPECT_TRUE(tree->CheckValidity());
    // Stale handles are refused.
    tree->DestroyComponent(box);
    EXPECT_FALSE(tree->SetFocus(nullptr) && tree->GetFocus() != nullptr);
}

// A destroy walks only the programs that may name objects, and still empties what named the
// object; the whole tree going walks none, however many children and programs it holds.
TEST_F(HUDTreeTest, DestroysWalkOnlyProgramsThatNameObjects)
{
    HUDElement* box = Make(HUDComponentType::Container);
    std::vector<HUDElement*> labels;
    for (int i = 0; i < 8; ++i) {
        labels.push_back(Make());
        box->AddChild(labels.back());
    }
    std::vector<HUDAction*> numbers;
    for (int i = 0; i < 16; ++i) {
        numbers.push_back(tree->CreateAction(nullptr));
        Build(numbers.back()).op(1).n(1.0f).n(2.0f).n(3.0f).end();
    }
    HUDAction* target = tree->CreateAction(nullptr);
    HUDAction* naming = tree->CreateAction(nullptr);
    // Opcode, tag, 8 bytes named, end byte: the references sit at 2 and 13.
    Build(naming).op(1).p(labels[0]).end().op(2).p(target).end();
    auto named = [&](u32 at) {
        void* pointer;
        std::memcpy(&pointer, static_cast<const HUDAction*>(naming)->GetProgram().GetData() + at, sizeof(pointer));
        return pointer;
    };
    auto walks = [last = HUDAction::GetForgetWalkCount()]() mutable {
        const u64 now = HUDAction::GetForgetWalkCount();
        return now - std::exchange(last, now);
    };

    tree->DestroyComponent(labels[0]);
    EXPECT_EQ(walks(), 1u) << "a component going walks only the program naming objects";
    EXPECT_EQ(named(2), nullptr);
    EXPECT_EQ(named(13), target);
    tree->DestroyAction(numbers[0]);
    EXPECT_EQ(walks(), 1u) << "an action going walks only the program naming objects";
    tree->DestroyAction(target);
    EXPECT_EQ(walks(), 1u);
    EXPECT_EQ(named(13), nullptr);
    tree->DestroyAction(naming);
    walks();
    tree->DestroyComponent(labels[1]);
    EXPECT_EQ(walks(), 0u) << "a destroyed action leaves the walked list";

    HUDAction* again = tree->CreateAction(nullptr);
    Build(again).op(1).p(labels[2]).end();
    tree->DestroyAll();
    EXPECT_EQ(walks(), 0u) << "the whole tree going walks no program";
    EXPECT_EQ(tree->GetComponentCount(), 0u);
    EXPECT_EQ(tree->GetActionCount(), 0u);
}

TEST_F(HUDTreeTest, DestroyAllEmptiesEverythingAndTheTreeFillsAgain)
{
    HUDElement* shown = Make(HUDComponentType::Label, "shown");
    HUDElement* offscreen = Make(HUDComponentType::Label, "off");
    ASSERT_TRUE(tree->SetComponentOffscreenOutput(offscreen, "Map"));
    HUDAction* action = tree->CreateAction("act");
    Build(action).op(13).n(1000.0f).end();
    ASSERT_TRUE(tree->CallAction(action));
    HUDTimer* timer = tree->CreateTimer("tick");
    timer->action = action;
    tree->AddInputEventMapping(1, 2, 3, "Model");
    tree->SetDefaultOnClickAction(action);
    ASSERT_TRUE(tree->SetFocus(nullptr));
    tree->hovered = shown;
    tree->DestroyAll();
    EXPECT_EQ(tree->GetOutputCount(), 0u);
    EXPECT_EQ(tree->GetComponentCount(), 0u);
    EXPECT_EQ(tree->GetActionCount(), 0u);
    EXPECT_EQ(tree->GetTimerCount(), 0u);
    EXPECT_EQ(tree->GetInputEventMappingCount(), 0u);
    EXPECT_TRUE(tree->GetRunningActions().IsEmpty());
    EXPECT_TRUE(tree->GetRootList().IsEmpty());
    EXPECT_EQ(tree->hovered, nullptr);
    EXPECT_EQ(tree->FindAction("act"), nullptr);
    EXPECT_TRUE(tree->CheckValidity());
    // Refilled with the same tags.
    EXPECT_NE(Make(HUDComponentType::Label, "shown"), nullptr);
    EXPECT_NE(tree->CreateAction("act"), nullptr);
    EXPECT_NE(tree->CreateTimer("tick"), nullptr);
}

// The tree holds its default font by a reference of its own: the font outlives the caller's
// reference, and the tree lets go of it when it is replaced, cleared or the tree is emptied.
TEST_F(HUDTreeTest, DefaultFontIsHeldByTheTreesOwnReference)
{
    auto* font = static_cast<GFXFont*>(GFXFont::Create());
    auto* other = static_cast<GFXFont*>(GFXFont::Create());
    ASSERT_NE(font, nullptr);
    ASSERT_NE(other, nullptr);
    tree->SetDefaultFont(font);
    EXPECT_EQ(font->GetRefCount(), 2u);
    tree->SetDefaultFont(font);
    EXPECT_EQ(font->GetRefCount(), 2u) << "setting the same font again takes no second reference";
    tree->SetDefaultFont(other);
    EXPECT_EQ(font->GetRefCount(), 1u);
    EXPECT_EQ(other->GetRefCount(), 2u);
    tree->SetDefaultFont(nullptr);
    EXPECT_EQ(other->GetRefCount(), 1u);
    EXPECT_EQ(tree->GetDefaultFont(), nullptr);
    tree->SetDefaultFont(font);
    tree->DestroyAll();
    EXPECT_EQ(font->GetRefCount(), 1u);
    EXPECT_EQ(tree->GetDefaultFont(), nullptr);
    // With the caller's reference gone, the tree's keeps the font alive until the tree goes.
    tree->SetDefaultFont(other);
    other->Release();
    EXPECT_EQ(tree->GetDefaultFont()->GetRefCount(), 1u);
    font->Release();
}

TEST_F(HUDTreeTest, ValidityCheckReportsDanglingReferences)
{
    EXPECT_TRUE(tree->CheckValidity());
    EXPECT_TRUE(Lines().empty());
    HUDAction* gone = tree->CreateAction(nullptr);
    HUDTimer* timer = tree->CreateTimer(nullptr);
    timer->action = gone;
    HUDElement* button = Make(HUDComponentType::Button);
    button->secondKindAction = gone;
    button->eventActions[HUDElement::kKeyUp] = gone;
    // Destroying the action empties what named it.
    tree->DestroyAction(gone);
    EXPECT_TRUE(tree->CheckValidity());
    EXPECT_EQ(timer->action, nullptr);
    EXPECT_EQ(button->secondKindAction, nullptr);
    EXPECT_EQ(button->eventActions[HUDElement::kKeyUp], nullptr);
    // References written afterwards still dangle, and the check reports them.
    timer->action = gone;
    button->secondKindAction = gone;
    button->eventActions[HUDElement::kKeyUp] = gone; // key actions are not checked
    EXPECT_FALSE(tree->CheckValidity());
    EXPECT_EQ(Lines(), (std::vector<std::string>{"Timer 0 is referencing an action that has been destroyed",
                                                 "Component 0 is referencing an action that has been destroyed"}));
    // Calling a destroyed action through a timer is refused.
    timer->Start();
    timer->interval = 0.0f;
    Frame(0.1f);
    EXPECT_TRUE(tree->GetRunningActions().IsEmpty());
}

TEST_F(HUDTreeTest, NewComponentsHaveTheirDefaultsAndKindsSetTheirFlags)
{
    HUDElement* c = Make(HUDComponentType::Label);
    EXPECT_EQ(c->flags, HUDElement::kFlagVisible);
    EXPECT_EQ(c->zOrder, 127);
    EXPECT_EQ(c->opacity, 255);
    EXPECT_EQ(c->backgroundColor, 0x444444CCu);
    EXPECT_EQ(c->foregroundColor, 0xFFFFFFFFu);
    EXPECT_EQ(c->borderColor, 0x000000FFu);
    EXPECT_EQ(c->editMaximumLength, 1024);
    EXPECT_EQ(c->sliderMaximum, 255);
    EXPECT_FLOAT_EQ(c->ellipseMaxAngle, 6.2831855f);

    struct Case {
        u8 kind;
        u32 flags;
    };
    const u32 interactive = HUDElement::kFlagVisible | HUDElement::kFlagActive | HUDElement::kFlagFocusable;
    for (Case k : {Case{HUDComponentType::Container, HUDElement::kFlagVisible | HUDElement::kFlagActive},
                   Case{HUDComponentType::Button, interactive}, Case{HUDComponentType::List, interactive},
                   Case{HUDComponentType::Edit, interactive}, Case{HUDComponentType::Slider, interactive},
                   Case{HUDComponentType::Check, interactive}, Case{HUDComponentType::Picture, HUDElement::kFlagVisible},
                   Case{HUDComponentType::Progress, HUDElement::kFlagVisible}, Case{99, HUDElement::kFlagVisible}})
        EXPECT_EQ(Make(k.kind)->flags, k.flags) << int(k.kind);

    // A list gets one column; turning it into a label drops items and columns, and a button
    // made a label keeps its flags.
    HUDElement* list = Make(HUDComponentType::List);
    ASSERT_EQ(list->listColumns.GetCount(), 1u);
    EXPECT_FLOAT_EQ(list->listColumns[0].width, 1.0f);
    list->AddListItem("a", nullptr);
    list->SetType(HUDComponentType::Label);
    EXPECT_EQ(list->listItems.GetCount(), 0u);
    EXPECT_EQ(list->listColumns.GetCount(), 0u);
    HUDElement* button = Make(HUDComponentType::Button);
    button->SetType(HUDComponentType::Label);
    EXPECT_EQ(button->flags, interactive);
}

TEST_F(HUDTreeTest, FocusIsLostByHidingShrinkingOrClearingTheFocusedComponentOnly)
{
    HUDElement* a = Make(HUDComponentType::Button);
    HUDElement* b = Make(HUDComponentType::Button);
    HUDElement* label = Make(HUDComponentType::Label);
    EXPECT_FALSE(tree->SetFocus(label));
    using Change = void (*)(HUDElement*);
    for (Change change : {Change([](HUDElement* c) { c->SetVisible(false); }),
                          Change([](HUDElement* c) { c->SetActive(false); }),
                          Change([](HUDElement* c) { c->SetOpacity(0); }),
                          Change([](HUDElement* c) { c->SetSize(Vector2(0.0f, 0.0f)); })}) {
        auto restore = [a] {
            a->flags |= HUDElement::kFlagVisible | HUDElement::kFlagActive;
            a->opacity = 255;
            a->size = Vector2(1.0f, 1.0f);
        };
        restore();
        ASSERT_TRUE(tree->SetFocus(b));
        change(a);
        EXPECT_EQ(tree->GetFocus(), b);
        restore();
        ASSERT_TRUE(tree->SetFocus(a));
        change(a);
        EXPECT_EQ(tree->GetFocus(), nullptr);
    }
    // Hidden components cannot take the focus; the previous one stays.
    ASSERT_TRUE(tree->SetFocus(b));
    a->SetVisible(false);
    EXPECT_FALSE(tree->SetFocus(a));
    EXPECT_EQ(tree->GetFocus(), b);
    // The modal stack refuses duplicates.
    EXPECT_TRUE(tree->EnterModalMode(b));
    EXPECT_FALSE(tree->EnterModalMode(b));
    EXPECT_TRUE(tree->LeaveModalMode(b));
    EXPECT_TRUE(tree->GetModalStack().IsEmpty());
}

TEST_F(HUDTreeTest, HierarchyMovesChildrenBetweenParentsAndRoots)
{
    HUDElement* one = Make(HUDComponentType::Container);
    HUDElement* two = Make(HUDComponentType::Container);
    HUDElement* label = Make(HUDComponentType::Label);
    HUDElement* child = Make(HUDComponentType::Button);
    label->AddChild(child);
    EXPECT_TRUE(Logged("Trying to add a child to an element that is not a container"));
    EXPECT_EQ(child->parent, nullptr);
    one->AddChild(child);
    two->AddChild(child);
    EXPECT_TRUE(one->children.IsEmpty());
    EXPECT_EQ(child->parent, two);
    EXPECT_EQ(Roots(), (std::vector<HUDElement*>{one, two, label}));
    // A parent cannot become the child of its own descendant.
    child->SetType(HUDComponentType::Container);
    child->AddChild(two);
    EXPECT_EQ(two->parent, nullptr);
    two->RemoveChild(child);
    EXPECT_EQ(Roots(), (std::vector<HUDElement*>{one, two, label, child}));
}

// Putting each new container in the last one made builds a chain without walking up it: a new
// component has no children, so it cannot be an ancestor of where it goes.
TEST_F(HUDTreeTest, AChainOfNewContainersIsBuiltWithoutWalkingIt)
{
    constexpr u32 kDepth = 20000;
    const u32 limit = GameLimits::GetHUDComponentsPerUser();
    GameLimits::SetHUDComponentsPerUser(kDepth);
    std::vector<HUDElement*> chain{Make(HUDComponentType::Container)};
    timespec before{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &before);
    for (u32 i = 1; i < kDepth; ++i) {
        chain.push_back(Make(HUDComponentType::Container));
        chain[i - 1]->AddChild(chain[i]);
    }
    timespec after{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &after);
    GameLimits::SetHUDComponentsPerUser(limit);
    // A fault limit, many times what the chain takes under the sanitizers.
    EXPECT_LT(double(after.tv_sec - before.tv_sec) + double(after.tv_nsec - before.tv_nsec) * 1e-9, 5.0);
    ASSERT_EQ(chain.size(), kDepth);
    ASSERT_NE(chain.back(), nullptr);
    EXPECT_EQ(chain.back()->parent, chain[kDepth - 2]);
    EXPECT_EQ(Roots(), std::vector<HUDElement*>{chain.front()});
    // The chain's top still cannot go under its bottom.
    chain.back()->AddChild(chain.front());
    EXPECT_EQ(chain.front()->parent, nullptr);
}

TEST_F(HUDTreeTest, OutputsHoldParentlessComponentsInOneListAtATime)
{
    HUDElement* a = Make();
    HUDElement* b = Make();
    HUDElement* box = Make(HUDComponentType::Container);
    HUDElement* child = Make();
    box->AddChild(child);
    EXPECT_FALSE(tree->SetComponentOffscreenOutput(child, "Map"));
    ASSERT_TRUE(tree->SetComponentOffscreenOutput(a, "Map"));
    ASSERT_TRUE(tree->SetComponentOffscreenOutput(b, "Map"));
    EXPECT_FALSE(tree->SetComponentOffscreenOutput(b, "Map"));
    ASSERT_EQ(tree->GetOutputCount(), 1u);
    EXPECT_EQ(tree->GetOutputAt(0)->GetElements().GetCount(), 2u);
    EXPECT_EQ(Roots(), std::vector<HUDElement*>{box});
    EXPECT_TRUE(tree->EnableOffscreenOutput("Map", false));
    EXPECT_FALSE(tree->EnableOffscreenOutput("None", true));

    // Moving into another output takes it out of the first one.
    ASSERT_TRUE(tree->SetComponentOffscreenOutput(b, "Other"));
    u32 holders = 0;
    for (u32 i = 0; i < tree->GetOutputCount(); ++i)
        holders += tree->GetOutputAt(i)->Holds(b) ? 1 : 0;
    EXPECT_EQ(holders, 1u);

    // Back to the screen: appended to the roots, and an emptied output goes away.
    ASSERT_TRUE(tree->SetComponentOffscreenOutput(a, ""));
    ASSERT_TRUE(tree->SetComponentOffscreenOutput(b, ""));
    EXPECT_EQ(tree->GetOutputCount(), 0u);
    EXPECT_EQ(Roots(), (std::vector<HUDElement*>{box, a, b}));
    EXPECT_FALSE(tree->SetComponentOffscreenOutput(a, ""));
    // Destroying a component held by an output empties it too.
    ASSERT_TRUE(tree->SetComponentOffscreenOutput(a, "Map"));
    tree->DestroyComponent(a);
    EXPECT_EQ(tree->GetOutputCount(), 0u);
}

TEST_F(HUDTreeTest, ViewportSetsTheAspectFactors)
{
    struct Case {
        HUDTree::ScreenMetrics metrics;
        f32 viewport[4];
        f32 aspect;
        f32 inverse;
    };
    const Case cases[] = {
        {{200, 100, 0, 1.0f}, {0, 0, 1, 1}, 2.0f, 0.5f},
        {{200, 100, 90, 1.0f}, {0, 0, 1, 1}, 0.5f, 2.0f},
        {{200, 100, -90, 1.0f}, {0, 0, 0.5f, 1}, 1.0f, 1.0f},
        {{200, 100, 0, 0.5f}, {0, 0, 1, 1}, 1.0f, 1.0f},
        {{200, 100, 0, 1.0f}, {0, 0, 0, 1}, 0.0f, 0.0f},
        {{0, 0, 0, 1.0f}, {0, 0, 1, 1}, 0.0f, 0.0f},
    };
    for (const Case& c : cases) {
        HUDTree::SetScreenMetricsOverride(&c.metrics);
        tree->SetViewport(c.viewport);
        EXPECT_FLOAT_EQ(tree->GetAspectFactor(), c.aspect);
        EXPECT_FLOAT_EQ(tree->GetInverseAspectFactor(), c.inverse);
    }
}

TEST_F(HUDTreeTest, GeometryFollowsOriginsParentsAndAspectInvariance)
{
    struct Case {
        u8 origin;
        Vector2 position;
        Vector2 size;
        bool invariant;
        f32 k;
        Vector2 local;
        Vector2 screen;
    };
    const Case cases[] = {
        {7, {-1, -1}, {1, 1}, false, 1.0f, {0, 0}, {-0.5f, -0.5f}},   // bottom-left quarter
        {7, {-1, -1}, {1, 1}, false, 1.0f, {1, 1}, {0.0f, 0.0f}},
        {0, {0, 0}, {1, 1}, true, 0.5f, {1, 1}, {0.25f, 0.5f}},        // square on a wide screen
        {1, {0, 0}, {1, 1}, false, 1.0f, {-1, 0}, {0.0f, 0.0f}},       // left origin
        {6, {1, 1}, {0.5f, 0.5f}, false, 1.0f, {1, 1}, {1.0f, 1.0f}},  // top-right origin
        {42, {0.5f, 0}, {1, 1}, false, 1.0f, {0, 0}, {0.5f, 0.0f}},    // unknown origin is the centre
    };
    for (const Case& c : cases) {
        HUDElement* e = Make();
        e->origin = c.origin;
        e->position = c.position;
        e->size = c.size;
        if (c.invariant)
            e->flags |= HUDElement::kFlagAspectInvariant;
        Vector2 p = e->LocalToScreenSpace(c.local, c.k);
        EXPECT_FLOAT_EQ(p.x, c.screen.x) << int(c.origin);
        EXPECT_FLOAT_EQ(p.y, c.screen.y) << int(c.origin);
        f32 s = 1.0f;
        Vector2 back = e->ScreenToLocalSpace(p, s, c.k);
        EXPECT_NEAR(back.x, c.local.x, 1e-6f);
        EXPECT_NEAR(back.y, c.local.y, 1e-6f);
    }

    // A child of size (2, 2) covers its parent; matching inside a half-width container doubles.
    HUDElement* box = Make(HUDComponentType::Container);
    box->position = Vector2(-0.5f, 0.0f);
    box->size = Vector2(1.0f, 2.0f);
    HUDElement* child = Make();
    box->AddChild(child);
    child->size = Vector2(2.0f, 2.0f);
    Vector2 corner = child->LocalToScreenSpace(Vector2(1, 1), 1.0f);
    EXPECT_FLOAT_EQ(corner.x, 0.0f);
    EXPECT_FLOAT_EQ(corner.y, 1.0f);
    HUDElement* other = Make();
    other->position = Vector2(0.5f, 0.5f);
    other->size = Vector2(0.5f, 0.5f);
    child->MatchScreenSpaceWidth(other);
    EXPECT_FLOAT_EQ(child->size.x, 1.0f);
    // Matching the centre of a left-origin component puts its left edge on the other's centre.
    HUDElement* left = Make();
    left->origin = 1;
    left->size = Vector2(0.4f, 0.4f);
    left->MatchScreenSpaceCenter(other);
    EXPECT_FLOAT_EQ(left->position.x, 0.5f);
    EXPECT_FLOAT_EQ(left->position.y, 0.5f);
    // Components of another tree are not matched.
    HUDTree* foreign = CORVANE_NEW(HUDTree, MemoryCategory::HUD);
    HUDElement* stranger = foreign->CreateComponent(HUDComponentType::Label, nullptr);
    stranger->position = Vector2(0.9f, 0.9f);
    left->MatchScreenSpaceCenter(stranger);
    EXPECT_FLOAT_EQ(left->position.x, 0.5f);
    foreign->Release();
}

// The selection is kept in item order through removals before, at and after selected items,
// selections out of order and the switch to single selection.
TEST_F(HUDTreeTest, ListSelectionFollowsRemovalsInItemOrder)
{
    HUDElement* list = Make(HUDComponentType::List);
    for (int i = 0; i < 6; ++i)
        list->AddListItem("item", nullptr);
    auto selected = [list] {
        std::string out;
        for (u32 n = 0; n < list->GetListSelectedItemCount(); ++n)
            out += std::to_string(list->GetListSelectedItemAt(n)) + " ";
        return out;
    };
    for (u32 i : {5u, 1u, 3u})
        list->SelectListItemAt(i, true);
    EXPECT_EQ(selected(), "1 3 5 ");
    list->RemoveListItemAt(3);
    EXPECT_EQ(selected(), "1 4 ");
    list->RemoveListItemAt(0);
    list->AddListItem("new", nullptr);
    EXPECT_EQ(selected(), "0 3 ");
    list->SelectListItemAt(4, true);
    list->SelectListItemAt(2, true);
    list->SelectListItemAt(0, false);
    EXPECT_EQ(selected(), "2 3 4 ");
    list->EnableListSingleSelection(true);
    list->SelectListItemAt(1, true);
    EXPECT_EQ(selected(), "1 ");
    list->RemoveAllListItems();
    EXPECT_EQ(selected(), "");
}

TEST_F(HUDTreeTest, ListSelectionRules)
{
    HUDElement* list = Make(HUDComponentType::List);
    for (int i = 0; i < 6; ++i)
        list->AddListItem("item", nullptr);
    // Multiple selection.
    EXPECT_TRUE(list->SelectListItemAt(2, true));
    EXPECT_FALSE(list->SelectListItemAt(2, true));
    EXPECT_TRUE(list->SelectListItemAt(5, true));
    EXPECT_EQ(list->GetListSelectedItemCount(), 2u);
    EXPECT_EQ(list->GetListSelectedItemAt(1), 5u);
    EXPECT_EQ(list->GetListSelectedItemAt(2), HUDElement::kNoIndex);
    EXPECT_FALSE(list->SelectListItemAt(6, true));
    // Single selection: selecting deselects the others, even when the new one is refused.
    list->EnableListSingleSelection(true);
    EXPECT_TRUE(list->SelectListItemAt(0, true));
    EXPECT_EQ(list->GetListSelectedItemCount(), 1u);
    list->DisableListItemSelectionAt(3, true);
    EXPECT_FALSE(list->SelectListItemAt(3, true));
    EXPECT_EQ(list->GetListSelectedItemCount(), 0u);
    ASSERT_TRUE(list->SelectListItemAt(1, true));
    list->EnableListSingleSelectionToggling(false);
    EXPECT_FALSE(list->SelectListItemAt(1, false));
    EXPECT_FALSE(list->ToggleListItemSelectionAt(1));
    list->EnableListSingleSelectionToggling(true);
    EXPECT_TRUE(list->ToggleListItemSelectionAt(1));
    EXPECT_EQ(list->GetListSelectedItemCount(), 0u);
    // Disabling a selected item deselects it; disabling the list deselects all.
    list->EnableListSingleSelection(false);
    list->SelectListAllItems(true);
    EXPECT_EQ(list->GetListSelectedItemCount(), 5u);
    list->DisableListItemSelectionAt(0, true);
    EXPECT_EQ(list->GetListSelectedItemCount(), 4u);
    list->EnableListSelection(false);
    EXPECT_EQ(list->GetListSelectedItemCount(), 0u);
}

TEST_F(HUDTreeTest, ListCellsScrollingAndVisibleItems)
{
    HUDElement* list = Make(HUDComponentType::List);
    for (int i = 0; i < 4; ++i)
        list->AddListItem("x", nullptr);
    EXPECT_FLOAT_EQ(list->GetListMaxVerticalScrollPos(), 0.0f);
    list->SetListVerticalScrollPos(0.5f);
    EXPECT_FLOAT_EQ(list->GetListVerticalScrollTargetPos(), 0.0f);
    for (int i = 0; i < 6; ++i)
        list->AddListItem("x", nullptr);
    EXPECT_FLOAT_EQ(list->GetListMaxVerticalScrollPos(), 0.2f);
    list->SetListVerticalScrollPos(5.0f);
    EXPECT_FLOAT_EQ(list->GetListVerticalScrollPos(), 0.2f);
    list->SetListVerticalScrollPos(-1.0f);
    EXPECT_FLOAT_EQ(list->GetListVerticalScrollPos(), 0.0f);
    list->ScrollListDown();
    EXPECT_FLOAT_EQ(list->GetListVerticalScrollPos(), 0.1f);
    f32 fraction = 0.0f;
    EXPECT_EQ(list->GetListFirstVisibleItem(fraction), 1);
    list->ScrollListUp();
    list->ScrollListUp();
    EXPECT_FLOAT_EQ(list->GetListVerticalScrollPos(), 0.0f);
    EXPECT_EQ(list->GetListLastVisibleItem(fraction), 8);
    // Smooth scrolling moves the displayed position 5 x dt of the way each frame.
    list->EnableListSmoothScrolling(true);
    list->SetListVerticalScrollPos(0.2f);
    EXPECT_FLOAT_EQ(list->GetListVerticalScrollPos(), 0.0f);

    // Texts fill to the column; a cell child is destroyed with its item.
    list->SetListItemTextAt(0, 3, "d");
    ASSERT_EQ(list->listItems[0].texts.GetCount(), 4u);
    EXPECT_STREQ(list->listItems[0].texts[1].GetBuffer(), "");
    HUDElement* cell = Make(HUDComponentType::Button, "cell");
    list->SetListItemChildAt(0, 1, cell);
    EXPECT_EQ(cell->parent, list);
    list->RemoveListItemAt(0);
    EXPECT_EQ(tree->FindComponent("cell"), nullptr);
    EXPECT_TRUE(list->children.IsEmpty());
    EXPECT_TRUE(tree->CheckValidity());
    list->RemoveAllListItems();
    EXPECT_FLOAT_EQ(list->GetListVerticalScrollTargetPos(), 0.0f);
}

TEST_F(HUDTreeTest, EditCaretWalksUTF8Characters)
{
    HUDElement* edit = Make(HUDComponentType::Edit);
    edit->SetEditTextEncoding(1);
    edit->SetEditText("\xC3\xA9z"); // e acute, then z
    EXPECT_EQ(edit->editCursor, 3);
    edit->SetEditCursorPosition(0, false);
    edit->MoveEditCursorRight();
    EXPECT_EQ(edit->editCursor, 2);
    edit->SetEditCursorPosition(3, false);
    EXPECT_EQ(edit->GetEditCursorPosition(true), 2);
    edit->MoveEditCursorLeft();
    EXPECT_EQ(edit->editCursor, 2);
    EXPECT_STREQ(edit->GetEditTextBeforeCursor().GetBuffer(), "\xC3\xA9");
    EXPECT_STREQ(edit->GetEditTextAfterCursor().GetBuffer(), "z");
    edit->DeleteEditCharacterBeforeCursor();
    EXPECT_STREQ(edit->text.GetBuffer(), "z");
    EXPECT_EQ(edit->editCursor, 0);
    edit->SetEditCursorPosition(1, true);
    EXPECT_EQ(edit->editCursor, 1);
    EXPECT_STREQ(edit->GetEditTextBeforeCursor().GetBuffer(), "");
    EXPECT_STREQ(edit->GetEditTextAfterCursor().GetBuffer(), "");
    const u8 euro[3] = {0xE2, 0x82, 0xAC};
    edit->InsertEditBytes(euro, 3);
    EXPECT_STREQ(edit->text.GetBuffer(), "z\xE2\x82\xAC");
    EXPECT_EQ(edit->editCursor, 4);
    edit->SetEditCursorPosition(1, false);
    edit->DeleteEditCharacterAtCursor();
    EXPECT_STREQ(edit->text.GetBuffer(), "z");
    // A stray continuation byte is not walked over.
    edit->SetEditText("\x80" "a");
    edit->SetEditCursorPosition(0, false);
    edit->MoveEditCursorRight();
    EXPECT_EQ(edit->editCursor, 0);

    // Maximum length: texts are cut, and inserting needs room for the whole sequence.
    std::string longText(2000, 'a');
    edit->SetEditText(longText.c_str());
    EXPECT_EQ(edit->text.GetCharacterCount(), 1024u);
    EXPECT_EQ(edit->editCursor, 1024);
    u32 generation = edit->layoutGeneration;
    edit->SetEditText(edit->text);
    EXPECT_EQ(edit->layoutGeneration, generation);
    edit->editMaximumLength = 1026;
    edit->InsertEditBytes(euro, 3);
    EXPECT_EQ(edit->text.GetCharacterCount(), 1024u);
    edit->InsertEditCharacter('b');
    EXPECT_EQ(edit->text.GetCharacterCount(), 1025u);
}

TEST_F(HUDTreeTest, SliderThumbFollowsValueAndDirection)
{
    HUDElement* slider = Make(HUDComponentType::Slider);
    struct Case {
        u8 direction;
        i32 value;
        f32 k;
        Vector2 min;
        Vector2 max;
    };
    const Case cases[] = {
        {0, 0, 0.25f, {0, 0}, {0.25f, 1}},
        {1, 0, 0.25f, {0.75f, 0}, {1, 1}},
        {2, 0, 4.0f, {0, 0}, {1, 0.25f}},
        {0, 128, 0.25f, {0.37647063f, 0}, {0.62647063f, 1}},
        {3, 255, 4.0f, {0, 0}, {1, 0.25f}},
        {9, 10, 0.25f, {0, 0}, {1, 1}},
    };
    for (const Case& c : cases) {
        slider->direction = c.direction;
        slider->SetSliderValue(c.value);
        Vector2 lo = slider->GetSliderThumbMin(c.k);
        Vector2 hi = slider->GetSliderThumbMax(c.k);
        EXPECT_NEAR(lo.x, c.min.x, 1e-6f) << int(c.direction);
        EXPECT_NEAR(lo.y, c.min.y, 1e-6f) << int(c.direction);
        EXPECT_NEAR(hi.x, c.max.x, 1e-6f) << int(c.direction);
        EXPECT_NEAR(hi.y, c.max.y, 1e-6f) << int(c.direction);
    }
    slider->SetSliderValue(300);
    EXPECT_EQ(slider->sliderValue, 255);
    // An empty range: the thumb sits at the start and the value is the minimum.
    slider->sliderMinimum = slider->sliderMaximum = 40;
    slider->SetSliderValue(90);
    slider->direction = 0;
    EXPECT_EQ(slider->sliderValue, 40);
    EXPECT_FLOAT_EQ(slider->GetSliderThumbMin(0.25f).x, 0.0f);
    EXPECT_FLOAT_EQ(slider->GetSliderThumbMax(0.25f).x, 0.25f);
}

TEST_F(HUDTreeTest, CursorResourcesLoadNothingAndSaveEmptyFiles)
{
    const std::string folder = ::testing::TempDir() + "corvane_hud_" + std::to_string(getpid()) + "/";
    std::filesystem::create_directories(folder);
    kernel->SetDataFolder(folder.c_str());
    EXPECT_EQ(kernel->GetResourceFactory()->GetResource(ResourceType::Cursor, "Arrow", String(), true), nullptr);
    Resource* cursor = HUDCursor::Create();
    ASSERT_NE(cursor, nullptr);
    const std::string file = folder + "cursor.cur";
    EXPECT_TRUE(cursor->Save(file.c_str()));
    EXPECT_TRUE(std::filesystem::exists(file));
    EXPECT_EQ(std::filesystem::file_size(file), 0u);
    EXPECT_FALSE(cursor->Save((folder + "missing/dir/cursor.cur").c_str()));
    EXPECT_TRUE(Logged("Could not save HUDCursor '" + folder + "missing/dir/cursor.cur'"));
    cursor->Release();
    kernel->SetDataFolder("");
    std::filesystem::remove_all(folder);
}
