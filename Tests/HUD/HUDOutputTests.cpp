// Offscreen outputs: an element is listed once, and one that cannot be listed stays on the screen.
#include "HUDTestsSupport.h"

#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/Kernel/ResourceType.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderMap.h"

using namespace HUDTestsSupport;

namespace {

// Returning true makes the allocation fail; the tag test limits this to HUD memory, so other
// categories still allocate.
bool FailHUDAllocations(u32, MemoryTag tag) { return tag == MemoryCategory::HUD; }

class HUDOutputTest : public TreeFixture {
protected:
    void SetUp() override
    {
        TreeFixture::SetUp();
        // With this creator the name "Map" gives a render map without a file.
        ResourceFactory::SetCreator(ResourceType::RenderMap, &NamedRenderMap::Create);
    }
    void TearDown() override
    {
        // A failed ASSERT leaves a test body early, possibly with the injector still set, so it is
        // cleared before the tree is released.
        Memory::SetFailureInjector(nullptr);
        TreeFixture::TearDown();
        // The creator is static state shared with later tests, so the normal one goes back.
        ResourceFactory::SetCreator(ResourceType::RenderMap, &GFXRenderMap::Create);
    }
};

TEST_F(HUDOutputTest, AnElementIsListedOnceAndAFullListRefusesMore)
{
    HUDOutput output;
    HUDElement* a = tree->CreateComponent(HUDComponentType::Label, nullptr);
    HUDElement* b = tree->CreateComponent(HUDComponentType::Label, nullptr);
    EXPECT_TRUE(output.AddElement(a));
    EXPECT_FALSE(output.AddElement(a));
    ASSERT_EQ(output.GetElements().GetCount(), 1u);

    // The list grows by four: the fifth element needs memory that is not there.
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(output.AddElement(tree->CreateComponent(HUDComponentType::Label, nullptr)));
    // One element plus three more make four, so the block is full and adding b must grow it.
    Memory::SetFailureInjector(&FailHUDAllocations);
    EXPECT_FALSE(output.AddElement(b));
    Memory::SetFailureInjector(nullptr);
    EXPECT_EQ(output.GetElements().GetCount(), 4u);
    // A refused add leaves the list as it was: still four elements, without b.
    EXPECT_FALSE(output.Holds(b));

    // Index 7 is past the four elements and b was never listed, so both removals must change
    // nothing.
    output.RemoveElementAt(7);
    output.RemoveElement(b);
    EXPECT_EQ(output.GetElements().GetCount(), 4u);
    output.RemoveElement(a);
    ASSERT_EQ(output.GetElements().GetCount(), 3u);
    EXPECT_FALSE(output.Holds(a));
}

TEST_F(HUDOutputTest, AComponentTheOutputCannotListStaysOnTheScreen)
{
    std::vector<HUDElement*> held;
    // Four components fill the output's first block, so the next one has to allocate.
    for (int i = 0; i < 4; ++i) {
        held.push_back(tree->CreateComponent(HUDComponentType::Label, nullptr));
        ASSERT_TRUE(tree->SetComponentOffscreenOutput(held.back(), "Map"));
    }
    HUDElement* late = tree->CreateComponent(HUDComponentType::Label, nullptr);
    Memory::SetFailureInjector(&FailHUDAllocations);
    EXPECT_FALSE(tree->SetComponentOffscreenOutput(late, "Map"));
    Memory::SetFailureInjector(nullptr);
    ASSERT_EQ(tree->GetOutputCount(), 1u);
    EXPECT_EQ(tree->GetOutputAt(0)->GetElements().GetCount(), 4u);
    // The four listed components left the root list; late was refused and must still be there, or
    // it would be drawn nowhere.
    ASSERT_EQ(tree->GetRootList().GetCount(), 1u);
    EXPECT_EQ(tree->GetRootList()[0], late);
}

} // namespace
