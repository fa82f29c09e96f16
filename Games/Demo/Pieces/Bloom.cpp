// Bloom over the yard: the scene's bloom settings (kept in the scene file) make the brightest
// parts of the picture glow: a small lantern of pale, self-lit glass standing on the top crate,
// the sparks and the sunlit crate faces.
//   piece Bloom [INTENSITY [THRESHOLD [COLOURING [PERSISTENCE]]]]
#include "DemoPiece.h"

#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/LowLevel/Graphics/GFXMaterial.h"

DEMO_PIECE(Bloom)
{
    Scene& scene = piece.GetScene();
    scene.SetBloomIntensity(piece.GetNumber(0, 0.6f));
    scene.SetBloomThreshold(piece.GetNumber(1, 0.8f));
    scene.SetBloomColoring(piece.GetNumber(2, 0.7f));
    scene.SetBloomMotionBlurFactor(piece.GetNumber(3, 0.3f));

    GFXMesh* glass = piece.MakeBox("Lantern", {0.09f, 0.14f, 0.09f});
    GFXMaterial* light = piece.MakeMaterial("Lantern", nullptr, 0xFFF4D0FF, 0xFFFFFFFF);
    if (glass == nullptr || light == nullptr)
        return false;
    light->SetEmissive(0xFFF0C8FF);
    if (!piece.Save(*light))
        return false;
    // On the top crate (its top at y = 2), a little to the right: in view, hiding no crate.
    return piece.AddShape("Lantern", glass, light, {0.2f, 2.14f, -0.1f}) != nullptr;
}
