// Offscreen HUD outputs drawn into their render maps on Mesa's OpenGL ES 2.0 driver, through the
// map's own framebuffer or through a copy of the target's corner, read back from the map.
#include "HUDRenderingSupport.h"
#include "RenderMapTestSupport.h"

#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/Kernel/ResourceType.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderMap.h"

using namespace HUDRenderingSupport;
using RenderMapTestSupport::Extent;
using RenderMapTestSupport::ReadTexture;

namespace {

constexpr u32 kTransparent = 0x00000000u;

class HUDOutputDrawTest : public HUDDrawTest {
protected:
    void SetUp() override
    {
        HUDDrawTest::SetUp();
        ResourceFactory::SetCreator(ResourceType::RenderMap, &RenderMapTestSupport::FileLessRenderMap::Create);
        caps = device->GetCapabilities();
    }
    void TearDown() override
    {
        if (device != nullptr)
            device->GetCapabilities() = caps;
        ResourceFactory::SetCreator(ResourceType::RenderMap, &GFXRenderMap::Create);
        HUDDrawTest::TearDown();
    }

    // A root component moved into the output named `name`, whose map gets the desired size.
    HUDElement* OutputComponent(const char* name, u16 width, u16 height, Vector2 position, Vector2 size, u32 color)
    {
        HUDElement* e = Component(HUDComponentType::Picture, nullptr, position, size, color);
        EXPECT_TRUE(tree->SetComponentOffscreenOutput(e, String(name)));
        GFXRenderMap* map = Map();
        if (map != nullptr) {
            map->SetWidth(width);
            map->SetHeight(height);
        }
        return e;
    }
    // The map of the tree's only output.
    GFXRenderMap* Map()
    {
        return tree->GetOutputCount() == 1 ? tree->GetOutputAt(0)->GetRenderMap() : nullptr;
    }

    // One frame's outputs; the map's picture read back.
    std::vector<u8> DrawOutputs()
    {
        manager.AddTree(tree);
        EXPECT_TRUE(manager.RenderOffscreenOutputs());
        manager.Clear();
        GFXRenderMap* map = Map();
        if (map == nullptr || map->GetTexture() == nullptr)
            return {};
        return ReadTexture(map->GetTexture());
    }
    static u32 Texel(const std::vector<u8>& picture, u32 width, u32 x, u32 y)
    {
        const u8* p = &picture[(size_t(y) * width + x) * 4];
        return u32(p[0]) << 24 | u32(p[1]) << 16 | u32(p[2]) << 8 | p[3];
    }

    GFXDevice::Capabilities caps{};
};

// Through the map's framebuffer and through a copy alike: the map gets the component, an aspect-
// invariant square stays square in a map twice as wide as high, and the area around it is
// transparent black.
TEST_F(HUDOutputDrawTest, ASquareStaysSquareInAMapThatIsNot)
{
    OutputComponent("Wide", 32, 16, {0.0f, 0.0f}, {1.0f, 1.0f}, 0xFF0000FFu)->flags |= HUDElement::kFlagAspectInvariant;
    for (const bool copy : {false, true}) {
        device->GetCapabilities().bRenderTargetObjects = copy ? 0 : caps.bRenderTargetObjects;
        const std::vector<u8> picture = DrawOutputs();
        device->GetCapabilities() = caps;
        ASSERT_EQ(picture.size(), 32u * 16u * 4u) << copy;
        const std::array<int, 4> box = Extent(picture, 32, 16, kTransparent);
        // Half the map's height, centred: 8 x 8 pixels.
        EXPECT_EQ(box[2] - box[0] + 1, 8) << (copy ? "copied" : "offscreen");
        EXPECT_EQ(box[3] - box[1] + 1, 8) << (copy ? "copied" : "offscreen");
        EXPECT_EQ(Texel(picture, 32, 16, 8), 0xFF0000FFu);
        EXPECT_EQ(Texel(picture, 32, 2, 2), kTransparent);
    }
    // The window around the copied corner keeps no trace of the viewport used for it.
    EXPECT_EQ(device->GetCurrentRenderTarget()->GetViewport().width, 1.0f);
    EXPECT_EQ(device->GetCurrentRenderTarget()->GetViewport().height, 1.0f);
}

// Each frame starts from transparent black; a disabled output is not drawn and its map keeps
// the last picture; enabled again, it follows its components.
TEST_F(HUDOutputDrawTest, MapsStartClearAndDisabledOutputsKeepTheirLastPicture)
{
    HUDElement* e = OutputComponent("Panel", 16, 16, {0.0f, 0.0f}, {2.0f, 2.0f}, 0xFF0000FFu);
    std::vector<u8> picture = DrawOutputs();
    ASSERT_EQ(picture.size(), 16u * 16u * 4u);
    EXPECT_EQ(Texel(picture, 16, 12, 8), 0xFF0000FFu);

    // The left half only: the right half is transparent again.
    e->position = Vector2(-0.5f, 0.0f);
    e->SetSize(Vector2(1.0f, 2.0f));
    picture = DrawOutputs();
    EXPECT_EQ(Texel(picture, 16, 4, 8), 0xFF0000FFu);
    EXPECT_EQ(Texel(picture, 16, 12, 8), kTransparent);

    ASSERT_TRUE(tree->EnableOffscreenOutput(String("Panel"), false));
    e->backgroundColor = 0x00FF00FFu;
    picture = DrawOutputs();
    EXPECT_EQ(Texel(picture, 16, 4, 8), 0xFF0000FFu);
    EXPECT_EQ(Texel(picture, 16, 12, 8), kTransparent);

    ASSERT_TRUE(tree->EnableOffscreenOutput(String("Panel"), true));
    picture = DrawOutputs();
    EXPECT_EQ(Texel(picture, 16, 4, 8), 0x00FF00FFu);
}

// An output whose map is past the device's largest texture draws nothing, frame after frame: no
// copy at the surface's size stands in for it.
TEST_F(HUDOutputDrawTest, AMapRefusedAtItsSizeDrawsNothing)
{
    device->GetCapabilities().iMaxTextureSize = 256;
    OutputComponent("Big", 1024, 1024, {0.0f, 0.0f}, {2.0f, 2.0f}, 0xFF0000FFu);
    for (int frame = 0; frame < 2; ++frame)
        EXPECT_TRUE(DrawOutputs().empty());
    ASSERT_NE(Map()->GetTexture(), nullptr);
    EXPECT_EQ(Map()->GetTexture()->GetWidth(), 0u);
    EXPECT_EQ(Map()->GetRenderTargetObject(), 0u);
}

// A component in an output is drawn into the map only, not on the screen.
TEST_F(HUDOutputDrawTest, ComponentsInAnOutputLeaveTheScreen)
{
    OutputComponent("Panel", 16, 16, {0.0f, 0.0f}, {2.0f, 2.0f}, 0xFF0000FFu);
    manager.AddTree(tree);
    EXPECT_FALSE(manager.IsScreenCovered());
    Draw();
    EXPECT_TRUE(Near(At(32, 32), RGB{0, 0, 0}, 0));
}

} // namespace
