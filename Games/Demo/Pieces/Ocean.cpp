// The sea around the yard: an ocean whose surface stays below the ground's top, so that it shows
// beyond the yard's edges, reflecting the sky and the crates, with foam on its crests.
//   piece Ocean [MEAN_HEIGHT] [AMPLITUDE]
#include "DemoPiece.h"

#include "EngineCore/HighLevel/Scene/Scene.h"

#include <vector>

namespace Demo {
namespace {

// Pale foam with darker flecks, 8 x 8 texels.
std::vector<u8> FoamTexels()
{
    std::vector<u8> rgb;
    for (u32 y = 0; y < 8; ++y)
        for (u32 x = 0; x < 8; ++x) {
            const u8 v = (x * 3 + y * 5) % 7 == 0 ? 150 : 235;
            rgb.insert(rgb.end(), {v, v, u8(v + 15 > 255 ? 255 : v + 15)});
        }
    return rgb;
}

} // namespace
} // namespace Demo

DEMO_PIECE(Ocean)
{
    Scene& scene = piece.GetScene();
    scene.GetOcean().position.y = piece.GetNumber(0, -0.4f);
    scene.SetOceanWavesAmplitude(piece.GetNumber(1, 0.5f));
    scene.SetOceanSurfaceColor(0x305070A0);
    GFXTexture* foam = piece.MakeTexture("OceanFoam", 8, 8, FoamTexels());
    if (foam == nullptr)
        return false;
    scene.SetOceanFoamMap(foam);
    // 64 x 64 waves of one unit, a wave period of 16 units.
    if (!scene.CreateOcean(64, 1.0f, 16.0f))
        return piece.Fail("the ocean could not be created");
    return true;
}
