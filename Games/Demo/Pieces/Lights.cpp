// The yard's lights: a warm sun from the upper left (directional, tag "Sun") and a blue lamp
// beside the crates (a point light of range 4, tag "Lamp").
//   piece Lights
#include "DemoPiece.h"

#include "EngineCore/HighLevel/Object/Object.h"

DEMO_PIECE(Lights)
{
    Object* sun = piece.AddLight("Sun", {-4.0f, 6.0f, 3.0f}, 0xFFE8C0FF, 0.0f);
    if (sun == nullptr)
        return false;
    piece.LookAt(*sun, {0.0f, 0.0f, 0.0f});
    return piece.AddLight("Lamp", {1.6f, 1.2f, 1.2f}, 0x5080FFFF, 4.0f) != nullptr;
}
