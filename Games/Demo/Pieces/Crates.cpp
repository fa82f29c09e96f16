// Crates on the yard's ground: two side by side and one on top, each turned a little. Each
// has a collider, so that rays cast into the yard find them.
//   piece Crates
#include "DemoPiece.h"

#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes.h"

#include <vector>

DEMO_PIECE(Crates)
{
    // 16 x 16 texels: planks running across, a frame around the face.
    std::vector<u8> rgb;
    for (u32 y = 0; y < 16; ++y)
        for (u32 x = 0; x < 16; ++x) {
            const bool frame = x < 2 || x > 13 || y < 2 || y > 13;
            const bool gap = y % 4 == 1;
            if (frame)
                rgb.insert(rgb.end(), {120, 78, 40});
            else if (gap)
                rgb.insert(rgb.end(), {90, 58, 30});
            else
                rgb.insert(rgb.end(), {u8(196 + (x * 5) % 12), u8(150 + (x * 3) % 10), 92});
        }
    GFXTexture* texture = piece.MakeTexture("Crate", 16, 16, rgb);
    GFXMaterial* material = texture != nullptr ? piece.MakeMaterial("Crate", texture, 0xFFFFFFFF) : nullptr;
    GFXMesh* mesh = material != nullptr ? piece.MakeBox("Crate", {0.5f, 0.5f, 0.5f}) : nullptr;
    if (mesh == nullptr)
        return false;
    struct Place {
        const char* tag;
        Vector3 at;
        f32 turn;
    };
    const Place places[] = {{"Crate1", {-0.6f, 0.5f, 0.0f}, 0.2f},
                            {"Crate2", {0.6f, 0.5f, -0.2f}, -0.35f},
                            {"Crate3", {0.0f, 1.5f, -0.1f}, 0.6f}};
    for (const Place& place : places) {
        Quaternion turn;
        turn.SetAxisAngle({0.0f, 1.0f, 0.0f}, place.turn);
        Object* crate = piece.AddShape(place.tag, mesh, material, place.at, turn);
        if (crate == nullptr || !crate->CreateAttributes(ObjectType::kCollider, true))
            return false;
    }
    return true;
}
