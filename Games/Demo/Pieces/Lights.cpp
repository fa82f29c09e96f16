// The yard's lights: a warm sun from the upper left (directional, tag "Sun") and a blue lamp
// low beside the crates, in front (a point light of range 4, tag "Lamp").
//   piece Lights
#include "DemoPiece.h"

#include "EngineCore/HighLevel/Object/Object.h"

DEMO_PIECE(Lights)
{
    Object* sun = piece.AddLight("Sun", {-4.0f, 6.0f, 3.0f}, 0xC0B090FF, 0.0f);
    if (sun == nullptr)
        return false;
    piece.LookAt(*sun, {0.0f, 0.0f, 0.0f});
    return piece.AddLight("Lamp", {1.2f, 1.0f, 1.3f}, 0x4070FFFF, piece.GetNumber(0, 4.0f)) != nullptr;
}
