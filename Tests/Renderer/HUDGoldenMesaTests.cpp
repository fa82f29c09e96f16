// A HUD of every common kind drawn by the HUD manager and compared with a reviewed reference
// picture.
#include "HUDRenderingSupport.h"
#include "MeshPassFixture.h"
#include "RenderMapTestSupport.h"

#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/Kernel/ResourceType.h"
#include "EngineCore/LowLevel/Core/Maths/Quaternion.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderMap.h"

using namespace HUDRenderingSupport;

namespace {

// Draws HUD trees built in code and compares the finished frames with stored pictures. The first
// test lays five separate components side by side and lets the fixture's Draw fill the pixels. The
// second sends one panel and its children into a render map, puts that map on a mesh, renders a
// whole scene and reads the target back itself. Both work on the fixture's tree and pixel buffer,
// and both set up the font and text shadow before making components.
TEST_F(HUDDrawTest, LabelListSliderProgressBarAndRoundRectangleMatchTheirReference)
{
    GFXFont* font = BoxFont();
    tree->SetDefaultFont(font);
    tree->SetDefaultTextShadowColor(0x000000FFu);

    // Position is the box's centre, in coordinates running from -1 to 1 over the target. This
    // label covers x from -0.9 to 0.9 and y from 0.65 to 0.95, clear of the list, whose top is at
    // 0.5.
    HUDElement* label = Component(HUDComponentType::Label, "label", {0.0f, 0.8f}, {1.8f, 0.3f}, 0x202060FFu);
    label->SetText(String("HUD ok"));
    label->textHeight = 0.8f;
    label->horizontalTextAlignment = 1;
    label->borderColor = 0xFFFFFFFFu;

    HUDElement* list = Component(HUDComponentType::List, "list", {-0.5f, -0.15f}, {0.9f, 1.3f}, 0x101010FFu);
    list->SetListItemsHeight(0.4f);
    list->SetListVerticalScrollBarWidth(0.2f);
    list->SetListVerticalScrollBarArrowHeight(0.12f);
    list->SetListItemsBackgroundColorEven(0x303030FFu);
    list->SetListItemsBackgroundColorOdd(0x204020FFu);
    list->SetListItemsBackgroundColorSelected(0x602020FFu);
    list->SetListScrollBarForegroundColor(0x808080FFu);
    list->SetListTextHeight(0.6f);
    for (const char* text : {"one", "two", "three"})
        list->AddListItem(String(text), nullptr);
    // Selecting and scrolling act on the list's contents, so they come after the items are added.
    list->SelectListItemAt(1, true);
    list->SetListVerticalScrollPos(0.1f);

    HUDElement* slider = Component(HUDComponentType::Slider, "slider", {0.5f, 0.35f}, {0.8f, 0.2f}, 0x203040FFu);
    slider->foregroundColor = 0x806020FFu;
    slider->borderColor = 0x808080FFu;
    slider->sliderValue = 160;

    HUDElement* bar = Component(HUDComponentType::Progress, "bar", {0.5f, 0.0f}, {0.8f, 0.2f}, 0x20A020FFu);
    bar->progressValue = 170;
    bar->borderColor = 0xFFFFFFFFu;

    HUDElement* round = Component(HUDComponentType::Picture, "round", {0.5f, -0.5f}, {0.8f, 0.6f}, 0x806000FFu);
    round->shapeType = 1;
    round->cornerRadius = 0.15f;
    round->borderColor = 0xFFFFFFFFu;

    Draw();
    // CompareGolden returns an empty string on a match; any other text is printed by the failed
    // expectation.
    EXPECT_EQ(GLES2TestSupport::CompareGolden("hud", kSize, kSize, pixels), "");
}

} // namespace

