// A particle emitter beside the crates: warm sparks rising from a point on the ground and
// fading out. Simulated on the main thread, so that frame N looks the same on every run.
//   piece Sparks [X Y Z]
#include "DemoPiece.h"

#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectSfxAttributes.h"
#include "EngineCore/LowLevel/Graphics/GFXParticleSystem.h"

#include <cmath>
#include <vector>

DEMO_PIECE(Sparks)
{
    // 8 x 8 texels: a soft round spot, drawn additively (black adds nothing).
    std::vector<u8> rgb;
    for (u32 y = 0; y < 8; ++y)
        for (u32 x = 0; x < 8; ++x) {
            const f32 dx = f32(x) - 3.5f, dy = f32(y) - 3.5f;
            const f32 d = std::sqrt(dx * dx + dy * dy) / 4.0f;
            const u8 v = u8(d >= 1.0f ? 0 : 255.0f * (1.0f - d));
            rgb.insert(rgb.end(), {v, v, v});
        }
    GFXTexture* texture = piece.MakeTexture("Spark", 8, 8, rgb);
    GFXParticleSystem* system = texture != nullptr ? piece.NewParticleSystem("Sparks") : nullptr;
    if (system == nullptr)
        return false;
    system->SetTexture(texture);
    GFXParticleSystem::Settings& s = system->settings;
    s.iFlags = GFXParticleSystem::AutoStart | GFXParticleSystem::AdditiveBlend | GFXParticleSystem::DepthTest |
               GFXParticleSystem::MainThreadSimulation;
    s.iEmissionShape = GFXParticleSystem::Cone;
    s.fShapeParamA = 0.35f;
    s.iMaxParticles = 96;
    s.iInitialCount = 0;
    s.aColors[0] = 0xFFE080FFu;
    s.aColors[1] = 0xFF9040FFu;
    s.aColors[2] = 0xA03010FFu;
    s.aColors[3] = 0x00000000u;
    s.aSizes[0] = 0.12f;
    s.aSizes[1] = 0.18f;
    s.aSizes[2] = 0.12f;
    s.aSizes[3] = 0.02f;
    if (!piece.Save(*system))
        return false;
    Object* emitter = piece.AddObject(ObjectType::kSfx, "Sparks",
                                      {piece.GetNumber(0, 1.6f), piece.GetNumber(1, 0.0f), piece.GetNumber(2, 0.6f)});
    if (emitter == nullptr)
        return false;
    auto* sfx = static_cast<ObjectSfxAttributes*>(emitter->GetAttributes(ObjectType::kSfx));
    return sfx->CreateParticleSystemInstance(system) != nullptr || piece.Fail("cannot give the emitter its sparks");
}
