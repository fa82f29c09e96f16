// The yard's ground: a flat slab of packed earth, its texture repeated across it.
//   piece Ground [HALF_SIZE]
#include "DemoPiece.h"

#include "EngineCore/HighLevel/Object/Object.h"

#include <vector>

DEMO_PIECE(Ground)
{
    const f32 half = piece.GetNumber(0, 6.0f);
    // 16 x 16 texels: earth tones in flagstones of 8, with darker joints.
    std::vector<u8> rgb;
    for (u32 y = 0; y < 16; ++y)
        for (u32 x = 0; x < 16; ++x) {
            const bool joint = x % 8 == 0 || y % 8 == 0;
            const u8 shade = u8(((x * 7 + y * 13) % 5) * 6);
            if (joint)
                rgb.insert(rgb.end(), {70, 60, 48});
            else
                rgb.insert(rgb.end(), {u8(150 + shade), u8(128 + shade), u8(96 + shade)});
        }
    GFXTexture* texture = piece.MakeTexture("Ground", 16, 16, rgb);
    GFXMaterial* material = texture != nullptr ? piece.MakeMaterial("Ground", texture, 0xFFFFFFFF) : nullptr;
    GFXMesh* mesh = material != nullptr ? piece.MakeBox("Ground", {half, 0.05f, half}, half / 2.0f) : nullptr;
    return mesh != nullptr && piece.AddShape("Ground", mesh, material, {0.0f, -0.05f, 0.0f}) != nullptr;
}
