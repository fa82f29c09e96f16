// Projectors in whole frames on OpenGL ES 2.0: the renderer gathers the scene's projectors and
// each lit mesh they reach is drawn again with the projected map.
#include "EffectsTestSupport.h"
#include "SceneFrameSupport.h"

#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectProjectorAttributes.h"

#include <vector>

using namespace SceneFrameSupport;

namespace {

class ProjectorFrames : public SceneFrame {};

// A grey wall before an additive red projector that points at it (along -z, the way a projector
// faces unturned): the wall reddens where the projector reaches, and a projector of opacity 0
// leaves the frame as it is without one.
TEST_F(ProjectorFrames, AnAdditiveProjectorReddensTheWallBeforeIt)
{
    AddBox({3.0f, 3.0f, 0.05f}, Material(0x404040FF), {0.0f, 0.0f, -3.0f});
    AddSun({-2.0f, 6.0f, 1.0f}, 0);
    Object* object = Add(ObjectType::kProjector, {0.0f, 0.0f, 2.0f});
    auto* projector = static_cast<ObjectProjectorAttributes*>(object->GetAttributes(ObjectType::kProjector));
    ASSERT_NE(projector, nullptr);
    // White in the middle, black on a two-texel border: the map clamps to black beyond its edges.
    std::vector<u8> texels;
    for (u32 y = 0; y < 8; ++y)
        for (u32 x = 0; x < 8; ++x) {
            const u8 v = x >= 2 && x < 6 && y >= 2 && y < 6 ? 255 : 0;
            texels.insert(texels.end(), {v, v, v, 255});
        }
    GFXTexture* map = EffectsTestSupport::MakeTexture(8, 8, texels);
    ASSERT_NE(map, nullptr);
    projector->SetMapTexture(map);
    map->Release();
    projector->deviceByte = 2;
    projector->SetFieldOfView(0.6f);
    projector->SetMaxClipDistance(10.0f);
    AddCamera({0.0f, 0.0f, 8.0f}, {0.0f, 0.0f, -3.0f});

    projector->SetColor(0xFF000000);
    Settle();
    const std::vector<u8> without = Frame();
    projector->SetColor(0xFF0000FF);
    Settle();
    const std::vector<u8> with = Frame();
    EXPECT_EQ(renderer->GetVisibleProjectors().GetCount(), 1u);
    // The wall's middle, where the projector points, seen by the camera at the frame's centre.
    const u8* plain = Pixel(without, kFrameSize / 2, kFrameSize / 2);
    const u8* red = Pixel(with, kFrameSize / 2, kFrameSize / 2);
    EXPECT_NEAR(plain[0], plain[1], 12) << "grey without the projector";
    EXPECT_LT(plain[0], 190) << "room for the red";
    EXPECT_GE(int(red[0]), int(plain[0]) + 60) << "red added";
    EXPECT_NEAR(red[1], plain[1], 2) << "green kept";
    EXPECT_NEAR(red[2], plain[2], 2) << "blue kept";
    // Beside the projector's cone the wall is as without it.
    const u8* beside = Pixel(with, kFrameSize / 2 + 18, kFrameSize / 2);
    EXPECT_EQ(beside[0], Pixel(without, kFrameSize / 2 + 18, kFrameSize / 2)[0]);
    EXPECT_NEAR(beside[0], plain[0], 12) << "still the wall";
}

} // namespace
