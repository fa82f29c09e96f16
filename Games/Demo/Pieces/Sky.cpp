// The yard's sky box: a blue sky darkening upwards on the four sides, a pale top and a dark
// bottom. Each face is its own texture.
//   piece Sky
#include "DemoPiece.h"

#include "EngineCore/HighLevel/Scene/Scene.h"

#include <string>
#include <vector>

namespace Demo {
namespace {

// 8 x 8 texels from `top` at the first row to `bottom` at the last.
std::vector<u8> Gradient(const u8 top[3], const u8 bottom[3])
{
    std::vector<u8> rgb;
    for (u32 y = 0; y < 8; ++y)
        for (u32 x = 0; x < 8; ++x)
            for (u32 c = 0; c < 3; ++c)
                rgb.push_back(u8((top[c] * (7 - y) + bottom[c] * y) / 7));
    return rgb;
}

} // namespace
} // namespace Demo

DEMO_PIECE(Sky)
{
    const u8 high[3] = {40, 80, 160};
    const u8 horizon[3] = {170, 200, 230};
    const u8 zenith[3] = {30, 60, 140};
    const u8 ground[3] = {60, 56, 50};
    GFXTexture* side = piece.MakeTexture("SkySide", 8, 8, Gradient(high, horizon));
    GFXTexture* top = piece.MakeTexture("SkyTop", 8, 8, Gradient(zenith, zenith));
    GFXTexture* bottom = piece.MakeTexture("SkyBottom", 8, 8, Gradient(ground, ground));
    if (side == nullptr || top == nullptr || bottom == nullptr)
        return false;
    Scene& scene = piece.GetScene();
    scene.SetSkyBoxFrontFaceMap(side);
    scene.SetSkyBoxBackFaceMap(side);
    scene.SetSkyBoxLeftFaceMap(side);
    scene.SetSkyBoxRightFaceMap(side);
    scene.SetSkyBoxTopFaceMap(top);
    scene.SetSkyBoxBottomFaceMap(bottom);
    return true;
}