namespace {

// hud-output: a panel sent to the offscreen output "Screen" (a 64 x 32 map) is drawn into the map
// before the scene, and a turned screen in the scene shows the map; a label stays on the screen
// above it. The panel's circle is aspect invariant: round in the map, though the map is twice
// as wide as high.
TEST_F(HUDDrawTest, OffscreenOutputOnAMeshMatchesItsReference)
{
    // Must come before the panel gets its output, because the output's map is fetched and sized
    // right after that.
    ResourceFactory::SetCreator(ResourceType::RenderMap, &RenderMapTestSupport::FileLessRenderMap::Create);
    GFXFont* font = BoxFont();
    tree->SetDefaultFont(font);
    tree->SetDefaultTextShadowColor(0x000000FFu);

    HUDElement* panel = Component(HUDComponentType::Container, "panel", {0.0f, 0.0f}, {1.9f, 1.8f}, 0x204080FFu);
    panel->shapeType = 1;
    panel->cornerRadius = 0.2f;
    panel->borderColor = 0xFFFFFFFFu;
    // Zero alpha in the lowest byte leaves the title without a background, so the panel shows
    // behind the text.
    HUDElement* title = Component(HUDComponentType::Label, "panel.title", {0.0f, 0.5f}, {1.6f, 0.6f}, 0x00000000u);
    title->SetText(String("OUT"));
    title->textHeight = 0.8f;
    title->horizontalTextAlignment = 1;
    panel->AddChild(title);
    HUDElement* bar = Component(HUDComponentType::Progress, "panel.bar", {-0.35f, -0.5f}, {1.1f, 0.4f}, 0x20C020FFu);
    bar->progressValue = 160;
    bar->borderColor = 0xFFFFFFFFu;
    panel->AddChild(bar);
    HUDElement* dot = Component(HUDComponentType::Picture, "panel.dot", {0.6f, -0.5f}, {0.5f, 0.5f}, 0xE04020FFu);
    dot->shapeType = 2;
    // Without this flag, equal width and height would span about twice as many pixels across as
    // down in the 64 x 32 map.
    dot->flags |= HUDElement::kFlagAspectInvariant;
    panel->AddChild(dot);
    // Only the panel is named here; the title, bar and dot go with it as its children.
    ASSERT_TRUE(tree->SetComponentOffscreenOutput(panel, String("Screen")));
    ASSERT_EQ(tree->GetOutputCount(), 1u);
    GFXRenderMap* map = tree->GetOutputAt(0)->GetRenderMap();
    ASSERT_NE(map, nullptr);
    map->SetWidth(64);
    map->SetHeight(32);

    HUDElement* label = Component(HUDComponentType::Label, "label", {0.0f, 0.8f}, {1.8f, 0.3f}, 0x602020FFu);
    label->SetText(String("screen"));
    label->textHeight = 0.8f;
    label->horizontalTextAlignment = 1;

    // The screen: a quad turned 30 degrees about the vertical, its material showing the map.
    Scene* scene = CORVANE_NEW(Scene, MemoryCategory::None);
    ASSERT_NE(scene, nullptr);
    scene->GetEnvironment().backgroundColor = 0x303030FFu;
    ObjectFactory* factory = kernel->GetObjectFactory();
    auto* material = static_cast<GFXMaterial*>(GFXMaterial::Create());
    // Unlit: the emissive colour counts twice, so 0x808080 shows the map as it is.
    material->iEmissive = 0x808080FFu;
    // Black ambient and diffuse add no light of their own, which leaves the emissive term: 2 x
    // 128/255 is about 1.
    material->iAmbient = material->iDiffuse = 0x000000FFu;
    material->SetEffectMap0RenderMap(map);
    GFXMesh* mesh = MeshPassFixture::QuadMesh(true);
    Object* screen = factory->CreateObject(ObjectType::kShape, 0);
    static_cast<ObjectShapeAttributes*>(screen->GetAttributes(ObjectType::kShape))->CreateMeshInstance(mesh);
    // Gives up the test's own reference; from here the mesh is reached through the shape's mesh
    // instance.
    mesh->Release();
    static_cast<ObjectShapeAttributes*>(screen->GetAttributes(ObjectType::kShape))
        ->GetMeshInstance()
        ->SetSubsetMaterial(0, material);
    Quaternion turn;
    // The angle is in radians: pi/6 is 0.5235988.
    turn.SetAxisAngle({0.0f, 1.0f, 0.0f}, 0.5235988f);
    screen->GetTransform().SetRotation(turn, kGlobalSpace);
    // 6 to 3 is the same two to one ratio as the 64 x 32 map.
    screen->GetTransform().SetScale({6.0f, 3.0f, 1.0f});
    screen->SetFlags(Object::kFlagVisible, true);
    Object* camera = factory->CreateObject(ObjectType::kCamera, 0);
    camera->SetFlags(Object::kFlagVisible, true);
    camera->GetTransform().SetTranslation({0.0f, -0.15f, 2.3f}, kGlobalSpace);
    for (Object* object : {screen, camera}) {
        scene->AddObject(object);
        // The transform is updated first so that the bounds reflect the rotation, scale and
        // translation just set.
        object->GetTransform().Update();
        object->ComputeBoundingVolumes();
    }
    scene->SetActiveCamera(camera);

    Renderer* renderer = kernel->GetRenderer();
    // The tree goes to the renderer's own HUD manager, so the single Render call covers the map,
    // the scene showing it and the label on top.
    renderer->GetHUDManager().AddTree(tree);
    EXPECT_TRUE(renderer->Render(scene, true));
    // Four bytes per pixel, allocated beforehand because ReadPixels writes into this buffer and is
    // told its size.
    pixels.assign(kSize * kSize * 4, 0);
    ASSERT_TRUE(device->GetCurrentRenderTarget()->ReadPixels(pixels.data(), u32(pixels.size()), 0, 0, kSize, kSize,
                                                             GFXRenderTarget::kPixelsRGBA));
    ASSERT_NE(map->GetTexture(), nullptr);
    // A texture pointer alone proves little, since a map refused for its size still has a texture,
    // of width 0.
    EXPECT_EQ(map->GetTexture()->GetWidth(), 64u);
    EXPECT_EQ(map->GetTexture()->GetHeight(), 32u);
    EXPECT_EQ(GLES2TestSupport::CompareGolden("hud-output", kSize, kSize, pixels), "");

    // Objects leave the scene before their references are dropped; the material goes after them,
    // as the screen's mesh instance uses it.
    for (Object* object : {screen, camera}) {
        scene->RemoveObject(object, false);
        object->Release();
    }
    scene->Release();
    material->Release();
    ResourceFactory::SetCreator(ResourceType::RenderMap, &GFXRenderMap::Create);
}

} // namespace
